// Customers by company and the customer statistics: company rows keep apart two
// directories of the same name and the customers without a company from a company
// really named "未知"; filters and searches take the typed text literally; the
// statistic counts every customer, with or without a value, within whole days.
#include "Changes.h"
#include "CompanyRules.h"
#include "CompanyUser.h"
#include "CustomerOpeners.h"
#include "CustomerSave.h"
#include "CustomerSideLists.h"
#include "CustomerStatistics.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditPerson.h"
#include "GridKit.h"
#include "IniFile.h"
#include "ModalScript.h"
#include "Openings.h"
#include "SearchCompany.h"
#include "StateCustomType.h"
#include "TopLevels.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using qv::customers::CompanyRow;
using qv::customers::StatKind;

namespace {

// Seeds ten customers in three directories and checks the grouping by company first through the
// rule functions and then through the windows built on them. The fixtures build on each other: the
// customers come first, then their types, places and days, then the window openers, then helpers
// for the company picker and the statistic window. So the window tests expect the same counts as
// the rule tests. Scripts for modal windows and answers to message boxes are queued before the
// action that raises them, and the results are read back from the grids and the database.
class CompanyFixture : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The two directories named B differ by id alone, so a grouping by directory name would
        // merge their rows.
        dirA = directory(u"A"_s);
        dirB1 = directory(u"B"_s);
        dirB2 = directory(u"B"_s);
        // directory B (first): no company as Null and as "", a company named "未知", two firms
        customer(u"b1-null"_s, dirB1, {});
        // Null and the empty text are two ways to have no company and must land in the same row,
        // apart from the company whose name is the placeholder text itself.
        customer(u"b1-empty"_s, dirB1, u""_s);
        customer(u"b1-unknown-name"_s, dirB1, u"未知"_s);
        customer(u"b1-oneill"_s, dirB1, u"O'Neill Trading"_s);
        // A pair for the percent sign: used as a pattern, "50%" would find "5000 Shop" too; taken
        // literally it finds just this one.
        customer(u"b1-half"_s, dirB1, u"50% Off Shop"_s);
        customer(u"b1-fifty"_s, dirB1, u"5000 Shop"_s);
        // directory B (second): the same firm name, one without company
        customer(u"b2-oneill"_s, dirB2, u"O'Neill Trading"_s);
        customer(u"b2-null"_s, dirB2, {});
        // directory A
        customer(u"a-x"_s, dirA, u"X_Corp"_s);
        // The same trap for the underscore: as a pattern, "X_" would match "XYCorp" as well as
        // "X_Corp".
        customer(u"a-xy"_s, dirA, u"XYCorp"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Adds a directory at the top level and gives its new id, which the customers take as nodeId.
    // Names may repeat.
    int directory(const QString& name)
    {
        return qv::db::run(db(), u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s, {name})
            .lastInsertId()
            .toInt();
    }
    // Inserts a customer and gives the new id. The keys of more go into the statement as column
    // names, so they must be columns of S_CustomInfo, while the values are bound.
    int customer(const QString& name, int nodeId, const QVariant& company, const QVariantMap& more = {})
    {
        QStringList cols{u"nodeId"_s, u"CustomName"_s, u"CustomCompany"_s};
        // A variant without a value is stored as Null and an empty text stays a text, which lets
        // the fixture store both kinds of missing company.
        QVariantList values{nodeId, name, company.isNull() ? QVariant() : company};
        for (auto it = more.cbegin(); it != more.cend(); ++it) {
            cols << it.key();
            values << it.value();
        }
        // One question mark for each column: without extra columns this gives "?, ?, ?". Names and
        // values are appended in pairs above, so the counts agree.
        const QString marks = QStringList(QList<QString>(cols.size(), u"?"_s)).join(u", "_s);
        return qv::db::run(db(), u"insert into S_CustomInfo ("_s + cols.join(u", "_s) + u") values ("_s + marks + u")"_s,
                           values)
            .lastInsertId()
            .toInt();
    }
    // The names of the customers a row lists.
    QSet<QString> customersOf(const CompanyRow& row) const
    {
        // Wraps the rule's own query in an outer select and hands its parameters on, so the very
        // statement that picks a row's customers is tested. The names come back as a set, so their
        // order does not matter.
        const auto q = qv::customers::companyCustomersQuery(row);
        QSet<QString> names;
        qv::db::readRows(db(), u"select CustomName from ("_s + q.sql + u")"_s, q.params,
                         [&names](const qv::db::RowView& r) { names.insert(r.toString(0)); });
        return names;
    }
    // All three keys are needed: the first B has two rows showing "未知" that differ in noCompany
    // alone, and "O'Neill Trading" is found in both directories named B. The pointer leads into
    // the caller's list and is valid only as long as that list is kept unchanged.
    const CompanyRow* find(const QList<CompanyRow>& rows, int classId, const QString& shown, bool noCompany) const
    {
        for (const CompanyRow& r : rows)
            if (r.classId == classId && r.shownName() == shown && r.noCompany == noCompany)
                return &r;
        return nullptr;
    }
    int dirA = 0, dirB1 = 0, dirB2 = 0;
};

TEST_F(CompanyFixture, RowsChooseExactlyTheirCustomers)
{
    // Kept in a variable for the whole test, because find returns pointers into it.
    const auto rows = qv::customers::companyRows(db());
    struct Case {
        const char* what;
        int dir;
        QString shown;
        bool noCompany;
        QSet<QString> customers;
    };
    const Case cases[] = {
        {"no company in the first B", dirB1, u"未知"_s, true, {u"b1-null"_s, u"b1-empty"_s}},
        {"a company really named 未知", dirB1, u"未知"_s, false, {u"b1-unknown-name"_s}},
        {"same firm, first B", dirB1, u"O'Neill Trading"_s, false, {u"b1-oneill"_s}},
        {"same firm, second B", dirB2, u"O'Neill Trading"_s, false, {u"b2-oneill"_s}},
        {"no company in the second B", dirB2, u"未知"_s, true, {u"b2-null"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompanyRow* r = find(rows, c.dir, c.shown, c.noCompany);
        // Stops here when the row is missing, since the checks below read through the pointer.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nodeName, c.dir == dirA ? u"A"_s : u"B"_s);
        // The count shown with a row and the customers its query finds come by separate ways and
        // must agree.
        EXPECT_EQ(r->contactNum, c.customers.size());
        EXPECT_EQ(customersOf(*r), c.customers);
    }
    // every customer is in exactly one row
    int total = 0;
    for (const CompanyRow& r : rows)
        total += r.contactNum;
    // The sum shows that no customer is lost or counted twice: 2 in A, 6 in the first B and 2 in
    // the second.
    EXPECT_EQ(total, 10);
    // 2 rows for A, 5 for the first B and 2 for the second. That is one fewer than the customers,
    // because the Null and the empty company of the first B share a row.
    EXPECT_EQ(rows.size(), 9);
}

TEST_F(CompanyFixture, FilterFindsTheShownNamesContainingTheText)
{
    // Puts the directory id before each name, so that equal names from the two directories called
    // B stay distinguishable in the expected lists.
    const auto shown = [this](const QString& filter) {
        QStringList names;
        for (const CompanyRow& r : qv::customers::companyRows(db(), filter))
            names << QString::number(r.classId) + u':' + r.shownName();
        return names;
    };
    const QString a = QString::number(dirA) + u':', b1 = QString::number(dirB1) + u':',
                  b2 = QString::number(dirB2) + u':';
    // The apostrophe is part of the searched text and must not end a quoted string in the
    // statement.
    EXPECT_EQ(shown(u"O'Ne"_s), (QStringList{b1 + u"O'Neill Trading"_s, b2 + u"O'Neill Trading"_s}));
    EXPECT_EQ(shown(u"50%"_s), QStringList{b1 + u"50% Off Shop"_s});
    EXPECT_EQ(shown(u"X_"_s), QStringList{a + u"X_Corp"_s});
    // the rows of no company show "未知" and are found by it, with the company of that name
    EXPECT_EQ(shown(u" 未知 "_s), (QStringList{b1 + u"未知"_s, b1 + u"未知"_s, b2 + u"未知"_s}));
    EXPECT_EQ(shown(u"nothing like it"_s), QStringList{});
    EXPECT_EQ(shown(QString()).size(), 9);
    // Spaces alone count as no filter, so all nine rows come back.
    EXPECT_EQ(shown(u"   "_s).size(), 9);
}

TEST_F(CompanyFixture, PickerNamesArePlainSubstrings)
{
    // A firm found in two directories is listed once, so ten customers give six names. "X_Corp"
    // stands before "XYCorp", which fits an order that ignores case: "_" is 5F, "Y" is 59, but "y"
    // is 79.
    EXPECT_EQ(qv::customers::companyNames(db()),
              (QStringList{u"50% Off Shop"_s, u"5000 Shop"_s, u"O'Neill Trading"_s, u"X_Corp"_s, u"XYCorp"_s,
                           u"未知"_s}));
    EXPECT_EQ(qv::customers::companyNames(db(), u"'"_s), QStringList{u"O'Neill Trading"_s});
    // As a pattern a single underscore would match any name that is not empty, so one hit shows
    // that it is taken literally.
    EXPECT_EQ(qv::customers::companyNames(db(), u"_"_s), QStringList{u"X_Corp"_s});
    EXPECT_EQ(qv::customers::companyNames(db(), u"%"_s), QStringList{u"50% Off Shop"_s});
    EXPECT_EQ(qv::customers::companyNames(db(), u" Shop"_s), (QStringList{u"50% Off Shop"_s, u"5000 Shop"_s}));
}

// Gives the ten customers a group value and a day, so that one set of expected rows serves all
// kinds of statistic.
class StatisticFixture : public CompanyFixture {
protected:
    void SetUp() override
    {
        CompanyFixture::SetUp();
        // the fixture's customers get types, trades, cities, provinces and days
        const QString cols[] = {u"customType"_s, u"CUSTOMNATION"_s, u"CustomCity"_s, u"CustomProvince"_s};
        // One entry for each customer in the order of insertion. Whoever adds a customer to
        // CompanyFixture::SetUp must extend both arrays, as the loop below reads one entry per
        // customer. A nullptr becomes Null and u"" an empty text: 甲 occurs 4 times, 乙 2 times, 丙
        // once, and 3 customers have no value.
        const char16_t* const values[] = {u"甲", u"甲", u"乙", u"甲", u"乙", u"丙", nullptr, nullptr, u"", u"甲"};
        // The second and third days lie one second apart across midnight, to show whether an end
        // date takes in its whole day. One customer has no day at all.
        const char16_t* const days[] = {u"2026-01-01 00:00:00", u"2026-01-05 23:59:59", u"2026-01-06 00:00:00",
                                        u"2026-02-01 12:00:00", u"2025-12-31 23:59:59", u"2026-01-03 08:00:00",
                                        u"2026-01-04 09:00:00", nullptr,                u"2026-03-01 00:00:00",
                                        u"2026-01-02 10:00:00"};
        int i = 0;
        qv::db::readRows(db(), u"select CustomId from S_CustomInfo order by CustomId"_s, {},
                         [this, &i, &cols, &values, &days](const qv::db::RowView& r) {
                             const QVariant v = values[i] ? QVariant(QString::fromUtf16(values[i])) : QVariant();
                             const QVariant d = days[i] ? QVariant(QString::fromUtf16(days[i])) : QVariant();
                             for (const QString& c : cols)
                                 qv::db::run(db(), u"update S_CustomInfo set "_s + c + u" = ? where CustomId = ?"_s,
                                             {v, r.toInt(0)});
                             qv::db::run(db(), u"update S_CustomInfo set curDate = ? where CustomId = ?"_s,
                                         {d, r.toInt(0)});
                             ++i;
                         });
    }
    // Turns a row into one text such as "1 甲 4": number, name and count. A dash stands for the
    // empty name, so that row is easy to see in the expected lists.
    static QStringList table(const qv::customers::StatResult& r)
    {
        QStringList t;
        for (const auto& row : r.rows)
            t << u"%1 %2 %3"_s.arg(row.number).arg(row.name.isEmpty() ? u"-"_s : row.name).arg(row.count);
        return t;
    }
};

TEST_F(StatisticFixture, EachKindCountsEveryCustomerLargestFirst)
{
    // Walks the kinds the rules offer, so a kind added there is tested here too; the fixture must
    // then fill its column as well.
    for (const auto& k : qv::customers::statKinds()) {
        SCOPED_TRACE(k.radioCaption.toStdString());
        const auto r = qv::customers::customerStatistic(db(), k.kind);
        // two without a value (Null) and one with an empty text form one row
        EXPECT_EQ(table(r), (QStringList{u"1 甲 4"_s, u"2 - 3"_s, u"3 乙 2"_s, u"4 丙 1"_s}));
        EXPECT_EQ(r.total, 10);
    }
    EXPECT_EQ(qv::customers::statKindInfo(StatKind::Trade).groupCaption, u"行业类型"_s);
}

TEST_F(StatisticFixture, DateRangeCoversWholeDays)
{
    struct Case {
        const char* what;
        // A date left as {} is an invalid QDate and means that the range is open on that side.
        QDate from, to;
        QStringList rows;
        qint64 total;
    };
    // The customer without a day falls out as soon as either end is set: 6 customers up to 5
    // January and 3 from 6 January make 9, not 10. Rows with equal counts follow by name, the
    // empty one first: in the second case "-", then 丙 (4E19), then 乙 (4E59).
    const Case cases[] = {
        {"both ends: the last second of the end day counts", QDate(2026, 1, 1), QDate(2026, 1, 5),
         {u"1 甲 3"_s, u"2 - 1"_s, u"3 丙 1"_s}, 5},
        {"only an end date", {}, QDate(2026, 1, 5), {u"1 甲 3"_s, u"2 - 1"_s, u"3 丙 1"_s, u"4 乙 1"_s}, 6},
        {"only a start date", QDate(2026, 1, 6), {}, {u"1 - 1"_s, u"2 乙 1"_s, u"3 甲 1"_s}, 3},
        {"end before start", QDate(2026, 2, 1), QDate(2026, 1, 1), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = qv::customers::customerStatistic(db(), StatKind::City, c.from, c.to);
        EXPECT_EQ(table(r), c.rows);
        EXPECT_EQ(r.total, c.total);
    }
}

// ---- the windows ----

class CompanyWindow : public StatisticFixture {
protected:
    void SetUp() override
    {
        StatisticFixture::SetUp();
        // Empties the list of openers before registering the company ones, so a test does not
        // depend on what was registered earlier.
        qv::clearOpeners();
        qv::customers::registerCompanyOpeners();
    }
    void TearDown() override
    {
        // The tests create their windows without an owner and leave them open, so they are deleted
        // here, before the base fixtures take the database down.
        qvtest::deleteTopLevels<TFCompanyUser>();
        qvtest::deleteTopLevels<TFSearchCompany>();
        qvtest::deleteTopLevels<TFStateCustomType>();
        qvtest::deleteTopLevels<TFEditPerson>();
        // Some tests register openers that capture their local variables by reference. Those
        // variables are gone by now, so the openers must not outlive the test.
        qv::clearOpeners();
        StatisticFixture::TearDown();
    }
    QPointer<TFCompanyUser> open()
    {
        QPointer<TFCompanyUser> w = new TFCompanyUser;
        w->show();
        return w;
    }
    static QTableView* companies(TFCompanyUser* w) { return qvtest::child<QTableView>(w, "DBG_company"); }
    // The company grid's rows as shown: directory, company, count.
    static QStringList shownCompanies(TFCompanyUser* w)
    {
        QStringList out;
        auto* m = companies(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString() + u'|' +
                       m->index(r, 2).data().toString();
        return out;
    }
    // Looks the row up in the window's data and makes the grid row with the same index current,
    // just as a click would, so the grid has to show the rows in the order of companies(). If no
    // row fits, the failure is recorded, but the test goes on with the row that was current
    // before.
    void choose(TFCompanyUser* w, int classId, const QString& shown, bool noCompany)
    {
        const auto& rows = w->companies();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].classId == classId && rows[i].shownName() == shown && rows[i].noCompany == noCompany) {
                companies(w)->setCurrentIndex(companies(w)->model()->index(i, 1));
                return;
            }
        ADD_FAILURE() << "no company row " << shown.toStdString();
    }
    static QSet<QString> listed(TFCompanyUser* w)
    {
        QSet<QString> names;
        auto* m = w->customerGrid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names.insert(m->value(r, u"CustomName"_s).toString());
        return names;
    }
    // The names in the fixture are unique, so a name leads to a single customer.
    int idOf(const QString& name) const
    {
        return qv::db::scalar(db(), u"select CustomId from S_CustomInfo where CustomName = ?"_s, {name}).toInt();
    }
    int customers() const { return qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(); }
};

TEST_F(CompanyWindow, ChoosingACompanyRowListsItsCustomers)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), u"按企业管理客户"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"公司总数：9"_s);
    // the first row is current and its customers are listed
    EXPECT_EQ(shownCompanies(w).first(), u"A|X_Corp|1"_s);
    EXPECT_EQ(listed(w), QSet<QString>{u"a-x"_s});
    EXPECT_EQ(w->customerGrid()->model()->columns().size(), 28);

    // Three rows show "未知", and each must list its own customers: here the one of the second B,
    // then the two without a company in the first B, then the one whose company has that name.
    choose(w, dirB2, u"未知"_s, true);
    EXPECT_EQ(listed(w), QSet<QString>{u"b2-null"_s});
    choose(w, dirB1, u"未知"_s, true);
    EXPECT_EQ(listed(w), (QSet<QString>{u"b1-null"_s, u"b1-empty"_s}));
    choose(w, dirB1, u"未知"_s, false);
    EXPECT_EQ(listed(w), QSet<QString>{u"b1-unknown-name"_s});
    choose(w, dirB2, u"O'Neill Trading"_s, false);
    EXPECT_EQ(listed(w), QSet<QString>{u"b2-oneill"_s});
    EXPECT_EQ(w->currentDirectoryName(), u"B"_s);
    qvtest::shot(w, "company_user");
}

TEST_F(CompanyWindow, FilterListsTheMatchingRowsAndClearShowsAll)
{
    auto w = open();
    auto* box = qvtest::child<QLineEdit>(w, "E_company");
    box->setText(u"50%"_s);
    qvtest::child<QPushButton>(w, "BB_search")->click();
    // Just one row is left, and the customer list has to follow it, although the test chose no
    // row.
    EXPECT_EQ(shownCompanies(w), QStringList{u"B|50% Off Shop|1"_s});
    EXPECT_EQ(listed(w), QSet<QString>{u"b1-half"_s});
    box->setText(u"O'Ne"_s);
    QTest::keyClick(box, Qt::Key_Return); // Enter runs the query
    // Both rows read the same on screen, since the two directories share their name; they are
    // still two rows with one customer each.
    EXPECT_EQ(shownCompanies(w), (QStringList{u"B|O'Neill Trading|1"_s, u"B|O'Neill Trading|1"_s}));
    // the number of companies stays the one of the opening
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"公司总数：9"_s);
    qvtest::child<QPushButton>(w, "BB_clear")->click();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(shownCompanies(w).size(), 9);
}

TEST_F(CompanyWindow, DeleteRemovesTheSelectedCustomersButThoseWithSales)
{
    // A third customer without a company in the first B, so that a mixed selection has two to
    // delete and one to keep. There are now eleven customers.
    customer(u"b1-extra"_s, dirB1, {});
    // The sale ties b1-empty to a record that a delete would leave behind.
    qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID) values ('1', "
                      u"'2026-01-01 10:00:00', 10, ?)"_s,
                {idOf(u"b1-empty"_s)});
    auto w = open();
    auto* grid = w->customerGrid();
    // nothing selected: the warning, nothing deleted
    grid->view()->clearSelection();
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请先选中要删除的记录。"_s});
    EXPECT_EQ(customers(), 11);

    // the three customers without a company in the first B, one of them with a sale
    choose(w, dirB1, u"未知"_s, true);
    grid->selectAllRows();
    ASSERT_EQ(grid->selectedRows().size(), 3);
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect(); // the customer with a sale
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    // One question for the whole selection, then one refusal for the customer with a sale. The
    // refusal does not stop the others from being deleted.
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"警告"_s);
    EXPECT_EQ(boxes->calls()[1].text, u"客户：b1-empty 有销售记录，不能删除！"_s);
    // Two of the three selected are gone: 11 - 2 = 9.
    EXPECT_EQ(customers(), 9);
    EXPECT_EQ(listed(w), QSet<QString>{u"b1-empty"_s});
    // the company list follows the delete's notice: recounted, the row kept current
    EXPECT_TRUE(shownCompanies(w).contains(u"B|未知|1"_s));

    // answered no: nothing happens
    grid->selectAllRows();
    // Forgets the boxes of the delete above before the next answer is queued.
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(customers(), 9);
}

TEST_F(CompanyWindow, WithoutTheDeleteRightNothingIsDeleted)
{
    // Set before the window opens, as the button and the menu action are checked in their opening
    // state.
    dm->L[1] = true; // 禁止删除客户资料
    auto w = open();
    auto* del = qvtest::child<QPushButton>(w, "BB_delete");
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_delete")->isEnabled());
    w->customerGrid()->selectAllRows();
    boxes->expect();
    // A click on a disabled button does nothing in Qt, so the signal is sent by hand. This reaches
    // the slot itself, which must refuse on its own with a message.
    emit del->clicked();
    EXPECT_EQ(boxes->texts(), QStringList{u"禁止删除客户资料"_s});
    EXPECT_EQ(customers(), 10);
}

TEST_F(CompanyWindow, AddTakesTheCompanyOfTheCustomerShownAndRecountsOnScreen)
{
    // Fills the address fields of the one customer in the row. The presets expected below can
    // therefore come from nowhere but this record.
    qv::db::run(db(), u"update S_CustomInfo set CustomProvince = '广东', CustomCity = '深圳', userDefField3 = '0755', "
                      u"postCode = '518000', CompanyAddress = '深南大道1号', CustomWeb = 'https://oneill.example' "
                      u"where CustomName = 'b2-oneill'"_s);
    std::optional<qv::OpenCustomerEditor> handed;
    // Takes the place of the editor: it keeps the request for the checks, stores a customer with
    // the company it was handed and reports a save. No real editor window opens.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        handed = o;
        const int id = customer(u"new one"_s, o.nodeId, o.company ? o.company->company : QString());
        qv::recordChange(db(), qv::Entity::Customer, {id}, qv::ChangeKind::Added); // as the editor's save does
        return qv::OpenCustomerEditor::Result{.saved = true, .customId = id};
    });
    auto w = open();
    choose(w, dirB2, u"O'Neill Trading"_s, false);
    qvtest::child<QPushButton>(w, "BB_add")->click();
    // Without a request there would be nothing to read below, so the test stops here.
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->caption, u"新增客户资料"_s);
    // -1 asks for a new customer rather than an existing one.
    EXPECT_EQ(handed->customId, -1);
    EXPECT_EQ(handed->nodeId, dirB2);
    ASSERT_TRUE(handed->company);
    const auto& c = *handed->company;
    EXPECT_EQ(QStringList({c.areaCode, c.province, c.city, c.postCode, c.company, c.address, c.web}),
              QStringList({u"0755"_s, u"广东"_s, u"深圳"_s, u"518000"_s, u"O'Neill Trading"_s, u"深南大道1号"_s,
                           u"https://oneill.example"_s}));
    EXPECT_EQ(listed(w), (QSet<QString>{u"b2-oneill"_s, u"new one"_s}));
    // The company now has two customers, and the grid's count has followed.
    EXPECT_TRUE(shownCompanies(w).contains(u"B|O'Neill Trading|2"_s));
    // The new customer is made current, so the user sees at once what was added.
    EXPECT_EQ(w->customerGrid()->model()->value(w->customerGrid()->currentRow(), u"CustomName"_s).toString(),
              u"new one"_s);
}

TEST_F(CompanyWindow, EditOpensTheCustomerAndLocatesItAfterASave)
{
    std::optional<qv::OpenCustomerEditor> handed;
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget* parent, const qv::OpenCustomerEditor& o) {
        handed = o;
        EXPECT_EQ(parent, nullptr); // owned by the application
        qv::db::run(db(), u"update S_CustomInfo set CustomName = 'renamed' where CustomId = ?"_s, {o.customId});
        qv::recordChange(db(), qv::Entity::Customer, {o.customId}, qv::ChangeKind::Changed); // as the editor's save does
        return qv::OpenCustomerEditor::Result{.saved = true, .customId = o.customId};
    });
    auto w = open();
    choose(w, dirB1, u"未知"_s, true);
    auto* grid = w->customerGrid();
    // The second of two rows, so a reload that simply went back to the first row would be noticed.
    grid->setCurrentRow(1);
    // Read before the editor opens: the rename changes the name, so the id is what identifies the
    // customer.
    const int id = grid->model()->value(1, u"CustomId"_s).toInt();
    // Sends the grid's own signal instead of a mouse double click, which would need the position
    // of the cell on screen.
    emit grid->rowDoubleClicked(1);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->customId, id);
    EXPECT_EQ(handed->caption, u"编辑客户资料"_s);
    EXPECT_EQ(grid->model()->value(grid->currentRow(), u"CustomName"_s).toString(), u"renamed"_s);
}

TEST_F(CompanyWindow, OnlyTheUsersLayoutChangesAreOfferedForSaving)
{
    {
        // reloads are no layout change: closing asks nothing
        auto w = open();
        // Choosing a row and running the query both load the customer list anew, which must not
        // count as a change by the user.
        choose(w, dirB1, u"未知"_s, true);
        qvtest::child<QPushButton>(w, "BB_search")->click();
        w->close();
        EXPECT_TRUE(boxes->calls().empty());
    }
    auto w = open();
    // Changing the width on the header has the same effect as dragging it, so closing must now
    // ask.
    w->customerGrid()->view()->horizontalHeader()->resizeSection(2, 155);
    boxes->answer(qv::MbResult::Yes);
    w->close();
    EXPECT_EQ(boxes->texts(), QStringList{u"列表布局已经改变，保存当前布局吗？"_s});
    EXPECT_TRUE(qv::IniFile(path(u"GLCustomHis.ini"_s)).sectionExists(u"Sec_his"_s));
    // the next window takes the saved widths
    auto again = open();
    // The first window is closed, so the width of 155 can only come from the saved layout.
    EXPECT_EQ(again->customerGrid()->view()->horizontalHeader()->sectionSize(2), 155);
}

TEST_F(CompanyWindow, TheEditorOpensWithTheCompanyPresets)
{
    // Registers the real editor, since the setup of this fixture registers just the company
    // windows.
    qv::customers::registerCustomerOpeners();
    QStringList shown;
    // Starts as true so that the last check fails if the script never ran.
    bool modified = true;
    qvtest::whenModal<TFEditPerson>([&shown, &modified](TFEditPerson* e) {
        // The boxes are read in the order of the preset's fields, so the expected list can be
        // compared one to one.
        for (const char* name : {"DBE_areaCode", "DBE_province", "DBE_city", "DBE_postCode", "DBE_company",
                                 "DBE_address", "DBE_web"})
            shown << qvtest::child<QLineEdit>(e, name)->text();
        shown << e->windowTitle() << QString::number(e->currentRecord().nodeId);
        modified = e->isModified(); // presets are no change of the user
        // Closes the editor without saving, which lets openWindow return.
        e->reject();
    });
    qv::openWindow(qv::OpenCustomerEditor{
        .nodeId = dirB2,
        .caption = u"新增客户资料"_s,
        .company = qv::OpenCustomerEditor::CompanyPresets{u"0755"_s, u"广东"_s, u"深圳"_s, u"518000"_s,
                                                          u"O'Neill Trading"_s, u"深南大道1号"_s, u"https://o.example"_s}});
    EXPECT_EQ(shown, (QStringList{u"0755"_s, u"广东"_s, u"深圳"_s, u"518000"_s, u"O'Neill Trading"_s, u"深南大道1号"_s,
                                  u"https://o.example"_s, u"新增客户资料"_s, QString::number(dirB2)}));
    EXPECT_FALSE(modified);
}

class CompanyPicker : public CompanyWindow {
protected:
    // Opens the real editor on customer a-x, whose company is "X_Corp". The picker tests start
    // from that text; the teardown deletes the editor.
    QPointer<TFEditPerson> editor()
    {
        qv::customers::registerCustomerOpeners();
        QPointer<TFEditPerson> e = new TFEditPerson;
        e->EditState(QString::number(idOf(u"a-x"_s)));
        e->show();
        return e;
    }
};

TEST_F(CompanyPicker, SearchIsPlainAndTheChoiceGoesToTheEditor)
{
    auto e = editor();
    auto* company = qvtest::child<QLineEdit>(e, "DBE_company");
    auto* list = qvtest::child<QPushButton>(e, "BB_companyList");
    ASSERT_TRUE(list->isEnabled());
    QStringList seen;
    // Runs while the picker is open and collects the names after each search, so the sequence can
    // be compared in one go after the picker has closed.
    qvtest::whenModal<TFSearchCompany>([&seen, e](TFSearchCompany* d) {
        // opened on the editor's company text
        EXPECT_EQ(qvtest::child<QLineEdit>(d, "E_name")->text(), u"X_Corp"_s);
        seen << d->names().join(u',');
        // As a pattern the underscore would list every company; literally it leaves "X_Corp".
        qvtest::child<QLineEdit>(d, "E_name")->setText(u"_"_s);
        qvtest::child<QPushButton>(d, "BB_search")->click();
        seen << d->names().join(u',');
        qvtest::child<QLineEdit>(d, "E_name")->setText(u"'"_s);
        QTest::keyClick(qvtest::child<QLineEdit>(d, "E_name"), Qt::Key_Return);
        seen << d->names().join(u',');
        qvtest::shot(e, "search_company", {d});
        // One name is left at this point, so there is no doubt which one is taken.
        qvtest::child<QPushButton>(d, "BB_select")->click();
    });
    list->click();
    EXPECT_EQ(seen, (QStringList{u"X_Corp"_s, u"X_Corp"_s, u"O'Neill Trading"_s}));
    EXPECT_EQ(company->text(), u"O'Neill Trading"_s);
    // A name taken from the picker is a change by the user and counts as one, unlike the presets
    // of a new customer.
    EXPECT_TRUE(e->isModified());
}

// A further contact of the company, added from the editor's page of its contacts: the
// new editor keeps the company as the first has it, its field and "单位列表" disabled.
TEST_F(CompanyPicker, AFurtherContactKeepsTheCompany)
{
    auto e = editor();
    qvtest::child<QTabWidget>(e, "pgcOther")->setCurrentIndex(4);
    auto* add = qvtest::child<QPushButton>(e, "BB_addSame");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    QPointer<TFEditPerson> other;
    // The new editor is a child of the first, which is why it is looked for among its children;
    // the title tells it from other editors.
    for (TFEditPerson* w : e->findChildren<TFEditPerson*>())
        if (w->windowTitle() == u"新增同单位其他联系人资料"_s)
            other = w;
    ASSERT_TRUE(other);
    EXPECT_EQ(qvtest::child<QLineEdit>(other, "DBE_company")->text(), u"X_Corp"_s);
    EXPECT_FALSE(qvtest::child<QLineEdit>(other, "DBE_company")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(other, "BB_companyList")->isEnabled());
    // The restriction applies to the new contact alone; in the first editor the company list can
    // still be opened.
    EXPECT_TRUE(qvtest::child<QPushButton>(e, "BB_companyList")->isEnabled());
    // Deleted here while its parent still lives; the parent is left to the teardown.
    delete other.data();
}

TEST_F(CompanyPicker, ClosingWithoutAChoiceLeavesTheCompany)
{
    auto e = editor();
    auto* company = qvtest::child<QLineEdit>(e, "DBE_company");
    qvtest::whenModal<TFSearchCompany>([](TFSearchCompany* d) {
        EXPECT_EQ(d->windowTitle(), u"单位名称查询"_s);
        qvtest::child<QPushButton>(d, "BB_close")->click();
    });
    qvtest::child<QPushButton>(e, "BB_companyList")->click();
    EXPECT_EQ(company->text(), u"X_Corp"_s);
    // Opening the picker and closing it again must not make the editor ask about unsaved changes.
    EXPECT_FALSE(e->isModified());

    // a name chosen once is not taken again when a later list closes without a choice
    qvtest::whenModal<TFSearchCompany>([](TFSearchCompany* d) {
        qvtest::child<QLineEdit>(d, "E_name")->setText(u"Neill"_s);
        qvtest::child<QPushButton>(d, "BB_search")->click();
        qvtest::child<QPushButton>(d, "BB_select")->click();
    });
    qvtest::child<QPushButton>(e, "BB_companyList")->click();
    ASSERT_EQ(company->text(), u"O'Neill Trading"_s);
    // A text that differs from the earlier choice. If the picker's last result were used again, it
    // would overwrite this one.
    company->setText(u"Typed Later"_s);
    qvtest::whenModal<TFSearchCompany>([](TFSearchCompany* d) { d->reject(); });
    qvtest::child<QPushButton>(e, "BB_companyList")->click();
    EXPECT_EQ(company->text(), u"Typed Later"_s);
}

TEST_F(CompanyPicker, LeavingTheCompanyBoxOffersTheSimilarNames)
{
    auto e = editor();
    auto* company = qvtest::child<QLineEdit>(e, "DBE_company");
    company->setFocus();
    company->selectAll();
    // Typed key by key over the selected text, as a user would do it, so "X_Corp" is replaced by
    // "Neill".
    QTest::keyClicks(company, u"Neill"_s);
    qvtest::whenModal<TFSearchCompany>([](TFSearchCompany* d) {
        EXPECT_EQ(d->names(), QStringList{u"O'Neill Trading"_s});
        auto* grid = qvtest::child<QTableView>(d, "DBG_company");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return); // Enter in the grid chooses
    });
    // Nothing takes the focus away in the test, so the signal for leaving the box is sent by hand.
    // The script above must be queued by then, because the picker opens inside this call.
    emit company->editingFinished();
    EXPECT_EQ(company->text(), u"O'Neill Trading"_s);
}

class StatisticWindow : public CompanyWindow {
protected:
    // Reads the grid as shown, without a dash for the empty name: that row becomes "2  3" with two
    // spaces.
    static QStringList rows(TFStateCustomType* w)
    {
        QStringList out;
        auto* m = qvtest::child<QTableView>(w, "DBG_stat")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + u' ' + m->index(r, 1).data().toString() + u' ' +
                       m->index(r, 2).data().toString();
        return out;
    }
    // The total stands in a small table of its own below the statistic; its caption is in column 1
    // and the number in column 2.
    static QString footer(TFStateCustomType* w)
    {
        auto* m = qvtest::child<QTableView>(w, "DBG_total")->model();
        return m->index(0, 1).data().toString() + u' ' + m->index(0, 2).data().toString();
    }
    // The heading of the name column changes with the kind of statistic, so it tells which kind
    // ran last.
    static QString groupTitle(TFStateCustomType* w)
    {
        return qvtest::child<QTableView>(w, "DBG_stat")->model()->headerData(1, Qt::Horizontal).toString();
    }
};

TEST_F(StatisticWindow, TheHubRunsTheStatisticBeforeShowingIt)
{
    QStringList shown;
    qvtest::whenModal<TFStateCustomType>([&shown](TFStateCustomType* w) {
        EXPECT_TRUE(qvtest::child<QRadioButton>(w, "rbCustomType")->isChecked());
        EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w, "DE_begin")->text().isEmpty());
        EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w, "DE_end")->text().isEmpty());
        shown = rows(w);
        shown << groupTitle(w) << footer(w);
        qvtest::shot(w, "state_custom_type");
        w->reject();
    });
    // With stat set the window already holds its result when it appears; the script reads the rows
    // without pressing a button.
    qv::openWindow(qv::OpenCustomerStatistics{.stat = true});
    EXPECT_EQ(shown, (QStringList{u"1 甲 4"_s, u"2  3"_s, u"3 乙 2"_s, u"4 丙 1"_s, u"客户类型"_s, u"总计 10"_s}));
}

TEST_F(StatisticWindow, RadioButtonsAndDatesRunTheStatistic)
{
    QPointer<TFStateCustomType> w = new TFStateCustomType;
    w->show();
    // Opened directly, the window has run nothing yet and its grid is empty.
    EXPECT_TRUE(rows(w).isEmpty());
    // Choosing a kind runs the statistic at once, without the button.
    qvtest::child<QRadioButton>(w, "rbProvince")->click();
    EXPECT_EQ(groupTitle(w), u"省份"_s);
    EXPECT_EQ(rows(w).size(), 4);
    qvtest::child<QRadioButton>(w, "rbTrade")->click();
    EXPECT_EQ(groupTitle(w), u"行业类型"_s);
    EXPECT_EQ(footer(w), u"总计 10"_s);

    // only an end date: up to its last second
    qvtest::typeInto(qvtest::child<qv::ui::DateBox>(w, "DE_end"), u"2026-01-05"_s);
    qvtest::child<QPushButton>(w, "btnStat")->click();
    // The customer from the last second of 5 January counts and the one from midnight after it
    // does not. The customer without a day is left out too, which gives 6.
    EXPECT_EQ(rows(w), (QStringList{u"1 甲 3"_s, u"2  1"_s, u"3 丙 1"_s, u"4 乙 1"_s}));
    EXPECT_EQ(footer(w), u"总计 6"_s);
    // an end before the start: nothing
    qvtest::typeInto(qvtest::child<qv::ui::DateBox>(w, "DE_begin"), u"2026-02-01"_s);
    qvtest::child<QPushButton>(w, "btnStat")->click();
    EXPECT_TRUE(rows(w).isEmpty());
    EXPECT_EQ(footer(w), u"总计 0"_s);
    // a text that is no date stops the statistic with the box's message
    auto* begin = qvtest::child<qv::ui::DateBox>(w, "DE_begin");
    begin->setText(u"2026-13-40"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "btnStat")->click();
    // Exactly one message: the statistic is not tried with the bad text after the warning.
    EXPECT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(rows(w).isEmpty());
}

TEST_F(CompanyWindow, TheHubOpensTheCompanyWindow)
{
    // These three come from the registration in the fixture's setup, so the test sees whether each
    // kind of request has a window to go to.
    EXPECT_TRUE(qv::hasOpener<qv::OpenCompanyCustomers>());
    EXPECT_TRUE(qv::hasOpener<qv::OpenCustomerStatistics>());
    EXPECT_TRUE(qv::hasOpener<qv::OpenCompanyPicker>());
    QStringList shown;
    qvtest::whenModal<TFCompanyUser>([&shown](TFCompanyUser* w) {
        shown = shownCompanies(w);
        w->reject();
    });
    qv::openWindow(qv::OpenCompanyCustomers{});
    EXPECT_EQ(shown.size(), 9);
}

// The customers of the company shown follow what the rules store, whoever calls them:
// a customer renamed or added shows with the current one kept, a deleted current one
// leaves the row at its place.
TEST_F(CompanyWindow, TheListFollowsSavedAddedAndDeletedCustomers)
{
    auto w = open();
    choose(w, dirB1, u"未知"_s, true);
    auto* grid = w->customerGrid();
    const auto currentName = [grid] {
        return grid->model()->value(grid->currentRow(), u"CustomName"_s).toString();
    };
    // Makes a customer current that the first two changes do not touch, to see whether the list
    // keeps it while its neighbours change.
    grid->setCurrentRow(grid->model()->findRow(idOf(u"b1-empty"_s)));

    qv::customers::EditorDraft edit;
    // The draft starts from the stored record, so saving it changes the name and leaves the other
    // fields as they are.
    edit.record = qv::customers::loadCustomer(db(), idOf(u"b1-null"_s));
    edit.record.customName = u"b1-renamed"_s;
    edit.today = QDate(2026, 5, 1);
    qv::customers::saveFromEditor(db(), edit);
    qv::customers::EditorDraft added;
    // A record that was not loaded is saved as a new customer. It has no company, so it belongs to
    // the row being shown.
    added.record.nodeId = dirB1;
    added.record.customName = u"b1-added"_s;
    added.today = QDate(2026, 5, 1);
    qv::customers::saveFromEditor(db(), added);
    // Lets the pending events run, so the window can take in both saves before it is read.
    qvtest::pumpEvents();
    EXPECT_EQ(listed(w), (QSet<QString>{u"b1-renamed"_s, u"b1-empty"_s, u"b1-added"_s}));
    EXPECT_EQ(currentName(), u"b1-empty"_s);

    // Remembered before the delete, because afterwards there is no row of this customer to ask
    // for.
    const int row = grid->currentRow();
    qv::customers::deleteCustomersWithoutSales(db(), {idOf(u"b1-empty"_s)});
    qvtest::pumpEvents();
    EXPECT_EQ(listed(w), (QSet<QString>{u"b1-renamed"_s, u"b1-added"_s}));
    // Two customers are left, so the last row is 1: a current row 0 or 1 keeps its number, and row
    // 2 moves up to 1.
    EXPECT_EQ(grid->currentRow(), qMin(row, 1));
}

} // namespace
