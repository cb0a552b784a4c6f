// The spreadsheet reader: hand-made .xlsx workbooks, the grid kit's own .xls and
// .xlsx exports, CSV files in both encodings, the sheet table's loading rules, and a
// table of bad files that must each give a clear error and load nothing.
#include "BigSheets.h"
#include "CsvParse.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "LargeArray.h"
#include "SheetTable.h"
#include "Spreadsheet.h"
#include "TestKit.h"
#include "ZipParts.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QtEndian>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using qv::sheet::SheetError;

namespace {

using Parts = qvtest::ZipParts;

void writeZip(const QString& path, const Parts& parts)
{
    ASSERT_TRUE(qvtest::writeZip(path, parts));
}

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// A workbook of one or two sheets; sheetTarget is the first sheet's relation target.
Parts workbookParts(const QString& sheetXml, const QString& shared = {}, const QString& sheetTarget = u"worksheets/sheet1.xml"_s,
                    const QString& styles = {})
{
    Parts p;
    p.append({u"[Content_Types].xml"_s, "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    p.append({u"_rels/.rels"_s,
              "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
              "</Relationships>"});
    p.append({u"xl/workbook.xml"_s,
              "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
              "<sheet name=\"供应商\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"});
    QString rels = u"<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   u"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\""_s
                   + sheetTarget + u"\"/>"
                   u"<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                   u"<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                   u"<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                   u"</Relationships>"_s;
    p.append({u"xl/_rels/workbook.xml.rels"_s, utf8(rels)});
    p.append({u"xl/worksheets/sheet1.xml"_s, utf8(sheetXml)});
    p.append({u"xl/worksheets/sheet2.xml"_s, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>"});
    if (!shared.isEmpty())
        p.append({u"xl/sharedStrings.xml"_s, utf8(shared)});
    if (!styles.isEmpty())
        p.append({u"xl/styles.xml"_s, utf8(styles)});
    return p;
}

QString sheetXml(const QString& rows)
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"_s
           + rows + u"</sheetData></worksheet>"_s;
}

const QString kShared =
    u"<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    u"<si><t>供应商名称</t></si><si><t>联系人</t></si><si><r><t>华为</t></r><r><t>技术</t></r><rPh><t>ホ</t></rPh></si>"
    u"<si><t>a_x000D_b</t></si></sst>"_s;
const QString kStyles =
    u"<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    u"<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d h:mm\"/><numFmt numFmtId=\"165\" formatCode=\"&quot;d&quot;0.00\"/></numFmts>"
    u"<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    u"<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>"_s;

class SpreadsheetTest : public qvtest::ProgramFolderTest {
protected:
    void TearDown() override
    {
        qv::sheet::setLimits(qv::sheet::Limits{});
        ProgramFolderTest::TearDown();
    }
    QString handMade()
    {
        const QString rows =
            u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
            u"<c r=\"D1\" t=\"inlineStr\"><is><t>数</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>真</t></is></c></row>"
            u"<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c><c r=\"C2\" s=\"1\"><v>45292</v></c>"
            u"<c r=\"D2\"><v>1234.5</v></c><c r=\"E2\" t=\"b\"><v>1</v></c></row>"
            u"<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t> 前后空格 </t></is></c><c r=\"C4\" s=\"2\"><v>45292.5</v></c>"
            u"<c r=\"D4\" s=\"3\"><v>0.1</v></c><c r=\"E4\" t=\"b\"><v>0</v></c></row>"
            u"<row r=\"5\"><c r=\"B5\"><v>13800138000</v></c><c r=\"D5\"><v>-2.5E-3</v></c></row>"_s;
        const QString file = path(u"hand.xlsx"_s);
        writeZip(file, workbookParts(sheetXml(rows), kShared, u"worksheets/sheet1.xml"_s, kStyles));
        return file;
    }
};

TEST_F(SpreadsheetTest, HandMadeXlsxReadsCellByCell)
{
    const auto book = qv::sheet::openWorkbook(handMade());
    EXPECT_EQ(book.sheetNames, (QStringList{u"供应商"_s, u"Sheet2"_s}));
    const auto s = qv::sheet::readSheet(book, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lastRow, 4);
    EXPECT_EQ(s->lastColumn, 4);
    const QList<QStringList> expected{
        {u"供应商名称"_s, u"联系人"_s, u"日期"_s, u"数"_s, u"真"_s},
        {u"华为技术"_s, u"a\rb"_s, u"2024-01-01"_s, u"1234.5"_s, u"TRUE"_s},
        {{}, {}, {}, {}, {}},
        {u" 前后空格 "_s, {}, u"2024-01-01 12:00:00"_s, u"0.1"_s, u"FALSE"_s},
        {{}, u"13800138000"_s, {}, u"-0.0025"_s, {}},
    };
    for (int r = 0; r < expected.size(); ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(s->cell(r, c), expected[r][c]) << r << "," << c;
    const auto empty = qv::sheet::readSheet(book, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->lastColumn, -1);
}

TEST_F(SpreadsheetTest, ProgressCanCancelAndLoadsNothing)
{
    QString rows;
    for (int r = 1; r <= 40000; ++r)
        rows += u"<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"B%1\" t=\"inlineStr\"><is><t>供应商%1</t></is></c></row>"_s.arg(r);
    writeZip(path(u"long.xlsx"_s), workbookParts(sheetXml(rows)));
    const auto book = qv::sheet::openWorkbook(path(u"long.xlsx"_s));
    int calls = 0;
    EXPECT_FALSE(qv::sheet::readSheet(book, 0, [&](qint64, qint64) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    const auto whole = qv::sheet::readSheet(book, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->cell(39999, 1), u"供应商40000"_s);
}

// ---- a big sheet's read: progress from its first cells ----

// The bytes this process has read from files so far.
qint64 bytesReadSoFar()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

QString textCell(int row, int column) { return u"客户%1-%2"_s.arg(row).arg(column); }

struct BigRead {
    const char* name;
    const char16_t* file;
    bool (*write)(const QString& path, int rows, int columns);
    int rows, columns;
    bool csvTable; // read as the customer import reads a CSV file: its cells found, not decoded
    // the text of a cell and the bytes of them all (the sheets of texts "客户<row>-<column>" unless told)
    QString (*cellText)(int row, int column) = textCell;
    qint64 (*textBytes)(int rows, int columns) = qvtest::sheetTextBytes;
};

// What a read of the case gives: the sheet's last cell, or nothing when cancelled.
std::optional<QString> readBig(const BigRead& c, const qv::sheet::Workbook& book, const qv::sheet::Progress& progress)
{
    const QString last = c.cellText(c.rows, c.columns - 1);
    if (c.csvTable) {
        const auto load = qv::sheet::loadCsvTable(book, progress);
        if (!load)
            return std::nullopt;
        const qv::sheet::SheetTable& t = load->table;
        return t.rowCount() == c.rows ? t.cell(t.rowCount() - 1, c.columns - 1) : u"rows: "_s + QString::number(t.rowCount());
    }
    const auto s = qv::sheet::readSheet(book, 0, progress);
    if (!s)
        return std::nullopt;
    return s->cell(s->lastRow, s->lastColumn) == last && s->lastRow == c.rows ? last : s->cell(s->lastRow, s->lastColumn);
}

// The first word of the read of a big sheet comes when a few of its cells are read, and a
// cancel there ends the read with nothing. The cells read are counted by the limit of the
// texts decoded, set to a tenth of the sheet's (a read that decodes them all is refused);
// the cells of a CSV file the customer import reads stay in its text, and those found are
// counted by the bytes read from the file.
TEST_F(SpreadsheetTest, ABigSheetsFirstProgressComesBeforeMostCellsAreReadAndACancelThereLoadsNothing)
{
    // the CSV files below 1 MB, read on one thread: the count is the reader's alone
    const QList<BigRead> cases{
        {"xls of LABEL records", u"labels.xls", qvtest::writeExportedSheet, 30000, 5, false},
        {"xls of shared strings (xlwt)", u"shared.xls", qvtest::writeXlwtSheet, 30000, 5, false},
        {"xlsx", u"big.xlsx", qvtest::writeExportedSheet, 30000, 5, false},
        {"csv read as a sheet", u"sheet.csv", qvtest::writeCsvSheet, 20000, 3, false},
        {"csv read as the customer import does", u"table.csv", qvtest::writeCsvSheet, 20000, 3, true},
        // a MULRK record holds a whole row of numbers: 256 cells in one record
        {"xls of wide MULRK rows (xlwt)", u"wide.xls", qvtest::writeXlwtNumberSheet, 2000, 256, false,
         qvtest::numberSheetText, qvtest::numberSheetTextBytes},
    };
    for (const BigRead& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf16(c.file));
        ASSERT_TRUE(c.write(file, c.rows, c.columns));
        const auto book = qv::sheet::openWorkbook(file);
        const QString last = c.cellText(c.rows, c.columns - 1);
        int calls = 0;
        EXPECT_EQ(readBig(c, book, [&](qint64, qint64) { return ++calls > 0; }), last);
        EXPECT_GT(calls, 3); // told all along

        qv::sheet::Limits tenth;
        tenth.textBytes = c.textBytes(c.rows, c.columns) / 10;
        qv::sheet::setLimits(tenth);
        if (!c.csvTable) {
            EXPECT_THROW(readBig(c, book, {}), SheetError);
        }
        calls = 0;
        const qint64 before = bytesReadSoFar();
        qint64 readAtFirst = -1;
        std::optional<QString> cancelled;
        EXPECT_NO_THROW(cancelled = readBig(c, book, [&](qint64 done, qint64 total) {
                            ++calls;
                            readAtFirst = bytesReadSoFar() - before;
                            EXPECT_LT(done, total / 2);
                            return false;
                        }));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(calls, 1);
        if (c.csvTable) {
            EXPECT_LT(readAtFirst, QFileInfo(file).size() / 2);
        }
        qv::sheet::setLimits(qv::sheet::Limits{});
    }
}

// The table built from a big sheet after its read tells its progress by cells from its
// first few thousand on, and a cancel at any word gives nothing; told to the end, the
// table is the one built without a word.
TEST_F(SpreadsheetTest, ABigSheetsTableBuildTellsItsProgressByCellsAndACancelThereLoadsNothing)
{
    struct Case {
        const char* name;
        const char16_t* file;
        bool (*write)(const QString& path, int rows, int columns);
        int rows, columns;
    };
    const Case cases[]{
        {"xls of LABEL records", u"labels.xls", qvtest::writeExportedSheet, 30000, 5},
        {"xls of wide MULRK rows (xlwt)", u"wide.xls", qvtest::writeXlwtNumberSheet, 2000, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf16(c.file));
        ASSERT_TRUE(c.write(file, c.rows, c.columns));
        const auto book = qv::sheet::openWorkbook(file);
        const qint64 cells = qint64(c.rows + 1) * c.columns;
        const qv::sheet::SheetLoad plain = qv::sheet::loadSheetTable(*qv::sheet::readSheet(book, 0));
        ASSERT_TRUE(plain.loaded);
        ASSERT_EQ(plain.table.rowCount(), c.rows);

        std::vector<qint64> told;
        const auto whole = qv::sheet::loadSheetTable(*qv::sheet::readSheet(book, 0), [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, cells);
            EXPECT_LE(done, total);
            told.push_back(done);
            return true;
        });
        ASSERT_TRUE(whole);
        ASSERT_FALSE(told.empty());
        EXPECT_LE(told.front(), 8192); // the first word after a few thousand cells
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_GE(told.back(), cells - 8192); // and words up to the last few thousand
        EXPECT_EQ(whole->table.titles, plain.table.titles);
        EXPECT_TRUE(whole->table.rows == plain.table.rows);
        EXPECT_EQ(whole->table.sheetRowNumbers, plain.table.sheetRowNumbers);

        for (const size_t cancelAt : {size_t(1), told.size() / 2, told.size()}) {
            size_t calls = 0;
            EXPECT_FALSE(qv::sheet::loadSheetTable(*qv::sheet::readSheet(book, 0),
                                                   [&](qint64, qint64) { return ++calls < cancelAt; }));
            EXPECT_EQ(calls, cancelAt);
        }
    }
}

// A CSV file large enough to be read in two halves at once stops both at a cancel.
TEST_F(SpreadsheetTest, ACancelStopsBothHalvesOfABigCsvRead)
{
    ASSERT_TRUE(qvtest::writeCsvSheet(path(u"halves.csv"_s), 120000, 3));
    ASSERT_GT(QFileInfo(path(u"halves.csv"_s)).size(), 4 << 20);
    const auto book = qv::sheet::openWorkbook(path(u"halves.csv"_s));
    for (const bool csvTable : {false, true}) {
        const BigRead c{"halves", u"halves.csv", nullptr, 120000, 3, csvTable};
        for (const int cancelAt : {1, 5}) {
            int calls = 0;
            EXPECT_FALSE(readBig(c, book, [&](qint64, qint64) { return ++calls < cancelAt; })) << csvTable;
            EXPECT_EQ(calls, cancelAt);
        }
        EXPECT_EQ(readBig(c, book, {}), u"客户120000-2"_s);
    }
}

struct LoadCase {
    const char* name;
    QString rows;
    QString warning;   // empty: loads
    int loadedRows = 0;
};

class SheetTableLoading : public SpreadsheetTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SheetTableLoading, FollowsTheImportRules)
{
    writeZip(path(u"t.xlsx"_s), workbookParts(sheetXml(GetParam().rows)));
    const auto s = qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"t.xlsx"_s)), 0);
    ASSERT_TRUE(s);
    const qv::sheet::SheetLoad load = qv::sheet::loadSheetTable(*s);
    EXPECT_EQ(load.warning, GetParam().warning);
    EXPECT_EQ(load.loaded, GetParam().warning.isEmpty());
    EXPECT_EQ(load.table.rowCount(), GetParam().loadedRows);
}

QString inl(const QString& ref, const QString& text)
{
    return u"<c r=\""_s + ref + u"\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"_s + text + u"</t></is></c>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetTableLoading,
    ::testing::Values(
        LoadCase{"empty", {}, u"该Excel文件工作表没有数据。"_s, 0},
        LoadCase{"emptyTitle",
                 u"<row r=\"1\">"_s + inl(u"A1"_s, u"编号"_s) + inl(u"B1"_s, u"联系人"_s) + inl(u"D1"_s, u"传真"_s) + u"</row>"_s,
                 u"存在空标题：3 \r\n请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s, 0},
        LoadCase{"blankTitle", u"<row r=\"1\">"_s + inl(u"A1"_s, u"  "_s) + inl(u"B1"_s, u"联系人"_s) + u"</row>"_s,
                 u"存在空标题：1 \r\n请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s, 0},
        LoadCase{"equalTitles",
                 u"<row r=\"1\">"_s + inl(u"A1"_s, u"联系人"_s) + inl(u"B1"_s, u" 联系人"_s) + u"</row><row r=\"2\">"_s
                     + inl(u"A2"_s, u"x"_s) + u"</row>"_s,
                 u"Excel文件中有重复的标题：联系人"_s, 0},
        LoadCase{"titlesOnly", u"<row r=\"1\">"_s + inl(u"A1"_s, u"联系人"_s) + u"</row>"_s, u"该Excel文件没有数据。"_s, 0},
        LoadCase{"blankRowsSkipped",
                 u"<row r=\"1\">"_s + inl(u"A1"_s, u"联系人"_s) + inl(u"B1"_s, u"传真"_s) + u"</row><row r=\"2\">"_s
                     + inl(u"A2"_s, u"   "_s) + u"</row><row r=\"3\">"_s + inl(u"B3"_s, u"x"_s) + u"</row><row r=\"6\">"_s
                     + inl(u"A6"_s, u"y"_s) + u"</row>"_s,
                 {}, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// A stray cell in the last cell a workbook has (XFD1048576) leaves 16,383 columns without
// a title: the refusal names the first few, the last and how many, in a few short lines.
TEST_F(SpreadsheetTest, ARefusalOfThousandsOfBlankTitlesStaysAFewLines)
{
    writeZip(path(u"stray.xlsx"_s),
             workbookParts(sheetXml(u"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>"
                                    u"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张三</t></is></c></row>"
                                    u"<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>"_s)));
    const qv::sheet::SheetLoad load =
        qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"stray.xlsx"_s)), 0));
    ASSERT_EQ(load.problem, qv::sheet::SheetLoad::Problem::BlankTitles);
    EXPECT_EQ(load.blankTitleColumns.size(), 16383);
    EXPECT_EQ(load.warning, u"存在空标题：2 3 4 5 6 7 8 9 10 11 ……16384 （共16383列）\r\n"
                            u"请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s);
    // a few columns are all named, as before
    EXPECT_EQ(qv::sheet::columnNumberList({3}), u"3 "_s);
    EXPECT_EQ(qv::sheet::columnNumberList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), u"1 2 3 4 5 6 7 8 9 10 "_s);
    // a title quoted in a refusal is cut short
    const QString longTitle(5000, u'长');
    writeZip(path(u"twice.xlsx"_s),
             workbookParts(sheetXml(u"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c>"
                                    u"<c r=\"B1\" t=\"inlineStr\"><is><t>%1</t></is></c></row>"
                                    u"<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"_s.arg(longTitle))));
    const qv::sheet::SheetLoad twice =
        qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"twice.xlsx"_s)), 0));
    ASSERT_EQ(twice.problem, qv::sheet::SheetLoad::Problem::RepeatedTitle);
    EXPECT_EQ(twice.warning, u"Excel文件中有重复的标题："_s + QString(40, u'长') + u"……"_s);
}

TEST_F(SpreadsheetTest, SheetTableKeepsEachRowsNumberInTheSheet)
{
    const QString rows = u"<row r=\"1\">"_s + inl(u"A1"_s, u"联系人"_s) + u"</row><row r=\"3\">"_s + inl(u"A3"_s, u"x"_s)
                         + u"</row><row r=\"5\">"_s + inl(u"A5"_s, u"y"_s) + u"</row>"_s;
    writeZip(path(u"t.xlsx"_s), workbookParts(sheetXml(rows)));
    const auto load = qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"t.xlsx"_s)), 0));
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.table.sheetRowNumbers, (std::vector<int>{3, 5}));
}

// ---- the grid kit's own files read back ----

class ExportedWorkbooks : public SpreadsheetTest {
protected:
    void SetUp() override
    {
        SpreadsheetTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"rt"_s, path(u"rt.db"_s), true, &error)) << error.toStdString();
        qv::db::run(db(), u"create table t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, n INTEGER)"_s);
        for (int i = 0; i < names.size(); ++i)
            qv::db::run(db(), u"insert into t values (?, ?, ?, ?)"_s, {i + 1, names.at(i), i * 1.25 + 0.5, 13800000000LL + i});
        grid = std::make_unique<qv::grid::GridView>(nullptr, "g");
        grid->model()->setColumns({{u"name"_s, u"供应商名称"_s}, {u"amount"_s, u"金额"_s}, {u"n"_s, u"手机号码"_s}});
        grid->model()->setKeyField(u"id"_s);
        grid->model()->setQuery(db(), u"select id, name, amount, n from t"_s);
        grid->applyColumns();
    }
    void TearDown() override
    {
        grid.reset();
        QSqlDatabase::database(u"rt"_s, false).close();
        QSqlDatabase::removeDatabase(u"rt"_s);
        SpreadsheetTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(u"rt"_s, false); }
    const QStringList names{u"华为技术有限公司"_s, u"comma, \"quoted\""_s, u"两行\r\n文字"_s, u"ＡＢＣ全角"_s};
    std::unique_ptr<qv::grid::GridView> grid;
};

TEST_F(ExportedWorkbooks, XlsAndXlsxReadBackCellByCell)
{
    for (const QString& file : {u"out.xls"_s, u"out.xlsx"_s}) {
        ASSERT_TRUE(qv::grid::exportRows(*grid->model(), qv::grid::shownColumns(*grid), path(file), {}, u"供应商"_s));
        const auto book = qv::sheet::openWorkbook(path(file));
        EXPECT_EQ(book.sheetNames.value(0), u"供应商"_s) << file.toStdString();
        const auto s = qv::sheet::readSheet(book, 0);
        ASSERT_TRUE(s) << file.toStdString();
        EXPECT_EQ(s->cell(0, 0), u"供应商名称"_s);
        EXPECT_EQ(s->cell(0, 2), u"手机号码"_s);
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(s->cell(i + 1, 0), names.at(i)) << file.toStdString();
            EXPECT_EQ(s->cell(i + 1, 2), QString::number(13800000000LL + i)) << file.toStdString();
            EXPECT_EQ(s->cell(i + 1, 1).toDouble(), i * 1.25 + 0.5) << file.toStdString();
        }
        EXPECT_EQ(s->lastRow, names.size());
    }
}

// ---- workbooks of another writer ----

QString sourceFile(const QString& relative) { return QStringLiteral(QUORVIA_SOURCE_ROOT) + u'/' + relative; }

// One sheet saved by LibreOffice as .xls and as .xlsx (tests/fixtures/sheets): every
// cell reads as the spreadsheet shows it, a formula as its stored result, the same
// in both forms.
TEST(OtherWritersWorkbooks, LibreOfficeXlsAndXlsxReadTheSameTexts)
{
    const struct {
        const char16_t* title;
        const char16_t* text;
    } cells[] = {
        {u"数字", u"3"},          // =1+2
        {u"文本", u"abc"},        // ="abc"
        {u"连接", u"张三3"},      // =CONCATENATE("张";"三";A2)
        {u"引用", u"abc"},        // =B2
        {u"错误", u"#DIV/0!"},    // =1/0
        {u"小数", u"0.3"},        // =0.1+0.2
        {u"三分之一", u"0.333333333333333"},
        {u"大数", u"1E+15"},
        {u"日期", u"2024-03-01"},
        {u"时间", u"2024-03-02 08:30:00"},
        {u"真", u"TRUE"},         // =1=1
        {u"手机", u"13800138000"},
        {u"负数", u"-0.0025"},
        {u"中文", u"北京市, 朝阳区"},
        {u"引用数", u"6"},        // =A2*2
    };
    std::vector<qv::sheet::Sheet> read;
    for (const QString& file : {u"formulas.xls"_s, u"formulas.xlsx"_s}) {
        SCOPED_TRACE(file.toStdString());
        const auto book = qv::sheet::openWorkbook(sourceFile(u"tests/fixtures/sheets/"_s + file));
        EXPECT_EQ(book.sheetNames, (QStringList{u"客户"_s, u"第二页"_s}));
        const auto s = qv::sheet::readSheet(book, 0);
        ASSERT_TRUE(s);
        for (const auto& c : cells) {
            int column = -1;
            for (int i = 0; i <= s->lastColumn; ++i)
                if (s->cell(0, i) == QString::fromUtf16(c.title))
                    column = i;
            ASSERT_GE(column, 0) << QString::fromUtf16(c.title).toStdString();
            EXPECT_EQ(s->cell(1, column), QString::fromUtf16(c.text)) << QString::fromUtf16(c.title).toStdString();
        }
        const auto second = qv::sheet::readSheet(book, 1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->cell(1, 0), u"A001"_s);
        read.push_back(*s);
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].lastRow, read[1].lastRow);
    EXPECT_EQ(read[0].lastColumn, read[1].lastColumn);
    for (int r = 0; r <= read[0].lastRow; ++r)
        for (int c = 0; c <= read[0].lastColumn; ++c)
            EXPECT_EQ(read[0].cell(r, c), read[1].cell(r, c)) << r << "," << c;
}

// ---- CSV ----

TEST_F(SpreadsheetTest, CsvInUtf16AndUtf8WithMarkAndInGb18030)
{
    const QString text = u"供应商名称,备注\r\n\"华为, 深圳\",\"说\"\"好\"\"\r\n第二行\"\r\n中兴,\r\n"_s;
    QStringEncoder gb("GB18030");
    const QByteArray gbBytes = gb(text);
    writeFile(u"gb.csv"_s, gbBytes);
    writeFile(u"bom.csv"_s, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    writeFile(u"plain.csv"_s, text.toUtf8());
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    writeFile(u"le.csv"_s, QByteArray("\xFF\xFE") + QByteArray(le(text)));
    writeFile(u"be.csv"_s, QByteArray("\xFE\xFF") + QByteArray(be(text)));
    for (const QString& f : {u"gb.csv"_s, u"bom.csv"_s, u"plain.csv"_s, u"le.csv"_s, u"be.csv"_s}) {
        const auto book = qv::sheet::openWorkbook(path(f));
        const auto s = qv::sheet::readSheet(book, 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->cell(0, 0), u"供应商名称"_s) << f.toStdString();
        EXPECT_EQ(s->cell(1, 0), u"华为, 深圳"_s) << f.toStdString();
        EXPECT_EQ(s->cell(1, 1), u"说\"好\"\r\n第二行"_s) << f.toStdString();
        EXPECT_EQ(s->cell(2, 0), u"中兴"_s) << f.toStdString();
        EXPECT_EQ(s->lastRow, 2) << f.toStdString();
    }
}

// A UTF-8 file's cells are those of its decoded text, however its byte-order marks lie
// and whether or not its bytes are valid UTF-8 (a bad byte after a mark is replaced, one
// without a mark makes the file GB18030).
TEST_F(SpreadsheetTest, CsvCellsAreThoseOfTheDecodedText)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray body = QStringLiteral("名称,备注\r\n甲,\"说\"\"好\"\"\"\r\n").toUtf8();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"plain.csv", body},
        {"mark.csv", bom + body},
        {"twomarks.csv", bom + bom + body},
        {"threemarks.csv", bom + bom + bom + body},
        {"markincell.csv", body + bom + "乙," + bom + "\r\n"},
        {"markbad.csv", bom + body + "\xFF,x\r\n"},
        {"bad.csv", body + "\xC3,x\r\n"},
    };
    for (const auto& c : cases) {
        writeFile(QString::fromLatin1(c.name), c.bytes);
        const auto s = qv::sheet::readSheet(qv::sheet::openWorkbook(path(QString::fromLatin1(c.name))), 0);
        ASSERT_TRUE(s) << c.name;
        const auto rows = qv::sheet::parseCsv(qv::sheet::decodeCsvBytes(c.bytes));
        ASSERT_EQ(s->rows.size(), rows.size()) << c.name;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t k = 0; k < rows[r].size(); ++k)
                EXPECT_EQ(s->cell(int(r), int(k)), rows[r][k]) << c.name << " " << r << "," << k;
    }
}

// Fields in runs of plain text, quoted parts, doubled quotes and the three line ends.
TEST(CsvParse, FieldsQuotesAndLineEnds)
{
    using Rows = std::vector<std::vector<QString>>;
    const struct {
        QString text;
        Rows rows;
    } cases[] = {
        {u"a,b\r\nc,d\r\n"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {u"a\nb\rc"_s, {{u"a"_s}, {u"b"_s}, {u"c"_s}}},
        {u"\"x,\ny\",z"_s, {{u"x,\ny"_s, u"z"_s}}},
        {u"\"say \"\"hi\"\"\""_s, {{u"say \"hi\""_s}}},
        {u"ab\"c,\"d\"e"_s, {{u"ab\"c"_s, u"de"_s}}},    // a quote inside a field is text
        {u",,\r\n"_s, {{QString(), QString(), QString()}}},
        {u"\"\",\"\"\"\""_s, {{QString(), u"\""_s}}},
        {u"\"open, never closed"_s, {{u"open, never closed"_s}}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::sheet::parseCsv(c.text), c.rows) << c.text.toStdString();
        EXPECT_EQ(qv::sheet::parseCsvUtf8(c.text.toUtf8()), c.rows) << c.text.toStdString();
    }
}

// Cells read from UTF-8 bytes are the cells of the decoded text: characters of two,
// three and four bytes, a byte-order mark inside a cell, quotes around them.
TEST(CsvParse, Utf8BytesGiveTheCellsOfTheirText)
{
    const QString text = u"名称,\"备注, \"\"引号\"\"\"\r\n\uFEFF甲,é\U0001F600\n\"多\r\n行\",\u3000"_s;
    const auto rows = qv::sheet::parseCsv(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], u"\uFEFF甲"_s);
    EXPECT_EQ(qv::sheet::parseCsvUtf8(text.toUtf8()), rows);
}

// A text large enough to be read in two halves gives the rows of its records read
// one by one, also when a quoted field full of line breaks lies across its middle.
TEST(CsvParse, LargeTextReadsAsItsRecords)
{
    QStringList records{u"a,b\r\nc,d\r\n"_s, u"a\nb\rc\n"_s, u"\"x,\ny\",z\n"_s, u"\"say \"\"hi\"\"\"\r\n"_s,
                        u"ab\"c,\"d\"e\r\n"_s, u",,\r\n"_s, u"\"\",\"\"\"\"\n"_s};
    QStringList parts;
    for (int i = 0; parts.size() < 40000; ++i) {
        parts << records.at(i % records.size());
        parts << u"\"quoted %1,\r\nover lines\n\"\" \",%1\r\n"_s.arg(i);
    }
    QString across = u"\""_s;
    for (int i = 0; i < 20000; ++i)
        across += u"line %1,\r\n"_s.arg(i);
    parts.insert(parts.size() / 2, across + u"\",end\r\n"_s);
    std::vector<std::vector<QString>> expected;
    for (const QString& part : parts)
        for (auto& row : qv::sheet::parseCsv(part))
            expected.push_back(std::move(row));
    const QString text = parts.join(QString());
    ASSERT_GT(text.size(), 1 << 20);
    EXPECT_TRUE(qv::sheet::parseCsv(text) == expected);
    EXPECT_TRUE(qv::sheet::parseCsvUtf8(text.toUtf8()) == expected);
}

// Loading a sheet kept by the caller and loading one handed over give the same table:
// every row as wide as the titles, blank rows (also rows of blanks) skipped, each row
// with its number in the sheet.
TEST_F(SpreadsheetTest, ASheetHandedOverLoadsAsAKeptOne)
{
    writeFile(u"rows.csv"_s, QStringLiteral("名称,电话,地址,备注\r\n"
                                            "甲,1\r\n"
                                            ",,,\r\n"
                                            " \t, \u3000 ,\r\n"
                                            "乙,2,\"北京, 朝阳\",\r\n"
                                            "\r\n"
                                            ",,,丙\r\n")
                                 .toUtf8());
    const auto kept = qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"rows.csv"_s)), 0);
    ASSERT_TRUE(kept);
    const qv::sheet::SheetLoad fromKept = qv::sheet::loadSheetTable(*kept);
    auto handed = qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"rows.csv"_s)), 0);
    ASSERT_TRUE(handed);
    const qv::sheet::SheetLoad fromHanded = qv::sheet::loadSheetTable(std::move(*handed));
    const std::vector<qv::sheet::TableRow> rows{{u"甲"_s, u"1"_s, QString(), QString()},
                                        {u"乙"_s, u"2"_s, u"北京, 朝阳"_s, QString()},
                                        {QString(), QString(), QString(), u"丙"_s}};
    const std::vector<int> numbers{2, 5, 7};
    for (const auto* load : {&fromKept, &fromHanded}) {
        ASSERT_TRUE(load->loaded);
        EXPECT_EQ(load->table.titles, (QStringList{u"名称"_s, u"电话"_s, u"地址"_s, u"备注"_s}));
        EXPECT_EQ(load->table.rows, rows);
        EXPECT_EQ(load->table.sheetRowNumbers, numbers);
    }
    EXPECT_EQ(kept->cell(4, 2), u"北京, 朝阳"_s); // the kept sheet is as it was
}

// A CSV file loaded from its text, its cells decoded where they are read, loads as the
// sheet reader's load of the same file: the same refusals, titles, row numbers and
// cells, in each encoding; over written cases and over random texts of the characters
// that matter to the reader.
TEST_F(SpreadsheetTest, ACsvTableReadFromItsTextIsTheSheetReadersTable)
{
    const auto compare = [&](const QByteArray& bytes, const std::string& name) {
        SCOPED_TRACE(name);
        writeFile(u"t.csv"_s, bytes);
        const qv::sheet::Workbook book = qv::sheet::openWorkbook(path(u"t.csv"_s));
        std::optional<qv::sheet::SheetLoad> whole;
        QString wholeError;
        try {
            whole = qv::sheet::loadSheetTable(std::move(*qv::sheet::readSheet(book, 0)));
        } catch (const qv::sheet::SheetError& e) {
            wholeError = e.text();
        }
        std::optional<qv::sheet::SheetLoad> fromText;
        QString textError;
        try {
            fromText = qv::sheet::loadCsvTable(book);
            ASSERT_TRUE(fromText);
        } catch (const qv::sheet::SheetError& e) {
            textError = e.text();
        }
        ASSERT_EQ(textError, wholeError);
        if (!whole)
            return;
        EXPECT_EQ(fromText->problem, whole->problem);
        EXPECT_EQ(fromText->loaded, whole->loaded);
        EXPECT_EQ(fromText->warning, whole->warning);
        EXPECT_EQ(fromText->blankTitleColumns, whole->blankTitleColumns);
        EXPECT_EQ(fromText->repeatedTitle, whole->repeatedTitle);
        const qv::sheet::SheetTable& a = whole->table;
        const qv::sheet::SheetTable& b = fromText->table;
        EXPECT_EQ(b.titles, a.titles);
        ASSERT_EQ(b.sheetRowNumbers, a.sheetRowNumbers);
        QString scratch;
        for (int r = 0; r < a.rowCount(); ++r)
            for (int c = 0; c <= int(a.titles.size()); ++c) {
                EXPECT_EQ(b.cell(r, c), a.rows[size_t(r)].value(c)) << "row " << r << " column " << c;
                EXPECT_EQ(b.cellView(r, c, scratch), a.rows[size_t(r)].value(c)) << "row " << r << " column " << c;
                EXPECT_EQ(b.trimmedCellSize(r, c, scratch), a.rows[size_t(r)].value(c).trimmed().size())
                    << "row " << r << " column " << c;
            }
    };
    const QString written[] = {
        u"名称,电话,地址\r\n甲,\"1,2\",\"多\r\n行\"\r\n乙,\"\"\"引\"\"号\",\"收\"尾\"\r\n"_s,
        u"a,b\n\"x\ny\",\"\"\n\"\",z\r\r\n, \r\n \u3000,\t\nlast,\"unclosed\n"_s,
        u"a,b,,,\r\n1,,,,\r\n,,,,,,,\r\n\"\",2\r\n\"\"\"\",3"_s,
        u",b\r\n1,2\r\n"_s,
        u"a,a\r\n1,2\r\n"_s,
        u"a,b\r\n,\r\n \" \",\r\n"_s,
        u"\r\n\r\n"_s,
        u"\uFEFF前,\uFEFF\r\n\"\uFEFF引\",x\r\n"_s,
        u"t\r\n\"a\"\"\"b,\"\"c\r\n"_s,
    };
    QStringEncoder gb("GB18030");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    int k = 0;
    for (const QString& t : written) {
        const std::string n = "case " + std::to_string(k++);
        compare(t.toUtf8(), n + " UTF-8");
        compare(QByteArray("\xEF\xBB\xBF") + t.toUtf8(), n + " UTF-8 with a mark");
        compare(gb.encode(t), n + " GB18030");
        compare(QByteArray("\xFF\xFE") + QByteArray(utf16.encode(t)), n + " UTF-16");
    }
    // random texts of commas, quotes, line breaks, blanks and characters of one to four bytes
    const QString alphabet = u",,\"\"\r\n a中\u3000\U0001F600"_s;
    QRandomGenerator rng(20261216);
    for (int i = 0; i < 300; ++i) {
        QString t;
        const int length = int(rng.bounded(60));
        for (int j = 0; j < length; ++j) {
            const int at = int(rng.bounded(alphabet.size()));
            if (alphabet.at(at).isHighSurrogate())
                t += alphabet.mid(at, 2);
            else if (!alphabet.at(at).isLowSurrogate())
                t += alphabet.at(at);
        }
        compare(t.toUtf8(), "random " + std::to_string(i) + " UTF-8");
        if (i % 3 == 0)
            compare(gb.encode(t), "random " + std::to_string(i) + " GB18030");
    }
    // large texts, read and scanned in two halves: the middle on each character of a CR LF
    // record, and inside a quoted field full of line breaks; in each encoding
    for (int shift = 0; shift < 3; ++shift) {
        QString big = u"名称,电话,备注\r\n"_s + QString(shift, u'x') + u",,\r\n"_s;
        for (int i = 0; big.size() < 1200000; ++i)
            big += u"客户%1,\"13%2\",\"说 \"\"好\"\"\"\r\n"_s.arg(i % 1000, 9, 10, QLatin1Char('0')).arg(i, 9, 10, QLatin1Char('0'));
        const std::string n = "large, shifted by " + std::to_string(shift);
        compare(big.toUtf8(), n + " UTF-8");
        if (shift == 0) {
            compare(gb.encode(big), n + " GB18030");
            compare(QByteArray("\xFF\xFE") + QByteArray(utf16.encode(big)), n + " UTF-16");
        }
    }
    {
        QString across = u"a,b\r\n"_s;
        for (int i = 0; across.size() < 500000; ++i)
            across += u"%1,x\n"_s.arg(i);
        across += u"\"quoted"_s;
        for (int i = 0; i < 40000; ++i)
            across += u" line %1,\r\n"_s.arg(i);
        across += u"\",end\r\n"_s;
        for (int i = 0; i < 40000; ++i)
            across += u"%1,y\r\n"_s.arg(i);
        ASSERT_GT(across.toUtf8().size(), 1 << 20);
        compare(across.toUtf8(), "large, the middle quoted, UTF-8");
        compare(gb.encode(across), "large, the middle quoted, GB18030");
    }
    {
        // The bytes are tested as UTF-8 a piece at a time as they are read, in two halves
        // for a large file: characters of two to four bytes across every cut stay whole,
        // and one bad byte anywhere, the middle and the powers of two included, makes the
        // whole file no UTF-8.
        QString row = u"名"_s;
        for (int i = 0; i < 40; ++i)
            row += i % 3 == 0 ? u"中"_s : i % 3 == 1 ? u"\U0001F600"_s : u"é"_s;
        QString text = u"名称,备注\r\n"_s;
        while (text.size() < 700000)
            text += row + u","_s + row + u"\r\n"_s;
        const QByteArray utf8 = text.toUtf8();
        ASSERT_GT(utf8.size(), 1 << 20);
        for (int shift = 1; shift <= 3; ++shift)
            compare(QByteArray(shift, 'x') + utf8, "characters across the cuts, shifted by " + std::to_string(shift));
        const qsizetype middle = utf8.size() / 2;
        std::vector<qsizetype> at{0, 1};
        for (qsizetype d = -3; d <= 3; ++d)
            at.push_back(middle + d);
        for (const qsizetype power : {qsizetype(1) << 15, qsizetype(1) << 16, qsizetype(1) << 18})
            for (qsizetype d = -1; d <= 1; ++d)
                at.push_back(power + d);
        for (size_t i = 0; i < at.size(); ++i) {
            QByteArray bad = utf8;
            bad[at[i]] = i % 2 == 0 ? '\x80' : '\xFF'; // a lone continuation byte, a byte never in UTF-8
            compare(bad, "a bad byte at " + std::to_string(at[i]));
        }
        QByteArray small = utf8.left(200000);
        small[1 << 15] = '\xE4'; // a character's first byte, and no more of it
        small[(1 << 15) + 1] = 'x';
        compare(small, "a cut character in a small file");
        small = utf8.left(200000);
        small[0] = '\x80';
        compare(small, "a small file that begins with a lone continuation byte");
    }
    // the limits refuse alike
    writeFile(u"t.csv"_s, "a,b,c\r\n1,2,3\r\n4\r\n");
    qv::sheet::setLimits({.maxRows = 2});
    compare("a,b,c\r\n1,2,3\r\n4\r\n", "too many rows");
    qv::sheet::setLimits({.maxColumns = 2});
    compare("a,b,c\r\n1,2,3\r\n4\r\n", "too many columns");
}

// A file too large for the program's heap is read into room mapped of its own: every
// record, the first and the last, reads back, and so does room of each size about the
// point where the mapping begins.
TEST_F(SpreadsheetTest, AFileOfManyMegabytesReadsWhole)
{
    for (const size_t n : {size_t(1), (size_t(4) << 20) - 1, size_t(4) << 20, (size_t(5) << 20) + 3}) {
        qv::mem::LargeArray<char> room(n);
        ASSERT_EQ(room.size(), n);
        for (size_t i = 0; i < n; i += 4096)
            room[i] = char(i / 4096);
        room[n - 1] = 'z';
        qv::mem::LargeArray<char> moved = std::move(room);
        EXPECT_TRUE(room.empty());
        EXPECT_EQ(moved[n - 1], 'z');
        if (n > 4096) {
            EXPECT_EQ(moved[4096], char(1));
        }
        moved.setSize(n / 2);
        EXPECT_EQ(moved.size(), n / 2);
        moved.setSize(n + 10); // never past the room
        EXPECT_EQ(moved.size(), n);
    }
    QByteArray text = "名称,电话,备注\r\n";
    int rows = 0;
    for (; text.size() < (6 << 20); ++rows)
        text += u"客户%1,13%2,\"第%1行, 两句\"\r\n"_s.arg(rows).arg(rows, 9, 10, QLatin1Char('0')).toUtf8();
    writeFile(u"big.csv"_s, text);
    const std::optional<qv::sheet::SheetLoad> load = qv::sheet::loadCsvTable(qv::sheet::openWorkbook(path(u"big.csv"_s)));
    ASSERT_TRUE(load && load->loaded);
    const qv::sheet::SheetTable& t = load->table;
    ASSERT_EQ(t.rowCount(), rows);
    for (const int r : {0, rows / 2, rows - 1}) {
        EXPECT_EQ(t.cell(r, 0), u"客户%1"_s.arg(r));
        EXPECT_EQ(t.cell(r, 1), u"13%1"_s.arg(r, 9, 10, QLatin1Char('0')));
        EXPECT_EQ(t.cell(r, 2), u"第%1行, 两句"_s.arg(r));
    }
}

// Cells taken into memory (to be changed) and rows removed keep every other cell read
// from the text where it was.
TEST_F(SpreadsheetTest, ACsvTableChangesHeldCellsAndRemovesRows)
{
    writeFile(u"t.csv"_s, "a,b,c\r\n1,\"x,y\",0000\r\n2,,\r\n3,\"z\nw\",5\r\n");
    std::optional<qv::sheet::SheetLoad> load = qv::sheet::loadCsvTable(qv::sheet::openWorkbook(path(u"t.csv"_s)));
    ASSERT_TRUE(load && load->loaded);
    qv::sheet::SheetTable t = load->table;
    t.setCell(0, 2, QString());
    EXPECT_EQ(t.cell(0, 2), QString());
    EXPECT_EQ(t.cell(2, 2), u"5"_s);
    t.removeRows({false, true, false});
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 4}));
    EXPECT_EQ(t.cell(1, 0), u"3"_s);
    EXPECT_EQ(t.cell(1, 1), u"z\nw"_s);
    EXPECT_EQ(t.cell(1, 2), u"5"_s);
    EXPECT_EQ(t.cell(0, 1), u"x,y"_s);
    t.removeRow(0);
    EXPECT_EQ(t.cell(0, 1), u"z\nw"_s);
    EXPECT_EQ(load->table.cell(0, 2), u"0000"_s); // the loaded table is as it was
    qv::sheet::SheetTableModel model;
    model.setTable(t);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), u"z\nw"_s);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 4);
}

// A CSV file with control bytes is no text: refused, while tabs, form feeds and an
// end-of-file mark pass.
TEST_F(SpreadsheetTest, BinaryCsvIsRefused)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"nul.csv", QByteArray("a,b\r\n1,\0x\r\n", 12), true},
        {"control.csv", "a,b\r\n1,\x01\r\n", true},
        {"tabs.csv", "a,b\r\n1\t2,3\f\r\n\x1A", false},
        // far into a longer file, where the bytes are looked at in blocks
        {"late_nul.csv", QByteArray("a,b\r\n").repeated(300) + QByteArray(1, '\0') + QByteArray("c,d\r\n").repeated(300), true},
        {"late_control.csv", QByteArray("a,\tb\r\n").repeated(301) + "\x1F" + QByteArray("c\n").repeated(40), true},
        {"long.csv", QByteArray("a\t,b\f\r\n").repeated(500) + "\x1A", false},
        // after a UTF-16 mark the characters are looked at, not the bytes
        {"utf16.csv", QByteArray("\xFF\xFE" "a\0,\0b\0\r\0\n\0", 12), false},
        {"utf16_control.csv", QByteArray("\xFF\xFE" "a\0,\0\x01\0\r\0\n\0", 12), true},
        {"utf16_odd.csv", QByteArray("\xFE\xFF" "\0a\0,\0", 7), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QString::fromLatin1(c.name), c.bytes);
        QString error;
        try {
            qv::sheet::readSheet(qv::sheet::openWorkbook(path(QString::fromLatin1(c.name))), 0);
        } catch (const SheetError& e) {
            error = e.text();
        }
        EXPECT_EQ(!error.isEmpty(), c.refused) << error.toStdString();
    }
}

// What a refused load names, for the imports' own boxes.
TEST_F(SpreadsheetTest, SheetLoadSaysWhatFailed)
{
    using Problem = qv::sheet::SheetLoad::Problem;
    const struct {
        const char* name;
        QString text;
        Problem problem;
    } cases[] = {
        {"blank.csv", u"a,,b,\r\n1,2,3,4\r\n"_s, Problem::BlankTitles},
        {"twice.csv", u"a,b,a\r\n1,2,3\r\n"_s, Problem::RepeatedTitle},
        {"titles.csv", u"a,b\r\n,\r\n"_s, Problem::NoRows},
        {"fine.csv", u"a,b\r\n1,2\r\n"_s, Problem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QString::fromLatin1(c.name), c.text.toUtf8());
        const auto load =
            qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(QString::fromLatin1(c.name))), 0));
        EXPECT_EQ(load.problem, c.problem);
        EXPECT_EQ(load.loaded, c.problem == Problem::None);
    }
    writeFile(u"blank.csv"_s, "a,,b,\r\n1,2,3,4\r\n");
    const auto blank = qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"blank.csv"_s)), 0));
    EXPECT_EQ(blank.blankTitleColumns, (QList<int>{2, 4}));
    writeFile(u"twice.csv"_s, "a,b,a\r\n1,2,3\r\n");
    EXPECT_EQ(qv::sheet::loadSheetTable(*qv::sheet::readSheet(qv::sheet::openWorkbook(path(u"twice.csv"_s)), 0)).repeatedTitle,
              u"a"_s);
}

// ---- bad files ----

qint64 statusKb(const char* key)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Patches a field of the central directory entry of a part.
QByteArray patchCentral(QByteArray zip, const QByteArray& name, int offset, const QByteArray& bytes)
{
    qsizetype at = 0;
    while ((at = zip.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0) {
        const int nameLen = quint8(zip[at + 28]) | quint8(zip[at + 29]) << 8;
        if (zip.mid(at + 46, nameLen) == name) {
            zip.replace(at + offset, bytes.size(), bytes);
            return zip;
        }
        at += 4;
    }
    ADD_FAILURE() << "no entry " << name.constData();
    return zip;
}

QByteArray readAll(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(SpreadsheetTest, BadFilesGiveAClearErrorAndLoadNothing)
{
    const QString good = handMade();
    const QByteArray goodBytes = readAll(good);
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator rng(42);
    rng.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    // a real bomb: 64 MiB of zeros, above the lowered part limit below
    {
        Parts p = workbookParts(sheetXml({}));
        p[4].second = QByteArray(64 * 1024 * 1024, ' ') + p[4].second;
        writeZip(path(u"bomb.xlsx"_s), p);
    }
    writeZip(path(u"outside.xlsx"_s), workbookParts(sheetXml({}), {}, u"../../x"_s));
    writeZip(path(u"dotdot.xlsx"_s), workbookParts(sheetXml({}), {}, u"../x"_s));
    writeZip(path(u"absent.xlsx"_s), workbookParts(sheetXml({}), {}, u"/etc/passwd"_s));
    writeZip(path(u"malformed.xlsx"_s), workbookParts(u"<worksheet><sheetData><row><c><v>1</c></row>"_s));
    writeZip(path(u"dtd.xlsx"_s), workbookParts(u"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet/>"_s));
    writeZip(path(u"badshared.xlsx"_s), workbookParts(sheetXml(u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"_s), kShared));
    writeFile(u"random.xls"_s, random);
    writeFile(u"random.xlsx"_s, random);
    writeFile(u"empty.xlsx"_s, {});
    writeFile(u"truncated.xlsx"_s, goodBytes.left(goodBytes.size() / 2));
    writeFile(u"huge.xlsx"_s, patchCentral(goodBytes, "xl/worksheets/sheet1.xml", 24, QByteArray::fromHex("FEFFFFFF")));
    writeFile(u"locked.xlsx"_s, patchCentral(goodBytes, "xl/worksheets/sheet1.xml", 8, QByteArray::fromHex("0100")));
    {
        const QString n = u"EncryptedPackage"_s;
        QByteArray cfb = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0')
                         + QByteArray(reinterpret_cast<const char*>(n.utf16()), n.size() * 2) + QByteArray(1024, '\0');
        writeFile(u"encrypted.xlsx"_s, cfb);
        writeFile(u"encrypted.xls"_s, cfb);
    }

    qv::sheet::Limits l;
    l.partBytes = 16 * 1024 * 1024;
    qv::sheet::setLimits(l);
    QFile clear(u"/proc/self/clear_refs"_s); // the peak below is this test's own
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusKb("VmRSS:");

    const QStringList files{u"random.xls"_s,     u"random.xlsx"_s,   u"empty.xlsx"_s,     u"truncated.xlsx"_s,
                            u"huge.xlsx"_s,      u"bomb.xlsx"_s,     u"outside.xlsx"_s,   u"dotdot.xlsx"_s,
                            u"absent.xlsx"_s,    u"malformed.xlsx"_s, u"dtd.xlsx"_s,      u"badshared.xlsx"_s,
                            u"locked.xlsx"_s,    u"encrypted.xlsx"_s, u"encrypted.xls"_s};
    const QHash<QString, QString> expectedWord{
        {u"huge.xlsx"_s, u"超出"_s},     {u"bomb.xlsx"_s, u"超出"_s},       {u"outside.xlsx"_s, u"以外"_s},
        {u"locked.xlsx"_s, u"密码"_s},   {u"encrypted.xlsx"_s, u"密码"_s},   {u"encrypted.xls"_s, u"密码"_s},
        {u"malformed.xlsx"_s, u"格式错误"_s}, {u"dtd.xlsx"_s, u"格式错误"_s}, {u"badshared.xlsx"_s, u"格式错误"_s},
    };
    for (const QString& f : files) {
        std::optional<qv::sheet::Sheet> loaded;
        QString error;
        try {
            loaded = qv::sheet::readSheet(qv::sheet::openWorkbook(path(f)), 0);
        } catch (const SheetError& e) {
            error = e.text();
        }
        EXPECT_FALSE(loaded) << f.toStdString();
        EXPECT_FALSE(error.isEmpty()) << f.toStdString();
        EXPECT_TRUE(error.contains(expectedWord.value(f, u"Excel"_s))) << f.toStdString() << ": " << error.toStdString();
    }
    const qint64 peak = statusKb("VmHWM:");
    if (before > 0 && peak > 0) {
        EXPECT_LT(peak - before, 32 * 1024) << "kB above the start";
    }
}

// Damaged Excel 97 files: each refused with a sentence for the user, nothing loaded.
// The first is the file whose FORMAT record length was changed by one byte.
TEST_F(SpreadsheetTest, DamagedXlsFilesAreRefused)
{
    const QByteArray xlwt = readAll(sourceFile(u"tests/fixtures/import/customers.xls"_s));
    const QByteArray lo = readAll(sourceFile(u"tests/fixtures/sheets/formulas.xls"_s));
    ASSERT_FALSE(xlwt.isEmpty());
    ASSERT_FALSE(lo.isEmpty());
    const auto patched = [](QByteArray b, qsizetype at, const QByteArray& bytes) {
        return at < 0 ? QByteArray() : b.replace(at, bytes.size(), bytes);
    };
    const qsizetype format = xlwt.indexOf(QByteArray::fromHex("1E040C00"));
    // the first FAT entry (the workbook stream's first sector) pointing at itself
    const qsizetype fat = 512 * (1 + qsizetype(qFromLittleEndian<quint32>(xlwt.constData() + 0x4C)));
    const struct {
        const char* name;
        QByteArray bytes;
        QString word;
    } cases[] = {
        {"format-length-changed.xls", readAll(sourceFile(u"tests/fuzz/xls/format-length-changed.xls"_s)), u"Excel"_s},
        {"half.xls", lo.left(lo.size() / 2), u"Excel"_s},
        {"header-only.xls", lo.left(512), u"Excel"_s},
        {"loop.xls", patched(xlwt, fat, QByteArray::fromHex("00000000")), u"Excel"_s},
        {"filepass.xls", patched(xlwt, format, QByteArray::fromHex("2F00")), u"密码"_s},
        {"huge-sector-shift.xls", patched(lo, 0x1E, QByteArray::fromHex("1F00")), u"Excel"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        writeFile(QString::fromLatin1(c.name), c.bytes);
        std::optional<qv::sheet::Sheet> loaded;
        QString error;
        try {
            const auto book = qv::sheet::openWorkbook(path(QString::fromLatin1(c.name)));
            for (int i = 0; i < book.sheetNames.size(); ++i)
                loaded = qv::sheet::readSheet(book, i);
        } catch (const SheetError& e) {
            error = e.text();
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(error.contains(c.word)) << error.toStdString();
    }
}

TEST(SpreadsheetText, NumbersAndDates)
{
    EXPECT_EQ(qv::sheet::numberText(3), u"3"_s);
    // as the General format shows a number: 15 significant digits, no trailing zeros
    const struct {
        double d;
        const char16_t* text;
    } numbers[] = {
        {0.1 + 0.2, u"0.3"},          {1.0 / 3, u"0.333333333333333"}, {2.0 / 3, u"0.666666666666667"},
        {1e15, u"1E+15"},             {123456789012345.0, u"123456789012345"}, {1234567890123456789.0, u"1.23456789012346E+18"},
        {-0.0025, u"-0.0025"},        {0.0001, u"0.0001"},             {1e-7, u"1E-07"},
        {12.5, u"12.5"},              {-0.0, u"0"},                    {100, u"100"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(qv::sheet::numberText(n.d), QString::fromUtf16(n.text)) << n.d;
    EXPECT_EQ(qv::sheet::numberText(13800138000.0), u"13800138000"_s);
    EXPECT_EQ(qv::sheet::serialDateText(45292), u"2024-01-01"_s);
    EXPECT_EQ(qv::sheet::serialDateText(45292.75), u"2024-01-01 18:00:00"_s);
    EXPECT_EQ(qv::sheet::serialDateText(0, true), u"1904-01-01"_s);
    EXPECT_TRUE(qv::sheet::isDateFormat(14, {}));
    EXPECT_TRUE(qv::sheet::isDateFormat(170, u"yyyy\"年\"m\"月\""_s));
    EXPECT_FALSE(qv::sheet::isDateFormat(170, u"\"d\"0.00"_s));
    EXPECT_FALSE(qv::sheet::isDateFormat(170, u"[Red]0.00"_s));
    EXPECT_FALSE(qv::sheet::isDateFormat(0, {}));
}


// ---- number formats, date systems and other writers' workbooks ----

const QString kSheets = u"tests/fixtures/sheets/"_s;

// The same sheet of formats saved by LibreOffice (.xlsx, .xls), by Gnumeric (which
// numbers the formats it defines from 50, ids the built-in table gives to East Asian
// dates) and by Gnumeric as Excel 5.0/95 with its texts in code page 936. Each cell
// reads as its writer shows it; a number under a format of digits of its own keeps its
// value as the General format shows it ("#,##0 元" shows 0.3 as "0 元").
TEST(OtherWritersWorkbooks, NumberFormatsReadAsTheirWriterShowsThem)
{
    const struct {
        const char16_t* title;
        const char16_t* first;
        const char16_t* second;
    } columns[] = {
        {u"金额", u"0.3", u"12345.67"},              // #,##0 "元"
        {u"日期", u"2024-01-01", u"2024-03-02"},     // yyyy年m月d日
        {u"时长", u"26:30", u"0:45"},                // [h]:mm
        {u"时长秒", u"49:05:07", u"0:00:09"},        // [h]:mm:ss
        {u"时间", u"08:30:00", u"23:05:00"},         // hh:mm
        {u"真假", u"TRUE", u"FALSE"},
        {u"名称", u"北京烤鸭", u"Café ü"},
    };
    for (const char16_t* file : {u"formats.xlsx", u"formats.xls", u"formats-gnumeric.xls", u"formats-excel95.xls"}) {
        SCOPED_TRACE(QString::fromUtf16(file).toStdString());
        const auto book = qv::sheet::openWorkbook(sourceFile(kSheets + QString::fromUtf16(file)));
        EXPECT_EQ(book.sheetNames, QStringList{u"格式"_s});
        const auto s = qv::sheet::readSheet(book, 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->lastRow, 2);
        ASSERT_EQ(s->lastColumn, int(std::size(columns)) - 1);
        for (int c = 0; c <= s->lastColumn; ++c) {
            EXPECT_EQ(s->cell(0, c), QString::fromUtf16(columns[c].title));
            EXPECT_EQ(s->cell(1, c), QString::fromUtf16(columns[c].first)) << QString::fromUtf16(columns[c].title).toStdString();
            EXPECT_EQ(s->cell(2, c), QString::fromUtf16(columns[c].second)) << QString::fromUtf16(columns[c].title).toStdString();
        }
    }
}

// Serial dates as Excel counts them: in the 1900 system serial 1 is 1900-01-01 and 60
// the 1900-02-29 Excel has (Gnumeric shows these days so too); a time of day alone is a
// time in both systems, never a day of 1904.
TEST(OtherWritersWorkbooks, DatesOfBothSystemsAsExcelCountsThem)
{
    const struct {
        const char16_t* file;
        bool date1904;
        std::vector<const char16_t*> texts; // column 2 of rows 2...
    } books[] = {
        {u"dates1900.xls", false,
         {u"1900-01-01", u"1900-02-28", u"1900-02-29", u"1900-03-01", u"2024-01-01 12:00:00", u"08:30:00"}},
        {u"dates1904.xls", true, {u"08:30:00", u"2024-01-01", u"2024-01-01 18:00:00"}},
    };
    for (const auto& b : books) {
        SCOPED_TRACE(QString::fromUtf16(b.file).toStdString());
        const auto book = qv::sheet::openWorkbook(sourceFile(kSheets + QString::fromUtf16(b.file)));
        EXPECT_EQ(book.date1904, b.date1904);
        const auto s = qv::sheet::readSheet(book, 0);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->lastRow, int(b.texts.size()));
        for (size_t i = 0; i < b.texts.size(); ++i)
            EXPECT_EQ(s->cell(int(i) + 1, 1), QString::fromUtf16(b.texts[i])) << "row " << i + 2;
    }
}

// A format the workbook defines is read by its code, whatever its id; an id it does
// not define is a built-in format.
TEST(SpreadsheetText, FormatCodesDecideOverTheirIds)
{
    const struct {
        int id;
        const char16_t* code; // nullptr: not defined by the workbook
        double value;
        bool date1904;
        const char16_t* text;
    } cases[] = {
        {53, u"#,##0\" 元\"", 0.3, false, u"0.3"},
        {53, u"#,##0\" 元\"", 12345.67, false, u"12345.67"},
        {31, u"0.00", 45292, false, u"45292"},
        {58, u"0.00E+00", 1.5, false, u"1.5"},
        {27, u"[Red]#,##0;[Blue]-#,##0", -2, false, u"-2"},
        {31, nullptr, 45292, false, u"2024-01-01"},                       // yyyy年m月d日 of the Chinese locale
        {57, nullptr, 45292.5, false, u"2024-01-01 12:00:00"},
        {32, nullptr, 1.75, false, u"18:00:00"},                          // h时mm分: the time alone
        {14, nullptr, 1, false, u"1900-01-01"},
        {14, nullptr, 59, false, u"1900-02-28"},
        {14, nullptr, 60, false, u"1900-02-29"},
        {14, nullptr, 61, false, u"1900-03-01"},
        {14, nullptr, 0, true, u"1904-01-01"},
        {20, nullptr, 0.5, true, u"12:00:00"},                            // h:mm in a 1904 workbook
        {46, nullptr, 2.04521990740741, false, u"49:05:07"},              // [h]:mm:ss
        {170, u"yyyy\\年m\\月d\\日", 45353, false, u"2024-03-02"},
        {170, u"mmm", 45353, false, u"2024-03-02"},                        // a month alone is a date
        {170, u"mm:ss", 0.000104166666666667, false, u"00:00:09"},
        {170, u"[h]:mm", 1.10416666666667, false, u"26:30"},
        {170, u"[h]:mm", -1.10416666666667, false, u"-26:30"},
        {170, u"[mm]:ss", 0.0625, false, u"90:00"},
        {170, u"[h]\"时\"mm\"分\"", 1.5, false, u"36时00分"},
        {170, u"[ss].00", 0.0000578703703703704, false, u"05.00"},
        {170, u"\"TRUE\";\"TRUE\";\"FALSE\"", 1, false, u"TRUE"},
        {170, u"\"TRUE\";\"TRUE\";\"FALSE\"", 0, false, u"FALSE"},
        {170, u"\"是\";\"是\";\"否\"", 0, false, u"否"},
        {170, u"\"d\"0.00", 0.1, false, u"0.1"},
        {170, u"General", 0.25, false, u"0.25"},
        {0, nullptr, 45292, false, u"45292"},
    };
    for (const auto& c : cases) {
        const QString code = c.code ? QString::fromUtf16(c.code) : QString();
        const qv::sheet::CellFormat f = qv::sheet::cellFormat(c.id, code, c.code != nullptr);
        EXPECT_EQ(qv::sheet::formattedNumber(c.value, f, c.date1904), QString::fromUtf16(c.text))
            << c.id << " " << code.toStdString() << " " << c.value;
    }
    EXPECT_FALSE(qv::sheet::isDateFormat(53, u"#,##0\" 元\""_s));
    EXPECT_TRUE(qv::sheet::isDateFormat(31, {}));
    EXPECT_TRUE(qv::sheet::isDateFormat(170, u"[h]:mm"_s));
}

// ---- memory ----

struct BoundedRun {
    bool finished = false; // the child wrote its answer and ended
    QString answer;        // what the work said, or the exception that ended it
    qint64 peakKb = -1;    // the child's peak resident memory above its start
};


// Runs work in a child process whose address space may grow by at most budget bytes:
// a reader that reserves more than that meets std::bad_alloc there. The child's peak
// resident memory is measured from its start.
BoundedRun runBounded(qint64 budget, const std::function<QString()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const qint64 size = statusKb("VmSize:") * 1024;
        const rlimit limit{rlim_t(size + budget), rlim_t(size + budget)};
        setrlimit(RLIMIT_AS, &limit);
        {
            QFile clear(u"/proc/self/clear_refs"_s);
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5"); // the peak starts again from here
        }
        const qint64 before = statusKb("VmHWM:");
        QString answer;
        try {
            answer = work();
        } catch (const SheetError& e) {
            answer = u"SheetError: "_s + e.text();
        } catch (const std::bad_alloc&) {
            answer = u"bad_alloc"_s;
        } catch (const std::exception& e) {
            answer = u"exception: "_s + QString::fromUtf8(e.what());
        }
        const QByteArray out = QByteArray::number(statusKb("VmHWM:") - before) + '\n' + answer.toUtf8();
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        _exit(written == out.size() ? 0 : 1);
    }
    close(fds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    BoundedRun r;
    r.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const qsizetype nl = got.indexOf('\n');
    if (nl > 0) {
        r.peakKb = got.left(nl).toLongLong();
        r.answer = QString::fromUtf8(got.mid(nl + 1));
    }
    return r;
}

// What an import does with a workbook: the sheet read, then its table loaded.
QString importLoad(const QString& file)
{
    const auto book = qv::sheet::openWorkbook(file);
    auto s = qv::sheet::readSheet(book, 0);
    if (!s)
        return u"cancelled"_s;
    const int lastColumn = s->lastColumn;
    const int lastRow = s->lastRow;
    const QString far = s->cell(lastRow, lastColumn);
    const qv::sheet::SheetLoad load = qv::sheet::loadSheetTable(std::move(*s));
    return u"%1,%2,%3,%4"_s.arg(lastRow).arg(lastColumn).arg(far).arg(int(load.problem));
}

// Sheets whose rows each hold one cell in the last column Excel 2007 has: their
// memory follows the cells, not the columns (a row of 16384 empty cells each would
// be hundreds of megabytes), and the import meets its own message for the blank titles.
TEST_F(SpreadsheetTest, SparseSheetsTakeTheMemoryOfTheirCells)
{
    // xlwt's sparse sheet with its numbers moved from column 201 to column 16384
    QByteArray xls = readAll(sourceFile(kSheets + u"sparse.xls"_s));
    ASSERT_FALSE(xls.isEmpty());
    int moved = 0;
    for (qsizetype at = xls.indexOf(QByteArray::fromHex("03020E00")); at >= 0;
         at = xls.indexOf(QByteArray::fromHex("03020E00"), at + 4)) {
        if (qFromLittleEndian<quint16>(xls.constData() + at + 6) == 200) {
            qToLittleEndian<quint16>(16383, xls.data() + at + 6);
            ++moved;
        }
    }
    ASSERT_EQ(moved, 2000);
    writeFile(u"sparse.xls"_s, xls);
    QString rows = u"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>标题</t></is></c></row>"_s;
    for (int r = 2; r <= 2001; ++r)
        rows += u"<row r=\"%1\"><c r=\"XFD%1\"><v>%1.5</v></c></row>"_s.arg(r);
    writeZip(path(u"sparse.xlsx"_s), workbookParts(sheetXml(rows)));
    const struct {
        QString file;
        QString far;
    } files[] = {{u"sparse.xls"_s, u"2000.123456789"_s}, {u"sparse.xlsx"_s, u"2001.5"_s}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file.toStdString());
        const qint64 bytes = QFileInfo(path(f.file)).size();
        const BoundedRun run = runBounded(32 * bytes + 48 * 1024 * 1024, [&] { return importLoad(path(f.file)); });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.answer, u"2000,16383,%1,%2"_s.arg(f.far).arg(int(qv::sheet::SheetLoad::Problem::BlankTitles)));
        if (!qvtest::kProcessSizeTells) {
            std::cout << "[ memory   ] " << f.file.toStdString() << ": the peak is not checked under the sanitizers\n";
            continue;
        }
        EXPECT_LT(run.peakKb * 1024, 16 * bytes + 8 * 1024 * 1024) << "peak " << run.peakKb << " kB for " << bytes << " bytes";
        std::cout << "[ memory   ] " << f.file.toStdString() << ": " << bytes << " bytes, peak " << run.peakKb << " kB\n";
    }
}

// Thousands of titles over rows of one cell each: each row of the table holds the one
// cell it has, so a table as wide as a sheet may be loads in the memory of its cells.
TEST_F(SpreadsheetTest, ATableAsWideAsASheetHoldsOnlyItsCells)
{
    const struct {
        int titles;
        int rows;
    } cases[] = {{16384, 2000}, {16384, 200}, {20, 200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.titles) + " titles, " + std::to_string(c.rows) + " rows");
        qv::sheet::Sheet s;
        s.rows.push_back({0, {}, {}});
        for (int t = 0; t < c.titles; ++t) {
            s.rows[0].texts.push_back(u"T"_s + QString::number(t));
            s.rows[0].columns.push_back(t);
        }
        for (int r = 1; r <= c.rows; ++r)
            s.rows.push_back({r, {u"x"_s}, {c.titles - 1}});
        s.lastRow = c.rows;
        s.lastColumn = c.titles - 1;
        const qv::sheet::SheetLoad load = qv::sheet::loadSheetTable(s);
        ASSERT_TRUE(load.loaded) << load.warning.toStdString();
        EXPECT_EQ(load.problem, qv::sheet::SheetLoad::Problem::None);
        ASSERT_EQ(load.table.rowCount(), c.rows);
        EXPECT_EQ(load.table.cellsHeld(), c.rows);
        EXPECT_EQ(load.table.cell(c.rows - 1, c.titles - 1), u"x"_s);
        EXPECT_EQ(load.table.cell(c.rows - 1, 0), QString());
    }
}

// The letters of a column counted from 0 ("A", "Z", "AA", ...).
QString sheetColumnLetters(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// A workbook of ordinary size whose titles run far wider than its rows: 256 titles
// over 20,000 rows of three numbers each. It is read, and the table holds the cells
// the rows have, in memory in proportion to them.
TEST_F(SpreadsheetTest, AWideSparseWorkbookIsReadInTheMemoryOfItsCells)
{
    constexpr int kTitles = 256, kRows = 20000;
    const int used[] = {0, 127, kTitles - 1};
    QString xml;
    xml.reserve(12 * 1024 * 1024);
    xml += u"<row r=\"1\">"_s;
    for (int c = 0; c < kTitles; ++c)
        xml += u"<c r=\"%1\" t=\"inlineStr\"><is><t>标题%2</t></is></c>"_s.arg(sheetColumnLetters(c) + u"1"_s).arg(c + 1);
    xml += u"</row>"_s;
    for (int r = 2; r <= kRows + 1; ++r) {
        xml += u"<row r=\"%1\">"_s.arg(r);
        for (const int c : used)
            xml += u"<c r=\"%1%2\"><v>%3</v></c>"_s.arg(sheetColumnLetters(c)).arg(r).arg(r * 10 + c);
        xml += u"</row>"_s;
    }
    writeZip(path(u"wide.xlsx"_s), workbookParts(sheetXml(xml)));
    const qint64 bytes = QFileInfo(path(u"wide.xlsx"_s)).size();
    const BoundedRun run = runBounded(1024LL * 1024 * 1024, [&] {
        const auto book = qv::sheet::openWorkbook(path(u"wide.xlsx"_s));
        auto s = qv::sheet::readSheet(book, 0);
        if (!s)
            return u"cancelled"_s;
        const qv::sheet::SheetLoad load = qv::sheet::loadSheetTable(std::move(*s));
        const qv::sheet::SheetTable& t = load.table;
        return u"%1,%2,%3,%4,%5,%6"_s.arg(int(load.problem))
            .arg(t.titles.size())
            .arg(t.rowCount())
            .arg(t.cellsHeld())
            .arg(t.rowCount() > 0 ? t.cell(t.rowCount() - 1, kTitles - 1) : QString())
            .arg(t.rowCount() > 0 && t.cell(t.rowCount() - 1, 1).isEmpty() ? u"true"_s : u"false"_s);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.answer, u"%1,%2,%3,%4,%5,true"_s.arg(int(qv::sheet::SheetLoad::Problem::None))
                              .arg(kTitles)
                              .arg(kRows)
                              .arg(3 * kRows)
                              .arg((kRows + 1) * 10 + kTitles - 1));
    if (!qvtest::kProcessSizeTells) {
        std::cout << "[ memory   ] wide.xlsx: the peak is not checked under the sanitizers\n";
        return;
    }
    // a place under every title in each row alone would take above 120 MB
    EXPECT_LT(run.peakKb, 48 * 1024) << "peak " << run.peakKb << " kB";
    std::cout << "[ memory   ] wide.xlsx: " << bytes << " bytes, " << 3 * kRows << " cells, peak " << run.peakKb
              << " kB\n";
}

// A compound file whose every sector is a table of sectors, and whose directory chain
// runs on through them far past the file's end: refused as damaged without reserving
// what the chain would name (128 times the file).
TEST_F(SpreadsheetTest, AChainPastTheFilesEndReservesNothing)
{
    constexpr quint32 kSectors = 4096; // 2 MiB
    constexpr quint32 kDifat = 32;     // sectors listing the tables beyond the header's 109
    constexpr quint32 kFat = kSectors - kDifat;
    QByteArray f(qsizetype(kSectors + 1) * 512, '\0');
    char* h = f.data();
    std::memcpy(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    qToLittleEndian<quint16>(0x3E, h + 0x18);
    qToLittleEndian<quint16>(3, h + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, h + 0x1C);
    qToLittleEndian<quint16>(9, h + 0x1E);
    qToLittleEndian<quint16>(6, h + 0x20);
    qToLittleEndian<quint32>(kFat, h + 0x2C);
    qToLittleEndian<quint32>(0, h + 0x30); // the directory starts at sector 0
    qToLittleEndian<quint32>(4096, h + 0x38);
    qToLittleEndian<quint32>(0xFFFFFFFE, h + 0x3C);
    qToLittleEndian<quint32>(kFat, h + 0x44); // the first sector listing tables
    qToLittleEndian<quint32>(kDifat, h + 0x48);
    for (quint32 i = 0; i < 109; ++i)
        qToLittleEndian<quint32>(i, h + 0x4C + i * 4);
    quint32 next = 109;
    for (quint32 d = 0; d < kDifat; ++d) {
        char* s = f.data() + qsizetype(kFat + d + 1) * 512;
        for (quint32 i = 0; i < 127; ++i)
            qToLittleEndian<quint32>(next < kFat ? next++ : 0xFFFFFFFF, s + i * 4);
        qToLittleEndian<quint32>(d + 1 < kDifat ? kFat + d + 1 : 0xFFFFFFFE, s + 127 * 4);
    }
    // every entry of the tables leads to the next sector, through 128 times the file
    for (quint32 e = 0; e < kFat * 128; ++e)
        qToLittleEndian<quint32>(e + 1 < kFat * 128 ? e + 1 : 0xFFFFFFFE, f.data() + 512 + qsizetype(e) * 4);
    writeFile(u"chain.xls"_s, f);
    const BoundedRun run = runBounded(32 * f.size() + 48 * 1024 * 1024, [&] {
        const auto book = qv::sheet::openWorkbook(path(u"chain.xls"_s));
        return u"opened "_s + book.sheetNames.join(u',');
    });
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.answer.startsWith(u"SheetError: "_s)) << run.answer.toStdString();
    EXPECT_TRUE(run.answer.contains(u"Excel"_s)) << run.answer.toStdString();
}

} // namespace

// A workbook whose zip listing breaks off part-way is refused, and the archive the
// reader had opened is closed again: a shop that tries a damaged file again and
// again keeps its file handles.
TEST(DamagedWorkbooks, ARefusedListingLeavesNoFileOpen)
{
    const QString damaged = sourceFile(u"tests/fuzz/xlsx/damaged-listing.xlsx"_s);
    ASSERT_TRUE(QFile::exists(damaged));
    const auto openFiles = [] { return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = openFiles();
    for (int i = 0; i < 20; ++i) {
        try {
            (void)qv::sheet::openWorkbook(damaged);
            ADD_FAILURE() << "the damaged workbook was opened";
        } catch (const SheetError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
    EXPECT_LE(openFiles(), before);
}
