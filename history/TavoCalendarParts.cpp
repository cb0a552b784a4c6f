// Companions of the calendar control: its colour and font set, its festival
// lists and its hint window.
#include "TavoCalendar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace {

// Colours of the Windows colour scheme the calendar was drawn with.
const QColor kActiveCaption(0x0A, 0x24, 0x6A);
const QColor kWindow(Qt::white);
const QColor kWindowText(Qt::black);
const QColor kInactiveCaptionText(0xA0, 0xA0, 0xA0);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGray(0x80, 0x80, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Qt tries the families in list order and takes a later one when an earlier one is not installed
// or lacks a glyph, so the preferred face must come first. The size is in points, not pixels.
QFont makeFont(const QStringList& families, int pointSize, bool bold = false, bool italic = false)
{
    QFont f;
    f.setFamilies(families);
    f.setPointSize(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// 宋体 and SimSun are the Chinese and English names of the same typeface, since systems differ in
// which one they list. The remaining names are fallbacks with Chinese glyphs.
const QStringList kSongTi = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                             QStringLiteral("WenQuanYi Zen Hei")};
const QStringList kArialBlack = {QStringLiteral("Arial Black"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Zen Hei")};
const QStringList kTimes = {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};

// Each line is month and day as MMDD, then '=' and the text: 0214 is 14 February. Festivals that
// share a day share one line, separated by a space, because a sorted TFtvStrings keeps just one
// entry per key.
const char* const kSolarFestivals[] = {
    "0101=新年元旦", "0202=世界湿地日", "0207=国际声援南非日", "0210=国际气象节",
    "0212=国际足球比赛日", "0214=西方情人节", "0301=国际海豹日", "0303=全国爱耳日",
    "0308=国际妇女节", "0312=植树节 孙中山逝世纪念日", "0314=国际警察日",
    "0315=国际消费者权益日", "0317=中国国医节 国际航海日", "0321=世界儿歌日", "0322=世界水日",
    "0323=世界气象日", "0324=世界防治结核病日", "0325=全国中小学生安全教育日",
    "0330=巴勒斯坦国土日", "0401=愚人节 全国爱国卫生运动月(四月) 税收宣传月(四月)",
    "0407=世界卫生日", "0422=世界地球日", "0423=世界图书和版权日", "0424=亚非新闻工作者日",
    "0501=国际劳动节", "0504=中国五四青年节", "0505=碘缺乏病防治日", "0508=世界红十字日",
    "0512=国际护士节", "0515=国际家庭日", "0517=世界电信日", "0518=国际博物馆日",
    "0520=全国学生营养日", "0523=国际牛奶日", "0531=世界无烟日", "0601=国际儿童节",
    "0605=世界环境日", "0606=全国爱眼日", "0617=防治荒漠化和干旱日", "0623=国际奥林匹克日",
    "0625=全国土地日", "0626=国际反毒品日", "0701=香港回归纪念 中国共产党建党日 世界建筑日",
    "0702=国际体育记者日", "0707=七七事变 中国人民抗日战争纪念日", "0711=世界人口日",
    "0730=非洲妇女日", "0801=中国建军节", "0808=中国男子节(爸爸节)",
    "0815=日本正式宣布无条件投降日", "0903=抗日战争胜利纪念日",
    "0908=国际扫盲日 国际新闻工作者日", "0909=毛泽东逝世纪念日", "0910=教师节",
    "0914=世界清洁地球日", "0916=国际臭氧层保护日", "0917=甲午海战(1894年)",
    "0918=国耻日 九·一八事变纪念日", "0920=国际爱牙日", "0927=世界旅游日", "0928=孔子诞辰",
    "1001=国际音乐日", "1002=国际和平与民主自由斗争日", "1004=世界动物日", "1008=世界视觉日",
    "1009=世界邮政日 万国邮联日", "1010=辛亥革命纪念日 世界精神卫生日",
    "1013=世界保健日 国际教师节", "1014=世界标准日", "1015=国际盲人节(白手杖节)",
    "1016=世界粮食日", "1017=世界消除贫困日", "1022=世界传统医药日",
    "1024=联合国日 世界发展信息日", "1031=世界勤俭日 万圣节", "1107=十月社会主义革命纪念日",
    "1108=中国记者日", "1109=全国消防安全宣传教育日", "1110=世界青年节",
    "1111=国际科学与和平周(本日所属的一周) 光棍节", "1112=孙中山诞辰纪念日",
    "1114=世界糖尿病日", "1117=国际大学生节 世界学生节", "1121=世界问候日 世界电视日",
    "1129=国际声援巴勒斯坦人民国际日", "1201=世界艾滋病日", "1203=世界残疾人日",
    "1205=国际经济和社会发展志愿人员日", "1208=国际儿童电视日", "1209=世界足球日",
    "1210=世界人权日", "1212=西安事变纪念日", "1213=南京大屠杀(1937年)纪念日！紧记血泪史！",
    "1220=澳门回归纪念日", "1221=国际篮球日", "1224=平安夜", "1225=圣诞节",
    "1226=毛泽东诞辰纪念日", "1229=国际生物多样性日",
};

// Keys are lunar month and day, so 0815 is the 15th of the eighth month. 除夕 stands under 0100, a
// day that does not exist, because the last day of the lunar year may be the 29th or the 30th and
// no fixed key would fit it.
const char* const kLunarFestivals[] = {
    "0100=除夕", "0101=春节", "0115=元宵节 中国情人节", "0202=龙抬头节",
    "0323=妈祖生辰 (天上圣母诞辰)", "0505=端午节", "0707=七夕中国情人节", "0715=中元节",
    "0815=中秋节", "0909=重阳节", "1208=腊八节", "1223=灶君(祭灶)节", "1224=小年",
};

// Keys are the month, the occurrence within it and the weekday counted from Sunday = 0. For
// example, 0520 is the second Sunday of May and 1144 the fourth Thursday of November.
const char* const kWeekFestivals[] = {
    "0110=黑人日", "0150=世界麻风日", "0520=国际母亲节", "0530=全国助残日", "0630=父亲节",
    "0911=劳动节", "0932=国际和平日", "0940=国际聋人节 世界儿童日", "0950=世界海事日",
    "1011=国际住房日", "1013=国际减轻自然灾害日(减灾日)", "1144=感恩节",
};

} // namespace

// ------------------------------------------------------------------ colours

TTavoCalColors::TTavoCalColors(QObject* parent)
    : QObject(parent)
{
    m_TitleBackColor = kActiveCaption;
    m_WeekBackColor = kWindow;
    m_DayBackColor = kWindow;
    m_TrailingTextColor = kInactiveCaptionText;
    m_LunarTermColor = kNavy;
    m_SundayColor = kRed;
    m_SaturdayColor = kMaroon;
    m_HightlightBackColor = kActiveCaption;
    m_HightlightTextColor = Qt::white;
    m_BorderColor = kGray;
    m_GridColor = kSilver;
    m_ArrowColor = Qt::white;

    m_TitleTextFont = makeFont(kArialBlack, 14, true);
    m_TitleTextFontColor = Qt::white;
    m_WeekTextFont = makeFont(kSongTi, 12);
    m_WeekTextFontColor = kActiveCaption;
    m_DayTextFont = makeFont(kArialBlack, 10, true);
    m_DayTextFontColor = kWindowText;
    m_LunarTextFont = makeFont(kSongTi, 8);
    m_LunarTextFontColor = kWindowText;
    m_FtvTextFont = makeFont(kSongTi, 8);
    m_FtvTextFontColor = kRed;
    m_BackMonthTextFont = makeFont(kTimes, 240, true, true);
    m_BackMonthTextFontColor = kSilver;
}

// Copies the values one by one, since a QObject cannot be copied as a whole. Assigning an object
// to itself returns early and sends no signals.
void TTavoCalColors::assign(const TTavoCalColors& o)
{
    if (&o == this)
        return;
    m_TitleBackColor = o.m_TitleBackColor;
    m_WeekBackColor = o.m_WeekBackColor;
    m_DayBackColor = o.m_DayBackColor;
    m_TrailingTextColor = o.m_TrailingTextColor;
    m_LunarTermColor = o.m_LunarTermColor;
    m_SundayColor = o.m_SundayColor;
    m_SaturdayColor = o.m_SaturdayColor;
    m_HightlightBackColor = o.m_HightlightBackColor;
    m_HightlightTextColor = o.m_HightlightTextColor;
    m_BorderColor = o.m_BorderColor;
    m_GridColor = o.m_GridColor;
    m_ArrowColor = o.m_ArrowColor;
    m_TitleTextFont = o.m_TitleTextFont;
    m_WeekTextFont = o.m_WeekTextFont;
    m_DayTextFont = o.m_DayTextFont;
    m_LunarTextFont = o.m_LunarTextFont;
    m_FtvTextFont = o.m_FtvTextFont;
    m_BackMonthTextFont = o.m_BackMonthTextFont;
    m_TitleTextFontColor = o.m_TitleTextFontColor;
    m_WeekTextFontColor = o.m_WeekTextFontColor;
    m_DayTextFontColor = o.m_DayTextFontColor;
    m_LunarTextFontColor = o.m_LunarTextFontColor;
    m_FtvTextFontColor = o.m_FtvTextFontColor;
    m_BackMonthTextFontColor = o.m_BackMonthTextFontColor;
    // Both signals go out only after the last member is copied, so a slot that reads the set sees
    // no mix of old and new values. They are sent even if nothing differs.
    emit colorChanged();
    emit fontChanged();
}

// ------------------------------------------------------------ festival lists

void TFtvStrings::add(const QString& line, const QColor& color)
{
    // Only the first '=' splits the line, so the text may contain more of them. A line without one
    // is stored with empty text, which makes it a mark for mark() and invisible to text().
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        add(line, QString(), color);
    else
        add(line.left(eq), line.mid(eq + 1), color);
}

void TFtvStrings::add(const QString& key, const QString& text, const QColor& color)
{
    TFtvEntry e{key, text, color};
    if (!m_sorted) {
        m_items.push_back(std::move(e));
        return;
    }
    // The binary search needs the items to be in the same case-insensitive order that it compares
    // by. Inserting at the found position keeps that order.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key,
                               [](const TFtvEntry& a, const QString& k) {
                                   return a.key.compare(k, Qt::CaseInsensitive) < 0;
                               });
    // In a sorted list the first entry for a key wins and a later one is dropped silently. To
    // replace an entry, remove it first, as addFestival does.
    if (it != m_items.end() && it->key.compare(key, Qt::CaseInsensitive) == 0)
        return;
    m_items.insert(it, std::move(e));
}

// Returns the first match, whether a festival or a bare mark, or -1. The index holds only until
// the list next changes.
int TFtvStrings::indexOfKey(const QString& key) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool TFtvStrings::remove(const QString& key)
{
    const int i = indexOfKey(key);
    if (i < 0)
        return false;
    m_items.erase(m_items.begin() + i);
    return true;
}

// Finds the first entry with this key that has text. On a miss the result is empty and the colour,
// if asked for, is reset to an invalid QColor, so the caller's earlier value does not survive.
QString TFtvStrings::text(const QString& key, QColor* color) const
{
    // Festival entries carry "key=text"; a bare key is no festival.
    for (const TFtvEntry& e : m_items) {
        if (!e.text.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            if (color)
                *color = e.color;
            return e.text;
        }
    }
    if (color)
        *color = QColor();
    return {};
}

// The counterpart of text(): it looks only at entries without text and compares the key exactly,
// including case.
QColor TFtvStrings::mark(const QString& key) const
{
    for (const TFtvEntry& e : m_items) {
        // An invalid result means that there is no mark, so a mark stored without a valid colour
        // is reported as black to remain distinguishable.
        if (e.text.isEmpty() && e.key == key)
            return e.color.isValid() ? e.color : QColor(Qt::black);
    }
    return {};
}

// Writes entries back in the form that add() splits, with marks as bare keys. Colours are not part
// of the lines.
QStringList TFtvStrings::lines() const
{
    QStringList out;
    for (const TFtvEntry& e : m_items)
        out << (e.text.isEmpty() ? e.key : e.key + QLatin1Char('=') + e.text);
    return out;
}

TFestivalList::TFestivalList(QObject* parent)
    : QObject(parent)
{
    loadBuiltIn();
}

// Resets everything, so festivals added by addFestival and all marks are lost. The table literals
// are decoded as UTF-8, so they must be stored in that encoding.
void TFestivalList::loadBuiltIn()
{
    m_solar.clear();
    m_lunar.clear();
    m_week.clear();
    m_solarMarks.clear();
    m_lunarMarks.clear();
    m_weekMarks.clear();
    for (const char* line : kSolarFestivals)
        m_solar.add(QString::fromUtf8(line), kRed);
    for (const char* line : kLunarFestivals)
        m_lunar.add(QString::fromUtf8(line), kPurple);
    for (const char* line : kWeekFestivals)
        m_week.add(QString::fromUtf8(line), kNavy);
    // Sent once, after all lists are refilled, so listeners do not see a half-loaded state.
    emit changed();
}

void TFestivalList::assign(const TFestivalList& o)
{
    if (&o == this)
        return;
    m_solar = o.m_solar;
    m_lunar = o.m_lunar;
    m_week = o.m_week;
    m_solarMarks = o.m_solarMarks;
    m_lunarMarks = o.m_lunarMarks;
    m_weekMarks = o.m_weekMarks;
    emit changed();
}

// Index selects the list: 0 solar, 1 lunar, 2 week. A name of nothing but blanks is refused
// because empty text would turn the entry into a mark. The format of fdate is not checked, so a
// key in the wrong form is stored but not found by a lookup in the right one.
bool TFestivalList::addFestival(int Index, const QString& fdate, const QString& fname,
                                const QColor& fcolor)
{
    if (Index < 0 || Index > 2 || fdate.isEmpty() || fname.trimmed().isEmpty())
        return false;
    TFtvStrings& list = Index == 0 ? m_solar : Index == 1 ? m_lunar : m_week;
    // Without this a sorted list would keep the old entry and ignore the new one. Adding 0501 to
    // the solar list thus replaces the built-in 国际劳动节.
    list.remove(fdate);
    list.add(fdate, fname.trimmed(), fcolor);
    emit changed();
    return true;
}

// fcolor is always overwritten, with an invalid colour when the day has no festival, so a default
// has to be applied after the call.
QString TFestivalList::GetSolarFtv(const QString& key, QColor& fcolor) const
{
    return m_solar.text(key, &fcolor);
}

QString TFestivalList::GetLunarFtv(const QString& key, QColor& fcolor) const
{
    return m_lunar.text(key, &fcolor);
}

QString TFestivalList::GetWeekFtv(const QString& key, QColor& fcolor) const
{
    return m_week.text(key, &fcolor);
}

QColor TFestivalList::GetSolarMark(const QString& key) const { return m_solarMarks.mark(key); }
QColor TFestivalList::GetLunarMark(const QString& key) const { return m_lunarMarks.mark(key); }
QColor TFestivalList::GetWeekMark(const QString& key) const { return m_weekMarks.mark(key); }

// --------------------------------------------------------------- hint window

TCalendarHint::TCalendarHint(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Near a screen corner SetPosition can push the hint under the pointer. Letting mouse events
    // through keeps the widget below receiving them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // setHintText measures with this font and paintEvent draws with it, so a later font change
    // needs the text set again to correct the size.
    setFont(QToolTip::font());
    QPalette pal = QToolTip::palette();
    setPalette(pal);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    hide();
}

void TCalendarHint::setAlpha(int alpha)
{
    // Qt expects an opacity from 0.0 to 1.0. Out-of-range input is clamped first, so 300 becomes
    // 255 and gives 1.0.
    m_alpha = std::clamp(alpha, 0, 255);
    setWindowOpacity(m_alpha / 255.0);
}

// Splits the text into lines, cuts each into a name and a value, and sizes the window to fit. It
// does not show the window, but empty text hides it.
void TCalendarHint::setHintText(const QString& text)
{
    m_text = text;
    m_lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    // Text with CRLF line ends leaves a trailing carriage return after the split, which would
    // otherwise be measured and drawn.
    for (QString& l : m_lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    m_names.clear();
    m_nameWidth = 0;
    const QFontMetrics fm(font());
    const bool named = text.contains(QLatin1Char('='));
    int width = 0;
    for (QString& l : m_lines) {
        QString name;
        if (named) {
            const int eq = l.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                // The colon is added before measuring so that the name column has room for it.
                name = l.left(eq).trimmed() + QLatin1Char(':');
                l = l.mid(eq + 1);
            }
        }
        // A line without a name still adds an empty string, because paintEvent reads m_names and
        // m_lines by the same index.
        m_names << name;
        m_nameWidth = std::max(m_nameWidth, fm.horizontalAdvance(name));
    }
    // This needs a second pass, as the width of the name column is final only after all names are
    // measured. Lines without a name are indented by it as well.
    for (const QString& l : m_lines)
        width = std::max(width, m_nameWidth + fm.horizontalAdvance(l));
    if (m_lines.isEmpty()) {
        hide();
        return;
    }
    const int lineH = fm.height();
    resize(width + 10, lineH * int(m_lines.size()) + 10);
    update();
}

// Uses the current window size, so setHintText must run first.
void TCalendarHint::SetPosition(const QPoint& globalPos)
{
    QPoint p = globalPos + QPoint(16, 16);
    // screenAt returns null for a point outside every screen. The primary screen can be null too,
    // and then the position is left unclamped.
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->geometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide starting
        // at 0, a hint 200 wide with the pointer at 1800 would start at 1816 and is moved back to
        // 1720.
        if (p.x() + width() > avail.right() + 1)
            p.setX(avail.right() + 1 - width());
        if (p.y() + height() > avail.bottom() + 1)
            p.setY(avail.bottom() + 1 - height());
        // Done last so that a hint larger than the screen keeps its top left corner, where the
        // text starts, in view.
        p.setX(std::max(p.x(), avail.left()));
        p.setY(std::max(p.y(), avail.top()));
    }
    move(p);
}

void TCalendarHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it is
    // shrunk by one to keep them in the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    int y = 5;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRect line(5, y, width() - 10, fm.height());
        if (!m_names[i].isEmpty()) {
            p.setPen(Qt::red);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_names[i]);
        }
        // Set again for each line because drawing a name leaves the pen red.
        p.setPen(palette().color(QPalette::ToolTipText));
        // Shifting by the name column makes all values start at the same x.
        p.drawText(line.adjusted(m_nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   m_lines[i]);
        y += fm.height();
    }
}
