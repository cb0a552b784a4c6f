// The quick customer search: the in-memory table, the matching, the reload on the
// customer-changed flag, and the box with its drop-down in the main window.
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "CardReader.h"
#include "MainUnit.h"
#include "QuickSearch.h"
#include "ShownMainWindow.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QFrame>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class Quick : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 16), QTime(9, 30)));
        qv::db::run(db(), u"update s_DBInfo set UserDefField1 = '2025-7-16'"_s);
    }
    void TearDown() override
    {
        win.reset();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int add(const QString& name, const QString& company, const QString& no, const QString& mobile,
            const QString& tel, const QString& qq, const QString& city = {})
    {
        qv::db::run(db(),
                    u"insert into S_CustomInfo (nodeId, CustomName, CustomCompany, CustomNo, MobileNo, ContactTel, "
                    u"userDefField1, CustomCity) values (1, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {name, company, no, mobile, tel, qq, city});
        return qv::db::scalar(db(), u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
    void fill()
    {
        wang = add(u" 王磊 "_s, u"华夏商贸有限公司"_s, u"vip-0031"_s, u"13912345678"_s, u"0571-8812345"_s, u"77881"_s,
                   u"杭州"_s);
        li = add(u"李娜"_s, u"东方书店"_s, u"A100"_s, u"13800001111"_s, u"010-6543210"_s, u"99001"_s);
        smith = add(u"smith"_s, u"acme"_s, u"B200"_s, QString(), QString(), QString());
    }
    QStringList names(const qv::quick::Table& t, const QString& typed)
    {
        QStringList out;
        for (int i : qv::quick::filter(t, qv::quick::keyOf(typed)))
            out << t[size_t(i)].customName.trimmed().toString();
        return out;
    }
    TFMainFrm* open()
    {
        win = qvtest::shownMainWindow();
        return win.get();
    }
    static void waitLoaded(TQuickSearch* q) { qvtest::waitQuickSearchLoaded(q); }
    std::unique_ptr<TFMainFrm> win;
    int wang = 0, li = 0, smith = 0;
};

TEST_F(Quick, TableHoldsInitialsAndUpperCaseNumbers)
{
    fill();
    const qv::quick::Table t = qv::quick::loadTable(db());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].customName, u" 王磊 "_s);
    EXPECT_EQ(t[0].namePy, u"WL"_s);
    EXPECT_EQ(t[0].companyPy, u"HXSMYXGS"_s);
    EXPECT_EQ(t[0].customNo, u"VIP-0031"_s);
    EXPECT_EQ(t[0].customQq, u"77881"_s);
    EXPECT_EQ(t[0].customCity, u"杭州"_s);
    EXPECT_EQ(t[0].customId, wang);
}

TEST_F(Quick, FindsByEveryKeyAndAnyPart)
{
    fill();
    const qv::quick::Table t = qv::quick::loadTable(db());
    struct Case {
        const char16_t* typed;
        QStringList found;
    } cases[] = {
        {u"wl", {u"王磊"_s}},            // initials of the name, typed in lower case
        {u"DFSD", {u"李娜"_s}},          // initials of the company
        {u"王", {u"王磊"_s}},            // part of the name
        {u"书店", {u"李娜"_s}},          // part of the company
        {u"vip-00", {u"王磊"_s}},        // customer number stored in lower case, typed either way
        {u"VIP-00", {u"王磊"_s}},
        {u"2345", {u"王磊"_s}},          // mobile and phone
        {u"6543", {u"李娜"_s}},
        {u"990", {u"李娜"_s}},           // QQ
        {u"138", {u"李娜"_s}},
        {u"smi", {u"smith"_s}},          // a Latin name is found through its initials
        {u"", {u"王磊"_s, u"李娜"_s, u"smith"_s}},
        {u"杭州", {}},                   // the city is not searched
        {u"王磊 ", {}},                  // the name is trimmed, the key is not
        {u"WLHX", {}},                   // never across two columns
        {u"0031\x1F", {u"王磊"_s}},       // the separator of the columns is no key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        EXPECT_EQ(names(t, QString::fromUtf16(c.typed)), c.found);
    }
    EXPECT_EQ(qv::quick::keyOf(u"ab王c1"_s), u"AB王C1"_s);
}

TEST_F(Quick, BoxFiltersReloadsOnceAfterAChangeAndOpensTheCustomer)
{
    fill();
    int openedId = -1;
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        openedId = o.customId;
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    TQuickSearch* q = win->quickSearch();
    QLineEdit* box = qvtest::child<QLineEdit>(win.get(), "edtPY");
    QFrame* panel = qvtest::child<QFrame>(win.get(), "PQuickAll");
    QLabel* count = qvtest::child<QLabel>(win.get(), "lblCount");
    EXPECT_EQ(box->toolTip(),
              u"输入姓名或者单位名称或者拼音简称、客户编号、电话手机、QQ这几项的任意一部分，都可以模糊搜索。"_s);
    // read after the login without a keystroke, on a thread of its own
    waitLoaded(q);
    EXPECT_EQ(q->kmt_All().size(), 3u);
    EXPECT_FALSE(q->isStale());
    QTest::keyClicks(box, u"wl"_s);
    EXPECT_FALSE(q->isLoading());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->height(), 180);
    EXPECT_EQ(count->text(), u"记录数：1"_s);
    EXPECT_TRUE(q->TmrHide->isActive());
    EXPECT_EQ(q->TmrHide->interval(), 6000);
    EXPECT_TRUE(qvtest::child<QLabel>(win.get(), "imclear")->isVisible());

    // a customer saved elsewhere (any statement is heard): the next keystroke reloads first
    box->clear();
    add(u"王丽"_s, QString(), QString(), QString(), QString(), QString());
    EXPECT_TRUE(q->isStale());
    EXPECT_TRUE(q->isLoading()); // the notice starts a read
    QTest::keyClicks(box, u"wl"_s); // the table held is searched meanwhile
    waitLoaded(q);
    EXPECT_FALSE(q->isStale());
    EXPECT_EQ(q->kmt_All().size(), 4u);
    EXPECT_EQ(count->text(), u"记录数：2"_s);

    // Down, then Enter in the grid opens the first match
    QTest::keyClick(box, Qt::Key_Down);
    QTableView* grid = qvtest::child<QTableView>(win.get(), "DBGridEh1");
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(q->TmrHide->isActive());
    EXPECT_EQ(openedId, wang);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), u"王磊"_s);

    // the timer closes the panel and empties the box
    QTest::keyClicks(box, u"A1"_s);
    EXPECT_TRUE(panel->isVisible());
    q->TmrHideTimer();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(count->text(), u"记录数：4"_s);
}

// The numbers' columns hold an 11-digit mobile, a desk number with its area code and
// a QQ number in the grid's font, and the drop-down holds every column beside its
// scroll bar.
TEST_F(Quick, NumberColumnsAreWideEnoughForTheirNumbers)
{
    add(u"王磊"_s, u"华夏商贸"_s, u"A1"_s, u"13912345678"_s, u"0571-88123456"_s, u"778812345"_s);
    open();
    waitLoaded(win->quickSearch());
    QTableView* grid = qvtest::child<QTableView>(win.get(), "DBGridEh1");
    QTest::keyClicks(qvtest::child<QLineEdit>(win.get(), "edtPY"), u"wl"_s);
    const QFontMetrics fm = grid->fontMetrics();
    using M = qv::quick::ListModel;
    struct Case {
        int column;
        QString text;
    };
    for (const Case& c : {Case{M::MOBILENO, u"13912345678"_s}, Case{M::CONTACTTEL, u"057188123456"_s},
                          Case{M::CONTACTTEL, u"0571-88123456"_s}, Case{M::CUSTOMQQ, u"1234567890"_s}}) {
        SCOPED_TRACE(c.text.toStdString());
        // the text, the cell's margins on both sides and the grid line
        EXPECT_GE(grid->columnWidth(c.column), fm.horizontalAdvance(c.text) + 2 * 3 + 1);
    }
    int shown = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            shown += grid->columnWidth(c);
    EXPECT_LE(shown + grid->verticalScrollBar()->sizeHint().width(),
              qvtest::child<QFrame>(win.get(), "PQuickAll")->width());
    win->resize(1280, 760);
    QCoreApplication::processEvents();
    qvtest::shot(win.get(), "quick_search");
}

TEST_F(Quick, EmptyDatabaseCountsNothingAndEnterOpensNothing)
{
    bool opened = false;
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor&) {
        opened = true;
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    win->quickSearch()->ReloadQuickList();
    EXPECT_EQ(qvtest::child<QLabel>(win.get(), "lblCount")->text(), u"记录数：0"_s);
    QLineEdit* box = qvtest::child<QLineEdit>(win.get(), "edtPY");
    QTest::keyClicks(box, u"x"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(qvtest::child<QTableView>(win.get(), "DBGridEh1"), Qt::Key_Return);
    win->quickSearch()->OpenQuickCustomer();
    EXPECT_FALSE(opened);
}

} // namespace
