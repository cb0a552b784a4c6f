// The open lists of customers follow what other windows write: every list window
// (and the lists, trees and boxes beside it) shows each kind of record it is made of
// as stored after the commit of a write made elsewhere on the program's connection.
#include "BatchBirth.h"
#include "BatchEdit.h"
#include "Changes.h"
#include "CompanyUser.h"
#include "CustomerQuery.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "GridKit.h"
#include "ManType.h"
#include "RepeatList.h"
#include "SearchPerson.h"
#include "TopLevels.h"
#include "ViewRepeat.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks that an open customer window shows a changed record without being reopened. SetUp stores
// one small linked set of records, and the table in the test pairs a window with a kind of record,
// an SQL write and the text that must then appear. For each pair the window is opened, its row is
// read through a ShownOfKey function, the write is made through writeElsewhere, and the row is
// read again. The records stay changed from one pair to the next, so the order and the new texts
// of the pairs matter.
class CustomerNoticeTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // Runs first, because the inserts below go through the connection that db returns.
        DatabaseTest::SetUp();
        jia = customer(u"张三"_s, u"甲公司"_s);
        yi = customer(u"李四"_s, u"甲公司"_s);
        // The three records share one table and one customer, and recNo decides the editor page:
        // 0000001 is listed with the contact records, notice with the reminders and remark with
        // the memos.
        contact = history(u"0000001"_s, u"电话回访"_s);
        notice = history(u"notice"_s, u"生日"_s);
        remark = history(u"remark"_s, u"喜欢绿色"_s);
        tea = qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName) values (1, 'T1', '茶叶')"_s)
                  .lastInsertId()
                  .toInt();
        // The sale belongs to jia, and its line refers to it by the number S1 and to the goods by
        // the id in tea, so the goods row has to be inserted before the line. The amounts agree: 2
        // at 25 make 50.
        qv::db::run(db(),
                    u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID) "
                    u"values ('S1', '2026-03-01 10:00:00', 50, ?)"_s,
                    {jia});
        line = qv::db::run(db(),
                           u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                           u"SaleSlaveMoney) values ('S1', ?, 2, 25, 50)"_s,
                           {tea})
                   .lastInsertId()
                   .toInt();
        gold = qv::db::run(db(), u"insert into s_CustomType (CustomType, fee) values ('金卡', 100)"_s)
                   .lastInsertId()
                   .toInt();
        // Events queued by these inserts are handled now, before a test opens its first window.
        qvtest::pumpEvents();
    }
    void TearDown() override
    {
        // Editors still open are deleted before the base class tears down what they use.
        qvtest::deleteTopLevels<TFEditPerson>();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }

    // Two customers of one company sharing a mobile number (each other's duplicate).
    int customer(const QString& name, const QString& company)
    {
        return qv::db::run(db(),
                           u"insert into S_CustomInfo (nodeId, CustomName, CustomCompany, mobileNo) "
                           u"values (1, ?, ?, '13900001111')"_s,
                           {name, company})
            .lastInsertId()
            .toInt();
    }
    // The record is stored for jia, the customer on whom the editor windows are opened, so jia
    // must be inserted first.
    int history(const QString& recNo, const QString& subject)
    {
        return qv::db::run(db(),
                           u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject) "
                           u"values (?, ?, '2026-03-01 09:00:00', ?)"_s,
                           {jia, recNo, subject})
            .lastInsertId()
            .toInt();
    }

    // Row ids returned by the inserts in SetUp. They serve both as parameters of the writes and as
    // keys of the rows looked up in the windows.
    int jia = 0, yi = 0, contact = 0, notice = 0, remark = 0, tea = 0, line = 0, gold = 0;
};

// What a list shows of a field on the rows of a key.
using ShownOfKey = std::function<QStringList(QWidget*, const QVariant& key, const QString& field)>;

// A grid of the grid kit: the row of the key, as the user sees it after the reload.
ShownOfKey noticedGridRow(const char* grid)
{
    // The name is captured as a pointer, not copied, so pass a string literal. Grid and row are
    // looked up at each call, so a reload that moves the row does no harm.
    return [grid](QWidget* w, const QVariant& key, const QString& field) -> QStringList {
        auto* g = w->findChild<qv::grid::GridView*>(QLatin1StringView(grid) + u"_grid"_s);
        // The marker text is not an empty list, so it passes the check that the row is listed; the
        // last check then fails and prints it.
        if (!g)
            return {u"(no grid)"_s};
        // A negative row means the key is not in the list, which gives an empty result rather than
        // an empty text.
        const int r = g->model()->findRow(key);
        return r < 0 ? QStringList() : QStringList{g->model()->value(r, field).toString()};
    };
}

// A plain table: the rows whose key column holds the key, the field by its title.
ShownOfKey noticedTableRow(const char* table, const QString& keyTitle)
{
    // Here the field is the column title the user sees, such as 联系电话, not a database column name.
    return [table, keyTitle](QWidget* w, const QVariant& key, const QString& field) -> QStringList {
        auto* v = w->findChild<QTableView*>(QLatin1StringView(table));
        if (!v)
            return {u"(no table)"_s};
        const QAbstractItemModel* m = v->model();
        // A title that is not found leaves its column at -1. The row loop then doesn't run and the
        // result is empty.
        int keyColumn = -1, column = -1;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString title = m->headerData(c, Qt::Horizontal).toString();
            if (title == keyTitle)
                keyColumn = c;
            if (title == field)
                column = c;
        }
        if (keyTitle.isEmpty())
            keyColumn = 0; // the hidden id
        QStringList out;
        // Keys are compared as text, so an integer id matches a cell holding the same digits.
        // Every matching row adds its text.
        for (int r = 0; r < m->rowCount() && column >= 0 && keyColumn >= 0; ++r)
            if (m->index(r, keyColumn).data().toString() == key.toString())
                out << m->index(r, column).data().toString();
        return out;
    };
}

// Every open customer list follows every kind of record it shows: one row of each
// kind written by SQL on the program's connection, in a transaction, shows on its row
// after the commit. A list that stopped watching a kind fails its row here.
TEST_F(CustomerNoticeTest, EveryOpenCustomerListFollowsEveryKindItShows)
{
    struct Window {
        const char* name;
        // Returns a new window that the caller has to delete. It is called once for each case, so
        // two cases on the same window don't share a widget.
        std::function<QWidget*()> open;
        ShownOfKey shown;
    };
    const auto editorOn = [this](int page) {
        // The page is copied because this function runs after editorOn has returned. The id in jia
        // is read only when the window opens.
        return [this, page]() -> QWidget* {
            auto* w = new TFEditPerson;
            w->EditState(QString::number(jia));
            w->show();
            qvtest::child<QTabWidget>(w, "pgcOther")->setCurrentIndex(page); // the user clicks the lower tab
            return w;
        };
    };
    const Window search{"customer list", [] { return new TFSearchPerson(nullptr); }, noticedGridRow("DBGE_list")};
    const Window types{"customer types", [] { return new TFManType(nullptr); }, noticedGridRow("DBGE_type")};
    const Window repeats{"duplicates", [] { return new TFViewRepeat(nullptr); }, noticedGridRow("DBGrid1")};
    // This list gets its ids directly instead of searching for duplicates. The empty key title
    // makes the lookup use column 0.
    const Window repeatList{"the editor's duplicate list", [this] {
                                auto* w = new TFRepeatList(db(), nullptr);
                                w->setCustomIds({jia, yi});
                                return w;
                            },
                            noticedTableRow("DBGE_list", {})};
    const Window contacts{"editor: contact records", editorOn(0), noticedGridRow("DBG_slave")};
    const Window reminders{"editor: special reminders", editorOn(1), noticedGridRow("DBG_notice")};
    const Window memos{"editor: memos", editorOn(2), noticedGridRow("DBG_remark")};
    const Window saleLines{"editor: sale lines", editorOn(3), noticedGridRow("DBG_saleList")};
    // The editor is opened on jia, and the case looks for yi: the two are listed together because
    // SetUp gave them the same company, 甲公司.
    const Window sameCompany{"editor: same company", editorOn(4), noticedGridRow("DBG_same")};
    // The box has no row to look up, so key and field are ignored and the texts of all items are
    // returned. If the box is missing, the list is empty.
    const Window typeBox{"editor: customer type box", editorOn(0), [](QWidget* w, const QVariant&, const QString&) {
                             auto* box = qvtest::pagedChild<QComboBox>(w, "DBLCB_customType");
                             QStringList items;
                             for (int i = 0; box && i < box->count(); ++i)
                                 items << box->itemText(i);
                             return items;
                         }};
    const Window companyCustomers{"company customers", [] { return new TFCompanyUser; }, noticedGridRow("DBGE_list")};
    // The rows are found by company name, so the cases for this window use 甲公司 as the key instead
    // of an id.
    const Window companies{"companies", [] { return new TFCompanyUser; }, noticedTableRow("DBG_company", u"公司名称"_s)};
    const Window batchEdit{"batch edit", [this] {
                               auto* w = new TFBatchEdit(nullptr);
                               w->SetAdoSql({}, qv::customers::loadDirectories(db()));
                               return w;
                           },
                           noticedGridRow("DBGE_list")};
    // The grid's name ends in List with a capital L here, unlike in the other windows, and
    // findChild compares names case-sensitively.
    const Window batchBirth{"batch birthdays", [this] {
                                auto* w = new TFBatchBirth(nullptr);
                                w->setBirthSql({}, qv::customers::loadDirectories(db()));
                                return w;
                            },
                            noticedGridRow("DBGE_List")};

    // The key of the row need not be the id that is written: renaming the goods tea must show on
    // the sale line that refers to it. Likewise, inserting 王五 into 甲公司 must raise the number of
    // customers on the company's row from 2, jia and yi, to 3.
    const struct {
        // Held by reference, so each window has to be a named variable that outlives the table,
        // not a temporary written into the case.
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param` when it is valid
        QVariant param;
        QVariant row; // the key of the row that shows it (none: the whole list)
        const char16_t* field;
        const char16_t* shown;
    } cases[] = {
        {search, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张三丰' where CustomId = ?", jia, jia,
         u"CustomName", u"张三丰"},
        {search, qv::Entity::Directory, u"update S_ClassType set nodeName = '老朋友' where ClassId = 1", {}, jia,
         u"NodeName", u"老朋友"},
        {types, qv::Entity::CustomerType, u"update s_CustomType set fee = 120 where TypeId = ?", gold, gold, u"fee",
         u"120"},
        {repeats, qv::Entity::Customer, u"update S_CustomInfo set CustomPosition = '经理' where CustomId = ?", yi, yi,
         u"CustomPosition", u"经理"},
        {repeatList, qv::Entity::Customer, u"update S_CustomInfo set ContactTel = '02161234567' where CustomId = ?",
         yi, yi, u"联系电话", u"02161234567"},
        {contacts, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '上门拜访' where CHistoryID = ?",
         contact, contact, u"recSubject", u"上门拜访"},
        {reminders, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '结婚纪念' where CHistoryID = ?",
         notice, notice, u"recSubject", u"结婚纪念"},
        {memos, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '喜欢红色' where CHistoryID = ?",
         remark, remark, u"recSubject", u"喜欢红色"},
        {saleLines, qv::Entity::Sale, u"update S_SaleSlave set SaleSlaveAmount = 7 where SaleSlaveID = ?", line, line,
         u"SaleSlaveAmount", u"7"},
        {saleLines, qv::Entity::Goods, u"update S_GoodsLib set GoodsName = '绿茶' where GoodsLibId = ?", tea, line,
         u"GoodsName", u"绿茶"},
        {sameCompany, qv::Entity::Customer, u"update S_CustomInfo set CustomPart = '财务部' where CustomId = ?", yi, yi,
         u"CustomPart", u"财务部"},
        {typeBox, qv::Entity::CustomerType, u"update s_CustomType set CustomType = '钻石卡' where TypeId = ?", gold, {},
         u"", u"钻石卡"},
        {companyCustomers, qv::Entity::Customer, u"update S_CustomInfo set CustomPart = '销售部' where CustomId = ?", yi,
         yi, u"CustomPart", u"销售部"},
        {companies, qv::Entity::Customer,
         u"insert into S_CustomInfo (nodeId, CustomName, CustomCompany) values (1, '王五', '甲公司')", {},
         u"甲公司"_s, u"客户数", u"3"},
        {companies, qv::Entity::Directory, u"update S_ClassType set nodeName = '老客户' where ClassId = 1", {},
         u"甲公司"_s, u"所属目录", u"老客户"},
        {batchEdit, qv::Entity::Customer, u"update S_CustomInfo set CustomMemo = '常客' where CustomId = ?", jia, jia,
         u"CustomMemo", u"常客"},
        {batchBirth, qv::Entity::Customer, u"update S_CustomInfo set CustomPosition = '店长' where CustomId = ?", jia,
         jia, u"CustomPosition", u"店长"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        // Deletes the window at the end of the round, also when an assertion returns early, so it
        // is gone before the next case writes.
        const std::unique_ptr<QWidget> w(c.window.open());
        // Lets the window finish work it has queued while opening, before its row is read.
        qvtest::pumpEvents();
        // Reads the window anew at each call, so the same expression gives the state before and
        // after the write.
        const auto values = [&] { return c.window.shown(w.get(), c.row, field); };
        if (c.row.isValid()) {
            // Without this check a missing row would pass the next one, since an empty list
            // doesn't contain the new text, and the failure would be blamed on the write.
            ASSERT_FALSE(values().isEmpty()) << "the row is not listed";
        }
        // If the new text were there already, the last check would pass without any reload. As
        // earlier writes stay stored, cases on the same column of a row need different texts:
        // directory 1 becomes 老朋友 in one case and 老客户 in a later one.
        ASSERT_FALSE(values().contains(shown));
        QVariantList params;
        // An invalid param means the statement has no placeholder, so nothing is bound.
        if (c.param.isValid())
            params << c.param;
        // No events are pumped between this call and the last check, so the window has to show the
        // new text by the time writeElsewhere returns.
        ASSERT_EQ(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}, params), 1);
        // On failure the message gives the texts the window showed instead.
        EXPECT_TRUE(values().contains(shown)) << values().join(u'|').toStdString();
    }
}

} // namespace
