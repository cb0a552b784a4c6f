// The customer editor opened for an incoming call: staying on top while it opens
// other windows, the number and the name standing out, a new caller's record with
// the number filled in and its earlier calls re-filed, and closing.
#include "SmsOpenings.h"
#include "SalesOpenings.h"
#include "FinanceOpenings.h"
#include "TopLevels.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "TopmostPause.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;
using qv::ui::inTopmostLayer;
using qv::ui::isStayOnTop;

namespace {

// Drives a TFEditPerson kept on top of other windows and compares its place in the topmost layer
// before, during and after each action. SetUp replaces the window openers with recorders that
// return at once, so no real window appears for them. Each recorder logs the window's class name
// and, at that moment, whether the editor in current is topmost. popKnown sets current, so it has
// to run before a button that reaches a recorder is clicked. The remaining tests use the same
// database to check emphasis, focus, the saving of a new caller and closing.
class PopEditor : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Pins the clock, so nothing the editor takes from qv::Clock differs between runs.
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        // a modal window, done when its opener returns
        record<qv::OpenSendOneSms>();
        record<qv::OpenCallList>();
        record<qv::OpenSentSms>();
        record<qv::OpenReceivedSms>();
        record<qv::OpenSaleEntry>();
        record<qv::OpenSaleList>();
        record<qv::OpenCardLog>();
        record<qv::OpenOwnFields>();
        record<qv::OpenCompanyPicker>();
        record<qv::OpenCustomerTypes>();
        record<qv::OpenPrintExpress>();
        // the built ones open through their typed openings
        qv::registerOpener<qv::OpenContactRecord>([this](QWidget*, const qv::OpenContactRecord&) {
            seen(QLatin1StringView(qv::OpenContactRecord::window));
            return false;
        });
        qv::registerOpener<qv::OpenSpecialReminder>([this](QWidget*, const qv::OpenSpecialReminder&) {
            seen(QLatin1StringView(qv::OpenSpecialReminder::window));
            return false;
        });
        qv::registerOpener<qv::OpenMemo>([this](QWidget*, const qv::OpenMemo&) {
            seen(QLatin1StringView(qv::OpenMemo::window));
            return false;
        });
        qv::registerOpener<qv::OpenPerpetualCalendar>([this](QWidget*, const qv::OpenPerpetualCalendar&) {
            seen(QLatin1StringView(qv::OpenPerpetualCalendar::window));
            return qv::OpenPerpetualCalendar::Result{};
        });
        qv::registerOpener<qv::OpenDialer>([this](QWidget*, const qv::OpenDialer&) {
            seen(QLatin1StringView(qv::OpenDialer::window));
            return qv::OpenDialer::Result{};
        });
    }
    // Registers a recorder for an opening whose result can be default-made. Returning straight
    // away stands for a modal window that has already been closed.
    template <class Open>
    void record()
    {
        qv::registerOpener<Open>([this](QWidget*, const Open&) {
            seen(QLatin1StringView(Open::window));
            // An opening with a void Result gets no return statement, so the lambda's deduced
            // return type fits both kinds.
            if constexpr (!std::is_void_v<typename Open::Result>)
                return typename Open::Result{};
        });
    }
    // Appends to both lists in step, so entry n of each describes the same opening.
    void seen(const QString& cls)
    {
        opened << cls;
        // Read inside the opener, that is, while the editor is still waiting for the window.
        // Reading it after the click would show only the final state.
        topmostWhileOpen << inTopmostLayer(current);
    }
    void TearDown() override
    {
        // Editors left over from a failed assertion go first, while the database is still there.
        // The openers are cleared next because their lambdas hold this fixture.
        qvtest::deleteTopLevels<TFEditPerson>();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Saves a customer in directory 1 and returns the id that saveCustomer leaves in the record.
    int customer(const QString& mobile, const QString& tel, const QString& company = {})
    {
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"王五"_s;
        r.mobileNo = mobile;
        r.contactTel = tel;
        r.customCompany = company;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    // A known caller's editor, shown and on top as the screen pop shows it.
    QPointer<TFEditPerson> popKnown(int id)
    {
        // A QPointer, because a closed editor is freed later by the event loop and the tests must
        // be able to see that.
        QPointer<TFEditPerson> w = new TFEditPerson;
        w->EditState(QString::number(id));
        // Set before show, so the window first appears already in the topmost layer.
        qv::ui::setStayOnTop(w, true);
        w->show();
        current = w;
        return w;
    }

    // Turns null by itself when a test deletes the editor.
    QPointer<TFEditPerson> current; // the editor whose actions run
    QStringList opened;
    QList<bool> topmostWhileOpen;
};

bool bold11(const QWidget* w) { return w->font().bold() && w->font().pointSize() == 11; }

} // namespace

TEST_F(PopEditor, ActionsLeaveAndReturnToTheTopmostLayerAsTheirKindSays)
{
    // Back leaves the layer while the window is open and returns afterwards. Out leaves and stays
    // out, but keeps its stay-on-top mark. Normal loses the mark as well. Unchanged stays topmost
    // throughout.
    enum After { Back, Out, Normal, Unchanged };
    struct Case {
        const char* what;
        std::function<void(TFEditPerson*)> act;
        const char16_t* window;
        After after;
    };
    // Builds the action for a table row. The lambda keeps only the pointer to the name, which is
    // fine for string literals.
    const auto click = [](const char* name) {
        return [name](TFEditPerson* w) { qvtest::pagedChild<QPushButton>(w, name)->click(); };
    };
    // a button of a lower page, clicked on its page
    const auto clickOn = [](int page, const char* name) {
        return [page, name](TFEditPerson* w) {
            qvtest::pagedChild<QTabWidget>(w, "pgcOther")->setCurrentIndex(page);
            qvtest::pagedChild<QPushButton>(w, name)->click();
        };
    };
    const Case cases[] = {
        {"短信(&M)", click("BB_sms"), u"TFSendOneSms", Out},
        {"来去电次数", click("BB_telCount"), u"TFSearchTel", Out},
        {"已发短信", click("BB_sentSms"), u"TFLogQry", Back},
        {"已收短信", click("BB_recvSms"), u"TFRecieveSms", Back},
        {"添加跟踪记录", click("BB_addHis"), u"TFEditHis", Back},
        {"添加特别提醒", clickOn(1, "BB_addNotice"), u"TFEditSNotice", Back},
        {"添加备忘记事", clickOn(2, "BB_addRemark"), u"TFEditSRemark", Back},
        {"销售登记(F9)", click("BB_saleAdd"), u"TFEditGoodsSale", Back},
        {"销售记录", click("BB_saleList"), u"TFManGoodsSale", Back},
        {"日志", click("BB_cardLog"), u"TFCardLogQuery", Back},
        {"自定义字段设置", click("BB_myDefSetup"), u"TFMyDefSetup", Back},
        {"万年历", click("BB_cnCal"), u"TFCnCal", Normal},
        {"单位列表", click("BB_companyList"), u"TFSearchCompany", Normal},
        {"客户类型",
         [](TFEditPerson* w) { QTest::mouseClick(qvtest::pagedChild<QLabel>(w, "lblCustomType"), Qt::LeftButton); },
         u"TFManType", Normal},
        {"拨号", click("BB_dial"), u"TFDialUp", Unchanged},
        {"打印快递单", click("BB_express"), u"TFPrintExpress", Unchanged},
    };
    const int id = customer(u"13911112222"_s, u"88001234"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        topmostWhileOpen.clear();
        // A new editor for each case, since Out and Normal would otherwise carry over into the
        // next one.
        auto w = popKnown(id);
        // Kept to show that changing layers neither moves nor resizes the window.
        const QRect where = w->geometry();
        ASSERT_TRUE(inTopmostLayer(w));
        c.act(w);
        // Exactly one opening is required, which also makes first() below valid.
        ASSERT_EQ(opened, QStringList{QString::fromUtf16(c.window)});
        // Traced for three rows: 已发短信 gives false here, then topmost again with the mark kept. 万年历
        // gives false, then not topmost and no mark. 拨号 gives true and changes nothing.
        EXPECT_EQ(topmostWhileOpen.first(), c.after == Unchanged);
        EXPECT_EQ(inTopmostLayer(w), c.after == Back || c.after == Unchanged);
        EXPECT_EQ(isStayOnTop(w), c.after != Normal);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), where);
        delete w.data();
    }
}

TEST_F(PopEditor, LeftOutByTheSmsWindowItGoesBackWithTheNextReturningAction)
{
    auto w = popKnown(customer(u"13911112222"_s, {}));
    qvtest::pagedChild<QPushButton>(w, "BB_sms")->click();
    EXPECT_FALSE(inTopmostLayer(w));
    // The mark survived the SMS window, so this returning action brings the editor back although
    // it was already out when the action began.
    qvtest::pagedChild<QPushButton>(w, "BB_sentSms")->click();
    EXPECT_TRUE(inTopmostLayer(w));
    // turned normal, it stays where it is whatever opens later
    qvtest::pagedChild<QPushButton>(w, "BB_cnCal")->click();
    qvtest::pagedChild<QPushButton>(w, "BB_sentSms")->click();
    // Four openings: SMS, sent SMS, calendar, sent SMS. The second is false because the SMS window
    // had left the editor out, the last because the calendar had turned it normal.
    EXPECT_EQ(topmostWhileOpen, (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(inTopmostLayer(w));
}

TEST_F(PopEditor, AnEditorOfTheSameCompanyKeepsItOutOfTheTopmostLayerWhileOpen)
{
    auto w = popKnown(customer(u"13911112222"_s, {}, u"来电公司"_s));
    qvtest::pagedChild<QTabWidget>(w, "pgcOther")->setCurrentIndex(4);
    qvtest::pagedChild<QPushButton>(w, "BB_addSame")->click();
    TFEditPerson* other = nullptr;
    // This editor does not come through a recorder, so it is looked for among the visible
    // top-level windows, leaving out w itself.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TFEditPerson*>(t); e && e != w && e->isVisible())
            other = e;
    ASSERT_TRUE(other);
    EXPECT_FALSE(inTopmostLayer(w));
    // Unlike the modal windows, the other editor stays open after the click, so the return to the
    // layer hangs on its closing.
    other->close();
    EXPECT_TRUE(inTopmostLayer(w));

    // the editor going away while another one of the company is still open
    qvtest::pagedChild<QPushButton>(w, "BB_addSame")->click();
    EXPECT_FALSE(inTopmostLayer(w));
    // Nothing is compared after this. The step passes if the first editor can go while the other
    // one remains, with no later use of the deleted one.
    delete w.data();
    // No event loop runs in the test, so deferred deletes have to be asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PopEditor, TheNumberThatRangStandsOut)
{
    for (bool mobile : {true, false}) {
        SCOPED_TRACE(mobile ? "mobile" : "desk phone");
        QPointer<TFEditPerson> w = new TFEditPerson;
        // True marks the mobile label and field, false the telephone pair.
        w->emphasizeIncallNumber(mobile);
        QLabel* label = mobile ? qvtest::pagedChild<QLabel>(w, "lblMobileNo") : qvtest::pagedChild<QLabel>(w, "lblTel");
        EXPECT_TRUE(bold11(label));
        EXPECT_TRUE(bold11(mobile ? qvtest::pagedChild<QLineEdit>(w, "DBE_mobilenum") : qvtest::pagedChild<QLineEdit>(w, "DBE_tel")));
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignLeft));
        // The other number's field and the name must stay plain, or the number that rang would not
        // stand out.
        EXPECT_FALSE((mobile ? qvtest::pagedChild<QLineEdit>(w, "DBE_tel") : qvtest::pagedChild<QLineEdit>(w, "DBE_mobilenum"))->font().bold());
        EXPECT_FALSE(qvtest::pagedChild<QLabel>(w, "lblName")->font().bold());
        delete w.data();
    }
}

TEST_F(PopEditor, AKnownCallersFocusWaitsAtTheNumber)
{
    // searched is the number that rang. A selectionStart of -1 is what QLineEdit reports when
    // nothing is selected.
    struct Case {
        const char* what;
        QString mobile, tel, searched;
        bool mobileFocused;
        QString selected;
        int selectionStart;
    };
    // In the second row the telephone text has 8 digits, a blank and "0571-", so 88001235 starts
    // at 8 + 1 + 5 = 14. A number in neither field leaves the focus at the telephone with nothing
    // selected.
    const Case cases[] = {
        {"the mobile number", u"13911112222"_s, u"88001234"_s, u"13911112222"_s, true, {}, -1},
        {"the second desk number", u"13911112222"_s, u"88001234 0571-88001235"_s, u"88001235"_s, false,
         u"88001235"_s, 14},
        {"a number in neither field", {}, u"88001234"_s, u"66660000"_s, false, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = popKnown(customer(c.mobile, c.tel));
        w->showKnownCaller(c.searched);
        EXPECT_TRUE(bold11(qvtest::pagedChild<QLabel>(w, "lblName")));
        EXPECT_TRUE(bold11(qvtest::pagedChild<QLineEdit>(w, "DBE_name")));
        // focusWidget() gives the window's own focus child, so the check does not need the window
        // to be active.
        EXPECT_EQ(w->focusWidget(), c.mobileFocused ? qvtest::pagedChild<QLineEdit>(w, "DBE_mobilenum") : qvtest::pagedChild<QLineEdit>(w, "DBE_tel"));
        if (!c.mobileFocused) {
            EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_tel")->selectedText(), c.selected);
            EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_tel")->selectionStart(), c.selectionStart);
        }
        delete w.data();
    }
}

// The call came in before the customer existed: its row waits with customer id -1
// and belongs to the customer once the new record is saved.
TEST_F(PopEditor, ANewCallersSavedRecordGetsTheCallsOfItsNumber)
{
    // fields is what gets filled into the new record, and matchColumn is the s_telRecord column
    // that holds the number of the waiting call.
    struct Case {
        const char* what;
        QVariantMap fields;
        bool tel, mobile;
        const char* matchColumn;
        QString matching, other;
    };
    // The desk phone is filled in as 057188001234 with area code 0571, while its call is stored as
    // 88001234, so the match is made without the area code. The other numbers differ only in their
    // last digits and must not be taken along.
    const Case cases[] = {
        {"mobile", {{u"MobileNo"_s, u"13700000000"_s}, {u"MobileType"_s, u"移动"_s}}, false, true, "userDefField5",
         u"13700000000"_s, u"13700000001"_s},
        {"desk phone", {{u"ContactTel"_s, u"057188001234"_s}, {u"userDefField3"_s, u"0571"_s}}, true, false,
         "userDefField4", u"88001234"_s, u"88001299"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one database, so calls from the case before are removed.
        qv::db::run(db(), u"delete from s_telRecord"_s);
        for (const QString& n : {c.matching, c.other})
            qv::db::run(db(), u"insert into s_telRecord (customId, %1) values (-1, ?)"_s.arg(QLatin1StringView(c.matchColumn)),
                        {n});
        QPointer<TFEditPerson> w = new TFEditPerson;
        w->setDirectory(1);
        // The new record is begun first and then preset with the caller's data, in the directory
        // chosen just before.
        w->BB_appendClick();
        qvtest::pagedChild<QPushButton>(w, "BB_append")->setVisible(false);
        w->presetNewCaller(c.fields, c.tel, c.mobile, {});
        w->show();
        // The type is given only for the mobile case; a desk phone leaves it empty.
        EXPECT_EQ(w->currentRecord().mobileType, c.mobile ? u"移动"_s : QString());
        // Announced before the click, because the message comes up during the save.
        boxes->expect(); // 保存完成！
        qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
        // Without a real id the comparison with the call's owner would prove nothing.
        ASSERT_GT(w->customId(), 0);
        // The column name goes into the SQL text, since only values can be bound.
        const auto owner = [&](const QString& n) {
            return qv::db::scalar(db(), u"select customId from s_telRecord where %1 = ?"_s.arg(QLatin1StringView(c.matchColumn)),
                                  {n})
                .toInt();
        };
        EXPECT_EQ(owner(c.matching), w->customId());
        EXPECT_EQ(owner(c.other), -1);
        delete w.data();
    }
}

TEST_F(PopEditor, EveryWayOfClosingClearsTheIncomingNumber)
{
    struct Case {
        const char* what;
        std::function<void(TFEditPerson*)> close;
    };
    const Case cases[] = {
        {"关闭(&X)", [](TFEditPerson* w) { qvtest::pagedChild<QPushButton>(w, "BB_close")->click(); }},
        {"the window's close", [](TFEditPerson* w) { w->close(); }},
        {"Escape",
         [](TFEditPerson* w) {
             // Sent straight to the window, so no keyboard focus is needed. sendEvent returns
             // after delivery, so the event can live on the stack.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w, &esc);
         }},
    };
    const int id = customer(u"13911112222"_s, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = popKnown(id);
        w->setIncallNum(u"13911112222"_s);
        // Created without a parent. Docking hands it to the editor, and the last check shows that
        // it is freed with it.
        auto* pane = new QWidget;
        w->dockRecordingPane(pane);
        QPointer<QWidget> paneAlive(pane);
        EXPECT_EQ(w->property("incallNum").toString(), u"13911112222"_s);
        c.close(w);
        // Closing only hides the editor at first, so its members can still be read here.
        ASSERT_TRUE(w); // freed once the event loop runs again
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->getIncallNum().isEmpty());
        EXPECT_TRUE(w->property("incallNum").toString().isEmpty());
        // Runs the delete that closing had put off, after which both pointers must be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(paneAlive.isNull());
    }
}
