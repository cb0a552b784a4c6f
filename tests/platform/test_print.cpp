// The report engine: templates laid out with their data, read back from the PDF.
#include "Db.h"
#include "LongestValues.h"
#include "PdfText.h"
#include "PrintForm.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "PrintRender.h"
#include "Statement.h"
#include "TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>

using namespace qv::print;
using namespace Qt::StringLiterals;
using qvtest::PdfText;
using qvtest::readPdf;

namespace {

// A list of lines: a title, column titles, the rows, their sum, a summary and page numbers.
const char* kListTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="100" height="80" left="10" top="10" right="10" bottom="10"/>
  <variable name="Who" value="无名"/>
  <band type="title" height="8">
    <text name="memoTitle" x="0" y="0" width="80" height="8" size="12" bold="true">清单 [Who]</text>
  </band>
  <band type="pageHeader" height="5">
    <text name="memoHead" x="0" y="0" width="80" height="5" size="8">页头</text>
  </band>
  <band type="detailHeader" height="6">
    <frame x="0" y="0" width="80" height="6"/>
    <text name="titleName" x="0" y="0" width="50" height="6" size="9">名称</text>
    <text name="titleMoney" x="50" y="0" width="30" height="6" size="9">金额</text>
  </band>
  <band type="detail" dataset="Lines" height="6">
    <text name="memoLine" x="0" y="0" width="10" height="6" size="9">[LINE]</text>
    <text name="memoName" x="10" y="0" width="40" height="6" size="9">[Lines.Name]</text>
    <text name="memoMoney" x="50" y="0" width="30" height="6" size="9" format="0.00">[Lines.Money]</text>
  </band>
  <band type="detailFooter" height="6">
    <text name="sumMoney" x="0" y="0" width="80" height="6" size="9" format="#,##0.00">合计[SUM(Lines.Money)]</text>
  </band>
  <band type="summary" height="6">
    <text name="memoEnd" x="0" y="0" width="80" height="6" size="9">完</text>
  </band>
  <band type="pageFooter" height="5">
    <text name="memoPage" x="0" y="0" width="80" height="5" size="8">第[PAGE]页共[PAGES]页</text>
  </band>
</report>
)";

// Goods grouped by name: a master of names and a detail query by the master's name.
const char* kGroupTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="120" height="150" left="10" top="10" right="10" bottom="10"/>
  <band type="master" dataset="Names" height="6">
    <text name="memoGroup" x="0" y="0" width="100" height="6" size="10" bold="true">组[Names.GoodsName]</text>
  </band>
  <band type="detail" dataset="Sales" height="5">
    <text name="memoNo" x="0" y="0" width="20" height="5" size="9">行[LINE]</text>
    <text name="memoWhat" x="20" y="0" width="50" height="5" size="9">[Sales.GoodsName]</text>
    <text name="memoQty" x="70" y="0" width="30" height="5" size="9" format="0.000">[Sales.Qty]</text>
  </band>
  <band type="detailFooter" height="5">
    <text name="memoGroupSum" x="0" y="0" width="100" height="5" size="9">小计[SUM(Sales.Qty)]</text>
  </band>
  <band type="summary" height="5">
    <text name="memoAll" x="0" y="0" width="100" height="5" size="9">总计[SUM(Sales.Qty)]</text>
  </band>
</report>
)";

// Clipping, wrapping and the roll paper.
const char* kRollTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="80" height="0" left="4" top="4" right="4" bottom="4"/>
  <band type="title" height="12">
    <text name="memoClip" x="0" y="0" width="30" height="5" size="10">[Long]</text>
    <text name="memoWrap" x="30" y="0" width="30" height="12" size="10" wrap="true" valign="top">[Long]</text>
  </band>
  <band type="detail" dataset="Lines" height="5">
    <text name="memoName" x="0" y="0" width="72" height="5" size="9">[Lines.Name]</text>
  </band>
  <band type="summary" height="5">
    <text name="memoEnd" x="0" y="0" width="72" height="5" size="9">谢谢惠顾</text>
  </band>
</report>
)";

// Builds n rows whose amounts are 1000.5 times the row number, so the sum is 1000.5 * n * (n + 1)
// / 2: 21,010.5 for six rows and 45,022.5 for nine. With n = 0 the set has no rows but still knows
// its fields.
DataSet lines(int n)
{
    std::vector<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({u"商品%1"_s.arg(i), 1000.5 * i});
    return DataSet::fromRows({u"Name"_s, u"Money"_s}, std::move(rows));
}

class PrintTest : public qvtest::ProgramFolderTest {
protected:
    // The sinks set by the tests hold references to local variables of the test body, which are
    // gone by now, so the sink is removed before anything else.
    void TearDown() override
    {
        setPrinterSink({});
        ProgramFolderTest::TearDown();
    }
    // Writes the text into the test's own folder and returns the full path, ready for
    // loadTemplate.
    QString put(const char* name, const QByteArray& xml)
    {
        writeFile(QString::fromLatin1(name), xml);
        return path(QString::fromLatin1(name));
    }
    // Takes a template the whole way: saved, loaded, rendered, written as a PDF and read back as
    // words with their places. The template is saved as t.rmf on every call, so a second call in
    // one test replaces the first.
    PdfText pdfOf(const char* tmplXml, ReportData& data, const char* name = "out.pdf")
    {
        const Rendered doc = render(loadTemplate(put("t.rmf", tmplXml)), data);
        writePdf(doc, path(QString::fromLatin1(name)));
        return readPdf(path(QString::fromLatin1(name)));
    }
};

struct ListCase {
    const char* name;
    int rows;
    int pages;
    const char* lastPageSum; // the sum's text on the last page
};

class ListLayout : public PrintTest, public ::testing::WithParamInterface<ListCase> {};

// Checks for each number of rows what stands on which page: the repeated headers, the title on
// page one only, and the sum and the summary on the last page.
TEST_P(ListLayout, RowsFlowOverPagesWithTitlesRepeatedAndSumsAtTheEnd)
{
    const ListCase c = GetParam();
    ReportData data;
    data.setDataset(u"Lines"_s, lines(c.rows));
    const PdfText pdf = pdfOf(kListTemplate, data);
    // The loop below asks for pages by number, so a wrong count ends the test here.
    ASSERT_EQ(pdf.pages.size(), c.pages);
    for (int p = 0; p < c.pages; ++p) {
        SCOPED_TRACE(p);
        // page header and column titles on every page, the title only on the first
        EXPECT_EQ(pdf.find(u"页头"_s, p).size(), 1);
        EXPECT_EQ(pdf.find(u"名称"_s, p).size(), 1);
        EXPECT_EQ(pdf.find(u"清单"_s, p).size(), p == 0 ? 1 : 0);
        EXPECT_EQ(pdf.find(u"第%1页共%2页"_s.arg(p + 1).arg(c.pages), p).size(), 1);
        // the page footer stands at the bottom margin: 80 - 10 - 5
        const auto foot = pdf.find(u"第%1页共%2页"_s.arg(p + 1).arg(c.pages), p);
        if (!foot.isEmpty()) {
            // The footer band is 5 mm high and runs from 65 to 70 mm, so the middle of its text
            // lies at about 67.5.
            EXPECT_NEAR(foot[0].box.center().y(), 67.5, 1.5);
        }
    }
    EXPECT_EQ(pdf.find(QString::fromUtf8(c.lastPageSum), c.pages - 1).size(), 1) << pdf.pageText(c.pages - 1).toStdString();
    EXPECT_EQ(pdf.find(u"完"_s, c.pages - 1).size(), 1);
    // every row once, numbered in order, amounts in "0.00"
    for (int i = 1; i <= c.rows; ++i) {
        // No case has more than nine rows, so no name is the start of another, as 商品1 would be of
        // 商品10. The sum is written with a comma for the thousands, so with one row 合计1,000.50 is
        // not taken for the row's 1000.50.
        EXPECT_EQ(pdf.find(u"商品%1"_s.arg(i)).size(), 1) << i;
        EXPECT_EQ(pdf.find(QString::number(1000.5 * i, 'f', 2)).size(), 1) << i;
    }
    // the default of an unset variable
    EXPECT_EQ(pdf.find(u"无名"_s, 0).size(), 1);
}

// With nine rows, page one takes six and page two the other three, the sum and the summary. With
// none, one page is still made and the sum prints as 0.00. The lambda turns the case's name into
// the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListLayout,
    ::testing::Values(ListCase{"one", 1, 1, "合计1,000.50"},
                      // 55 above the footer - 8 title - 5 header - 6 titles: 6 rows on page one, 7 on the pages after
                      ListCase{"overflow", 9, 2, "合计45,022.50"}, ListCase{"none", 0, 1, "合计0.00"}),
    [](const auto& i) { return std::string(i.param.name); });

// Covers the exact fit: the six rows use up the 36 mm left on page one, so the detail footer has
// no room there and moves on alone, still with the sum of the rows printed before it.
TEST_F(PrintTest, TheFooterSumFollowsTheLastRowEvenOnAPageOfItsOwn)
{
    // 6 rows fill page one exactly; the sum and the summary need page two
    ReportData data;
    data.setDataset(u"Lines"_s, lines(6));
    const PdfText pdf = pdfOf(kListTemplate, data);
    ASSERT_EQ(pdf.pages.size(), 2);
    EXPECT_EQ(pdf.find(u"合计21,010.50"_s, 1).size(), 1);
    EXPECT_EQ(pdf.find(u"商品6"_s, 0).size(), 1);
}

// Prints groups from two queries. The master lists the names; the detail query runs with the
// current master row's GoodsName as its parameter, so its rows, line numbers and sum start afresh
// for each group.
TEST_F(PrintTest, ADetailQueryTakesItsParameterFromTheCurrentMasterRow)
{
    QString error;
    ASSERT_TRUE(qv::db::openFile(u"grp"_s, path(u"g.db"_s), true, &error)) << error.toStdString();
    {
        // The connection object and the queries made from it live in this inner block, because Qt
        // needs them gone before removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::database(u"grp"_s);
        qv::db::run(db, u"create table S (GoodsName text, Qty real)"_s);
        // The rows go in mixed up, so the grouping and the order on the page can only come from
        // the queries.
        for (auto [n, q] : {std::pair{"苹果", 1.5}, {"梨", 2.0}, {"苹果", 3.25}, {"梨", 4.0}, {"梨", 0.5}})
            qv::db::run(db, u"insert into S values (?, ?)"_s, {QString::fromUtf8(n), q});
        static const qv::db::Statement names{"test.print.names", u"select distinct GoodsName from S order by GoodsName desc"};
        static const qv::db::Statement sales{"test.print.sales", u"select * from S where GoodsName = ? order by Qty"};
        ReportData data;
        data.setDataset(u"Names"_s, DataSet::fromQuery(db, names));
        // linkedTo names the master set and the field whose value fills the question mark in the
        // query.
        data.setDataset(u"Sales"_s, DataSet::fromQuery(db, sales).linkedTo(u"Names"_s, {u"GoodsName"_s}));
        const PdfText pdf = pdfOf(kGroupTemplate, data);
        ASSERT_EQ(pdf.pages.size(), 1);
        // groups in master order, each with its own rows numbered from one and its own sum
        const QStringList want{u"组苹果"_s, u"行1"_s, u"苹果"_s, u"1.500"_s, u"行2"_s, u"苹果"_s, u"3.250"_s, u"小计4.75"_s,
                               u"组梨"_s,   u"行1"_s, u"梨"_s,   u"0.500"_s, u"行2"_s, u"梨"_s,   u"2.000"_s, u"行3"_s,
                               u"梨"_s,     u"4.000"_s, u"小计6.5"_s, u"总计11.25"_s};
        // The same SUM covers one group in the detail footer and everything in the summary: 1.5 +
        // 3.25 = 4.75, then 0.5 + 2 + 4 = 6.5, and 11.25 in all. The sums have no format, so they
        // print without trailing zeros.
        EXPECT_EQ(pdf.pageText(0), want.join(u' '));
    }
    QSqlDatabase::removeDatabase(u"grp"_s);
}

// A format set by the caller takes the place of the one in the template. The object's name is
// matched without regard to case, as SUMMONEY reaches sumMoney, and the thousands comma of the
// template's format is gone from the result.
TEST_F(PrintTest, TheCallerSetsAnObjectsFormatByItsName)
{
    ReportData data;
    data.setDataset(u"Lines"_s, DataSet::fromRows({u"Name"_s, u"Money"_s}, {{u"甲"_s, 1234.56789}}));
    data.setFormat(u"memoMoney"_s, u"N0.000"_s);
    data.setFormat(u"SUMMONEY"_s, u"0.000000"_s);
    const PdfText pdf = pdfOf(kListTemplate, data);
    EXPECT_EQ(pdf.find(u"1234.568"_s).size(), 1) << pdf.pageText(0).toStdString();
    EXPECT_EQ(pdf.find(u"合计1234.567890"_s).size(), 1) << pdf.pageText(0).toStdString();
}

TEST(PrintFormat, DisplayFormatsAsTheOldReportsWroteThem)
{
    struct Case {
        QVariant v;
        const char* fmt;
        const char* want;
    };
    // A text that reads as a number is formatted like one, any other text passes unchanged, and an
    // empty value prints as nothing. A leading "N" in the format has no effect. In the date format
    // "m" is the month without a leading zero, while "mm" after the hours is the minutes. Without
    // a format, 0.1 + 0.2 prints as 0.3 and not with its binary remainder.
    const Case cases[] = {
        {12.5, "0.00", "12.50"},
        {2.0 / 3, "0.000000", "0.666667"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {u"7.1"_s, "0.00", "7.10"},
        {1234.5, "N0.000", "1234.500"},
        {u"2026-03-05 08:07:00"_s, "yyyy-m-d hh:mm", "2026-3-5 08:07"},
        {u"文字"_s, "0.00", "文字"},
        {QVariant(), "0.00", ""},
        {0.1 + 0.2, "", "0.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.v, QString::fromUtf8(c.fmt)), QString::fromUtf8(c.want)) << c.fmt;
}

// Prints one long text into two boxes side by side, one that cuts and one that wraps, and tells
// their words apart by place, since both hold the same characters.
TEST_F(PrintTest, ALongTextIsCutWithAMarkOrWrappedSmallerOntoMoreLines)
{
    ReportData data;
    const QString longText = u"这是一段很长很长的文字需要换行或者裁剪才能放进格子里，不然就会印到别的格子上"_s;
    data.setVariable(u"Long"_s, longText);
    data.setDataset(u"Lines"_s, lines(3));
    const PdfText pdf = pdfOf(kRollTemplate, data);
    ASSERT_EQ(pdf.pages.size(), 1);
    QList<qvtest::PdfWord> clipped, wrapped;
    for (const auto& w : pdf.words) {
        // The page margin is 4 mm and the cutting box 30 mm wide. The height tested is that of the
        // whole band, 12 mm and not the box's 5, so a line that ran out below the box is collected
        // too and fails the check further down.
        if (w.box.left() < 4 + 30 && w.box.top() < 4 + 12)
            clipped.append(w);
        else if (longText.contains(w.text) && w.box.left() >= 4 + 30)
            wrapped.append(w);
    }
    // the cut text: smaller, on the lines its 30 x 5 mm box holds, a start of the text
    // and the mark, within its box
    ASSERT_GE(clipped.size(), 1);
    QString cut;
    for (const auto& w : clipped) {
        cut += w.text;
        EXPECT_LE(w.box.right(), 4 + 30 + 0.5);
        EXPECT_LE(w.box.bottom(), 4 + 5 + 0.5);
        // 6 pt is 6 * 25.4 / 72, or about 2.12 mm; a tenth is allowed off, because the height read
        // from the PDF need not match the font size exactly.
        EXPECT_GE(w.box.height(), 6 * 25.4 / 72 * 0.9) << w.text.toStdString();
    }
    EXPECT_TRUE(cut.endsWith(u"…"_s)) << cut.toStdString();
    // Without the mark at its end, the printed text must be an unbroken start of the whole.
    EXPECT_TRUE(longText.startsWith(cut.chopped(1))) << cut.toStdString();
    EXPECT_GT(cut.size(), 3);
    // the wrapped text: several lines below each other, the whole text in order, within
    // its box, on a font no smaller than the cut one
    ASSERT_GE(wrapped.size(), 2);
    QString joined;
    for (const auto& w : wrapped) {
        joined += w.text;
        EXPECT_LE(w.box.right(), 4 + 60 + 0.5);
        EXPECT_LE(w.box.bottom(), 4 + 12 + 0.5);
    }
    // Joined in reading order, the lines give back the whole text, so nothing was lost or doubled
    // at the breaks.
    EXPECT_EQ(joined.toStdString(), longText.toStdString());
    // The last line starts below the first one, apart from half a millimetre of tolerance, so the
    // text really went onto more lines.
    EXPECT_GT(wrapped.last().box.top(), wrapped.first().box.bottom() - 0.5);
    EXPECT_GE(wrapped.first().box.height(), clipped[0].box.height() - 0.05);
}

// A one-line text wider than its box is printed smaller, down to 6 pt, on the lines its
// box holds, and what does not fit then is cut with a mark after it, never inside a
// number; a figure after its caption (an amount) is printed whole on a smaller font.
// Always inside its box.
struct OneLineCase {
    const char* text;
    const char* shown; // the line as printed; "…" at the end: a start of the text and the mark
};

// GoogleTest prints a failing parameter through this operator; without it the struct would show up
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const OneLineCase& c) { return os << c.text; }

class OneLineText : public PrintTest, public ::testing::WithParamInterface<OneLineCase> {};

TEST_P(OneLineText, IsCutWithAMarkOrPrintedWholeAndSmaller)
{
    // The box is 40 mm wide and 5 mm high with text of 10 pt, small enough that the longer cases
    // do not fit at full size.
    const char* tmpl = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="80" height="0" left="4" top="4" right="4" bottom="4"/>
  <band type="title" height="5">
    <text name="memoLine" x="0" y="0" width="40" height="5" size="10">[What]</text>
  </band>
</report>
)";
    ReportData data;
    const QString text = QString::fromUtf8(GetParam().text);
    data.setVariable(u"What"_s, text);
    const PdfText pdf = pdfOf(tmpl, data);
    ASSERT_EQ(pdf.pages.size(), 1);
    // The PDF reader splits a line into words and joins them with blanks, so blanks are taken out
    // of both sides before comparing.
    const QString shown = pdf.pageText(0).remove(u' ');
    const QString want = QString::fromUtf8(GetParam().shown);
    // An expected text that is just "…" leaves open where the cut falls; the checks then ask only
    // for a true start of the text, cut at a permitted place.
    if (want.endsWith(u"…"_s)) {
        EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
        const QString whole = QString(text).remove(u' ');
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), 4);
        // not inside a number
        const qsizetype end = shown.size() - 1;
        // The position "end" is that of the first character lost. For "手机：139…" it is 6, where the
        // text goes on with a 0 after the 9 at 5; a digit on both sides means that the cut went
        // through a number.
        EXPECT_FALSE(end < whole.size() && whole.at(end).isDigit() && whole.at(end - 1).isDigit()) << shown.toStdString();
    } else {
        EXPECT_EQ(shown.toStdString(), want.toStdString());
    }
    for (const qvtest::PdfWord& w : pdf.words) {
        EXPECT_GE(w.box.left(), 4 - 0.3) << w.text.toStdString();
        // The box runs from 4 to 44 mm across; 0.3 mm is allowed for glyphs that reach slightly
        // over their advance.
        EXPECT_LE(w.box.right(), 4 + 40 + 0.3) << w.text.toStdString();
    }
}

// The first two texts begin alike: the shorter one still fits whole on a smaller font, the longer
// one has to be cut. Expected texts are written without blanks, because the test strips them from
// the printed line.
INSTANTIATE_TEST_SUITE_P(
    Texts, OneLineText,
    ::testing::Values(OneLineCase{"收货地址：广州市天河区天河路二号华兴商行三楼仓库", "收货地址：广州市天河区天河路二号华兴商行三楼仓库"},
                      OneLineCase{"收货地址：广州市天河区天河路二号华兴商行三楼仓库，从小区东门进去第二栋楼，门卫处登记后送上五楼", "…"},
                      OneLineCase{"手机：13900000001,13900000002,13900000003,13900000004,13900000005,13900000006,"
                                  "13900000007,13900000008", "…"},
                      OneLineCase{"单号：98765432109876543210", "单号：98765432109876543210"},
                      OneLineCase{"客户：东方电器有限公司 13800138000 李先生", "客户：东方电器有限公司13800138000李先生"},
                      OneLineCase{"应收金额合计：1234567890123.45", "应收金额合计：1234567890123.45"},
                      OneLineCase{"单号 XS202612140001 备注：月底结清，送货上门",
                                  "单号XS202612140001备注：月底结清，送货上门"},
                      OneLineCase{"第3号 备注：月底结清，送货上门，货到付款再联系", "第3号备注：月底结清，送货上门，货到付款再联系"},
                      OneLineCase{"谢谢惠顾", "谢谢惠顾"}));

// A template height of 0 means roll paper, whose length follows from the bands: 35 mm for two rows
// and 125 mm for twenty, on one page both times.
TEST_F(PrintTest, ARollPageIsAsLongAsItsContent)
{
    for (int n : {2, 20}) {
        ReportData data;
        data.setVariable(u"Long"_s, u"短"_s);
        data.setDataset(u"Lines"_s, lines(n));
        const PdfText pdf = pdfOf(kRollTemplate, data);
        ASSERT_EQ(pdf.pages.size(), 1);
        // top 4 + title 12 + n rows of 5 + summary 5 + bottom 4
        EXPECT_NEAR(pdf.pages[0].height(), 4 + 12 + 5 * n + 5 + 4, 0.5) << n;
        EXPECT_NEAR(pdf.pages[0].width(), 80, 0.5);
        EXPECT_EQ(pdf.find(u"谢谢惠顾"_s).size(), 1);
    }
}

// One broken template, or a sound one whose printer refuses, with a part of the message that the
// user must get.
struct BadCase {
    const char* name;
    QByteArray bytes; // empty: no file
    const char* says; // part of the error's text
    bool printerRefuses = false;
};

class BadTemplate : public PrintTest, public ::testing::WithParamInterface<BadCase> {};

// Runs loading, rendering and output in one go and expects a PrintError from one of them. Whatever
// the step, no PDF and no partly written file may stay behind.
TEST_P(BadTemplate, IsAClearErrorAndLeavesNoOutput)
{
    const BadCase c = GetParam();
    const QString file = path(u"bad.rmf"_s);
    if (!c.bytes.isEmpty())
        writeFile(u"bad.rmf"_s, c.bytes);
    const QString pdf = path(u"bad.pdf"_s);
    int sinkCalls = 0;
    // The sink refuses every job and counts its calls, which shows that a broken template never
    // gets as far as the printer.
    setPrinterSink([&](const Rendered&, QPrinter*) {
        ++sinkCalls;
        throw PrintError(u"打印机拒绝了打印任务"_s);
    });
    ReportData data;
    data.setDataset(u"Lines"_s, lines(2));
    QString error;
    try {
        const Rendered doc = render(loadTemplate(file), data);
        if (c.printerRefuses)
            printReport(doc, nullptr, false);
        writePdf(doc, pdf);
        // Reached only when no step threw. Exceptions other than PrintError are not caught here,
        // so they fail the test too.
        ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
        error = e.text();
    }
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    // A fault in the template names the file it was found in; a refusal by the printer has nothing
    // to do with the file.
    if (!c.printerRefuses) {
        EXPECT_TRUE(error.contains(u"bad.rmf"_s)) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf));
    // The pattern ends in a star, so a temporary file with something added after ".pdf" is found
    // as well.
    EXPECT_EQ(QDir(folder()).entryList({u"*.pdf*"_s}, QDir::Files), QStringList());
    EXPECT_EQ(sinkCalls, c.printerRefuses ? 1 : 0);
}

// Derives a broken template from the good one. If the searched text no longer occurs there, the
// template stays sound and the case fails with "no error", so a change to the list template cannot
// pass unnoticed.
QByteArray listWith(const char* from, const char* to)
{
    return QByteArray(kListTemplate).replace(from, to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplate,
    ::testing::Values(
        BadCase{"missing", {}, "不存在报表文件"},
        BadCase{"malformed", listWith("</band>\n  <band type=\"pageHeader\"", "<band type=\"pageHeader\""), "第 "},
        BadCase{"unknownField", listWith("[Lines.Name]", "[Lines.Nmae]"), "第 18 行（对象 memoName）：未知的字段 Lines.Nmae"},
        BadCase{"unknownDataset", listWith("dataset=\"Lines\"", "dataset=\"Rows\""), "第 16 行：未知的数据集 Rows"},
        BadCase{"unknownVariable", listWith("[Who]", "[Whom]"), "未知的变量 Whom"},
        BadCase{"wordFile", QByteArrayLiteral("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00word/document.xml"),
                "不是本程序的报表模板"},
        BadCase{"oldTemplate", QByteArrayLiteral("TRMReport\x00\x01\x02\x03"), "不是本程序的报表模板"},
        BadCase{"otherXml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"x\"/>", "不是本程序的报表模板"},
        BadCase{"entity", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><report version=\"1\"/>",
                "不能含有 DTD 或实体引用"},
        BadCase{"outsidePage", listWith("x=\"50\" y=\"0\" width=\"30\" height=\"6\" size=\"9\" format=\"0.00\"",
                                        "x=\"60\" y=\"0\" width=\"30\" height=\"6\" size=\"9\" format=\"0.00\""),
                "对象 memoMoney 超出页面"},
        BadCase{"script", listWith("<variable name=\"Who\" value=\"无名\"/>", "<script>x</script>"), "未知的元素 <script>"},
        BadCase{"noPrinter", QByteArray(kListTemplate), "打印机拒绝了打印任务", true}),
    [](const auto& i) { return std::string(i.param.name); });

// Saves a new page setup into an existing template and checks three things: the rest of the text
// is untouched, loading gives the same setup back, and the PDF follows it.
TEST_F(PrintTest, PageSetupIsSavedIntoTheTemplateAndEverythingElseStays)
{
    const QString file = put("setup.rmf", kListTemplate);
    PageSetup p;
    p.width = 148;
    p.height = 210;
    // Width and height stay those of the upright sheet, and the flag alone turns it: 148 x 210 is
    // saved and the PDF page comes out 210 wide and 148 high.
    p.landscape = true;
    p.left = 5;
    p.top = 6;
    p.right = 7;
    p.bottom = 8;
    savePageSetup(file, p);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // only the page element differs
    QByteArray before(kListTemplate);
    const qsizetype a = before.indexOf("<page "), b = before.indexOf("/>", a) + 2;
    // The end of the page element is searched anew in the saved text, because its new values may
    // make it longer or shorter.
    const qsizetype a2 = after.indexOf("<page "), b2 = after.indexOf("/>", a2) + 2;
    EXPECT_EQ(before.left(a), after.left(a2));
    EXPECT_EQ(before.mid(b), after.mid(b2));
    const PrintTemplate t = loadTemplate(file);
    EXPECT_EQ(t.page, p);
    // the PDF's page: A5 turned
    ReportData data;
    data.setDataset(u"Lines"_s, lines(2));
    writePdf(render(t, data), path(u"a5.pdf"_s));
    const PdfText pdf = readPdf(path(u"a5.pdf"_s));
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_NEAR(pdf.pages[0].width(), 210, 0.5);
    EXPECT_NEAR(pdf.pages[0].height(), 148, 0.5);
    const auto title = pdf.find(u"清单"_s);
    ASSERT_EQ(title.size(), 1);
    // The title starts between 5 and 6 mm from the edge, so it follows the new left margin and not
    // the template's 10.
    EXPECT_NEAR(title[0].box.left(), 5 + 0.5, 0.5);
}

TEST_F(PrintTest, APageSetupTheBandsDoNotFitIsRefusedAndTheFileStays)
{
    const QString file = put("setup.rmf", kListTemplate);
    PageSetup p;
    p.width = 100;
    // Title 8, page header 5, column titles 6 and page footer 5 already need 24 mm, and the
    // margins and a row of 6 come on top.
    p.height = 30; // less than the title, headers and footer
    EXPECT_THROW(savePageSetup(file, p), PrintError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refusal comes before anything is written, so the template is the same byte for byte.
    EXPECT_EQ(f.readAll(), QByteArray(kListTemplate));
}

TEST_F(PrintTest, ThePageSetupDialogSavesWhatTheUserChose)
{
    const QString file = put("setup.rmf", kListTemplate);
    // The dialog runs modally inside editPageSetup, which does not return until it is closed. The
    // timer is therefore started first and fires in the dialog's own event loop, where it plays
    // the user.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TFPageSetup*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(qvtest::child<QDoubleSpinBox>(dlg, "edtPaperWidth")->value(), 100);
        auto* paper = qvtest::child<QComboBox>(dlg, "cbbPaper");
        // The template's 100 x 80 mm is no size in the list, so the dialog opens on the entry for
        // a custom size.
        EXPECT_EQ(paper->currentText(), u"自定义"_s);
        paper->setCurrentIndex(0); // A4
        qvtest::child<QRadioButton>(dlg, "rbLandscape")->setChecked(true);
        qvtest::child<QDoubleSpinBox>(dlg, "edtLeft")->setValue(15);
        qvtest::shot(dlg, "page_setup");
        qvtest::child<QPushButton>(dlg, "BB_OK")->click();
    });
    ASSERT_TRUE(editPageSetup(nullptr, file));
    const PrintTemplate t = loadTemplate(file);
    // A4 is kept upright as 210 x 297 with the landscape flag beside it, and the top margin that
    // nobody touched keeps the template's 10.
    EXPECT_EQ(t.page.width, 210);
    EXPECT_EQ(t.page.height, 297);
    EXPECT_TRUE(t.page.landscape);
    EXPECT_EQ(t.page.left, 15);
    EXPECT_EQ(t.page.top, 10);
}

// What a CUPS queue is asked for: the paper in portrait form, as drivers name their
// sizes, with the orientation; and the queue's state reasons in words.
TEST(PrintQueueOptions, ThePaperInPortraitFormWithItsOrientation)
{
    // The shorter side is named first whichever way the sheet lies, and the orientation says the
    // rest: 3 is portrait and 4 landscape in IPP. A square sheet counts as portrait. Sizes have
    // decimals only where they need them, as in 163.25.
    const struct {
        QSizeF sheet;
        const char* media;
        const char* orientation;
    } cases[] = {
        {{210, 297}, "Custom.210x297mm", "3"},      // A4
        {{297, 210}, "Custom.210x297mm", "4"},      // A4 landscape
        {{210, 148}, "Custom.148x210mm", "4"},      // A5 landscape
        {{215.9, 279.4}, "Custom.215.9x279.4mm", "3"}, // Letter
        {{220, 110}, "Custom.110x220mm", "4"},      // DL envelope
        {{240, 140}, "Custom.140x240mm", "4"},      // the sale bill
        {{80, 163.25}, "Custom.80x163.25mm", "3"},  // a roll as long as its content
        {{100, 100}, "Custom.100x100mm", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        EXPECT_EQ(mediaOption(c.sheet), QByteArray(c.media));
        EXPECT_EQ(orientationOption(c.sheet), QByteArray(c.orientation));
    }
}

TEST(PrintQueueOptions, TheQueuesStateReasonsAreSaidInChinese)
{
    const struct {
        const char* reasons;
        const char* text;
    } cases[] = {
        {"none", ""},
        {"", ""},
        {"paused", "已暂停"},
        {"media-empty-error,paused", "缺纸、已暂停"},
        {"toner-low-warning, offline-report", "墨粉不足、脱机"},
        // the maker's own keyword, in a phrase of ours
        {"com.example-private-report", "打印机报告“com.example-private”"},
        {"media-low-report,media-jam-error,developer-low-warning,fuser-over-temp-error,com.example.tray3-report,paused",
         "纸张不足、卡纸、显影剂不足、定影器过热、打印机报告“com.example.tray3”、已暂停"},
        {"door-open-error,cover-open-warning,interlock-open", "机门打开、机盖打开、安全锁打开"},
        {"marker-supply-empty-error,marker-waste-full-warning,opc-near-eol-report",
         "墨水已用完、废粉（废墨）盒已满、感光鼓寿命将尽"},
        {"toner-empty-error,toner-empty-warning", "墨粉已用完"}, // said once
        {"input-tray-missing-error,output-area-full-warning,timed-out-report", "纸盒未装好、出纸盒已满、连接超时"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasons);
        EXPECT_EQ(stateReasonsText(QString::fromUtf8(c.reasons)).toStdString(), c.text);
    }
    // every keyword IPP and CUPS define is said in words, none left in English
    static const QRegularExpression latin(u"[A-Za-z]"_s);
    for (const char* reason :
         {"other", "media-needed", "media-jam", "moving-to-paused", "paused", "shutdown", "connecting-to-device",
          "timed-out", "stopping", "stopped-partly", "toner-low", "toner-empty", "spool-area-full", "cover-open",
          "interlock-open", "door-open", "input-tray-missing", "media-low", "media-empty", "output-tray-missing",
          "output-area-almost-full", "output-area-full", "marker-supply-low", "marker-supply-empty",
          "marker-waste-almost-full", "marker-waste-full", "fuser-over-temp", "fuser-under-temp", "opc-near-eol",
          "opc-life-over", "developer-low", "developer-empty", "interpreter-resource-unavailable", "offline",
          "cups-missing-filter", "cups-insecure-filter", "cups-waiting-for-job-completed", "hold-new-jobs",
          "printer-restarted", "deactivated", "cleaner-life-almost-over", "cleaner-life-over"}) {
        SCOPED_TRACE(reason);
        const QString text = stateReasonsText(QString::fromLatin1(reason) + u"-warning"_s);
        EXPECT_FALSE(text.isEmpty());
        // A keyword without a translation of its own would be quoted in the general phrase and so
        // bring Latin letters into the text; that is how a gap in the list shows up.
        EXPECT_FALSE(text.contains(latin)) << text.toStdString();
    }
}

// (The page set, odd or even, lives on the CUPS print engine of a real queue: the
// sale bill's tests on the private scheduler choose it in the dialog.)
TEST(PrintQueueOptions, TheDialogsPageRangeChoosesThePages)
{
    // The dialog counts pages from 1 and the result from 0, so pages 2 to 4 become 1, 2 and 3. A
    // range that goes past the end stops at the last page: 3 to 9 of five pages gives 2, 3 and 4.
    const struct {
        const char* name;
        int from, to; // 0: every page
        QList<int> pages;
    } cases[] = {
        {"every page", 0, 0, {0, 1, 2, 3, 4}},
        {"pages 2 to 2", 2, 2, {1}},
        {"pages 2 to 4", 2, 4, {1, 2, 3}},
        {"beyond the last page", 3, 9, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer;
        // With from at 0 the printer is left as it was created, which prints everything.
        if (c.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        EXPECT_EQ(chosenPages(printer, 5), c.pages);
    }
}

// Prints without the dialog and lets the sink write a PDF instead, so the job can be checked with
// no printer at hand.
TEST_F(PrintTest, SilentPrintingGoesToTheSinkWithNoBoxOrDialog)
{
    const QString out = path(u"printed.pdf"_s);
    std::vector<bool> chosen;
    setPrinterSink([&](const Rendered& doc, QPrinter* printer) {
        // The sink gets a printer only when one was chosen; printing without the dialog hands it a
        // null pointer.
        chosen.push_back(printer != nullptr);
        writePdf(doc, out);
    });
    ReportData data;
    data.setDataset(u"Lines"_s, lines(9));
    const Rendered doc = render(loadTemplate(put("t.rmf", kListTemplate)), data);
    EXPECT_TRUE(printReport(doc, nullptr, false));
    // One entry in the list also proves that the report was sent exactly once.
    EXPECT_EQ(chosen, std::vector<bool>{false});
    EXPECT_EQ(readPdf(out).pages.size(), 2);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(QApplication::topLevelWidgets().size() > 0 ? QApplication::activeModalWidget() : nullptr, nullptr);
}

// The process's peak resident memory since the last reset (VmHWM), in MB; reset
// makes the peak start again from now where the kernel allows it.
double peakMemoryMb(bool reset)
{
    // Writing 5 to clear_refs sets the peak back to the memory in use now. The file object ends
    // with this block, which flushes the write before the status is read below.
    if (reset) {
        QFile clear(u"/proc/self/clear_refs"_s);
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM: 204800 kB": the label's six characters are dropped, the first
    // word after them is the number, and dividing by 1024 gives 200 MB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    // Without the entry there is nothing to measure, and the caller takes -1 as a failure.
    return -1;
}

TEST_F(PrintTest, TheLargestPageAtTheHighestZoomPreviewsInLittleMemory)
{
    // the largest sheet a template may have, with something in every corner
    const QString file = put("huge.rmf", R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="10000" height="10000" left="0" top="0" right="0" bottom="0"/>
  <band type="title" height="9990">
    <frame x="0" y="0" width="9999" height="9989"/>
    <text name="memoTopLeft" x="0" y="0" width="40" height="8" size="12">左上</text>
    <text name="memoBottomRight" x="9950" y="9980" width="40" height="8" size="12">右下</text>
  </band>
</report>
)");
    ReportData data;
    // The report is rendered before the peak is reset, so that only the preview's own memory
    // counts towards the limit.
    const Rendered doc = render(loadTemplate(file), data);
    const double before = peakMemoryMb(true);
    ASSERT_GT(before, 0);
    {
        TFPrintPreview preview(nullptr, doc);
        preview.show();
        for (const double zoom : {1.0, 8.0}) { // as opened, and the highest zoom
            SCOPED_TRACE(zoom);
            preview.setZoom(zoom);
            EXPECT_EQ(qvtest::child<QLabel>(&preview, "lblZoom")->text(), u"%1%"_s.arg(qRound(zoom * 100)));
            auto* view = qvtest::child<QWidget>(&preview, "pageView");
            // At 96 dots per inch the 10000 mm come to about 37,795 pixels at full size and
            // 302,362 at eight times that. The widget has this full size, while only the visible
            // part can be painted in so little memory.
            EXPECT_NEAR(view->width(), 10000 * zoom * 96 / 25.4, 2);
            auto* scroll = qvtest::child<QScrollArea>(&preview, "scrPages");
            // the first and the last corner, as the user scrolls there
            scroll->horizontalScrollBar()->setValue(0);
            scroll->verticalScrollBar()->setValue(0);
            (void)preview.grab();
            scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // Grabbing paints at once into an image, so no event loop has to run before the pixels
            // are looked at.
            const QImage corner = scroll->viewport()->grab().toImage();
            ASSERT_FALSE(corner.isNull());
            // the page's frame is painted there: some dark pixel in the shown corner
            bool dark = false;
            for (int y = 0; y < corner.height() && !dark; ++y)
                for (int x = 0; x < corner.width() && !dark; ++x)
                    dark = qGray(corner.pixel(x, y)) < 128;
            EXPECT_TRUE(dark);
        }
    }
    // what the preview added to what the process held before it (a whole page drawn at
    // the highest zoom would take gigabytes)
    const double peak = peakMemoryMb(false);
    EXPECT_LT(peak - before, 100) << "peak " << peak << " MB, before the preview " << before << " MB";
}

// Twenty rows take four pages: six rows on the first, seven on each of the next two, and then 2 mm
// are left, too little for the sum, which moves to page four.
TEST_F(PrintTest, ThePreviewPagesZoomsAndPrints)
{
    ReportData data;
    data.setDataset(u"Lines"_s, lines(20));
    const QString file = put("t.rmf", kListTemplate);
    int renders = 0;
    // The preview can be given a function that renders the report anew. It is counted here to show
    // that turning pages and zooming work on the pages already laid out.
    auto again = [&] {
        ++renders;
        ReportData d;
        d.setDataset(u"Lines"_s, lines(20));
        return render(loadTemplate(file), d);
    };
    TFPrintPreview preview(nullptr, render(loadTemplate(file), data), again);
    preview.show();
    auto* label = qvtest::child<QLabel>(&preview, "lblPage");
    EXPECT_EQ(label->text(), u"第 1 页 / 共 4 页"_s);
    EXPECT_FALSE(qvtest::child<QPushButton>(&preview, "btnPriorPage")->isEnabled());
    qvtest::child<QPushButton>(&preview, "btnLastPage")->click();
    EXPECT_EQ(label->text(), u"第 4 页 / 共 4 页"_s);
    EXPECT_FALSE(qvtest::child<QPushButton>(&preview, "btnNextPage")->isEnabled());
    qvtest::child<QPushButton>(&preview, "btnPriorPage")->click();
    EXPECT_EQ(label->text(), u"第 3 页 / 共 4 页"_s);
    auto* view = qvtest::child<QWidget>(&preview, "pageView");
    const int w = view->width();
    qvtest::child<QPushButton>(&preview, "btnZoomIn")->click();
    EXPECT_EQ(qvtest::child<QLabel>(&preview, "lblZoom")->text(), u"125%"_s);
    // One step goes from 100% to 125%, and the page widget grows by the same factor, give or take
    // rounding.
    EXPECT_NEAR(view->width(), w * 1.25, 2);

    EXPECT_EQ(renders, 0);
}

// Every shipped report prints its totals and amounts whole, every digit and the
// decimals: each data set the template names gets three rows of 123456789.12 in every
// field, so each sum is 370370367.36; a number too wide for its box is printed smaller,
// inside the box, never cut. A wrapped text is printed whole inside its box too.
const QString kLongestCapitals = u"（人民币大写）：负玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"_s;

// Fills every shipped template with wide numbers and compares the PDF with the laid-out items, so
// a digit lost between layout and output is noticed.
TEST_F(PrintTest, EveryShippedReportPrintsItsNineDigitTotalsWhole)
{
    const QDir shipped(QStringLiteral(QUORVIA_SHIPPED_DIR));
    const QStringList files = shipped.entryList({u"*.rmf"_s}, QDir::Files, QDir::Name);
    // Without a lower limit on the count, an empty or wrong folder would let the test pass with
    // nothing checked.
    ASSERT_GE(files.size(), 9);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const PrintTemplate tmpl = loadTemplate(shipped.filePath(name));
        // the fields of each data set, from the template's texts
        QMap<QString, QStringList> fields;
        // The fields come from the templates themselves, so a new report is covered without a
        // change here. Data sets are gathered under their lower-case name and fields compared
        // without regard to case, so one field spelled two ways is added once.
        for (const Band& b : tmpl.bands)
            for (const PrintObject& o : b.objects)
                for (const Segment& seg : o.segments)
                    if (seg.kind == Segment::Kind::Field || seg.kind == Segment::Kind::Sum)
                        if (!fields[seg.dataset.toLower()].contains(seg.field, Qt::CaseInsensitive))
                            fields[seg.dataset.toLower()].append(seg.field);
        ReportData data;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const QVariantList row(it.value().size(), 123456789.12);
            data.setDataset(it.key(), DataSet::fromRows(it.value(), {row, row, row}));
        }
        // a wrapped text gets the longest a bill puts there: the amount in capitals of
        // the largest return a sale holds
        QSet<QString> wrappedVariables;
        for (const Band& b : tmpl.bands)
            for (const PrintObject& o : b.objects)
                if (o.wrap)
                    for (const Segment& seg : o.segments)
                        if (seg.kind == Segment::Kind::Variable)
                            wrappedVariables.insert(seg.text.toLower());
        // Every variable the template declares gets a value; only those standing in a wrapped text
        // get the long amount, as the others may sit in narrow boxes.
        for (auto it = tmpl.variables.cbegin(); it != tmpl.variables.cend(); ++it)
            data.setVariable(it.key(), wrappedVariables.contains(it.key().toLower()) ? kLongestCapitals : u"变量"_s);
        const Rendered doc = render(tmpl, data);
        writePdf(doc, path(u"shipped.pdf"_s));
        const PdfText pdf = readPdf(path(u"shipped.pdf"_s));
        ASSERT_EQ(pdf.pages.size(), qsizetype(doc.pages.size()));
        int totals = 0, wrapped = 0;
        for (int p = 0; p < int(doc.pages.size()); ++p) {
            // the words of a text the reader may split (after a full-width colon)
            const QString page = pdf.pageText(p).remove(u' ');
            for (const DrawItem& item : doc.pages[size_t(p)].items) {
                if (item.kind != ObjectKind::Text)
                    continue;
                if (item.object->wrap) {
                    // every line of it, in order, inside its box
                    QString lines;
                    // Words belong to the box that their centre lies in, so one that runs slightly
                    // over the edge is still found, and is then measured against the box with half
                    // a millimetre of tolerance.
                    for (const qvtest::PdfWord& w : pdf.words)
                        if (w.page == p && item.rect.contains(w.box.center())) {
                            lines += w.text;
                            EXPECT_TRUE(item.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box))
                                << item.object->name.toStdString() << ": " << w.text.toStdString();
                        }
                    EXPECT_EQ(lines.toStdString(), QString(item.text).remove(u' ').toStdString())
                        << item.object->name.toStdString() << " not whole on page " << p + 1;
                    wrapped += item.text.isEmpty() ? 0 : 1;
                    continue;
                }
                const bool sum = std::any_of(item.object->segments.cbegin(), item.object->segments.cend(),
                                             [](const Segment& seg) { return seg.kind == Segment::Kind::Sum; });
                const bool amount = item.text.contains(u"123456789.12"_s);
                if (!sum && !amount)
                    continue;
                totals += sum ? 1 : 0;
                if (sum) {
                    // a sum of three rows or more of them
                    static const QRegularExpression sums(u"(370370367\\.36|[0-9]{10,}\\.[0-9]{2})"_s);
                    EXPECT_TRUE(sums.match(item.text).hasMatch()) << item.text.toStdString();
                }
                // A text is compared word by word, because the reader may break it up at its
                // blanks; the page text has had its own blanks removed.
                for (const QString& word : item.text.simplified().split(u' ', Qt::SkipEmptyParts))
                    EXPECT_TRUE(page.contains(word)) << item.object->name.toStdString() << ": " << word.toStdString()
                                                     << " not whole on page " << p + 1 << ": " << page.toStdString();
                // inside its box
                for (const qvtest::PdfWord& w : pdf.find(item.text.simplified().section(u' ', 0, 0), p))
                    if (item.rect.contains(w.box.center())) {
                        EXPECT_TRUE(item.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box))
                            << item.object->name.toStdString();
                    }
            }
        }
        // Guards against a test that checked nothing: a report with "Sum" or "Bill" in its name
        // must have shown at least one total.
        if (name.contains(u"Sum"_s) || name.contains(u"Bill"_s)) {
            EXPECT_GT(totals, 0) << "a summary and a bill have totals";
        }
        if (name.startsWith(u"SmallBill"_s)) {
            EXPECT_GT(wrapped, 0) << "a small bill wraps its amount in capitals";
        }
    }
}

} // namespace

namespace {

// Every shipped report and form, each field at the longest value it holds (a sale of
// 987,654,321,098.76, a 245-character company name, a 248-character address, 17
// mobile numbers, a 40-digit goods number): every text is drawn inside its own box,
// none under 6 pt, each figure whole and a text cut only with "…" after it.
TEST_F(PrintTest, EveryShippedReportAndFormKeepsEachLongestValueInsideItsBox)
{
    const QDir shipped(QStringLiteral(QUORVIA_SHIPPED_DIR));
    QStringList files = shipped.entryList({u"*.rmf"_s}, QDir::Files, QDir::Name);
    // The count is exact, so adding a report to the folder means coming back here and making sure
    // that its longest values are covered.
    ASSERT_EQ(files.size(), 9);
    const QStringList forms{u"primarycheck.dot"_s, u"信封/信封模板.dot"_s, u"快递单/通用快递单.dot"_s};
    files += forms;
    for (const QString& name : std::as_const(files)) {
        SCOPED_TRACE(name.toStdString());
        Rendered doc;
        // The forms have a loader and a renderer of their own and take a list of records, here a
        // single one with the longest values; the reports take data sets.
        if (forms.contains(name)) {
            const PrintTemplate form = qv::print::loadForm(shipped.filePath(name));
            doc = renderForm(form, {qvtest::longestFormValues(form)});
        } else {
            const PrintTemplate tmpl = loadTemplate(shipped.filePath(name));
            ReportData data = qvtest::longestReportData(tmpl);
            doc = render(tmpl, data);
        }
        ASSERT_FALSE(doc.pages.empty());
        // The pages are painted onto a device that records each piece of text, so what is checked
        // is the drawing itself and not the layout that led to it.
        qvtest::TextRecorder device;
        for (int p = 0; p < int(doc.pages.size()); ++p) {
            // The recorder is shared by all pages and must be emptied, or the texts of the page
            // before would be compared with this one.
            device.clear();
            QPainter painter(&device);
            paintPage(painter, doc, p);
            // Painting has to be finished before the records are read, and a device takes only one
            // painter at a time.
            painter.end();
            // All that is wrong on the page comes back as one text, so a single failure lists
            // every box concerned; an empty text means that everything fits.
            const QString problems = qvtest::fittedTextProblems(doc, p, device.runs());
            EXPECT_TRUE(problems.isEmpty()) << "page " << p + 1 << ":\n" << problems.toStdString();
        }
    }
}

} // namespace
