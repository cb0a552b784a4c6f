// The month calendar control: a title with the month, the weekday names and six
// weeks of days, each with its lunar day, solar term or festival.
#include "TavoCalendar.h"

#include "Clock.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by weekday0, so Sunday must stay first.
const QString kChineseWeekday[7] = {QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                                    QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六")};

// Sunday = 0 .. Saturday = 6.
int weekday0(const QDate& d) { return d.dayOfWeek() % 7; }

// Pads to two digits for the festival keys, so 3 becomes "03" and March 8 becomes "0308".
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The largest point size from 5 to 1000 at which the sample fits the box; 4
// when even 5 does not.
int fittingPointSize(const QFont& font, const QString& sample, double boxW, double boxH,
                     const QPaintDevice* device)
{
    // Measured for the given device, because the same point size takes a different number of
    // pixels at another resolution.
    auto fits = [&](int size) {
        QFont f(font);
        f.setPointSize(size);
        const QFontMetricsF fm(f, device);
        return fm.horizontalAdvance(sample) <= boxW && fm.height() <= boxH;
    };
    if (!fits(5))
        return 4;
    int lo = 5, hi = 1000;
    if (fits(hi))
        return hi;
    // Binary search in which lo always fits and hi never does. The first mid is (5 + 1000) / 2 =
    // 502; the loop ends when the two are neighbours, so lo is the largest size that fits. It
    // relies on text growing with the point size.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// A part without area becomes a null rectangle, which the layout and painting code recognises with
// isEmpty and skips.
QRect cellPart(int l, int t, int w, int h) { return w > 0 && h > 0 ? QRect(l, t, w, h) : QRect(); }

} // namespace

// Sets up the owned colour and festival objects and the hint, then the start date, the palette and
// the first layout. The date has to be set before doLayout, which uses it as sample text when
// fitting the fonts.
TTavoCalendar::TTavoCalendar(QWidget* parent)
    : QWidget(parent)
    , m_colors(new TTavoCalColors(this))
    , m_ftv(new TFestivalList(this))
{
    setObjectName(QStringLiteral("TavoCalendar"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_Hover);
    m_hint = new TCalendarHint(this);
    connect(m_colors, &TTavoCalColors::colorChanged, this, [this] {
        applyColors();
        update();
    });
    connect(m_colors, &TTavoCalColors::fontChanged, this, [this] {
        // A font change can alter the arrow boxes and the festival length limit, so it needs a new
        // layout and not just a repaint.
        QFont f = m_colors->m_DayTextFont;
        setFont(f);
        doLayout();
        update();
    });
    connect(m_ftv, &TFestivalList::changed, this, qOverload<>(&QWidget::update));
    QFont own;
    own.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                     QStringLiteral("WenQuanYi Zen Hei")});
    setFont(own);
    m_date = qv::Clock::today();
    // Dates outside 1900 to 2100 are refused throughout the control, so a clock outside that range
    // starts it at 2000-01-01.
    if (!m_date.isValid() || m_date.year() < 1900 || m_date.year() > 2100)
        m_date = QDate(2000, 1, 1);
    computeFirstDate();
    applyColors();
    resize(300, 210);
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is
    // computed here to be usable before that.
    doLayout();
}

TTavoCalendar::~TTavoCalendar() = default;

// ------------------------------------------------------------------ properties

void TTavoCalendar::setCalColors(const TTavoCalColors* colors)
{
    // The values are assigned into the control's own object, so the signal connections made in the
    // constructor stay in force. Null leaves the colours as they are.
    if (colors)
        m_colors->assign(*colors);
}

void TTavoCalendar::setFtvList(const TFestivalList* list)
{
    if (list)
        m_ftv->assign(*list);
}

// For properties that change the parts of a cell, the font sizes or the arrow boxes: the layout is
// recomputed before the repaint. Setting the present value again does nothing.
#define QV_LAYOUT_SETTER(Setter, member)                                                           \
    void TTavoCalendar::Setter(decltype(member) v)                                                 \
    {                                                                                              \
        if (member == v)                                                                           \
            return;                                                                                \
        member = v;                                                                                \
        doLayout();                                                                                \
        update();                                                                                  \
    }
// For properties that are read only while painting or when a text is built; the rectangles and
// fonts stay as they are, so a repaint is enough.
#define QV_PAINT_SETTER(Setter, member)                                                            \
    void TTavoCalendar::Setter(decltype(member) v)                                                 \
    {                                                                                              \
        if (member == v)                                                                           \
            return;                                                                                \
        member = v;                                                                                \
        update();                                                                                  \
    }
QV_LAYOUT_SETTER(setLunarCalStyle, m_lunarStyle)
QV_LAYOUT_SETTER(setFtvCalStyle, m_ftvStyle)
QV_LAYOUT_SETTER(setShowVertical, m_showVertical)
QV_LAYOUT_SETTER(setShowArrow, m_showArrow)
QV_LAYOUT_SETTER(setAutoFontSize, m_autoFontSize)
QV_PAINT_SETTER(setChineseEar, m_chineseEar)
QV_PAINT_SETTER(setShowBackMonth, m_showBackMonth)
QV_PAINT_SETTER(setShowBackImage, m_showBackImage)
QV_PAINT_SETTER(setShowBorder, m_showBorder)
QV_PAINT_SETTER(setShowGrid, m_showGrid)
QV_PAINT_SETTER(setEnWeekName, m_enWeekName)
#undef QV_LAYOUT_SETTER
#undef QV_PAINT_SETTER

void TTavoCalendar::setUseISO8601(bool v)
{
    if (m_useISO8601 == v)
        return;
    m_useISO8601 = v;
    const QDate oldFirst = m_firstDate;
    computeFirstDate();
    // -2 is neither a cell index nor an arrow number, so the next mouse move in updateHint
    // rebuilds the text even if the pointer is still over the same cell.
    if (m_firstDate != oldFirst)
        m_oldHintCell = -2; // the cells hold other days now
    update();
}

void TTavoCalendar::setBackImage(const QPixmap& p)
{
    m_backImage = p;
    update();
}

void TTavoCalendar::setVerticalScale(double v)
{
    // doLayout divides the cell height by this value, so anything closer to zero than 0.001 is
    // ignored. A larger scale gives a thinner bottom strip: a cell 26 high with scale 2 gives 13,
    // with scale 4 it gives 7.
    if (std::abs(v) < 0.001 || v == m_verticalScale)
        return;
    m_verticalScale = v;
    doLayout();
    update();
}

void TTavoCalendar::setHorizonScale(double v)
{
    // Same rule for the width of the right column, which is the cell width divided by this value.
    if (std::abs(v) < 0.001 || v == m_horizonScale)
        return;
    m_horizonScale = v;
    doLayout();
    update();
}

void TTavoCalendar::setShowHint(bool v)
{
    // Switching off hides the hint at once; switching on shows nothing until the next mouse move.
    m_showHint = v;
    if (!v && m_hint)
        m_hint->hide();
}

void TTavoCalendar::setDate(const QDate& d)
{
    // Setters, arrows, mouse and keys all change the date through here, so this one test keeps it
    // within 1900 to 2100. A refused or unchanged date returns without OnChange.
    if (!d.isValid() || d.year() > 2100 || d.year() < 1900 || d == m_date)
        return;
    const QDate oldFirst = m_firstDate;
    m_date = d;
    computeFirstDate();
    if (m_firstDate != oldFirst)
        m_oldHintCell = -2; // the cells hold other days now
    // Sent after m_date and m_firstDate agree again, so a slot may read the calendar or set
    // another date.
    emit OnChange();
    update();
}

void TTavoCalendar::setYear(int y)
{
    y = std::clamp(y, 1900, 2100);
    // The day is cut to the length of the target month, else February 29 would become an invalid
    // date in a common year and setDate would refuse it: 2024-02-29 set to 2023 gives 2023-02-28.
    const int day = std::min(m_date.day(), QDate(y, m_date.month(), 1).daysInMonth());
    setDate(QDate(y, m_date.month(), day));
}

void TTavoCalendar::setMonth(int m)
{
    m = std::clamp(m, 1, 12);
    // The month length is taken from its first day, which exists in every month; January 31 set to
    // month 4 gives April 30.
    const int day = std::min(m_date.day(), QDate(m_date.year(), m, 1).daysInMonth());
    setDate(QDate(m_date.year(), m, day));
}

void TTavoCalendar::setDay(int d)
{
    d = std::clamp(d, 1, m_date.daysInMonth());
    setDate(QDate(m_date.year(), m_date.month(), d));
}

void TTavoCalendar::computeFirstDate()
{
    const QDate first(m_date.year(), m_date.month(), 1);
    // Weekday number of the first: Sunday = 1 .. Saturday = 7, or with ISO
    // weeks Monday = 1 .. Sunday = 7; a month beginning on the first weekday
    // shows a whole week of the previous month.
    int n = m_useISO8601 ? first.dayOfWeek() : weekday0(first) + 1;
    // With Sunday first, a month that begins on Wednesday has n = 4 and the grid starts 3 days
    // earlier, on a Sunday. One that begins on Sunday has n = 1, raised to 8, and starts 7 days
    // earlier. At most 7 leading days and 31 of the month make 38, so six weeks always hold it.
    if (n == 1)
        n = 8;
    m_firstDate = first.addDays(-(n - 1));
}

void TTavoCalendar::moveMonths(int months)
{
    // addMonths shortens the day when needed, so March 31 goes back to the last day of February. A
    // step beyond 1900 or 2100 is refused by setDate and the date stays.
    setDate(m_date.addMonths(months));
}

void TTavoCalendar::applyColors()
{
    QPalette pal = palette();
    // The widget fills its background from the Window role, so this colour shows before any band
    // is painted.
    pal.setColor(QPalette::Window, m_colors->DayBackColor());
    setPalette(pal);
}

// ---------------------------------------------------------------------- layout

const TTavoCalendar& TTavoCalendar::ensureLayout() const
{
    // Const queries such as cellRect may come after a resize whose event has not been delivered
    // yet. The const_cast lets them refresh the cached layout, which is recomputed only when the
    // size differs.
    if (m_layoutSize != size())
        const_cast<TTavoCalendar*>(this)->doLayout();
    return *this;
}

void TTavoCalendar::doLayout()
{
    const int W = width(), H = height();
    m_layoutSize = size();
    // Seven columns and eight rows: title, weekday names and six weeks. The divisions round down,
    // so 300 x 210 gives cells of 42 x 26 and leaves 6 pixels at the right and 2 at the bottom
    // that belong to no cell.
    m_cellW = W / 7;
    m_cellH = H / 8;
    const int CW = m_cellW, CH = m_cellH;
    m_titleRect = QRect(0, 0, W, CH);
    m_weekRect = QRect(0, CH, W, CH);
    m_daysRect = QRect(0, 2 * CH, W, std::max(0, H - 2 * CH));

    // Size of the right column and the bottom strip. The rectangles made from it are relative to
    // the corner of a cell; paintCell moves them to each cell.
    const int w = int(std::lround(CW / m_horizonScale));
    const int h = int(std::lround(CH / m_verticalScale));
    const QRect bottomStrip = cellPart(0, CH - h, CW, h);
    const QRect rightColumnShort = cellPart(CW - w, 0, w, CH - h);
    const QRect rightColumnFull = cellPart(CW - w, 0, w, CH);
    // The day number gets what the lunar and festival parts leave over. When both styles name the
    // same side, both get the same rectangle, and cellTexts then lets only one of the two texts
    // through.
    switch (m_lunarStyle) {
    case csBottom:
        m_lunarRect = bottomStrip;
        if (m_ftvStyle == csBottom) {
            m_solarRect = cellPart(0, 0, CW, CH - h);
            m_ftvRect = bottomStrip;
        } else if (m_ftvStyle == csRight) {
            m_solarRect = cellPart(0, 0, CW - w, CH - h);
            m_ftvRect = rightColumnShort;
        } else {
            m_solarRect = cellPart(0, 0, CW, CH - h);
            m_ftvRect = QRect();
        }
        break;
    case csRight:
        if (m_ftvStyle == csBottom) {
            m_solarRect = cellPart(0, 0, CW - w, CH - h);
            m_lunarRect = rightColumnShort;
            // With the lunar text at the right and the festival below, the strip takes the full
            // width and the column ends above it, so the two do not overlap.
            m_ftvRect = bottomStrip;
        } else {
            m_solarRect = cellPart(0, 0, CW - w, CH);
            m_lunarRect = rightColumnFull;
            m_ftvRect = m_ftvStyle == csRight ? rightColumnFull : QRect();
        }
        break;
    case csNone:
        m_lunarRect = QRect();
        if (m_ftvStyle == csBottom) {
            m_solarRect = cellPart(0, 0, CW, CH - h);
            m_ftvRect = bottomStrip;
        } else if (m_ftvStyle == csRight) {
            m_solarRect = cellPart(0, 0, CW - w, CH);
            m_ftvRect = rightColumnFull;
        } else {
            m_solarRect = cellPart(0, 0, CW, CH);
            m_ftvRect = QRect();
        }
        break;
    }

    TTavoCalColors& c = *m_colors;
    const bool lunarVertical = m_lunarStyle == csRight && m_showVertical;
    const bool ftvVertical = m_ftvStyle == csRight && m_showVertical;
    // Fitting changes the sizes in the colour object's fonts directly, which sends no fontChanged
    // and so does not start another layout. It must come before the festival limit and the arrow
    // boxes, which are measured with these fonts.
    if (m_autoFontSize && CW > 0 && CH > 0) {
        auto fit = [this](QFont& f, const QString& sample, double bw, double bh) {
            f.setPointSize(fittingPointSize(f, sample, bw, bh, this));
        };
        fit(c.m_BackMonthTextFont, QStringLiteral("9"), m_daysRect.width(),
            m_daysRect.height() * 0.9);
        fit(c.m_TitleTextFont, m_date.toString(QStringLiteral("yyyy年MM月")), m_titleRect.width(),
            m_titleRect.height() * 0.8);
        fit(c.m_WeekTextFont, kChineseWeekday[weekday0(m_date)], CW * 0.9, CH);
        fit(c.m_DayTextFont, m_date.toString(QStringLiteral("dd")), m_solarRect.width(),
            m_solarRect.height());
        if (!m_lunarRect.isEmpty()) {
            // Downward text takes up to three lines, so each line may use a third of the column's
            // height; otherwise three characters have to fit side by side.
            if (lunarVertical)
                fit(c.m_LunarTextFont, QStringLiteral("九"), m_lunarRect.width(),
                    m_lunarRect.height() / 3.0);
            else
                fit(c.m_LunarTextFont, QStringLiteral("九九九"), m_lunarRect.width(),
                    m_lunarRect.height());
        }
        if (!m_ftvRect.isEmpty()) {
            if (m_ftvStyle == csBottom)
                fit(c.m_FtvTextFont, QStringLiteral("九九九九九九"), m_ftvRect.width(),
                    m_ftvRect.height());
            else if (ftvVertical)
                fit(c.m_FtvTextFont, QStringLiteral("九"), m_ftvRect.width(),
                    m_ftvRect.height() / 3.0);
            else
                fit(c.m_FtvTextFont, QStringLiteral("九九九"), m_ftvRect.width(),
                    m_ftvRect.height());
        }
    }

    // How many characters a festival text may have in a cell.
    m_maxFtvLen = 6;
    // The loop ends with one character more than fits, and the limit is two below that: if five
    // fit, it stops at six and the limit is 4. If not even three fit, the limit is 1. The bound of
    // 400 ends the loop for a font that measures no width. Downward text keeps 6, three lines of
    // two characters.
    if (!m_ftvRect.isEmpty() && !ftvVertical) {
        const QFontMetricsF fm(c.m_FtvTextFont, this);
        QString s = QStringLiteral("九九九");
        while (s.size() < 400 && fm.horizontalAdvance(s) <= m_ftvRect.width())
            s += QStringLiteral("九");
        m_maxFtvLen = int(s.size()) - 2;
    }

    // Cleared first, so that with the arrows switched off no old box can still be hit.
    for (QRect& r : m_arrowRects)
        r = QRect();
    if (m_showArrow) {
        QFont af = c.m_TitleTextFont;
        // Three fifths of the title size, rounded down and at least 1: 14 gives 8. paintEvent
        // repeats this calculation, and both must change together or the glyphs no longer match
        // their boxes.
        af.setPointSize(std::max(1, af.pointSize() * 3 / 5));
        const QFontMetrics fm(af, this);
        const int aw = fm.horizontalAdvance(QStringLiteral("《"));
        const int ah = fm.height();
        const int top = m_titleRect.top() + (m_titleRect.height() - ah) / 2;
        // The order is year back, month back, month forward, year forward. The glyphs in
        // paintEvent, the steps in mousePressEvent and the names in updateHint use the same
        // indexes.
        m_arrowRects[0] = QRect(5, top, aw, ah);
        m_arrowRects[1] = QRect(m_arrowRects[0].right() + 2, top, aw, ah);
        // The right pair is placed from the edge inwards, so box 3 has to be set before box 2.
        m_arrowRects[3] = QRect(W - 5 - aw, top, aw, ah);
        m_arrowRects[2] = QRect(m_arrowRects[3].left() - 1 - aw, top, aw, ah);
    }
}

QRect TTavoCalendar::cellRect(int index) const
{
    ensureLayout();
    if (index < 0 || index > 41)
        return {};
    // Indexes run row by row from the top left. In a 300 x 210 control, index 9 is column 2 of row
    // 1, at x = 2 * 42 = 84 and y = 52 + 26 = 78.
    return QRect((index % 7) * m_cellW, m_daysRect.top() + (index / 7) * m_cellH, m_cellW,
                 m_cellH);
}

int TTavoCalendar::cellIndexAt(const QPoint& p) const
{
    ensureLayout();
    // A control narrower than 7 or lower than 8 pixels has cells of size zero, and the divisions
    // below would fail.
    if (m_cellW <= 0 || m_cellH <= 0 || !m_daysRect.contains(p))
        return -1;
    const int col = p.x() / m_cellW;
    const int row = (p.y() - m_daysRect.top()) / m_cellH;
    // Catches the pixels left over by rounding: at a width of 300, x = 295 gives 295 / 42 = 7,
    // which is no column.
    if (col < 0 || col > 6 || row < 0 || row > 5)
        return -1;
    return row * 7 + col;
}

// ------------------------------------------------------------ festivals, marks

QString TTavoCalendar::GetFtv(const QDate& TheDate) const
{
    QColor unused;
    return GetFtv(TheDate, unused);
}

QString TTavoCalendar::GetFtv(const QDate& d, QColor& fcolor) const
{
    // The colour comes back invalid when there is no text, so callers can fall back to their own.
    fcolor = QColor();
    QString result;
    bool found = false;
    auto take = [&](const QString& text, const QColor& color) {
        if (text.isEmpty())
            return;
        // The first text found decides the colour, even if its colour is invalid; later texts are
        // only appended after a space. The order of the lookups below is therefore also the order
        // of precedence.
        if (!found) {
            fcolor = color;
            found = true;
        }
        result = (result + QLatin1Char(' ') + text).trimmed();
    };
    if (!d.isValid())
        return result;
    QColor c;
    // The eve of a lunar month: the entry "MM00" of the month that begins the
    // next day, also on a day before the first lunar date (1900-01-30).
    const THzDate next = ToLunar(d.addDays(1));
    // When the next day opens lunar month 1, this day looks up "0100".
    if (!next.isNull() && next.Day == 1) {
        const QString t = m_ftv->GetLunarFtv(two(next.Month) + QStringLiteral("00"), c);
        take(t, c);
    }
    const THzDate lunar = ToLunar(d);
    if (!lunar.isNull()) {
        // The key holds month and day only; the leap flag of the lunar date is not part of it.
        const QString t = m_ftv->GetLunarFtv(two(lunar.Month) + two(lunar.Day), c);
        take(t, c);
    }
    {
        const QString t = m_ftv->GetSolarFtv(two(d.month()) + two(d.day()), c);
        take(t, c);
    }
    {
        const QString wd = QString::number(weekday0(d));
        // Key of month, occurrence and weekday. Sunday 2024-05-12 is (12 - 1) / 7 + 1 = 2, the
        // second Sunday, which gives "0520". Counted from the end it is (31 - 12) / 7 + 1 + 4 = 7,
        // which gives "0570". The digit 5 thus means the last such weekday, and 6 the one before
        // it.
        const QString fromStart = two(d.month()) + QString::number((d.day() - 1) / 7 + 1) + wd;
        const QString fromEnd =
            two(d.month()) + QString::number((d.daysInMonth() - d.day()) / 7 + 1 + 4) + wd;
        QColor c1, c2;
        const QString t1 = m_ftv->GetWeekFtv(fromStart, c1);
        const QString t2 = m_ftv->GetWeekFtv(fromEnd, c2);
        // Only one of the two is taken. On a fifth weekday both keys are equal, and adding both
        // would print the same text twice.
        if (!t2.isEmpty())
            take(t2, c2);
        else
            take(t1, c1);
    }
    return result;
}

QColor TTavoCalendar::GetMark(const QDate& d) const
{
    if (!d.isValid())
        return {};
    // The first valid colour wins, in the order lunar day, solar day, weekday counted from the
    // end, weekday counted from the start. Unlike GetFtv, this does not look up the eve entry
    // "MM00".
    const THzDate lunar = ToLunar(d);
    if (!lunar.isNull()) {
        const QColor c = m_ftv->GetLunarMark(two(lunar.Month) + two(lunar.Day));
        if (c.isValid())
            return c;
    }
    QColor c = m_ftv->GetSolarMark(two(d.month()) + two(d.day()));
    if (c.isValid())
        return c;
    const QString wd = QString::number(weekday0(d));
    c = m_ftv->GetWeekMark(two(d.month()) +
                           QString::number((d.daysInMonth() - d.day()) / 7 + 1 + 4) + wd);
    if (c.isValid())
        return c;
    return m_ftv->GetWeekMark(two(d.month()) + QString::number((d.day() - 1) / 7 + 1) + wd);
}

// ------------------------------------------------------------------- the texts

QString TTavoCalendar::titleText() const
{
    // The cyclical title wins over the English one when both options are on.
    if (m_chineseEar) {
        const TGzDate gz = GetGZ(m_date);
        return cyclical(gz.Year) + QStringLiteral("(") + GetAnimal(gz.Year) +
               QStringLiteral(")年") + cyclical(gz.Month) + QStringLiteral("月");
    }
    if (m_enWeekName)
        return MonthEnName(m_date.month(), true) + QLatin1Char(' ') +
               QString::number(m_date.year());
    return QStringLiteral("%1年%2月").arg(m_date.year()).arg(m_date.month());
}

TTavoCalendar::CellTexts TTavoCalendar::cellTexts(const QDate& d) const
{
    ensureLayout();
    CellTexts c;
    const TTavoCalColors& k = *m_colors;
    c.solar = QString::number(d.day());
    const bool inMonth = d.year() == m_date.year() && d.month() == m_date.month();

    QString lunar;
    QColor lunarColor = k.LunarTextFontColor();
    // A solar term takes the place of the day text, in cyclical mode too. Otherwise the first day
    // of a lunar month shows the month's name and the other days the day's. A date without a lunar
    // date leaves the text empty.
    const QString term = GetJQ(d);
    if (!term.isEmpty()) {
        lunar = term;
        lunarColor = k.LunarTermColor();
    } else if (m_chineseEar) {
        lunar = cyclical(GetGZ(d).Day);
    } else {
        const THzDate h = ToLunar(d);
        if (!h.isNull())
            lunar = h.Day == 1 ? FormatLunarMonth(h.Month, h.isLeap) : FormatLunarDay(h.Day);
    }
    if (!inMonth)
        lunarColor = k.TrailingTextColor();

    QColor ftvOwn;
    QString ftv = GetFtv(d, ftvOwn);
    // Two characters below the limit are kept before the ellipsis: with a limit of 6, a text of 8
    // becomes 4 plus the ellipsis. With a limit of 1 only the ellipsis remains.
    if (ftv.size() > m_maxFtvLen)
        ftv = ftv.left(std::max(0, m_maxFtvLen - 2)) + QStringLiteral("…");
    const QColor ftvColor =
        !inMonth ? k.TrailingTextColor() : ftvOwn.isValid() ? ftvOwn : k.FtvTextFontColor();

    // Separate areas: each text is handed out only if its part exists. In a shared area the
    // festival replaces the lunar text, including a solar term, and the lunar text shows on days
    // without a festival.
    if (m_ftvRect.isEmpty() || m_lunarStyle != m_ftvStyle) {
        if (!m_lunarRect.isEmpty()) {
            c.lunar = lunar;
            c.lunarColor = lunarColor;
        }
        if (!m_ftvRect.isEmpty()) {
            c.festival = ftv;
            c.festivalColor = ftvColor;
        }
    } else if (!ftv.isEmpty()) {
        c.festival = ftv;
        c.festivalColor = ftvColor;
    } else {
        c.lunar = lunar;
        c.lunarColor = lunarColor;
    }
    // The mark is set for days of the neighbouring months too; only their text colours are
    // replaced.
    c.back = GetMark(d);
    return c;
}

QString TTavoCalendar::hintTextFor(const QDate& d) const
{
    const THzDate h = ToLunar(d);
    const TGzDate gz = GetGZ(d);
    QString s = QStringLiteral("公元= ") + d.toString(QStringLiteral("yyyy年M月d日 ")) +
                kChineseWeekday[weekday0(d)] + QStringLiteral("  第") +
                QString::number(WeekOfYear(d)) + QStringLiteral("周");
    s += QStringLiteral("\n农历= ");
    // Without a lunar date the line keeps its heading and nothing after it.
    if (!h.isNull())
        s += FormatLunarYear(h.Year) + FormatLunarMonth(h.Month, h.isLeap) + FormatLunarDay(h.Day);
    s += QStringLiteral("\n干支= ") + cyclical(gz.Year) + QStringLiteral("(") +
         GetAnimal(gz.Year) + QStringLiteral(")年") + cyclical(gz.Month) + QStringLiteral("月") +
         cyclical(gz.Day) + QStringLiteral("日");
    // The whole festival text, not cut to the cell, so the hint shows what the ellipsis hides.
    const QString ftv = GetFtv(d);
    if (!ftv.isEmpty())
        s += QStringLiteral("\n节日= ") + ftv;
    return s;
}

// -------------------------------------------------------------------- painting

void TTavoCalendar::drawCellText(QPainter& p, const QRect& r, const QString& text,
                                 bool rightColumn, bool vertical) const
{
    if (text.isEmpty() || r.isEmpty())
        return;
    if (!rightColumn) {
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        return;
    }
    if (!vertical) {
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // Written downwards, two characters a line, at most three lines.
    const QFontMetrics fm(p.font());
    const int lineH = fm.height();
    // The first line ends at the lower edge of the top third. With a column 26 high and lines of
    // 8, the lines begin 0, 8 and 16 pixels below its top.
    int y = r.top() + r.height() / 3 - lineH;
    // Five characters give lines of 2, 2 and 1; from the seventh on they are dropped, which agrees
    // with the limit of 6 set in doLayout.
    for (int i = 0, line = 0; i < text.size() && line < 3; i += 2, ++line) {
        p.drawText(QRect(r.left() + 2, y, r.width() - 2, lineH),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.mid(i, 2));
        y += lineH;
    }
}

void TTavoCalendar::paintCell(QPainter& p, int index, const QDate& d)
{
    const TTavoCalColors& k = *m_colors;
    const QRect cell = cellRect(index);
    // In a control too small for cells there is nothing to paint.
    if (!cell.isValid())
        return;
    const bool inMonth = d.year() == m_date.year() && d.month() == m_date.month();
    const CellTexts t = cellTexts(d);
    QColor dayColor = k.DayTextFontColor();
    if (!inMonth)
        dayColor = k.TrailingTextColor();
    else if (weekday0(d) == 0)
        dayColor = k.SundayColor();
    else if (weekday0(d) == 6)
        dayColor = k.SaturdayColor();
    // Painted first, so that on the selected day the highlight covers the mark.
    if (t.back.isValid())
        p.fillRect(cell, t.back);
    const bool selected = d == m_date;
    QColor lunarColor = t.lunarColor, ftvColor = t.festivalColor;
    if (selected) {
        p.fillRect(cell, k.HightlightBackColor());
        // All three texts take the highlight colour, because a festival's own colour might not be
        // readable on the highlight background.
        dayColor = lunarColor = ftvColor = k.HightlightTextColor();
        QPen focus(k.HightlightTextColor(), 1, Qt::DotLine);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(2, 2, -3, -3));
        m_oldRect = cell;
    }
    // Drawn at the outer edge, while the dotted frame lies two pixels inside, so both stay visible
    // when today is selected.
    if (d == qv::Clock::today()) {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    p.setFont(k.m_DayTextFont);
    p.setPen(dayColor);
    if (!m_solarRect.isEmpty())
        p.drawText(m_solarRect.translated(cell.topLeft()), Qt::AlignCenter | Qt::TextSingleLine,
                   t.solar);
    const bool shared = !m_ftvRect.isEmpty() && m_lunarStyle == m_ftvStyle;
    if (!t.lunar.isEmpty() && !m_lunarRect.isEmpty()) {
        p.setFont(k.m_LunarTextFont);
        p.setPen(lunarColor);
        drawCellText(p, m_lunarRect.translated(cell.topLeft()), t.lunar, m_lunarStyle == csRight,
                     m_showVertical);
    }
    if (!t.festival.isEmpty() && !m_ftvRect.isEmpty()) {
        p.setFont(k.m_FtvTextFont);
        p.setPen(ftvColor);
        const bool right = shared ? m_lunarStyle == csRight : m_ftvStyle == csRight;
        drawCellText(p, m_ftvRect.translated(cell.topLeft()), t.festival, right, m_showVertical);
    }
}

void TTavoCalendar::paintEvent(QPaintEvent*)
{
    ensureLayout();
    QPainter p(this);
    const TTavoCalColors& k = *m_colors;

    // Title.
    p.fillRect(m_titleRect, k.TitleBackColor());
    p.setFont(k.m_TitleTextFont);
    p.setPen(k.TitleTextFontColor());
    p.drawText(m_titleRect, Qt::AlignCenter | Qt::TextSingleLine, titleText());
    if (m_showArrow) {
        QFont af = k.m_TitleTextFont;
        af.setPointSize(std::max(1, af.pointSize() * 3 / 5));
        p.setFont(af);
        p.setPen(k.ArrowColor());
        static const char* const glyphs[4] = {"《", "〈", "〉", "》"};
        for (int i = 0; i < 4; ++i)
            p.drawText(m_arrowRects[i], Qt::AlignCenter, QString::fromUtf8(glyphs[i]));
    }

    // Weekday names.
    p.fillRect(m_weekRect, k.WeekBackColor());
    p.setFont(k.m_WeekTextFont);
    for (int col = 0; col < 7; ++col) {
        // ISO weeks number the columns 1 to 7 and the others 0 to 6, so Sunday is 7 or 0 and
        // Saturday is 6 in both.
        const int wd = m_useISO8601 ? col + 1 : col;
        QColor c = k.WeekTextFontColor();
        if (wd == 0 || wd == 7)
            c = k.SundayColor();
        else if (wd == 6)
            c = k.SaturdayColor();
        p.setPen(c);
        const QRect box(col * m_cellW, m_weekRect.top(), m_cellW, m_cellH);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   m_enWeekName ? WeekEnName(wd, false) : FormatWeekDay(wd));
    }
    // Without the grid, a single line separates the weekday names from the days.
    if (!m_showGrid) {
        p.setPen(k.WeekTextFontColor());
        const int y = m_weekRect.bottom() - 2;
        p.drawLine(2, y, width() - 3, y);
    }

    // Days band.
    p.fillRect(m_daysRect, k.DayBackColor());
    // The layers of the days band follow from the order of drawing: colour, image, large month
    // number, border, grid, then the cells. The image is stretched to the band.
    if (m_showBackImage && !m_backImage.isNull())
        p.drawPixmap(m_daysRect, m_backImage);
    if (m_showBackMonth) {
        p.setFont(k.m_BackMonthTextFont);
        p.setPen(k.BackMonthTextFontColor());
        p.drawText(m_daysRect, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::number(m_date.month()));
    }
    if (m_showBorder) {
        p.setPen(k.BorderColor());
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_showGrid) {
        p.setPen(k.GridColor());
        for (int i = 1; i <= 6; ++i)
            p.drawLine(i * m_cellW, m_weekRect.top(), i * m_cellW, m_daysRect.bottom());
        // The lines lie at the top of each week, the first directly below the weekday names.
        for (int i = 0; i < 6; ++i) {
            const int y = m_weekRect.bottom() + 1 + i * m_cellH;
            p.drawLine(0, y, width() - 1, y);
        }
    }
    for (int i = 0; i < 42; ++i) {
        const QDate d = m_firstDate.addDays(i);
        // January 1900 begins with days of 1899 and December 2100 ends with days of 2101; these
        // cells stay empty, and setDate refuses them as well.
        if (d.year() < 1900 || d.year() > 2100)
            continue;
        paintCell(p, i, d);
    }
}

void TTavoCalendar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    doLayout();
    update();
}

void TTavoCalendar::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    applyColors();
    // Called directly, because ensureLayout reacts only to a change of size.
    doLayout();
}

// -------------------------------------------------------------- mouse and keys

void TTavoCalendar::selectAt(const QPoint& pos)
{
    const int i = cellIndexAt(pos);
    if (i < 0)
        return;
    // Clicking a day of a neighbouring month also turns the page, since setDate moves the first
    // cell to the new month.
    const QDate d = m_firstDate.addDays(i);
    if (d != m_date)
        setDate(d);
}

void TTavoCalendar::mousePressEvent(QMouseEvent* e)
{
    ensureLayout();
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        m_leftDown = true;
        m_needUpdate = true;
        if (m_daysRect.contains(pos)) {
            selectAt(pos);
        } else if (m_showArrow) {
            // Months per arrow; a year is 12 months, so February 29 lands on the 28th in a common
            // year.
            static const int steps[4] = {-12, -1, 1, 12};
            for (int i = 0; i < 4; ++i) {
                if (m_arrowRects[i].contains(pos)) {
                    moveMonths(steps[i]);
                    break;
                }
            }
        }
    }
    // Sent for every button and after the date has changed, so a slot reads the new date.
    emit OnMouseDown(e->button(), e->modifiers(), pos);
}

void TTavoCalendar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Dragging selects the day under the pointer. Both tests are needed: the press must have begun
    // in this control and the button must still be down.
    if (m_leftDown && (e->buttons() & Qt::LeftButton) && m_daysRect.contains(pos))
        selectAt(pos);
    updateHint(pos, e->globalPosition().toPoint());
    emit OnMouseMove(e->modifiers(), pos);
}

void TTavoCalendar::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Read before the flag is cleared below. OnClick follows only if the button is released inside
    // the control; it also comes after clicks on the title or an arrow.
    const bool wasLeft = e->button() == Qt::LeftButton && m_leftDown;
    if (e->button() == Qt::LeftButton) {
        m_leftDown = false;
        m_needUpdate = false;
    }
    emit OnMouseUp(e->button(), e->modifiers(), pos);
    if (wasLeft && rect().contains(pos))
        emit OnClick();
}

void TTavoCalendar::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends the second press of a double click as this event instead, so without the call a
    // fast second click on an arrow would not move the date.
    mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        emit OnDblClick();
}

void TTavoCalendar::contextMenuEvent(QContextMenuEvent* e)
{
    bool handled = false;
    // The slot answers through a pointer to a local variable, so it must be connected directly and
    // not queued. If it leaves the flag false, the base class passes the event on to the parent.
    emit OnContextPopup(e->pos(), &handled);
    if (handled)
        e->accept();
    else
        QWidget::contextMenuEvent(e);
}

void TTavoCalendar::keyPressEvent(QKeyEvent* e)
{
    // Both signals go out before the key is handled, so slots still see the old date.
    emit OnKeyDown(e->key(), e->modifiers());
    if (!e->text().isEmpty())
        emit onkeyPress(e->text());
    // The keypad modifier is masked out, so the arrow keys of the number pad work like the others.
    // Shift, Ctrl and Alt combinations are left to the base class.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    m_needUpdate = true;
    switch (e->key()) {
    case Qt::Key_PageUp:
        moveMonths(-1);
        break;
    case Qt::Key_PageDown:
        moveMonths(1);
        break;
    case Qt::Key_Home:
        setDate(QDate(m_date.year(), m_date.month(), 1));
        break;
    case Qt::Key_End:
        setDate(QDate(m_date.year(), m_date.month(), m_date.daysInMonth()));
        break;
    case Qt::Key_Left:
        // Crossing a month's edge turns the page; at 1900-01-01 setDate refuses the step back and
        // nothing changes.
        setDate(m_date.addDays(-1));
        break;
    case Qt::Key_Right:
        setDate(m_date.addDays(1));
        break;
    case Qt::Key_Up:
        setDate(m_date.addDays(-7));
        break;
    case Qt::Key_Down:
        setDate(m_date.addDays(7));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter counts as a click on the selected day. The event is accepted at the end, so it
        // does not go on to press a dialog's default button.
        emit OnClick();
        break;
    default:
        m_needUpdate = false;
        QWidget::keyPressEvent(e);
        return;
    }
    m_needUpdate = false;
    e->accept();
}

void TTavoCalendar::keyReleaseEvent(QKeyEvent* e)
{
    emit onKeyUp(e->key(), e->modifiers());
    QWidget::keyReleaseEvent(e);
}

void TTavoCalendar::leaveEvent(QEvent* e)
{
    if (m_hint)
        m_hint->hide();
    // Forgets the cell, so coming back to the same one sets the text and position of the hint
    // again.
    m_oldHintCell = -2;
    QWidget::leaveEvent(e);
}

void TTavoCalendar::updateHint(const QPoint& pos, const QPoint& globalPos)
{
    if (!m_hint)
        return;
    if (!m_showHint) {
        m_hint->hide();
        return;
    }
    int cell = cellIndexAt(pos);
    QString text;
    if (cell >= 0) {
        const QDate d = m_firstDate.addDays(cell);
        // The empty cells outside 1900 to 2100 get no hint; -1 leads to the hiding branch below.
        if (d.year() >= 1900 && d.year() <= 2100)
            text = hintTextFor(d);
        else
            cell = -1;
    } else if (m_showArrow) {
        static const char* const names[4] = {"上一年", "上一月", "下一月", "下一年"};
        for (int i = 0; i < 4; ++i) {
            if (m_arrowRects[i].contains(pos)) {
                // Arrow numbers 100 to 103 cannot be confused with the cell indexes 0 to 41.
                cell = 100 + i;
                text = QString::fromUtf8(names[i]);
                break;
            }
        }
    }
    if (cell < 0 || text.isEmpty()) {
        m_hint->hide();
        m_oldHintCell = -2;
        return;
    }
    // Text and position change only on entering another cell or arrow, so the hint stays in place
    // while the pointer moves within one.
    if (cell != m_oldHintCell) {
        m_oldHintCell = cell;
        m_hint->setHintText(text);
        m_hint->SetPosition(globalPos);
    }
    if (!m_hint->isVisible())
        m_hint->show();
}
