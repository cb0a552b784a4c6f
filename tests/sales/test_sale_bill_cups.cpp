// Real prints: a private cupsd whose queues write each job to a file. The sale bill
// reaches the queue on the template's sheet through F9 and through the printer
// dialog, and a queue with a printer driver on the paper of every sheet a bill is
// set up on (A4 either way, A5 landscape, Letter, the DL envelope, the bill's own
// 240 x 140 mm, the 80 mm roll; the stock-in bill on its own) through F9, the dialog
// and the preview; the dialog's
// page range, odd or even pages (also of a range that starts on an even page) and
// reverse order are what the queue gets; a queue that
// refuses, a stopped queue and no scheduler at all are each a failure shown once,
// also for a batch of 300 bills. Each print runs in a process of its own that knows
// only that scheduler. Where cupsd cannot be started the tests skip and say why.
#include "BuyBillPrint.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "LineGrid.h"
#include "Openings.h"
#include "PdfText.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "PrintTemplate.h"
#include "PrivateCups.h"
#include "ShopLines.h"
#include "ProgramDb.h"
#include "RetailConfig.h"
#include "SaleBillPrint.h"
#include "SaleLines.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using qvtest::PrivateCups;

namespace {

// The template's sheet: 240 x 140 mm.
void expectBillSheet(const QString& job)
{
    const qvtest::PdfText pdf = qvtest::readPdf(job);
    ASSERT_FALSE(pdf.pages.isEmpty()) << job.toStdString();
    EXPECT_NEAR(pdf.pages[0].width(), 240, 1);
    EXPECT_NEAR(pdf.pages[0].height(), 140, 1);
    // the right part of the bill is printed too, not cut off by a narrower paper
    bool right = false;
    for (const qvtest::PdfWord& w : pdf.words)
        right = right || w.box.right() > 170;
    EXPECT_TRUE(right) << pdf.pageText(0).toStdString();
}

TEST(SaleBillRealPrint, F9AndTheDialogPutTheBillOnItsOwnSheet)
{
    PrivateCups cups;
    if (const QString why = cups.start(); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
    const struct {
        const char* child;
    } cases[] = {{"SaleBillRealPrintChild.DISABLED_SaveAndPrintWithF9"},
                 {"SaleBillRealPrintChild.DISABLED_PrintThroughTheDialog"}};
    int jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        QString out;
        ASSERT_TRUE(cups.runChild(QString::fromLatin1(c.child), &out)) << out.toStdString();
        ++jobs;
        ASSERT_TRUE(cups.waitForJobs(jobs)) << "no job reached the queue: " << cups.errorLog().toStdString();
        const QString job = cups.jobs().constLast();
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(5) == "%PDF-");
        expectBillSheet(job);
    }
}

TEST(SaleBillRealPrint, ARefusingOrStoppedQueueOrNoSchedulerIsAFailureShownOnce)
{
    const struct {
        const char* name;
        bool server;
        PrivateCups::Default state;
    } cases[] = {{"refusing", true, PrivateCups::Default::Refusing},
                 {"stopped", true, PrivateCups::Default::Stopped},
                 {"no scheduler", false, PrivateCups::Default::Ready}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateCups cups;
        if (c.server) {
            if (const QString why = cups.start(c.state); !why.isEmpty())
                GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
        }
        QString out;
        EXPECT_TRUE(cups.runChild(u"SaleBillRealPrintChild.DISABLED_EveryPrintFails"_s, &out)) << out.toStdString();
        EXPECT_TRUE(cups.jobs().isEmpty());
    }
}

// The sheets the child tells ("sheet W x H pages N", one line per job, in order).
struct ToldSheet {
    QSizeF mm;
    int pages;
};
QList<ToldSheet> toldSheets(const QString& out)
{
    QList<ToldSheet> told;
    static const QRegularExpression line(u"sheet ([0-9.]+) x ([0-9.]+) pages ([0-9]+)"_s);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        told.append({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), m.captured(3).toInt()});
    }
    return told;
}

TEST(SaleBillRealPrint, EverySheetGoesOutOnItsPaperOnADriverQueueByF9TheDialogAndThePreview)
{
    PrivateCups cups;
    if (const QString why = cups.start(PrivateCups::Default::Driver); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    // F9 in the sale window on the bill's own sheet, then every sheet three ways
    QString out;
    ASSERT_TRUE(cups.runChild(u"SaleBillRealPrintChild.DISABLED_SaveAndPrintWithF9"_s, &out)) << out.toStdString();
    ASSERT_TRUE(cups.waitForJobs(1)) << "no job reached the queue: " << cups.errorLog().toStdString();
    EXPECT_EQ(cups.driverSheetProblem(cups.jobs().constLast(), QSizeF(240, 140), 1).toStdString(), "");
    ASSERT_TRUE(cups.runChild(u"SaleBillRealPrintChild.DISABLED_EverySheetThreeWays"_s, &out)) << out.toStdString();
    const QList<ToldSheet> told = toldSheets(out);
    ASSERT_EQ(told.size(), 24) << out.toStdString(); // seven sheets and the stock-in bill, three ways each
    ASSERT_TRUE(cups.waitForJobs(1 + int(told.size()))) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1 + told.size());
    for (int i = 0; i < told.size(); ++i)
        EXPECT_EQ(cups.driverSheetProblem(jobs.at(i + 1), told.at(i).mm, told.at(i).pages).toStdString(), "")
            << "job " << i + 2 << ": " << cups.jobOptions(jobs.at(i + 1)).toStdString();
}

TEST(SaleBillRealPrint, TheDialogsPageRangeOddPagesAndReverseOrderAreWhatTheQueueGets)
{
    PrivateCups cups;
    if (const QString why = cups.start(PrivateCups::Default::Driver); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"SaleBillRealPrintChild.DISABLED_ThreePagesThroughTheDialog"_s, &out))
        << out.toStdString();
    // the bill's pages as the queue printed them, by their "第 n 页" line
    const struct {
        const char* name;
        QList<int> pages;
    } cases[] = {
        {"pages 2 to 2", {2}},     {"odd pages", {1, 3}},         {"last page first", {3, 2, 1}},
        {"pages 2 to 3, even", {2}}, {"pages 2 to 3, odd", {3}}, {"every page", {1, 2, 3}}};
    ASSERT_TRUE(cups.waitForJobs(int(std::size(cases)))) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(qsizetype(i)));
        QList<int> printed;
        // the bill lies turned on the paper: its words may read from either end
        static const QRegularExpression pageLine(u"第 ([0-9]+) 页|页 ([0-9]+) 第"_s);
        for (int page = 0; page < pdf.pages.size(); ++page) {
            const QRegularExpressionMatch m = pageLine.match(pdf.pageText(page));
            printed.append(m.hasMatch() ? (m.captured(1) + m.captured(2)).toInt() : 0);
        }
        QStringList texts;
        for (int page = 0; page < pdf.pages.size(); ++page)
            texts.append(pdf.pageText(page));
        EXPECT_EQ(printed, cases[i].pages) << texts.join(u'|').toStdString();
        // the queue is given the pages chosen, no page set to choose among them again
        EXPECT_FALSE(cups.jobOptions(jobs.at(qsizetype(i))).contains(u"page-set="_s))
            << cups.jobOptions(jobs.at(qsizetype(i))).toStdString();
    }
}

class SaleBillRealPrintChild : public qvtest::DatabaseTest {
protected:
    QString addSale()
    {
        QSqlDatabase db = qv::programDb();
        qv::db::run(db, u"insert into S_CustomInfo (CustomID, CustomName, CustomCompany) values (5, '李明', '东方电器')"_s);
        qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, SaleRemark) "
                        u"values ('202612140001', '2026-12-14 10:30:00', 5, 25, '月底结清')"_s);
        return u"202612140001"_s;
    }
};

// Run by the tests above in a process of their own, with CUPS_SERVER set.
TEST_F(SaleBillRealPrintChild, DISABLED_SaveAndPrintWithF9)
{
    // the private scheduler's default queue: raw, or the one with a driver
    const QString queue = QPrinterInfo::defaultPrinterName();
    ASSERT_TRUE(queue == u"qvtest"_s || queue == u"qvdriver"_s) << queue.toStdString();
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
    ASSERT_TRUE(qv::goods::writeProfitChk(path(QString()), true));
    QSqlDatabase db = dm->ADOConn();
    const int goods = qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice, "
                                      u"BuyNowPrice, GoodsStock, SaleAmount) values (1, 'A001', '钢笔', '支', 10, 6, 9, 0)"_s)
                          .lastInsertId()
                          .toInt();
    const int customer =
        qv::db::run(db, u"insert into S_CustomInfo (CustomName, MyInt1) values ('甲', 0)"_s).lastInsertId().toInt();
    auto w = std::make_unique<TFEditGoodsSale>();
    w->SaleAppend(QString::number(customer));
    auto* grid = qvtest::child<qv::grid::LineGrid>(w.get(), "DBGE_Slave_grid");
    w->lines()->setGoods(0, *qv::sales::loadSaleGoods(db, goods), 2);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    (void)QTest::qWaitForWindowActive(w.get());
    QTest::keyClick(grid->view(), Qt::Key_F9);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(w->saleNo(), u"202612140001"_s);
    EXPECT_FALSE(w->isNew());
}

TEST_F(SaleBillRealPrintChild, DISABLED_PrintThroughTheDialog)
{
    const QString no = addSale();
    // the dialog, as the user sees it, is accepted on the queue it offers
    QString offered;
    std::function<void()> acceptDialog = [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, acceptDialog);
            return;
        }
        offered = dialog->printer()->printerName();
        dialog->accept();
    };
    QTimer::singleShot(0, acceptDialog);
    EXPECT_TRUE(qv::sales::printSaleBill(nullptr, no, u"SaleBill.rmf"_s, qv::sales::SaleBillOutput::Print));
    EXPECT_EQ(offered, u"qvtest"_s);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

TEST_F(SaleBillRealPrintChild, DISABLED_EveryPrintFails)
{
    const QString no = addSale();
    boxes->expect();
    EXPECT_FALSE(qv::sales::printSaleBill(nullptr, no, u"SaleBill.rmf"_s, qv::sales::SaleBillOutput::PrintSilent));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(qv::print::printerFailureText())) << boxes->texts()[0].toStdString();
    EXPECT_GT(boxes->calls()[0].text.size(), qv::print::printerFailureText().size()); // with the reason

    // a batch of 300 stops at the first: the question and one box
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    EXPECT_EQ(qv::sales::printSaleBills(nullptr, QStringList(300, no)), 0);
    ASSERT_EQ(boxes->calls().size(), 2u) << boxes->texts().join(u'|').toStdString();
    EXPECT_TRUE(boxes->calls()[1].text.startsWith(qv::print::printerFailureText()));
    EXPECT_TRUE(boxes->calls()[1].text.contains(u"已打印 0 张，共 300 张"_s)) << boxes->texts()[1].toStdString();
}


// The sheets a bill is set up on: the template and its page setup (the paper as
// named, portrait or landscape, margins).
struct BillSheet {
    const char* name;
    const char* templ;
    std::optional<qv::print::PageSetup> page; // none: as shipped
};

const BillSheet kBillSheets[] = {
    {"A4", "SmallBill.rmf", qv::print::PageSetup{210, 297, false, 4, 4, 4, 4}},
    {"A4 landscape", "SaleBill.rmf", qv::print::PageSetup{210, 297, true, 10, 8, 10, 8}},
    {"A5 landscape", "SmallBill.rmf", qv::print::PageSetup{148, 210, true, 4, 4, 4, 4}},
    {"Letter", "SmallBill.rmf", qv::print::PageSetup{215.9, 279.4, false, 4, 4, 4, 4}},
    {"DL envelope", "SmallBill.rmf", qv::print::PageSetup{110, 220, true, 4, 4, 4, 4}},
    {"240 x 140 mm", "SaleBill.rmf", std::nullopt},
    {"80 mm roll", "SmallBill.rmf", std::nullopt},
};

// Accepts the next printer dialog, after set (when given) chose in it as the user does.
void acceptNextPrintDialog(std::function<void(QPrintDialog*)> set = {})
{
    auto accept = std::make_shared<std::function<void()>>();
    *accept = [accept, set] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, *accept);
            return;
        }
        if (set)
            set(dialog);
        dialog->accept();
    };
    QTimer::singleShot(0, *accept);
}

void tellSheet(const qv::print::Rendered& doc)
{
    std::cout << "sheet " << doc.width << " x " << doc.height << " pages " << doc.pages.size() << std::endl;
}

// Prints a laid-out bill three ways, each telling its sheet: as F9 sends it (no
// dialog, the default queue), through the printer dialog, and from the preview's print
// button. print(way) prints it: 0 silently, 1 with the dialog, 2 into the preview.
void printThreeWays(const qv::print::Rendered& doc, const std::function<bool(int)>& print)
{
    ASSERT_TRUE(print(0));
    tellSheet(doc);
    acceptNextPrintDialog();
    ASSERT_TRUE(print(1));
    tellSheet(doc);
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<qv::print::TFPrintPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        acceptNextPrintDialog();
        qvtest::child<QPushButton>(preview, "btnPrint")->click();
        pressed = true;
        preview->reject();
    });
    ASSERT_TRUE(print(2));
    ASSERT_TRUE(pressed);
    tellSheet(doc);
}

TEST_F(SaleBillRealPrintChild, DISABLED_EverySheetThreeWays)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvdriver"_s);
    const QString no = addSale();
    QSqlDatabase db = qv::programDb();
    qv::db::run(db, u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) "
                    u"values (1, 1, 'A001', '钢笔', '支', 10)"_s);
    qv::db::run(db, u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
                    u"values (?, 1, 2, 10, 20)"_s,
                {no});
    using qv::sales::SaleBillOutput;
    for (const BillSheet& sheet : kBillSheets) {
        SCOPED_TRACE(sheet.name);
        const QString file = QString::fromLatin1(sheet.templ);
        const QString templatePath = path(file);
        QFile::remove(templatePath);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR "/") + file, templatePath));
        if (sheet.page) {
            ASSERT_NO_THROW(qv::print::savePageSetup(templatePath, *sheet.page));
        }
        const qv::print::Rendered doc =
            qv::sales::renderSaleBill(db, no, qv::readShopLines(db), QString(), templatePath);
        if (sheet.page) {
            ASSERT_NEAR(doc.width, sheet.page->sheetWidth(), 0.01);
            ASSERT_NEAR(doc.height, sheet.page->sheetHeight(), 0.01);
        }
        printThreeWays(doc, [&](int way) {
            const SaleBillOutput how[] = {SaleBillOutput::PrintSilent, SaleBillOutput::Print, SaleBillOutput::Preview};
            return qv::sales::printSaleBill(nullptr, no, file, how[way]);
        });
        ASSERT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    }

    // the stock-in bill on its own sheet
    qv::db::run(db, u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney) values ('B1', '2026-12-14 10:00:00', 30)"_s);
    ASSERT_TRUE(QFile::exists(qv::goods::buyBillTemplatePath())
                || QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR "/BuyBill.rmf"), qv::goods::buyBillTemplatePath()));
    const qv::print::Rendered buy =
        qv::goods::renderBuyBill(db, u"B1"_s, qv::readShopLines(db), qv::goods::buyBillTemplatePath());
    printThreeWays(buy, [&](int way) {
        using qv::goods::BillOutput;
        const BillOutput how[] = {BillOutput::PrintSilent, BillOutput::Print, BillOutput::Preview};
        return qv::goods::printBuyBill(nullptr, u"B1"_s, how[way]);
    });
    ASSERT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

TEST_F(SaleBillRealPrintChild, DISABLED_ThreePagesThroughTheDialog)
{
    const QString no = addSale();
    QSqlDatabase db = qv::programDb();
    qv::db::run(db, u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) "
                    u"values (1, 1, 'A001', '钢笔', '支', 10)"_s);
    // lines until the bill takes three pages
    const QString templatePath = path(u"SaleBill.rmf"_s);
    qv::print::Rendered doc;
    for (int line = 0; line < 200 && doc.pages.size() < 3; ++line) {
        qv::db::run(db,
                    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
                    u"values (?, 1, 1, 10, 10)"_s,
                    {no});
        doc = qv::sales::renderSaleBill(db, no, qv::readShopLines(db), QString(), templatePath);
    }
    ASSERT_EQ(doc.pages.size(), 3u);

    // the dialog's own boxes, as the user sets them
    const std::function<void(QPrintDialog*)> choices[] = {
        [](QPrintDialog* d) {
            qvtest::child<QRadioButton>(d, "printRange")->setChecked(true);
            qvtest::child<QSpinBox>(d, "to")->setValue(2);
            qvtest::child<QSpinBox>(d, "from")->setValue(2);
        },
        [](QPrintDialog* d) {
            qvtest::child<QComboBox>(d, "pageSetCombo")->setCurrentIndex(1); // all, odd, even
        },
        [](QPrintDialog* d) { qvtest::child<QCheckBox>(d, "reverse")->setChecked(true); },
        // a range that starts on an even page, with even or odd pages: as numbered on the bill
        [](QPrintDialog* d) {
            qvtest::child<QRadioButton>(d, "printRange")->setChecked(true);
            qvtest::child<QSpinBox>(d, "to")->setValue(3);
            qvtest::child<QSpinBox>(d, "from")->setValue(2);
            qvtest::child<QComboBox>(d, "pageSetCombo")->setCurrentIndex(2);
        },
        [](QPrintDialog* d) {
            qvtest::child<QRadioButton>(d, "printRange")->setChecked(true);
            qvtest::child<QSpinBox>(d, "to")->setValue(3);
            qvtest::child<QSpinBox>(d, "from")->setValue(2);
            qvtest::child<QComboBox>(d, "pageSetCombo")->setCurrentIndex(1);
        },
        {},
    };
    for (const auto& choose : choices) {
        acceptNextPrintDialog(choose);
        EXPECT_TRUE(qv::sales::printSaleBill(nullptr, no, u"SaleBill.rmf"_s, qv::sales::SaleBillOutput::Print));
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    }
}

} // namespace
