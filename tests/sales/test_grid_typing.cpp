// Every grid that takes typing (the customers' batch edit and batch birthdays, the
// goods' batch edit, the stock-in bill's and the sale's lines) through the typing
// table of GridTyping.h: each editable column typed valid and refused with real keys
// and left by Enter, Tab, a click elsewhere, Escape and the window's close, every box
// running its own event loop. A box shown by a cell's editor inside its own key
// handling resumed on an editor the view had deleted meanwhile.
#include "BatchBirth.h"
#include "BatchEdit.h"
#include "BatchGoodsLib.h"
#include "CalendarServices.h"
#include "Clock.h"
#include "CustomerQuery.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsBuy.h"
#include "EditGoodsSale.h"
#include "GoodsOpenings.h"
#include "GridTyping.h"
#include "Openings.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

class GridTyping : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
        for (const QString& name : {u"甲"_s, u"乙"_s})
            run(u"insert into S_CustomInfo (nodeId, CustomName, CustomBirth, beginDate, fee, NowPoint) "
                u"values (1, ?, '1990-01-01 00:00:00', '2020-01-01 00:00:00', 12.345, 5)"_s,
                {name});
        run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsUnit, GoodsPrice, "
            u"GoodsStock, GoodsPoint) values (1, 'A001', '钢笔', 'gb', '6901', '支', 12.345, 7.125, 1)"_s);
        run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GOODSPY, GoodsBar, GoodsUnit, GoodsPrice, "
            u"GoodsStock, GoodsPoint) values (1, 'A002', '尺子', 'cz', '6902', '把', 3, 1, 0)"_s);
        provider = run(u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P1', '甲')"_s)
                       .lastInsertId()
                       .toInt();
        // the goods picker of a look-up that finds nothing is cancelled
        qv::registerOpener<qv::OpenGoodsLibrary>(
            [](QWidget*, const qv::OpenGoodsLibrary&) { return qv::OpenGoodsLibrary::Result{}; });
    }
    void TearDown() override
    {
        qv::clearOpeners();
        qv::clearMessageBoxResponder();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    static QWidget* shown(QWidget* w)
    {
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        (void)QTest::qWaitForWindowActive(w);
        return w;
    }
    int provider = 0;
    quint32 handTick = 0;
};

TEST_F(GridTyping, CustomersBatchEdit)
{
    qvtest::typeEveryCell({"批量修改客户资料", [this] {
                               auto* w = new TFBatchEdit(nullptr);
                               w->SetAdoSql(qv::customers::CustomerFilter{},
                                            qv::customers::loadDirectories(dm->ADOConn()));
                               return shown(w);
                           },
                           "DBGE_list"});
}

TEST_F(GridTyping, CustomersBatchBirthdays)
{
    qvtest::typeEveryCell({"批量修改生日", [this] {
                               auto* w = new TFBatchBirth(nullptr);
                               w->setBirthSql(qv::customers::CustomerFilter{},
                                              qv::customers::loadDirectories(dm->ADOConn()));
                               return shown(w);
                           },
                           "DBGE_List"});
}

TEST_F(GridTyping, GoodsBatchEdit)
{
    qvtest::typeEveryCell({"批量修改商品信息", [] {
                               auto* w = new TFBatchGoodsLib(nullptr);
                               w->setAttribute(Qt::WA_DeleteOnClose);
                               w->SetADOSql(-1);
                               return shown(w);
                           },
                           "DBGE_list"});
}

TEST_F(GridTyping, StockInBillLines)
{
    qvtest::typeEveryCell({"商品入库单", [this] {
                               auto* w = new TFEditGoodsBuy;
                               w->setAttribute(Qt::WA_DeleteOnClose);
                               w->SetProviderId(QString::number(provider));
                               w->BuyAppend();
                               // keys typed at a hand's pace, not as a scanner's burst
                               w->scanner()->setTick([this] { return handTick += 150; });
                               return shown(w);
                           },
                           "DBGE_Detail"});
}

TEST_F(GridTyping, SaleLines)
{
    qvtest::typeEveryCell({"销售单", [this] {
                               auto* w = new TFEditGoodsSale;
                               w->setAttribute(Qt::WA_DeleteOnClose);
                               w->SaleAppend(QString());
                               w->scanner()->setTick([this] { return handTick += 150; });
                               return shown(w);
                           },
                           "DBGE_Slave"});
}

} // namespace
