// The payout editor and its save: a payout of a sale moves the sale's fee sum in the
// same transaction; a typed item name becomes one new item after a successful save.
// A save that leaves the day as loaded keeps the stored time of day (the income
// editor's too).
#include "FinanceOpenings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditPayoutList.h"
#include "FinanceOpeners.h"
#include "ManIncomeList.h"
#include "PayoutRules.h"
#include "ProgramDb.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlRecord>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// Runs the editor against the test database with one sale and two payout items. The tests act
// through the window's own widgets, found by object name, and then read the tables to see what was
// really stored.
class PayoutEditorTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // With the clock fixed, the day a new payout starts with can be compared with a constant.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        // Item 02 is inserted before 01, so a list in insertion order differs from one in number
        // order.
        run(u"insert into S_PayoutType (PayoutNo, PayoutName) values ('02', '运费'), ('01', '房租')"_s);
        run(u"insert into S_SaleMaster (SaleNo, SaleMoney) values ('202612140001', 100)"_s);
    }
    void TearDown() override
    {
        // The window is deleted before the base class tears down. A test may have deleted it
        // already: the QPointer is then null, and deleting null does nothing.
        delete w.data();
        // Openers are registered program-wide, so they are dropped here to keep one test's
        // registration out of the next.
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    double fees() { return one(u"select mrefDef2 from S_SaleMaster where SaleNo = '202612140001'"_s).toDouble(); }
    int items(const QString& name)
    {
        return one(u"select count(*) from S_PayoutType where PayoutName = ?"_s, {name}).toInt();
    }
    // Starts a new payout the way a user does, through the add click; the sale number is set
    // before it. w tracks one window only, so a test that opens several deletes the current one
    // before calling this again, since TearDown deletes just the window w points at.
    TFEditPayoutList* openNew(const QString& saleNo = {})
    {
        w = new TFEditPayoutList;
        if (!saleNo.isEmpty())
            w->setSaleNo(saleNo);
        w->BB_addClick();
        w->show();
        return w.data();
    }
    // Sets the edit text instead of choosing an entry, so the same helper serves listed names and
    // names that are not in the list yet.
    void enter(const QString& name, const QString& money)
    {
        auto* box = child<QComboBox>(w.data(), "DBCB_PayoutName");
        box->setEditText(name);
        child<QLineEdit>(w.data(), "DBE_PayoutMoney")->setText(money);
    }
    void save() { child<QPushButton>(w.data(), "BB_save")->click(); }

    QPointer<TFEditPayoutList> w;
};

TEST_F(PayoutEditorTest, APayoutOfASaleMovesItsFeeSumInTheSameSave)
{
    Payout p;
    p.date = QDateTime(QDate(2026, 12, 14), QTime());
    p.name = u"运费"_s;
    p.money = 12.5;
    p.saleNo = u"202612140001"_s;
    p.state = u"未支付"_s;
    // The returned id is not put into p, so the next save of the same p stores a second payout,
    // and the sale then carries 12.5 + 12.5 = 25.
    const int id = savePayout(db(), p);
    EXPECT_DOUBLE_EQ(fees(), 12.5);
    p.id = savePayout(db(), p);
    EXPECT_DOUBLE_EQ(fees(), 25);
    // a change keeps the stored sale, whatever the payout handed in says
    p.money = 2.25;
    p.saleNo.clear();
    // With the id set the save changes that row and returns the same id. The sale's sum becomes
    // 12.5 + 2.25 = 14.75, although the payout handed in no longer names the sale.
    EXPECT_EQ(savePayout(db(), p), p.id);
    EXPECT_DOUBLE_EQ(fees(), 14.75);
    EXPECT_EQ(loadPayout(db(), p.id)->saleNo, u"202612140001"_s);
    EXPECT_EQ(loadPayout(db(), id)->state, u"未支付"_s);
    // a failing fee write takes the payout back with it
    run(u"create trigger fail_fee before update on S_SaleMaster begin select raise(abort, 'locked'); end"_s);
    // Makes p a new payout again. The insert comes to nothing because the trigger aborts the
    // update of the sale, and the count of 2 below shows that the rollback took the new row along.
    p.id = -1;
    p.saleNo = u"202612140001"_s;
    EXPECT_THROW(savePayout(db(), p), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from S_PayoutList"_s).toInt(), 2);
    // Neither of the two stored payouts has this id; the save must throw and not return as if it
    // had changed something.
    p.id = 999;
    EXPECT_THROW(savePayout(db(), p), qv::db::DbError);
}

TEST_F(PayoutEditorTest, TheEditorListsTheItemsAndStartsANewPayoutOfTheSale)
{
    openNew(u"202612140001"_s);
    auto* box = child<QComboBox>(w.data(), "DBCB_PayoutName");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), u"房租"_s); // by item number
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(child<qv::ui::DateBox>(w.data(), "DTP_PayoutDate")->date(), QDate(2026, 12, 14));
    EXPECT_EQ(child<QComboBox>(w.data(), "DBCB_userDefField1")->currentText(), u"已支付"_s);
    auto* itemList = child<QPushButton>(w.data(), "BB_payoutName");
    EXPECT_TRUE(itemList->isEnabled());
    // an empty item is refused
    boxes->expect();
    // The box is announced with expect() before the click that brings it up, here and in the other
    // tests.
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择支出项目。"_s});
    enter(u"运费"_s, u"30"_s);
    // Index 1 is the unpaid state; the box starts on the paid one, so the stored state below can
    // only come from this choice.
    child<QComboBox>(w.data(), "DBCB_userDefField1")->setCurrentIndex(1);
    child<QPlainTextEdit>(w.data(), "DBM_PayoutListMemo")->setPlainText(u"顺丰"_s);
    qvtest::shot(w.data(), "payout_editor");
    // texts() is compared as a whole list, so the text of the refusal has to go before the next
    // save is checked.
    boxes->clear();
    boxes->expect();
    save();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_DOUBLE_EQ(fees(), 30);
    const auto p = loadPayout(db(), w->payoutId());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->saleNo, u"202612140001"_s);
    EXPECT_EQ(p->state, u"未支付"_s);
    EXPECT_EQ(p->memo, u"顺丰"_s);
    // Qt turns the invalid QTime() beside a valid date into midnight. The clock stands at 11:30,
    // so this also shows that a new payout is stored with its day and not with the current time.
    EXPECT_EQ(p->date, QDateTime(QDate(2026, 12, 14), QTime()));
    EXPECT_EQ(items(u"运费"_s), 1); // a listed name adds no item
    EXPECT_TRUE(w->changed());
}

TEST_F(PayoutEditorTest, ATypedItemNameIsAddedOnceAfterASuccessfulSave)
{
    struct Case {
        QString name;
        int saves;
    };
    // The second name is saved twice in one editor, where the second save must find the item
    // already there. The third holds both kinds of quotes, which would break a statement that had
    // the name pasted into its text.
    for (const Case& c : {Case{u"快递费"_s, 1}, Case{u"停车费"_s, 2}, Case{u"O'Brien's \"费\""_s, 1}}) {
        openNew();
        enter(c.name, u"5"_s);
        for (int i = 0; i < c.saves; ++i) {
            boxes->expect();
            save();
        }
        EXPECT_EQ(items(c.name), 1) << c.name.toStdString();
        // The new item gets no number: PayoutNo is null, which coalesce turns into the word
        // compared here.
        EXPECT_EQ(one(u"select coalesce(PayoutNo, 'none') from S_PayoutType where PayoutName = ?"_s, {c.name}),
                  u"none"_s);
        // The open editor takes the new name into its list at once, and the refreshed list must
        // not lose the text that was typed.
        EXPECT_GE(child<QComboBox>(w.data(), "DBCB_PayoutName")->findText(c.name), 0);
        EXPECT_EQ(child<QComboBox>(w.data(), "DBCB_PayoutName")->currentText(), c.name);
        delete w.data();
        // an editor opened later lists the name and adds nothing for it
        openNew();
        enter(c.name, u"1"_s);
        boxes->expect();
        save();
        EXPECT_EQ(items(c.name), 1) << c.name.toStdString();
        delete w.data();
    }
    // two saves in one editor change the one payout
    EXPECT_EQ(one(u"select count(*) from S_PayoutList where PayoutName = '停车费'"_s).toInt(), 2);
}

TEST_F(PayoutEditorTest, AFailedSaveAddsNoItemAndAFailedItemKeepsThePayout)
{
    // The trigger refuses the payout itself. The item is added only after the payout is stored, so
    // the typed name must not reach S_PayoutType and the editor must not report a change.
    run(u"create trigger fail_payout before insert on S_PayoutList begin select raise(abort, 'disk'); end"_s);
    openNew();
    enter(u"新项目"_s, u"8"_s);
    boxes->expect();
    save();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"无法保存。\n\r\n\r保存出错。"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_EQ(items(u"新项目"_s), 0);
    EXPECT_FALSE(w->changed());
    delete w.data();

    run(u"drop trigger fail_payout"_s);
    // Now the payout goes through and only the item is refused. The item is not part of the
    // payout's transaction: the user sees the success message first, then a box with the
    // database's own text, and the payout stays.
    run(u"create trigger fail_item before insert on S_PayoutType begin select raise(abort, 'item refused'); end"_s);
    boxes->clear();
    openNew();
    enter(u"新项目"_s, u"8"_s);
    boxes->expect(2); // "保存完成！", then the failed item
    save();
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"保存完成！"_s);
    EXPECT_TRUE(boxes->calls()[1].text.contains(u"item refused"_s));
    // One row and not two: the first attempt with this name left nothing behind.
    EXPECT_EQ(one(u"select count(*) from S_PayoutList where PayoutName = '新项目'"_s).toInt(), 1);
    EXPECT_TRUE(w->changed());
}

TEST_F(PayoutEditorTest, EditStateOpensAPayoutAndEnterMovesOn)
{
    // Inserted by plain SQL with an empty state, which the editor has to show as paid.
    const int id = run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo, userDefField1) "
                       u"values ('2026-12-01 00:00:00', '房租', 7, '202612140001', '')"_s)
                       .lastInsertId()
                       .toInt();
    w = new TFEditPayoutList;
    w->EditState(QString::number(id));
    w->show();
    // Focus moves reliably only in a window that is really on screen, and the checks on
    // focusWidget() below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    EXPECT_FALSE(child<QPushButton>(w.data(), "BB_add")->isEnabled());
    EXPECT_EQ(child<QComboBox>(w.data(), "DBCB_PayoutName")->currentText(), u"房租"_s);
    EXPECT_EQ(child<QLineEdit>(w.data(), "DBE_PayoutMoney")->text(), u"7.00"_s);
    EXPECT_EQ(child<QComboBox>(w.data(), "DBCB_userDefField1")->currentText(), u"已支付"_s);
    auto* money = child<QLineEdit>(w.data(), "DBE_PayoutMoney");
    auto* memo = child<QPlainTextEdit>(w.data(), "DBM_PayoutListMemo");
    money->setFocus();
    QTest::keyClick(money, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return); // a new line in the memo
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), u"\n"_s);
    money->setText(u"9"_s);
    boxes->expect();
    save();
    // The sale's sum is the whole amount of its only payout, 9, and not the change of 2 from the
    // stored 7.
    EXPECT_DOUBLE_EQ(fees(), 9);
}

TEST_F(PayoutEditorTest, AnAmountWithAThirdDecimalStaysUntilTypedAndThenChanges)
{
    // stored as an import left it: a memo saved keeps 12.345 to the last digit, and a
    // typed amount is taken (the save used to compare the amount rounded and refuse)
    const int id = run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, userDefField1) "
                       u"values ('2026-12-01 00:00:00', '房租', 12.345, '')"_s)
                       .lastInsertId()
                       .toInt();
    // Reads the column afresh on each call, so the checks see the table and not the editor's
    // rounded text.
    const auto money = [&] { return one(u"select PayoutMoney from S_PayoutList where PayoutListID = ?"_s, {id}); };
    // The order matters: the first case needs the row still at 12.345, the second leaves it at
    // 12.3. Both write the same memo, so in the second the amount is the only thing that changes.
    const struct {
        const char* what;
        QString memo, typed; // typed: the amount box, empty: left as shown
        double stored;
    } cases[] = {{"the memo only", u"月初"_s, {}, 12.345}, {"the amount typed", u"月初"_s, u"12.3"_s, 12.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w = new TFEditPayoutList;
        w->EditState(QString::number(id));
        w->show();
        child<QPlainTextEdit>(w.data(), "DBM_PayoutListMemo")->setPlainText(c.memo);
        if (!c.typed.isEmpty()) {
            auto* box = child<QLineEdit>(w.data(), "DBE_PayoutMoney");
            // The selection makes the typed digits replace the shown amount. Key clicks pass
            // through the line edit like a user's typing and emit textEdited, which setText does
            // not.
            box->selectAll();
            QTest::keyClicks(box, c.typed);
        }
        boxes->clear();
        boxes->expect();
        save();
        EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
        // Compared exactly and not with EXPECT_DOUBLE_EQ, as the stored value must not pass
        // through a rounded form on the way.
        EXPECT_EQ(money().toDouble(), c.stored);
        delete w.data();
    }
}

TEST_F(PayoutEditorTest, ADayLeftAsLoadedKeepsItsTimeAndTheOtherCountersDate)
{
    // a payout and an income stored at 09:00: the memo saved alone keeps 09:00:00; the
    // date another counter (the sqlite3 shell on the same file) changed meanwhile stays
    // with the memo-only save; a day picked by the user is stored as that day
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 command is not installed";
    const int payout = run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, userDefField1) "
                           u"values ('2026-12-01 09:00:00', '房租', 7, '')"_s)
                           .lastInsertId()
                           .toInt();
    const int income = run(u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                           u"values ('2026-12-01 09:00:00', '利息', 7)"_s)
                           .lastInsertId()
                           .toInt();
    // What differs between the two editors: table, columns, widget names and how a row is opened.
    // The loop below can so put both through the same cases.
    const struct {
        const char* editor;
        const char* table;
        const char* key;
        const char* dateColumn;
        const char* memoColumn;
        const char* dateBox;
        const char* memoBox;
        int id;
        std::function<QDialog*(int id)> open;
    } editors[] = {
        {"payout", "S_PayoutList", "PayoutListID", "PayoutDate", "PayoutListMemo", "DTP_PayoutDate",
         "DBM_PayoutListMemo", payout,
         [](int id) {
             auto* e = new TFEditPayoutList;
             EXPECT_TRUE(e->EditState(QString::number(id)));
             return e;
         }},
        {"income", "S_IncomeList", "IncomeListId", "IncomeDate", "IncomeListMemo", "DTP_IncomeDate",
         "DBM_IncomeListMemo", income,
         [](int id) {
             auto* e = new TFEditIncomeList;
             EXPECT_TRUE(e->EditState(QString::number(id)));
             return e;
         }},
    };
    const struct {
        const char* what;
        QString otherDate; // written by the other counter after the editor loaded, empty: none
        QString typedDay;  // typed into the date box, empty: left as loaded
        QString stored;
    } cases[] = {
        {"the memo alone", {}, {}, u"2026-12-01 09:00:00"_s},
        {"the other counter moved the date", u"2026-12-03 15:30:00"_s, {}, u"2026-12-03 15:30:00"_s},
        {"another day typed", {}, u"2026-12-05"_s, u"2026-12-05 00:00:00"_s},
    };
    for (const auto& e : editors)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.editor) + ": " + c.what);
            // Each case starts from the same row, since the one before it changed date and memo.
            // Table and column names cannot be bound as values, so they are put into the text; the
            // id is bound.
            run(u"update %1 set %2 = '2026-12-01 09:00:00', %3 = null where %4 = ?"_s.arg(
                    QLatin1StringView(e.table), QLatin1StringView(e.dateColumn), QLatin1StringView(e.memoColumn),
                    QLatin1StringView(e.key)),
                {e.id});
            QPointer<QDialog> ed = e.open(e.id);
            ed->show();
            if (!c.otherDate.isEmpty()) {
                // Runs after the editor has loaded the row and before it saves. The shell is a
                // process with its own connection, so the change reaches the file without passing
                // through the program; execute() waits for it to end and returns its exit code, 0
                // for success.
                ASSERT_EQ(QProcess::execute(shell, {dm->databaseFile(),
                                                    u"update %1 set %2 = '%3' where %4 = %5;"_s.arg(
                                                        QLatin1StringView(e.table), QLatin1StringView(e.dateColumn),
                                                        c.otherDate, QLatin1StringView(e.key))
                                                        .arg(e.id)}),
                          0);
            }
            if (!c.typedDay.isEmpty()) {
                auto* date = child<qv::ui::DateBox>(ed.data(), e.dateBox);
                date->setFocus();
                date->selectAll();
                QTest::keyClicks(date, c.typedDay);
                // Tab takes the focus out of the date box, so the typed day is finished before the
                // memo is edited.
                QTest::keyClick(date, Qt::Key_Tab);
            }
            auto* memo = child<QPlainTextEdit>(ed.data(), e.memoBox);
            memo->setFocus();
            // The memo changes in every case, so the save always has something to write, even
            // where the date must stay untouched.
            QTest::keyClicks(memo, u"rent"_s);
            boxes->clear();
            boxes->expect();
            child<QPushButton>(ed.data(), "BB_save")->click();
            EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
            const QSqlRecord r = [&] {
                QSqlQuery q = run(u"select %1, %2 from %3 where %4 = ?"_s.arg(
                                      QLatin1StringView(e.dateColumn), QLatin1StringView(e.memoColumn),
                                      QLatin1StringView(e.table), QLatin1StringView(e.key)),
                                  {e.id});
                // The query stands before its first row until next(), and the record would carry
                // no values without it.
                q.next();
                return q.record();
            }();
            // An untouched date is left to the table, be it the loaded 09:00:00 or the other
            // counter's 15:30:00; a typed day replaces the whole value and comes out at midnight.
            EXPECT_EQ(r.value(0).toString(), c.stored);
            EXPECT_EQ(r.value(1).toString(), u"rent"_s);
            // These windows are not held in w, so TearDown does not reach them and the loop
            // deletes each one itself.
            delete ed.data();
        }
}

TEST_F(PayoutEditorTest, TheOpenerHandsBackTheSavedPayout)
{
    registerFinanceOpeners();
    ASSERT_TRUE(qv::hasOpener<qv::OpenPayoutEditor>());
    QString caption;
    // openWindow() returns only when the editor is closed, so the steps are queued beforehand and
    // run inside the dialog's event loop. close() at their end lets the call below return.
    QTimer::singleShot(0, [&] {
        auto* ed = qobject_cast<TFEditPayoutList*>(QApplication::activeModalWidget());
        ASSERT_TRUE(ed);
        caption = ed->windowTitle();
        child<QComboBox>(ed, "DBCB_PayoutName")->setEditText(u"运费"_s);
        child<QLineEdit>(ed, "DBE_PayoutMoney")->setText(u"3"_s);
        boxes->expect();
        child<QPushButton>(ed, "BB_save")->click();
        ed->close();
    });
    const std::optional<int> saved =
        qv::openWindow(qv::OpenPayoutEditor{.saleNo = u"202612140001"_s, .caption = u"支出登记"_s});
    ASSERT_TRUE(saved);
    EXPECT_EQ(caption, u"支出登记"_s);
    const int id = *saved;
    EXPECT_EQ(loadPayout(db(), id)->saleNo, u"202612140001"_s);
    EXPECT_DOUBLE_EQ(fees(), 3);
    // closed without a save: nothing handed back
    QTimer::singleShot(0, [] {
        if (auto* ed = QApplication::activeModalWidget())
            ed->close();
    });
    // The payout exists and was opened, yet the result is empty: the opener hands back an id for a
    // save, not for a payout that was merely shown.
    EXPECT_FALSE(qv::openWindow(qv::OpenPayoutEditor{.payoutListId = id}));
}

} // namespace
