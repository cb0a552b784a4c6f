// Exports of a grid: every row of its statement, the shown columns, read back
// from each kind of file (.xls through freexl, .xlsx through a small reader).
#include <sys/stat.h>
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "TestKit.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QXmlStreamReader>
#include <freexl.h>
#include "Spreadsheet.h"

// Readable cells in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace Qt::Literals::StringLiterals;
using qv::grid::Column;
using qv::grid::GridView;
using Table = QList<QStringList>;

namespace {

const QStringList kAwkward{u"plain"_s, u"comma, inside"_s, u"say \"hi\""_s, u"two\r\nlines"_s, u"<b>&amp;</b>"_s,
                           u"中文，逗号"_s};

class GridExportTest : public qvtest::ProgramFolderTest {
public:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"x"_s, path(u"x.db"_s), true, &error)) << error.toStdString();
        qv::db::run(db(), u"create table t (id INTEGER PRIMARY KEY, name TEXT, tel TEXT, amount REAL)"_s);
        for (int i = 0; i < kAwkward.size(); ++i)
            qv::db::run(db(), u"insert into t values (?, ?, ?, ?)"_s, {i + 1, kAwkward.at(i), u"1380000000%1"_s.arg(i), i * 1.25});
        grid = std::make_unique<GridView>(nullptr, "DBGE_list");
        Column number;
        number.rowNumber = true;
        number.caption = u"序号"_s;
        Column amount{u"amount"_s, u"金额"_s};
        amount.decimals = 2;
        grid->model()->setColumns({number, {u"name"_s, u"姓名"_s}, {u"tel"_s, u"手机号码"_s}, amount});
        grid->model()->setKeyField(u"id"_s);
        grid->model()->setPageSize(2); // most rows are not read before the export
        grid->model()->setQuery(db(), u"select id, name, tel, amount from t"_s);
        grid->applyColumns();
    }
    void TearDown() override
    {
        grid.reset();
        QSqlDatabase::database(u"x"_s, false).close();
        QSqlDatabase::removeDatabase(u"x"_s);
        ProgramFolderTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(u"x"_s, false); }

    Table expected(bool withTel = true) const
    {
        Table t;
        t.append(withTel ? QStringList{u"序号"_s, u"姓名"_s, u"手机号码"_s, u"金额"_s}
                         : QStringList{u"序号"_s, u"姓名"_s, u"金额"_s});
        for (int i = 0; i < kAwkward.size(); ++i) {
            QStringList r{QString::number(i + 1), kAwkward.at(i)};
            if (withTel)
                r.append(u"1380000000%1"_s.arg(i));
            r.append(QString::number(i * 1.25, 'f', 2));
            t.append(r);
        }
        return t;
    }
    bool exportTo(const QString& file, const QStringList& excluded = {})
    {
        return qv::grid::exportRows(*grid->model(), qv::grid::shownColumns(*grid, excluded), path(file));
    }

    std::unique_ptr<GridView> grid;
};

// RFC 4180 reader.
Table readCsv(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Table rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

QString number(double d) { return d == int(d) ? QString::number(int(d)) : QString::number(d, 'f', 2); }

// Spreadsheets hold numbers, not their shown text: "5.00" and 5 are the same cell.
Table numbersAsValues(Table t)
{
    for (QStringList& row : t)
        for (QString& cell : row) {
            bool ok = false;
            const double d = cell.toDouble(&ok);
            if (ok && !cell.startsWith(u"138"_s))
                cell = number(d);
        }
    return t;
}

// Every sheet of an .xls file through freexl, numbers written as the grid shows them.
QList<Table> readXls(const QString& file)
{
    QList<Table> sheets;
    const void* h = nullptr;
    if (freexl_open(QFile::encodeName(file).constData(), &h) != FREEXL_OK) {
        freexl_close(h);
        ADD_FAILURE() << "freexl cannot open the file";
        return sheets;
    }
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int s = 0; s < count; ++s) {
        freexl_select_active_worksheet(h, quint16(s));
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        Table t;
        for (unsigned int r = 0; r < rows; ++r) {
            QStringList line;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                    line.append(u"?"_s);
                    continue;
                }
                switch (v.type) {
                case FREEXL_CELL_INT:
                    line.append(QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    line.append(number(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    line.append(QString::fromUtf8(v.value.text_value));
                    break;
                default:
                    line.append(QString());
                }
            }
            t.append(line);
        }
        sheets.append(t);
    }
    freexl_close(h);
    return sheets;
}

// The first sheet of an .xlsx file, through the program's spreadsheet reader.
Table readXlsx(const QString& file)
{
    Table t;
    try {
        const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(file), 0);
        for (int r = 0; sheet && r <= sheet->lastRow; ++r) {
            QStringList row;
            for (int c = 0; c <= sheet->lastColumn; ++c)
                row.append(sheet->cell(r, c));
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
            t.append(row);
        }
    } catch (const qv::sheet::SheetError& e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    return t;
}

TEST_F(GridExportTest, CsvKeepsQuotesCommasAndLineBreaks)
{
    ASSERT_TRUE(exportTo(u"out.csv"_s));
    QFile f(path(u"out.csv"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("\"say \"\"hi\"\"\""));
    EXPECT_EQ(readCsv(QString::fromUtf8(bytes)), expected());
    EXPECT_EQ(qv::grid::csvField(u"a\"b"_s), u"\"a\"\"b\""_s);
    EXPECT_EQ(qv::grid::csvField(u"ab"_s), u"ab"_s);
}

struct CsvCase {
    const char16_t* text;
    const char16_t* written;
};

class CsvFormulaText : public ::testing::TestWithParam<CsvCase> {};

// Text that reached the list from an import must never run as a formula in the
// spreadsheet program that opens the export; numbers stay numbers.
TEST_P(CsvFormulaText, IsWrittenAsText)
{
    EXPECT_EQ(qv::grid::csvField(QString::fromUtf16(GetParam().text)), QString::fromUtf16(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CsvFormulaText,
    ::testing::Values(CsvCase{u"=HYPERLINK(\"http://x\",\"点我\")", u"\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\""},
                      CsvCase{u"=1+2", u"\"'=1+2\""}, CsvCase{u"+cmd|' /C calc'!A0", u"\"'+cmd|' /C calc'!A0\""},
                      CsvCase{u"-2+3", u"\"'-2+3\""}, CsvCase{u"@SUM(A1:A9)", u"\"'@SUM(A1:A9)\""},
                      CsvCase{u"\t=1", u"\"'\t=1\""}, CsvCase{u"\r=1", u"\"'\r=1\""}, CsvCase{u"-", u"\"'-\""},
                      CsvCase{u"-12.50", u"-12.50"}, CsvCase{u"+3", u"+3"}, CsvCase{u"-.5", u"-.5"},
                      CsvCase{u"-1e3", u"-1e3"}, CsvCase{u"12.50", u"12.50"}, CsvCase{u"a=1", u"a=1"},
                      CsvCase{u"", u""}));

TEST_F(GridExportTest, XlsReadsBackThroughFreexl)
{
    ASSERT_TRUE(exportTo(u"out.xls"_s));
    const QList<Table> sheets = readXls(path(u"out.xls"_s));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(numbersAsValues(sheets.at(0)), numbersAsValues(expected()));
}

TEST_F(GridExportTest, XlsxReadsBackThroughItsXml)
{
    ASSERT_TRUE(exportTo(u"out.xlsx"_s));
    EXPECT_EQ(numbersAsValues(readXlsx(path(u"out.xlsx"_s))), numbersAsValues(expected()));
}

TEST_F(GridExportTest, TextAndHtmlKinds)
{
    ASSERT_TRUE(exportTo(u"out.txt"_s));
    QFile t(path(u"out.txt"_s));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(t.readAll()).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(4), u"4\ttwo  lines\t13800000003\t3.75"_s);
    ASSERT_TRUE(exportTo(u"out.htm"_s));
    QFile h(path(u"out.htm"_s));
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(html.contains(u"<td>&lt;b&gt;&amp;amp;&lt;/b&gt;</td>"_s));
    EXPECT_TRUE(html.contains(u"<th>姓名</th>"_s));
    EXPECT_FALSE(html.contains(u"<b>"_s));
}

// A value from an import that a spreadsheet would run is written as text by the
// tab-separated export as by the CSV export: an apostrophe before it.
TEST_F(GridExportTest, TxtWritesFormulasAsTextAsTheCsvDoes)
{
    const QString attack = u"=cmd|' /C calc'!A0"_s;
    qv::db::run(db(), u"insert into t values (?, ?, ?, ?)"_s, {100, attack, u"@SUM(A1:A9)"_s, -2.5});
    grid->model()->setQuery(db(), u"select id, name, tel, amount from t"_s);
    ASSERT_TRUE(exportTo(u"f.txt"_s));
    ASSERT_TRUE(exportTo(u"f.csv"_s));
    QFile t(path(u"f.txt"_s));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(t.readAll()).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    EXPECT_EQ(lines.constLast(), u"7\t'=cmd|' /C calc'!A0\t'@SUM(A1:A9)\t-2.50"_s);
    QFile c(path(u"f.csv"_s));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(c.readAll()).contains(u"\"'=cmd|' /C calc'!A0\",\"'@SUM(A1:A9)\",-2.50"_s));
    // every case of the CSV table: the same apostrophe, or none
    for (const char16_t* text : {u"=1+2", u"+cmd|' /C calc'!A0", u"-2+3", u"@SUM(A1:A9)", u"-", u"-12.50", u"+3", u"a=1"})
        EXPECT_EQ(qv::grid::runsAsFormula(QString::fromUtf16(text)), qv::grid::csvField(QString::fromUtf16(text)).startsWith(u"\"'"_s))
            << QString::fromUtf16(text).toStdString();
}

// A text beginning with a quote would be read by a spreadsheet as a quoted field, a
// formula between the quotes then running: the .txt export writes it quoted, its quotes
// doubled, so that the field reads back as the text it was.
TEST_F(GridExportTest, TxtQuotesATextThatBeginsWithAQuote)
{
    const struct {
        const char16_t* text;
        const char16_t* field;
    } cases[] = {
        {u"\"=cmd|' /C calc'!A0\"", u"\"\"\"=cmd|' /C calc'!A0\"\"\""},
        {u"\"=1+2", u"\"\"\"=1+2\""},
        {u"\"引号\"", u"\"\"\"引号\"\"\""},
        {u"a\"b", u"a\"b"},
        {u"=1+2", u"'=1+2"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(qv::grid::txtField(text), QString::fromUtf16(c.field));
        qv::db::run(db(), u"delete from t"_s);
        qv::db::run(db(), u"insert into t values (?, ?, ?, ?)"_s, {1, text, u"x"_s, 1.5});
        grid->model()->setQuery(db(), u"select id, name, tel, amount from t"_s);
        ASSERT_TRUE(exportTo(u"q.txt"_s));
        QFile t(path(u"q.txt"_s));
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(t.readAll()).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        const QStringList fields = lines.at(1).split(u'\t');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields.at(1), QString::fromUtf16(c.field));
        // as a spreadsheet reads the field: a quoted one unquoted, its doubled quotes single
        QString read = fields.at(1);
        if (read.startsWith(u'"') && read.endsWith(u'"') && read.size() >= 2)
            read = read.mid(1, read.size() - 2).replace(u"\"\""_s, u"\""_s);
        EXPECT_FALSE(qv::grid::runsAsFormula(read)) << read.toStdString();
        EXPECT_TRUE(read == text || read == u'\'' + text) << read.toStdString();
    }
}

TEST_F(GridExportTest, ShownOrderAndExcludedFieldsInEveryKind)
{
    QHeaderView* h = grid->view()->horizontalHeader();
    h->moveSection(h->visualIndex(3), 1); // amount second
    const QList<Column> cols = qv::grid::shownColumns(*grid, {u"TEL"_s});
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols.at(1).field, u"amount"_s);
    h->moveSection(1, 3);
    for (const QString& file : {u"l.csv"_s, u"l.txt"_s, u"l.htm"_s, u"l.xls"_s, u"l.xlsx"_s}) {
        ASSERT_TRUE(exportTo(file, {u"tel"_s}));
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        if (file.endsWith(u".xls"_s)) {
            EXPECT_EQ(numbersAsValues(readXls(path(file)).value(0)), numbersAsValues(expected(false))) << file.toStdString();
        } else if (file.endsWith(u".xlsx"_s)) {
            EXPECT_EQ(numbersAsValues(readXlsx(path(file))), numbersAsValues(expected(false))) << file.toStdString();
        } else {
            EXPECT_FALSE(all.contains("1380000000")) << file.toStdString();
            EXPECT_FALSE(all.contains(QString(u"手机号码"_s).toUtf8())) << file.toStdString();
        }
    }
}

TEST_F(GridExportTest, TextCellsAndTheValueHookInEveryKind)
{
    qv::grid::ExportOptions o;
    o.sheetName = u"客户资料"_s;
    o.textFields = {u"amount"_s}; // a number column kept as its shown text
    o.value = [](const qv::grid::Row& r, const Column& c) -> std::optional<QString> {
        if (c.field == u"name"_s)
            return u"N:"_s + r.value(u"name"_s).toString();
        return std::nullopt;
    };
    const QList<Column> cols = qv::grid::shownColumns(*grid);
    for (const QString& file : {u"o.xls"_s, u"o.xlsx"_s, u"o.csv"_s})
        ASSERT_TRUE(qv::grid::exportRows(*grid->model(), cols, path(file), {}, o)) << file.toStdString();
    for (const Table& t : {readXls(path(u"o.xls"_s)).value(0), readXlsx(path(u"o.xlsx"_s))}) {
        ASSERT_GE(t.size(), 3);
        EXPECT_EQ(t.at(1).value(1), u"N:plain"_s);
        EXPECT_EQ(t.at(1).value(3), u"0.00"_s); // a number would read back as "0"
        EXPECT_EQ(t.at(2).value(3), u"1.25"_s);
    }
    QFile csv(path(u"o.csv"_s));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(u"N:plain"_s));
}

TEST_F(GridExportTest, CancelLeavesNoFile)
{
    for (const QString& file : {u"c.csv"_s, u"c.xls"_s, u"c.xlsx"_s}) {
        int calls = 0;
        const bool done = qv::grid::exportRows(*grid->model(), qv::grid::shownColumns(*grid), path(file),
                                               [&](int, int) { return ++calls > 1; });
        EXPECT_FALSE(done);
        EXPECT_FALSE(QFile::exists(path(file))) << file.toStdString();
        EXPECT_FALSE(QFile::exists(path(file) + u".part"_s));
    }
    EXPECT_THROW(exportTo(u"x.doc"_s), qv::grid::ExportError);
}

TEST_F(GridExportTest, XlsStartsANewSheetPast65536Rows)
{
    qv::db::run(db(), u"create table big (id INTEGER PRIMARY KEY)"_s);
    qv::db::run(db(), u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 65540) "
                      u"insert into big select i from n"_s);
    GridView g(nullptr, "DBGE_big");
    g.model()->setColumns({{u"id"_s, u"编号"_s}});
    g.model()->setKeyField(u"id"_s);
    g.model()->setQuery(db(), u"select id from big"_s);
    ASSERT_TRUE(qv::grid::exportRows(*g.model(), qv::grid::shownColumns(g), path(u"big.xls"_s)));
    const QList<Table> sheets = readXls(path(u"big.xls"_s));
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).size(), qv::grid::kXlsRowsPerSheet);
    EXPECT_EQ(sheets.at(0).last(), QStringList{u"65535"_s});
    EXPECT_EQ(sheets.at(1).size(), 6); // titles and the last five rows
    EXPECT_EQ(sheets.at(1).first(), QStringList{u"编号"_s});
    EXPECT_EQ(sheets.at(1).last(), QStringList{u"65540"_s});
}

} // namespace

#include "GridPrint.h"
#include "PdfText.h"

#include <QPrinter>

namespace {

TEST_F(GridExportTest, PrintsEveryRowIntoAPdfWithATitle)
{
    qv::db::run(db(), u"with recursive n(i) as (select 100 union all select i + 1 from n where i < 400) "
                      u"insert into t select i, 'n' || i, '', i from n"_s);
    grid->model()->reload();
    ASSERT_TRUE(qv::grid::printToPdf(*grid->model(), qv::grid::shownColumns(*grid), u"客户资料"_s, path(u"l.pdf"_s)));
    QFile f(path(u"l.pdf"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 5);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(u"stop.pdf"_s));
    EXPECT_EQ(qv::grid::printRows(*grid->model(), qv::grid::shownColumns(*grid), u"t"_s, printer,
                                  [](int, int) { return false; }),
              0);
}

TEST_F(GridExportTest, OnlyThePagesChosenAreDrawnEachWithItsNumberInTheWholeList)
{
    qv::db::run(db(), u"with recursive n(i) as (select 100 union all select i + 1 from n where i < 400) "
                      u"insert into t select i, 'n' || i, '', i from n"_s);
    grid->model()->reload();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(u"all.pdf"_s));
    const int pages = qv::grid::printRows(*grid->model(), qv::grid::shownColumns(*grid), u"客户资料"_s, printer);
    ASSERT_GE(pages, 4);
    const qvtest::PdfText all = qvtest::readPdf(path(u"all.pdf"_s));
    ASSERT_EQ(all.pages.size(), pages);
    const struct {
        const char* name;
        QList<int> wanted; // numbered from 1
    } cases[] = {{"the second", {2}}, {"the first and the last", {1, pages}}, {"the even ones", {2, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer.setOutputFileName(path(u"part.pdf"_s));
        EXPECT_EQ(qv::grid::printRows(*grid->model(), qv::grid::shownColumns(*grid), u"客户资料"_s, printer, {}, {},
                                      [&](int page) { return c.wanted.contains(page); }),
                  pages); // the pages of the whole list
        const qvtest::PdfText part = qvtest::readPdf(path(u"part.pdf"_s));
        ASSERT_EQ(part.pages.size(), c.wanted.size());
        for (int i = 0; i < c.wanted.size(); ++i)
            EXPECT_EQ(part.pageText(i), all.pageText(c.wanted.at(i) - 1)) << "page " << c.wanted.at(i);
    }
}

} // namespace

namespace {

// Exports hold customer data: a new file is the user's alone whatever the umask,
// a file it replaces keeps its mode.
TEST_F(GridExportTest, ExportedFilesAreTheUsersAlone)
{
    const auto mode = [this](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(path(file)).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t old = ::umask(022);
    for (const QString& file : {u"a.csv"_s, u"a.txt"_s, u"a.htm"_s, u"a.xlsx"_s, u"a.xls"_s}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(exportTo(file));
        EXPECT_EQ(mode(file), 0600);
        ASSERT_EQ(::chmod(QFile::encodeName(path(file)).constData(), 0640), 0);
        ASSERT_TRUE(exportTo(file));
        EXPECT_EQ(mode(file), 0640);
    }
    ::umask(old);
}

} // namespace

// A wide list printed from its preview on the office printer's queue of a private
// cupsd, whose driver cannot print on 6 mm at each end of the paper: the dialog's
// page range with odd pages prints the pages the dialog shows, every column inside
// the printable area; a choice that leaves no page is a box of its own.
#include "PrintOutput.h"
#include "PrintTemplate.h"
#include "PrivateCups.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <iostream>

namespace {

TEST(ListRealPrintOnOffice, TheDialogsOddPagesInsideThePrintableAreaOrABoxOfTheirOwn)
{
    qvtest::PrivateCups cups;
    if (const QString why = cups.start(qvtest::PrivateCups::Default::Office); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"GridExportTest.DISABLED_AWideListOnTheOfficePrinter"_s, &out)) << out.toStdString();
    // pages 2-5 and odd pages: one job; page 4 alone and odd pages: the box, no job
    const QRegularExpressionMatch first = QRegularExpression(u"print 1 box \\[([^\\]]*)\\] preview (open|closed)"_s).match(out);
    const QRegularExpressionMatch second = QRegularExpression(u"print 2 box \\[([^\\]]*)\\] preview (open|closed)"_s).match(out);
    ASSERT_TRUE(first.hasMatch() && second.hasMatch()) << out.toStdString();
    EXPECT_EQ(first.captured(1).toStdString(), "");
    EXPECT_EQ(first.captured(2), u"closed"_s);
    EXPECT_EQ(second.captured(1).toStdString(), qv::print::noChosenPagesText().toStdString());
    EXPECT_EQ(second.captured(2), u"open"_s);
    ASSERT_TRUE(cups.waitForJobs(1)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    const QString options = cups.jobOptions(jobs.at(0));
    EXPECT_EQ(cups.driverSheetProblem(jobs.at(0), QSizeF(297, 210), 2).toStdString(), "") << options.toStdString();
    EXPECT_FALSE(options.contains(u"page-set="_s)) << options.toStdString();
    const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(0));
    ASSERT_EQ(pdf.pages.size(), 2);
    // the list lies turned on the paper: the page's number is the word between "第" and "页"
    const auto pageNumber = [&pdf](int page) {
        const QList<qvtest::PdfWord> opening = pdf.find(u"第"_s, page), closing = pdf.find(u"页"_s, page);
        if (opening.size() != 1 || closing.size() != 1)
            return std::string("no single 第 and 页");
        const QRectF span = opening.at(0).box.united(closing.at(0).box);
        std::string found;
        for (const qvtest::PdfWord& w : pdf.words)
            if (w.page == page && w.text != u"第"_s && w.text != u"页"_s && span.contains(w.box.center()))
                found += w.text.toStdString();
        return found;
    };
    EXPECT_EQ(pageNumber(0), "3") << pdf.pageText(0).toStdString();
    EXPECT_EQ(pageNumber(1), "5") << pdf.pageText(1).toStdString();
    // every word on the paper, the outer columns' too, off the 6 mm the driver cannot
    // print on (the words' boxes are on the paper in portrait form)
    for (const qvtest::PdfWord& w : pdf.words) {
        const QSizeF sheet = pdf.pages.at(w.page);
        const QSizeF paper(qMin(sheet.width(), sheet.height()), qMax(sheet.width(), sheet.height()));
        const QRectF printable(6, 6, paper.width() - 12, paper.height() - 12);
        EXPECT_TRUE(printable.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
            << w.text.toStdString() << " at " << w.box.left() << "," << w.box.top() << " " << w.box.width() << "x"
            << w.box.height() << " mm on page " << w.page + 1;
    }
}

// Run by the test above in a process of its own, with CUPS_SERVER set.
TEST_F(GridExportTest, DISABLED_AWideListOnTheOfficePrinter)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvoffice"_s);
    qv::db::run(db(), u"with recursive n(i) as (select 100 union all select i + 1 from n where i < 400) "
                      u"insert into t select i, 'n' || i, '1390000' || i, i from n"_s);
    // more than eight columns: the list lies across the paper
    GridView wide(nullptr, "DBGE_wide");
    Column number;
    number.rowNumber = true;
    number.caption = u"序号"_s;
    QList<Column> columns{number};
    for (int i = 0; i < 9; ++i)
        columns.append({u"f%1"_s.arg(i), u"字段%1"_s.arg(i)});
    columns.last().align = Qt::AlignRight;
    wide.model()->setColumns(columns);
    wide.model()->setKeyField(u"id"_s);
    wide.model()->setQuery(db(), u"select id, name as f0, tel as f1, amount as f2, name as f3, tel as f4, amount as f5, "
                                 u"name as f6, tel as f7, amount as f8 from t"_s);
    wide.applyColumns();
    boxes->expectAny();
    const struct {
        int from, to;
    } ranges[] = {{2, 5}, {4, 4}};
    int n = 0;
    for (const auto& r : ranges) {
        ++n;
        boxes->clear();
        bool open = false;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            // the dialog's own boxes, as the user sets them: the range and odd pages
            std::function<void()> accept = [&] {
                auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (!dialog) {
                    QTimer::singleShot(20, accept);
                    return;
                }
                qvtest::child<QRadioButton>(dialog, "printRange")->setChecked(true);
                qvtest::child<QSpinBox>(dialog, "to")->setValue(r.to);
                qvtest::child<QSpinBox>(dialog, "from")->setValue(r.from);
                qvtest::child<QComboBox>(dialog, "pageSetCombo")->setCurrentIndex(1);
                dialog->accept();
            };
            QTimer::singleShot(0, accept);
            qvtest::child<QAction>(preview, "printAction")->trigger();
            open = preview->isVisible();
            if (open)
                preview->reject();
        });
        qv::grid::previewRows(nullptr, *wide.model(), qv::grid::shownColumns(wide), u"宽表"_s);
        std::cout << "print " << n << " box [" << boxes->texts().join(u'|').toStdString() << "] preview "
                  << (open ? "open" : "closed") << std::endl;
    }
}

} // namespace

namespace {

// A long list on queues that cannot print on the whole paper, picked in the printer
// dialog while the default queue prints borderless: a border of 6 mm at the ends,
// uneven margins, a maker's driver. The dialog offers the pages the list has on the
// queue picked, the preview shows them, and all pages end with the last row and the
// footer; the last page chosen by number is that same page.
TEST(ListRealPrintOnBorderedQueues, AllPagesEndWithTheLastRowAndTheFooter)
{
    qvtest::PrivateCups cups;
    if (const QString why = cups.start(qvtest::PrivateCups::Default::Driver); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"GridExportTest.DISABLED_ALongListOnTheQueuesPicked"_s, &out)) << out.toStdString();
    static const QRegularExpression told(
        u"queue (\\w+) (all|last) preview (\\d+) offered (\\d+) follows (\\d+) box \\[([^\\]]*)\\] preview (open|closed)"_s);
    QList<QRegularExpressionMatch> prints;
    for (auto it = told.globalMatch(out); it.hasNext();) {
        prints.append(it.next());
        std::cout << prints.constLast().captured(0).toStdString() << std::endl;
    }
    const int queues = QFileInfo::exists(u"/usr/share/ppd/cupsfilters/Ricoh-PDF_Printer-PDF.ppd"_s) ? 3 : 2;
    ASSERT_EQ(prints.size(), 2 * queues) << out.toStdString();
    ASSERT_TRUE(cups.waitForJobs(int(prints.size()))) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), prints.size()) << out.toStdString();
    static const QRegularExpression pageNumber(u"第 ([0-9]+) 页"_s);
    QString lastPage; // of the queue's whole list
    for (int i = 0; i < prints.size(); ++i) {
        const QRegularExpressionMatch& m = prints.at(i);
        const QString queue = m.captured(1);
        const bool all = m.captured(2) == u"all"_s;
        SCOPED_TRACE((queue + u' ' + m.captured(2)).toStdString());
        const int preview = m.captured(3).toInt(), offered = m.captured(4).toInt();
        EXPECT_EQ(m.captured(6), QString());
        EXPECT_EQ(m.captured(7), u"closed"_s);
        // the list needs more pages inside the queue's printable area than borderless
        EXPECT_GT(offered, preview);
        EXPECT_EQ(m.captured(5).toInt(), offered) << "the preview shows the queue's pages";
        const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(i));
        ASSERT_EQ(pdf.pages.size(), all ? offered : 1) << cups.jobOptions(jobs.at(i)).toStdString();
        const QString text = pdf.pageText(int(pdf.pages.size()) - 1);
        EXPECT_EQ(pageNumber.match(text).captured(1).toInt(), offered) << text.toStdString();
        EXPECT_TRUE(text.contains(u"买家1579"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"合计"_s)) << text.toStdString();
        if (all)
            lastPage = text;
        else
            EXPECT_EQ(text, lastPage);
        // every word inside the queue's printable area (the uneven queue's is off-centre)
        if (queue == u"qvuneven"_s) {
            constexpr double pt = 25.4 / 72;
            for (const qvtest::PdfWord& w : pdf.words) {
                const QSizeF paper = pdf.pages.at(w.page);
                const QRectF printable(18 * pt, 36 * pt, paper.width() - 24 * pt, paper.height() - 48 * pt);
                EXPECT_TRUE(printable.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
                    << w.text.toStdString() << " at " << w.box.left() << "," << w.box.top() << " mm on page "
                    << w.page + 1;
            }
        }
    }
}

// Run by the test above in a process of its own, with CUPS_SERVER set.
TEST_F(GridExportTest, DISABLED_ALongListOnTheQueuesPicked)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvdriver"_s);
    qv::db::run(db(), u"with recursive n(i) as (select 7 union all select i + 1 from n where i < 1579) "
                      u"insert into t select i, '买家' || i, '1390000' || i, 1 from n"_s);
    grid->setFooterFields({u"amount"_s});
    grid->setFooterLabel(u"name"_s, u"合计"_s);
    grid->model()->reload();
    boxes->expectAny();
    QStringList queues{u"qvoffice"_s, u"qvuneven"_s};
    if (QPrinterInfo::availablePrinterNames().contains(u"qvvendor"_s))
        queues.append(u"qvvendor"_s);
    for (const QString& queue : queues) {
        for (const bool all : {true, false}) {
            boxes->clear();
            bool open = false;
            int preview = 0, offered = 0, follows = 0;
            qvtest::whenPreviewShown([&](QPrintPreviewDialog* dlg) {
                auto* view = dlg->findChild<QPrintPreviewWidget*>();
                ASSERT_TRUE(view);
                preview = view->pageCount();
                // the user picks the queue in the dialog, then prints all pages or the last one
                std::function<void()> accept = [&] {
                    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                    if (!dialog) {
                        QTimer::singleShot(20, accept);
                        return;
                    }
                    auto* printers = qvtest::child<QComboBox>(dialog, "printers");
                    printers->setCurrentIndex(printers->findText(queue));
                    auto* to = qvtest::child<QSpinBox>(dialog, "to");
                    offered = to->maximum();
                    follows = view->pageCount();
                    if (!all) {
                        qvtest::child<QRadioButton>(dialog, "printRange")->setChecked(true);
                        to->setValue(offered);
                        qvtest::child<QSpinBox>(dialog, "from")->setValue(offered);
                    }
                    dialog->accept();
                };
                QTimer::singleShot(0, accept);
                qvtest::child<QAction>(dlg, "printAction")->trigger();
                open = dlg->isVisible();
                if (open)
                    dlg->reject();
            });
            qv::grid::previewGrid(nullptr, *grid, u"销售单列表"_s);
            std::cout << "queue " << queue.toStdString() << (all ? " all" : " last") << " preview " << preview
                      << " offered " << offered << " follows " << follows << " box ["
                      << boxes->texts().join(u'|').toStdString() << "] preview " << (open ? "open" : "closed")
                      << std::endl;
        }
    }
}

} // namespace

namespace {

// ---- totals printed whole ----

// The columns of a list with totals: a row number, texts and money columns, each of
// the grid width given; the money fields sum in the footer, "合计" under the first text.
struct TotalsList {
    const char* name;
    QList<int> textWidths;  // the text columns t0, t1, ...
    QList<int> moneyWidths; // the money columns m0, m1, ...
    int rows = 2;
};

// The totals of the money columns: nine digits before the point and more, and fewer.
QString moneyTotal(int i)
{
    static const QStringList totals{u"409060100.10"_s, u"326288550.55"_s, u"82771.55"_s, u"1234567890.12"_s};
    return totals.at(i % totals.size());
}

class ListTotals : public GridExportTest {
protected:
    // Fills a table of rows whose money columns sum to moneyTotal(i) (100.00 in each row
    // but the first) and shows it in the grid as the list describes.
    void showTotals(const TotalsList& l)
    {
        QStringList fields{u"id INTEGER PRIMARY KEY"_s}, select{u"id"_s};
        for (int i = 0; i < l.textWidths.size(); ++i) {
            fields.append(u"t%1 TEXT"_s.arg(i));
            select.append(u"t%1"_s.arg(i));
        }
        for (int i = 0; i < l.moneyWidths.size(); ++i) {
            fields.append(u"m%1 REAL"_s.arg(i));
            select.append(u"m%1"_s.arg(i));
        }
        qv::db::run(db(), u"drop table if exists totals"_s);
        qv::db::run(db(), u"create table totals ("_s + fields.join(u", "_s) + u")"_s);
        for (int row = 0; row < l.rows; ++row) {
            QVariantList values{row + 1};
            for (int i = 0; i < l.textWidths.size(); ++i)
                values.append(u"商品%1-%2"_s.arg(row).arg(i));
            for (int i = 0; i < l.moneyWidths.size(); ++i) {
                const double total = moneyTotal(i).toDouble();
                values.append(row == 0 ? total - 100.0 * (l.rows - 1) : 100.0);
            }
            QStringList marks(values.size(), u"?"_s);
            qv::db::run(db(), u"insert into totals values ("_s + marks.join(u", "_s) + u")"_s, values);
        }
        Column number;
        number.rowNumber = true;
        number.caption = u"序号"_s;
        number.width = 40;
        QList<Column> columns{number};
        QStringList sums;
        for (int i = 0; i < l.textWidths.size(); ++i) {
            columns.append({u"t%1"_s.arg(i), u"文字%1"_s.arg(i)});
            columns.last().width = l.textWidths.at(i);
        }
        for (int i = 0; i < l.moneyWidths.size(); ++i) {
            Column money{u"m%1"_s.arg(i), u"金额%1"_s.arg(i)};
            money.width = l.moneyWidths.at(i);
            money.decimals = 2;
            money.align = Qt::AlignRight | Qt::AlignVCenter;
            columns.append(money);
            sums.append(money.field);
        }
        grid = std::make_unique<GridView>(nullptr, "DBGE_list");
        grid->model()->setColumns(columns);
        grid->model()->setKeyField(u"id"_s);
        grid->setFooterFields(sums);
        grid->setFooterLabel(u"t0"_s, u"合计"_s);
        grid->model()->setQuery(db(), u"select "_s + select.join(u", "_s) + u" from totals"_s);
        grid->applyColumns();
        grid->model()->reload();
    }
    // What is wrong with the printed footer: each total not found whole on the pages of
    // the last rows (down and across), or a word off the paper (empty when right).
    static QString totalsProblem(const qvtest::PdfText& pdf, int moneyColumns)
    {
        QString problem;
        static const QRegularExpression place(u"第 (\\d+)(-\\d+)? 页"_s);
        const int last = int(pdf.pages.size()) - 1;
        const QString lastDown = place.match(pdf.pageText(last)).captured(1);
        QString text;
        for (int page = 0; page <= last; ++page)
            if (place.match(pdf.pageText(page)).captured(1) == lastDown)
                text += pdf.pageText(page) + u' ';
        if (!text.contains(u"合计"_s))
            problem += u"no 合计; "_s;
        for (int i = 0; i < moneyColumns; ++i)
            if (!text.contains(moneyTotal(i)))
                problem += u"no "_s + moneyTotal(i) + u"; "_s;
        for (const qvtest::PdfWord& w : pdf.words) {
            const QSizeF paper = pdf.pages.at(w.page);
            if (!QRectF(QPointF(0, 0), paper).adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
                problem += w.text + u" off the paper; "_s;
        }
        return problem.isEmpty() ? problem : problem + u"the page reads: "_s + text;
    }
};

const QList<TotalsList>& totalsLists()
{
    static const QList<TotalsList> lists{
        {"a few wide columns (portrait)", {160}, {120, 120}},
        // a statistic's list: wide texts, narrow money columns (landscape)
        {"wide texts beside narrow totals", {240, 120, 60, 100, 100, 100}, {60, 60, 60}},
        // more totals than the paper holds whole at any share: the list is drawn smaller
        {"sixteen narrow totals", {80}, QList<int>(16, 40)},
        {"sixteen narrow totals over pages", {80}, QList<int>(16, 40), 200},
    };
    return lists;
}

// Every list prints its totals whole, every digit and the decimals, on the paper: into a
// PDF file and in the preview.
TEST_F(ListTotals, EveryDigitOfEachTotalIsPrintedOnThePaper)
{
    for (const TotalsList& l : totalsLists()) {
        SCOPED_TRACE(l.name);
        showTotals(l);
        for (int i = 0; i < l.moneyWidths.size(); ++i)
            ASSERT_EQ(grid->footerText(u"m%1"_s.arg(i)), moneyTotal(i));
        ASSERT_TRUE(qv::grid::printToPdf(*grid->model(), qv::grid::shownColumns(*grid), u"商品销售统计"_s,
                                         path(u"totals.pdf"_s), qv::grid::footerRow(*grid, qv::grid::shownColumns(*grid))));
        const qvtest::PdfText file = qvtest::readPdf(path(u"totals.pdf"_s));
        EXPECT_EQ(totalsProblem(file, int(l.moneyWidths.size())).toStdString(), "") << "into a file";
        if (l.rows > 100) {
            EXPECT_GT(file.pages.size(), 1); // every page drawn as the first, on the paper
        }
        const qvtest::PdfText preview = qvtest::printedPreview(
            [&] { qv::grid::previewGrid(nullptr, *grid, u"商品销售统计"_s); }, path(u"preview.pdf"_s));
        EXPECT_EQ(totalsProblem(preview, int(l.moneyWidths.size())).toStdString(), "") << "in the preview";
    }
}

} // namespace

namespace {

// A statistic's list with totals of nine digits and more, printed from its preview on
// the default queue of a private cupsd, raw and through a PPD driver: the job file
// holds every digit of each total.
TEST(ListRealPrintOfTotals, TheJobHoldsEveryDigitOfEachTotal)
{
    for (const auto state : {qvtest::PrivateCups::Default::Ready, qvtest::PrivateCups::Default::Office}) {
        SCOPED_TRACE(state == qvtest::PrivateCups::Default::Ready ? "raw default queue" : "office driver queue");
        qvtest::PrivateCups cups;
        if (const QString why = cups.start(state); !why.isEmpty())
            GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
        QString out;
        ASSERT_TRUE(cups.runChild(u"ListTotals.DISABLED_AStatisticsListOnTheDefaultQueue"_s, &out)) << out.toStdString();
        const QRegularExpressionMatch m = QRegularExpression(u"printed box \\[([^\\]]*)\\] preview (open|closed)"_s).match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        EXPECT_EQ(m.captured(1).toStdString(), "");
        EXPECT_EQ(m.captured(2), u"closed"_s);
        ASSERT_TRUE(cups.waitForJobs(1)) << cups.errorLog().toStdString();
        const QStringList jobs = cups.jobs();
        ASSERT_EQ(jobs.size(), 1);
        const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(0));
        ASSERT_FALSE(pdf.pages.isEmpty());
        const QString text = pdf.pageText(int(pdf.pages.size()) - 1);
        EXPECT_TRUE(text.contains(u"合计"_s)) << text.toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(text.contains(moneyTotal(i))) << moneyTotal(i).toStdString() << " in " << text.toStdString();
    }
}

// Run by the test above in a process of its own, with CUPS_SERVER set.
TEST_F(ListTotals, DISABLED_AStatisticsListOnTheDefaultQueue)
{
    showTotals(totalsLists().at(1));
    boxes->expectAny();
    bool open = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        // the printer dialog as it opens: the default queue, all pages
        open = qvtest::printFromPreview(preview);
    });
    qv::grid::previewGrid(nullptr, *grid, u"商品销售统计"_s);
    std::cout << "printed box [" << boxes->texts().join(u'|').toStdString() << "] preview " << (open ? "open" : "closed")
              << std::endl;
}

} // namespace
