// The stock-in bill list, the line search and the per-goods totals as the user sees
// them: rows, colours, footers and counts; rights; the entry window's changes
// reloading the list; delete and set paid; the date buttons; the filter handed on;
// Enter in the boxes; the totals' find; the export.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FileChooser.h"
#include "GoodsOpeners.h"
#include "GoodsOpenings.h"
#include "GridKit.h"
#include "BuyBillRules.h"
#include "BuyListRules.h"
#include "BuyPayList.h"
#include "GoodsBuyRules.h"
#include "EditGoodsBuy.h"
#include "GoodsSplitRules.h"
#include "GoodsSplitSetup.h"
#include "ManGoodsBuy.h"
#include "ManProvider.h"
#include "SearchGoodsBuy.h"
#include "ShowBuyGroup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the stock-in windows: two providers, two goods and four bills, whose sums the tests
// below work out from SetUp(). Windows are driven through their named widgets, and other windows
// are replaced by registered openers where a test needs to see what was asked of them.
class BuyListWindows : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The ranges of the date buttons, the day a bill is set paid and the date of a newly saved
        // bill come from this clock.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(10, 0))); // a Sunday
        provA = addProvider(u"甲供应"_s);
        provB = addProvider(u"乙供应"_s);
        screw = addGoods(u"G1"_s, u"螺丝"_s, 100);
        nut = addGoods(u"G2"_s, u"螺母"_s, 50);
        // newest first: B3 (unpaid), B2 (paid), B1 (unpaid, two lines); X1 of a deleted provider
        addBill(u"B1"_s, provA, u"2026-11-20 08:00:00"_s, QVariant(), 30, 30, 0);
        // The lines of a bill add up to its money, 20 + 10 = 30 here. Over the three listed bills
        // screws come to 10 + 4 = 14 and nuts to 5 + 3 = 8.
        addLine(u"B1"_s, screw, 10, 20);
        addLine(u"B1"_s, nut, 5, 10);
        addBill(u"B2"_s, provB, u"2026-12-02 09:30:00"_s, u"2026-12-02"_s, 0, 40, 40);
        addLine(u"B2"_s, screw, 4, 40);
        addBill(u"B3"_s, provA, u"2026-12-10 10:00:00"_s, QVariant(), 15, 15, 0);
        addLine(u"B3"_s, nut, 3, 15);
        // No provider has the id 9999, so the lists leave this bill out; were it counted, the
        // money footer would show 86.00 and not 85.00.
        addBill(u"X1"_s, 9999, u"2026-12-11 10:00:00"_s, QVariant(), 1, 1, 0);
        dm->SetLogUserName(u"小李"_s);
    }
    void TearDown() override
    {
        // The openers and the file chooser outlive a test and may hold references to its local
        // variables, so both are removed before the next test.
        qv::clearOpeners();
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int addProvider(const QString& name)
    {
        return qv::db::run(db(), u"insert into S_GoodsProvider (GProviderName) values (?)"_s, {name})
            .lastInsertId()
            .toInt();
    }
    int addGoods(const QString& no, const QString& name, double stock)
    {
        return qv::db::run(db(),
                           u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock) values (1, ?, ?, ?)"_s,
                           {no, name, stock})
            .lastInsertId()
            .toInt();
    }
    // Stores the bill's own row and nothing else. An empty paid date in StrDef2 goes with an open
    // amount in the unpaid bills above.
    void addBill(const QString& no, int provider, const QString& date, const QVariant& paid, double notPay, double money,
                 double payMoney)
    {
        qv::db::run(db(),
                    u"insert into S_BuyMaster (BuyNo, GProviderID, BuyDate, StrDef2, NOTPAY, BuyMoney, PAYMONEY, "
                    u"BuySubject) values (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {no, provider, date, paid, notPay, money, payMoney, u"摘要"_s + no});
    }
    // Writes the line by plain SQL and leaves the goods' stock alone, so a test starts from the
    // 100 and 50 given to addGoods(). The price is worked out, 20 / 10 = 2, so the amount must not
    // be 0.
    void addLine(const QString& no, int goods, double amount, double money)
    {
        qv::db::run(db(),
                    u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlaveMoney, BuySlavePrice) "
                    u"values (?, ?, ?, ?, ?)"_s,
                    {no, goods, amount, money, money / amount});
    }
    static qv::grid::GridView* grid(QWidget* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    // The shown texts of a column, top to bottom.
    static QStringList shown(QWidget* w, const QString& field)
    {
        // Reads what the model displays, such as 15.00 or a date without its seconds; tests that
        // need the raw value ask the model's value() instead.
        auto* m = grid(w)->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, m->columnOf(field))).toString();
        return out;
    }
    static QString label(QWidget* w, const char* name) { return qvtest::child<QLabel>(w, name)->text(); }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return qv::db::scalar(db(), sql, params);
    }
    int provA = -1, provB = -1, screw = -1, nut = -1;
};

TEST_F(BuyListWindows, TheListShowsBillsNewestFirstUnpaidInRedWithFooterAndCount)
{
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    EXPECT_EQ(w->windowTitle(), u"商品入库管理(所有供应商)"_s);
    // X1 is the newest bill but has no provider, so it must not appear at the top.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B2"_s, u"B1"_s}));
    EXPECT_EQ(shown(w.get(), u"BuyDate"_s).first(), u"2026-12-10 10:00"_s);
    EXPECT_EQ(shown(w.get(), u"BuyDate"_s).last(), u"2026-11-20 08:00"_s);
    EXPECT_EQ(shown(w.get(), u"BuyMoney"_s).first(), u"15.00"_s);
    auto* m = grid(w.get())->model();
    EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A row without a colour of its own gives an empty variant, which reads as an invalid QColor.
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::ForegroundRole).value<QColor>().isValid());
    EXPECT_EQ(grid(w.get())->footerText(u"GProviderName"_s), u"合计"_s);
    // 15 + 40 + 30 = 85 in money and 15 + 0 + 30 = 45 still open; the paid 40 is B2's alone.
    EXPECT_EQ(grid(w.get())->footerText(u"BuyMoney"_s), u"85.00"_s);
    EXPECT_EQ(grid(w.get())->footerText(u"PAYMONEY"_s), u"40.00"_s);
    EXPECT_EQ(grid(w.get())->footerText(u"NOTPAY"_s), u"45.00"_s);
    EXPECT_EQ(label(w.get(), "L_red"), u"红色标识为未付款记录"_s);
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：3"_s);
    qvtest::shot(w.get(), "stockin_list");

    // The click alone queries again; the query button is not needed. B2 is paid and drops out.
    qvtest::child<QCheckBox>(w.get(), "CB_unpaid")->click();
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B1"_s}));
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：2"_s);
}

TEST_F(BuyListWindows, RightsDisableTheirButtons)
{
    qv::goods::registerGoodsOpeners();
    // One right by its index, with the buttons that must then be disabled. Index 0 lies outside 7
    // to 9, so that case has all four buttons enabled.
    struct Case {
        int right;
        QStringList disabled;
    };
    const Case cases[] = {{0, {}},
                          {7, {u"BB_add"_s, u"BB_detail"_s}},
                          {8, {u"BB_view"_s, u"BB_detail"_s}},
                          {9, {u"BB_delete"_s}}};
    for (const Case& c : cases) {
        // Writes all three entries each time, so nothing stays set from the case before.
        for (int i = 7; i <= 9; ++i)
            dm->L[i] = i == c.right;
        // A new window for each case, opened after the entries were set.
        qv::ui::Modal<TFManGoodsBuy> w(nullptr);
        for (const char* name : {"BB_add", "BB_view", "BB_delete", "BB_detail"})
            EXPECT_EQ(qvtest::child<QPushButton>(w.get(), name)->isEnabled(),
                      !c.disabled.contains(QLatin1StringView(name)))
                << "L" << c.right << " " << name;
    }
}

TEST_F(BuyListWindows, AChangedBillReloadsTheListReturnsToItAndMakesTheResultOk)
{
    QStringList asked;
    // Stands in for the entry window and notes what it was asked. For B1 it acts as a save would:
    // it changes the bill, records the change and returns true. For B2 it stores nothing and
    // returns false.
    qv::registerOpener<qv::OpenBuyBillEntry>([&](QWidget*, const qv::OpenBuyBillEntry& o) {
        asked << o.buyNo + u'|' + o.caption;
        if (o.buyNo == u"B1"_s) {
            qv::db::run(db(), u"update S_BuyMaster set BuyMoney = 99, BuyDate = '2026-12-12 08:00:00' where BuyNo = 'B1'"_s);
            qv::recordChange(db(), qv::Entity::BuyBill, {}, qv::ChangeKind::Changed); // as the entry's save does
            return true;
        }
        return false;
    });
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    auto* g = grid(w.get());
    // Opening a bill and storing nothing must not count as a change of the list.
    g->setCurrentRow(1); // B2: the entry stores nothing
    emit g->rowDoubleClicked(1);
    EXPECT_EQ(w->changed(), false);
    g->setCurrentRow(2);
    qvtest::child<QPushButton>(w.get(), "BB_view")->click();
    // The double click and the view button ask for the bill with the same caption.
    EXPECT_EQ(asked, (QStringList{u"B2|查看入库登记单"_s, u"B1|查看入库登记单"_s}));
    // The new date of B1, 12 December, is later than B3's 10 December, so the bill moves from the
    // bottom to the top.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B1"_s, u"B3"_s, u"B2"_s}));
    // The list returns to the bill and not to the row number: B1 was row 2 and is now row 0.
    EXPECT_EQ(g->currentRow(), 0);
    EXPECT_EQ(shown(w.get(), u"BuyMoney"_s).first(), u"99.00"_s);
    w->reject();
    // The window was closed through reject(), yet the changed bill makes its result Accepted.
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(BuyListWindows, AProviderDeletedInTheEntrysProviderWindowLeavesEveryOpenProviderBox)
{
    qv::goods::registerGoodsOpeners();
    addProvider(u"丙供应"_s); // no bills: it can be deleted
    // The names a provider box offers, top to bottom, apart from the text in its edit field.
    const auto offered = [](QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    };
    qv::ui::Modal<TFManGoodsBuy> list(nullptr);
    list->show();
    auto* listBox = qvtest::child<QComboBox>(list.get(), "CB_provider");
    // An unfinished name, which a refill of the box must not replace.
    listBox->setEditText(u"甲"_s); // what the user typed stays
    ASSERT_TRUE(offered(listBox).contains(u"丙供应"_s));
    qv::ui::Modal<TFEditGoodsBuy> entry(nullptr);
    entry->BuyAppend();
    entry->show();
    auto* entryBox = qvtest::child<QComboBox>(entry.get(), "DBLCB_Provider");
    ASSERT_TRUE(offered(entryBox).contains(u"丙供应"_s));

    bool deleted = false;
    // The provider window is modal and runs its own event loop inside the click below, so this
    // work is queued beforehand and runs once that loop is turning.
    QTimer::singleShot(0, [&] {
        // Gives null when the active window is some other one. The work then ends with the flag
        // still false, and the check after the click reports it.
        auto* providers = qobject_cast<TFManProvider*>(QApplication::activeModalWidget());
        if (!providers)
            return;
        auto* g = qvtest::child<qv::grid::GridView>(providers, "DBGE_list_grid");
        // The row is looked for by name, so the test does not depend on how the providers are
        // sorted.
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->value(r, u"GProviderName"_s).toString() == u"丙供应"_s)
                g->setCurrentRow(r);
        boxes->answer(qv::MbResult::Yes);
        boxes->expect(1);
        qvtest::child<QPushButton>(providers, "BB_delete")->click();
        deleted = true;
        // Closing the window ends its event loop, and the click that opened it returns.
        providers->reject();
    });
    qvtest::child<QPushButton>(entry.get(), "BB_provider")->click();
    ASSERT_TRUE(deleted);
    // The entry's own box is up to date as soon as the click returns, before the events for the
    // list are processed.
    EXPECT_FALSE(offered(entryBox).contains(u"丙供应"_s));
    QCoreApplication::processEvents(); // the list hears it in the next turn
    EXPECT_EQ(offered(listBox), (QStringList{u"乙供应"_s, u"甲供应"_s}));
    EXPECT_EQ(listBox->currentText(), u"甲"_s);
}

TEST_F(BuyListWindows, LimitedToAProviderTheBoxIsDisabledAndANewBillGetsThatProvider)
{
    QList<int> providers;
    // Stands in for the entry window and stores a bill for the provider it was handed, so a wrong
    // provider would also keep B4 out of the limited list.
    qv::registerOpener<qv::OpenBuyBillEntry>([&](QWidget*, const qv::OpenBuyBillEntry& o) {
        providers << o.providerId;
        EXPECT_TRUE(o.append);
        addBill(u"B4"_s, o.providerId, u"2026-12-13 09:00:00"_s, QVariant(), 7, 7, 0);
        qv::recordChange(db(), qv::Entity::BuyBill, {}, qv::ChangeKind::Added); // as the entry's save does
        return true;
    });
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    w->setProviderID(provA);
    EXPECT_FALSE(qvtest::child<QComboBox>(w.get(), "CB_provider")->isEnabled());
    // B2 belongs to the other provider and drops out.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B1"_s}));
    qvtest::child<QCheckBox>(w.get(), "CB_unpaid")->click(); // later queries keep the limit
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B1"_s}));
    qvtest::child<QPushButton>(w.get(), "BB_add")->click();
    EXPECT_EQ(providers, QList<int>{provA});
    // B4 is dated this morning, which puts it on top, and is unpaid, so it passes the box ticked
    // above.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B4"_s, u"B3"_s, u"B1"_s}));
    EXPECT_TRUE(w->changed());
}

TEST_F(BuyListWindows, DeleteAsksRemovesTheBillAndLowersTheStock)
{
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    grid(w.get())->setCurrentRow(2); // B1
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    // The second text tells that the stock was changed as well.
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除所选记录吗？"_s, u"删除完成，库存改变。"_s}));
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B2"_s}));
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：2"_s);
    // B1 brought 10 screws and 5 nuts, so its deletion takes them back out: 100 - 10 = 90 and 50 -
    // 5 = 45.
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {screw}).toDouble(), 90);
    EXPECT_DOUBLE_EQ(scalar(u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {nut}).toDouble(), 45);
    EXPECT_TRUE(w->changed());

    // a No changes nothing
    boxes->clear();
    // The same button with the other answer: both remaining bills must still be listed.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s).size(), 2);
}

TEST_F(BuyListWindows, SetPaidIsOfferedForUnpaidBillsOnlyAndPaysTheShownAmountOnce)
{
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    auto* g = grid(w.get());
    // The action's enabled state follows the current row, so the tests below move the row first
    // and then look at it.
    auto* setPaid = qvtest::child<QAction>(w.get(), "N_setPaid");
    g->setCurrentRow(1); // B2, paid
    EXPECT_FALSE(setPaid->isEnabled());
    g->setCurrentRow(0); // B3
    EXPECT_TRUE(setPaid->isEnabled());
    boxes->answer(qv::MbResult::Yes);
    setPaid->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要将该入库单设置为已付款吗？\r\n\r\n付款：15"_s});
    // The paid date is the day of the fixed clock.
    EXPECT_EQ(shown(w.get(), u"StrDef2"_s).first(), u"2026-12-13"_s);
    auto* m = g->model();
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>().isValid());
    EXPECT_EQ(g->currentRow(), 0);
    // With the bill paid the action is disabled on the same row, so it cannot be paid a second
    // time from here.
    EXPECT_FALSE(setPaid->isEnabled());
    // The payment carries the name set in SetUp(). SQLite writes a real number joined to a text
    // with its decimal, hence 15.0.
    EXPECT_EQ(scalar(u"select BUYPAYDEF1 || '|' || BUYPAYMONEY from S_BUYPAYLIST"_s).toString(), u"小李|15.0"_s);

    // B1's open amount changed on another counter after the list was read: nothing is paid
    g->setCurrentRow(2);
    // Written without recording a change, so the open list goes on showing 30 while the row holds
    // 12.
    qv::db::run(db(), u"update S_BuyMaster set NOTPAY = 12 where BuyNo = 'B1'"_s);
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    setPaid->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要将该入库单设置为已付款吗？\r\n\r\n付款：30"_s});
    // The user agreed to pay 30, but 12 is stored as open: the amounts differ, so no payment is
    // written and the bill stays unpaid.
    EXPECT_EQ(scalar(u"select count(*) from S_BUYPAYLIST where BUYNO = 'B1'"_s).toInt(), 0);
    EXPECT_EQ(shown(w.get(), u"NOTPAY"_s).last(), u"12.00"_s); // read again
    EXPECT_TRUE(shown(w.get(), u"StrDef2"_s).last().isEmpty());
}

TEST_F(BuyListWindows, DateButtonsFillTheBoxesAndQuery)
{
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    auto* begin = qvtest::child<qv::ui::DateBox>(w.get(), "DTP_begin");
    auto* end = qvtest::child<qv::ui::DateBox>(w.get(), "DTP_end");
    // One button by its caption, the range it must put into both boxes and the bills that are
    // left.
    struct Case {
        QString caption;
        QDate from, to;
        QStringList bills;
    };
    // Worked out from Sunday, 13 December 2026. Weeks run from Monday to Sunday, so this week ends
    // today and last week reaches back into November. The last case is the month before last
    // month, October, which has no bills.
    const Case cases[] = {
        {u"本周"_s, QDate(2026, 12, 7), QDate(2026, 12, 13), {u"B3"_s}},
        {u"上周"_s, QDate(2026, 11, 30), QDate(2026, 12, 6), {u"B2"_s}},
        {u"本月"_s, QDate(2026, 12, 1), QDate(2026, 12, 31), {u"B3"_s, u"B2"_s}},
        {u"上月"_s, QDate(2026, 11, 1), QDate(2026, 11, 30), {u"B1"_s}},
        {u"前月"_s, QDate(2026, 10, 1), QDate(2026, 10, 31), {}},
    };
    auto* dates = qvtest::child<QWidget>(w.get(), "P_dates");
    for (const Case& c : cases) {
        // The buttons are found by their caption, and a caption that is not there fails below
        // before it is used.
        QPushButton* button = nullptr;
        for (auto* b : dates->findChildren<QPushButton*>())
            if (b->text() == c.caption)
                button = b;
        ASSERT_NE(button, nullptr) << c.caption.toStdString();
        // One click fills both boxes and queries; no other button is pressed.
        button->click();
        EXPECT_EQ(begin->date(), c.from) << c.caption.toStdString();
        EXPECT_EQ(end->date(), c.to) << c.caption.toStdString();
        EXPECT_EQ(shown(w.get(), u"BuyNo"_s), c.bills) << c.caption.toStdString();
    }
}

TEST_F(BuyListWindows, TheLineSearchAndTheTotalsGetTheListsFilter)
{
    // Stays empty until the opener is called, so a button that did nothing fails at the ASSERT
    // below.
    std::optional<qv::BuyFilter> handed;
    qv::registerOpener<qv::OpenGoodsBuyDetail>([&](QWidget*, const qv::OpenGoodsBuyDetail& o) {
        handed = o.filter;
        return false;
    });
    std::optional<qv::BuyFilter> summed;
    qv::registerOpener<qv::OpenBuyGroup>([&](QWidget*, const qv::OpenBuyGroup& o) { summed = o.filter; });
    qv::registerOpener<qv::OpenBuyBillEntry>([](QWidget*, const qv::OpenBuyBillEntry&) { return false; });
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    // The apostrophe has to arrive as typed, neither doubled nor cut, because the filter carries
    // the user's text and not a piece of SQL.
    qvtest::child<QLineEdit>(w.get(), "E_remark")->setText(u"it's"_s);
    qvtest::child<QCheckBox>(w.get(), "CB_unpaid")->click();
    qvtest::child<QPushButton>(w.get(), "BB_detail")->click();
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->remarkText, u"it's"_s);
    EXPECT_TRUE(handed->onlyUnpaid);
    qvtest::child<QAction>(w.get(), "N_group")->trigger();
    ASSERT_TRUE(summed);
    // Compares the filters as a whole, so the totals are asked over the same bills as the line
    // search.
    EXPECT_EQ(*summed, *handed);
}

TEST_F(BuyListWindows, TheLineSearchShowsABillNumberOnItsFirstLineAndWidensOnQuery)
{
    qv::ui::Modal<TFSearchGoodsBuy> w(nullptr);
    EXPECT_EQ(w->windowTitle(), u"商品入库明细查询"_s);
    // Opened for one goods item: the nut lines of B3 and B1.
    w->setGoodsLibId(nut);
    EXPECT_EQ(shown(w.get(), u"GoodsName"_s), (QStringList{u"螺母"_s, u"螺母"_s}));
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：2"_s);
    // The totals are offered over a filter, not over a single goods item; the next test has the
    // button enabled after setSql().
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "BB_group")->isEnabled());
    qvtest::child<QPushButton>(w.get(), "BB_query")->click();
    // Four lines from three bills. B1 has two lines and shows its number on the first, so the last
    // text is empty.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B2"_s, u"B1"_s, QString()}));
    EXPECT_EQ(grid(w.get())->footerText(u"GoodsName"_s), u"合计"_s);
    qvtest::shot(w.get(), "stockin_line_search");
    // 3 + 4 + 10 + 5 = 22 pieces, and 15 + 40 + 20 + 10 = 85 in money.
    EXPECT_EQ(grid(w.get())->footerText(u"BuySlaveAmount"_s), u"22.00"_s);
    EXPECT_EQ(grid(w.get())->footerText(u"BuySlaveMoney"_s), u"85.00"_s);

    // Enter in a goods box runs the query; a typed quote finds exactly
    auto* name = qvtest::child<QLineEdit>(w.get(), "E_goodsName");
    name->setText(u" 螺丝 "_s);
    QTest::keyClick(name, Qt::Key_Return);
    // The spaces around the name are ignored. B1's screw line is now its one line in the list and
    // shows the number.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B2"_s, u"B1"_s}));
    name->setText(u"'"_s);
    QTest::keyClick(name, Qt::Key_Return);
    // A lone quote is searched for as text: no name holds one, so there are no lines and no SQL
    // error.
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：0"_s);
    qvtest::child<QPushButton>(w.get(), "BB_clear")->click();
    EXPECT_TRUE(name->text().isEmpty());
    // Clearing also queries again, which brings back all four lines.
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：4"_s);
}

TEST_F(BuyListWindows, TheLineSearchOverAFilterSumsItAndReadsAgainAfterAChangedBill)
{
    std::optional<qv::BuyFilter> summed;
    qv::registerOpener<qv::OpenBuyGroup>([&](QWidget*, const qv::OpenBuyGroup& o) { summed = o.filter; });
    // Stands in for the entry window: it changes the lines of the bill it was asked to open and
    // records that change, which is what the list listens for.
    qv::registerOpener<qv::OpenBuyBillEntry>([&](QWidget*, const qv::OpenBuyBillEntry& o) {
        qv::db::run(db(), u"update S_BuySlave set BuySlaveAmount = 6 where BuyNo = ?"_s, {o.buyNo});
        qv::recordChange(db(), qv::Entity::BuyBill, {}, qv::ChangeKind::Changed); // as the entry's save does
        return true;
    });
    qv::BuyFilter f;
    f.providerId = provA;
    qv::ui::Modal<TFSearchGoodsBuy> w(nullptr);
    w->setSql(f);
    // The bills of the first provider: B3 with one line, then B1 with two, the second without its
    // number.
    EXPECT_EQ(shown(w.get(), u"BuyNo"_s), (QStringList{u"B3"_s, u"B1"_s, QString()}));
    auto* group = qvtest::child<QPushButton>(w.get(), "BB_group");
    ASSERT_TRUE(group->isEnabled());
    group->click();
    ASSERT_TRUE(summed);
    // The totals get the very filter handed to setSql(), not one rebuilt from the boxes.
    EXPECT_EQ(*summed, f);
    emit grid(w.get())->rowDoubleClicked(0);
    // The notice of the change arrives through the event loop, so the events have to run before
    // the list is read.
    qvtest::pumpEvents(); // the save's notice
    EXPECT_EQ(shown(w.get(), u"BuySlaveAmount"_s).first(), u"6.00"_s);
    w->reject();
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(BuyListWindows, TheTotalsSumPerGoodsFindWithCtrlFAndExport)
{
    qv::ui::Modal<TFShowBuyGroup> w(nullptr);
    EXPECT_EQ(w->windowTitle(), u"商品入库汇总"_s);
    // An empty filter takes in the bills of both providers.
    w->DoGroupSql({});
    EXPECT_EQ(shown(w.get(), u"GoodsName"_s), (QStringList{u"螺丝"_s, u"螺母"_s}));
    EXPECT_EQ(shown(w.get(), u"SUMBUYAMOUNT"_s), (QStringList{u"14.00"_s, u"8.00"_s}));
    EXPECT_EQ(grid(w.get())->footerText(u"SUMBUYMONEY"_s), u"85.00"_s);
    EXPECT_EQ(label(w.get(), "L_count"), u"记录数：2"_s);
    qvtest::shot(w.get(), "stockin_totals");

    auto* g = grid(w.get());
    // The key goes to the table view inside the grid, as it would when the user has the list in
    // focus.
    QTest::keyClick(g->view(), Qt::Key_F, Qt::ControlModifier);
    QDialog* find = g->findDialog();
    auto* column = qvtest::child<QComboBox>(find, "CB_column");
    // Chosen by the field name stored with the entry, which stays the same if the caption or the
    // order changes.
    column->setCurrentIndex(column->findData(u"GoodsName"_s));
    qvtest::child<QLineEdit>(find, "E_text")->setText(u"母"_s);
    qvtest::child<QPushButton>(find, "BB_next")->click();
    // The text occurs in the nut's name alone, which stands in row 1.
    EXPECT_EQ(g->currentRow(), 1);

    // a name without an extension gets the chosen kind's
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion& q) {
        EXPECT_EQ(q.caption, u"导出文件"_s);
        // The path has no extension and the CSV kind is chosen, so the file read below must be
        // totals.csv.
        return qv::FileChoice{path(u"totals"_s), u"CSV文件(*.csv)"_s};
    });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    QFile f(path(u"totals.csv"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(u"螺母"_s));
    // The column's caption shows that the heading row was exported along with the goods.
    EXPECT_TRUE(text.contains(u"入库数量"_s));
}

TEST_F(BuyListWindows, PrintingEveryBillOfAnEmptyListSaysThereIsNone)
{
    qv::ui::Modal<TFManGoodsBuy> w(nullptr);
    // No bill of the fixture has a remark, so the query leaves the list empty before printing is
    // asked for.
    qvtest::child<QLineEdit>(w.get(), "E_remark")->setText(u"没有这样的备注"_s);
    qvtest::child<QPushButton>(w.get(), "BB_query")->click();
    boxes->expect();
    qvtest::child<QAction>(w.get(), "N_printBills")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"没有记录。"_s});
}

// The key of a list's current row, read as the user sees it.
QString currentBuyKey(qv::grid::GridView* g)
{
    // The grid gives a negative row when none is current, which becomes an empty text here. The
    // key field comes from the model, so the same helper serves lists keyed by bill, line, goods
    // and payment.
    const int r = g->currentRow();
    return r < 0 ? QString() : g->model()->value(r, g->model()->keyField()).toString();
}

// Puts the user on the row with this key and checks that the grid took it, so that a later
// comparison does not start from a wrong row.
void makeBuyRowCurrent(qv::grid::GridView* g, const QVariant& key)
{
    const int r = g->model()->findRow(key);
    ASSERT_GE(r, 0) << "no row " << key.toString().toStdString();
    g->setCurrentRow(r);
    ASSERT_EQ(currentBuyKey(g), key.toString());
}

// A bill saved or deleted by its rule function (another window, another counter's
// program, a worker) shows in every open stock-in list; each keeps its current row.
TEST_F(BuyListWindows, ABillSavedOrDeletedElsewhereShowsInEveryOpenListKeepingTheCurrentRow)
{
    qv::ui::Modal<TFManGoodsBuy> bills(nullptr);
    // B2 stands in the middle: a bill added above it and one deleted above it both shift its row
    // number, and the key must stay the same.
    makeBuyRowCurrent(grid(bills.get()), u"B2"_s);
    qv::ui::Modal<TFSearchGoodsBuy> lines(nullptr);
    lines->setSql({});
    // The list of lines is keyed by the line's own id, which the database gave out, so it is
    // looked up here.
    const QVariant nutOfB1 =
        scalar(u"select BuySlaveID from S_BuySlave where BuyNo = 'B1' and GoodsLibId = ?"_s, {nut});
    makeBuyRowCurrent(grid(lines.get()), nutOfB1);
    qv::ui::Modal<TFShowBuyGroup> totals(nullptr);
    totals->DoGroupSql({});
    makeBuyRowCurrent(grid(totals.get()), nut);
    EXPECT_EQ(shown(totals.get(), u"SUMBUYAMOUNT"_s), (QStringList{u"14.00"_s, u"8.00"_s}));

    qv::goods::BuyBillDraft d;
    // The time of the fixed clock is later than the other bills' dates, which puts the new bill on
    // top.
    d.buyDate = qv::Clock::now();
    d.providerId = provA;
    qv::goods::BuyLineDraft l;
    l.goodsLibId = screw;
    l.amount = 6;
    l.price = 5;
    l.cost = 5;
    l.costTyped = true;
    d.lines.push_back(l);
    // Called directly and not through one of the open windows, so they can learn of the bill only
    // through the recorded change.
    const qv::goods::BuySaveResult r = qv::goods::saveNewBuyBill(db(), d, qv::Clock::today());
    ASSERT_TRUE(r.saved);
    // The lists read again when the notice is delivered, so their events run before they are
    // checked.
    qvtest::pumpEvents();
    EXPECT_EQ(shown(bills.get(), u"BuyNo"_s), (QStringList{r.buyNo, u"B3"_s, u"B2"_s, u"B1"_s}));
    EXPECT_EQ(label(bills.get(), "L_count"), u"记录数：4"_s);
    // B2 has moved from row 1 to row 2 and is still the current bill.
    EXPECT_EQ(currentBuyKey(grid(bills.get())), u"B2"_s);
    EXPECT_EQ(grid(lines.get())->model()->rowCount(), 5);
    EXPECT_EQ(currentBuyKey(grid(lines.get())), nutOfB1.toString());
    // The 6 new screws raise their sum from 14 to 20; the nuts keep their 8.
    EXPECT_EQ(shown(totals.get(), u"SUMBUYAMOUNT"_s), (QStringList{u"20.00"_s, u"8.00"_s}));
    EXPECT_EQ(currentBuyKey(grid(totals.get())), QString::number(nut));

    ASSERT_TRUE(qv::goods::deleteBuyBill(db(), u"B3"_s));
    qvtest::pumpEvents();
    // With B3 gone B2 moves back up to row 1, and the nuts fall by B3's 3 to 5.
    EXPECT_EQ(shown(bills.get(), u"BuyNo"_s), (QStringList{r.buyNo, u"B2"_s, u"B1"_s}));
    EXPECT_EQ(currentBuyKey(grid(bills.get())), u"B2"_s);
    EXPECT_EQ(grid(lines.get())->model()->rowCount(), 4);
    EXPECT_EQ(currentBuyKey(grid(lines.get())), nutOfB1.toString());
    EXPECT_EQ(shown(totals.get(), u"SUMBUYAMOUNT"_s), (QStringList{u"20.00"_s, u"5.00"_s}));
}

TEST_F(BuyListWindows, APaymentWrittenElsewhereShowsInTheOpenPaymentListAndTheBillList)
{
    qv::ui::Modal<TFManGoodsBuy> bills(nullptr);
    makeBuyRowCurrent(grid(bills.get()), u"B3"_s);
    qv::ui::Modal<TFBuyPayList> payments(nullptr);
    // Opens the payments of B1 with its 30 still open and no payment yet.
    payments->EditState(u"B1"_s, 30);
    auto* g = payments->grid();
    ASSERT_EQ(g->model()->rowCount(), 0);
    // Dated one day back, so that the second payment is the newer one and must be listed above it.
    const int first =
        qv::goods::addBuyPayment(db(), {-1, u"B1"_s, qv::Clock::now().addDays(-1), 10.0, u"现金"_s, u"小李"_s});
    qvtest::pumpEvents();
    ASSERT_EQ(g->model()->rowCount(), 1);
    makeBuyRowCurrent(g, first);
    const int second = qv::goods::addBuyPayment(db(), {-1, u"B1"_s, qv::Clock::now(), 5.0, u"转账"_s, u"小李"_s});
    qvtest::pumpEvents();
    EXPECT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(g->model()->value(0, u"BUYPAYLISTID"_s).toInt(), second);
    // The first payment slipped from row 0 to row 1 and stays the current one.
    EXPECT_EQ(currentBuyKey(g), QString::number(first));
    // 30 - 10 - 5 = 15 still open. The label follows payments that were not typed into this
    // window.
    EXPECT_EQ(qvtest::child<QLabel>(payments.get(), "lblNotPay")->text(), u"未付金额：15"_s);
    // the bill list shows what is still open, its current bill kept
    auto* m = grid(bills.get())->model();
    // The bill is found by its number and its raw value is read, so this check depends on neither
    // row order nor number format.
    EXPECT_DOUBLE_EQ(m->value(m->findRow(u"B1"_s), u"NOTPAY"_s).toDouble(), 15);
    EXPECT_EQ(currentBuyKey(grid(bills.get())), u"B3"_s);
}

// Every open list of stock-in bills, the provider list and the split rules follow
// every kind of record they show: one row of each kind written by SQL on the program's
// connection, in a transaction, shows in the list after the commit, the row the user
// was on still current. A list that stopped watching a kind fails its row here.
TEST_F(BuyListWindows, EveryOpenBillListFollowsEveryKindItShows)
{
    // Tells which id from SetUp() is bound to the statement's placeholder; None is for statements
    // without one.
    enum class Key { None, ProvA, ProvB, Screw, Nut };
    // How to open one kind of window and where its list is. Opening is a function, so each case
    // gets a window of its own, filled before the write.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        // The name most of these windows use; the split rules name their grid differently and
        // override it.
        const char* grid = "DBGE_list_grid";
    };
    // The split rule window needs a row to follow, and SetUp() stores no rule.
    qv::goods::saveSplitRule(db(), screw, nut, 10); // a box of screws holds ten nuts
    const Window bills{"bill list", [] { return new TFManGoodsBuy(nullptr); }};
    const Window lines{"bill lines", [] {
                           auto* w = new TFSearchGoodsBuy(nullptr);
                           w->setSql({});
                           return w;
                       }};
    const Window totals{"stock-in per goods", [] {
                            auto* w = new TFShowBuyGroup(nullptr);
                            w->DoGroupSql({});
                            return w;
                        }};
    const Window providers{"provider list", [] { return new TFManProvider(nullptr); }};
    const Window splitRules{"split rules", [] { return new TFGoodsSplitSetup(nullptr); }, "DBG_rules_grid"};
    // One write and the text it must bring into a column. The database is shared, so the writes
    // add up: the totals expect 338 because B3 now has 333 nuts and B1 still has 5. A change to a
    // split rule is listed under the goods kind, like the names and stocks shown beside it.
    const struct {
        // Refers to the windows declared above, which live until the end of the test.
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes the key
        Key key;
        const char16_t* field;
        // Compared with the raw value turned into text, so 777 stands here and not 777.00.
        const char16_t* shown; // what the field then holds on a row
    } cases[] = {
        {bills, qv::Entity::BuyBill, u"update S_BuyMaster set BuyRemark = '改过的备注' where BuyNo = 'B2'", Key::None,
         u"BuyRemark", u"改过的备注"},
        {bills, qv::Entity::Provider, u"update S_GoodsProvider set GProviderName = '甲供应商行' where GProviderID = ?",
         Key::ProvA, u"GProviderName", u"甲供应商行"},
        {lines, qv::Entity::BuyBill, u"update S_BuySlave set BuySlaveAmount = 777 where BuyNo = 'B3'", Key::None,
         u"BuySlaveAmount", u"777"},
        {lines, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '木螺丝' where GoodsLibId = ?", Key::Screw,
         u"GoodsName", u"木螺丝"},
        {lines, qv::Entity::Provider, u"update S_GoodsProvider set GProviderName = '乙供应商行' where GProviderID = ?",
         Key::ProvB, u"GProviderName", u"乙供应商行"},
        {totals, qv::Entity::BuyBill, u"update S_BuySlave set BuySlaveAmount = 333 where BuyNo = 'B3'", Key::None,
         u"SUMBUYAMOUNT", u"338"},
        {totals, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '六角螺母' where GoodsLibId = ?", Key::Nut,
         u"GoodsName", u"六角螺母"},
        {providers, qv::Entity::Provider, u"update S_GoodsProvider set GProviderLink = '王经理' where GProviderID = ?",
         Key::ProvB, u"GProviderLink", u"王经理"},
        {splitRules, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '沉头螺丝' where GoodsLibId = ?", Key::Screw,
         u"BIGGOODSNAME", u"沉头螺丝"},
        {splitRules, qv::Entity::Goods, u"update S_GoodsLib set GoodsStock = 44 where GoodsLibId = ?", Key::Nut,
         u"SMALLSTOCK", u"44"},
        {splitRules, qv::Entity::Goods, u"update S_GOODSSPLITSETUP set SPLITNUM = 12 where BIGGOODSID = ?", Key::Screw,
         u"SPLITNUM", u"12"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shownText = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shownText.toStdString());
        // Closes the window at the end of each case, so a later write is met by its own window and
        // not by those before it.
        const std::unique_ptr<QWidget> w(c.window.open());
        auto* g = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid);
        auto* m = g->model();
        // An invalid variant means that no row is current, which differs from a row with an empty
        // key.
        const auto currentKey = [&] { return g->currentRow() < 0 ? QVariant() : m->value(g->currentRow(), m->keyField()); };
        const auto column = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->value(r, field).toString();
            return out;
        };
        ASSERT_GT(m->rowCount(), 0);
        // The text must not be there yet, or finding it after the write would prove nothing.
        ASSERT_FALSE(column().contains(shownText));
        QVariantList params;
        if (c.key != Key::None)
            params << (c.key == Key::ProvA   ? provA
                       : c.key == Key::ProvB ? provB
                       : c.key == Key::Screw ? screw
                                             : nut);
        // the user is on the last row: it stays current
        g->setCurrentRow(m->rowCount() - 1);
        const QVariant current = currentKey();
        // Without a current row before the write, the last comparison would pass with two empty
        // values.
        ASSERT_TRUE(current.isValid());
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, params), 1);
        EXPECT_TRUE(column().contains(shownText)) << column().join(u'|').toStdString();
        // Compared by key and not by row number, because the write may sort the rows in another
        // order.
        EXPECT_EQ(currentKey(), current) << "the current row moved";
    }
}

} // namespace
