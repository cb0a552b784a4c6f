// The customer editor as the screen pop opens it through the registry: a known
// caller, a new caller whose call row follows the saved customer, the docked
// recording pane driven by the call states, the offset of a further editor.
#include "TopLevels.h"
#include "../telephony/FakeCapture.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "Openers.h"
#include "RecordCall.h"
#include "Recorder.h"
#include "TopmostPause.h"
#include "WinMessages.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// Builds requests for the customer editor and sends them through the registered window openers, so
// the tests exercise the same entry as a real pop. call() fills the smallest incoming-call
// request, knownCall() adds caption, search text and recording pane, and pop() opens the result
// and hands back a guarded pointer. The tests then read the editor's widgets, the docked pane and
// the database row of the call. The openers, the default capture device and the clock are set
// outside the fixture object, so SetUp installs them before a window opens and TearDown deletes
// the editors before it takes openers and database away.
class PopOpener : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::registerWindowOpeners();
        // A new script for each test, so the count of opened captures starts afresh and belongs to
        // that test alone.
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    }
    void TearDown() override
    {
        qvtest::deleteTopLevels<TFEditPerson>();
        // The default device outlives the fixture; without this a later test would still get the
        // fake one.
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int customer(const QString& mobile, const QString& tel)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"老客户"_s;
        r.mobileNo = mobile;
        r.contactTel = tel;
        qv::customers::saveCustomer(db(), r);
        // saveCustomer writes the new id back into r, so it can be read only after the save.
        return r.customId;
    }
    QPointer<TFEditPerson> pop(const qv::OpenCustomerEditor& open)
    {
        // Null when the opener gave no editor or one of another class, and it turns null again
        // once the editor is destroyed; callers check it before use.
        return qobject_cast<TFEditPerson*>(qv::openWindow(open).editor.data());
    }
    static qv::OpenCustomerEditor call(const QString& number, int customId = -1)
    {
        // The default id of -1 stands for a caller with no customer record yet.
        qv::OpenCustomerEditor o{.customId = customId};
        o.incall = qv::OpenCustomerEditor::IncomingCall{.number = number};
        return o;
    }
    qv::OpenCustomerEditor knownCall(int id) const
    {
        qv::OpenCustomerEditor o = call(u"057188001235"_s, id);
        o.caption = u"来电显示客户信息"_s;
        // The search text is the number without its area code: 057188001235 is 0571 followed by
        // 88001235. The editor looks for this shorter form in the stored telephone field.
        o.incall->search = u"88001235"_s;
        o.incall->recording = qv::OpenRecordingPane{.incall = u"057188001235"_s,
                                                    .fromTo = u"座机来电"_s,
                                                    .postCode = u"0571"_s,
                                                    .telNo = u"88001235"_s};
        return o;
    }

    std::shared_ptr<qvtest::FakeCaptureScript> script;
};

// pointSize() is -1 for a font sized in pixels, so such a font fails here even if it looks the
// same size.
bool bold11(const QWidget* w) { return w->font().bold() && w->font().pointSize() == 11; }

} // namespace

TEST_F(PopOpener, AKnownCallerWithTheRecordingPaneDocked)
{
    // The calling number is the second of two in the field, so the selection checked below must
    // come from a search and not from the start of the text.
    const int id = customer(u"13911112222"_s, u"0571-88001234 88001235"_s);
    auto w = pop(knownCall(id));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w->windowTitle(), u"来电显示客户信息"_s);
    EXPECT_EQ(w->customId(), id);
    EXPECT_EQ(w->property("incallNum").toString(), u"057188001235"_s);
    EXPECT_TRUE(qv::ui::inTopmostLayer(w));
    // A desk number came in, so the telephone and name fields are emphasised while the mobile
    // label stays plain.
    EXPECT_TRUE(bold11(qvtest::child<QLabel>(w, "lblTel")) && bold11(qvtest::child<QLineEdit>(w, "DBE_tel")));
    EXPECT_FALSE(qvtest::child<QLabel>(w, "lblMobileNo")->font().bold());
    EXPECT_TRUE(bold11(qvtest::child<QLabel>(w, "lblName")) && bold11(qvtest::child<QLineEdit>(w, "DBE_name")));
    EXPECT_EQ(w->focusWidget(), qvtest::child<QLineEdit>(w, "DBE_tel"));
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_tel")->selectedText(), u"88001235"_s);

    // the call's row belongs to the customer; the pane sits in the recording area
    auto* pane = qvtest::child<QWidget>(w, "tbwinRec")->findChild<TFRecordCall*>();
    ASSERT_TRUE(pane);
    EXPECT_EQ(FRecordCall.data(), pane);
    EXPECT_TRUE(qvtest::child<QWidget>(w, "PRecord")->isVisible());
    // No recording has been started, yet the row is already there: opening the pane writes it,
    // with incall, fromTo, postCode and telNo in userDefField1 to 4.
    QSqlQuery q = qv::db::run(db(), u"select customId, userDefField1, userDefField2, userDefField3, userDefField4 "
                                    u"from s_telRecord where TelRecordID = ?"_s,
                              {pane->telRecordId()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), id);
    EXPECT_EQ(q.value(1).toString(), u"057188001235"_s);
    EXPECT_EQ(q.value(2).toString(), u"座机来电"_s);
    EXPECT_EQ(q.value(3).toString(), u"0571"_s);
    EXPECT_EQ(q.value(4).toString(), u"88001235"_s);
    // the lower pages give the pane its height and end 6 pixels above it
    QCoreApplication::processEvents();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A tab widget at y 0
    // with height 300 has bottom 299, and the pane must then start at 299 + 1 + 6 = 306.
    EXPECT_EQ(qvtest::child<QTabWidget>(w, "pgcOther")->geometry().bottom() + 1 + 6, qvtest::child<QWidget>(w, "PRecord")->geometry().top());
    EXPECT_GE(qvtest::child<QWidget>(w, "PRecord")->height(), pane->minimumSizeHint().height());

    // closing frees the editor and its pane, and forgets the number
    QPointer<TFRecordCall> paneAlive(pane);
    w->close();
    // Delete-on-close only posts the deletion, so the editor still exists here and can be asked
    // for its number.
    EXPECT_TRUE(w->getIncallNum().isEmpty());
    // No event loop runs in the test, so the posted deletion is delivered by naming its event
    // type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(paneAlive.isNull());
    EXPECT_EQ(FEditPerson, nullptr);
}

TEST_F(PopOpener, CallStatesStartAndStopTheRecordingOnlyThroughEnabledButtons)
{
    auto w = pop(knownCall(customer({}, u"88001235"_s)));
    ASSERT_TRUE(w);
    auto* pane = qvtest::child<QWidget>(w, "tbwinRec")->findChild<TFRecordCall*>();
    ASSERT_TRUE(pane);
    pane->recorder()->setPollInterval(2);
    const auto deliver = [&](int message) {
        // The message is queued as in the program, then delivered at once, so the pane's state can
        // be checked right after deliver() returns.
        qv::postMessage(w, message);
        QCoreApplication::sendPostedEvents(w);
    };
    struct Case {
        const char* what;
        int message;
        bool recording;
    };
    // Each row starts from the state the previous one left, so their order matters. The recording
    // goes on, on, off, off, on, off: it begins twice, which is the count of opened captures
    // checked at the end.
    const Case cases[] = {
        {"off hook", qv::WM_TEL_OFFHOOK, true},
        {"connected again while recording: 开始录音 is disabled", qv::WM_FWT_CONNECTED, true},
        {"on hook", qv::WM_TEL_ONHOOK, false},
        {"hung up after the stop: 停止 is disabled", qv::WM_DIAL_HANGUP, false},
        {"wireless desk phone connected", qv::WM_FWT_CONNECTED, true},
        {"hung up", qv::WM_DIAL_HANGUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deliver(c.message);
        EXPECT_EQ(pane->isRecording(), c.recording);
        EXPECT_EQ(qvtest::child<QPushButton>(pane, "btnRecord")->isEnabled(), !c.recording);
        EXPECT_EQ(qvtest::child<QPushButton>(pane, "btnStop")->isEnabled(), c.recording);
    }
    EXPECT_EQ(script->opened.load(), 2); // two recordings, none begun again
}

TEST_F(PopOpener, ANewCallersRecordTakesTheNumberAndItsCallRow)
{
    qv::OpenCustomerEditor o = call(u"13700000000"_s);
    o.nodeId = 1;
    o.incall->mobile = true;
    o.incall->newCaller = true;
    o.incall->mobileNo = u"13700000000"_s;
    o.incall->mobileType = u"移动"_s;
    o.incall->mobileChanged = true;
    o.incall->mobile2City = u"13700000000"_s;
    o.incall->recording =
        qv::OpenRecordingPane{.incall = u"13700000000"_s, .fromTo = u"手机来电"_s, .mobileNo = u"13700000000"_s};
    auto w = pop(o);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), u"新来电添加客户"_s);
    EXPECT_EQ(w->editMode(), u"ADD"_s);
    EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_append")->isVisible());
    EXPECT_EQ(qvtest::child<TDirTreeBox>(w, "E_className")->text(), u"我的朋友"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_mobilenum")->text(), u"13700000000"_s);
    EXPECT_EQ(w->currentRecord().mobileType, u"移动"_s);
    EXPECT_TRUE(bold11(qvtest::child<QLabel>(w, "lblMobileNo")) && bold11(qvtest::child<QLineEdit>(w, "DBE_mobilenum")));
    EXPECT_FALSE(qvtest::child<QLabel>(w, "lblName")->font().bold());
    EXPECT_TRUE(qv::ui::inTopmostLayer(w));
    auto* pane = qvtest::child<QWidget>(w, "tbwinRec")->findChild<TFRecordCall*>();
    ASSERT_TRUE(pane);
    // Queries anew at each call, so the same lambda shows the row's owner before and after the
    // save.
    const auto owner = [&] {
        return qv::db::scalar(db(), u"select customId from s_telRecord where TelRecordID = ?"_s, {pane->telRecordId()})
            .toInt();
    };
    EXPECT_EQ(owner(), -1);

    qvtest::child<QLineEdit>(w, "DBE_name")->setText(u"新客户"_s);
    // click() runs the save before it returns, so the box must be announced first.
    boxes->expect(); // 保存完成！
    qvtest::child<QPushButton>(w, "BB_save")->click();
    // Without this, a save that stored nothing could leave both sides of the next comparison at -1
    // and still pass.
    ASSERT_GT(w->customId(), 0);
    EXPECT_EQ(owner(), w->customId());
}

TEST_F(PopOpener, ANewCallerGoesIntoTheDefaultDirectoryOrIsAskedForOne)
{
    struct Case {
        const char* what;
        int nodeId;             // passed by the caller, or -1
        const char* nodeIdIni;  // the default directory file, or none
        QString shown;
    };
    // A directory passed by the caller wins over the file: the last row passes 1 and opens there
    // although the file says 999. With -1 the file decides, and 999, which matches no directory,
    // ends in the same prompt as no file.
    const Case cases[] = {
        {"the default directory of nodeid.ini", -1, "1\r\n", u"我的朋友"_s},
        {"no default directory", -1, nullptr, u"请选择目录"_s},
        {"a default naming no directory", -1, "999\r\n", u"请选择目录"_s},
        {"the caller's directory first", 1, "999\r\n", u"我的朋友"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row wrote; the row without a file depends on it. A missing file
        // is no error here.
        QFile::remove(path(u"nodeid.ini"_s));
        if (c.nodeIdIni) {
            // The file object ends with this block, which flushes and closes it before the editor
            // opens.
            QFile f(path(u"nodeid.ini"_s));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.nodeIdIni);
        }
        qv::OpenCustomerEditor o = call(u"88001234"_s);
        o.incall->newCaller = true;
        o.nodeId = c.nodeId;
        auto w = pop(o);
        ASSERT_TRUE(w);
        EXPECT_EQ(qvtest::child<TDirTreeBox>(w, "E_className")->text(), c.shown);
        EXPECT_TRUE(bold11(qvtest::child<QLabel>(w, "lblTel")));
        EXPECT_TRUE(qv::ui::inTopmostLayer(w)); // an incoming call's editor stays on top
        EXPECT_FALSE(w->isModal());
        // Deleted directly, so the next row opens with no earlier editor on screen.
        delete w.data();
    }
}

TEST_F(PopOpener, AFurtherEditorOpensOffsetFromWhereItWouldOpen)
{
    const int id = customer(u"13911112222"_s, {});
    auto first = pop(call(u"13911112222"_s, id));
    // Same customer but another number, ending in 3 instead of 2, so this is a second call and not
    // a repeat of the first.
    qv::OpenCustomerEditor further = call(u"13911112223"_s, id);
    further.incall->popOffset = true;
    auto second = pop(further);
    ASSERT_TRUE(first && second);
    // 40 pixels right and 20 down: a first editor at (100, 80) puts the second at (140, 100).
    EXPECT_EQ(second->pos(), first->pos() + QPoint(40, 20));
    // The global pointer follows the editor opened last, while the first one stays open.
    EXPECT_EQ(FEditPerson, second.data());
}
