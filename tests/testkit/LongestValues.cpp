/*
 * Builds very long values for templates and database rows, and checks that what was drawn or
 * printed from them fits. Values are chosen in two steps, first a kind from the name, format or
 * type of a field or column, then a text or number for that kind. TextRecorder collects the drawn
 * runs in the order of painting, and fittedTextProblems() walks them beside the page's texts in
 * that same order, so the recorder has to be cleared between pages. The checks gather one line per
 * problem and return an empty string when there is none.
 */
#include "LongestValues.h"

#include "PrintFit.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QPaintEngine>
#include <QSet>
#include <QTextItem>

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::print;

namespace qvtest {

namespace {

// A text of n characters: the pieces repeated, with a number after each.
QString filled(const QString& piece, int n, const QString& end = {})
{
    // The last piece is cut to make the length exact. For three characters and n of 40, nine
    // pieces make 36, the tenth with its two-digit number makes 41, and one character is dropped.
    // The end is kept whole, its length taken off n first.
    QString out;
    for (int i = 1; out.size() < n - end.size(); ++i)
        out += piece + QString::number(i);
    return out.left(n - end.size()) + end;
}

// A nine at each of the twelve places before the point and the two after it, with a minus in
// front: -999999999999.99.
const QString kLongestCapitals = u"（人民币大写）：负玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"_s;

bool numberFormat(const QString& f)
{
    // Takes "#,##0.00", "0.00" and "n0" as number formats; "yyyy-mm-dd" is none, and kindOf() then
    // reads it as a date format.
    return !f.isEmpty() && (f.at(0) == u'0' || f.at(0) == u'#' || f.startsWith(u"N0"_s, Qt::CaseInsensitive) ||
                            f.startsWith(u"N#"_s, Qt::CaseInsensitive));
}

enum class Kind { Amount, Date, LineNumber, GoodsNo, DocumentNo, Phones, Address, Name, Text };

// The first match wins, so the order of the tests matters. The use in the template (a sum, a
// format) goes before the name, and the narrower names go before the wider: CustomTel holds a
// phone list because "tel" is tried before "custom", and GoodsNo is caught before the general
// ending "no".
Kind kindOf(const QString& field, const QString& format, bool sum)
{
    const QString f = field.toLower();
    if (sum || numberFormat(format))
        return Kind::Amount;
    if (!format.isEmpty() || f.contains(u"date"_s) || f.contains(u"time"_s) || f.startsWith(u"when"_s))
        return Kind::Date;
    if (f == u"test"_s)
        return Kind::LineNumber;
    if (f.contains(u"tel"_s) || f.contains(u"mobile"_s) || f.contains(u"phone"_s))
        return Kind::Phones;
    if (f == u"goodsno"_s)
        return Kind::GoodsNo;
    if (f.endsWith(u"no"_s))
        return Kind::DocumentNo;
    for (const char* money : {"money", "price", "amount", "point", "count", "num", "sum"})
        if (f.contains(QLatin1String(money)))
            return Kind::Amount;
    if (f.contains(u"address"_s))
        return Kind::Address;
    if (f.contains(u"name"_s) || f.contains(u"custom"_s) || f.contains(u"show"_s) || f.startsWith(u"who"_s))
        return Kind::Name;
    return Kind::Text;
}

QVariant valueOf(Kind kind)
{
    switch (kind) {
    case Kind::Amount:
        return kLargestAmount;
    case Kind::Date:
        // Month, day, hour, minute and second all have two digits, so a format without leading
        // zeros still prints at its full width.
        return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    case Kind::LineNumber:
        return 999;
    case Kind::GoodsNo:
        return longGoodsNo();
    case Kind::DocumentNo:
        return u"98765432109876543210"_s;
    case Kind::Phones:
        return mobileList();
    case Kind::Address:
        return longAddress();
    case Kind::Name:
        return longCompanyName();
    case Kind::Text:
        return filled(u"月底结清送货上门货到付款"_s, 255);
    }
    return {};
}

// A character of a number or code.
bool inNumber(QChar c)
{
    // Chinese characters lie above 0x80 and do not count, so a text may be cut between 第 and the
    // number after it. Latin letters do count, which keeps codes whole and also makes a cut inside
    // a Latin word a problem.
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.');
}

} // namespace

QString longCompanyName()
{
    return filled(u"深圳市华强北电子科技贸易有限公司第"_s, 245);
}

QString longAddress()
{
    // The house number is the end of the text, so an address that lost its tail shows it.
    return filled(u"广东省深圳市福田区华强北街道赛格广场"_s, 248, u"188号"_s);
}

QString mobileList()
{
    QStringList numbers;
    // Each number is 9 fixed digits and a two-digit counter; 17 of them with 16 commas make 203
    // characters.
    for (int i = 1; i <= 17; ++i)
        numbers.append(u"139000000%1"_s.arg(i, 2, 10, QChar(u'0')));
    return numbers.join(u',');
}

QString longGoodsNo()
{
    return u"1234567890123456789012345678901234567890"_s;
}

ReportData longestReportData(const PrintTemplate& tmpl)
{
    // the fields of each data set, each of the kind of its most demanding use
    QMap<QString, QStringList> fields;
    QMap<QString, Kind> kinds; // "dataset.field"
    QSet<QString> variables;
    for (const Band& b : tmpl.bands)
        for (const PrintObject& o : b.objects)
            for (const Segment& seg : o.segments) {
                if (seg.kind == Segment::Kind::Variable)
                    variables.insert(seg.text.toLower());
                if (seg.kind != Segment::Kind::Field && seg.kind != Segment::Kind::Sum)
                    continue;
                // Names are compared in lower case, so two spellings of a field share one column,
                // which keeps the spelling met first.
                const QString set = seg.dataset.toLower(), key = set + u'.' + seg.field.toLower();
                if (!fields[set].contains(seg.field, Qt::CaseInsensitive))
                    fields[set].append(seg.field);
                const Kind k = kindOf(seg.field, o.format, seg.kind == Segment::Kind::Sum);
                // A field used more than once gets one value that has to suit each use. Amount
                // replaces any other kind, Date replaces all but Amount, and otherwise the first
                // use stays. A field first met as plain text and later summed becomes an amount,
                // and a date format met after that no longer changes it.
                if (!kinds.contains(key) || k == Kind::Amount || (k == Kind::Date && kinds[key] != Kind::Amount))
                    kinds[key] = k;
            }
    ReportData data;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Filled in the order of the field names given to fromRows() below, so that names and
        // values line up.
        QVariantList row;
        for (const QString& f : it.value())
            row.append(valueOf(kinds.value(it.key() + u'.' + f.toLower())));
        data.setDataset(it.key(), DataSet::fromRows(it.value(), {row, row, row}));
    }
    // Variables the template declares are added to those its texts use; the set drops the doubles.
    for (auto it = tmpl.variables.cbegin(); it != tmpl.variables.cend(); ++it)
        variables.insert(it.key().toLower());
    for (const QString& v : std::as_const(variables)) {
        // A variable with no name known below gets the 255-character text. The names are compared
        // in lower case because the set holds them so.
        QVariant value = valueOf(Kind::Text);
        if (v == u"hzmoney"_s)
            value = kLongestCapitals;
        else if (v == u"companyname"_s)
            value = longCompanyName();
        else if (v == u"companyaddress"_s)
            value = longAddress();
        else if (v == u"companytel"_s)
            value = mobileList();
        else if (v == u"logusername"_s)
            value = filled(u"收银员"_s, 40);
        data.setVariable(v, value);
    }
    return data;
}

FormValues longestFormValues(const PrintTemplate& form)
{
    const QHash<QString, QString> fixed{
        {u"yzbm"_s, u"5180310000"_s}, {u"year"_s, u"2026"_s},          {u"month"_s, u"12"_s},
        {u"day"_s, u"31"_s},          {u"dxn"_s, u"贰零贰陆"_s},       {u"dxy"_s, u"壹拾贰"_s},
        {u"dxr"_s, u"叁拾壹"_s},      {u"rmbdx"_s, kLongestCapitals}, {u"rmbxx"_s, u"￥987654321098.76"_s},
        {u"ch"_s, u"先生"_s},
    };
    FormValues values;
    for (const PrintObject& o : form.form) {
        if (o.kind != ObjectKind::Field)
            continue;
        const QString n = o.name.toLower();
        QString v;
        // The whole name is tried before the endings, and the endings before the "skr" beginning,
        // so a field skrdz would get the address and skr the company name.
        if (fixed.contains(n))
            v = fixed.value(n);
        else if (n.endsWith(u"sj"_s))
            v = mobileList(); // mobile numbers
        else if (n.endsWith(u"dh"_s))
            v = u"0755-83345678-8888,13900000001"_s; // the longest phone a waybill takes: 30 characters
        else if (n.endsWith(u"dz"_s))
            v = longAddress();
        else if (n.endsWith(u"gs"_s) || n.endsWith(u"dwmc"_s) || n.startsWith(u"skr"_s))
            v = longCompanyName();
        else
            v = filled(u"月底结清送货上门"_s, 250);
        // Stored under the name as the form spells it; the lower-case copy serves only for
        // choosing.
        values.insert(o.name, v);
    }
    return values;
}

// Keeps text and drops lines, shapes and pictures through the empty overrides. It claims all
// features so that QPainter hands its drawing over as it is instead of emulating what an engine
// lacks.
class TextRecorder::Engine : public QPaintEngine {
public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        const QTransform t = state ? state->transform() : QTransform();
        // The point given is the left end of the baseline, so the box starts one ascent above it.
        const QRectF px(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
        // The painter's transform is applied here, as the engine receives untransformed
        // coordinates. For rotated text mapRect() gives the upright rectangle around the run.
        const QRectF r = t.mapRect(px);
        // At 600 dpi a pixel is 25.4 / 600, about 0.042 mm.
        const double mm = 25.4 / kDpi;
        runs.append({QRectF(r.left() * mm, r.top() * mm, r.width() * mm, r.height() * mm), ti.text(), ti.font()});
    }
    Type type() const override { return QPaintEngine::User; }

    // Shared with TextRecorder::metric(): if the two used different resolutions, the recorded
    // millimetres would not match the layout.
    static constexpr int kDpi = 600;
    QList<DrawnRun> runs;
};

// Constructor and destructor are defined here, where Engine is a complete type, as the unique_ptr
// needs it.
TextRecorder::TextRecorder() : m_engine(std::make_unique<Engine>()) {}
TextRecorder::~TextRecorder() = default;

QPaintEngine* TextRecorder::paintEngine() const
{
    // Each painter gets this same engine, so runs of several paintings add up until clear().
    return m_engine.get();
}

QList<DrawnRun> TextRecorder::runs() const
{
    return m_engine->runs;
}

void TextRecorder::clear()
{
    m_engine->runs.clear();
}

int TextRecorder::metric(PaintDeviceMetric metric) const
{
    constexpr int sheetMm = 400;
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        // 25.4 is written as 254 / 10 to stay in whole numbers, multiplying first: 400 * 600 * 10
        // / 254 gives 9448 pixels.
        return sheetMm * Engine::kDpi * 10 / 254;
    case PdmWidthMM:
    case PdmHeightMM:
        return sheetMm;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return Engine::kDpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // Qt asks for the ratio in its fixed-point form here, so a plain 1 would be read as nearly
        // nothing.
        return int(devicePixelRatioFScale());
    default:
        return 0;
    }
}

QString fittedTextProblems(const Rendered& doc, int page, const QList<DrawnRun>& runs,
                           const std::function<bool(const DrawItem&)>& figure)
{
    QStringList problems;
    // Wrapping moves or drops spaces and line breaks, so texts are compared without them.
    const auto bare = [](const QString& t) { return QString(t).remove(u' ').remove(u'\n').remove(u'\r'); };
    const QString mark = cutMark();
    // Carried on from one text to the next: the runs must come in the order of the page's items.
    qsizetype next = 0;
    for (const DrawItem& item : doc.pages.at(size_t(page)).items) {
        if (item.kind != ObjectKind::Text || item.text.simplified().isEmpty())
            continue;
        const QString name = item.object->name.isEmpty() ? item.text.left(12) : item.object->name;
        const QString goal = bare(item.text);
        QString read;
        // Takes runs as long as they continue this text, until it is whole or ends in the mark.
        // For "AB12" the runs "AB" and "12" are joined to the goal.
        while (next < runs.size() && read != goal && !read.endsWith(mark)) {
            const DrawnRun& run = runs.at(next);
            const QString candidate = read + bare(run.text);
            // A run that does not fit stays for the next text, or for the loop at the end. The
            // mark is taken as one character here, so a longer one would need this line changed.
            if (!goal.startsWith(candidate) && !(candidate.endsWith(mark) && goal.startsWith(candidate.chopped(1))))
                break;
            read = candidate;
            ++next;
            // 0.3 mm on each side is allowed before a run counts as outside.
            if (!item.rect.adjusted(-0.3, -0.3, 0.3, 0.3).contains(run.box))
                problems.append(u"%1: \"%2\" at %3,%4 %5x%6 mm outside its box %7,%8 %9x%10"_s.arg(name, run.text)
                                    .arg(run.box.left(), 0, 'f', 1)
                                    .arg(run.box.top(), 0, 'f', 1)
                                    .arg(run.box.width(), 0, 'f', 1)
                                    .arg(run.box.height(), 0, 'f', 1)
                                    .arg(item.rect.left(), 0, 'f', 1)
                                    .arg(item.rect.top(), 0, 'f', 1)
                                    .arg(item.rect.width(), 0, 'f', 1)
                                    .arg(item.rect.height(), 0, 'f', 1));
            // The 0.01 pt allows for rounding. A font set in pixels has a point size of -1 and is
            // reported too.
            if (run.font.pointSizeF() < kSmallestLegiblePt - 0.01)
                problems.append(u"%1: \"%2\" at %3 pt"_s.arg(name, run.text).arg(run.font.pointSizeF()));
        }
        if (read == goal)
            continue;
        // Neither whole nor marked as cut: part of the text is missing without a sign.
        if (!read.endsWith(mark)) {
            problems.append(u"%1: printed \"%2\" of \"%3\""_s.arg(name, read, goal));
            continue;
        }
        const QString start = read.chopped(mark.size());
        if (isFigure(item.text) || endsInFigure(item.text) || (figure && figure(item)))
            problems.append(u"%1: the figure %2 cut to %3"_s.arg(name, item.text, read));
        else if (start.size() < 4)
            problems.append(u"%1: cut to %2"_s.arg(name, read));
        else {
            // where the cut falls in the text with its spaces
            qsizetype at = 0;
            // Counts the kept characters again in the text with spaces, leaving at just behind the
            // last one. "Lane 188 Road" printed as "Lane18…" keeps 6, which puts at on 7, between
            // two eights, so the cut is reported; "Lane188…" stops before the space and is
            // accepted.
            for (qsizetype kept = 0; at < item.text.size() && kept < start.size(); ++at)
                kept += bare(item.text.at(at)).isEmpty() ? 0 : 1;
            if (at < item.text.size() && inNumber(item.text.at(at - 1)) && inNumber(item.text.at(at)))
                problems.append(u"%1: cut inside a number: %2"_s.arg(name, read));
        }
    }
    // Runs left over matched no text, either because they are extra or because the order broke
    // earlier.
    for (; next < runs.size(); ++next)
        problems.append(u"\"%1\" drawn for no text of the page"_s.arg(runs.at(next).text));
    return problems.join(u'\n');
}

} // namespace qvtest

namespace qvtest {

namespace {

enum class ColumnKind { Number, Date, Phones, Digits, Address, Text, Other };

struct ColumnInfo {
    ColumnKind kind = ColumnKind::Other;
    int length = 0; // declared, for texts
};

// The declared length decides which clue is used: without one the type tells the kind, with one
// the column's name does. A datetime column without a length is a Date and an integer one Other. A
// name ending in "no" means digits up to a length of 40, and text beyond that.
ColumnKind kindOfColumn(const QString& column, const QString& type, int length)
{
    const QString c = column.toLower(), t = type.toLower();
    if (length <= 0) {
        if (t.contains(u"real"_s) || t.contains(u"float"_s) || t.contains(u"double"_s) || t.contains(u"currency"_s) ||
            t.contains(u"numeric"_s))
            return ColumnKind::Number;
        if (t.contains(u"date"_s) || t.contains(u"time"_s))
            return ColumnKind::Date;
        return ColumnKind::Other;
    }
    if (c.contains(u"mobile"_s) || c.contains(u"tel"_s) || c.contains(u"fax"_s) || c.contains(u"phone"_s))
        return ColumnKind::Phones;
    if (c == u"goodsbar"_s || c == u"postcode"_s || c == u"personid"_s || (c.endsWith(u"no"_s) && length <= 40))
        return ColumnKind::Digits;
    if (c.contains(u"add"_s))
        return ColumnKind::Address;
    return ColumnKind::Text;
}

ColumnInfo columnInfo(const QSqlDatabase& db, const QString& table, const QString& column, const QString& type)
{
    QSqlQuery q(db);
    q.prepare(u"select MaxLength from qv_ColumnSize where TableName = ? collate nocase and ColumnName = ? collate nocase"_s);
    q.addBindValue(table);
    q.addBindValue(column);
    // A column with no row in qv_ColumnSize, or a failed query, counts as length 0 and is judged
    // by its type.
    const int length = q.exec() && q.next() ? q.value(0).toInt() : 0;
    return {kindOfColumn(column, type, length), length};
}

// Pieces repeated, each with its number, to n characters, ending in end.
QString repeated(const QString& piece, int n, const QString& end = {})
{
    // Unlike filled(), the number goes where %1 stands in the piece, so each piece needs that
    // place.
    QString out;
    for (int i = 1; out.size() < n - end.size(); ++i)
        out += piece.arg(i);
    return out.left(n - end.size()) + end;
}

QString textOf(ColumnKind kind, int n, Script script)
{
    switch (kind) {
    case ColumnKind::Phones: {
        // mobile numbers after commas, the room left a shorter number
        QString out;
        // Each step needs room for a comma and 11 digits. For n of 20 one number fits, leaving
        // room for a comma and 8 digits, which makes exactly 20. With room for a comma alone none
        // is added, and the list is one character short.
        for (int k = 1; out.size() + 12 <= n; ++k)
            out += (out.isEmpty() ? QString() : u","_s) + u"139%1"_s.arg(k, 8, 10, QChar(u'0'));
        if (const int room = n - int(out.size()) - 1; room > 0 && !out.isEmpty())
            out += u',' + u"83345678901"_s.left(room);
        // Below 12 characters the loop adds nothing, and one number is cut to n instead.
        return out.isEmpty() ? u"13900000001"_s.left(n) : out;
    }
    case ColumnKind::Digits:
        // One copy more than n / 10 is enough for any remainder: 25 takes 3 copies, 30 digits, cut
        // to 25.
        return u"9876543210"_s.repeated(n / 10 + 1).left(n);
    case ColumnKind::Address:
        return script == Script::Chinese ? repeated(u"广东省深圳市福田区华强北街道赛格广场%1"_s, n, u"188号"_s)
                                         : repeated(u"Unit-%1, Lane 188, Huaqiang North Road, Futian District, "_s, n,
                                                    u" Road 510700 Room 120"_s);
    // Text comes here; insertLongestRow() deals with Number, Date and Other itself and does not
    // ask for them.
    default:
        return script == Script::Chinese ? repeated(u"深圳市华强北电子科技贸易有限公司第%1"_s, n)
                                         : repeated(u"Shenzhen Huaqiang Electronics Trading Co No %1 "_s, n);
    }
}

} // namespace

void insertLongestRow(const QSqlDatabase& db, const QString& table, const QVariantMap& fixed, Script script)
{
    QStringList names, marks;
    QVariantList values;
    QSqlQuery info(db);
    info.prepare(u"select name, type from pragma_table_info(?)"_s);
    info.addBindValue(table);
    EXPECT_TRUE(info.exec()) << table.toStdString();
    while (info.next()) {
        const QString column = info.value(0).toString();
        QVariant v;
        // Kept apart from v, so that a column given as null is still written as null.
        bool given = false;
        for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0) {
                v = it.value();
                given = true;
            }
        if (!given) {
            const ColumnInfo c = columnInfo(db, table, column, info.value(1).toString());
            if (c.kind == ColumnKind::Number)
                v = kLargestAmount;
            else if (c.kind == ColumnKind::Date)
                v = u"2026-12-31 23:59:59"_s;
            else if (c.kind != ColumnKind::Other)
                v = textOf(c.kind, c.length, script);
            else
                continue;
        }
        // Names, marks and values grow together, one each per column, which keeps the bound values
        // in step with the names.
        names.append(u'"' + column + u'"');
        marks.append(u"?"_s);
        values.append(v);
    }
    QSqlQuery q(db);
    q.prepare(u"insert into %1 (%2) values (%3)"_s.arg(table, names.join(u", "_s), marks.join(u", "_s)));
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << table.toStdString() << ": " << q.lastError().text().toStdString();
}

bool isFigureColumn(const QSqlDatabase& db, const QString& column)
{
    QSqlQuery tables(db);
    tables.exec(u"select name from sqlite_master where type = 'table'"_s);
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        QSqlQuery info(db);
        info.prepare(u"select name, type from pragma_table_info(?) where name = ? collate nocase"_s);
        info.addBindValue(table);
        info.addBindValue(column);
        // The first table that has the column decides, even if another table holds one of that
        // name with a different kind; with no such table the answer is false.
        if (!info.exec() || !info.next())
            continue;
        const ColumnKind k = columnInfo(db, table, info.value(0).toString(), info.value(1).toString()).kind;
        return k == ColumnKind::Number || k == ColumnKind::Date || k == ColumnKind::Digits;
    }
    return false;
}

QString printedJobProblems(const Rendered& doc, const PdfText& pdf, const std::function<bool(const DrawItem&)>& figure)
{
    QStringList problems;
    // Words are matched to items by page, so with a different number of pages the rest would only
    // report follow-on errors.
    if (pdf.pages.size() != qsizetype(doc.pages.size()))
        return u"%1 pages printed of %2"_s.arg(pdf.pages.size()).arg(doc.pages.size());
    // Points to millimetres, less a tenth because a word's box may be lower than its font size: 6
    // pt is 2.12 mm, giving a limit of about 1.9 mm.
    constexpr double kSmallest = kSmallestLegiblePt * 25.4 / 72 * 0.9; // a word's box, mm
    for (int p = 0; p < int(doc.pages.size()); ++p) {
        const auto& items = doc.pages.at(size_t(p)).items;
        for (const PdfWord& w : pdf.words) {
            if (w.page != p)
                continue;
            // The word only has to occur somewhere in the text, with the cut mark taken off, so
            // cut texts pass here. Figures are read again below for that reason.
            const bool inside = std::any_of(items.cbegin(), items.cend(), [&](const DrawItem& item) {
                return item.kind == ObjectKind::Text && item.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box) &&
                       QString(item.text).remove(u' ').contains(QString(w.text).remove(cutMark()));
            });
            if (!inside)
                problems.append(u"page %1: \"%2\" at %3,%4 mm inside no text's box"_s.arg(p + 1)
                                    .arg(w.text)
                                    .arg(w.box.left(), 0, 'f', 1)
                                    .arg(w.box.top(), 0, 'f', 1));
            if (w.box.height() < kSmallest)
                problems.append(u"page %1: \"%2\" %3 mm high"_s.arg(p + 1).arg(w.text).arg(w.box.height(), 0, 'f', 2));
        }
        for (const DrawItem& item : items) {
            if (item.kind != ObjectKind::Text || item.text.simplified().isEmpty() ||
                !(isFigure(item.text) || endsInFigure(item.text) || (figure && figure(item))))
                continue;
            QList<PdfWord> in;
            // The centre decides which words belong to the box, so one that reaches slightly over
            // the edge is still read.
            for (const PdfWord& w : pdf.words)
                if (w.page == p && item.rect.contains(w.box.center()))
                    in.append(w);
            std::sort(in.begin(), in.end(), [](const PdfWord& a, const PdfWord& b) {
                // Words whose tops differ by 0.3 mm or less count as one line and go from left to
                // right; otherwise the higher one comes first.
                return qAbs(a.box.top() - b.box.top()) > 0.3 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
            });
            QString read;
            for (const PdfWord& w : in)
                read += w.text;
            // The words are joined without spaces, so the text loses its own before comparing. A
            // missing digit or a cut mark makes them differ.
            if (read != QString(item.text).remove(u' '))
                problems.append(u"page %1: the figure %2 printed as \"%3\""_s.arg(p + 1).arg(item.text, read));
        }
    }
    return problems.join(u'\n');
}

QString overlappingTexts(const Rendered& doc, int page)
{
    QStringList problems;
    const auto& items = doc.pages.at(size_t(page)).items;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t k = i + 1; k < items.size(); ++k) {
            const DrawItem &a = items.at(i), &b = items.at(k);
            if (a.kind != ObjectKind::Text || b.kind != ObjectKind::Text || a.text.simplified().isEmpty() ||
                b.text.simplified().isEmpty())
                continue;
            const QRectF both = a.rect.intersected(b.rect);
            // Boxes that only share an edge, or overlap by 0.05 mm or less in either direction, do
            // not count.
            if (both.width() > 0.05 && both.height() > 0.05)
                problems.append(u"%1 and %2 overlap"_s.arg(a.object->name, b.object->name));
        }
    return problems.join(u'\n');
}

} // namespace qvtest
