// The fees of a saved sale through the payout editor, as the program runs them: the
// sale's fees button opens its fee list, which adds and changes payouts through
// the editor's opener and deletes them itself; the button's text and the stored fee
// sum follow each change.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "EditPayoutList.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "PayoutRules.h"
#include "SalePay.h"
#include "SecondCounter.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// Two tests drive the sale window and the payout rule against one stored sale of 100. In the
// first, clicks pass from the sale window to its fee list and on to the payout editor, and after
// each change the sale's fee column is compared with the sum of its payout rows. In the second,
// another counter removes the sale and saving a payout for it has to fail. Modal windows block the
// click that opens them, so the code acting inside one is queued beforehand.
const QString kSaleNo = u"202612140001"_s;

// The other counter deletes a sale (the argument: its number) with its lines when told to save.
const qvtest::CounterEditAdder kDeleteSale{"delete sale", [](const QSqlDatabase& db, const QString& no) {
    return [db, no] {
        // One transaction covers both deletes, so the sale's lines and its master row go together
        // at the commit.
        qv::db::Transaction t(db);
        qv::db::run(db, u"delete from S_SaleSlave where SaleNo = ?"_s, {no});
        qv::db::run(db, u"delete from S_SaleMaster where SaleNo = ?"_s, {no});
        t.commit();
    };
}};

class SaleFeesTest : public qvtest::DatabaseTest {
protected:
    // The base SetUp comes first because run() needs its database. The goods row is inserted
    // before the sale line, which takes its generated id; 10 pieces at 10 make the 100 of the
    // master row.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(16, 0)));
        qv::finance::registerFinanceOpeners();
        const int goods = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, GoodsStock) "
                              u"values (1, 'A001', '钢笔', 10, 100)"_s)
                              .lastInsertId()
                              .toInt();
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, mintDef2) "
            u"values (?, '2026-12-14 09:00:00', 100, 0, 100, 0)"_s,
            {kSaleNo});
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
            u"values (?, ?, 10, 10, 100)"_s,
            {kSaleNo, goods});
    }
    // The window goes before the openers and the base fixture it works with. In a test that never
    // creates one, w is null and the delete does nothing.
    void TearDown() override
    {
        delete w.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    double fees()
    {
        return qv::db::scalar(dm->ADOConn(), u"select mrefDef2 from S_SaleMaster where SaleNo = ?"_s, {kSaleNo})
            .toDouble();
    }
    // Summed from the payout rows themselves, as an independent check on fees(); coalesce gives 0
    // when the sale has no payouts.
    double payoutSum()
    {
        return qv::db::scalar(dm->ADOConn(),
                              u"select coalesce(sum(PayoutMoney), 0) from S_PayoutList where SaleNo = ?"_s, {kSaleNo})
            .toDouble();
    }
    // Runs fn on the payout editor the next click opens, then closes it.
    void inEditor(std::function<void(TFEditPayoutList*)> fn)
    {
        // Must be called before the click: the zero timer fires inside the editor's own event
        // loop, when the editor is the active modal widget. fn is copied because it runs after
        // this method has returned.
        QTimer::singleShot(0, [fn] {
            auto* ed = qobject_cast<TFEditPayoutList*>(QApplication::activeModalWidget());
            if (!ed) {
                ADD_FAILURE() << "no payout editor";
                return;
            }
            fn(ed);
            ed->close();
        });
    }
    void enter(TFEditPayoutList* ed, const QString& name, const QString& money)
    {
        child<QComboBox>(ed, "DBCB_PayoutName")->setEditText(name);
        child<QLineEdit>(ed, "DBE_PayoutMoney")->setText(money);
        // Set before the click, since saving runs within it.
        boxes->expect();
        child<QPushButton>(ed, "BB_save")->click();
    }

    QPointer<TFEditGoodsSale> w;
};

TEST_F(SaleFeesTest, TheButtonAndTheFeeSumFollowEveryChange)
{
    w = new TFEditGoodsSale;
    w->EditState(kSaleNo);
    w->show();
    auto* fee = child<QPushButton>(w.data(), "BB_fee");
    EXPECT_EQ(fee->text(), u"费用(0笔0元)"_s);
    QStringList captions;
    QStringList afterEach;
    // Queued ahead of fee->click() at the end, which returns only once this code has closed the
    // fee list.
    QTimer::singleShot(0, [&] {
        auto* pay = qobject_cast<TFSalePay*>(QApplication::activeModalWidget());
        ASSERT_TRUE(pay);
        auto* add = child<QPushButton>(pay, "BB_add");
        EXPECT_TRUE(add->isEnabled());
        for (const auto& entry : {std::pair{u"运费"_s, u"12.5"_s}, std::pair{u"包装"_s, u"3.25"_s}}) {
            const QString name = entry.first, money = entry.second;
            // The references stay valid because add->click() below runs this to its end within the
            // same pass of the loop.
            inEditor([&, name, money](TFEditPayoutList* ed) {
                captions << ed->windowTitle();
                enter(ed, name, money);
            });
            add->click();
            afterEach << QString::number(fees()) + u"/"_s + QString::number(payoutSum());
        }
        EXPECT_EQ(pay->grid()->model()->rowCount(), 2);
        // the change: the current row after the add is the new payout
        const int current = pay->grid()->currentRow();
        EXPECT_EQ(pay->grid()->model()->value(current, u"PayoutName"_s).toString(), u"包装"_s);
        inEditor([&](TFEditPayoutList* ed) {
            captions << ed->windowTitle();
            EXPECT_FALSE(child<QPushButton>(ed, "BB_add")->isEnabled());
            enter(ed, u"包装"_s, u"7.5"_s);
        });
        child<QPushButton>(pay, "BB_edit")->click();
        afterEach << QString::number(fees()) + u"/"_s + QString::number(payoutSum());
        // The answer has to be waiting before the delete asks its question.
        boxes->answer(qv::MbResult::Yes);
        child<QPushButton>(pay, "BB_delete")->click();
        afterEach << QString::number(fees()) + u"/"_s + QString::number(payoutSum());
        pay->close();
    });
    fee->click();
    EXPECT_EQ(captions, (QStringList{u"支出登记"_s, u"支出登记"_s, u"查看支出登记"_s}));
    // Each entry is fee column/payout sum: 12.5, then 12.5 + 3.25 = 15.75, then 12.5 + 7.5 = 20
    // after the edit, and 12.5 once the edited payout is deleted.
    EXPECT_EQ(afterEach, (QStringList{u"12.5/12.5"_s, u"15.75/15.75"_s, u"20/20"_s, u"12.5/12.5"_s}));
    EXPECT_EQ(fee->text(), u"费用(1笔12.5元)"_s);
    EXPECT_TRUE(w->stored());
}

TEST_F(SaleFeesTest, AFeeOfASaleAnotherCounterDeletedIsRefused)
{
    // the fee list is open on this counter; the other deletes the sale
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.load(u"delete sale"_s, kSaleNo), QString());
    ASSERT_EQ(other.save(), QString());
    qv::finance::Payout p;
    p.date = qv::Clock::now();
    p.name = u"运费"_s;
    p.money = 5.0;
    p.saleNo = kSaleNo;
    // Taken after the other counter's delete, so a difference at the end could come only from
    // savePayout.
    const QString before = qvtest::dumpOf(dm->ADOConn());
    try {
        qv::finance::savePayout(dm->ADOConn(), p);
        ADD_FAILURE() << "the fee was stored";
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.text().startsWith(u"该销售单不存在！"_s)) << e.text().toStdString();
    }
    EXPECT_EQ(qvtest::dumpOf(dm->ADOConn()), before);
}

} // namespace
