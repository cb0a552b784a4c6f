// A stock-in bill printed through the shipped BuyBill.rmf and read back from the PDF.
#include "AppPaths.h"
#include "BuyBillPrint.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "PdfText.h"
#include "Money.h"
#include "PrintOutput.h"
#include "ProgramDb.h"
#include "ShopLines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::PdfText;
using qvtest::PdfWord;
using qvtest::readPdf;

namespace {

// Stores stock-in bills in the program's database, prints them, and checks what comes out, mostly
// by reading words and their positions back from a PDF. SetUp puts the shop and provider rows in
// place, bill() adds goods, lines and header under a bill number, and printed() turns that number
// into parsed pages. Tests that need a printer install a sink which receives the rendered document
// instead, and the preview is driven from a timer. The shop-line test stands apart, with a small
// database and connection of its own.
class BuyBillPrintTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // the shipped template, put into the program folder on its first start
        ASSERT_TRUE(QFile::exists(path(u"BuyBill.rmf"_s)));
        db = qv::programDb();
        // An update, not an insert: it needs the row of S_CompanyName to be there already and
        // would change nothing in an empty table.
        run(u"update S_CompanyName set CompanyName = ?, CompanyTel = ?, CompanyFax = ?, CompanyAddress = ?"_s,
            {u"华兴商行"_s, u"010-1234"_s, u"010-5678"_s, u"北京路1号"_s});
        // Id 7 is the provider that bill() writes into each header. StrDef3 also exists in
        // S_BuyMaster, where it holds the operator, so this text would show up if the print took
        // the wrong table's column.
        run(u"insert into S_GoodsProvider (GProviderID, GProviderName, StrDef3) values (7, '华南五金', '不是录入员')"_s);
    }
    void TearDown() override
    {
        // The sink outlives a test body, and its lambda may hold references to that body's locals,
        // so it has to be emptied before another test prints.
        qv::print::setPrinterSink({});
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& params = {}) { qv::db::run(db, sql, params); }
    // A bill of n lines: line i is i+9 pieces at 25.5 + i/4.
    void bill(const QString& no, int n, const QString& date = u"2026-12-14 10:30:00"_s)
    {
        // Kept unrounded and stored as BuyMoney, so the header agrees with the lines: two lines
        // give 10 × 25.50 + 11 × 25.75 = 538.25, and no lines give 0.
        double total = 0;
        for (int i = 0; i < n; ++i) {
            // Each call adds its own goods, so two bills in one test both have a G001; the lines
            // are tied to their goods by row id and not by this number.
            run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, StrDef1) values (1, ?, ?, '个', ?)"_s,
                {u"G%1"_s.arg(i + 1, 3, 10, QLatin1Char('0')), u"不锈钢锅%1号"_s.arg(i + 1), u"%1cm"_s.arg(20 + i)});
            // Dividing by 4.0 keeps the fraction. With an integer 4 the first four lines would all
            // cost 25.50 and a mixed-up price could go unnoticed.
            const double qty = i + 10, price = 25.5 + i / 4.0;
            total += qty * price;
            // last_insert_rowid() is the goods inserted just above, so no other insert on this
            // connection may come between the two statements.
            run(u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlavePrice, BuySlaveAmount, BuySlaveMoney, BuySlaveRemark) "
                u"values (?, last_insert_rowid(), ?, ?, ?, ?)"_s,
                {no, price, qty, qty * price, i == 0 ? u"易碎"_s : QString()});
        }
        // StrDef1 is the number format for this bill's prices and StrDef3 its operator.
        run(u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, StrDef1, StrDef3) "
            u"values (?, ?, ?, 7, '春季进货', '月底付清', '0.00', '张三')"_s,
            {no, date, total});
    }
    PdfText printed(const QString& no)
    {
        const QString pdf = path(no + u".pdf"_s);
        // EXPECT and not ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one. After a failed print the file is still read.
        EXPECT_TRUE(qv::goods::printBuyBill(nullptr, no, qv::goods::BillOutput::Pdf, pdf));
        return readPdf(pdf);
    }

    QSqlDatabase db;
};

// Where the template puts an object: the sheet's margins 10 and 8 plus its place.
struct Place {
    const char* text;
    double x, y, w, h; // the object's box within the printable area
    // expectAt takes every letter but l and r as centred. The 'x' in the table below marks a row
    // which the loop there checks itself.
    char align;        // 'l', 'c' or 'r'
};

void expectAt(const PdfText& pdf, const Place& p, int page = 0)
{
    const auto found = pdf.find(QString::fromUtf8(p.text), page);
    // Exactly one hit, so that the position is unambiguous and found[0] exists. The fatal check
    // leaves this helper, not the calling test, so the remaining places are still compared.
    ASSERT_EQ(found.size(), 1) << p.text << " in: " << pdf.pageText(page).toStdString();
    const QRectF word = found[0].box;
    // Moves the place from the printable area to the sheet: G001 at x 10, y 40 with size 30 × 6
    // becomes 20 to 50 across and 48 to 54 down.
    const QRectF box(10 + p.x, 8 + p.y, p.w, p.h);
    constexpr double tol = 0.5;
    switch (p.align) {
    case 'l':
        // Text begins half a unit inside its box, so with the tolerance a left edge from the
        // border to one unit inside passes; the right edge mirrors this.
        EXPECT_NEAR(word.left(), box.left() + 0.5, tol) << p.text;
        break;
    case 'r':
        EXPECT_NEAR(word.right(), box.right() - 0.5, tol) << p.text;
        break;
    default:
        EXPECT_NEAR(word.center().x(), box.center().x(), tol) << p.text;
    }
    // The centre alone would accept text too tall for its row, so the top and bottom must also
    // stay within the box.
    EXPECT_NEAR(word.center().y(), box.center().y(), tol) << p.text;
    EXPECT_GE(word.top(), box.top() - tol) << p.text;
    EXPECT_LE(word.bottom(), box.bottom() + tol) << p.text;
}

TEST_F(BuyBillPrintTest, EveryFieldOfTheBillStandsInItsPlace)
{
    bill(u"202612140001"_s, 2);
    const PdfText pdf = printed(u"202612140001"_s);
    ASSERT_EQ(pdf.pages.size(), 1);
    // The width is the printable 220 plus a margin of 10 on both sides.
    EXPECT_NEAR(pdf.pages[0].width(), 240, 0.5);
    EXPECT_NEAR(pdf.pages[0].height(), 140, 0.5);
    // 10 × 25.50 + 11 × 25.75 = 538.25
    const Place places[] = {
        {"华兴商行", 0, 0, 220, 8, 'c'},
        {"地址：北京路1号", 0, 15, 220, 5, 'x'}, // the shop line is centred as a whole
        {"单号：202612140001", 0, 21, 70, 6, 'l'},
        {"日期：2026-12-14", 70, 21, 60, 6, 'l'},
        {"供应商：华南五金", 130, 21, 90, 6, 'l'},
        {"摘要：春季进货", 0, 27, 220, 6, 'l'},
        {"序号", 0, 33, 10, 7, 'c'},
        {"货号", 10, 33, 30, 7, 'c'},
        {"产品名称", 40, 33, 44, 7, 'c'},
        {"规格型号", 84, 33, 28, 7, 'c'},
        {"单位", 112, 33, 12, 7, 'c'},
        {"入库数量", 124, 33, 20, 7, 'c'},
        {"进货单价", 144, 33, 22, 7, 'c'},
        {"入库金额", 166, 33, 24, 7, 'c'},
        {"备注", 190, 33, 30, 7, 'c'},
        {"G001", 10, 40, 30, 6, 'l'},
        {"不锈钢锅1号", 40, 40, 44, 6, 'l'},
        {"20cm", 84, 40, 28, 6, 'l'},
        {"10.00", 124, 40, 20, 6, 'r'},
        {"25.50", 144, 40, 22, 6, 'r'},
        {"255.00", 166, 40, 24, 6, 'r'},
        {"易碎", 190, 40, 30, 6, 'l'},
        {"G002", 10, 46, 30, 6, 'l'},
        {"11.00", 124, 46, 20, 6, 'r'},
        {"25.75", 144, 46, 22, 6, 'r'},
        {"283.25", 166, 46, 24, 6, 'r'},
        {"21.00", 124, 52, 20, 7, 'r'},
        {"538.25", 166, 52, 24, 7, 'r'},
        {"（人民币大写）：伍佰叁拾捌圆贰角伍分", 0, 60, 150, 6, 'l'},
        {"538.25", 150, 60, 70, 6, 'r'},
        {"录入员：张三", 0, 66, 70, 6, 'l'},
        {"备注：月底付清", 70, 66, 150, 6, 'l'},
    };
    for (const Place& p : places) {
        // The address is one part of a longer line that is centred as a whole, so its own left
        // edge and centre are not fixed and just its height is compared: 8 + 15 + 2.5 = 25.5.
        if (p.align == 'x') {
            ASSERT_EQ(pdf.find(QString::fromUtf8(p.text)).size(), 1);
            EXPECT_NEAR(pdf.find(QString::fromUtf8(p.text))[0].box.center().y(), 8 + 15 + 2.5, 0.5);
            continue;
        }
        // This has to come before the plain 538.25 test below, which would match the same row and
        // skip it. The amount is one word with its caption, so the right edge of that word is
        // measured: 10 + 220 - 0.5 = 229.5.
        if (QByteArray(p.text) == "538.25" && p.x == 150) {
            // the amount due stands beside its caption on the summary line
            const auto due = pdf.find(u"应付金额：538.25"_s);
            ASSERT_EQ(due.size(), 1) << pdf.pageText(0).toStdString();
            EXPECT_NEAR(due[0].box.right(), 10 + 220 - 0.5, 0.5);
            continue;
        }
        if (QByteArray(p.text) == "538.25")
            continue; // checked below by its line
        expectAt(pdf, p);
    }
    // One hit although the amount due ends in the same digits: the search has to compare whole
    // words, and the captioned amount is a different word.
    const auto sum = pdf.find(u"538.25"_s);
    ASSERT_EQ(sum.size(), 1);
    expectAt(pdf, {"538.25", 166, 52, 24, 7, 'r'});
    EXPECT_EQ(pdf.find(u"电话：010-1234"_s).size(), 1);
    EXPECT_EQ(pdf.find(u"传真：010-5678"_s).size(), 1);
    // The time from bill()'s default date is a word of its own, while the date field above shows
    // the day alone.
    EXPECT_EQ(pdf.find(u"10:30"_s).size(), 1);
    // the operator is the bill's, not the provider's column of the same name
    EXPECT_TRUE(pdf.find(u"录入员：不是录入员"_s).isEmpty());
}

struct LinesCase {
    // Becomes the suffix of the test's name, so it may hold just letters, digits and underscores.
    const char* name;
    int lines;
    int pages;
    const char* qtySum;
};

// Joins the bill fixture with the parameter source TEST_P needs, so the cases run with the same
// SetUp, bill() and printed().
class BuyBillLines : public BuyBillPrintTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(BuyBillLines, LinesFlowOverPagesWithTitlesOnEachAndTheTotalsOnTheLast)
{
    const LinesCase c = GetParam();
    bill(u"202612140002"_s, c.lines);
    const PdfText pdf = printed(u"202612140002"_s);
    ASSERT_EQ(pdf.pages.size(), c.pages);
    for (int p = 0; p < c.pages; ++p) {
        EXPECT_EQ(pdf.find(u"产品名称"_s, p).size(), 1) << p;
        EXPECT_EQ(pdf.find(u"第"_s, p).size(), 1) << p;
        EXPECT_EQ(pdf.find(u"%1"_s.arg(c.pages), p).size() >= 1, true);
    }
    EXPECT_EQ(pdf.find(u"华兴商行"_s).size(), 1); // the title once
    // No page is named, so the search spans the document. With 20 lines some goods are on page
    // two, and each must appear once, neither lost nor repeated at the break.
    for (int i = 1; i <= c.lines; ++i)
        EXPECT_EQ(pdf.find(u"不锈钢锅%1号"_s.arg(i)).size(), 1) << i;
    const int last = c.pages - 1;
    EXPECT_GE(pdf.find(QString::fromUtf8(c.qtySum), last).size(), 1) << pdf.pageText(last).toStdString();
    // Repeats the formula of bill(), so the two have to be changed together.
    double total = 0;
    for (int i = 0; i < c.lines; ++i)
        total += (i + 10) * (25.5 + i / 4.0);
    EXPECT_EQ(pdf.find(u"应付金额：%1"_s.arg(total, 0, 'f', 2), last).size(), 1) << pdf.pageText(last).toStdString();
    EXPECT_EQ(pdf.find(u"录入员：张三"_s, last).size(), 1);
    if (c.lines == 0) {
        EXPECT_EQ(pdf.find(u"（人民币大写）：%1"_s.arg(qv::money::GetCmoney(0))).size(), 1) << pdf.pageText(0).toStdString();
    }
}

// A page holds 13 lines since 79 / 6 is a little over 13, which leaves 7 of the 20 for page two.
// Their quantities run from 10 to 29 and add up to 390.
INSTANTIATE_TEST_SUITE_P(Cases, BuyBillLines,
                         ::testing::Values(LinesCase{"one", 1, 1, "10.00"},
                                           // 124 − 5 − 21 − 12 − 7 = 79: 13 lines on page one
                                           LinesCase{"overflow", 20, 2, "390.00"}, LinesCase{"none", 0, 1, "0.00"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(BuyBillPrintTest, ABillWithOwnPriceDecimalsShowsItsPricesSo)
{
    bill(u"202612140003"_s, 1);
    // Replaces the '0.00' that bill() wrote, so it must run after bill() and before the print. The
    // price 25.5 then reads 25.500.
    run(u"update S_BuyMaster set StrDef1 = '0.000' where BuyNo = '202612140003'"_s);
    const PdfText pdf = printed(u"202612140003"_s);
    EXPECT_EQ(pdf.find(u"25.500"_s).size(), 1) << pdf.pageText(0).toStdString();
    // The two hits are the line's amount and the column total; the amount due is a separate word
    // with its caption.
    EXPECT_EQ(pdf.find(u"255.00"_s).size(), 2); // amounts keep two decimals
}

TEST(ShopLines, TelephoneFaxAndAddressAsTheBillsPrintThem)
{
    struct Case {
        const char *tel, *fax, *address, *wantTel, *wantAddress;
    };
    // The three spaces belong to the telephone part: they stay when the fax is empty and are
    // missing when the fax stands alone. An empty field drops its caption too.
    const Case cases[] = {
        {"010-1", "010-2", "北京", "电话：010-1   传真：010-2", "地址：北京"},
        {"010-1", "", "", "电话：010-1   ", ""},
        {"", "010-2", "北京", "传真：010-2", "地址：北京"},
        {"", "", "", "", ""},
    };
    QString error;
    QTemporaryDir dir;
    ASSERT_TRUE(qv::db::openFile(u"shop"_s, dir.filePath(u"shop.db"_s), true, &error)) << error.toStdString();
    {
        // The handle lives in this inner block because removeDatabase below needs every
        // QSqlDatabase copy and query of the connection to be gone.
        QSqlDatabase db = QSqlDatabase::database(u"shop"_s);
        qv::db::run(db, u"create table S_CompanyName (CompanyName text, CompanyTel text, CompanyFax text, CompanyAddress text)"_s);
        EXPECT_EQ(qv::readShopLines(db).companyName, QString()); // no row: empty lines
        qv::db::run(db, u"insert into S_CompanyName values ('店', null, null, null)"_s);
        for (const Case& c : cases) {
            qv::db::run(db, u"update S_CompanyName set CompanyTel = ?, CompanyFax = ?, CompanyAddress = ?"_s,
                        {QString::fromUtf8(c.tel), QString::fromUtf8(c.fax), QString::fromUtf8(c.address)});
            const qv::ShopLines s = qv::readShopLines(db);
            EXPECT_EQ(s.companyName, u"店"_s);
            EXPECT_EQ(s.companyTel, QString::fromUtf8(c.wantTel));
            EXPECT_EQ(s.companyAddress, QString::fromUtf8(c.wantAddress));
        }
    }
    QSqlDatabase::removeDatabase(u"shop"_s);
    // The third decimal is rounded half up: 1234.565 is written out as 1234.57.
    EXPECT_EQ(qv::hzMoney(1234.565), u"（人民币大写）：壹仟贰佰叁拾肆圆伍角柒分"_s);
}

TEST_F(BuyBillPrintTest, AMissingTemplateIsToldAndNothingPrints)
{
    bill(u"202612140004"_s, 1);
    // SetUp has just seen the template in place, so the refusal comes from this removal alone.
    QFile::remove(path(u"BuyBill.rmf"_s));
    boxes->expect();
    EXPECT_FALSE(qv::goods::printBuyBill(nullptr, u"202612140004"_s, qv::goods::BillOutput::Pdf, path(u"x.pdf"_s)));
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
    EXPECT_FALSE(QFile::exists(path(u"x.pdf"_s)));
}

TEST_F(BuyBillPrintTest, ARefusingPrinterIsToldWithThePrinterSentence)
{
    bill(u"202612140005"_s, 1);
    // Stands in for the printer and refuses the job. The exception must be caught inside
    // printBuyBill, which returns false and puts the exception's text after its own sentence.
    qv::print::setPrinterSink([](const qv::print::Rendered&, QPrinter*) {
        throw qv::print::PrintError(u"打印机拒绝了打印任务"_s);
    });
    boxes->expect();
    EXPECT_FALSE(qv::goods::printBuyBill(nullptr, u"202612140005"_s, qv::goods::BillOutput::PrintSilent));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"您可能没有正确安装打印机！\r\n打印机拒绝了打印任务"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
}

TEST_F(BuyBillPrintTest, TheListPrintsEveryBillSilentlyInListOrder)
{
    bill(u"202612140006"_s, 1);
    bill(u"202612140007"_s, 2);
    QStringList printedNos;
    // Each bill overwrites the same sink.pdf, so its number is read before the sink returns.
    qv::print::setPrinterSink([&](const qv::print::Rendered& doc, QPrinter* chosen) {
        EXPECT_EQ(chosen, nullptr); // no printer dialog
        const QString pdf = path(u"sink.pdf"_s);
        qv::print::writePdf(doc, pdf);
        for (const PdfWord& w : readPdf(pdf).words)
            if (w.text.startsWith(u"单号："_s))
                printedNos.append(w.text.mid(3));
    });
    boxes->answer(qv::MbResult::Yes);
    // The bills were stored as 6 then 7 and are asked for as 7 then 6, so the result shows that
    // the order of the list counts, not that of the numbers. The return value is how many were
    // printed.
    EXPECT_EQ(qv::goods::printBuyBills(nullptr, {u"202612140007"_s, u"202612140006"_s}), 2);
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要打印上图所示的所有入库单吗？"_s});
    EXPECT_EQ(printedNos, (QStringList{u"202612140007"_s, u"202612140006"_s}));

    // Forgets the question from the first call, so the list below shows that an empty list brings
    // the message without asking for confirmation.
    boxes->clear();
    boxes->expect();
    EXPECT_EQ(qv::goods::printBuyBills(nullptr, {}), 0);
    EXPECT_EQ(boxes->texts(), QStringList{u"没有记录。"_s});
}

TEST_F(BuyBillPrintTest, AUsersPageSetupIsNotOverwrittenByTheShippedTemplate)
{
    QFile f(path(u"BuyBill.rmf"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray shipped = f.readAll();
    f.close();
    qv::print::PageSetup p;
    // The shipped sheet is 140 high, so a height of 279 after the second install can come from the
    // user's file alone.
    p.width = 241;
    p.height = 279;
    qv::print::savePageSetup(path(u"BuyBill.rmf"_s), p);
    ASSERT_TRUE(qv::installShippedFiles());
    EXPECT_EQ(qv::print::loadTemplate(path(u"BuyBill.rmf"_s)).page.height, 279);
    // a folder without it gets the shipped one
    QFile::remove(path(u"BuyBill.rmf"_s));
    ASSERT_TRUE(qv::installShippedFiles());
    // Opens by name again and so reads the newly installed file; the earlier close() is what lets
    // this object be reused.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), shipped);
}

TEST_F(BuyBillPrintTest, ThePreviewShowsTheBill)
{
    bill(u"202612140008"_s, 3);
    // Must be queued before the print call, which blocks in the modal preview. The timer fires
    // inside that dialog's event loop, and closing the window there lets the call return.
    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        EXPECT_EQ(qvtest::child<QLabel>(w, "lblPage")->text(), u"第 1 页 / 共 1 页"_s);
        qvtest::child<QPushButton>(w, "btnFitPage")->click();
        qvtest::shot(w, "buybill_preview");
        w->close();
    });
    EXPECT_TRUE(qv::goods::printBuyBill(nullptr, u"202612140008"_s, qv::goods::BillOutput::Preview));
    EXPECT_TRUE(boxes->calls().empty());
}

} // namespace
