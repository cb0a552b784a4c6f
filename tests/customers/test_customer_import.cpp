// The customer import below its window: the field table, the cleaning of cells, the
// checks of the values with the rows they name, the merge of columns, the removal of
// repeated mobiles in the sheet, the duplicate modes against stored customers and the
// writing of the new customers.
#include "AppPaths.h"
#include "CustomerImport.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::customers;
using qv::sheet::SheetTable;

namespace {

// A sheet table from titles and rows; the rows are numbered 2, 3, ... unless given.
SheetTable table(const QStringList& titles, const std::vector<QStringList>& rows, std::vector<int> numbers = {})
{
    SheetTable t;
    t.titles = titles;
    t.rows.assign(rows.begin(), rows.end());
    // Row i of the list gets sheet number i + 2, as the titles take sheet row 1. An empty rows
    // list gives no numbers, so a test that adds rows afterwards must push one number for each
    // row, or the two lists drift apart.
    if (numbers.empty())
        for (size_t i = 0; i < rows.size(); ++i)
            numbers.push_back(int(i) + 2);
    t.sheetRowNumbers = numbers;
    return t;
}

// Fixture for the tests that need stored data. Its helpers all work on the connection of the base
// class, so what a test writes by plain SQL is what the import functions then read, and the counts
// see what the import wrote.
class CustomerImport : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() { return dm->ADOConn(); }
    QList<ImportField> fieldsFor(const QStringList& titles)
    {
        // The field table is read from the database on each call, so changes a test makes to
        // captions or lengths count only if they are made before this. Matching then fills in the
        // column title of each field that finds one.
        QList<ImportField> f = importFields(db());
        matchImportFields(f, titles);
        return f;
    }
    int directory()
    {
        qv::db::run(db(), u"insert into S_ClassType (prentId, nodeName) values (null, '导入')"_s);
        // The highest ClassId is that of the row just inserted as long as ids grow. Each call
        // makes a new directory, so two imports that each call this can be told apart by their
        // nodeId.
        return qv::db::scalar(db(), u"select max(ClassId) from S_ClassType"_s).toInt();
    }
    int customers() { return qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(); }
    QVariant stored(const QString& column, const QString& where, const QVariant& value)
    {
        // Only the value is bound; the column and the condition's column are pasted into the
        // statement, so they must be plain column names. The scalar comes back as a QVariant,
        // which lets a caller tell a null from an empty text.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_CustomInfo where "_s + where + u" = ?"_s, {value});
    }
    void addCustomer(const QString& name, const QString& mobile, const QString& tel)
    {
        // Stored customers go under nodeId 0, apart from the directories that imports use. A test
        // can therefore delete the imported rows by node and keep these.
        qv::db::run(db(), u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel) values (0, ?, ?, ?)"_s,
                    {name, mobile, tel});
    }
};

TEST_F(CustomerImport, FieldTableTakesTheDeclaredLengthsAndTheUsersCaptions)
{
    // Both changes come before importFields, which takes the length from qv_ColumnSize and the
    // caption from S_MyField. The 33 and the new caption are values the defaults do not hold, so
    // finding them shows the tables were read.
    qv::db::run(db(), u"update qv_ColumnSize set MaxLength = 33 where TableName = 'S_CustomInfo' and ColumnName = 'CustomName'"_s);
    qv::db::run(db(), u"update S_MyField set MyFieldShow = '车牌号' where MyFieldName = 'MyField3'"_s);
    const QList<ImportField> f = importFields(db());
    ASSERT_EQ(f.size(), 45);
    EXPECT_EQ(f.first().caption, u"公司名称"_s);
    EXPECT_EQ(f.last().sysName, u"MyField10"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"CustomName"_s)).length, 33);
    // CustomCompany is declared wider than the table's 100
    EXPECT_EQ(f.at(fieldOf(f, u"CustomCompany"_s)).length, 250);
    EXPECT_EQ(f.at(fieldOf(f, u"CustomSex"_s)).length, 6);
    EXPECT_EQ(f.at(fieldOf(f, u"MyField3"_s)).caption, u"车牌号"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"fee"_s)).typeWord(), u"数字"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"curDate"_s)).typeWord(), u"日期"_s);
    // Before any titles are matched, each field holds the word 空 as its column, which stands for
    // no column.
    for (const ImportField& x : f)
        EXPECT_EQ(x.excelName, u"空"_s) << x.sysName.toStdString();
}

TEST_F(CustomerImport, TitlesMatchByCaptionOrColumnNameFirstInColumnOrder)
{
    // 手机 is no caption of a field, so it is passed over and MOBILENO matches by column name,
    // whatever its case. 姓名 and customname both fit CustomName, and the earlier column wins.
    const QList<ImportField> f = fieldsFor({u"手机"_s, u"MOBILENO"_s, u"姓名"_s, u"customname"_s, u"费用"_s});
    EXPECT_EQ(f.at(fieldOf(f, u"mobileNo"_s)).excelName, u"MOBILENO"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"CustomName"_s)).excelName, u"姓名"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"fee"_s)).excelName, u"费用"_s);
    EXPECT_FALSE(f.at(fieldOf(f, u"ContactTel"_s)).mapped());
    // The word for no column comes first among the choices, ahead of the titles in sheet order.
    EXPECT_EQ(mappingChoices({u"A"_s, u"B"_s}), (QStringList{u"空"_s, u"A"_s, u"B"_s}));
}

TEST(CustomerImportCleaning, StoredTextKeepsBlanksAndJoinsLines)
{
    // The flag says whether the cell goes to a memo. Without it, a run of line breaks and the
    // blanks after it shrink to one blank, so "a\n\n  b" becomes "a b"; with it the breaks stay. A
    // pair of outer quotes goes but a lone quote stays, and a leading question mark is dropped
    // from the mobile yet kept in "?1".
    const struct {
        QString cell;
        bool memo;
        QString stored;
    } cases[] = {
        {u"  Li Ming "_s, false, u"Li Ming"_s},
        {u"朝阳区 建国路"_s, false, u"朝阳区 建国路"_s},
        {u"13800138000\r\n13900139000"_s, false, u"13800138000 13900139000"_s},
        {u"a\n\n  b"_s, false, u"a b"_s},
        {u"第一行\r\n第二行"_s, true, u"第一行\r\n第二行"_s},
        {u"\"引号\""_s, false, u"引号"_s},
        {u"\""_s, false, u"\""_s},
        {u"?13800138000\u3000"_s, false, u"13800138000"_s},
        {u"?1"_s, false, u"?1"_s},
        {QString(), false, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedText(c.cell, c.memo), c.stored) << c.cell.toStdString();
    // The carrier follows from the leading digits of an eleven-digit number that starts with 1.
    // Ten digits, or a first digit of 2, give an empty text instead of a guess.
    EXPECT_EQ(carrierOfStoredMobile(u"13800138000"_s), u"移动"_s);
    EXPECT_EQ(carrierOfStoredMobile(u"13000138000"_s), u"联通"_s);
    EXPECT_EQ(carrierOfStoredMobile(u"1380013800"_s), QString());
    EXPECT_EQ(carrierOfStoredMobile(u"23800138000"_s), QString());
}

// Numbers and dates as they are stored: the quick readings of plain decimals and of
// dates give what the general readers give.
TEST(CustomerImportCleaning, NumbersAndDatesReadAsTheGeneralReadersDo)
{
    using qv::customers::importNumber;
    // The German locale swaps the roles of comma and point, so "1,5" is 1.5 and "1.500" is 1500.
    // "2.5" is no valid grouping there and falls back to the C reading, 2.5.
    const QLocale zh(QLocale::Chinese, QLocale::China), de(QLocale::German, QLocale::Germany);
    const struct {
        QString text;
        const QLocale& locale;
        std::optional<double> value;
    } numbers[] = {
        {u"12.5"_s, zh, 12.5},     {u"-3"_s, zh, -3.0},       {u"007"_s, zh, 7.0},
        {u"1,234.5"_s, zh, 1234.5}, {u"1."_s, zh, 1.0},        {u".5"_s, zh, 0.5},
        {u"12a"_s, zh, std::nullopt}, {u"-"_s, zh, std::nullopt}, {u"1.2.3"_s, zh, std::nullopt},
        {u"1,5"_s, de, 1.5},        {u"1.500"_s, de, 1500.0},  {u"2.5"_s, de, 2.5}, // no grouping: the C reading
    };
    for (const auto& c : numbers)
        EXPECT_EQ(importNumber(c.text, c.locale), c.value) << c.text.toStdString() << " " << c.locale.name().toStdString();
    // plain decimals come out bit for bit as the C reader gives them, long ones and
    // ones that round included
    QStringList plain{u"0.1"_s, u"0.3"_s, u"-0.000001"_s, u"123456.789"_s, u"9007199254740993"_s,
                      u"2.2250738585072011"_s, u"0.1000000000000000055511151231257827"_s, QString(250, u'9')};
    for (int i = 1; i < 2000; i += 7)
        plain << QString::number(i / 97.0, 'f', 12) << QString::number(i * 1.0e-3, 'f', 9);
    // The comparison is exact on purpose: a difference in the last bit between the quick and the
    // general reading fails here.
    for (const QString& t : plain)
        EXPECT_EQ(importNumber(t, zh), QLocale::c().toDouble(t)) << t.toStdString();
    for (const QString& t : {u"2024-02-29"_s, u"2024/2/9"_s, u"1999.12.31 8:05"_s, u"2023-1-2 23:59:58"_s, u" 2020-06-01 "_s}) {
        // The expected text is made from what the general reader returns, so a short form such as
        // "1999.12.31 8:05" must come out padded and with seconds, as 1999-12-31 08:05:00.
        const auto general = qv::ui::DateBox::parse(t, qv::ui::DateBox::Kind::DateTime);
        ASSERT_TRUE(general && general->isValid()) << t.toStdString();
        EXPECT_EQ(qv::customers::importDateText(t), general->toString(u"yyyy-MM-dd HH:mm:ss"_s)) << t.toStdString();
    }
    // A date that has the right shape but does not exist is refused, not carried over: 2023 has no
    // 29 February, there is no month 13, and hour 24 does not become the next day.
    for (const QString& t : {u"2023-02-29"_s, u"2023-13-01"_s, u"2023-1-2 24:00"_s, u"昨天"_s})
        EXPECT_FALSE(qv::customers::importDateText(t)) << t.toStdString();
}

TEST_F(CustomerImport, ChecksNameEachFaultyRowByItsSheetRow)
{
    const QString longName(41, u'名');
    // The report is a flat list of pairs, the heading of a row and then all its messages in one
    // text. Empty numbers mean rows 2, 3 and so on, and an empty report means the sheet passes.
    // The size check counts characters: 12345678a has only eight digits but nine characters, so it
    // gets both messages.
    const struct {
        const char* what;
        QStringList titles;
        std::vector<QStringList> rows;
        std::vector<int> numbers;
        QStringList report;
    } cases[] = {
        {"long name, first data row", {u"姓名"_s}, {{longName}, {u"张三"_s}}, {}, {u"第2行："_s, u"姓名超过长度："_s + longName + u"\r\n"_s}},
        {"long name below a blank row", {u"姓名"_s}, {{u"张三"_s}, {longName}}, {2, 5}, {u"第5行："_s, u"姓名超过长度："_s + longName + u"\r\n"_s}},
        {"nine digits", {u"费用"_s}, {{u"123456789"_s}}, {}, {u"第2行："_s, u"费用数字太大了:123456789\r\n"_s}},
        {"a letter", {u"费用"_s}, {{u"12a"_s}}, {}, {u"第2行："_s, u"费用不是数字:12a\r\n"_s}},
        {"both, the later first", {u"当前积分"_s}, {{u"12345678a"_s}}, {}, {u"第2行："_s, u"当前积分不是数字:12345678a\r\n当前积分数字太大了:12345678a\r\n"_s}},
        {"a bad date", {u"客户生日"_s}, {{u"2024-13-01"_s}}, {}, {u"第2行："_s, u"客户生日日期格式错误:2024-13-01\r\n"_s}},
        {"dates of the short formats", {u"登记日期"_s}, {{u"2024-1-5"_s}, {u"2024/01/05 08:30"_s}, {u"2024-01-05 08:30:15"_s}}, {}, {}},
        {"a zero date", {u"登记日期"_s, u"姓名"_s}, {{u"0000-00-00"_s, u"张三"_s}}, {}, {}},
        {"numbers", {u"费用"_s, u"当前积分"_s}, {{u"12.5"_s, u"-3"_s}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The check may change its table, so each case builds its own.
        SheetTable t = table(c.titles, c.rows, c.numbers);
        const ImportCheck check = checkImport(t, fieldsFor(c.titles));
        EXPECT_EQ(check.report, c.report);
        EXPECT_EQ(check.emptyRemoved, 0);
    }
}

// A sheet of thousands of rows is checked in two runs at once: its report still names
// the faulty rows in sheet order, from both halves, and a cancel at any point changes
// nothing.
TEST_F(CustomerImport, ALargeSheetIsCheckedWholeAndInOrder)
{
    const QStringList titles{u"姓名"_s, u"费用"_s, u"登记日期"_s};
    SheetTable base = table(titles, {});
    QStringList report;
    std::vector<int> keptNumbers;
    const int rows = 9000;
    for (int i = 0; i < rows; ++i) {
        const int number = i + 2;
        QStringList r{u"客户%1"_s.arg(i), u"1.5"_s, u"2024-03-01"_s};
        // The three kinds of special rows never meet: modulo 500 their indices leave 7, 11 and 3.
        // So there are nine faulty rows, six without a value and five with a zero date, spread
        // over both halves, and the expected report can be built in the same pass.
        if (i % 1000 == 7) {
            r[1] = u"x%1"_s.arg(i);
            report << u"第%1行："_s.arg(number) << u"费用不是数字:x%1\r\n"_s.arg(i);
        }
        if (i % 1500 == 11)
            r = {QString(), QString(), u"0000-00-00"_s}; // no value: dropped
        else
            keptNumbers.push_back(number);
        // Only the date is zero here and the name stays, so the row is kept and just loses its
        // date. In the rows above, the zero date is all there is, and the row goes.
        if (i % 2000 == 3)
            r[2] = u"0000"_s;
        base.rows.push_back(r);
        base.sheetRowNumbers.push_back(number);
    }
    const auto fields = fieldsFor(titles);
    // A copy is checked, because the check drops rows and clears zero dates, and the cancel runs
    // below need the untouched table again.
    SheetTable t = base;
    const ImportCheck check = checkImport(t, fields);
    EXPECT_EQ(check.report, report);
    EXPECT_EQ(check.emptyRemoved, rows - int(keptNumbers.size()));
    EXPECT_EQ(t.sheetRowNumbers, keptNumbers);
    for (int r = 0; r < t.rowCount(); ++r) {
        // Dropped rows shift the indices, so the original index is worked out from the sheet
        // number: number minus 2.
        if ((t.sheetRowNumbers[size_t(r)] - 2) % 2000 == 3) {
            EXPECT_EQ(t.cell(r, 2), QString()) << "row " << t.sheetRowNumbers[size_t(r)];
        }
    }

    // The cancels fall early at 598, near the middle at 4200, and on the very last report at 9000.
    // The last one is the hardest: the table may be changed only after the callback has agreed to
    // done == total.
    for (const int cancelAt : {299 * 2, 4200, rows}) {
        SCOPED_TRACE(cancelAt);
        SheetTable c = base;
        int last = 0;
        const ImportCheck cancelled = checkImport(c, fields, [&](int done, int total) {
            // Although two runs work at once, the callback must see one count that rises on each
            // call, against the total of the whole sheet.
            EXPECT_EQ(total, rows);
            EXPECT_GT(done, last);
            last = done;
            return done < cancelAt;
        });
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_FALSE(cancelled.ok());
        EXPECT_EQ(c.rowCount(), rows);
        // Row 3 is one with a zero date. Finding "0000" still there shows that a cancelled check
        // has not cleared cells either, besides keeping all rows.
        EXPECT_EQ(c.cell(3, 2), u"0000"_s);
    }
}

TEST_F(CustomerImport, ZeroDatesImportEmptyAndEmptyRowsAreDropped)
{
    // the unmapped column "其他" holds a value, yet the row's mapped cells are empty
    SheetTable t = table({u"姓名"_s, u"登记日期"_s, u"其他"_s},
                         {{u"张三"_s, u"0000-00-00"_s, u""_s}, {u" "_s, u""_s, u"x"_s}, {u""_s, u"0000"_s, u""_s}, {u"李四"_s, u"2024-03-01"_s, u""_s}});
    const auto f = fieldsFor(t.titles);
    const ImportCheck check = checkImport(t, f);
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.emptyRemoved, 2);
    ASSERT_EQ(t.rowCount(), 2);
    // Sheet row 3 has only a blank in its mapped cells and row 4 only a zero date, so both go. The
    // rows left keep their own numbers, 2 and 5, and are not counted anew.
    EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 5}));
    const ImportOutcome out = importCustomers(db(), t, f, directory(), DuplicateMode::None);
    EXPECT_EQ(out.imported, 2);
    // A zero date is stored as null, not as an empty text; a date without a time is stored with
    // midnight.
    EXPECT_TRUE(stored(u"curDate"_s, u"CustomName"_s, u"张三"_s).isNull());
    EXPECT_EQ(stored(u"curDate"_s, u"CustomName"_s, u"李四"_s).toString(), u"2024-03-01 00:00:00"_s);
}

TEST_F(CustomerImport, ErrorInfoGoesBesideTheWorkbookElseIntoTheProgramFolder)
{
    const QStringList report{u"第2行："_s, u"姓名超过长度：x\r\n"_s, u"第4行："_s, u"费用不是数字:a\r\n费用数字太大了:a\r\n"_s};
    // Each entry of the report gets a line break after it. The messages already end with one of
    // their own, which leaves a blank line between the rows.
    EXPECT_EQ(errorReportText(report),
              u"第2行：\r\n姓名超过长度：x\r\n\r\n第4行：\r\n费用不是数字:a\r\n费用数字太大了:a\r\n\r\n"_s);
    ASSERT_TRUE(QDir().mkpath(path(u"books"_s)));
    // a folder where the file would go cannot be written over, even by root
    ASSERT_TRUE(QDir().mkpath(path(u"full/ErrorInfo.txt"_s)));
    const QString programCopy = QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s);
    const struct {
        QString workbook, expected;
    } cases[] = {
        {path(u"books/客户.xls"_s), path(u"books/ErrorInfo.txt"_s)},
        {path(u"full/客户.xls"_s), programCopy},
        {QString(), programCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook.toStdString());
        // The program folder is the expected place in two cases, so a file left by the earlier one
        // could make the later one pass without writing.
        QFile::remove(c.expected);
        // the current folder of the process plays no part
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(QDir::tempPath());
        QString why;
        const QString written = writeImportErrorInfo(report, c.workbook, &why);
        // The old folder is set back before any check, because a failing ASSERT leaves the test at
        // once and would leave the process in the temp folder.
        QDir::setCurrent(cwd);
        EXPECT_EQ(written, c.expected) << why.toStdString();
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are compared with the GB18030 form of the text, so a change of encoding fails
        // here even if the text is the same.
        EXPECT_EQ(f.readAll(), QStringEncoder("GB18030").encode(errorReportText(report)));
        // The report quotes cells of customer data, so neither the group nor other users may read
        // the file.
        EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    EXPECT_TRUE(QFileInfo(path(u"full/ErrorInfo.txt"_s)).isDir());
}

TEST_F(CustomerImport, MergeWritesTitleAndValueOfEachColumnIntoTheTarget)
{
    SheetTable t = table({u"A"_s, u"B"_s, u"C"_s}, {{u"a1"_s, u"b1"_s, u"c1"_s}, {u"a2"_s, QString(), u"c2"_s}});
    // The target A is also one of the sources. Its old value has to be read before it is
    // overwritten, giving "A:a1\r\nB:b1", while the source column B keeps its own value. In the
    // second row the empty B still adds its title, as "B:".
    ASSERT_TRUE(mergeColumns(t, {u"A"_s, u"B"_s}, u"A"_s));
    EXPECT_EQ(t.rows[0], (QStringList{u"A:a1\r\nB:b1"_s, u"b1"_s, u"c1"_s}));
    EXPECT_EQ(t.rows[1].at(0), u"A:a2\r\nB:"_s);
    // merged into another column, the target's own old value is replaced
    ASSERT_TRUE(mergeColumns(t, {u"B"_s}, u"C"_s));
    EXPECT_EQ(t.rows[0].at(2), u"B:b1"_s);
    // A target that is no title of the table makes the merge return false.
    EXPECT_FALSE(mergeColumns(t, {u"A"_s}, u"D"_s));
    auto f = fieldsFor(t.titles);
    mapMemoTo(f, u"A"_s);
    EXPECT_EQ(f.at(fieldOf(f, u"CustomMemo"_s)).excelName, u"A"_s);
    // the memo keeps the merged line break
    const ImportOutcome out = importCustomers(db(), t, f, directory(), DuplicateMode::None);
    EXPECT_EQ(out.imported, 2);
    EXPECT_EQ(qv::db::scalar(db(), u"select CustomMemo from S_CustomInfo order by CustomId limit 1"_s).toString(),
              u"A:a1\r\nB:b1"_s);
}

TEST_F(CustomerImport, RepeatedMobilesInTheSheetLeaveTheFirst)
{
    SheetTable t = table({u"姓名"_s, u"手机号码"_s},
                         {{u"甲"_s, u"13800138000"_s},
                          {u"乙"_s, u"13900139000"_s},
                          {u"丙"_s, u" ?13800138000\u3000"_s},
                          {u"丁"_s, QString()},
                          {u"戊"_s, QString()},
                          {u"己"_s, u"13900139000"_s}});
    // Mobiles are compared in their cleaned form, so the third one, with a question mark and a
    // wide blank around it, repeats the first. Empty cells are not repeats of each other: 丁 and 戊
    // both stay.
    EXPECT_EQ(removeRepeatedMobiles(t, 1), 2);
    QStringList names;
    for (const qv::sheet::TableRow& r : t.rows)
        names.append(r.at(0));
    EXPECT_EQ(names, (QStringList{u"甲"_s, u"乙"_s, u"丁"_s, u"戊"_s}));
    EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 3, 5, 6}));

    // a cancel removes nothing
    SheetTable big = table({u"手机号码"_s}, {});
    for (int i = 0; i < 1000; ++i) {
        // Only ten different numbers occur among the 1000 rows, so a full run leaves ten and
        // removes 990. A cancel returns -1, which differs from 0 for a sheet without repeats.
        big.rows.push_back({QString::number(13800000000LL + i % 10)});
        big.sheetRowNumbers.push_back(i + 2);
    }
    EXPECT_EQ(removeRepeatedMobiles(big, 0, [](int, int) { return false; }), -1);
    EXPECT_EQ(big.rowCount(), 1000);
    EXPECT_EQ(removeRepeatedMobiles(big, 0), 990);
}

TEST_F(CustomerImport, StoredCustomersAreLeftOutByTheMode)
{
    addCustomer(u"王五"_s, u"13800138000"_s, u"010-1234567"_s);
    addCustomer(u"Li Ming"_s, QString(), u"021 7654321"_s);
    const QStringList titles{u"姓名"_s, u"联系电话"_s, u"手机号码"_s};
    const std::vector<QStringList> rows{
        {u"赵六"_s, QString(), u"?13800138000\u3000"_s},     // the stored mobile, as the file writes it
        {u" Li Ming"_s, u"021 7654321 "_s, u"13700137000"_s}, // the stored name and telephone
        {u"孙七"_s, u"010-1234567"_s, u"13600136000"_s},       // a new one
        {u"王五"_s, u"010-1234567"_s, u"1380013"_s},           // both stored under another mobile
    };
    // Mobile leaves out the first row, NameAndTel the second and the fourth, and Both all three,
    // hence 4, 3, 2 and 1 imported. The third row shares only the telephone with 王五, which is not
    // enough. The mobiles left out are listed in Mobile mode alone, not in Both.
    const struct {
        DuplicateMode mode;
        int imported;
        QStringList listed;
    } cases[] = {
        {DuplicateMode::None, 4, {}},
        {DuplicateMode::Mobile, 3, {u"13800138000"_s}},
        {DuplicateMode::NameAndTel, 2, {}},
        {DuplicateMode::Both, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const int before = customers();
        const ImportOutcome out =
            importCustomers(db(), table(titles, rows), fieldsFor(titles), directory(), c.mode);
        EXPECT_EQ(out.imported, c.imported);
        EXPECT_EQ(out.skipped, 4 - c.imported);
        EXPECT_EQ(out.repeatedMobiles, c.listed);
        EXPECT_EQ(customers(), before + c.imported);
        // The two customers added above have the ids 1 and 2. What this case imported must go, or
        // the next mode would find those rows stored and leave out more.
        qv::db::run(db(), u"delete from S_CustomInfo where CustomId > 2"_s);
    }
    EXPECT_EQ(duplicateMode(true, false), DuplicateMode::Mobile);
    EXPECT_EQ(duplicateMode(true, true), DuplicateMode::Both);
    EXPECT_EQ(duplicateMode(false, true), DuplicateMode::NameAndTel);
    EXPECT_EQ(duplicateMode(false, false), DuplicateMode::None);
}

TEST_F(CustomerImport, ValuesAreStoredCleanedAndTyped)
{
    const QStringList titles{u"姓名"_s, u"公司地址"_s, u"手机号码"_s, u"费用"_s, u"当前积分"_s, u"客户生日"_s, u"备注"_s, u"邮政编码"_s};
    // The first row holds the awkward values: a blank inside an address, two mobiles in one cell,
    // a fee that needs rounding, a short date, a memo with a line break and a text with single
    // quotes. The second has quotes around a comma, a mobile with signs around it and empty cells.
    SheetTable t = table(titles, {{u"Li Ming"_s, u"朝阳区 建国路"_s, u"13800138000\r\n13900139000"_s, u"12.125"_s, u"7.5"_s,
                                   u"1990-2-3"_s, u"一\r\n二"_s, u"'O''Neil"_s},
                                  {u"张三"_s, u"\"北京市, 朝阳区\""_s, u"?13300133000\u3000"_s, QString(), QString(), QString(),
                                   QString(), QString()}});
    const int node = directory();
    const ImportOutcome out = importCustomers(db(), t, fieldsFor(titles), node, DuplicateMode::Mobile);
    ASSERT_EQ(out.imported, 2);
    QSqlQuery q = qv::db::run(db(), u"select CustomName, CompanyAddress, mobileNo, MobileType, fee, NowPoint, CustomBirth, "
                                    u"CustomMemo, postCode, nodeId from S_CustomInfo order by CustomId"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"Li Ming"_s);
    EXPECT_EQ(q.value(1).toString(), u"朝阳区 建国路"_s);
    EXPECT_EQ(q.value(2).toString(), u"13800138000 13900139000"_s);
    // The two joined mobiles are no single eleven-digit number, so no carrier is stored; the
    // second row's 133 number gets one.
    EXPECT_TRUE(q.value(3).isNull());
    // The fee is rounded to cents with the half going up: 12.125 becomes 12.13.
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 12.13);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 7.5);
    EXPECT_EQ(q.value(6).toString(), u"1990-02-03 00:00:00"_s);
    EXPECT_EQ(q.value(7).toString(), u"一\r\n二"_s);
    EXPECT_EQ(q.value(8).toString(), u"'O''Neil"_s);
    EXPECT_EQ(q.value(9).toInt(), node);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), u"北京市, 朝阳区"_s);
    EXPECT_EQ(q.value(2).toString(), u"13300133000"_s);
    EXPECT_EQ(q.value(3).toString(), u"电信"_s);
    // An empty number cell is stored as null, not as 0, so a missing fee can be told from a fee of
    // nothing.
    EXPECT_TRUE(q.value(4).isNull());
}

TEST_F(CustomerImport, CancelledImportWritesNothing)
{
    const QStringList titles{u"姓名"_s, u"手机号码"_s};
    SheetTable t = table(titles, {});
    for (int i = 0; i < 500; ++i) {
        t.rows.push_back({u"客户"_s + QString::number(i), QString::number(13800000000LL + i)});
        t.sheetRowNumbers.push_back(i + 2);
    }
    // Mobile mode also compares with the stored customers, so the cancel is tried with and without
    // that work.
    for (const DuplicateMode mode : {DuplicateMode::None, DuplicateMode::Mobile}) {
        int calls = 0;
        const ImportOutcome out = importCustomers(db(), t, fieldsFor(titles), directory(), mode, [&](int done, int total) {
            ++calls;
            // Progress runs to three quarters before the cancel, and more than one call must have
            // been made. The empty table afterwards shows that no partial import stays behind.
            return done < total * 3 / 4;
        });
        EXPECT_TRUE(out.cancelled);
        EXPECT_EQ(out.imported, 0);
        EXPECT_GT(calls, 1);
        EXPECT_EQ(customers(), 0);
    }
}

// Each stored customer holds the values of its own sheet row, in sheet order, also
// over thousands of rows with rows left out here and there.
TEST_F(CustomerImport, ManyRowsKeepTheirOwnValuesAroundLeftOutRows)
{
    const QStringList titles{u"姓名"_s, u"手机号码"_s, u"费用"_s, u"登记日期"_s, u"备注"_s};
    SheetTable t = table(titles, {});
    const int rows = 2000;
    for (int i = 0; i < rows; ++i) {
        // Each value carries the row index i, so a value that slips into a neighbouring row is
        // found. The date is missing when i is a multiple of 3, which shows whether a date is
        // carried over from the row before.
        t.rows.push_back({u" 客户 %1 "_s.arg(i), QString::number(13800000000LL + i), QString::number(i) + u".125"_s,
                          i % 3 ? u"2020-1-%1"_s.arg(i % 28 + 1) : QString(), u"第%1行\r\n备注"_s.arg(i)});
        t.sheetRowNumbers.push_back(i + 2);
    }
    // Stored mobiles fall on i = 5, 102, 199 and so on up to 1945, 21 in all, so 1979 of the 2000
    // rows are imported. The loop that reads back skips by the same rule, and the two must be
    // changed together.
    for (int i = 5; i < rows; i += 97)
        addCustomer(u"老客户"_s, QString::number(13800000000LL + i), QString());
    const int stored = customers();
    const ImportOutcome out = importCustomers(db(), t, fieldsFor(titles), directory(), DuplicateMode::Mobile);
    EXPECT_EQ(out.skipped, stored);
    ASSERT_EQ(out.imported, rows - stored);
    QSqlQuery q = qv::db::run(db(), u"select CustomName, mobileNo, fee, curDate, CustomMemo from S_CustomInfo "_s
                                    u"where CustomName <> '老客户' order by CustomId"_s);
    for (int i = 0; i < rows; ++i) {
        if (i >= 5 && (i - 5) % 97 == 0)
            continue;
        ASSERT_TRUE(q.next()) << i;
        EXPECT_EQ(q.value(0).toString(), u"客户 %1"_s.arg(i));
        EXPECT_EQ(q.value(1).toString(), QString::number(13800000000LL + i));
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), (100 * i + 13) / 100.0); // rounded to cents
        EXPECT_EQ(q.value(3).toString(), i % 3 ? u"2020-01-%1 00:00:00"_s.arg(QString::number(i % 28 + 1).rightJustified(2, u'0')) : QString());
        EXPECT_EQ(q.value(4).toString(), u"第%1行\r\n备注"_s.arg(i));
    }
    // Nothing may follow the last expected row, so a row written twice at the end is caught too.
    EXPECT_FALSE(q.next());
}

// A row the database refuses in the middle of an import throws, and none of the rows
// before it stays, neither in the table nor in what its triggers wrote.
TEST_F(CustomerImport, ARowTheDatabaseRefusesWritesNothing)
{
    const QStringList titles{u"姓名"_s, u"手机号码"_s};
    SheetTable t = table(titles, {});
    for (int i = 0; i < 300; ++i) {
        // The refused row comes after 200 good ones, so there is something to undo when the
        // database stops the import.
        t.rows.push_back({i == 200 ? u"拒绝"_s : u"客户"_s + QString::number(i), QString::number(13800000000LL + i)});
        t.sheetRowNumbers.push_back(i + 2);
    }
    addCustomer(u"老客户"_s, u"13900000000"_s, QString());
    // Taken after the stored customer was added, so this is the level that each failed import must
    // come back to.
    const int pending = qv::db::scalar(db(), u"select count(*) from IX_CustomInfo_numbers_pending"_s).toInt();
    // SQLite treats the three differently: fail and abort leave the transaction open, with the
    // earlier rows still in it, while rollback ends the transaction itself. The import has to undo
    // its rows in the first two and cope with a transaction already gone in the third.
    for (const QString& how : {u"fail"_s, u"abort"_s, u"rollback"_s}) {
        SCOPED_TRACE(how.toStdString());
        qv::db::run(db(), u"create temp trigger qv_refuse before insert on main.S_CustomInfo when new.CustomName = '拒绝' "_s
                          u"begin select raise("_s + how + u", 'refused'); end"_s);
        EXPECT_THROW(importCustomers(db(), t, fieldsFor(titles), directory(), DuplicateMode::Mobile), qv::db::DbError);
        // The trigger goes before the next round, which creates one of the same name, and before
        // the last import, which must take the same row.
        qv::db::run(db(), u"drop trigger temp.qv_refuse"_s);
        EXPECT_EQ(customers(), 1);
        EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from IX_CustomInfo_numbers_pending"_s).toInt(), pending);
        // Depth 0 shows that no transaction is left open, in the bookkeeping of Transaction as
        // well, so the next import starts clean.
        EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
    }
    // the connection goes on: the same rows import whole
    EXPECT_EQ(importCustomers(db(), t, fieldsFor(titles), directory(), DuplicateMode::Mobile).imported, 300);
    EXPECT_EQ(customers(), 301);
}

// A CSV file imported from its text (cells decoded where they are read) stores the same
// customers as the same file read whole by the sheet reader: quoted cells with quotes,
// commas and line breaks, columns no field takes, a merge into the memo, a zero date,
// repeated and stored mobiles, blank rows; in each encoding the file may come in.
TEST_F(CustomerImport, ACsvFileReadFromItsTextStoresWhatTheSheetReaderStores)
{
    // 王五 repeats the mobile of 张三, 赵六 has the mobile stored below, and one row is blank, so 张三, 李四
    // and 钱七 remain. The last row has one cell more than there are titles, and its quoted memo
    // ends in a line break.
    const QString text =
        u"姓名,备用,手机号码,登记日期,公司地址,其他,备注,费用\r\n"
        u"张三,\"不导入, 这列\",13800138000,2024-03-01,\"北京市, \"\"朝阳\"\" 区\",x,\"第一行\r\n第二行, 有逗号\",12.5\r\n"
        u"李四,,\"13900139000\",0000-00-00,\"多行\n地址\",,\"\"\"引号\"\"开头\",\r\n"
        u" , ,,,,,,\r\n"
        u"王五,y,13800138000,,上海,,,3\r\n"
        u"赵六,,13700137000,2023-1-2,\"广州\"后面,z,,\r\n"
        u"\"钱七\",,?13600136000\u3000,,,,\"末尾\r\n\",7,\r\n"_s;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // This encoder writes no byte-order mark by itself, so the case puts FF FE in front by hand.
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const Case cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"GB18030", QStringEncoder("GB18030").encode(text)},
        {"UTF-16", QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text))},
    };
    addCustomer(u"旧"_s, u"13700137000"_s, u""_s);
    const QString path = QDir(qv::programFolder()).filePath(u"lazy.csv"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const qv::sheet::Workbook book = qv::sheet::openWorkbook(path);
        // The same open workbook is loaded in both ways, once through the sheet reader and once
        // from its text. Titles and row numbers must agree before the imports are compared.
        qv::sheet::SheetLoad whole = qv::sheet::loadSheetTable(std::move(*qv::sheet::readSheet(book, 0)));
        std::optional<qv::sheet::SheetLoad> fromText = qv::sheet::loadCsvTable(book);
        ASSERT_TRUE(whole.loaded);
        ASSERT_TRUE(fromText && fromText->loaded);
        ASSERT_TRUE(fromText->table.csv);
        EXPECT_EQ(fromText->table.titles, whole.table.titles);
        EXPECT_EQ(fromText->table.sheetRowNumbers, whole.table.sheetRowNumbers);
        // Both tables go through the same steps in the order merge, check, removal of repeats,
        // import. The merge comes first so that the check and the import see the merged memo.
        const auto importInto = [&](SheetTable& t) {
            EXPECT_TRUE(mergeColumns(t, {u"其他"_s, u"备注"_s}, u"备注"_s));
            auto fields = fieldsFor(t.titles);
            const ImportCheck check = checkImport(t, fields);
            EXPECT_TRUE(check.ok()) << check.report.join(u' ').toStdString();
            removeRepeatedMobiles(t, t.columnOf(u"手机号码"_s));
            const int node = directory();
            const ImportOutcome out = importCustomers(db(), t, fields, node, DuplicateMode::Mobile);
            EXPECT_EQ(out.repeatedMobiles, QStringList{u"13700137000"_s});
            std::vector<QStringList> rows;
            QSqlQuery q = qv::db::run(db(), u"select * from S_CustomInfo where nodeId = ? order by CustomId"_s, {node});
            while (q.next()) {
                QStringList r;
                // CustomId and nodeId differ between two imports of the same file and are left out
                // of the comparison. Nulls get a word of their own, so a null on one side and an
                // empty text on the other do not pass as equal.
                for (int i = 0; i < q.record().count(); ++i)
                    if (q.record().fieldName(i).compare(u"CustomId"_s, Qt::CaseInsensitive) != 0
                        && q.record().fieldName(i).compare(u"nodeId"_s, Qt::CaseInsensitive) != 0)
                        r.append(q.value(i).isNull() ? u"<null>"_s : q.value(i).toString());
                rows.push_back(r);
            }
            // the next import meets only the customer stored before
            qv::db::run(db(), u"delete from S_CustomInfo where nodeId = ?"_s, {node});
            return rows;
        };
        const auto reference = importInto(whole.table);
        const auto stored = importInto(fromText->table);
        ASSERT_EQ(reference.size(), 3u);
        // Every other column is compared, including those no title maps to. The two searches after
        // it guard against both ways being wrong alike: doubled quotes must come out single, and
        // the memo must hold both titles.
        EXPECT_EQ(stored, reference);
        EXPECT_EQ(stored[0].join(u'|').contains(u"北京市, \"朝阳\" 区"_s), true);
        EXPECT_EQ(stored[0].join(u'|').contains(u"其他:x\r\n备注:第一行\r\n第二行, 有逗号"_s), true);
    }
}

TEST(CustomerImportText, SummaryNamesWhatWasLeftOut)
{
    // The arguments are the total, the imported, the repeated, the seconds and the removed empty
    // rows. A zero leaves out the line for repeated or empty rows, but the time is shown even at 0
    // seconds.
    EXPECT_EQ(importSummaryText(10, 10, 0, 3, 0), u"Excel文件共有记录10条。\r\n\r\n导入的有效记录10条。\r\n\r\n用时3秒。"_s);
    EXPECT_EQ(importSummaryText(10, 7, 3, 0, 2),
              u"Excel文件共有记录10条。\r\n\r\n导入的有效记录7条。\r\n\r\n未导入的重复记录3条。\r\n\r\n用时0秒。\r\n\r\n删除的空记录2条。"_s);
}

} // namespace
