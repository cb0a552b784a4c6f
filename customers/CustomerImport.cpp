/*
 * Brings the rows of a spreadsheet table into S_CustomInfo. A list of ImportField entries, built
 * from the field table plus database overrides, is matched to the sheet's titles, and later steps
 * turn that list into table columns through mappedColumns. checkImport reports faulty values,
 * erases zero dates and removes empty rows; importCustomers repeats none of these checks and
 * stores an unreadable number or date as NULL, so the check belongs before it. During the import a
 * second thread prepares values while the calling thread looks for duplicates and inserts, all in
 * one transaction. Cancelling any long step gives up its result: the table keeps its rows, or the
 * transaction rolls back.
 */
#include "CustomerImport.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "DateBox.h"
#include "Db.h"
#include "ImportReport.h"
#include "Money.h"
#include "PrivateFiles.h"
#include "RawStatement.h"
#include "Statement.h"
#include "UnitDM.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <QStringEncoder>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace qv::customers {

using qv::db::RawStatement;

namespace {

// Lengths are asked for these seven columns; the other fields keep the length of the field table.
const db::Statement kImportLengths{
    "customers.import.lengths",
    u"select ColumnName, MaxLength from qv_ColumnSize where TableName = 'S_CustomInfo' and ColumnName in "
    u"('mobileNo', 'CompanyAddress', 'CustomCompany', 'CustomPosition', 'CustomName', 'CustomNo', 'ContactTel')"};
const db::Statement kImportMyFields{"customers.import.myFields", u"select MyFieldName, MyFieldShow from S_MyField"};
// Existence is all that matters here: the statement yields a row or none, and the result of step()
// is the answer.
const db::Statement kImportByMobile{"customers.import.byMobile",
                                    u"select 1 from S_CustomInfo where mobileNo = ? limit 1"};
const db::Statement kImportByNameTel{"customers.import.byNameTel",
                                     u"select 1 from S_CustomInfo where CustomName = ? and ContactTel = ? limit 1"};

// A length of 0 means no limit, because checkRows compares sizes only for lengths above 0.
struct ImportFieldDef {
    const char16_t* caption;
    const char* sysName;
    ImportType type;
    int length;
};

// The field table: caption, column, type, longest text.
const ImportFieldDef kImportFieldDefs[] = {
    {u"公司名称", "CustomCompany", ImportType::Text, 100},
    {u"姓名", "CustomName", ImportType::Text, 40},
    {u"性别", "CustomSex", ImportType::Text, 6},
    {u"所在部门", "CustomPart", ImportType::Text, 20},
    {u"职务", "CustomPosition", ImportType::Text, 20},
    {u"手机号码", "mobileNo", ImportType::Text, 200},
    {u"号码类型", "MobileType", ImportType::Text, 10},
    {u"联系电话", "ContactTel", ImportType::Text, 100},
    {u"公司传真", "contactFax", ImportType::Text, 100},
    {u"公司地址", "CompanyAddress", ImportType::Text, 100},
    {u"邮政编码", "postCode", ImportType::Text, 10},
    {u"省份", "CustomProvince", ImportType::Text, 50},
    {u"城市", "CustomCity", ImportType::Text, 40},
    {u"E-mail", "ContactEmail", ImportType::Text, 100},
    {u"网址", "customweb", ImportType::Text, 255},
    {u"客户类型", "customType", ImportType::Text, 16},
    {u"登记日期", "curDate", ImportType::Date, 0},
    {u"入会开始日期", "beginDate", ImportType::Date, 0},
    {u"入会结束日期", "endDate", ImportType::Date, 0},
    {u"费用", "fee", ImportType::Number, 0},
    {u"客户编号", "CustomNo", ImportType::Text, 20},
    {u"客户生日", "CustomBirth", ImportType::Date, 0},
    {u"身份证号码", "PersonId", ImportType::Text, 30},
    {u"归属业务员", "CustomWork", ImportType::Text, 20},
    {u"年龄", "CustomAge", ImportType::Text, 5},
    {u"备注", "CustomMemo", ImportType::Text, 4000},
    {u"OICQ", "userDefField1", ImportType::Text, 50},
    {u"MSN", "userDefField2", ImportType::Text, 50},
    {u"电话区号", "userDefField3", ImportType::Text, 50},
    {u"自定义字段1", "MyField1", ImportType::Text, 255},
    {u"自定义字段2", "MyField2", ImportType::Text, 255},
    {u"自定义字段3", "MyField3", ImportType::Text, 255},
    {u"自定义字段4", "MyField4", ImportType::Text, 255},
    {u"自定义字段5", "MyField5", ImportType::Text, 255},
    {u"自定义字段6", "MyField6", ImportType::Text, 255},
    {u"自定义字段7", "MyField7", ImportType::Text, 255},
    {u"自定义字段8", "MyField8", ImportType::Text, 255},
    {u"自定义字段9", "MyField9", ImportType::Text, 255},
    {u"家庭地址", "StrDef1", ImportType::Text, 255},
    {u"当前积分", "NowPoint", ImportType::Number, 0},
    {u"历史总积分", "totalPoint", ImportType::Number, 0},
    {u"淘宝旺旺", "StrDef3", ImportType::Text, 255},
    {u"区县", "CUSTOMREGION", ImportType::Text, 200},
    {u"客户关注", "MyField11", ImportType::Text, 255},
    {u"昵称", "MyField10", ImportType::Text, 255},
};

constexpr char16_t kIdeographicSpace = u'\x3000';

// field points into the caller's field list, so that list must outlive the mapping and must not be
// changed or reallocated meanwhile.
struct MappedColumn {
    const ImportField* field;
    int column; // in the sheet table, -1 when the title is gone
};

// Keeps the order of the field list. That order becomes the order of the insert's columns, of
// RowMaker's plan and of the values in a batch, so the three must be built from the same result.
QList<MappedColumn> mappedColumns(const sheet::SheetTable& table, const QList<ImportField>& fields)
{
    QList<MappedColumn> out;
    for (const ImportField& f : fields)
        if (f.mapped())
            out.append({&f, table.columnOf(f.excelName)});
    return out;
}

bool isMemoField(const ImportField& f) { return f.sysName.compare(u"CustomMemo"_s, Qt::CaseInsensitive) == 0; }

// Every 299th position, and the last.
bool progressAt(const ImportProgress& progress, int done, int total, int every)
{
    // True means go on, and it is also the answer without a callback or between two report points.
    // With every = 299 and total = 600 the callback is asked at 299, 598 and 600.
    if (!progress || (done % every != 0 && done != total))
        return true;
    return progress(done, total);
}

// A larger page cache on the connection while a big import writes, so that its
// pages stay in memory until the commit instead of spilling to the file one by one;
// the connection's own size comes back afterwards.
class LargerPageCache {
public:
    explicit LargerPageCache(const QSqlDatabase& db) : m_db(db)
    {
        // If the current size cannot be read, m_old stays empty; then neither the larger size is
        // set here nor anything restored in the destructor.
        QSqlQuery q(m_db);
        if (q.exec(u"pragma cache_size"_s) && q.next()) {
            m_old = q.value(0).toLongLong();
            QSqlQuery(m_db).exec(u"pragma cache_size = -262144"_s); // 256 MiB at most
        }
    }
    ~LargerPageCache()
    {
        // The old value goes back with its sign, since SQLite reads a positive size as pages and a
        // negative one as KiB.
        if (m_old)
            QSqlQuery(m_db).exec(u"pragma cache_size = "_s + QString::number(*m_old));
    }
    // A copy would restore the old size a second time, possibly while the import is still writing.
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    QSqlDatabase m_db;
    std::optional<qint64> m_old;
};

// A text file of the program folder in the system code page, readable by the user
// only: its path, empty with the reason when it could not be written.
QString writeProgramFolderText(const QString& name, const QString& text, QString* error)
{
    const QString path = QDir(programFolder()).filePath(name);
    return writePrivateFile(path, toCodePage(text), error) ? path : QString();
}

} // namespace

// Empty and the unmapped word both count as unmapped, so a sheet column whose title is exactly
// that word cannot be mapped.
bool ImportField::mapped() const { return !excelName.isEmpty() && excelName != unmappedWord(); }

QString ImportField::typeWord() const
{
    switch (type) {
    case ImportType::Date: return u"日期"_s;
    case ImportType::Number: return u"数字"_s;
    case ImportType::Text: break;
    }
    return u"字符"_s;
}

// The one marker for "no column": matching resets to it, the choice list starts with it and
// mapped() tests for it, so all of them must take it from here.
QString unmappedWord() { return u"空"_s; }

// Starts from the field table and lays the database's lengths and captions over it. Both lookups
// use lower-cased column names, so differences in case between the tables and the field table do
// not matter. Every field comes back unmapped.
QList<ImportField> importFields(const QSqlDatabase& db)
{
    QHash<QString, int> lengths;
    QSqlQuery q = db::run(db, kImportLengths);
    while (q.next())
        lengths.insert(q.value(0).toString().toLower(), q.value(1).toInt());
    QHash<QString, QString> captions;
    QSqlQuery m = db::run(db, kImportMyFields);
    // A row with an empty MyFieldShow is passed over, which leaves the built-in caption in place.
    while (m.next())
        if (!m.value(1).toString().isEmpty())
            captions.insert(m.value(0).toString().toLower(), m.value(1).toString());

    QList<ImportField> out;
    int index = 0;
    for (const ImportFieldDef& d : kImportFieldDefs) {
        ImportField f;
        // Counts from 1, unlike the position fieldOf returns, which counts from 0.
        f.index = ++index;
        f.caption = QString::fromUtf16(d.caption);
        f.sysName = QLatin1StringView(d.sysName);
        f.type = d.type;
        // A stored length that reads as 0, NULL included, replaces the default too and so switches
        // the length check off for that field.
        f.length = lengths.value(f.sysName.toLower(), d.length);
        f.caption = captions.value(f.sysName.toLower(), f.caption);
        f.excelName = unmappedWord();
        out.append(f);
    }
    return out;
}

// Gives the position in the list, or -1 when no field has that column name; callers must test for
// -1 before indexing.
int fieldOf(const QList<ImportField>& fields, const QString& sysName)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).sysName.compare(sysName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Discards any earlier mapping, then gives each field the first title that fits. Nothing marks a
// title as taken, so two fields may end up on the same sheet column.
void matchImportFields(QList<ImportField>& fields, const QStringList& titles)
{
    for (ImportField& f : fields) {
        f.excelName = unmappedWord();
        for (const QString& t : titles) {
            // The caption must match exactly, while the column name matches in any case: a title
            // "MOBILENO" finds mobileNo.
            if (t == f.caption || t.compare(f.sysName, Qt::CaseInsensitive) == 0) {
                f.excelName = t;
                break;
            }
        }
    }
}

QStringList mappingChoices(const QStringList& titles) { return QStringList{unmappedWord()} + titles; }

// Writes into each row's target cell one "title:value" line per source column. Titles A and B with
// the cells 1 and empty give "A:1", a line break and "B:". Titles the table does not have are
// passed over; without the target column nothing changes and the result is false. If no source
// title is found, the target cells become empty.
bool mergeColumns(sheet::SheetTable& table, const QStringList& titles, const QString& target)
{
    const int to = table.columnOf(target);
    if (to < 0)
        return false;
    QList<QPair<QString, int>> from;
    for (const QString& t : titles) {
        const int c = table.columnOf(t);
        if (c >= 0)
            from.append({table.titles.at(c), c});
    }
    // the target's cells are taken into memory first: they are read (when merged too) and replaced
    table.holdColumn(to);
    QString scratch;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList parts;
        parts.reserve(from.size());
        for (const auto& [title, c] : from) {
            QString part = title + u':';
            // The view may lie in scratch, which the next cell overwrites, so its text is copied
            // into part at once.
            part += table.cellView(r, c, scratch);
            parts.append(std::move(part));
        }
        table.setCell(r, to, parts.join(u"\r\n"_s));
    }
    return true;
}

// Points the memo field at a column, such as the one mergeColumns filled. The target is not
// compared with the sheet's titles; a name that is not there later gives column -1 and thus empty
// values.
void mapMemoTo(QList<ImportField>& fields, const QString& target)
{
    const int memo = fieldOf(fields, u"CustomMemo"_s);
    if (memo >= 0)
        fields[memo].excelName = target;
}

namespace {

// The one cleaning, as a view: into the cell itself when it only cuts the ends (nearly
// always, and then nothing is copied), else into scratch.
QStringView storedView(QStringView cell, bool memo, QString& scratch)
{
    // The order matters: the blanks go first so that the quotes stand at the ends, and the quotes
    // go before the question mark so that a quoted "?138" becomes 138. A lone quote stays, while a
    // pair with nothing between gives an empty text.
    QStringView s = cell.trimmed();
    if (s.size() > 1 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.sliced(1, s.size() - 2);
    // Texts of one or two characters keep these marks, so "?1" stays as it is while "?12" becomes
    // "12".
    if (s.size() > 2) {
        if (s.startsWith(u'?'))
            s = s.sliced(1);
        if (s.endsWith(QChar(kIdeographicSpace)))
            s.chop(1);
    }
    // Looks ahead for a line break or two blanks in a row, so that the usual text, with single
    // blanks at most, needs no copy.
    const auto needsJoining = [](QStringView t) {
        bool blank = false;
        for (const QChar c : t) {
            if (c == u'\r' || c == u'\n' || (c == u' ' && blank))
                return true;
            blank = c == u' ';
        }
        return false;
    };
    // A memo keeps its line breaks and runs of blanks, including the breaks mergeColumns puts
    // between its parts. In other texts a break counts as a blank and a run shrinks to one: a, CR,
    // LF, b becomes "a b".
    if (!memo && needsJoining(s)) {
        QString out;
        out.reserve(s.size());
        bool blank = false;
        for (QChar c : s) {
            if (c == u'\r' || c == u'\n')
                c = u' ';
            if (c == u' ') {
                if (blank)
                    continue;
                blank = true;
            } else {
                blank = false;
            }
            out.append(c);
        }
        scratch = std::move(out);
        // From here the result lies in scratch: it lasts until the next call with the same
        // scratch. Otherwise it lasts as long as the cell's own storage.
        s = scratch;
    }
    // Trimmed again because removing quotes or marks, or turning breaks into blanks, can leave new
    // blanks at the ends.
    return s.trimmed();
}

} // namespace

// The same cleaning as storedView, for callers who need a string of their own. An empty result is
// a null QString.
QString storedText(const QString& cell, bool memo)
{
    QString scratch;
    const QStringView v = storedView(cell, memo, scratch);
    if (v.isEmpty())
        return QString();
    // The same start and size mean nothing was cut, so the cell itself is returned and Qt shares
    // its data instead of copying the characters.
    if (v.data() == cell.constData() && v.size() == cell.size())
        return cell;
    return v.toString();
}

// Expects a number that storedView or storedText has already cleaned. Unless it has 11 characters
// and starts with 1 the answer is empty, which RowMaker stores as NULL; otherwise the first three
// characters decide.
QString carrierOfStoredMobile(const QString& mobile)
{
    if (mobile.size() != 11 || !mobile.startsWith(u'1'))
        return {};
    return TDM_ADOConn::GetNoType(mobile.left(3));
}

namespace {
// A plain decimal: an optional minus, digits, at most one point with digits after it.
bool isPlainDecimal(QStringView t)
{
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    // digits starts over at the point, so the text must have digits on both sides: "-12.5" passes,
    // while "12.", ".5", "-" and an empty text do not.
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point && digits)
            point = true, digits = false;
        else
            return false;
    }
    return digits;
}
} // namespace

// plainIsC allows the short way in importNumber. Where the point is not the decimal sign, "1.234"
// may mean 1234, so such texts have to go through the locale's own parser.
NumberFormat::NumberFormat(const QLocale& l)
    : locale(l), plainIsC(l.decimalPoint() == u"."_s && l.groupSeparator() != u"."_s)
{
}

// Tries the plain form first, then the user's locale, then the C locale, and gives nullopt when
// none of them reads a finite number. checkRows and RowMaker both call it, so with equal formats
// they agree on what a number is.
std::optional<double> importNumber(QStringView text, const NumberFormat& format)
{
    // a plain decimal reads alike in the C format, without the locale's general parser
    if (format.plainIsC && text.size() < 300 && isPlainDecimal(text)) {
        // its digits are ASCII: read from a byte copy, correctly rounded as the C reader does
        char bytes[300];
        for (qsizetype i = 0; i < text.size(); ++i)
            bytes[i] = char(text[i].unicode());
        double v = 0;
        const auto [end, ec] = std::from_chars(bytes, bytes + text.size(), v);
        // A value out of range does not fail here; it falls through to the general parsers, whose
        // result must be finite as well.
        if (ec == std::errc() && end == bytes + text.size() && std::isfinite(v))
            return v;
    }
    bool ok = false;
    double v = format.locale.toDouble(text, &ok);
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Used by the check and by RowMaker alike, so a date that passes the check is also one that can be
// stored. Gives nullopt for a text that does not parse or names no valid day.
std::optional<QString> importDateText(QStringView text)
{
    const auto p = ui::DateBox::parseParts(text, ui::DateBox::Kind::DateTime);
    if (!p || !p->date.isValid())
        return std::nullopt;
    // "yyyy-MM-dd HH:mm:ss", written digit by digit (the parser allows four-digit years only)
    const int parts[] = {p->date.year(), p->date.month(), p->date.day(),
                         p->time.hour(), p->time.minute(), p->time.second()};
    // Exactly 4+1+2+1+2 characters for the day, a blank, and 2+1+2+1+2 for the time, 19 in all.
    // There is no terminator, so the length is passed when the string is made.
    char16_t out[19];
    // Fills from the right and pads with zeros: put(5, 3, 2) writes 3 at position 6 and 0 at
    // position 5.
    const auto put = [&out](int at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            out[at + k] = char16_t(u'0' + value % 10);
    };
    put(0, parts[0], 4);
    out[4] = u'-';
    put(5, parts[1], 2);
    out[7] = u'-';
    put(8, parts[2], 2);
    out[10] = u' ';
    put(11, parts[3], 2);
    out[13] = u':';
    put(14, parts[4], 2);
    out[16] = u':';
    put(17, parts[5], 2);
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

namespace {

// What the check finds in a run of rows: the report of its faulty rows in their order,
// the rows with no value, and the dates to erase.
struct RowChecks {
    struct Erase {
        int row, column;
    };
    // Two entries per faulty row, its heading and then its messages; errorReportText relies on
    // these pairs.
    QStringList report;
    std::vector<int> emptyRows;
    // Collected instead of erased on the spot, because the table is read by two threads during the
    // check and must not change.
    std::vector<Erase> erased;
    bool cancelled = false;
};

// Checks rows [from, to); keepGoing(row) is asked after each row and ends the check with
// false. Reads the table only: threads may check runs of one table at once.
template <typename KeepGoing>
void checkRows(const sheet::SheetTable& table, const QList<MappedColumn>& mapped, const NumberFormat& numbers, int from,
               int to, RowChecks& out, KeepGoing&& keepGoing)
{
    // Belongs to this call, so two runs on two threads never decode into the same string.
    QString scratch;
    for (int r = from; r < to; ++r) {
        QString errors;
        bool anyValue = false;
        for (const auto& [f, col] : mapped) {
            if (f->type == ImportType::Text) {
                // a text is measured, where it can be, without decoding it
                const qsizetype size = col >= 0 ? table.trimmedCellSize(r, col, scratch) : 0;
                if (f->length > 0 && size > f->length)
                    errors.prepend(f->excelName + u"超过长度："_s + table.cellView(r, col, scratch).trimmed().toString()
                                   + u"\r\n"_s);
                if (size > 0)
                    anyValue = true;
                continue;
            }
            // the trimmed cell, seen where it lies (or decoded into scratch)
            const QStringView v = (col >= 0 ? table.cellView(r, col, scratch) : QStringView()).trimmed();
            switch (f->type) {
            case ImportType::Text:
                if (f->length > 0 && v.size() > f->length)
                    errors.prepend(f->excelName + u"超过长度："_s + v.toString() + u"\r\n"_s);
                break;
            case ImportType::Number:
                if (v.isEmpty())
                    break;
                // Counts characters, sign and point included: "-12345.67" has nine and is
                // reported. This test and the next are independent, so a long text that is no
                // number gets two messages.
                if (v.size() > 8)
                    errors.prepend(f->excelName + u"数字太大了:"_s + v.toString() + u"\r\n"_s);
                if (!importNumber(v, numbers))
                    errors.prepend(f->excelName + u"不是数字:"_s + v.toString() + u"\r\n"_s);
                break;
            case ImportType::Date:
                // A date beginning with 0000 is erased rather than reported. The continue leaves
                // this column before anyValue is set, so a row holding nothing else counts as
                // empty and is removed.
                if (v.startsWith(u"0000")) {
                    out.erased.push_back({r, col});
                    continue;
                }
                if (v.isEmpty())
                    break;
                if (!importDateText(v))
                    errors.prepend(f->excelName + u"日期格式错误:"_s + v.toString() + u"\r\n"_s);
                break;
            }
            if (!v.isEmpty())
                anyValue = true;
        }
        if (!errors.isEmpty()) {
            out.report.append(u"第"_s + QString::number(table.sheetRowNumbers[size_t(r)]) + u"行："_s);
            out.report.append(errors);
        }
        if (!anyValue)
            out.emptyRows.push_back(r);
        if (!keepGoing(r)) {
            out.cancelled = true;
            return;
        }
    }
}

// From this many rows on, the second half of the rows is checked on a thread of its own.
constexpr int kCheckHalvesFrom = 4096;

} // namespace

// Runs in two phases: the rows are read into RowChecks, and the table is changed once all of them
// are through. A cancelled check therefore returns an empty report and leaves the table as it was.
ImportCheck checkImport(sheet::SheetTable& table, const QList<ImportField>& fields, const ImportProgress& progress)
{
    ImportCheck out;
    const QList<MappedColumn> mapped = mappedColumns(table, fields);
    const int total = table.rowCount();
    const NumberFormat numbers; // the user's, taken on this thread
    RowChecks first, second;
    if (total < kCheckHalvesFrom) {
        checkRows(table, mapped, numbers, 0, total, first, [&](int r) { return progressAt(progress, r + 1, total, 299); });
    } else {
        // the first half tells the progress for both: they go at about one pace
        const int mid = total / 2;
        // Nothing but the wish to stop passes through this flag, so relaxed order is enough; the
        // results of the second run become visible through later.get().
        std::atomic<bool> stop = false;
        // The future of std::async waits in its destructor. Should this thread leave by an
        // exception, the locals captured by reference still outlive the second run.
        auto later = std::async(std::launch::async, [&] {
            checkRows(table, mapped, numbers, mid, total, second, [&stop](int) { return !stop.load(std::memory_order_relaxed); });
        });
        checkRows(table, mapped, numbers, 0, mid, first, [&](int r) {
            // Both values are doubled, so the callback is still asked every 299 rows of this half.
            // The last row of the half is left out: with 5000 rows it would report 2 * 2500 =
            // 5000, the end, while the second half may still be running.
            const bool going = r + 1 == mid || progressAt(progress, 2 * (r + 1), total, 299 * 2);
            if (!going)
                stop = true;
            return going;
        });
        // Waits for the second run and rethrows an exception it met, so its results are read after
        // this line.
        later.get();
        // Reports the end once both halves are done; the callback can still cancel at this point,
        // before the table is touched.
        if (!first.cancelled && !second.cancelled && !progressAt(progress, total, total, 299))
            first.cancelled = true;
    }
    if (first.cancelled || second.cancelled) {
        out.cancelled = true;
        return out;
    }
    // The second run holds the later rows, so joining the reports in this order keeps the order of
    // the sheet.
    out.report = first.report + second.report;
    // The erasing has to come before removeRows, since removing rows shifts the row numbers noted
    // in erased.
    for (const RowChecks* run : {&first, &second})
        for (const RowChecks::Erase& e : run->erased)
            table.setCell(e.row, e.column, QString());
    out.emptyRemoved = int(first.emptyRows.size() + second.emptyRows.size());
    if (out.emptyRemoved > 0) {
        std::vector<bool> drop(size_t(total), false);
        for (const RowChecks* run : {&first, &second})
            for (const int r : run->emptyRows)
                drop[size_t(r)] = true;
        table.removeRows(drop);
    }
    return out;
}

// Joins heading and messages pair by pair; a last entry without a partner is left out. The
// messages already end their lines, so the extra break makes a blank line after each row's block.
QString errorReportText(const QStringList& report)
{
    QString text;
    for (int i = 0; i + 1 < report.size(); i += 2)
        text += report.at(i) + u"\r\n"_s + report.at(i + 1) + u"\r\n"_s;
    return text;
}

QString writeImportErrorInfo(const QStringList& report, const QString& workbook, QString* error)
{
    // each entry ends a line: the text errorReportText gives
    return sheet::writeErrorInfo(report, error, workbook.isEmpty() ? QString() : QFileInfo(workbook).absolutePath());
}

// Keeps the first row of each number and removes the later ones, comparing cleaned numbers as they
// would be stored. Returns how many were removed, 0 without a column or with fewer than two rows,
// and -1 when cancelled, in which case the table is unchanged.
int removeRepeatedMobiles(sheet::SheetTable& table, int mobileColumn, const ImportProgress& progress)
{
    const int total = table.rowCount();
    if (mobileColumn < 0 || total < 2)
        return 0;
    struct Entry {
        QString number;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(total));
    QString cellScratch, scratch;
    for (int r = 0; r < total; ++r) {
        const QStringView n = storedView(table.cellView(r, mobileColumn, cellScratch), false, scratch);
        // Rows without a number are not entered, so they are never taken for repeats of each
        // other. The number is copied because the view may not survive the next row.
        if (!n.isEmpty())
            entries.push_back({n.toString(), r});
    }
    // Equal numbers stand together in row order, so every entry equal to the one before it is a
    // later repeat: of rows 2, 5 and 9 with one number, 5 and 9 are dropped.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = QStringView(a.number).compare(QStringView(b.number));
        return c != 0 ? c < 0 : a.row < b.row;
    });
    std::vector<bool> drop(size_t(total), false);
    int removed = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].number == entries[i - 1].number) {
            drop[size_t(entries[i].row)] = true;
            ++removed;
        }
        if (!progressAt(progress, int(i), int(entries.size()), 299))
            return -1;
    }
    if (removed > 0)
        table.removeRows(drop);
    return removed;
}

DuplicateMode duplicateMode(bool mobileNo, bool nameAndTel)
{
    if (mobileNo && nameAndTel)
        return DuplicateMode::Both;
    if (mobileNo)
        return DuplicateMode::Mobile;
    if (nameAndTel)
        return DuplicateMode::NameAndTel;
    return DuplicateMode::None;
}

namespace {

// What each mapped column stores, decided once for all the rows.
enum class Store { Text, Memo, Number, Money, Date };

// The values of every row of an import, made on a second thread while the first one
// tests rows against the stored customers and inserts the rows made before: each row's
// texts cleaned and in UTF-8, its numbers read and rounded, its dates written out. The
// rows come in sheet order, in batches; the first thread binds them where they lie (and
// passes over the ones it leaves out). Stopping, or leaving by an exception, stops the
// second thread and waits for it.
class RowMaker {
public:
    struct Value {
        enum Kind : quint8 { Null, Text, Real } kind = Null;
        double real = 0;
        // An offset rather than a pointer, because utf8 may move its bytes as later texts are
        // added to it.
        qsizetype from = 0, size = 0; // Text: its bytes in the batch
    };
    struct Batch {
        std::vector<Value> values; // width per row
        std::string utf8;
        int rows = 0;
    };

    // Keeps references to the table and the mapping: both must outlive this object and stay
    // unchanged while its thread runs. The thread starts in the constructor's body, when all the
    // members it reads are ready.
    RowMaker(const sheet::SheetTable& table, const QList<MappedColumn>& mapped, std::vector<Store> plan,
             int carrierColumn)
        : m_table(table), m_mapped(mapped), m_numbers(NumberFormat()), m_plan(std::move(plan)),
          m_carrierColumn(carrierColumn),
          m_width(int(m_plan.size()) + (carrierColumn != -2 ? 1 : 0))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~RowMaker() { stop(); }
    RowMaker(const RowMaker&) = delete;
    RowMaker& operator=(const RowMaker&) = delete;

    int width() const { return m_width; }
    // The next batch; empty when every row was made. Rethrows what the second thread met.
    std::unique_ptr<Batch> next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        // A failure comes before batches that are still waiting; they are not handed out, as the
        // import is going to be rolled back anyway.
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_ready.empty())
            return {};
        std::unique_ptr<Batch> b = std::move(m_ready.front());
        m_ready.pop_front();
        // Wakes hand(), which may be waiting for room in the queue.
        m_changed.notify_all();
        return b;
    }
    // May be called more than once, since a joined thread is no longer joinable. The lock is
    // released before the join, because the second thread needs it to notice the stop and to
    // finish.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr int kBatchRows = 256;
    // Limits the memory used when the inserts are slower: at most 4 * 256 = 1024 finished rows
    // wait in the queue.
    static constexpr size_t kBatchesAhead = 4;

    void run()
    {
        // An exception leaving a thread's function would end the program, so it is kept for next()
        // to rethrow on the first thread.
        try {
            make();
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        // Set after a failure as well as after success; otherwise next() could wait for ever on an
        // empty queue.
        m_done = true;
        m_changed.notify_all();
    }

    void make()
    {
        const NumberFormat& numbers = m_numbers;
        // Two strings are needed: one may hold the decoded cell while the other takes its joined
        // text.
        QString cellScratch, scratch;
        const auto cellAt = [&](int r, int col) {
            return col >= 0 ? m_table.cellView(r, col, cellScratch) : QStringView();
        };
        // Stateless, so that every text is encoded on its own and nothing is carried over into the
        // next one.
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        auto batch = std::make_unique<Batch>();
        const auto putText = [&](Value& v, QStringView text) {
            const size_t from = batch->utf8.size();
            // Makes room for the largest size the encoder could need, then cuts back to what it
            // wrote. With 100 bytes present, a text of two Chinese characters of three bytes each
            // gives from = 100, size = 6 and leaves 106 bytes.
            batch->utf8.resize(from + size_t(utf8.requiredSpace(text.size())));
            char* const start = batch->utf8.data() + from;
            const char* end = utf8.appendToBuffer(start, text);
            batch->utf8.resize(from + size_t(end - start));
            v = {Value::Text, 0, qsizetype(from), qsizetype(end - start)};
        };
        const int total = m_table.rowCount();
        for (int r = 0; r < total; ++r) {
            for (size_t m = 0; m < m_plan.size(); ++m) {
                // Starts as NULL and stays so for an empty cell or an unreadable number or date;
                // such a value does not stop the import.
                Value v;
                const QStringView text = storedView(cellAt(r, m_mapped[qsizetype(m)].column), m_plan[m] == Store::Memo,
                                                    scratch);
                if (!text.isEmpty()) {
                    switch (m_plan[m]) {
                    case Store::Number:
                    case Store::Money:
                        if (const std::optional<double> n = importNumber(text, numbers))
                            v = {Value::Real, m_plan[m] == Store::Money ? money::SSWR(*n) : *n, 0, 0};
                        break;
                    case Store::Date:
                        if (const std::optional<QString> d = importDateText(text))
                            putText(v, *d);
                        break;
                    case Store::Text:
                    case Store::Memo: putText(v, text); break;
                    }
                }
                // Pushed for NULL as well: every row must take exactly width() places, since the
                // reader finds a row by multiplying.
                batch->values.push_back(v);
            }
            // The test is for -2, not for any negative number: with -1 the carrier is part of the
            // insert, so its value must be there, as NULL.
            if (m_carrierColumn != -2) {
                Value v;
                const QString carrier = carrierOfStoredMobile(storedView(cellAt(r, m_carrierColumn), false, scratch).toString());
                if (!carrier.isEmpty())
                    putText(v, carrier);
                batch->values.push_back(v);
            }
            if (++batch->rows == kBatchRows && !hand(batch))
                return;
        }
        // The last rows rarely fill a batch: 600 rows go out as 256, 256 and 88.
        if (batch->rows > 0)
            hand(batch);
    }

    // Hands a full batch over, waiting while enough are ahead; false when stopping.
    bool hand(std::unique_ptr<Batch>& batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready.size() < kBatchesAhead || m_stopping; });
        if (m_stopping)
            return false;
        m_ready.push_back(std::move(batch));
        m_changed.notify_all();
        // The caller's pointer is replaced by a fresh batch, which make() and its putText go on
        // filling through the same variable.
        batch = std::make_unique<Batch>();
        return true;
    }

    const sheet::SheetTable& m_table;
    const QList<MappedColumn>& m_mapped;
    const NumberFormat m_numbers; // the user's, taken on the first thread
    // Must stay declared before m_width, whose initializer reads the size of this member after the
    // constructor's argument has been moved from.
    const std::vector<Store> m_plan;
    const int m_carrierColumn; // -2: no carrier column
    const int m_width;
    // Guards m_ready, m_stopping, m_done and m_failure; the members above are fixed before the
    // thread starts and are read without it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_ready;
    bool m_stopping = false;
    bool m_done = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace

// Tests all rows for duplicates first and then inserts the rest, in one transaction. Progress runs
// to twice the row count: with 100 rows the tests cover 1 to 100 and the inserts 101 to 200.
// Without any mapped field it returns an empty outcome before touching the database. When
// cancelled, the counts are reset and only cancelled is set; a failing statement leaves by an
// exception.
ImportOutcome importCustomers(const QSqlDatabase& db, const sheet::SheetTable& table, const QList<ImportField>& fields,
                              int nodeId, DuplicateMode mode, const ImportProgress& progress)
{
    ImportOutcome out;
    const QList<MappedColumn> mapped = mappedColumns(table, fields);
    if (mapped.isEmpty())
        return out;
    // Two kinds of missing: -2 means the field is not part of the insert, -1 that it is, but its
    // title is not in the sheet.
    const auto columnOfField = [&](const char* sysName) {
        for (const auto& m : mapped)
            if (m.field->sysName.compare(QLatin1StringView(sysName), Qt::CaseInsensitive) == 0)
                return m.column;
        return -2; // not mapped
    };
    const int mobileCol = columnOfField("mobileNo");
    const int nameCol = columnOfField("CustomName");
    const int telCol = columnOfField("ContactTel");
    // The carrier is derived from the number when the user mapped no column for it. A mapped
    // MobileType wins even if its title is gone, which also keeps the column from being named
    // twice in the insert.
    const bool carrierToo = mobileCol != -2 && columnOfField("MobileType") == -2;

    // nodeId takes the first placeholder, so value i of a row is bound at i + 2.
    QStringList cols{u"nodeId"_s}, marks{u"?"_s};
    for (const auto& m : mapped) {
        cols.append(m.field->sysName);
        marks.append(u"?"_s);
    }
    if (carrierToo) {
        cols.append(u"MobileType"_s);
        marks.append(u"?"_s);
    }
    const QString insertSql =
        u"insert or fail into S_CustomInfo ("_s + cols.join(u", "_s) + u") values ("_s + marks.join(u", "_s) + u")"_s;

    const int total = table.rowCount();

    std::vector<Store> plan;
    for (const auto& [f, col] : mapped)
        plan.push_back(f->type == ImportType::Number ? (f->sysName == u"fee"_s ? Store::Money : Store::Number)
                       : f->type == ImportType::Date ? Store::Date
                       : isMemoField(*f)             ? Store::Memo
                                                     : Store::Text);
    // Its thread starts here and reads the table while the tests below read it too, so the table
    // must not change until the import is over.
    RowMaker maker(table, mapped, std::move(plan), carrierToo ? mobileCol : -2);

    // Declared before the transaction and so destroyed after it: the old cache size comes back
    // when the commit or rollback is done.
    const LargerPageCache cache(db);
    db::Transaction t(db);
    // the tests against the stored customers, before any new one is written, so that
    // rows of the sheet never count as duplicates of each other
    std::vector<bool> skip(size_t(total), false);
    if (mode != DuplicateMode::None) {
        RawStatement byMobile(db, kImportByMobile);
        RawStatement byNameTel(db, kImportByNameTel);
        const auto hit = [](RawStatement& s, std::initializer_list<QStringView> values) {
            int i = 0;
            for (const QStringView v : values)
                s.bindText(++i, v);
            const bool found = s.step();
            s.reset();
            return found;
        };
        // The three views of a row are in use at the same time, so each has strings of its own;
        // with shared ones the name could overwrite the number.
        QString cellScratches[3], scratches[3];
        const auto view = [&](int r, int col, int k) {
            return col >= 0 ? storedView(table.cellView(r, col, cellScratches[k]), false, scratches[k]) : QStringView();
        };
        for (int r = 0; r < total; ++r) {
            const QStringView mobile = view(r, mobileCol, 0);
            const QStringView name = view(r, nameCol, 1);
            const QStringView tel = view(r, telCol, 2);
            // A name or a telephone alone is too little to compare, so such a row is not looked up
            // by this pair.
            const bool nameAndTel = !name.isEmpty() && !tel.isEmpty();
            bool found = false;
            switch (mode) {
            case DuplicateMode::Mobile:
                // In this mode numbers shorter than six characters are not looked up and their
                // rows are imported. The numbers found are collected for writeRepeatedMobiles; the
                // other modes just count the skipped rows.
                if (mobile.size() >= 6 && hit(byMobile, {mobile})) {
                    found = true;
                    out.repeatedMobiles.append(mobile.toString());
                }
                break;
            case DuplicateMode::NameAndTel:
                found = nameAndTel && hit(byNameTel, {name, tel});
                break;
            case DuplicateMode::Both:
                // Either match is enough, and the number is looked up when the name and telephone
                // gave none. Here any number that is not empty is tested, whatever its length.
                found = (nameAndTel && hit(byNameTel, {name, tel})) || (!mobile.isEmpty() && hit(byMobile, {mobile}));
                break;
            case DuplicateMode::None: break;
            }
            if (found) {
                skip[size_t(r)] = true;
                ++out.skipped;
            }
            if (!progressAt(progress, r + 1, 2 * total, 10)) {
                out = ImportOutcome{};
                out.cancelled = true;
                return out; // the transaction rolls back
            }
        }
    }

    // One prepared insert, stepped once per row. It runs "or fail": a failing row still
    // throws and rolls the whole transaction back, but SQLite keeps no statement journal
    // for the single row of each run (with the table's triggers it would otherwise copy
    // every page a row touches into that journal, row after row).
    RawStatement insert(db, insertSql);
    std::unique_ptr<RowMaker::Batch> batch;
    int inBatch = 0;
    for (int r = 0; r < total; ++r) {
        if (!batch || inBatch == batch->rows) {
            batch = maker.next();
            inBatch = 0;
            // Each row of the table must have its values; a batch missing before the last row
            // throws, so that an incomplete import is not committed.
            if (!batch)
                throw db::DbError(u"the rows to import ended early"_s, db::DbError::Kind::Statement, 0, insertSql);
        }
        // Finds the row's first value: with a width of 5, row 3 of the batch begins at value 15.
        const RowMaker::Value* v = batch->values.data() + size_t(inBatch) * size_t(maker.width());
        // Counted before the skip test, because the batches contain the skipped rows too and would
        // otherwise fall out of step with r.
        ++inBatch;
        if (!skip[size_t(r)]) {
            insert.bindInt64(1, nodeId);
            for (int i = 0; i < maker.width(); ++i, ++v) {
                switch (v->kind) {
                case RowMaker::Value::Null: insert.bindNull(i + 2); break;
                case RowMaker::Value::Real: insert.bindDouble(i + 2, v->real); break;
                // The bytes stay in the batch, which must live until the step below; it is
                // replaced at the earliest at the next row.
                case RowMaker::Value::Text: insert.bindUtf8(i + 2, batch->utf8.data() + v->from, v->size); break;
                }
            }
            insert.step();
            insert.reset();
            ++out.imported;
        }
        if (!progressAt(progress, total + r + 1, 2 * total, 10)) {
            out = ImportOutcome{};
            out.cancelled = true;
            return out; // the transaction rolls back
        }
    }
    // Reached when every row is through and the last progress call agreed; all other ways out
    // leave the transaction uncommitted.
    t.commit();
    return out;
}

// One number per line, repeated as often as it was met. Returns the path of the file, or an empty
// string with the reason in error.
QString writeRepeatedMobiles(const QStringList& numbers, QString* error)
{
    QString text;
    for (const QString& n : numbers)
        text += n + u"\r\n"_s;
    return writeProgramFolderText(u"手机号码重复列表.txt"_s, text, error);
}

// The lines for skipped and for removed rows appear when their counts are above 0; the counts are
// shown as given and not compared with each other.
QString importSummaryText(int records, int imported, int skipped, qint64 seconds, int emptyRemoved)
{
    QString s = u"Excel文件共有记录"_s + QString::number(records) + u"条。"_s + u"\r\n\r\n"_s + u"导入的有效记录"_s
                + QString::number(imported) + u"条。"_s;
    if (skipped > 0)
        s += u"\r\n\r\n"_s + u"未导入的重复记录"_s + QString::number(skipped) + u"条。"_s;
    s += u"\r\n\r\n"_s + u"用时"_s + QString::number(seconds) + u"秒。"_s;
    if (emptyRemoved > 0)
        s += u"\r\n\r\n"_s + u"删除的空记录"_s + QString::number(emptyRemoved) + u"条。"_s;
    return s;
}

} // namespace qv::customers
