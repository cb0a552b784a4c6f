// The dialing window opened by the customer list and the customer editor through the
// opener registry, and its modal result handed back to them.
#include "../telephony/FakeCapture.h"
#include "../telephony/FakeDialServices.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DialUp.h"
#include "EditPerson.h"
#include "GridKit.h"
#include "Openers.h"
#include "Recorder.h"
#include "SearchPerson.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Opens the real dialing window from its two callers with the device, the recorder's capture and
// the pauses replaced. What would have gone to the modem is collected in dev.sent, which the tests
// read.
class DialOpeners : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::registerWindowOpeners();
        qv::tel::setDefaultCaptureDevice(
            qvtest::fakeCaptureDevice(std::make_shared<qvtest::FakeCaptureScript>()));
        TFDialUp::setPause([](int) {});
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
        a = add(u"赵六"_s, u"13800138000"_s);
        b = add(u"钱七"_s, u"13900139000"_s);
    }
    void TearDown() override
    {
        // The pause, the capture device and the openers are shared by the whole program, so they
        // are put back for the tests that follow.
        TFDialUp::setPause(nullptr);
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    int add(const QString& name, const QString& mobile)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.mobileNo = mobile;
        qv::customers::saveCustomer(dm->ADOConn(), r);
        // The id is read from the record after the save, which fills it in.
        return r.customId;
    }
    // Runs the next dialing window that opens: optionally dials, then closes it.
    void whenTheDialingWindowOpens(bool dial)
    {
        // Call this before the action that opens the window: the action blocks, and the single
        // shot then fires inside the window's own event loop. It works for one opening only, so
        // each one needs a new call.
        QTimer::singleShot(0, [this, dial] {
            auto* w = qobject_cast<TFDialUp*>(QApplication::activeModalWidget());
            ASSERT_TRUE(w) << "no dialing window";
            seen = w;
            // Read while the window is open, since it may be gone once the caller has returned.
            changeable = qvtest::child<QPushButton>(w, "BB_changeNode")->isEnabled();
            if (dial) {
                qvtest::child<QPushButton>(w, "BB_mobileDial")->click();
                qvtest::child<QPushButton>(w, "BB_hangUp")->click();
            }
            w->close();
        });
    }

    qvtest::FakeDialServices dev;
    int a = 0, b = 0;
    QPointer<TFDialUp> seen;
    bool changeable = false;
};

} // namespace

TEST_F(DialOpeners, CustomerListDialsTheCurrentCustomerAndMovesOn)
{
    TFSearchPerson list;
    list.show();
    ASSERT_TRUE(qvtest::child<QAction>(&list, "N_dial")->isEnabled());
    const int rowA = list.model()->findRow(a);
    ASSERT_GE(rowA, 0);
    list.grid()->setCurrentRow(rowA, true);
    // The row after the customer decides what a dial should do. If there is none, the value is not
    // positive, and the test expects the end message instead of a move.
    const int other = list.model()->value(rowA + 1, u"CustomId"_s).toInt();

    // closed without a dial: the list stays on the customer
    whenTheDialingWindowOpens(false);
    qvtest::child<QAction>(&list, "N_dial")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(changeable); // the list lets the dialing window change the directory
    EXPECT_EQ(list.model()->value(list.grid()->currentRow(), u"CustomId"_s).toInt(), a);
    // Nothing was sent in the first round, so the first entry checked below belongs to the second
    // one.
    EXPECT_TRUE(dev.sent.isEmpty());

    // a dial moves it to the next customer (the last one says so and stays)
    if (other <= 0)
        boxes->expect();
    whenTheDialingWindowOpens(true);
    qvtest::child<QAction>(&list, "N_dial")->trigger();
    EXPECT_EQ(dev.sent.value(0), u"mobile:ATDT13800138000;\r"_s);
    if (other > 0) {
        EXPECT_EQ(list.model()->value(list.grid()->currentRow(), u"CustomId"_s).toInt(), other);
    } else {
        EXPECT_TRUE(boxes->saw(u"已经到结尾了"_s));
    }
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select MyInt2 from S_CustomInfo where CustomId = ?"_s, {a}).toInt(), 0);
}

TEST_F(DialOpeners, EditorDialButtonOpensTheDialingWindow)
{
    // A QPointer because the editor might delete itself. It would then be null, and the delete at
    // the end does nothing.
    QPointer<TFEditPerson> e = new TFEditPerson;
    e->EditState(QString::number(b));
    e->show();
    ASSERT_TRUE(qvtest::child<QPushButton>(e, "BB_dial")->isEnabled());
    whenTheDialingWindowOpens(true);
    qvtest::child<QPushButton>(e, "BB_dial")->click();
    // Either outcome is accepted for the dialing window, destroyed or only hidden, as long as it
    // is no longer on screen.
    ASSERT_TRUE(seen.isNull() || !seen->isVisible());
    // Unlike the list, the editor opens the dialing window with the directory button disabled.
    EXPECT_FALSE(changeable);
    EXPECT_EQ(dev.sent.value(0), u"mobile:ATDT13900139000;\r"_s);
    delete e.data();
}
