#pragma once
// The month calendar control with lunar days, solar terms and festivals, and
// the lunar calendar arithmetic behind every lunar date of the program.
//
// The arithmetic is a set of static members of TTavoCalendar: code that only
// converts dates (birthdays, yearly reminders) calls them without creating a
// control. Only WeekOfYear has a member form, which reads the control's
// UseISO8601.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// A lunar date. All numbers 0 and isLeap false means "no lunar date".
struct THzDate {
    int Year = 0;   // the Gregorian year in which the lunar year begins
    int Month = 0;  // 1 to 12
    int Day = 0;    // 1 to 30
    bool isLeap = false; // in the leap month that follows month Month

    bool isNull() const { return Year == 0 && Month == 0 && Day == 0 && !isLeap; }
    friend bool operator==(const THzDate&, const THzDate&) = default;
};

// Sexagenary cycle numbers of year, month and day; n names stem n mod 10 and
// branch n mod 12 (0 = 甲子).
struct TGzDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    friend bool operator==(const TGzDate&, const TGzDate&) = default;
};

enum TTavoCalStyle { csBottom, csRight, csNone };

class TTavoCalendar;

// Colours and fonts of a calendar control. Each control owns its own set.
class TTavoCalColors : public QObject {
    Q_OBJECT
public:
    explicit TTavoCalColors(QObject* parent = nullptr);
    // Copies every colour and font of another set.
    void assign(const TTavoCalColors& other);

#define QV_CAL_COLOR(Name)                                                                         \
    QColor Name() const { return m_##Name; }                                                       \
    void set##Name(const QColor& c)                                                                \
    {                                                                                              \
        m_##Name = c;                                                                              \
        emit colorChanged();                                                                       \
    }
#define QV_CAL_FONT(Name)                                                                          \
    QFont Name() const { return m_##Name; }                                                        \
    QColor Name##Color() const { return m_##Name##Color; }                                         \
    void set##Name(const QFont& f)                                                                 \
    {                                                                                              \
        m_##Name = f;                                                                              \
        emit fontChanged();                                                                        \
    }                                                                                              \
    void set##Name##Color(const QColor& c)                                                         \
    {                                                                                              \
        m_##Name##Color = c;                                                                       \
        emit fontChanged();                                                                        \
    }
    QV_CAL_COLOR(TitleBackColor)
    QV_CAL_COLOR(WeekBackColor)
    QV_CAL_COLOR(DayBackColor)
    QV_CAL_COLOR(TrailingTextColor)
    QV_CAL_COLOR(LunarTermColor)
    QV_CAL_COLOR(SundayColor)
    QV_CAL_COLOR(SaturdayColor)
    QV_CAL_COLOR(HightlightBackColor)
    QV_CAL_COLOR(HightlightTextColor)
    QV_CAL_COLOR(BorderColor)
    QV_CAL_COLOR(GridColor)
    QV_CAL_COLOR(ArrowColor)
    // Fonts carry their colour beside them (QFont has none).
    QV_CAL_FONT(TitleTextFont)
    QV_CAL_FONT(WeekTextFont)
    QV_CAL_FONT(DayTextFont)
    QV_CAL_FONT(LunarTextFont)
    QV_CAL_FONT(FtvTextFont)
    QV_CAL_FONT(BackMonthTextFont)
#undef QV_CAL_COLOR
#undef QV_CAL_FONT

signals:
    void colorChanged();
    void fontChanged();

private:
    friend class TTavoCalendar;
    QColor m_TitleBackColor, m_WeekBackColor, m_DayBackColor, m_TrailingTextColor,
        m_LunarTermColor, m_SundayColor, m_SaturdayColor, m_HightlightBackColor,
        m_HightlightTextColor, m_BorderColor, m_GridColor, m_ArrowColor;
    QFont m_TitleTextFont, m_WeekTextFont, m_DayTextFont, m_LunarTextFont, m_FtvTextFont,
        m_BackMonthTextFont;
    QColor m_TitleTextFontColor, m_WeekTextFontColor, m_DayTextFontColor,
        m_LunarTextFontColor, m_FtvTextFontColor, m_BackMonthTextFontColor;
};

// One entry of a festival or mark list: key ("MMDD" or "MMNW"), text (empty
// for marks) and colour (invalid = none).
struct TFtvEntry {
    QString key;
    QString text;
    QColor color;
};

// A list of festival entries "key=text" or bare mark keys, each with a colour.
// A sorted list keeps its keys in order and holds each key once.
class TFtvStrings {
public:
    explicit TFtvStrings(bool sorted = false) : m_sorted(sorted) {}
    void clear() { m_items.clear(); }
    int count() const { return int(m_items.size()); }
    const TFtvEntry& at(int i) const { return m_items.at(size_t(i)); }
    bool isSorted() const { return m_sorted; }
    // Adds "key=text" (or a bare key) with a colour; a sorted list ignores a key
    // it already holds.
    void add(const QString& line, const QColor& color = QColor());
    void add(const QString& key, const QString& text, const QColor& color);
    bool remove(const QString& key);
    int indexOfKey(const QString& key) const;
    // The text of a key ("" when absent); color receives its colour (invalid
    // when absent).
    QString text(const QString& key, QColor* color = nullptr) const;
    // The colour of a bare key matched exactly (invalid when absent).
    QColor mark(const QString& key) const;
    QStringList lines() const;

private:
    bool m_sorted;
    std::vector<TFtvEntry> m_items;
};

// The festival and mark lists of a calendar control. Each control owns its own.
class TFestivalList : public QObject {
    Q_OBJECT
public:
    explicit TFestivalList(QObject* parent = nullptr);
    void assign(const TFestivalList& other);
    // The lists the control starts with (built-in festivals, no marks).
    void loadBuiltIn();

    TFtvStrings& SolarFestivals() { return m_solar; }
    TFtvStrings& LunarFestivals() { return m_lunar; }
    TFtvStrings& WeekFestivals() { return m_week; }
    TFtvStrings& SolarMarks() { return m_solarMarks; }
    TFtvStrings& LunarMarks() { return m_lunarMarks; }
    TFtvStrings& WeekMarks() { return m_weekMarks; }
    const TFtvStrings& SolarFestivals() const { return m_solar; }
    const TFtvStrings& LunarFestivals() const { return m_lunar; }
    const TFtvStrings& WeekFestivals() const { return m_week; }
    const TFtvStrings& SolarMarks() const { return m_solarMarks; }
    const TFtvStrings& LunarMarks() const { return m_lunarMarks; }
    const TFtvStrings& WeekMarks() const { return m_weekMarks; }

    // Index 0 solar, 1 lunar, 2 weekday festivals. Replaces an entry with the
    // same key; false for another index or an empty key or text.
    bool addFestival(int Index, const QString& fdate, const QString& fname,
                     const QColor& fcolor = QColor());

    QString GetSolarFtv(const QString& key, QColor& fcolor) const;
    QString GetLunarFtv(const QString& key, QColor& fcolor) const;
    QString GetWeekFtv(const QString& key, QColor& fcolor) const;
    QColor GetSolarMark(const QString& key) const;
    QColor GetLunarMark(const QString& key) const;
    QColor GetWeekMark(const QString& key) const;

    // Tells the owning control to repaint after lists were edited directly.
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    TFtvStrings m_solar, m_lunar, m_week, m_solarMarks, m_lunarMarks, m_weekMarks{true};
};

// The hint window of the calendar: lines "name=value" with the names in red.
class TCalendarHint : public QWidget {
    Q_OBJECT
public:
    explicit TCalendarHint(QWidget* owner);
    void setHintText(const QString& text);
    QString hintText() const { return m_text; }
    // Places the hint 16 pixels right of and below the pointer, kept on the screen.
    void SetPosition(const QPoint& globalPos);
    int Alpha() const { return m_alpha; }
    void setAlpha(int alpha);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QStringList m_lines, m_names;
    int m_nameWidth = 0;
    int m_alpha = 255;
};

class TTavoCalendar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QDate Date READ Date WRITE setDate)
    Q_PROPERTY(bool ShowVertical READ ShowVertical WRITE setShowVertical)
    Q_PROPERTY(bool ChineseEar READ ChineseEar WRITE setChineseEar)
    Q_PROPERTY(bool UseISO8601 READ UseISO8601 WRITE setUseISO8601)
    Q_PROPERTY(bool ShowBackMonth READ ShowBackMonth WRITE setShowBackMonth)
    Q_PROPERTY(bool ShowBackImage READ ShowBackImage WRITE setShowBackImage)
    Q_PROPERTY(bool ShowArrow READ ShowArrow WRITE setShowArrow)
    Q_PROPERTY(double VerticalScale READ VerticalScale WRITE setVerticalScale)
    Q_PROPERTY(double HorizonScale READ HorizonScale WRITE setHorizonScale)
    Q_PROPERTY(bool AutoFontSize READ AutoFontSize WRITE setAutoFontSize)
    Q_PROPERTY(bool ShowBorder READ ShowBorder WRITE setShowBorder)
    Q_PROPERTY(bool ShowGrid READ ShowGrid WRITE setShowGrid)
    Q_PROPERTY(bool EnWeekName READ EnWeekName WRITE setEnWeekName)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)

public:
    explicit TTavoCalendar(QWidget* parent = nullptr);
    ~TTavoCalendar() override;

    // ---------------------------------------------------------- date arithmetic
    static int leapMonth(int y);
    static int daysofleapMonth(int y);
    static int Daysofmonth(int y, int m);
    static int DaysOfLunarYear(int y);
    // Lunar date of a day from 1900-01-31 to 2100-12-31; the zero record outside.
    static THzDate ToLunar(const QDate& TheDate);
    static THzDate ToLunar(const QDateTime& TheDate) { return ToLunar(TheDate.date()); }
    // The day of a lunar date; 0001-01-01 (NoDate()) when ChkHzDate refuses it.
    static QDate ToGreg(const THzDate& objDate);
    static QDate NoDate() { return QDate(1, 1, 1); }
    static bool ChkHzDate(const THzDate& objDate);
    // Moment of solar term n (0 小寒 .. 23 冬至) of year y as the calendar's
    // clock reads it. The value has the Qt::UTC timeSpec so that its date() and
    // time() give that reading on every machine, whatever its time zone; invalid
    // for n outside 0..23 or y outside 1..9999.
    static QDateTime sTerm(int y, int n);
    // The solar term on that day, else "" (also for a value with a time of day,
    // and for years outside 1..9999). A date-time is read by its date() and
    // time() fields alone: its timeSpec and the machine's time zone play no
    // part, so a local midnight that a daylight-saving jump skips still counts.
    static QString GetJQ(const QDateTime& TheDate);
    static QString GetJQ(const QDate& TheDate);
    // Read like GetJQ; the zero record before 1900 and after 9999.
    static TGzDate GetGZ(const QDateTime& TheDate);
    static TGzDate GetGZ(const QDate& TheDate);
    static QString cyclical(int num);
    static QString GetAnimal(int y);
    static QString FormatLunarYear(int year);
    static QString FormatLunarMonth(int month, bool isLeap);
    static QString FormatLunarDay(int day);
    static QString FormatWeekDay(int WeekDay);
    static QString Constellation(const QDate& TheDate);
    static int WeekOfYear(const QDate& TheDate, bool useISO8601);
    int WeekOfYear(const QDate& TheDate) const { return WeekOfYear(TheDate, m_useISO8601); }
    static QString WeekEnName(int aWeekDay, bool longNameFormat);
    static QString MonthEnName(int aMonth, bool longNameFormat);
    static QString TermName(int n);

    // ------------------------------------------------------------- properties
    TTavoCalColors* CalColors() const { return m_colors; }
    void setCalColors(const TTavoCalColors* colors); // copies
    TFestivalList* FtvList() const { return m_ftv; }
    void setFtvList(const TFestivalList* list); // copies

    TTavoCalStyle LunarCalStyle() const { return m_lunarStyle; }
    void setLunarCalStyle(TTavoCalStyle s);
    TTavoCalStyle FtvCalStyle() const { return m_ftvStyle; }
    void setFtvCalStyle(TTavoCalStyle s);
    QPixmap BackImage() const { return m_backImage; }
    void setBackImage(const QPixmap& p);
    bool ShowVertical() const { return m_showVertical; }
    void setShowVertical(bool v);
    bool ChineseEar() const { return m_chineseEar; }
    void setChineseEar(bool v);
    bool UseISO8601() const { return m_useISO8601; }
    void setUseISO8601(bool v);
    QDate Date() const { return m_date; }
    void setDate(const QDate& d);
    bool ShowBackMonth() const { return m_showBackMonth; }
    void setShowBackMonth(bool v);
    bool ShowBackImage() const { return m_showBackImage; }
    void setShowBackImage(bool v);
    bool ShowArrow() const { return m_showArrow; }
    void setShowArrow(bool v);
    double VerticalScale() const { return m_verticalScale; }
    void setVerticalScale(double v);
    double HorizonScale() const { return m_horizonScale; }
    void setHorizonScale(double v);
    bool AutoFontSize() const { return m_autoFontSize; }
    void setAutoFontSize(bool v);
    bool ShowBorder() const { return m_showBorder; }
    void setShowBorder(bool v);
    bool ShowGrid() const { return m_showGrid; }
    void setShowGrid(bool v);
    bool EnWeekName() const { return m_enWeekName; }
    void setEnWeekName(bool v);
    bool ShowHint() const { return m_showHint; }
    void setShowHint(bool v);

    int Year() const { return m_date.year(); }
    int Month() const { return m_date.month(); }
    int Day() const { return m_date.day(); }
    void setYear(int y);
    void setMonth(int m);
    void setDay(int d);

    // The day in the top-left cell.
    QDate FirstDate() const { return m_firstDate; }

    // Festival text of a date; fcolor gets the colour of the first festival
    // found (invalid when none or when it has no colour).
    QString GetFtv(const QDate& TheDate) const;
    QString GetFtv(const QDate& TheDate, QColor& fcolor) const;
    // Mark colour of a date, invalid when it has none.
    QColor GetMark(const QDate& TheDate) const;

    // What a day cell shows, as painted.
    struct CellTexts {
        QString solar;
        QString lunar;      // lunar day, month, term or sexagenary day; in the lunar place
        QColor lunarColor;
        QString festival;   // in the festival place (maybe shortened with "…")
        QColor festivalColor;
        QColor back;        // mark colour or highlight, invalid = none
    };
    CellTexts cellTexts(const QDate& d) const;
    // The text of the hint over a day.
    QString hintTextFor(const QDate& d) const;
    // Layout results, for painting and for callers placing things over the control.
    QRect titleRect() const { return ensureLayout().m_titleRect; }
    QRect weekRect() const { return ensureLayout().m_weekRect; }
    QRect daysRect() const { return ensureLayout().m_daysRect; }
    QRect cellRect(int index) const; // 0..41
    int cellIndexAt(const QPoint& p) const; // -1 outside the days
    QRect arrowRect(int which) const { return ensureLayout().m_arrowRects[which]; } // 0 prev year .. 3 next year
    QRect lunarRect() const { return ensureLayout().m_lunarRect; }
    QRect ftvRect() const { return ensureLayout().m_ftvRect; }
    QRect solarRect() const { return ensureLayout().m_solarRect; }
    int longestFestivalText() const { return ensureLayout().m_maxFtvLen; }
    TCalendarHint* hint() const { return m_hint; }
    QString titleText() const;

signals:
    void OnChange();
    void OnClick();
    void OnContextPopup(const QPoint& pos, bool* handled);
    void OnDblClick();
    void OnKeyDown(int key, Qt::KeyboardModifiers shift);
    void onKeyUp(int key, Qt::KeyboardModifiers shift);
    void onkeyPress(const QString& key);
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos);
    void OnMouseMove(Qt::KeyboardModifiers shift, const QPoint& pos);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void doLayout();
    // Lays out again when the size changed while the control was hidden (a
    // hidden widget gets its resize event only when shown).
    const TTavoCalendar& ensureLayout() const;
    void applyColors();
    void computeFirstDate();
    void setDateInternal(const QDate& d);
    void moveMonths(int months);
    void selectAt(const QPoint& p);
    void updateHint(const QPoint& pos, const QPoint& globalPos);
    void paintCell(class QPainter& p, int index, const QDate& d);
    void drawCellText(class QPainter& p, const QRect& r, const QString& text, bool rightColumn,
                      bool vertical) const;

    TTavoCalColors* m_colors;
    TFestivalList* m_ftv;
    QPointer<TCalendarHint> m_hint;

    TTavoCalStyle m_lunarStyle = csRight;
    TTavoCalStyle m_ftvStyle = csBottom;
    QPixmap m_backImage;
    bool m_showVertical = false;
    bool m_chineseEar = false;
    bool m_useISO8601 = false;
    bool m_showBackMonth = true;
    bool m_showBackImage = false;
    bool m_showArrow = true;
    double m_verticalScale = 4.0;
    double m_horizonScale = 2.5;
    bool m_autoFontSize = true;
    bool m_showBorder = false;
    bool m_showGrid = false;
    bool m_enWeekName = false;
    bool m_showHint = true;

    QDate m_date;
    QDate m_firstDate;
    QSize m_layoutSize;
    int m_cellW = 0, m_cellH = 0;
    QRect m_titleRect, m_weekRect, m_daysRect;
    QRect m_solarRect, m_lunarRect, m_ftvRect;
    QRect m_arrowRects[4];
    QRect m_oldRect;
    int m_oldHintCell = -2;
    bool m_needUpdate = false;
    bool m_leftDown = false;
    int m_maxFtvLen = 6;
};
