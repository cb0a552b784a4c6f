// Real prints: a private cupsd whose queues write each job to a file. The sale bill
// reaches the queue on the template's sheet through F9 and through the printer
// dialog; a queue that refuses, a stopped queue and no scheduler at all are each a
// failure shown once, also for a batch of 300 bills. Each print runs in a process of
// its own that knows only that scheduler. Where cupsd cannot be started the tests
// skip and say why.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "LineGrid.h"
#include "Openings.h"
#include "PdfText.h"
#include "PrintTemplate.h"
#include "PrivateCups.h"
#include "ProgramDb.h"
#include "RetailConfig.h"
#include "SaleBillPrint.h"
#include "SaleLines.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>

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
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvtest"_s);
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

} // namespace
