// The member-card top-up and the money log: the top-up's rows and balance, the
// refused empty total, a negative top-up, the dialog's boxes, the log of one member
// and of all, and two processes topping up one member at once.
#include "FinanceOpenings.h"
#include "CardMoneyRules.h"
#include "ChangeMoney.h"
#include "Clock.h"
#include "DateBox.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "Money.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// Checks that a top-up changes a member's balance and its log together. topUpCard() is called
// directly, then through the TFChangeMoney dialog with scripted answers to its boxes; its rows are
// read back in the TFCardLogQuery window, and last two child processes work on one database file.
// The results end up in REMAINMONEY of S_CustomInfo and in the rows of S_MONEYLOG2. The fixture
// gives the in-process tests a fixed clock, one member with a null balance and one with 30.5; the
// process test does without it and prepares its own file.
class CardMoneyTest : public qvtest::DatabaseTest {
protected:
    // The clock is fixed so that LOGTIME can be compared as literal text. The members are added
    // after the base class has run, because add() writes through its connection.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        zhang = add(u"张三"_s, QVariant());
        li = add(u"李四"_s, 30.5);
    }
    // Openers outlive a test, and the log test registers some, so they are cleared here for the
    // next one.
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // A QVariant() balance is stored as null, which is how zhang starts. The new key is returned.
    int add(const QString& name, const QVariant& balance)
    {
        return qv::db::run(db(), u"insert into S_CustomInfo (CustomName, CustomNo, REMAINMONEY) values (?, ?, ?)"_s,
                           {name, name + u"01"_s, balance})
            .lastInsertId()
            .toInt();
    }
    // the top-up dialog of zhang: fills the boxes and presses 充值
    void charge(TFChangeMoney& w, const QString& money, const QString& bonus)
    {
        child<QLineEdit>(&w, "E_charge")->setText(money);
        child<QLineEdit>(&w, "E_bonus")->setText(bonus);
        child<QLineEdit>(&w, "E_remark")->setText(u"店庆"_s);
        // The dialog's boxes are dealt with before the click returns, so their answers must be
        // queued before charge() is called.
        child<QPushButton>(&w, "BB_save")->click();
    }
    int zhang = 0, li = 0;
};

TEST_F(CardMoneyTest, ATopUpWritesOneLogRowAndRaisesANullBalance)
{
    // The null balance counts as 0, so 100 plus a bonus of 20 gives 120.
    const double balance = topUpCard(db(), {zhang, 100, 20, u"店庆"_s, u"admin"_s, qv::Clock::now()});
    EXPECT_DOUBLE_EQ(balance, 120);
    EXPECT_DOUBLE_EQ(one(u"select REMAINMONEY from S_CustomInfo where CustomId = ?"_s, {zhang}).toDouble(), 120);
    QStringList rows;
    qv::db::readRows(db(),
                     u"select LOGTIME, LOGFLAG, CUSTOMID, USERNAME, CHARGETYPE, CHARGEMONEY, CHARGEBONUS, REMARK, "
                     u"coalesce(SALENO, '') from S_MONEYLOG2"_s,
                     {}, [&](const qv::db::RowView& v) {
                         QStringList r;
                         for (int i = 0; i < v.columnCount(); ++i)
                             r << v.toString(i);
                         rows << r.join(u'|');
                     });
    // The trailing bar belongs to SALENO, which is read through coalesce so that a null gives an
    // empty text.
    EXPECT_EQ(rows, QStringList{u"2026-12-14 11:30:00|1|%1|admin|充值|100.0|20.0|店庆|"_s.arg(zhang)});
    // a deduction made meanwhile is in the balance read back
    qv::db::run(db(), u"update S_CustomInfo set REMAINMONEY = REMAINMONEY - 70 where CustomId = ?"_s, {zhang});
    // 120 less 70 leaves 50, and 10 more gives 60. A balance remembered from the first call would
    // give 130.
    EXPECT_DOUBLE_EQ(topUpCard(db(), {zhang, 10, 0, {}, {}, qv::Clock::now()}), 60);
    // a customer who is gone: nothing is stored
    EXPECT_THROW(topUpCard(db(), {9999, 10, 0, {}, {}, qv::Clock::now()}), qv::db::DbError);
    // Two rows for three calls: the one that threw left no log row behind.
    EXPECT_EQ(one(u"select count(*) from S_MONEYLOG2"_s).toInt(), 2);
}

TEST_F(CardMoneyTest, TheDialogRefusesZeroAsksWithGeneralNumbersAndShowsTheNewBalance)
{
    // answers holds the replies to the question, and texts holds the boxes in the order they
    // appear. balance is read with null as 0, so a case that stores nothing expects 0.
    struct Case {
        const char* what;
        QString money, bonus;
        QList<qv::MbResult> answers;
        QStringList texts;
        double balance;
        int rows;
        bool closed;
    };
    const Case cases[] = {
        {"0 + 0 refused, nothing asked", u"0"_s, u"0.00"_s, {}, {u"充值总金额为0，不能充值。"_s}, 0, 0, false},
        {"answered no", u"100"_s, u"20"_s, {qv::MbResult::No},
         {u"充值金额：100\r\n赠送金额：20\r\n\r\n确定充值吗？"_s}, 0, 0, false},
        {"100 + 20 on a null balance", u"100"_s, u"20"_s, {qv::MbResult::Yes},
         {u"充值金额：100\r\n赠送金额：20\r\n\r\n确定充值吗？"_s,
          u"充值完成！\r\n\r\n充值金额：100\r\n赠送金额：20\r\n最新金额：120"_s},
         120, 1, true},
        {"-50 accepted", u"-50"_s, u"0"_s, {qv::MbResult::Yes},
         {u"充值金额：-50\r\n赠送金额：0\r\n\r\n确定充值吗？"_s,
          u"充值完成！\r\n\r\n充值金额：-50\r\n赠送金额：0\r\n最新金额：-50"_s},
         -50, 1, true},
        {"12.5 in the general format", u"12.5"_s, u"0"_s, {qv::MbResult::Yes},
         {u"充值金额：12.5\r\n赠送金额：0\r\n\r\n确定充值吗？"_s,
          u"充值完成！\r\n\r\n充值金额：12.5\r\n赠送金额：0\r\n最新金额：12.5"_s},
         12.5, 1, true},
    };
    // Each round empties the log and sets the balance back to null, so the cases do not depend on
    // their order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::db::run(db(), u"delete from S_MONEYLOG2"_s);
        qv::db::run(db(), u"update S_CustomInfo set REMAINMONEY = null where CustomId = ?"_s, {zhang});
        qv::ui::Modal<TFChangeMoney> w(nullptr);
        w->SetValue(zhang, 0);
        w->show();
        boxes->clear();
        for (qv::MbResult a : c.answers)
            boxes->answer(a);
        // After a no the question was the only box, hence 0. A refused total shows one message and
        // a completed top-up one closing box, hence 1 for both.
        boxes->expect(c.answers.isEmpty() || c.closed ? 1 : 0); // the message or the final box
        charge(*w.get(), c.money, c.bonus);
        EXPECT_EQ(boxes->texts(), c.texts);
        EXPECT_DOUBLE_EQ(one(u"select coalesce(REMAINMONEY, 0) from S_CustomInfo where CustomId = ?"_s, {zhang})
                             .toDouble(),
                         c.balance);
        EXPECT_EQ(one(u"select count(*) from S_MONEYLOG2"_s).toInt(), c.rows);
        EXPECT_EQ(w->isVisible(), !c.closed);
    }
    qv::ui::Modal<TFChangeMoney> w(nullptr);
    w->SetValue(li, 30.5);
    // This field keeps two decimals, unlike the messages above, where 12.5 stays 12.5.
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_oldMoney")->text(), u"30.50"_s);
    w->show();
    qvtest::shot(w.get(), "change_money");
}

TEST_F(CardMoneyTest, TheLogListsOneMemberOrAll)
{
    topUpCard(db(), {zhang, 100, 20, u"一"_s, u"admin"_s, QDateTime(QDate(2026, 12, 1), QTime(9, 5))});
    topUpCard(db(), {li, 50, 0, u"二"_s, u"admin"_s, QDateTime(QDate(2026, 12, 14), QTime(23, 59))});
    topUpCard(db(), {li, 5, 0, u"三"_s, u"admin"_s, QDateTime(QDate(2026, 11, 30), QTime(8, 0))});
    // This member is topped up and then deleted, so the 9 must be missing from the total over all
    // members: 100 + 50 + 5 = 155.
    const int gone = add(u"王五"_s, 0);
    topUpCard(db(), {gone, 9, 0, {}, {}, qv::Clock::now()});
    qv::db::run(db(), u"delete from S_CustomInfo where CustomId = ?"_s, {gone});
    registerFinanceOpeners();
    // rows starts at -1, so a look that did not run cannot pass for an empty list.
    struct Seen {
        int rows = -1;
        QString count, first, money;
        bool boxShown = true;
    };
    // openWindow() blocks in the modal dialog, so the look is queued beforehand as a zero timer
    // and runs inside the dialog's own event loop. The reject() at its end lets openWindow()
    // return. s is held by reference and must outlive the dialog; more is copied, since the timer
    // fires after look() has returned.
    auto look = [](Seen& s, const std::function<void(TFCardLogQuery*)>& more = {}) {
        QTimer::singleShot(0, [&s, more] {
            auto* w = qobject_cast<TFCardLogQuery*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            if (more)
                more(w);
            auto* g = child<qv::grid::GridView>(w, "DBGE_list_grid");
            s.rows = g->model()->rowCount();
            s.count = child<QLabel>(w, "L_count")->text();
            s.first = g->model()->data(g->model()->index(0, 1)).toString();
            s.money = g->footerText(u"CHARGEMONEY"_s);
            s.boxShown = child<QCheckBox>(w, "CB_all")->isVisibleTo(w);
            if (more)
                qvtest::shot(w, "card_log");
            w->reject();
        });
    };
    Seen one;
    look(one);
    qv::openWindow(qv::OpenCardLog{.customId = li});
    EXPECT_EQ(one.rows, 2);
    EXPECT_EQ(one.count, u"记录数：2"_s);
    EXPECT_EQ(one.first, u"2026-12-14 23:59"_s); // newest first
    EXPECT_TRUE(one.boxShown);
    Seen all;
    look(all);
    qv::openWindow(qv::OpenCardLog{.allMembers = true});
    EXPECT_EQ(all.rows, 3); // not the row of the deleted customer
    EXPECT_EQ(all.money, u"155.00"_s);
    EXPECT_FALSE(all.boxShown);
    Seen dated;
    // Both ends of the range count: the row of 14 December 23:59 is in and the one of 30 November
    // is out, which leaves 2 of the 3.
    look(dated, [](TFCardLogQuery* w) {
        child<qv::ui::DateBox>(w, "DTP_begin")->setDate(QDate(2026, 12, 1));
        child<qv::ui::DateBox>(w, "DTP_end")->setDate(QDate(2026, 12, 14));
        w->resize(1000, 400);
        w->show();
        child<QPushButton>(w, "BB_query")->click();
    });
    qv::openWindow(qv::OpenCardLog{.allMembers = true});
    EXPECT_EQ(dated.rows, 2);
}

TEST(CardMoneyProcesses, TwoProcessesToppingUpOneMemberKeepTheBalanceAndEachShownBalance)
{
    // in memory where there is /dev/shm, as the other process tests: no disk syncs
    QTemporaryDir shm(u"/dev/shm/qv-cardtopup-XXXXXX"_s);
    QTemporaryDir disk;
    const QString dir = shm.isValid() ? shm.path() : disk.path();
    ASSERT_TRUE(shm.isValid() || disk.isValid());
    const QString dbFile = dir + u"/MassNote.mdb"_s;
    ASSERT_TRUE(QFile::copy(qvtest::builtTemplatePath(), dbFile));
    // QFile::copy takes over the template's permissions, so write access is set explicitly on the
    // copy.
    QFile(dbFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    int id = 0;
    qvtest::withDatabaseFile(dbFile, [&id](const QSqlDatabase& db) {
        id = qv::db::run(db, u"insert into S_CustomInfo (CustomName, REMAINMONEY) values ('会员', 1000)"_s)
                 .lastInsertId()
                 .toInt();
    });
    const QString child = qvtest::binDir() + u"/card_topup_child"_s;
    QProcess a, b;
    // Both are started before either is waited for, so that their top-ups, 500 each, can overlap.
    a.start(child, {dbFile, QString::number(id), u"500"_s, u"2"_s});
    b.start(child, {dbFile, QString::number(id), u"500"_s, u"3"_s});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    QStringList shown = QString::fromUtf8(a.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts) +
                        QString::fromUtf8(b.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), 1000);
    // the balance after each log row, in the order the rows were stored
    QStringList after;
    double final = 0;
    qvtest::withDatabaseFile(dbFile, [&](const QSqlDatabase& db) {
        // Replays the log from the opening 1000 in key order. The sums are written with two
        // decimals because they are compared as text with what the children printed.
        double running = 1000;
        qv::db::readRows(db, u"select CHARGEMONEY + CHARGEBONUS from S_MONEYLOG2 order by MONEYLOGID"_s, {},
                         [&](const qv::db::RowView& v) {
                             running += v.toDouble(0);
                             after << QString::asprintf("%.2f", running);
                         });
        final = qv::db::scalar(db, u"select REMAINMONEY from S_CustomInfo where CustomId = ?"_s, {id}).toDouble();
    });
    ASSERT_EQ(after.size(), 1000);
    EXPECT_DOUBLE_EQ(final, after.last().toDouble());
    // One child adds 3 per top-up and the other 4, so 1000 + 1500 + 2000 = 4500 is due.
    EXPECT_DOUBLE_EQ(final, 1000 + 500 * 3 + 500 * 4);
    // The two outputs are joined one after the other, not in the order of storing, so both lists
    // are sorted. Each top-up raises the balance, so the 1000 replayed values all differ, and a
    // balance shown twice would not match.
    shown.sort();
    after.sort();
    EXPECT_EQ(shown, after); // every shown balance is the one just after its own top-up
}

} // namespace
