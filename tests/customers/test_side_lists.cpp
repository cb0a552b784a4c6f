// The lower lists of the customer editor and their rules: each list shows the
// customer's rows in its order, deletes remove only their row (and the row's
// reminder event), customers with sales are never deleted, the customer delete
// asks for its right, and only web addresses and plain local files are opened.
#include "TopLevels.h"
#include "Browser.h"
#include "CalendarServices.h"
#include "Changes.h"
#include "Clock.h"
#include "ContactRecordDelete.h"
#include "CustomerRecord.h"
#include "CustomerSideLists.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "EditPersonSideLists.h"
#include "GridKit.h"
#include "InstallCalendar.h"
#include "Openings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

namespace {

// Seeds a test database with customers, history rows, reminder events and sales, then checks the
// rules on them twice: directly through the qv::customers functions, and through a real
// TFEditPerson whose grids, tabs and buttons are found by object name. Tests insert their rows
// first and open the editor afterwards, so it loads what the test prepared. Message boxes are
// scripted through boxes before the click that raises them, and links end up in m_opened instead
// of a browser. Whatever the editor changed is then read back both from its lists and from the
// tables.
class SideListsTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // With now fixed at 2026-03-04 09:30, results do not depend on the day the tests run.
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        qv::sched::installCalendarServices(); // the reminder events go through the calendar
        qv::clearOpeners();
        qv::setBrowser([this](const QUrl& u) {
            m_opened << u;
            return true;
        });
    }
    // The browser function captures this fixture, so it is taken out before the fixture goes.
    // Editors a test left open are deleted before the base class tears down beneath them.
    void TearDown() override
    {
        qv::setBrowser(nullptr);
        qvtest::deleteTopLevels<TFEditPerson>();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Only the first value of the result is used; a NULL or non-numeric one reads as 0.
    int count(const QString& sql, const QVariantList& params = {}) const
    {
        return qv::db::scalar(db(), sql, params).toInt();
    }

    // The id returned is the one found in the record after saveCustomer. Every customer gets the
    // same mobile number and dates, so tests can tell them apart only by name, company and id.
    int customer(const QString& name, const QString& company)
    {
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.customCompany = company;
        r.mobileNo = u"13911112222"_s;
        r.curDate = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
        r.alarmDate = r.curDate;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    // recNo decides which list the row belongs to: "notice" is a special reminder, "remark" a
    // memo, and a number such as "0000001" a contact record. The returned key is the CHistoryID
    // that deletes and reminder events refer to.
    qint64 history(int customId, const QString& recNo, const QString& subject, const QString& when,
                   const QString& whoDo = {})
    {
        auto q = qv::db::run(db(),
                             u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, whoDo) "
                             u"values (?, ?, ?, ?, ?)"_s,
                             {customId, recNo, when, subject, whoDo});
        return q.lastInsertId().toLongLong();
    }
    // UserField0 holds the kind of event and UserField1 the key of the row it reminds of. Kind 1
    // goes with a contact record and kind 4 with a special reminder. The caller picks RecordID,
    // which fixes the order events() reports.
    void event(qint64 recordId, const QString& kind, const QString& key)
    {
        qv::db::run(db(),
                    u"insert into Events (RecordID, StartTime, EndTime, UserField0, UserField1) values (?, ?, ?, ?, ?)"_s,
                    {recordId, u"2026-03-05 00:00:00"_s, u"2026-03-06 00:00:00"_s, kind, key});
    }
    // Each event becomes "kind:key", so kind 1 for history row 7 reads "1:7". Sorting by RecordID
    // lets tests compare the whole list at once.
    QStringList events() const
    {
        QStringList out;
        auto q = qv::db::run(db(), u"select UserField0 || ':' || UserField1 from Events order by RecordID"_s);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // A sale of one line; paid when sendDate is not empty.
    void sale(int customId, const QString& saleNo, const QString& date, const QString& goodsName,
              const QString& goodsNo, double amount, double money, const QString& sendDate)
    {
        // Every call adds a new goods row, even for a name used before; its generated id links the
        // sale line to it below.
        auto g = qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1) values (1, ?, ?, ?)"_s,
                             {goodsNo, goodsName, u"规格"_s});
        const QVariant goodsId = g.lastInsertId();
        // An empty sendDate is stored as NULL, not as an empty text; that is what makes the sale
        // unpaid.
        qv::db::run(db(),
                    u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, SendDate) values (?, ?, ?, ?, ?)"_s,
                    {saleNo, date, money, customId, sendDate.isEmpty() ? QVariant() : QVariant(sendDate)});
        // money is the total of the line and the unit price is worked out from it: 2 pieces for 50
        // give a price of 25. amount must therefore not be 0.
        qv::db::run(db(),
                    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
                    u"values (?, ?, ?, ?, ?)"_s,
                    {saleNo, goodsId, amount, money / amount, money});
    }

    // The window has no parent, so it lives until the test deletes it or TearDown does. The
    // QPointer does not own it; it only turns null once the window is gone.
    QPointer<TFEditPerson> editor(int customId)
    {
        QPointer<TFEditPerson> w = new TFEditPerson;
        w->EditState(QString::number(customId));
        w->show();
        return w;
    }
    // The lower page the user clicks on.
    static void showLower(TFEditPerson* w, int page)
    {
        // Pages by index: 0 contact records, 1 special reminders, 2 memos, 3 sales, 4 contacts of
        // the same company.
        qvtest::pagedChild<QTabWidget>(w, "pgcOther")->setCurrentIndex(page);
    }
    // The object name belongs to the inner table view, while current row and model are reached
    // through the GridView around it, hence the step to the parent. The result is null when the
    // name is not found or the parent is of another type.
    static qv::grid::GridView* grid(TFEditPerson* w, const char* name)
    {
        auto* view = qvtest::pagedChild<QTableView>(w, name);
        return view ? qobject_cast<qv::grid::GridView*>(view->parentWidget()) : nullptr;
    }
    // Values come from the model from the top row down, so comparing the list checks the order as
    // well as the content.
    static QStringList column(qv::grid::GridView* g, const QString& field)
    {
        QStringList out;
        for (int i = 0; i < g->model()->rowCount(); ++i)
            out << g->model()->value(i, field).toString();
        return out;
    }
    // Labels have no click() of their own, so a press and a release are sent by hand. sendEvent
    // returns only after the widget has handled them, so the effect can be checked on the next
    // line.
    static void click(QWidget* w)
    {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }

    // Addresses in the order they were opened. Each test gets a new fixture, so the list starts
    // empty.
    QList<QUrl> m_opened;
};

// Rows of a second customer are mixed in, some of them newer than the first customer's. A list
// that forgot to filter by customer would show them, most likely at the top.
TEST_F(SideListsTest, EachListShowsTheCustomersRowsInItsOrder)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    const int other = customer(u"赵六"_s, u"四方公司"_s);
    // A customer of another company, who must stay out of the same-company list.
    customer(u"孙七"_s, u"别家公司"_s);
    history(me, u"0000001"_s, u"早"_s, u"2026-01-01 08:00:00"_s);
    history(me, u"0000003"_s, u"晚"_s, u"2026-02-01 08:00:00"_s);
    history(other, u"0000002"_s, u"别人的"_s, u"2026-03-01 08:00:00"_s);
    history(me, u"notice"_s, u"提醒一"_s, u"2026-01-05 00:00:00"_s, u"只提醒一次"_s);
    history(me, u"notice"_s, u"提醒二"_s, u"2025-01-05 00:00:00"_s, u"每年公历提醒"_s);
    history(me, u"remark"_s, u"旧记事"_s, u"2025-05-01 00:00:00"_s);
    history(me, u"remark"_s, u"新记事"_s, u"2026-05-01 00:00:00"_s);
    history(other, u"remark"_s, u"别人记事"_s, u"2026-06-01 00:00:00"_s);
    sale(me, u"202601010001"_s, u"2026-01-01 10:00:00"_s, u"茶叶"_s, u"T1"_s, 2, 50, u"2026-01-02 00:00:00"_s);
    sale(me, u"202602010001"_s, u"2026-02-01 10:00:00"_s, u"茶杯"_s, u"C1"_s, 3, 30, {});
    sale(other, u"202603010001"_s, u"2026-03-01 10:00:00"_s, u"茶壶"_s, u"P1"_s, 1, 99, {});

    auto w = editor(me);
    struct Case {
        const char* grid;
        QString field;
        QStringList rows;
        QString caption;
    };
    // The position in this table is also the page index, so the entries must stay in tab order.
    // The dated rows are expected newest first, and the same-company list leaves out the customer
    // being edited.
    const Case cases[] = {
        {"DBG_slave", u"recSubject"_s, {u"晚"_s, u"早"_s}, u"客户跟踪(2)"_s},
        {"DBG_notice", u"recSubject"_s, {u"提醒一"_s, u"提醒二"_s}, u"特别提醒(2)"_s},
        {"DBG_remark", u"recSubject"_s, {u"新记事"_s, u"旧记事"_s}, u"备忘记事(2)"_s},
        {"DBG_saleList", u"GoodsName"_s, {u"茶杯"_s, u"茶叶"_s}, u"销售明细(2)"_s},
        {"DBG_same", u"CustomName"_s, {u"赵六"_s}, u"同单位联系人(1)"_s},
    };
    // the captions count every list, the pages not looked at yet too
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "pgcOther")->tabText(i), cases[i].caption) << cases[i].grid;
    // Each page is brought to the front before its grid is read. The caption is checked again
    // because visiting the page must not change the count.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].grid);
        showLower(w, i);
        auto* g = grid(w, cases[i].grid);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->isVisible());
        EXPECT_EQ(column(g, cases[i].field), cases[i].rows);
        EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "pgcOther")->tabText(i), cases[i].caption);
    }

    // the unpaid sale is red, the footer sums quantity and amount
    auto* sales = grid(w, "DBG_saleList");
    // Row 0 is the February sale, which was stored without a send date. The paid January sale
    // below it must give no colour at all, so the view's default applies.
    const QModelIndex unpaid = sales->model()->index(0, 0);
    EXPECT_EQ(sales->model()->data(unpaid, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(sales->model()->data(sales->model()->index(1, 0), Qt::ForegroundRole).isValid());
    // 2 + 3 pieces and 50 + 30 money; the other customer's sale of 99 must not be counted.
    EXPECT_EQ(sales->model()->sums({u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s}),
              (QVariantList{5.0, 80.0}));
    // The names come in the reverse of the grid's order here: the January goods first.
    EXPECT_EQ(qv::customers::saleGoodsNames(db(), me), (QStringList{u"茶叶"_s, u"茶杯"_s}));
}

TEST_F(SideListsTest, GoodsSearchMatchesPartsLiterally)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    sale(me, u"1"_s, u"2026-01-01 10:00:00"_s, u"红茶100%"_s, u"A-1"_s, 1, 10, {});
    sale(me, u"2"_s, u"2026-01-02 10:00:00"_s, u"红茶1000"_s, u"A_2"_s, 1, 10, {});
    sale(me, u"3"_s, u"2026-01-03 10:00:00"_s, u"绿茶"_s, u"B-3"_s, 1, 10, {});
    struct Case {
        QString name, number;
        QStringList found;
    };
    // Read as a pattern, "100%" would also find 红茶1000 and "A_" would also find A-1, which is why
    // the goods are named so closely alike. Two empty filters show every sale, and a quote in the
    // text is searched for like any other character.
    const Case cases[] = {
        {{}, {}, {u"绿茶"_s, u"红茶1000"_s, u"红茶100%"_s}},
        {u"红茶"_s, {}, {u"红茶1000"_s, u"红茶100%"_s}},
        {u"100%"_s, {}, {u"红茶100%"_s}},     // % is a character, not a wildcard
        {{}, u"A_"_s, {u"红茶1000"_s}},        // so is _
        {u"红茶"_s, u"-1"_s, {u"红茶100%"_s}}, // both filters at once
        {u"' or 1=1 --"_s, {}, {}},
    };
    auto w = editor(me);
    showLower(w, 3);
    auto* sales = grid(w, "DBG_saleList");
    // All cases share one editor, so each search must replace the filter before it: "A_" has to
    // bring back 红茶1000, which "100%" had just hidden.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.number.toStdString());
        qvtest::pagedChild<QComboBox>(w, "CB_goodsName")->setEditText(c.name);
        qvtest::pagedChild<QLineEdit>(w, "E_goodsNo")->setText(c.number);
        qvtest::pagedChild<QPushButton>(w, "BB_goodsSearch")->click();
        EXPECT_EQ(column(sales, u"GoodsName"_s), c.found);
    }
}

TEST_F(SideListsTest, SimilarCompaniesContainOrLieInsideTheTypedName)
{
    // The empty company is stored on purpose: an empty text lies inside every name, yet it must
    // never be suggested.
    for (const QString& c : {u"四方公司"_s, u"四方"_s, u"广州四方公司"_s, u"四方%"_s, u"东海"_s, u""_s})
        customer(u"某人"_s, c);
    struct Case {
        QString typed;
        QStringList found;
    };
    // For 四方公司, the stored 四方 lies inside it and 广州四方公司 contains it. The stored 四方% does neither;
    // it would match only if its % were taken as a wildcard. An empty typed name finds nothing
    // instead of everything.
    const Case cases[] = {
        {u"四方公司"_s, {u"四方"_s, u"广州四方公司"_s}}, // the same name itself is no other company
        {u"四方"_s, {u"四方%"_s, u"四方公司"_s, u"广州四方公司"_s}},
        {u"%"_s, {u"四方%"_s}},
        {u"西山"_s, {}},
        {u""_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Both lists are sorted before comparing, so this test sets no rule about the order of the
        // suggestions.
        QStringList got = qv::customers::similarCompanies(db(), c.typed);
        got.sort();
        QStringList want = c.found;
        want.sort();
        EXPECT_EQ(got, want);
    }
}

// The three delete functions share one signature, taking the customer id and then the history id,
// so one loop can put them through the same steps.
TEST_F(SideListsTest, DeletesRemoveOnlyTheirRowAndItsReminderEvent)
{
    struct Case {
        const char* name;
        QString recNo;
        bool (*remove)(const QSqlDatabase&, int, qint64);
        QStringList eventsLeft; // of 1:key, 2:key, 4:key, 5:other
    };
    // K stands for the key of the deleted row and is filled in below. A contact record takes its
    // kind 1 event along, a special reminder its kind 4 event, and a memo takes none.
    const Case cases[] = {
        {"contact record", u"0000001"_s, qv::customers::deleteContactRecord, {u"2:K"_s, u"4:K"_s, u"5:X"_s}},
        {"special reminder", u"notice"_s, qv::customers::deleteSpecialReminder, {u"1:K"_s, u"2:K"_s, u"5:X"_s}},
        {"memo", u"remark"_s, qv::customers::deleteMemo, {u"1:K"_s, u"2:K"_s, u"4:K"_s, u"5:X"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows and events of the previous round go first; the
        // counts below rely on exactly two history rows and four events.
        qv::db::run(db(), u"delete from Events"_s);
        qv::db::run(db(), u"delete from S_CustomHistory"_s);
        const int me = customer(u"王五"_s, u"甲"_s);
        const int other = customer(u"赵六"_s, u"乙"_s);
        const qint64 id = history(me, c.recNo, u"这条"_s, u"2026-01-01 00:00:00"_s);
        history(me, c.recNo, u"留下"_s, u"2026-01-02 00:00:00"_s);
        const QString key = QString::number(id);
        QStringList expected;
        // The loop variable is a copy because replace changes the string in place. "5:X" has no K
        // and passes through unchanged.
        for (QString e : c.eventsLeft)
            expected << e.replace(u"K"_s, key);
        event(1, u"1"_s, key);
        event(2, u"2"_s, key); // a birthday event whose customer id happens to equal the key
        event(3, u"4"_s, key);
        event(4, u"5"_s, u"X"_s);

        // another customer's id or a row of another list removes nothing
        EXPECT_FALSE(c.remove(db(), other, id));
        EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 2);
        EXPECT_EQ(events().size(), 4);

        // The same call with the owning customer's id succeeds. The second row of the same list
        // stays, so the delete goes by key and not by list.
        EXPECT_TRUE(c.remove(db(), me, id));
        EXPECT_EQ(count(u"select count(*) from S_CustomHistory where CHistoryID = ?"_s, {id}), 0);
        EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 1);
        EXPECT_EQ(events(), expected);
    }
    // a row of one list is never deleted through another
    qv::db::run(db(), u"delete from S_CustomHistory"_s);
    const int me = customer(u"钱八"_s, u"丙"_s);
    // The memo belongs to the very customer passed in, so only the kind of row can be the reason
    // for the refusals below.
    const qint64 memo = history(me, u"remark"_s, u"记事"_s, u"2026-01-01 00:00:00"_s);
    EXPECT_FALSE(qv::customers::deleteContactRecord(db(), me, memo));
    EXPECT_FALSE(qv::customers::deleteSpecialReminder(db(), me, memo));
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 1);
}

// Row and event go together or not at all. If the row went alone, its event would stay in the
// calendar pointing at a record that no longer exists.
TEST_F(SideListsTest, DeleteKeepsTheRowWhenItsReminderEventCannotBeRemoved)
{
    const int me = customer(u"王五"_s, u"甲"_s);
    const qint64 id = history(me, u"0000001"_s, u"这条"_s, u"2026-01-01 00:00:00"_s);
    event(1, u"1"_s, QString::number(id));
    qv::calendar::installServices({}); // no calendar: the event cannot go
    EXPECT_THROW(qv::customers::deleteContactRecord(db(), me, id), qv::db::DbError);
    // The calendar is put back before the checks, so they do not run without services.
    qv::sched::installCalendarServices();
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory where CHistoryID = ?"_s, {id}), 1);
    EXPECT_EQ(events(), QStringList{u"1:"_s + QString::number(id)});
    // Depth 0 shows that the exception left no transaction open; one left behind would take in the
    // database work that follows.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(SideListsTest, DeleteButtonsAskAndRemoveTheCurrentRow)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    const qint64 older = history(me, u"0000001"_s, u"早"_s, u"2026-01-01 08:00:00"_s);
    const qint64 newer = history(me, u"0000002"_s, u"晚"_s, u"2026-02-01 08:00:00"_s);
    event(1, u"1"_s, QString::number(older));
    event(2, u"1"_s, QString::number(newer));
    auto w = editor(me);
    auto* g = grid(w, "DBG_slave");
    g->setCurrentRow(0); // the newer one, first by time

    // The answer is set before the click because the question is asked and answered inside
    // click(). After No, both rows and both events must still be there.
    boxes->answer(qv::MbResult::No);
    qvtest::pagedChild<QPushButton>(w, "BB_delHis")->click();
    EXPECT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(events().size(), 2);

    boxes->answer(qv::MbResult::Yes);
    qvtest::pagedChild<QPushButton>(w, "BB_delHis")->click();
    EXPECT_EQ(boxes->texts().last(), u"确定要删除所选记录吗？"_s);
    EXPECT_EQ(column(g, u"recSubject"_s), QStringList{u"早"_s});
    // Only the newer record's event is gone, which shows that the button passed on the key of the
    // current row and not just any row of the customer.
    EXPECT_EQ(events(), QStringList{u"1:"_s + QString::number(older)});
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "pgcOther")->tabText(0), u"客户跟踪(1)"_s);
}

TEST_F(SideListsTest, CustomersWithSalesAreKept)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    const int buyer = customer(u"赵六"_s, u"四方公司"_s);
    const int plain = customer(u"孙七"_s, u"四方公司"_s);
    sale(buyer, u"1"_s, u"2026-01-01 10:00:00"_s, u"茶叶"_s, u"T1"_s, 1, 10, {});

    // The call does not fail as a whole when one customer has sales: it deletes those it may and
    // reports the others by id and name, so the caller can tell the user.
    const auto done = qv::customers::deleteCustomersWithoutSales(db(), {buyer, plain});
    EXPECT_EQ(done.deleted, QList<int>{plain});
    ASSERT_EQ(done.kept.size(), 1);
    EXPECT_EQ(done.kept.first().customId, buyer);
    EXPECT_EQ(qv::customers::keptForSalesText(done.kept.first().name), u"客户：赵六 有销售记录，不能删除！"_s);
    // The buyer stays because of the sale, and the first customer because its id was never passed,
    // though it shares the company.
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomId in (?, ?)"_s, {me, buyer}), 2);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomId = ?"_s, {plain}), 0);
}

TEST_F(SideListsTest, DeletingSameCompanyContactsFromTheEditor)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    const int buyer = customer(u"赵六"_s, u"四方公司"_s);
    const int plain = customer(u"孙七"_s, u"四方公司"_s);
    sale(buyer, u"1"_s, u"2026-01-01 10:00:00"_s, u"茶叶"_s, u"T1"_s, 1, 10, {});
    auto w = editor(me);
    showLower(w, 4);
    auto* g = grid(w, "DBG_same");
    // Three customers share the company, but the one being edited is not in its own list.
    ASSERT_EQ(g->model()->rowCount(), 2);
    g->setCurrentRow(0);
    g->selectAllRows();

    // Two boxes will come up: the question, answered Yes, and then one message for the buyer who
    // is kept.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect(); // the kept customer's message
    qvtest::pagedChild<QPushButton>(w, "BB_delSame")->click();
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"警告"_s);
    EXPECT_EQ(boxes->calls()[1].text, u"客户：赵六 有销售记录，不能删除！"_s);
    // After the delete the list is read again: the deleted contact is gone, the kept one still
    // shows and the caption drops from 2 to 1.
    EXPECT_EQ(column(g, u"CustomName"_s), QStringList{u"赵六"_s});
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "pgcOther")->tabText(4), u"同单位联系人(1)"_s);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomId = ?"_s, {plain}), 0);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomId = ?"_s, {me}), 1);
}

TEST_F(SideListsTest, DeletingContactsNeedsTheRight)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    customer(u"孙七"_s, u"四方公司"_s);
    // True takes the right away. It is set before the editor opens, so the editor starts with the
    // button disabled.
    dm->L[1] = true; // 禁止删除客户资料
    auto w = editor(me);
    showLower(w, 4);
    auto* del = qvtest::pagedChild<QPushButton>(w, "BB_delSame");
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(del->toolTip(), u"禁止删除客户资料"_s);
    grid(w, "DBG_same")->setCurrentRow(0);
    // even when reached without the button, nothing is asked and nothing deleted
    boxes->expect();
    // click() does nothing on a disabled button, so the signal is sent directly to reach the
    // handler. The handler has to check the right itself: the refusal must be the only text, with
    // no question before it.
    emit del->clicked();
    EXPECT_EQ(boxes->texts(), QStringList{u"禁止删除客户资料"_s});
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 2);
}

TEST_F(SideListsTest, ButtonsHandOverTheCustomer)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    {
        // No opener is registered at this point, yet the buttons are enabled. The delete button is
        // enabled too, although this customer has no contact records.
        auto w = editor(me);
        showLower(w, 1);
        for (const char* name : {"BB_addHis", "BB_editNotice", "BB_sms", "BB_saleAdd", "BB_charge"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(qvtest::pagedChild<QPushButton>(w, name)->isEnabled());
        }
        EXPECT_TRUE(qvtest::pagedChild<QPushButton>(w, "BB_delHis")->isEnabled());
        delete w.data();
    }

    // the contact-record editor lands: it adds a record and the list shows it
    std::optional<qv::OpenContactRecord> handed;
    // Does what a saved contact record would: adds the row, moves the customer's last trace date
    // and returns true. The editor can only show these values by reading them again from the
    // database.
    qv::registerOpener<qv::OpenContactRecord>([&](QWidget*, const qv::OpenContactRecord& o) {
        handed = o;
        history(o.customId, u"0000009"_s, u"新的"_s, u"2026-03-04 09:00:00"_s);
        qv::db::run(db(), u"update S_CustomInfo set LastTraceDate = '2026-03-04 00:00:00' where CustomId = ?"_s,
                    {o.customId});
        return true; // saved
    });
    auto w = editor(me);
    auto* add = qvtest::pagedChild<QPushButton>(w, "BB_addHis");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->customId, me);
    // No history id means a new record is to be added, not an existing one edited.
    EXPECT_FALSE(handed->historyId);
    EXPECT_EQ(handed->caption, u"添加客户跟踪记录"_s);
    EXPECT_EQ(column(grid(w, "DBG_slave"), u"recSubject"_s), QStringList{u"新的"_s});
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "pgcOther")->tabText(0), u"客户跟踪(1)"_s);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_lastTraceDate")->text(), u"2026-03-04"_s);

    // with unsaved changes the contact record waits for the save
    handed.reset();
    // A typed key changes the age field as a user would and leaves the editor with unsaved
    // changes.
    qvtest::pagedChild<QLineEdit>(w, "DBE_age")->setFocus();
    QTest::keyClicks(qvtest::pagedChild<QLineEdit>(w, "DBE_age"), u"3"_s);
    boxes->expect();
    add->click();
    EXPECT_EQ(boxes->texts().last(), u"请先保存！"_s);
    // handed was emptied above, so finding it still empty proves that the opener was not called.
    EXPECT_FALSE(handed);
}

TEST_F(SideListsTest, MemberCardChargeChecksTheCardKind)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    int opened = 0;
    // Counts the openings and stores a new balance, as a top-up would, so the editor has something
    // to show afterwards.
    qvtest::fakeOpening<qv::OpenCardTopUp>([&](QWidget*, const QVariantMap&) {
        ++opened;
        qv::db::run(db(), u"update S_CustomInfo set RemainMoney = 88 where CustomId = ?"_s, {me});
    });
    auto w = editor(me);
    auto* charge = qvtest::pagedChild<QPushButton>(w, "BB_charge");
    boxes->expect();
    // The card kind is changed in the box but not saved, so two reasons to refuse apply at once.
    // The message about the kind must win over the one about saving.
    qvtest::pagedChild<QComboBox>(w, "DBCB_cardType")->setCurrentText(u"身份识别"_s);
    // the card kind changed: still the kind's message first
    charge->click();
    EXPECT_EQ(boxes->texts().last(), u"会员卡类型为充值扣款才可以进行充值操作！"_s);
    EXPECT_EQ(opened, 0);

    // The card kind is kept in AlarmContent. The update goes straight to the table, so the editor
    // is deleted and opened again to load it.
    qv::db::run(db(), u"update S_CustomInfo set AlarmContent = '充值扣款' where CustomId = ?"_s, {me});
    delete w.data();
    w = editor(me);
    charge = qvtest::pagedChild<QPushButton>(w, "BB_charge");
    charge->click();
    EXPECT_EQ(opened, 1);
    // The balance of 88 was written while the opener ran, so the field must have been refreshed
    // after it returned; it shows two decimals.
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_remainMoney")->text(), u"88.00"_s);
}

TEST_F(SideListsTest, OnlyWebAddressesOpenAsLinks)
{
    struct Case {
        QString text;
        QString opened; // empty: refused
    };
    const Case cases[] = {
        {u"http://shop.example.cn/a?b=1"_s, u"http://shop.example.cn/a?b=1"_s},
        {u"  https://shop.example.cn  "_s, u"https://shop.example.cn"_s},
        {u"www.example.cn"_s, u"http://www.example.cn"_s},
        {u"file:///etc/passwd"_s, {}},
        {u"javascript:alert(1)"_s, {}},
        {u"tencent://message/?uin=1"_s, {}},
        {u"/usr/bin/xterm"_s, {}},
        {u"C:\\Windows\\calc.exe"_s, {}},
        {u"http://"_s, {}},
        {u""_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto u = qv::customers::webLink(c.text);
        EXPECT_EQ(u ? u->toString() : QString(), c.opened);
    }
    // user fields open only what starts with http://
    EXPECT_TRUE(qv::customers::userFieldLink(u"HTTP://shop.example.cn"_s));
    EXPECT_FALSE(qv::customers::userFieldLink(u"https://shop.example.cn"_s));
    EXPECT_FALSE(qv::customers::userFieldLink(u"www.example.cn"_s));

    // the chat pages carry the account as one query value, whatever it holds
    const auto qq = qv::customers::qqChatLink(qv::customers::defaultQqChatPage(), u"123&Menu=no#x"_s);
    // Placed in the address unescaped, "&Menu=no" would add a second Menu value and "#x" would cut
    // the query off. The account must come back whole and Menu must keep its single "yes".
    ASSERT_TRUE(qq);
    const QUrlQuery q(*qq);
    EXPECT_EQ(q.queryItemValue(u"uin"_s, QUrl::FullyDecoded), u"123&Menu=no#x"_s);
    EXPECT_EQ(q.allQueryItemValues(u"Menu"_s), QStringList{u"yes"_s});
    EXPECT_EQ(q.queryItemValue(u"Site"_s, QUrl::FullyDecoded), u"客户关系管理系统"_s);
    EXPECT_FALSE(qv::customers::qqChatLink(u"tencent://message/"_s, u"123"_s));
    EXPECT_FALSE(qv::customers::wangwangChatLink(qv::customers::defaultWangwangChatPage(), u"  "_s));
    const auto ww = qv::customers::wangwangChatLink(qv::customers::defaultWangwangChatPage(), u"小店"_s);
    ASSERT_TRUE(ww);
    EXPECT_EQ(QUrlQuery(*ww).queryItemValue(u"uid"_s, QUrl::FullyDecoded), u"小店"_s);
    EXPECT_EQ(QUrlQuery(*ww).queryItemValue(u"site"_s), u"cntaobao"_s);

    // from the editor: the home page label opens the address, a file link nothing
    const int me = customer(u"王五"_s, u"四方公司"_s);
    auto w = editor(me);
    auto* web = qvtest::pagedChild<QLabel>(w, "lblWeb");
    // The refused address is tried first, while m_opened is still empty, so the single entry at
    // the end can only come from the second click.
    qvtest::pagedChild<QLineEdit>(w, "DBE_web")->setText(u"file:///bin/sh"_s);
    click(web);
    EXPECT_TRUE(m_opened.isEmpty());
    qvtest::pagedChild<QLineEdit>(w, "DBE_web")->setText(u"https://shop.example.cn"_s);
    click(web);
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(u"https://shop.example.cn"_s)});
}

TEST_F(SideListsTest, OnlyPlainLocalFilesOpen)
{
    writeFile(u"photo.jpg"_s, "not really a picture");
    writeFile(u"setup.exe"_s, "MZ");
    writeFile(u"run.jpg"_s, "#!/bin/sh\n");
    // Apart from this permission, run.jpg has the same harmless ending as photo.jpg, so the ending
    // alone cannot decide whether a file opens.
    QFile::setPermissions(path(u"run.jpg"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        QString path;
        bool opens;
    };
    const Case cases[] = {
        {path(u"photo.jpg"_s), true},
        {path(u"missing.jpg"_s), false},
        {path(u"setup.exe"_s), false},
        {path(u"run.jpg"_s), false}, // executable
        {folder(), false},           // a folder
        {u"photo.jpg"_s, false},     // relative to wherever the program runs
        {u"http://shop.example.cn/a.jpg"_s, false},
        {u"file://"_s + path(u"photo.jpg"_s), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(bool(qv::customers::localFileLink(c.path)), c.opens);
    }

    // the preview tells a missing file from one that is no picture
    const int me = customer(u"王五"_s, u"四方公司"_s);
    auto w = editor(me);
    auto* note = qvtest::pagedChild<QLabel>(w, "lblPhotoNote");
    // Setting the text is enough to update the note; no save or change of focus is needed.
    qvtest::pagedChild<QLineEdit>(w, "DBE_photo")->setText(path(u"missing.jpg"_s));
    EXPECT_EQ(note->text(), u"图片文件不存在"_s);
    qvtest::pagedChild<QLineEdit>(w, "DBE_photo")->setText(path(u"photo.jpg"_s));
    EXPECT_EQ(note->text(), u"不支持的图片格式"_s);
    // The preview cannot show this file, but a click on the picture still opens it as a local file
    // address.
    click(qvtest::pagedChild<QLabel>(w, "imgPhoto"));
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(path(u"photo.jpg"_s))});
}

// The open editor's contact records follow what other windows and counters store:
// a record added shows with the current one kept, the current one deleted elsewhere
// leaves the row at its place, and the page caption counts along.
TEST_F(SideListsTest, ContactRecordsFollowOtherWindowsSavesAndDeletes)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    history(me, u"0000001"_s, u"早"_s, u"2026-01-01 08:00:00"_s);
    const qint64 middle = history(me, u"0000002"_s, u"中"_s, u"2026-02-01 08:00:00"_s);
    history(me, u"0000003"_s, u"晚"_s, u"2026-03-01 08:00:00"_s);
    auto w = editor(me);
    auto* g = grid(w, "DBG_slave");
    ASSERT_EQ(column(g, u"recSubject"_s), (QStringList{u"晚"_s, u"中"_s, u"早"_s}));
    // The middle record is made current, so both a row arriving above it and its own removal can
    // be seen in the row number.
    g->setCurrentRow(1);

    // another window's save, with the notice its rule sends
    const qint64 added = history(me, u"0000004"_s, u"新"_s, u"2026-03-03 08:00:00"_s);
    // The helper inserts with plain SQL, which tells nobody, so the notice is sent by hand.
    // Pumping the events then lets the open editor react.
    qv::recordChange(db(), qv::Entity::ContactRecord, {int(added)}, qv::ChangeKind::Added);
    qvtest::pumpEvents();
    EXPECT_EQ(column(g, u"recSubject"_s), (QStringList{u"新"_s, u"晚"_s, u"中"_s, u"早"_s}));
    // The current record is still the middle one: the new row on top moved it from row 1 to row 2.
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(qvtest::child<QTabWidget>(w, "pgcOther")->tabText(0), u"客户跟踪(4)"_s);

    // No notice is sent by hand here, so the calendar's delete has to announce the change for the
    // editor to follow.
    qv::calendar::deleteContactRecords(db(), {middle}, qv::Clock::now());
    qvtest::pumpEvents();
    EXPECT_EQ(column(g, u"recSubject"_s), (QStringList{u"新"_s, u"晚"_s, u"早"_s}));
    // Row 2 is now the oldest record, which moved up into the place of the deleted one; the
    // selection does not jump back to the top.
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(qvtest::child<QTabWidget>(w, "pgcOther")->tabText(0), u"客户跟踪(3)"_s);
}

} // namespace
