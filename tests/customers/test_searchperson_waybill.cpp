// The customer list's waybill command: the current customer to a new waybill
// window by name, or back to the waybill window that opened the list as a picker.
#include "CustomerOpeners.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "Openings.h"
#include "SearchPerson.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "../fixtures/CustomerGenerator.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sends the list's current customer to a waybill in both ways the command knows. In the first test
// the list stands alone and the customer's fields go out as named arguments to a fake waybill
// opener. In the second the list runs as a modal picker, and the same command must end it and
// return the customer to the caller. The single customer is inserted before a list is built, and
// the openers are cleared afterwards because they are process-wide.
class SearchPersonWaybillTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qvfixture::insertCustomer(dm->ADOConn(), {{u"nodeId"_s, 1}, {u"CustomName"_s, u"王五"_s},
                                                  {u"CustomProvince"_s, u"广东"_s}, {u"CustomCity"_s, u"深圳"_s},
                                                  {u"CompanyAddress"_s, u"深南路5号"_s}, {u"mobileNo"_s, u"13700000000"_s}});
        TFSearchPerson::resetSelectedNode();
    }
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
};

TEST_F(SearchPersonWaybillTest, TheCurrentCustomerGoesToANewWaybillByName)
{
    QVariantMap given;
    qvtest::fakeOpening<qv::OpenPrintExpress>([&given](QWidget*, const QVariantMap& args) {
        given = args;
    });
    TFSearchPerson list;
    auto* waybill = list.findChild<QAction*>(u"N_printExpress"_s);
    ASSERT_TRUE(waybill);
    EXPECT_TRUE(waybill->isEnabled());
    // The row stays in the list but none is current. The command is therefore still enabled and
    // has to answer with a message, without calling the opener.
    list.grid()->view()->setCurrentIndex({}); // no current customer
    boxes->expect();
    waybill->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"请先选择客户。"_s});
    EXPECT_TRUE(given.isEmpty());
    list.grid()->setCurrentRow(0);
    waybill->trigger();
    EXPECT_EQ(given.value(u"customName"_s).toString(), u"王五"_s);
    // The waybill's destination is filled from the customer's city and not from the address.
    EXPECT_EQ(given.value(u"destination"_s).toString(), u"深圳"_s);
    EXPECT_EQ(given.value(u"customProvince"_s).toString(), u"广东"_s);
    EXPECT_EQ(given.value(u"companyAddress"_s).toString(), u"深南路5号"_s);
    EXPECT_EQ(given.value(u"mobileNo"_s).toString(), u"13700000000"_s);
}

TEST_F(SearchPersonWaybillTest, OpenedByTheWaybillTheCustomerGoesBackToIt)
{
    // The real openers are registered first, so openWindow below brings up the real list; the
    // waybill opener is then set to fail the test if it is called.
    qv::customers::registerCustomerOpeners();
    qvtest::fakeOpening<qv::OpenPrintExpress>([](QWidget*, const QVariantMap&) {
        ADD_FAILURE() << "a second waybill window";
    });
    // Scheduled before openWindow, which blocks in the dialog's own event loop. The timer fires
    // inside that loop, when the list is the active modal window.
    QTimer::singleShot(0, [] {
        auto* list = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
        ASSERT_TRUE(list);
        list->grid()->setCurrentRow(0);
        list->findChild<QAction*>(u"N_printExpress"_s)->trigger();
    });
    const auto r = qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer});
    // An empty result would mean the list closed without a choice, so this is checked before the
    // value is read.
    ASSERT_TRUE(r.picked);
    EXPECT_EQ(r.picked->name, u"王五"_s);
    EXPECT_EQ(r.picked->city, u"深圳"_s);
}

} // namespace
