// The sale entry's "发短信" opens the real single-SMS window with the customer's number
// and the filled after-sale text.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "Openers.h"
#include "RetailConfig.h"
#include "SendOneSms.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Checks the path from a stored sale to the SMS window: the rows and the retail settings are
// written first, then the sale entry loads that sale and its SMS action is triggered. The message
// window is modal, so its checks run from a timer inside its own event loop. The openers are
// registered outside the fixture, so the teardown clears them for the next test.
class SaleSmsWindowTest : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
};

TEST_F(SaleSmsWindowTest, TheSingleSmsWindowOpensWithTheFilledTemplate)
{
    qv::registerWindowOpeners();
    QSqlDatabase db = dm->ADOConn();
    const int customer = qv::db::run(db, u"insert into S_CustomInfo (CustomName, CustomSex, MobileNo, MyInt1, NowPoint) "
                                         u"values ('王芳', '女', '13800138000', 0, 12.5)"_s)
                             .lastInsertId()
                             .toInt();
    const int pen = qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) "
                                    u"values (1, 'A001', '钢笔', '支', 10)"_s)
                        .lastInsertId()
                        .toInt();
    // The sale hangs together through its number and the two ids just inserted: 2 pens at 10 make
    // the 20 of the master row.
    qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mintDef2, StrDef1) "
                    u"values ('202612130001', '2026-12-13 10:00:00', ?, 20, 0, '0.00')"_s,
                {customer});
    qv::db::run(db, u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                    u"SaleSlavePoint) values ('202612130001', ?, 2, 10, 20, 2)"_s,
                {pen});
    qv::goods::RetailConfig c;
    c.isUseSms = true;
    c.nameType = 3;
    ASSERT_TRUE(qv::goods::writeRetailConfig(path(QString()), c));
    ASSERT_TRUE(qv::goods::writeSmsTemplate(path(QString()), qv::goods::originalSmsTemplate()));

    auto w = std::make_unique<TFEditGoodsSale>();
    w->EditState(u"202612130001"_s);
    w->show();
    auto* sms = w->findChild<QAction*>(u"N_sms"_s);
    ASSERT_TRUE(sms && sms->isEnabled());
    bool shown = false;
    // Queued before the trigger, which does not return while the modal window is up. A failed
    // ASSERT here leaves only the lambda, so the flag checked after the trigger is what shows that
    // the window came up.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFSendOneSms*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        shown = true;
        EXPECT_EQ(d->windowTitle(), u"发送短信"_s);
        EXPECT_TRUE(qvtest::child<QLineEdit>(d, "E_num")->text().contains(u"13800138000"_s)) << qvtest::child<QLineEdit>(d, "E_num")->text().toStdString();
        // Amounts get two decimals. The balance is the stored 12.5, without this sale's 2 points
        // added, hence 12.50 and not 14.50.
        EXPECT_EQ(qvtest::child<QPlainTextEdit>(d, "M_sms")->toPlainText(),
                  u"王芳女士您好，本次消费20.00，包括钢笔2.00支，获得积分2.00，您目前积分12.50。感谢惠顾！"_s);
        qvtest::shot(d, "sale_after_sms");
        // Ends the modal loop so that the trigger below can return.
        d->close();
    });
    sms->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
