// Other incomes: the list's statement from its filter, the editor's checks and
// saves, the list re-read and positioned after an edit (not after a cancel), the
// delete with its question, and the opener.
#include "FinanceOpenings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "IncomeRules.h"
#include "ManIncomeList.h"
#include "SecondCounter.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// Each test starts from the same three rows and a clock fixed at 11:30 on 2026-12-14; the expected
// counts, sums and dates below are worked out from these, so changing a row here changes them too.
class IncomeListTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        // The dates sit on the edges the filter cases probe: 18:00 on an end day and the last
        // second of November. The amounts differ and rise from 12.5 to 300 to 1000, which gives
        // listed() a fixed order.
        add(u"2026-12-01 00:00:00"_s, u"利息"_s, 12.5, u"银行"_s);
        add(u"2026-12-14 18:00:00"_s, u"返利50%_"_s, 300, QString());
        add(u"2026-11-30 23:59:59"_s, u"租金"_s, 1000, u"十一月"_s);
    }
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Inserts with plain SQL, past the editor and its checks. An empty memo is stored as NULL, and
    // the new row's id is returned.
    int add(const QString& at, const QString& name, double money, const QString& memo)
    {
        return qv::db::run(db(),
                           u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney, IncomeListMemo) "
                           u"values (?, ?, ?, ?)"_s,
                           {at, name, money, memo.isEmpty() ? QVariant() : QVariant(memo)})
            .lastInsertId()
            .toInt();
    }
    // The filter's statement is wrapped as a subquery, so it has to stay valid inside brackets.
    // The outer sort by amount makes the result independent of the order the list itself uses.
    QStringList listed(const IncomeFilter& f)
    {
        const PayoutQuery q = incomeListQuery(f);
        QStringList out;
        QSqlQuery r = qv::db::run(db(), u"select IncomeName from ("_s + q.sql + u") order by IncomeMoney"_s, q.params);
        while (r.next())
            out << r.value(0).toString();
        return out;
    }
    static qv::grid::GridView* grid(QWidget* w) { return child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    // runs fn on the editor once it shows modally
    static void onEditor(const std::function<void(TFEditIncomeList*)>& fn)
    {
        // The call is queued, so onEditor must come before the click that opens the editor: that
        // click returns only once the modal window closes. fn is copied because the caller's
        // reference may be gone when the timer fires.
        QTimer::singleShot(0, [fn] {
            auto* e = qobject_cast<TFEditIncomeList*>(QApplication::activeModalWidget());
            ASSERT_NE(e, nullptr);
            fn(e);
        });
    }
};

TEST_F(IncomeListTest, EveryFilterAloneAndCombined)
{
    struct Case {
        const char* what;
        IncomeFilter f;
        QStringList want;
    };
    // The filter's fields are from, to and name part. A to-date of 2026-11-30 must still take in
    // the row at 23:59:59, the spaces around the name part must not count, and a quote must act as
    // plain text that matches no name.
    const Case cases[] = {
        {"nothing: all", {}, {u"利息"_s, u"返利50%_"_s, u"租金"_s}},
        {"from", {QDate(2026, 12, 1), {}, {}}, {u"利息"_s, u"返利50%_"_s}},
        {"to, its whole day", {{}, QDate(2026, 11, 30), {}}, {u"租金"_s}},
        {"the end day at 18:00", {QDate(2026, 12, 14), QDate(2026, 12, 14), {}}, {u"返利50%_"_s}},
        {"name part, % and _ no wildcards", {{}, {}, u" 0%_ "_s}, {u"返利50%_"_s}},
        {"a quote", {{}, {}, u"'"_s}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.f), c.want) << c.what;
}

TEST_F(IncomeListTest, TheEditorRefusesNoNameAndSavesWithoutMemo)
{
    TFEditIncomeList e;
    e.BB_addClick();
    EXPECT_EQ(child<qv::ui::DateBox>(&e, "DTP_IncomeDate")->date(), QDate(2026, 12, 14));
    boxes->expect();
    child<QPushButton>(&e, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请填写收入项目。"_s});
    EXPECT_FALSE(e.changed());
    // texts() is compared as a whole list, so the refusal has to be dropped before the second save
    // adds its own message.
    boxes->clear();
    child<QLineEdit>(&e, "DBE_IncomeName")->setText(u"押金退回"_s);
    child<QLineEdit>(&e, "DBE_IncomeMoney")->setText(u"88.5"_s);
    boxes->expect();
    child<QPushButton>(&e, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    const std::optional<Income> i = loadIncome(db(), e.incomeId());
    ASSERT_TRUE(i);
    EXPECT_EQ(i->name, u"押金退回"_s);
    EXPECT_DOUBLE_EQ(i->money.toDouble(), 88.5);
    // The clock stands at 11:30, yet the stored time is midnight: the editor saves the day alone.
    EXPECT_EQ(i->date, QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    EXPECT_TRUE(i->memo.isEmpty());
    // The rule about the name is also held by saveIncome itself, where a name of two spaces counts
    // as none.
    EXPECT_THROW(saveIncome(db(), {-1, {}, u"  "_s, {}, {}}), qv::db::DbError);
}

// The money box says why it refuses a typed character; what it lets through while
// typing but no save may store (beyond the bound, or no number yet) is refused by the
// save with the field named, and nothing is written.
TEST_F(IncomeListTest, TheMoneyBoxSaysWhyAndTheSaveNamesTheField)
{
    TFEditIncomeList e;
    // The hint's isVisible() can only be true while its window is shown.
    e.show();
    e.BB_addClick();
    child<QLineEdit>(&e, "DBE_IncomeName")->setText(u"押金退回"_s);
    auto* money = child<QLineEdit>(&e, "DBE_IncomeMoney");
    // Typed keys pass through the box's check one by one, so the 'a' is dropped and 88 stays;
    // setText would skip that check.
    QTest::keyClicks(money, u"88a"_s);
    EXPECT_EQ(money->text(), u"88"_s);
    auto* hint = child<QLabel>(&e, "DBE_IncomeMoney_hint");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), u"只能输入数字、小数点和负号。"_s);
    qvtest::shot(&e, "income_money_hint");

    // the box refuses a thirteenth digit too, with its reason
    money->clear();
    QTest::keyClicks(money, u"9999999999999"_s);
    EXPECT_EQ(money->text(), u"999999999999"_s);
    EXPECT_EQ(hint->text(), u"超出范围（绝对值最大 1000000000000）。"_s);

    // Taken once and compared after the loop, so none of the three refused saves may leave a
    // trace.
    const QString before = qvtest::dumpOf(db());
    const struct {
        QString text, said;
        bool typed; // typed; else put in as a row an older build stored loads into the box
    } cases[] = {
        {u"5000000000000"_s, u"无法保存。\n\r\n\r收入金额超出范围，不能保存（绝对值最大 1000000000000）！"_s, false},
        {u"-"_s, u"收入金额不是有效的数字！"_s, true},
        {u"."_s, u"收入金额不是有效的数字！"_s, true},
    };
    for (const auto& c : cases) {
        money->clear();
        if (c.typed)
            QTest::keyClicks(money, c.text);
        else
            money->setText(c.text);
        // Makes sure the box really holds the text under test; otherwise the save might be refused
        // for some other content.
        ASSERT_EQ(money->text(), c.text);
        boxes->clear();
        boxes->expect();
        child<QPushButton>(&e, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{c.said}) << c.text.toStdString();
        EXPECT_FALSE(e.changed());
    }
    EXPECT_EQ(qvtest::dumpOf(db()), before);
}

TEST_F(IncomeListTest, TheListIsReReadAndPositionedAfterAnEditNotAfterACancel)
{
    registerFinanceOpeners();
    TFManIncomeList w;
    ASSERT_EQ(grid(&w)->model()->rowCount(), 3);
    EXPECT_EQ(child<QLabel>(&w, "L_count")->text(), u"记录数：3"_s);
    // 12.50 + 300 + 1000 = 1312.50.
    EXPECT_EQ(grid(&w)->footerText(u"IncomeMoney"_s), u"1312.50"_s);
    w.show();
    qvtest::shot(&w, "income_list");
    // the newest first: 返利, 利息, 租金
    grid(&w)->setCurrentRow(1);
    // The callback has to close the editor itself, or the click below would never return.
    onEditor([this](TFEditIncomeList* e) {
        EXPECT_EQ(e->windowTitle(), u"查看收入登记"_s);
        EXPECT_FALSE(child<QPushButton>(e, "BB_add")->isVisible());
        child<QLineEdit>(e, "DBE_IncomeMoney")->setText(u"20"_s);
        boxes->expect();
        child<QPushButton>(e, "BB_save")->click();
        e->close();
    });
    child<QPushButton>(&w, "BB_edit")->click();
    // The edit leaves the date alone, so the row keeps its place in the newest-first order and
    // must still be the current one after the re-read.
    EXPECT_EQ(grid(&w)->currentRow(), 1);
    // The row went from 12.50 to 20: 1312.50 - 12.50 + 20 = 1320.00.
    EXPECT_EQ(grid(&w)->footerText(u"IncomeMoney"_s), u"1320.00"_s);
    EXPECT_TRUE(w.changed());
    // a row written elsewhere meanwhile is heard and shown, whatever the editor did
    add(u"2026-12-10 00:00:00"_s, u"别处"_s, 1, QString());
    onEditor([](TFEditIncomeList* e) { e->close(); });
    child<QPushButton>(&w, "BB_edit")->click();
    // Runs what still waits in the event queue, so that a pending re-read is done before the rows
    // are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(&w)->model()->rowCount(), 4);
    // a new one through the editor
    onEditor([this](TFEditIncomeList* e) {
        // Only the name is filled in; the date and amount stay as the editor opened them, and the
        // save still goes through.
        child<QLineEdit>(e, "DBE_IncomeName")->setText(u"赔偿"_s);
        boxes->expect();
        child<QPushButton>(e, "BB_save")->click();
        e->close();
    });
    child<QPushButton>(&w, "BB_add")->click();
    EXPECT_EQ(grid(&w)->model()->rowCount(), 5);
    // delete after the question
    grid(&w)->setCurrentRow(0);
    // Read before the delete, since row 0 is another record afterwards. The names in this test are
    // all different, so a count of 0 at the end proves that this very row is gone.
    const QString first = grid(&w)->model()->value(0, u"IncomeName"_s).toString();
    boxes->answer(qv::MbResult::No);
    child<QPushButton>(&w, "BB_delete")->click();
    EXPECT_EQ(grid(&w)->model()->rowCount(), 5);
    boxes->answer(qv::MbResult::Yes);
    child<QPushButton>(&w, "BB_delete")->click();
    EXPECT_EQ(grid(&w)->model()->rowCount(), 4);
    // The boxes also hold the messages of the earlier saves, so only the last text is the
    // question.
    EXPECT_EQ(boxes->texts().last(), u"确定要删除所选记录吗？"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_IncomeList where IncomeName = ?"_s, {first}).toInt(), 0);
}

TEST_F(IncomeListTest, TheOpenerReturnsTheListOnlyAfterAChange)
{
    registerFinanceOpeners();
    // Queued first because openWindow blocks while the list is open. The list is closed untouched,
    // so the opener must report false.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(qv::openWindow(qv::OpenIncomeList{}));
}

} // namespace
