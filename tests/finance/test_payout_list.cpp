// The payout list and the payout items: the list's statement from its filter (every
// part alone and combined, texts with quote, % and _), the payment state, the date
// buttons, deleting a payout of a sale with its fee sum, deleting an item that
// payouts still name, and the windows as the user sees them.
#include "FinanceOpenings.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "FileChooser.h"
#include "FinanceOpeners.h"
#include "GridKit.h"
#include "ManPayoutList.h"
#include "ManPayoutName.h"
#include "PayoutListRules.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// Runs the payout list, the payout item list and the item editor against a database filled afresh
// for each test, on a clock held at 14 December 2026. Some tests call payoutListQuery directly and
// compare its rows with fixed answers or with a reference statement. Others press the buttons of
// the real windows and then read both the grid and the tables, so a screen that differs from the
// database shows up. SetUp lays down one customer, one sale, two items and four payouts, and the
// expected counts and sums below rest on those rows. Answers, file choices and modal callbacks
// have to be in place before the click or call that uses them.
class PayoutListTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base comes first because run() and add() go through dm, the connection it provides.
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        const int c = run(u"insert into S_CustomInfo (CustomName, customCompany) values ('张三', '茶庄')"_s)
                          .lastInsertId()
                          .toInt();
        // The fee sum starts at 17, which is the 12 and the 5 of the two S1 payouts added below.
        // Change one of those amounts and this number has to follow, or the delete test starts
        // from a sum that does not match its payouts.
        run(u"insert into S_SaleMaster (SaleNo, SaleMoney, CustomID, mrefDef2) values ('S1', 100, ?, 17)"_s, {c});
        run(u"insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney) values ('01', '房租', 3000), "
            u"('02', '运费', null)"_s);
        // The four rows differ in amount, so an amount is enough to pick one out. Between them
        // they cover the states: paid, unpaid, no value and a null string. The memos carry a
        // quote, a percent sign and an underscore for the filter texts.
        add(u"2026-12-01 00:00:00"_s, u"房租"_s, 3000, u"十二月"_s, {}, u"已支付"_s);
        add(u"2026-12-14 00:00:00"_s, u"运费"_s, 12, u"顺丰'快递"_s, u"S1"_s, u"未支付"_s);
        add(u"2026-12-14 00:00:00"_s, u"运费"_s, 5, u"50%_到付"_s, u"S1"_s, QVariant());
        add(u"2026-11-30 00:00:00"_s, u"水电"_s, 200, QString(), {}, QString());
    }
    void TearDown() override
    {
        // The window goes while the openers and the database are still there. If a test made no
        // window, or it is already gone, the pointer is null and the delete does nothing.
        delete w.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // The state is a QVariant so that a test can store no value at all as well as a text. An empty
    // sale number is stored as null, which makes the payout one of no sale.
    void add(const QString& date, const QString& name, double money, const QString& memo, const QString& saleNo,
             const QVariant& state)
    {
        // Values are bound, not pasted into the text, so the quote in a memo reaches the table
        // unchanged.
        run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, userDefField1) "
            u"values (?, ?, ?, ?, ?, ?)"_s,
            {date, name, money, memo, saleNo.isEmpty() ? QVariant() : QVariant(saleNo), state});
    }
    // "name money payIsDone" of each payout the filter lists, by amount.
    QStringList listed(const PayoutFilter& f)
    {
        // The statement is used as a subquery, so the order comes from here alone and the expected
        // lists can be written by rising amount: 5, 12, 200, 3000.
        const PayoutQuery q = payoutListQuery(f);
        QStringList out;
        QSqlQuery r = run(u"select PayoutName, PayoutMoney, payIsDone from ("_s + q.sql + u") order by PayoutMoney"_s,
                          q.params);
        while (r.next())
            out << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' + r.value(2).toString();
        return out;
    }
    // A QPointer turns null when the window is destroyed elsewhere, so TearDown cannot delete it
    // twice.
    QPointer<QDialog> w;
};

TEST_F(PayoutListTest, EveryFilterAloneAndCombinedAndAnEmptyStateIsPaid)
{
    struct Case {
        const char* what;
        PayoutFilter f;
        QStringList want;
    };
    // The 5 was stored without a state and the 200 with a null string, yet both are expected to
    // read as paid; payIsDone is worked out by the statement, not copied from the field.
    const QString rent = u"房租 3000 已支付"_s, fee12 = u"运费 12 未支付"_s, fee5 = u"运费 5 已支付"_s,
                  power = u"水电 200 已支付"_s;
    // Each want list is in order of amount. "%_" must find only the memo 50%_到付. "十_" must find
    // nothing, though as a wildcard the underscore would match 十二月. The blanks around 运费 in the
    // last case must be dropped, or that name would match no row.
    const Case cases[] = {
        {"nothing: all", {}, {fee5, fee12, power, rent}},
        {"from", {.from = QDate(2026, 12, 1)}, {fee5, fee12, rent}},
        {"only the end, its whole day", {.to = QDate(2026, 11, 30)}, {power}},
        {"period", {.from = QDate(2026, 12, 14), .to = QDate(2026, 12, 14)}, {fee5, fee12}},
        {"item", {.name = u"运"_s}, {fee5, fee12}},
        {"memo with a quote", {.memo = u"顺丰'"_s}, {fee12}},
        {"memo with % and _", {.memo = u"%_"_s}, {fee5}},
        {"_ is no wildcard", {.memo = u"十_"_s}, {}},
        {"only unpaid: an empty state is paid", {.onlyUnpaid = true}, {fee12}},
        {"combined", {.from = QDate(2026, 12, 1), .name = u" 运费 "_s, .onlyUnpaid = true}, {fee12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.f), c.want) << c.what;
    const PayoutQuery q = payoutListQuery({.to = QDate(2026, 11, 30)});
    // With the end date alone the where part holds one condition, the bare column against a bound
    // value, with no leftover "and" from the parts that are not set.
    EXPECT_TRUE(q.sql.endsWith(u" where S_PayoutList.PayoutDate <= ?"_s));
    // a payout of a sale shows the sale's customer
    QSqlQuery r = run(u"select customName, CustomCompany, SaleSaleNo from ("_s + payoutListQuery({}).sql +
                      u") where PayoutMoney = 12"_s);
    // The query stands before its first record until next() is called; without a row the checks
    // below would read nothing.
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), u"张三"_s);
    EXPECT_EQ(r.value(1).toString(), u"茶庄"_s);
    EXPECT_EQ(r.value(2).toString(), u"S1"_s);
}

// The list's rows beside those of the payout list as it has always been written: the
// sale and its customer as one inner-joined subquery, left-joined to the payouts.
TEST_F(PayoutListTest, ThePlainJoinsListTheRowsOfTheJoinedSubquery)
{
    // a sale whose customer was deleted, one without a customer, and payouts of
    // those, of a sale no longer there and of none
    run(u"insert into S_CustomInfo (CustomId, CustomName, customCompany) values (900, '李四', '李记')"_s);
    // S3 names customer 901, who was not added, and S4 names none. Neither finds a partner in the
    // reference's inner join.
    run(u"insert into S_SaleMaster (SaleNo, SaleMoney, CustomID) values ('S2', 50, 900), ('S3', 60, 901), "
        u"('S4', 70, null)"_s);
    // The customer is removed after S2 was stored with his number, so the sale is left pointing at
    // nobody.
    run(u"delete from S_CustomInfo where CustomId = 900"_s);
    add(u"2026-10-01 00:00:00"_s, u"运费"_s, 7, QString(), u"S2"_s, {});
    add(u"2026-10-02 00:00:00"_s, u"运费"_s, 8, QString(), u"S3"_s, {});
    add(u"2026-10-03 00:00:00"_s, u"运费"_s, 9, QString(), u"S4"_s, {});
    add(u"2026-10-04 00:00:00"_s, u"运费"_s, 10, QString(), u"gone"_s, {});
    // Whether s1 finds the sale S1 is not fixed here; the test asks only that both statements
    // decide it alike.
    add(u"2026-10-05 00:00:00"_s, u"运费"_s, 11, QString(), u"s1"_s, {}); // the number in other case
    // The inner join sits inside the left join, so a sale without a customer row drops out as a
    // whole and its payout shows no sale number either. Plain left joins that take SaleNo straight
    // from the sale would show S2, S3 and S4 here, so payoutListQuery has to blank the number in
    // that case.
    const QString reference =
        u"select S_PayoutList.PayoutListID, a.SaleNo, a.CustomID, a.customName, a.CustomCompany from S_PayoutList "
        u"left join (select S_SaleMaster.SaleNo, S_SaleMaster.CustomID, S_CustomInfo.customName, "
        u"S_CustomInfo.CustomCompany from S_SaleMaster, S_CustomInfo "
        u"where S_SaleMaster.CustomID = S_CustomInfo.CustomID) as a on S_PayoutList.SaleNo = a.SaleNo "
        u"order by S_PayoutList.PayoutListID"_s;
    const PayoutQuery q = payoutListQuery({});
    // Turns each row into one text such as "5|null|null|null|null", so two statements can be
    // compared as lists. Null gets a word of its own and does not pass for an empty text.
    const auto rows = [&](const QString& sql, const QVariantList& p) {
        QStringList out;
        QSqlQuery r = run(sql, p);
        while (r.next()) {
            QStringList cells;
            // Both select lists must keep these five columns in the same order; the cells are
            // compared by position, not by name.
            for (int c = 0; c < 5; ++c)
                cells << (r.value(c).isNull() ? u"null"_s : r.value(c).toString());
            out << cells.join(u'|');
        }
        return out;
    };
    const QStringList want = rows(reference, {});
    // Four payouts from SetUp and five added here. A join that repeated or lost a payout would
    // change the number, and the check also guards the at(4) below.
    ASSERT_EQ(want.size(), 9);
    EXPECT_EQ(rows(u"select PayoutListID, SaleSaleNo, CustomID, customName, CustomCompany from ("_s + q.sql +
                       u") order by PayoutListID"_s,
                   q.params),
              want);
    // the sale of a deleted customer, one without a customer, a sale no longer there:
    // a payout row each, with no sale number and no customer beside it
    EXPECT_EQ(listed({.from = QDate(2026, 10, 1), .to = QDate(2026, 10, 4)}).size(), 4);
    // Rows are sorted by id, so index 4 is the first payout added in this test, the one of S2.
    EXPECT_TRUE(want.at(4).endsWith(u"|null|null|null|null"_s)) << want.at(4).toStdString();
    // the count and total the list shows are the payouts' alone, the same as the list's rows
    const auto tally = [&](const QString& sql, const QVariantList& p) {
        // SQLite's total() gives 0.0 for no rows where sum() would give null, so an empty result
        // can be compared as well.
        QSqlQuery r = run(u"select count(*), total(PayoutMoney) from ("_s + sql + u')', p);
        // An aggregate without "group by" returns one row even over an empty set.
        r.next();
        return QString::number(r.value(0).toInt()) + u' ' + QString::number(r.value(1).toDouble());
    };
    // The unset filter comes to "9 3262" and the October one to "4 34". The rest check that the
    // item, exact item and unpaid conditions mean the same in both statements.
    const PayoutFilter filters[] = {{},
                                    {.from = QDate(2026, 10, 1), .to = QDate(2026, 10, 4)},
                                    {.name = u"运费"_s},
                                    {.exactName = u"运费"_s},
                                    {.onlyUnpaid = true}};
    for (const PayoutFilter& f : filters) {
        const PayoutQuery l = payoutListQuery(f);
        ASSERT_FALSE(l.tallySql.isEmpty());
        // The joins add columns but no payouts, so the tally can do without them; the next check
        // holds it to the same count and total as the joined statement.
        EXPECT_FALSE(l.tallySql.contains(u"join"_s, Qt::CaseInsensitive)) << l.tallySql.toStdString();
        EXPECT_EQ(tally(l.tallySql, l.tallyParams), tally(l.sql, l.params)) << l.sql.toStdString();
    }
}

TEST_F(PayoutListTest, TheDateButtonsFillTheBoxesOnTheProgramClock)
{
    using R = qv::dates::Range;
    struct Case {
        QDate today;
        R range;
        QDate from, to;
    };
    // Weeks run from Monday to Sunday, so Sunday the 13th still belongs to the week begun on the
    // 7th, while Monday the 14th opens a new one. The month before 31 March has to end on the
    // 28th, as February 2026 has no 31st to step back to.
    const Case cases[] = {
        {QDate(2026, 12, 13), R::ThisWeek, QDate(2026, 12, 7), QDate(2026, 12, 13)},  // a Sunday
        {QDate(2026, 12, 14), R::ThisWeek, QDate(2026, 12, 14), QDate(2026, 12, 20)}, // a Monday
        {QDate(2026, 3, 31), R::LastMonth, QDate(2026, 2, 1), QDate(2026, 2, 28)},
        {QDate(2026, 12, 14), R::LastWeek, QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {QDate(2026, 12, 14), R::ThisMonth, QDate(2026, 12, 1), QDate(2026, 12, 31)},
    };
    auto* list = new TFManPayoutList;
    w = list;
    for (const Case& c : cases) {
        // The clock is moved before the press. One window serves all cases, so the buttons must
        // read the day when pressed and not keep the one they were created on.
        qv::Clock::setFixed(QDateTime(c.today, QTime(9, 0)));
        child<qv::ui::DateRangeButtons>(list, "P_dates")->pick(c.range);
        EXPECT_EQ(child<qv::ui::DateBox>(list, "DTP_begin")->date(), c.from) << c.today.toString().toStdString();
        EXPECT_EQ(child<qv::ui::DateBox>(list, "DTP_end")->date(), c.to);
    }
}

TEST_F(PayoutListTest, AfterTheBlankItemsDrillDownAQueryWithTheEmptyBoxListsEveryItem)
{
    add(u"2026-12-02 00:00:00"_s, QString(), 9, u"无名"_s, {}, QString());
    auto* list = new TFManPayoutList;
    w = list;
    list->show();
    PayoutFilter f;
    // An exact name that is set but empty asks for the payouts without a name. That differs from
    // leaving it unset, which puts no limit on the item.
    f.exactName = QString();
    list->setFilter(f);
    auto* grid = child<qv::grid::GridView>(list, "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 1); // the blank item alone
    EXPECT_EQ(child<QLineEdit>(list, "E_name")->text(), QString());
    // The button builds its filter from what the boxes show. The exact name given by setFilter
    // must not live on behind the empty box, so all five payouts come back: four from SetUp and
    // the blank one.
    child<QPushButton>(list, "BB_query")->click();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(child<QLabel>(list, "L_count")->text(), u"记录数：5"_s);
}

TEST_F(PayoutListTest, TheListShowsUnpaidRowsInRedAndDeletingASalesPayoutMovesItsFees)
{
    qv::finance::registerFinanceOpeners();
    auto* list = new TFManPayoutList;
    w = list;
    list->show();
    auto* grid = child<qv::grid::GridView>(list, "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 4); // every payout at first
    EXPECT_EQ(child<QLabel>(list, "L_count")->text(), u"记录数：4"_s);
    // The row is looked up by its id, so the test does not depend on how the list is sorted.
    const int unpaid = grid->model()->findRow(
        one(u"select PayoutListID from S_PayoutList where PayoutMoney = 12"_s));
    ASSERT_GE(unpaid, 0);
    EXPECT_EQ(grid->model()->data(grid->model()->index(unpaid, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    grid->setCurrentRow(3);
    qvtest::shot(list, "payout_list");
    child<QCheckBox>(list, "CB_unpaid")->click();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // The second click lifts the filter again, so the delete starts from four rows and leaves
    // three.
    child<QCheckBox>(list, "CB_unpaid")->click();
    // the sale's fees are 12 + 5; deleting the 12 leaves 5 on the sale
    grid->setCurrentRow(grid->model()->findRow(one(u"select PayoutListID from S_PayoutList where PayoutMoney = 12"_s)));
    // The answer is put in before the click, because the click asks the question and deletes
    // before it returns.
    boxes->answer(qv::MbResult::Yes);
    child<QPushButton>(list, "BB_delete")->click();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // 17 less 12 and a new sum over the remaining payout both give 5, so either way of keeping the
    // fee sum passes.
    EXPECT_DOUBLE_EQ(one(u"select mrefDef2 from S_SaleMaster where SaleNo = 'S1'"_s).toDouble(), 5);
    EXPECT_TRUE(list->changed());
    // a failing fee write takes the delete back
    run(u"create trigger fail_fee before update on S_SaleMaster begin select raise(abort, '锁定'); end"_s);
    // The trigger aborts updates of S_SaleMaster, so deleting the 5 fails at the sale's fee sum.
    // The payout and the fee have to change in one transaction, or the payout would be gone while
    // the sale still counts it.
    grid->setCurrentRow(grid->model()->findRow(one(u"select PayoutListID from S_PayoutList where PayoutMoney = 5"_s)));
    // Drops the texts of the first delete, so the message checked below comes from the failing
    // one.
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    child<QPushButton>(list, "BB_delete")->click();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    ASSERT_FALSE(boxes->texts().isEmpty());
    EXPECT_TRUE(boxes->texts().last().startsWith(u"无法删除。"_s));
    // The grid alone could show three rows from before the click; the table has to hold three as
    // well.
    EXPECT_EQ(one(u"select count(*) from S_PayoutList"_s).toInt(), 3);
    // the export: a name without "." takes the chosen kind's extension
    for (const auto& [filterText, file] : {std::pair{u"文本文件(*.txt)"_s, u"payouts.txt"_s},
                                           std::pair{u"Excel文件(*.xls)"_s, u"payouts.xls"_s}}) {
        const QString filter = filterText;
        // Stands in for the file dialog and returns a name without an extension together with the
        // chosen kind. The file looked for afterwards is payouts.txt or payouts.xls, depending on
        // that kind.
        qv::setFileChooser([this, filter](QWidget*, const qv::FileQuestion&) {
            return qv::FileChoice{path(u"payouts"_s), filter};
        });
        boxes->clear();
        boxes->expect();
        child<QPushButton>(list, "BB_export")->click();
        EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
        EXPECT_TRUE(QFile::exists(path(file))) << file.toStdString();
    }
    QFile f(path(u"payouts.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The first text is a column heading and the second an item name, so the file holds both the
    // head and the rows.
    EXPECT_TRUE(text.contains(u"支付情况"_s));
    EXPECT_TRUE(text.contains(u"房租"_s));
    // The chooser captured this fixture, which ends with the test, so it must not stay set for the
    // next one.
    qv::setFileChooser({});
}

TEST_F(PayoutListTest, DeletingAnItemKeepsItsPayoutsAndTheEditorSavesAnItem)
{
    auto* items = new TFManPayoutName;
    w = items;
    items->show();
    auto* grid = child<qv::grid::GridView>(items, "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // The first row is the item that a stored payout names; deleting any other would not test what
    // happens to its payouts.
    EXPECT_EQ(grid->model()->value(0, u"PayoutName"_s).toString(), u"房租"_s);
    qvtest::shot(items, "payout_items");
    grid->setCurrentRow(0);
    boxes->answer(qv::MbResult::Yes);
    child<QPushButton>(items, "BB_delete")->click();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // A payout holds the item's name as its own text, so it keeps it after the item is deleted.
    EXPECT_EQ(one(u"select count(*) from S_PayoutList where PayoutName = '房租'"_s).toInt(), 1);
    EXPECT_TRUE(items->changed());

    TFEditPayoutName editor;
    // Starts a new item with empty boxes, so the first save has no name and must stop at the
    // message.
    editor.BB_addClick();
    boxes->clear();
    boxes->expect();
    child<QPushButton>(&editor, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请填写项目名称。"_s});
    child<QLineEdit>(&editor, "DBE_PayoutNo")->setText(u"03"_s);
    child<QLineEdit>(&editor, "DBE_PayoutName")->setText(u"广告'费"_s);
    child<QLineEdit>(&editor, "DBE_PayoutMoney")->setText(u"99.5"_s);
    editor.show();
    qvtest::shot(&editor, "payout_item_editor");
    boxes->clear();
    boxes->expect();
    child<QPushButton>(&editor, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    // The id comes from the editor after the save, so this also shows that it took over the number
    // of the new row.
    const auto saved = loadPayoutType(db(), editor.payoutTypeId());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, u"广告'费"_s);
    EXPECT_DOUBLE_EQ(saved->money.toDouble(), 99.5);
    // a second save changes the same item
    child<QLineEdit>(&editor, "DBE_PayoutMoney")->clear();
    boxes->clear();
    boxes->expect();
    child<QPushButton>(&editor, "BB_save")->click();
    // Still one row with that name, so the second save updated the item and did not insert
    // another. The doubled quote is how SQL writes one quote inside a text.
    EXPECT_EQ(one(u"select count(*) from S_PayoutType where PayoutName = '广告''费'"_s).toInt(), 1);
    // An emptied amount box is stored as no amount, not as 0.
    EXPECT_TRUE(loadPayoutType(db(), editor.payoutTypeId())->money.isNull());
    // No item has id 999. A save that changes no row has to throw, or the user would be told that
    // a lost item was saved.
    EXPECT_THROW(savePayoutType(db(), {.id = 999, .no = {}, .name = u"x"_s, .money = {}, .memo = {}}),
                 qv::db::DbError);
}

TEST_F(PayoutListTest, TheOpenerPresetsTheFilterAndReturnsTheWindowOnlyAfterAChange)
{
    qv::finance::registerFinanceOpeners();
    // Stays -1 if the callback does not get as far as the grid, which no real row count can equal.
    int rows = -1;
    // openWindow blocks until its window closes, so the checks are queued first and run inside its
    // event loop, where the list is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TFManPayoutList*>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        rows = child<qv::grid::GridView>(list, "DBGE_list_grid")->model()->rowCount();
        EXPECT_TRUE(child<QCheckBox>(list, "CB_unpaid")->isChecked());
        // Closing ends the modal loop; without it openWindow would not return.
        list->close();
    });
    // The list was only looked at, so the result is false. Of the three payouts since 1 December
    // one is unpaid, hence the single row.
    EXPECT_FALSE(qv::openWindow(
        qv::OpenPayoutList{.filter = qv::finance::PayoutFilter{.from = QDate(2026, 12, 1), .onlyUnpaid = true}}));
    EXPECT_EQ(rows, 1);
    QTimer::singleShot(0, [&] {
        auto* items = qobject_cast<TFManPayoutName*>(QApplication::activeModalWidget());
        ASSERT_NE(items, nullptr);
        auto* grid = child<qv::grid::GridView>(items, "DBGE_list_grid");
        grid->setCurrentRow(1);
        boxes->answer(qv::MbResult::Yes);
        child<QPushButton>(items, "BB_delete")->click();
        items->close();
    });
    // The same call pattern gives true here because an item was deleted while the window was open;
    // one of the two items is left.
    EXPECT_TRUE(qv::openWindow(qv::OpenPayoutItems{}));
    EXPECT_EQ(one(u"select count(*) from S_PayoutType"_s).toInt(), 1);
}

} // namespace
