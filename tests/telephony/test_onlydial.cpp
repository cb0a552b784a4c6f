// The number grab and the single-number dialing window on scripted devices: the text
// of the window in front, the messages, the chooser, the customer who has the number,
// the dial through each device kind with its call record, and "新增客户(&S)".
#include "DatabaseTest.h"
#include "FakeCapture.h"
#include "FakeDialServices.h"
#include "FakeKeySender.h"
#include "TopLevels.h"

#include "CallRecording.h"
#include "Changes.h"
#include "DialDevices.h"
#include "DialSetup.h"
#include "NumberGrab.h"
#include "OnlyDial.h"
#include "Recorder.h"
#include "SelectCallNo.h"
#include "TelephonyOpeners.h"

#include "Clock.h"
#include "Db.h"
#include "KeySender.h"
#include "Openings.h"
#include "WinMessages.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// The clock stands still at this moment, so call times and lengths change only when a test
// advances it.
const QDateTime kOnlyDialStart(QDate(2024, 3, 5), QTime(9, 7, 2));

// Runs the grab and the dialing window against fakes. The text comes from `foreign` through the
// fake key sender, commands to the devices are read back from `dev`, and requests for the customer
// editor are collected in `editors`. Tests of the grab go through grab(); tests of the window
// itself open it directly with openOnly().
class NumberGrabTest : public qvtest::DatabaseTest {
protected:
    // The base runs first because the later steps use its folder. The defaults, openers and clock
    // set here reach beyond this object, so whatever is added must also be undone in TearDown.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The tests expect known area codes and city names, so the shipped table is put into the
        // test's own folder.
        QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s, path(u"city.xml"_s));
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        // Pauses between dial steps become one round of event handling, so no test waits in real
        // time.
        qv::tel::setDialPause([](int) { QCoreApplication::processEvents(); });
        // The sender is given the address of `foreign`, so tests may change its fields at any
        // time, even while a window is open.
        qv::desktop::setKeySender(std::make_unique<qvtest::FakeKeySender>(&foreign));
        qv::Clock::setFixed(kOnlyDialStart);
        // local area code 021, outside line 9, long distance 17909
        ASSERT_TRUE(qv::tel::writeDialSetup(qv::tel::dialSetupFile(), {u"021"_s, {}, u"9"_s, u"17909"_s, {}, {}},
                                            qv::tel::DialWindow::OnlyDial));
        qv::tel::registerTelephonyOpeners();
        // No editor opens here: the request is stored and an empty result goes back. The lambda
        // holds `this`, which is why TearDown clears the openers.
        qv::registerOpener<qv::OpenCustomerEditor>([this](QWidget*, const qv::OpenCustomerEditor& o) {
            editors.push_back(o);
            return qv::OpenCustomerEditor::Result{};
        });
        // The clipboard belongs to the whole application, so text left by an earlier test could
        // otherwise be taken for a copied number.
        QGuiApplication::clipboard()->clear();
    }
    // Windows go first, while the fakes, the openers and the database they may use still exist.
    // The replaced defaults are restored next, and the base is torn down last.
    void TearDown() override
    {
        // The pointer turns null when the window is destroyed elsewhere, so a test may delete it
        // itself without a second delete here.
        if (w)
            delete w.data();
        qvtest::deleteTopLevels<TFOnlyDial>();
        qvtest::deleteTopLevels<TFSelectCallNo>();
        qv::clearOpeners();
        qv::desktop::setKeySender(nullptr);
        qv::tel::setDialPause(nullptr);
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        DatabaseTest::TearDown();
    }

    // Returns the new customer's id, so a test can check which customer the grab opened.
    int addCustomer(const QString& mobile, const QString& tel)
    {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel) "
                           u"values ((select min(ClassId) from S_ClassType), '李四', ?, ?)"_s,
                           {mobile, tel})
            .lastInsertId()
            .toInt();
    }
    // Stores the phone kind and reloads the setup, since the data module would otherwise keep the
    // values it read before. A failed ASSERT in here leaves this helper but not the calling test.
    // Call it before the window is opened and dials.
    void comSetup(const QString& phoneKind, const QString& equip = {})
    {
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField2 = ?, PortType3 = ?"_s, {phoneKind, equip});
        ASSERT_TRUE(dm->SelectComSetup());
    }

    // Runs the grab; each modal window of the grab is looked at by `look` once shown,
    // then closed (accepted when look answers true).
    void grab(const std::function<bool(QDialog*)>& look = [](QDialog*) { return false; })
    {
        // openWindow() below does not return while a modal window is up, so the window has to be
        // handled from a timer that fires inside its event loop. The timer is local and ends with
        // this call.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QDialog* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Skips a window that was already looked at. The timer can fire again before the
            // window closes, and a nested grab has its own timer that sees the outer window too.
            if (!modal || modal->property("qvtest.seen").toBool())
                return;
            // The mark is set before `look` runs, because `look` may start another grab and so
            // handle events while this window is still in front.
            modal->setProperty("qvtest.seen", true);
            const bool ok = look(modal);
            // The close is put off until control is back in the event loop, so `look` can finish
            // with the window intact. With the window as context, the call is dropped if the
            // window has been destroyed by then.
            QTimer::singleShot(0, modal, [modal, ok] { ok ? modal->accept() : modal->reject(); });
        });
        poll.start();
        // The timer must be running by now, or a modal window would stay open and the test would
        // hang.
        qv::openWindow(qv::OpenNumberGrab{});
    }
    static QString label(QWidget* w, const char* name) { return child<QLabel>(w, name)->text(); }
    static QString memoOf(QWidget* w) { return child<QPlainTextEdit>(w, "M_state")->toPlainText(); }
    // Rows come in the order of the dials. The columns are customer, number, call kind, length and
    // recording file; a null reads as an empty string.
    QList<QStringList> records()
    {
        QList<QStringList> out;
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"select CustomId, userDefField1, userDefField2, RecordTime, FileName "
                                  u"from s_telRecord order by TelRecordID"_s);
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toString()};
        return out;
    }
    // Opens the window without a grab and without showing it. The short poll interval keeps the
    // recorder from slowing the tests. The window is held by a pointer that does not own it: a
    // test that opens a second one deletes the first, and TearDown removes what is left.
    TFOnlyDial* openOnly(const QString& kind, const QString& code, const QString& number)
    {
        w = new TFOnlyDial;
        w->recorder()->setPollInterval(2);
        w->setNoInfo(kind, code, number);
        return w;
    }

    qvtest::ForeignWindow foreign;
    qvtest::FakeDialServices dev;
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    std::vector<qv::OpenCustomerEditor> editors;
    QPointer<TFOnlyDial> w;
};

} // namespace

TEST_F(NumberGrabTest, SelectedUnknownNumberOpensTheDialingWindowFilled)
{
    foreign.selection = u"联系电话：021-62345678"_s;
    QStringList header;
    grab([&](QDialog* d) {
        EXPECT_STREQ(d->metaObject()->className(), "TFOnlyDial");
        EXPECT_EQ(d->windowTitle(), u"单独拨号"_s);
        // The texts are copied out now because the window is freed before grab() returns.
        header = {label(d, "lblType"), label(d, "lblAreaCode"), label(d, "lblNumber"), label(d, "lblCity"),
                  label(d, "lblProvince")};
        // a local landline: the outside line in front on the desk
        EXPECT_EQ(child<QLineEdit>(d, "E_deskDial")->text(), u"962345678"_s);
        // The global pointer refers to the window while it is open, and it must be null again
        // after the grab.
        EXPECT_EQ(FOnlyDial, d);
        return false;
    });
    EXPECT_EQ(header, (QStringList{u"座机"_s, u"021"_s, u"62345678"_s, u"上海"_s, u"上海"_s}));
    // A selection is enough: one copy, and no select-all.
    EXPECT_EQ(foreign.sent, QStringList{u"Ctrl+C"_s});
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "the clipboard is cleared after the grab";
    EXPECT_TRUE(FOnlyDial.isNull()) << "the window is freed when it closes";
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(NumberGrabTest, NothingSelectedTakesTheWholeWindow)
{
    foreign.whole = u"客服 13912345678"_s;
    QString number;
    grab([&](QDialog* d) {
        number = label(d, "lblNumber");
        return false;
    });
    EXPECT_EQ(number, u"13912345678"_s);
    // The first copy brings nothing, so everything is selected and copied again, and a click
    // follows.
    EXPECT_EQ(foreign.sent, (QStringList{u"Ctrl+C"_s, u"Ctrl+A"_s, u"Ctrl+C"_s, u"click"_s}));
}

TEST_F(NumberGrabTest, MessagesWhenThereIsNothingToDial)
{
    // The third row has a mobile in the whole window but not in the selection. A selection with
    // text is final: the grab reports it and does not fall back to the window.
    const struct {
        const char* name;
        bool present;
        QString selection, whole;
        QString text;
    } cases[] = {
        {"no window in front", false, {}, {}, u"操作有误"_s},
        {"empty window", true, {}, {}, u"当前窗口没有内容，请检查。窗口标题：网页 - 浏览器"_s},
        {"selection without numbers", true, u"QQ:123456789"_s, u"13912345678"_s, u"您选中的内容没有电话号码。"_s},
        {"window without numbers", true, {}, u"价格 123456789 元"_s,
         u"当前页的内容没有电话号码。。窗口标题：网页 - 浏览器"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        // Assigns over the same object, so the address held by the key sender stays good while the
        // log and flags of the previous row are reset.
        foreign = {};
        foreign.present = c.present;
        foreign.selection = c.selection;
        foreign.whole = c.whole;
        boxes->expect();
        bool windowOpened = false;
        // Should a window open after all, the assignment answers true, so it is accepted and
        // closed instead of blocking the loop.
        grab([&](QDialog*) { return windowOpened = true; });
        EXPECT_FALSE(windowOpened);
        // front() on an empty list is undefined, so the test ends here if no box was shown.
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls().front().text, c.text);
        if (c.present) {
            EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Warning);
        }
    }
}

// The first customer has another number, so the id check proves that the holder was found and not
// just some customer. The number is matched inside a desk field that goes on with other text.
TEST_F(NumberGrabTest, KnownNumberOpensTheCustomer)
{
    addCustomer(u"13700000000"_s, {});
    const int holder = addCustomer({}, u"13912345678 (办公室)"_s);
    foreign.selection = u"13912345678"_s;
    boxes->expect();
    bool dialWindow = false;
    grab([&](QDialog*) { return dialWindow = true; });
    EXPECT_FALSE(dialWindow);
    ASSERT_EQ(boxes->texts(), QStringList{u"该号码已存在。"_s});
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Information);
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors.front().customId, holder);
    // The editor is asked for with its default dial set, so the grab hands the dialing over to it
    // and opens no dialing window.
    EXPECT_TRUE(editors.front().dialDefault);
}

// The text has two numbers that are equal. Two finds bring up the chooser, though its list then
// shows one row. `look` therefore runs twice: first for the chooser, which is accepted, then for
// the dialing window.
TEST_F(NumberGrabTest, ChooserShowsEachNumberOnceAndOpensTheChosen)
{
    foreign.selection = u"13912345678，再拨 13912345678"_s;
    QList<QStringList> rows;
    QString opened;
    grab([&](QDialog* d) {
        if (auto* chooser = qobject_cast<TFSelectCallNo*>(d)) {
            EXPECT_EQ(chooser->windowTitle(), u"请选择要拨打的电话号码"_s);
            auto* grid = child<QTableWidget>(d, "DBG_numbers");
            // Each heading goes in as a row of one cell ahead of the data rows, so a single
            // comparison covers both. A mobile's code cell is empty but must exist, as its text is
            // read.
            for (int c = 0; c < grid->columnCount(); ++c)
                rows << QStringList{grid->horizontalHeaderItem(c)->text()};
            for (int r = 0; r < grid->rowCount(); ++r)
                rows << QStringList{grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text()};
            // The first row is already chosen, so accepting the window at once takes it.
            EXPECT_EQ(grid->currentRow(), 0);
            return true;
        }
        opened = label(d, "lblNumber");
        return false;
    });
    EXPECT_EQ(rows, (QList<QStringList>{{u"区号"_s}, {u"号码"_s}, {u"类型"_s}, {{}, u"13912345678"_s, u"手机"_s}}));
    EXPECT_EQ(opened, u"13912345678"_s);
}

TEST_F(NumberGrabTest, EnterChoosesEscClosesWithoutAChoice)
{
    foreign.selection = u"021 62345678, 13912345678"_s;
    QString opened;
    grab([&](QDialog* d) {
        if (qobject_cast<TFSelectCallNo*>(d)) {
            auto* grid = child<QTableWidget>(d, "DBG_numbers");
            // Row 0 is the landline and row 1 the mobile, so the number opened below shows that
            // Enter takes the current row and not the first.
            grid->setCurrentCell(1, 1);
            QTest::keyClick(grid, Qt::Key_Return);
            return true;
        }
        opened = label(d, "lblNumber");
        return false;
    });
    EXPECT_EQ(opened, u"13912345678"_s);

    // `opened` is set only when a dialing window appears. Without the reset, the number from the
    // first half would still be there after Esc.
    opened.clear();
    grab([&](QDialog* d) {
        if (qobject_cast<TFSelectCallNo*>(d))
            QTest::keyClick(d, Qt::Key_Escape);
        else
            opened = label(d, "lblNumber");
        return false;
    });
    EXPECT_TRUE(opened.isEmpty());
}

// A second grab starts while the chooser of the first is still open. It must put its numbers into
// that chooser and return without a window of its own.
TEST_F(NumberGrabTest, GrabDuringTheChooserReplacesItsList)
{
    foreign.selection = u"13912345678 13812345678"_s;
    QStringList second;
    grab([&](QDialog* d) {
        foreign.selection = u"021-62345678 010-52345678 13700000000"_s;
        bool nested = false;
        // The nested timer finds the outer chooser, which is already marked as seen, so this
        // lambda would run for a new window only.
        grab([&](QDialog*) { return nested = true; });
        EXPECT_FALSE(nested) << "the second grab opens nothing";
        for (const auto& n : qobject_cast<TFSelectCallNo*>(d)->numbers())
            second << n.number;
        qvtest::shot(d, "select_call_no");
        return false;
    });
    EXPECT_EQ(second, (QStringList{u"62345678"_s, u"52345678"_s, u"13700000000"_s}));
}

// The same holds for an open dialing window: a new grab changes its number, code and city in
// place, and the count of windows stays at 1.
TEST_F(NumberGrabTest, GrabWhileTheDialingWindowIsOpenHandsItTheNumber)
{
    foreign.selection = u"13912345678"_s;
    int windows = 0;
    QString after;
    grab([&](QDialog* d) {
        ++windows;
        foreign.selection = u"0571-87654321"_s;
        grab([&](QDialog*) { return ++windows; });
        // Read from the outer window after the nested grab has returned, so the labels show what
        // was handed over.
        after = label(d, "lblAreaCode") + u' ' + label(d, "lblNumber") + u' ' + label(d, "lblCity");
        return false;
    });
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(after, u"0571 87654321 杭州"_s);
}

// When no keys can be sent, the grab works on whatever the clipboard holds. That text was not put
// there by the grab, so it must still be there afterwards, unlike after a grab by Ctrl+C.
TEST_F(NumberGrabTest, WithoutKeysTheCopiedTextIsUsedAndKept)
{
    foreign.keys = false;
    QGuiApplication::clipboard()->setText(u"手机 13912345678"_s);
    QString number;
    grab([&](QDialog* d) {
        number = label(d, "lblNumber");
        return false;
    });
    EXPECT_EQ(number, u"13912345678"_s);
    EXPECT_TRUE(foreign.sent.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"手机 13912345678"_s);

    // nothing copied: the selection's message, no title
    QGuiApplication::clipboard()->setText(u"没有号码"_s);
    boxes->expect();
    grab();
    EXPECT_EQ(boxes->texts(), QStringList{u"您选中的内容没有电话号码。"_s});
}

// ---- the window ----

TEST_F(NumberGrabTest, MobileKindsOtherThanSerialAndWlanAreRefused)
{
    for (const QString& kind : {u"苹果(Wifi)"_s, u"安卓蓝牙"_s}) {
        SCOPED_TRACE(kind.toStdString());
        comSetup(kind);
        openOnly(u"手机"_s, {}, u"13912345678"_s);
        child<QPushButton>(w, "BB_mobileDial")->click();
        // The memo collects messages, so the checks look at its end and not at the whole text.
        EXPECT_TRUE(memoOf(w).endsWith(
            u"手机拨号支持安卓wifi连接，无线固话，以及有modem功能的手机这三种类型，请在通讯设置里正确设置"_s));
        EXPECT_TRUE(dev.sent.isEmpty());
        // The next round opens a fresh window, so this one is deleted first.
        delete w.data();
    }
    // A refused dial leaves no call record.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(NumberGrabTest, SerialDialWithoutPhoneSaysSo)
{
    comSetup(u"常规"_s);
    dev.mobileLinked = false;
    openOnly(u"手机"_s, {}, u"13912345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    EXPECT_TRUE(memoOf(w).endsWith(u"您没有连接手机。"_s));
    EXPECT_TRUE(records().isEmpty());
}

// Takes two calls through the mobile side: the phone ends the first, the button ends the second.
// Both must leave a record and an entry in the dialed list.
TEST_F(NumberGrabTest, TwoDialsFillTheDialedListAndTheRecords)
{
    comSetup(u"常规"_s);
    openOnly(u"手机"_s, {}, u"13912345678"_s);
    EXPECT_EQ(child<QLineEdit>(w, "E_mobileDial")->text(), u"13912345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    // In the AT command the semicolon after the number asks for a voice call.
    EXPECT_EQ(dev.sent, QStringList{u"mobile:ATDT13912345678;\r"_s});
    EXPECT_EQ(dev.handle, w.data()) << "registered for the call states once the command went out";
    EXPECT_TRUE(memoOf(w).endsWith(u"手机拨号指令完成。\n13912345678"_s));
    EXPECT_EQ(label(w, "lblLastDial"), u"13912345678"_s);
    EXPECT_TRUE(child<QLineEdit>(w, "E_mobileDial")->text().isEmpty());
    EXPECT_TRUE(child<QPushButton>(w, "BB_hangUp")->isEnabled());

    // the phone reports the call's seconds
    qv::postMessage(w, qv::WM_DIAL_CALLEND, 10, 3725);
    // The message was posted, not sent, so the window sees it only once events are handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
    EXPECT_EQ(dev.handle, nullptr);
    // 3725 seconds are 1 h 2 min 5 s. The expected text comes from the same formatter as the
    // window's, so the test does not depend on the machine's time format.
    const QString length = qv::tel::elapsedText(3725, qv::tel::regionalLongTimeFormat());
    EXPECT_TRUE(memoOf(w).endsWith(u"通话时长："_s + length + u"\n通话结束。"_s));

    // a second dial typed by hand, hung up here after 20 s
    child<QLineEdit>(w, "E_mobileDial")->setText(u"13812345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    // The phone reports no length this time. The window has to take it from the clock, which is
    // moved on by 20,000 ms.
    qv::Clock::advance(20000);
    child<QPushButton>(w, "BB_hangUp")->click();
    EXPECT_EQ(dev.sent.constLast(), u"only:ATH0\r"_s);
    EXPECT_TRUE(memoOf(w).endsWith(u"通话结束。"_s));

    // Customer -1 stands for a number that belongs to no customer. The file column is empty for
    // both mobile calls.
    EXPECT_EQ(records(), (QList<QStringList>{
                             {u"-1"_s, u"13912345678"_s, u"手机去电"_s, length, {}},
                             {u"-1"_s, u"13812345678"_s, u"手机去电"_s,
                              qv::tel::elapsedText(20, qv::tel::regionalLongTimeFormat()), {}},
                         }));
    // The first entry keeps the kind it was opened with. The number typed by hand has neither kind
    // nor code, which matters when a customer is made from it.
    EXPECT_EQ(w->dialedList(), (QList<qv::tel::GrabbedNumber>{{u"手机"_s, {}, u"13912345678"_s},
                                                              {{}, {}, u"13812345678"_s}}));
    w->show();
    qvtest::shot(w, "only_dial");
}

TEST_F(NumberGrabTest, AnEndedCallSendsTheCallsChangeNotice)
{
    QList<std::pair<QList<qint64>, qv::ChangeKind>> notices;
    // Notices about other entities are left out, so the lists below hold calls alone.
    const auto connection = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed,
                                             [&](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                                                 if (e == qv::Entity::Call)
                                                     notices << std::make_pair(ids, k);
                                             });
    comSetup(u"常规"_s);
    openOnly(u"手机"_s, {}, u"13912345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    // The id is noted while the call is running, to compare it with the notice sent at the end.
    const int first = int(w->telRecordId());
    ASSERT_GT(first, 0);
    // Notices from the dial itself are dropped; what is checked is the single one sent by the end
    // of the call.
    notices.clear();
    // the phone reports the end
    qv::postMessage(w, qv::WM_DIAL_CALLEND, 10, 65);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, (QList<std::pair<QList<qint64>, qv::ChangeKind>>{{{first}, qv::ChangeKind::Changed}}));

    // hung up here
    child<QLineEdit>(w, "E_mobileDial")->setText(u"13812345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    const int second = int(w->telRecordId());
    notices.clear();
    child<QPushButton>(w, "BB_hangUp")->click();
    EXPECT_EQ(notices, (QList<std::pair<QList<qint64>, qv::ChangeKind>>{{{second}, qv::ChangeKind::Changed}}));
    // The lambda refers to a local list while the notifier outlives the test, so the connection
    // has to be cut here.
    QObject::disconnect(connection);
}

TEST_F(NumberGrabTest, NewCustomerFromTheLastDial)
{
    comSetup(u"常规"_s);
    openOnly(u"座机"_s, u"0571"_s, u"87654321"_s);
    // Before the first dial there is nothing to save, so the button shows a message and asks for
    // no editor.
    boxes->expect();
    child<QPushButton>(w, "BB_addCustom")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"拨号后才能保存。"_s});
    EXPECT_TRUE(editors.empty());

    // a long-distance landline through the mobile side: 0571 in front
    EXPECT_EQ(child<QLineEdit>(w, "E_mobileDial")->text(), u"057187654321"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    child<QPushButton>(w, "BB_addCustom")->click();
    // back() needs an entry, and the next line makes sure the optional is filled before it is
    // read.
    ASSERT_EQ(editors.size(), 1u);
    ASSERT_TRUE(editors.back().dialed);
    const auto& n = *editors.back().dialed;
    // -1 asks for a new customer. The number goes into the desk field without its code, which
    // travels separately, and the contact time is that of the dial.
    EXPECT_EQ(editors.back().customId, -1);
    EXPECT_EQ(n.contactTel, u"87654321"_s);
    EXPECT_EQ(n.areaCode, u"0571"_s);
    EXPECT_TRUE(n.telChanged);
    EXPECT_FALSE(n.mobileChanged);
    EXPECT_EQ(n.lastContact, kOnlyDialStart);

    // a later row has the dial string only
    child<QPushButton>(w, "BB_hangUp")->click();
    // Hand-typed numbers carry no kind. Even a mobile such as 13912345678 therefore lands in the
    // desk field, and telChanged stays false.
    child<QLineEdit>(w, "E_mobileDial")->setText(u"13912345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    child<QPushButton>(w, "BB_addCustom")->click();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors.back().dialed->contactTel, u"13912345678"_s);
    EXPECT_TRUE(editors.back().dialed->mobileNo.isEmpty());
    EXPECT_FALSE(editors.back().dialed->telChanged);
}

// The counterpart for a number known to be a mobile: it fills the mobile field and the one for the
// city look-up, and the desk field stays empty.
TEST_F(NumberGrabTest, NewCustomerFromAMobile)
{
    comSetup(u"常规"_s);
    openOnly(u"手机"_s, {}, u"13912345678"_s);
    child<QPushButton>(w, "BB_mobileDial")->click();
    child<QPushButton>(w, "BB_addCustom")->click();
    ASSERT_EQ(editors.size(), 1u);
    const auto& n = *editors.back().dialed;
    EXPECT_EQ(n.mobileNo, u"13912345678"_s);
    EXPECT_EQ(n.mobile2City, u"13912345678"_s);
    EXPECT_TRUE(n.mobileChanged);
    EXPECT_TRUE(n.contactTel.isEmpty());
}

// A desk call has two steps. The click only asks for the handset; the off-hook message then sends
// the number and starts the recording, and the on-hook message ends both.
TEST_F(NumberGrabTest, DeskDialWaitsForTheHandsetAndRecords)
{
    comSetup(u"常规"_s);
    dev.boxType = 2; // the library's box dials
    openOnly(u"座机"_s, u"021"_s, u"62345678"_s);
    child<QPushButton>(w, "BB_deskDial")->click();
    EXPECT_TRUE(memoOf(w).endsWith(u"请拿起话机或按免提！"_s));
    EXPECT_TRUE(dev.sent.isEmpty());

    qv::postMessage(w, qv::WM_TEL_OFFHOOK);
    QCoreApplication::processEvents();
    EXPECT_EQ(dev.sent, QStringList{u"box:ATDT962345678\r"_s});
    EXPECT_TRUE(memoOf(w).endsWith(u"座机拨号指令完成。\n正在录音......\n962345678"_s));
    EXPECT_TRUE(w->isRecording());
    EXPECT_FALSE(child<QPushButton>(w, "BB_deskDial")->isEnabled());

    qv::postMessage(w, qv::WM_TEL_ONHOOK);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isRecording());
    EXPECT_TRUE(child<QPushButton>(w, "BB_deskDial")->isEnabled());
    const auto rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{u"-1"_s, u"962345678"_s, u"座机去电"_s}));
    // The file name begins with the customer id, here -1 for an unknown one.
    EXPECT_TRUE(QFileInfo(rows[0][4]).fileName().startsWith(u"-1_"_s)) << rows[0][4].toStdString();
    EXPECT_TRUE(child<QPushButton>(w, "btnDelete")->isEnabled());
    child<QPushButton>(w, "btnDelete")->click();
    // Deleting the recording empties the file column, but the call record itself stays.
    EXPECT_TRUE(records()[0][4].isEmpty());
}

TEST_F(NumberGrabTest, ClosingDuringACallIsNotRefused)
{
    comSetup(u"常规"_s);
    openOnly(u"手机"_s, {}, u"13912345678"_s);
    // The window must be visible first, or the later check that it is hidden would prove nothing.
    w->show();
    qvtest::typeInto(child<QLineEdit>(w, "edtOutLine"), u"0"_s); // the settings change
    child<QPushButton>(w, "BB_mobileDial")->click();
    ASSERT_TRUE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
    // Closing in the middle of a call asks nothing: the window goes, it is no longer registered
    // for call states, and the outside line typed above is found in the settings file.
    w->reject();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dev.handle, nullptr);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(qv::tel::readDialSetup(qv::tel::dialSetupFile()).deskOutside, u"0"_s);
}
