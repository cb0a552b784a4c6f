// The batch dialer on a scripted device link and the settable clock: the run's
// start, ticks and stops, the four dial paths, the WLAN phones' turn, the filing
// of each customer, the call's record, the refusals, and what comes back when the
// window is opened again.
#include "AutoDial.h"
#include "AutoDialRules.h"
#include "CallRecording.h"
#include "Changes.h"
#include "DatabaseTest.h"
#include "DialSetup.h"
#include "FakeCapture.h"
#include "FakeDialServices.h"
#include "FilingDialogs.h"
#include "Recorder.h"
#include "TelephonyOpeners.h"

#include "Clock.h"
#include "Db.h"
#include "GridKit.h"
#include "Openings.h"
#include "WinMessages.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// The settable clock starts here in each test and moves only when a test advances it, so call
// lengths and pauses come out as exact seconds.
const QDateTime kStart(QDate(2024, 3, 5), QTime(9, 0, 0));

// Formats expected lengths with the same function and regional format that the program offers, so
// comparisons made through it do not depend on the machine's locale.
QString len(qint64 s) { return qv::tel::elapsedText(s, qv::tel::regionalLongTimeFormat()); }

// Drives the real window through its buttons, its timer slot and posted device messages, with the
// clock, the link and the capture device replaced. The usual order is comSetup and filing, then
// customers, then open, start, and a tick with callEnds for each number. Settings and customers
// have to be in place before open(), which builds the window's rows from them.
class AutoDialWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because addDirectory at the end writes through the database
        // connection.
        DatabaseTest::SetUp();
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        qv::Clock::setFixed(kStart);
        qv::tel::registerTelephonyOpeners();
        defaultNode = addDirectory(u"已拨打"_s);
    }
    void TearDown() override
    {
        // A test that closed or deleted its window leaves w null. A window still open is deleted
        // here, before the openers are cleared and the database goes, and while dev is still
        // installed, since members are destroyed only after TearDown.
        if (w) {
            child<QPushButton>(w, "BB_hangUp")->setEnabled(false);
            delete w.data();
        }
        qv::clearOpeners();
        // The capture device is set for the whole process, so the system's own is put back for the
        // tests that follow.
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        DatabaseTest::TearDown();
    }

    // The phone link kind of the communication settings.
    void comSetup(const QString& phoneKind)
    {
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField2 = ?"_s, {phoneKind});
        // The row was changed by plain SQL, so the settings are read again; otherwise the data
        // module would keep the link kind it had read before.
        ASSERT_TRUE(dm->SelectComSetup());
    }
    int addDirectory(const QString& name)
    {
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s, {name});
        // The new directory is found by the highest ClassId and not by its name, because one test
        // adds two directories with the same name.
        return qv::db::scalar(dm->ADOConn(), u"select max(ClassId) from S_ClassType"_s).toInt();
    }
    // AUTODIALSETUP1.ini: the filing directories, the chooser's seconds, the rotation.
    void filing(const QList<int>& nodes, int delay = 6, bool rotate = false, int perPhone = 2)
    {
        QList<qv::tel::FilingNode> list;
        // Only the id is given and the name stays empty; the opening test still expects the
        // directory's stored name in E_nodes.
        for (int id : nodes)
            list.append(qv::tel::FilingNode{id, {}});
        ASSERT_TRUE(qv::tel::writeFilingSetup(qv::tel::filingSetupFile(), list, delay));
        ASSERT_TRUE(qv::tel::writePhoneRotation(rotate, perPhone));
    }
    qint64 addCustomer(const QString& name, const QString& mobile)
    {
        // New customers go into the directory with the lowest id and start with MyInt2 at 0, so a
        // call length found there later was put there by the run. The ids are collected in the
        // order added, which becomes the order of the waiting rows.
        const qint64 id = qv::db::run(dm->ADOConn(),
                                      u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MyInt2) "
                                      u"values ((select min(ClassId) from S_ClassType), ?, ?, 0)"_s,
                                      {name, mobile})
                              .lastInsertId()
                              .toLongLong();
        customers << id;
        return id;
    }
    // Customers 1..n with the numbers 1380000000k.
    void addCustomers(int n)
    {
        for (int k = 1; k <= n; ++k)
            addCustomer(u"客户%1"_s.arg(k), number(k));
    }
    // Gives eleven digits for k from 1 to 9, for example 13800000003 for 3; from 10 on the number
    // would be a digit longer.
    static QString number(int k) { return u"1380000000"_s + QString::number(k); }
    // Opens the window through its opener with every customer added.
    TFAutoDial* open()
    {
        // Rows are read from the database at the time of opening, so a second open() in a test
        // sees names and numbers as stored by then. w is overwritten, so a test that opens several
        // windows deletes or closes the earlier one first.
        qv::OpenAutoDial o;
        for (qint64 id : customers) {
            QSqlQuery q = qv::db::run(dm->ADOConn(),
                                      u"select CustomName, mobileNo from S_CustomInfo where CustomId = ?"_s, {id});
            q.next();
            o.rows.append({.mobileNo = q.value(1).toString(), .customName = q.value(0).toString(),
                           .customId = int(id)});
        }
        o.callsLogged = [this] { ++logged; };
        w = qobject_cast<TFAutoDial*>(qv::openWindow(o).data());
        EXPECT_TRUE(w);
        EXPECT_EQ(qv::seats::batchDialer().window(), w.data());
        return w;
    }
    // The dial timer's tick, once its time has passed on the clock.
    void tick()
    {
        // A stopped timer fails here, with the window's log as the message. ASSERT leaves only
        // this helper, not the test that called it.
        QTimer* t = w->dialTimer();
        ASSERT_TRUE(t->isActive()) << memoText().toStdString();
        // The clock moves by exactly the timer's interval and the slot is called directly, so a
        // pause of seven seconds costs no real time and the window sees the time as passed.
        qv::Clock::advance(t->interval());
        w->tmrDialTimer();
    }
    void post(int msg, qintptr wParam = 0, qintptr lParam = 0)
    {
        // The message is only queued by the post; processing the events delivers it before the
        // helper returns, so the caller can check the results at once.
        qv::postMessage(w, msg, wParam, lParam);
        QCoreApplication::processEvents();
    }
    // The device reports the call's end after seconds.
    void callEnds(qint64 seconds)
    {
        // The clock moves before the message goes out, so the time elapsed and the length reported
        // agree. A test that needs them to differ advances the clock and posts the message itself.
        qv::Clock::advance(seconds * 1000);
        post(qv::WM_DIAL_CALLEND, 10, seconds);
    }
    void start() { child<QPushButton>(w, "BB_start")->click(); }
    QString memoText() const { return child<QPlainTextEdit>(w, "M_state")->toPlainText(); }
    QStringList memo() const { return memoText().split(u'\n'); }
    QStringList dialed() const
    {
        QStringList out;
        // Hang-ups begin with "endwifi:", "endblue" or "only:" and so drop out. Every command sent
        // through isOKMobile counts, not only those with ATDT.
        for (const QString& s : dev.sent)
            if (s.startsWith(u"wifi:"_s) || s.startsWith(u"mobile:"_s) || s.startsWith(u"blue:"_s))
                out << s;
        return out;
    }
    // the call records: userDefField1, RecordTime, customId, userDefField10
    QList<QStringList> records()
    {
        QList<QStringList> out;
        // Ordered by id, so the rows stand in the order the calls were stored. In these tests
        // field 0 is the number dialed, field 1 the length as text and field 3 the time the call
        // was dialed.
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select userDefField1, RecordTime, customId, userDefField10 "
                                                 u"from s_telRecord order by TelRecordID"_s);
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()};
        return out;
    }
    int nodeOf(qint64 id)
    {
        return qv::db::scalar(dm->ADOConn(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {id}).toInt();
    }
    // Answers the directory chooser when the next call's finish opens it.
    void onChooser(std::function<void(TFSelectMoveNode*)> answer)
    {
        // The chooser blocks in an event loop of its own inside the click that finishes the call,
        // so the answer has to be queued before that click and runs within the loop. It serves one
        // chooser: a test arms it again for each call. If no chooser is visible when it runs, the
        // test fails.
        QTimer::singleShot(0, [this, answer] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<TFSelectMoveNode*>(top); c && c->isVisible()) {
                    ++choosers;
                    answer(c);
                    return;
                }
            ADD_FAILURE() << "no directory chooser";
        });
    }
    // Nobody answers: the count-down runs out.
    static void countDown(TFSelectMoveNode* c)
    {
        // Each round is one second on the clock and one call of the chooser's timer slot. The loop
        // ends when the chooser hides itself, so it relies on the count-down closing the dialog.
        while (c->isVisible()) {
            qv::Clock::advance(1000);
            c->TimerTimer();
        }
    }
    QStringList waitingNumbers() const
    {
        QStringList out;
        for (const auto& r : w->lists().waiting())
            out << r.mobileNo;
        return out;
    }

    // Shared with the capture device made in SetUp, so a test could change the script after the
    // window is open.
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    // A member, so it is installed as the link before SetUp runs and stays so until after TearDown
    // has deleted the window.
    qvtest::FakeDialServices dev;
    // Becomes null by itself when the window is deleted, which the closing tests use to see that
    // it is really gone.
    QPointer<TFAutoDial> w;
    QList<qint64> customers;
    int defaultNode = 0;
    // Counts how often the window called callsLogged, the callback to the list that opened it.
    int logged = 0;
    // Counts the choosers answered through onChooser; a test with several cases sets it back to 0
    // for each.
    int choosers = 0;
};

} // namespace

TEST_F(AutoDialWindow, OpensWithTheWaitingRowsAndTheirCount)
{
    addCustomers(3);
    filing({defaultNode});
    open();
    EXPECT_EQ(QString::fromLatin1(w->metaObject()->className()), u"TFAutoDial"_s);
    EXPECT_EQ(w->windowTitle(), u"批量连续自动拨号"_s);
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(qv::seats::batchDialer().window(), w.data()); // where the screen pop asks
    const auto* grid = child<qv::grid::GridView>(w, "DBG_wait_grid");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{u"序号"_s, u"姓名"_s, u"性别"_s, u"职务"_s, u"手机号码"_s, u"公司名称"_s,
                                     u"公司地址"_s, u"状态"_s}));
    // Numbering starts at 1, so the row with index 2 shows 3.
    EXPECT_EQ(grid->model()->value(2, u"THENO"_s).toInt(), 3);
    EXPECT_EQ(grid->model()->value(0, u"DIALSTATE"_s).toString(), u"未拨打"_s);
    // the status line counts the rows it was given; the window is modal over the list that opened it
    EXPECT_EQ(child<QLabel>(w, "lblStatus")->text(), u"提示：未拨打的记录3，已拨打的记录0。"_s);
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(child<QLineEdit>(w, "E_nodes")->text(), u"已拨打"_s);
    EXPECT_EQ(memo().first(), u"BrelvoCRM自动拨号提示："_s);
    // Opening alone registers nothing with the device link; the window does that when it dials.
    EXPECT_EQ(dev.handle, nullptr);
}

TEST_F(AutoDialWindow, WlanPhonesTakeTurns)
{
    comSetup(u"安卓(Wifi)"_s);
    dev.handOk = true;
    const struct {
        const char* name;
        QStringList phones;
        QStringList dials;
        QString startLine;
    } cases[] = {
        {"two phones, two each", {u"Mi 9"_s, u"P30"_s},
         {u"wifi:Mi 9:"_s + number(1), u"wifi:Mi 9:"_s + number(2), u"wifi:P30:"_s + number(3),
          u"wifi:P30:"_s + number(4), u"wifi:Mi 9:"_s + number(5)},
         u"使用2部手机交替拨号。"_s},
        {"one phone", {u"Mi 9"_s},
         {u"wifi:Mi 9:"_s + number(1), u"wifi:Mi 9:"_s + number(2), u"wifi:Mi 9:"_s + number(3),
          u"wifi:Mi 9:"_s + number(4), u"wifi:Mi 9:"_s + number(5)},
         u"您勾选了使用多部手机交替拨号，但是只连接了一部手机。"_s},
    };
    addCustomers(5);
    // With two calls per phone and five customers, calls 1 and 2 go to Mi 9, 3 and 4 to P30, and 5
    // to Mi 9 again. The second case keeps the same setting but has one phone, which then takes
    // all five.
    filing({defaultNode}, 6, true, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev.phones = c.phones;
        dev.sent.clear();
        // The records of the case before are removed because each case expects exactly five. The
        // customers can be dialed again although they were already filed, since open() takes every
        // customer added, whatever directory it is in.
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        open();
        EXPECT_TRUE(child<QCheckBox>(w, "chkMult")->isChecked());
        start();
        EXPECT_TRUE(memo().contains(c.startLine)) << memoText().toStdString();
        for (int k = 1; k <= 5; ++k) {
            tick();
            callEnds(20);
        }
        EXPECT_EQ(dialed(), c.dials);
        const QStringList lines = memo();
        if (c.phones.size() > 1) {
            // The change of phone has to be logged after the second number and before the fourth.
            // The check leaves open whether it stands before or after the line of the third.
            const qsizetype turn = lines.indexOf(u"已拨打2通电话，连接下一部手机：P30"_s);
            ASSERT_GE(turn, 0) << memoText().toStdString();
            EXPECT_GT(turn, lines.indexOf(u"正在拨打第2个号码："_s + number(2)));
            EXPECT_LT(turn, lines.indexOf(u"正在拨打第4个号码："_s + number(4)));
            EXPECT_TRUE(lines.contains(u"已拨打2通电话，连接下一部手机：Mi 9"_s));
        } else {
            EXPECT_FALSE(memoText().contains(u"连接下一部手机"_s));
        }
        // The run ends with the fifth call's end itself, without a further tick.
        EXPECT_EQ(lines.constLast(), u"自动连续拨打全部结束。"_s);
        EXPECT_FALSE(w->running());
        EXPECT_EQ(records().size(), 5);
        // The next case needs a window that has read its own phones and starts with an empty log.
        delete w.data();
    }
}

TEST_F(AutoDialWindow, CustomersAreFiledIntoTheChosenDirectory)
{
    // This directory is only the place the customers start from: no case expects them to end in
    // it, so a filing that did nothing cannot pass.
    const int second = addDirectory(u"意向客户"_s);
    const int third = addDirectory(u"无效号码"_s);
    // Bears the same name as the default directory, so the case that chooses it shows that filing
    // goes by id and not by name.
    const int sameName = addDirectory(u"已拨打"_s);
    comSetup(u"常规"_s);
    const struct {
        const char* name;
        QList<int> nodes;
        std::function<void(TFSelectMoveNode*)> answer; // none: no chooser expected
        int filedInto;
    } cases[] = {
        {"one directory: no chooser", {defaultNode}, nullptr, defaultNode},
        {"three directories, nobody answers", {defaultNode, second, third}, &AutoDialWindow::countDown, defaultNode},
        {"three directories, the third chosen", {defaultNode, second, third},
         [](TFSelectMoveNode* c) { child<QRadioButton>(c, "RB_node2")->click(); }, third},
        {"two directories of one name, the second chosen", {defaultNode, sameName},
         [](TFSelectMoveNode* c) { child<QRadioButton>(c, "RB_node1")->click(); }, sameName},
    };
    addCustomers(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filing(c.nodes, 6);
        // The previous case moved the customers, so they are put back before the window opens.
        for (qint64 id : customers)
            qv::db::run(dm->ADOConn(), u"update S_CustomInfo set nodeId = ? where CustomId = ?"_s, {second, id});
        choosers = 0;
        open();
        start();
        for (qint64 id : customers) {
            tick();
            qv::Clock::advance(10000);
            if (c.answer)
                onChooser(c.answer);
            child<QPushButton>(w, "BB_hangUp")->click();
            EXPECT_EQ(nodeOf(id), c.filedInto);
        }
        // One chooser for each of the two customers, or none where a single directory leaves
        // nothing to choose.
        EXPECT_EQ(choosers, c.answer ? 2 : 0);
        // The log gives only the directory's name, which is the same for two of the directories;
        // the check of nodeId above is what tells those apart.
        EXPECT_TRUE(memo().contains(u"完成，并将该客户移动到目录："_s +
                                    qv::db::scalar(dm->ADOConn(), u"select nodeName from S_ClassType where ClassId = ?"_s,
                                                   {c.filedInto})
                                        .toString()));
        delete w.data();
    }
}

TEST_F(AutoDialWindow, NextNumberFollowsThePauseAfterTheCall)
{
    comSetup(u"常规"_s);
    addCustomers(2);
    filing({defaultNode});
    // Written before open() because the window takes the pause from this file when it is opened.
    writeFile(u"CALLINTERVAL.ini"_s, "6");
    open();
    EXPECT_EQ(child<QSpinBox>(w, "SE_interval")->value(), 6);
    start();
    // The first number waits three seconds after the start, whatever the pause between calls is.
    EXPECT_EQ(w->dialTimer()->interval(), 3000);
    tick();
    EXPECT_EQ(records().size(), 0) << "the call is stored when it is finished";
    callEnds(30);
    const QDateTime finished = qv::Clock::now();
    // A pause of 6 gives 7000 ms, that is one second more than the setting.
    EXPECT_EQ(w->dialTimer()->interval(), 7000);
    tick();
    const auto recs = records();
    // Still one record after the second number is dialed: the call under way is stored only when
    // it ends.
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(dialed().size(), 2);
    EXPECT_EQ(dev.sent.constLast(), u"mobile:ATDT"_s + number(2) + u";\r"_s);
    EXPECT_EQ(finished.secsTo(qv::Clock::now()), 7);
    callEnds(5);
    // The second record carries the time of its dial, seven seconds after the first call finished,
    // and not the time five seconds later when it ended.
    EXPECT_EQ(records().value(1).value(3), qv::db::toDbText(finished.addSecs(7)));
}

TEST_F(AutoDialWindow, NumberWithLettersIsSkippedAfterThePause)
{
    comSetup(u"常规"_s);
    addCustomer(u"甲"_s, number(1));
    addCustomer(u"乙"_s, u"138abc0001"_s);
    addCustomer(u"丙"_s, number(3));
    filing({defaultNode});
    open();
    start();
    tick();
    callEnds(10);
    // One call has been made by now; the count has to stay the same over the tick that meets the
    // number with letters.
    const int before = int(dialed().size());
    tick();
    EXPECT_EQ(dialed().size(), before) << "nothing dialed";
    EXPECT_TRUE(memo().contains(u"拨打的号码只能为数字，逗号，*，#"_s));
    // The dialed list has the newest row first, so the refused number is at the top although it
    // was never sent to the device.
    const auto top = w->lists().dialed().first();
    EXPECT_EQ(top.mobileNo, u"138abc0001"_s);
    EXPECT_EQ(top.dialState, u"号码包含非法字符"_s);
    // No call came about, so there is nothing to hang up; the run goes on after the usual pause by
    // itself.
    EXPECT_FALSE(child<QPushButton>(w, "BB_hangUp")->isEnabled());
    EXPECT_EQ(w->dialTimer()->interval(), 7000);
    tick();
    EXPECT_EQ(dev.sent.constLast(), u"mobile:ATDT"_s + number(3) + u";\r"_s);
    // The refused number counts as dialed here, giving 0 and 3, while only the two real calls
    // leave a record.
    EXPECT_EQ(child<QLabel>(w, "lblStatus")->text(), u"提示：未拨打的记录0，已拨打的记录3。"_s);
    callEnds(10);
    EXPECT_EQ(records().size(), 2);
}

TEST_F(AutoDialWindow, IncomingCallStopsTheRunAfterTheCurrentCall)
{
    comSetup(u"安卓(Wifi)"_s);
    dev.handOk = true;
    dev.phones = {u"Mi 9"_s};
    addCustomers(3);
    filing({defaultNode});
    open();
    start();
    tick();
    post(qv::WM_DIAL_CONNECTED);
    // Arrives while the first call is connected. The run ends at once and the button goes back to
    // its start text, but the call stays up and is stored and filed as usual when it ends.
    post(qv::WM_AUTODIAL_INCALL);
    EXPECT_EQ(memo().constLast(), u"有来电，停止自动连续拨打。"_s);
    EXPECT_FALSE(w->running());
    EXPECT_EQ(child<QPushButton>(w, "BB_start")->text(), u"开始自动连续拨打"_s);
    EXPECT_TRUE(child<QPushButton>(w, "BB_hangUp")->isEnabled()) << "the call is not hung up";
    EXPECT_FALSE(dev.sent.join(u'|').contains(u"endwifi"_s));
    callEnds(42);
    EXPECT_EQ(records().value(0).value(1), len(42));
    EXPECT_EQ(nodeOf(customers[0]), defaultNode);
    EXPECT_EQ(w->lists().dialed().first().dialState, u"结束"_s);
    // the timer may still tick: it dials nothing
    if (w->dialTimer()->isActive())
        tick();
    EXPECT_EQ(dialed().size(), 1);
    // The numbers not yet dialed stay on the waiting list, so the user can start the run again
    // from there.
    EXPECT_EQ(waitingNumbers(), (QStringList{number(2), number(3)}));
}

TEST_F(AutoDialWindow, HardFailuresStopTheRunAndKeepTheNumber)
{
    const struct {
        const char* name;
        QString kind;
        std::function<void(qvtest::FakeDialServices&)> device;
        QString line;
    } cases[] = {
        {"Bluetooth without connection", u"安卓蓝牙"_s, [](auto&) {},
         u"您选择了安卓蓝牙连接，但是PC和手机没有连接，请确认蓝牙配对成功，并且手机APP已打开。"_s},
        {"Bluetooth refuses the dial", u"安卓蓝牙"_s,
         [](auto& d) {
             // The connection is there in this case, so the failure comes from the refused dial
             // and not from the check before it.
             d.blueConnected = true;
             d.blueOk = false;
             d.blueError = u"无响应"_s;
         },
         u"拨号错误：无响应"_s},
        {"no phone on the serial port", u"常规"_s, [](auto& d) { d.mobileLinked = false; },
         u"您没有连接手机或者无线话机。"_s},
        {"WLAN without handshake", u"安卓(Wifi)"_s, [](auto& d) { d.handOk = false; },
         u"没有手机通过wifi连接到PC。"_s},
        {"WLAN phone refuses", u"安卓(Wifi)"_s,
         [](auto& d) {
             // Handshake and phone are both present, so the run gets as far as the dial and stops
             // on its error text.
             d.handOk = true;
             d.phones = {u"Mi 9"_s};
             d.wifiOk = false;
             d.wifiError = u"超时"_s;
         },
         u"拨号错误，请确保手机已和PC握手并且没有断开：超时"_s},
        {"unsupported kind", u"其它"_s, [](auto&) {},
         u"手机拨号支持安卓wifi连接，苹果wifi连接，安卓蓝牙连接，无线固话这四种类型，请在通讯设置里正确设置"_s},
    };
    addCustomers(2);
    filing({defaultNode});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comSetup(c.kind);
        // The fake outlives the cases, so its fields are set back here before the case changes
        // what it needs; otherwise a refusal from one case would decide the next.
        dev.mobileLinked = true;
        dev.blueConnected = false;
        dev.blueOk = true;
        dev.wifiOk = true;
        dev.handOk = false;
        dev.phones.clear();
        c.device(dev);
        open();
        start();
        tick();
        const QStringList lines = memo();
        // The reason is the last line but one, followed by the line that the run stopped
        // abnormally.
        EXPECT_EQ(lines.value(lines.size() - 2), c.line) << memoText().toStdString();
        EXPECT_EQ(lines.constLast(), u"异常停止。"_s);
        EXPECT_FALSE(w->running());
        EXPECT_FALSE(w->dialTimer()->isActive());
        // Both numbers still wait, the first included: a failure of the link does not use up the
        // number, unlike a number with forbidden characters, which moves to the dialed list.
        EXPECT_EQ(waitingNumbers(), (QStringList{number(1), number(2)}));
        EXPECT_TRUE(w->lists().dialed().isEmpty());
        delete w.data();
    }
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(AutoDialWindow, BluetoothDialsAndHangsUp)
{
    comSetup(u"安卓蓝牙"_s);
    dev.blueConnected = true;
    addCustomers(1);
    filing({defaultNode});
    open();
    start();
    tick();
    // The two colons come from an empty phone name: Bluetooth is dialed without naming a phone.
    EXPECT_EQ(dialed(), QStringList{u"blue::"_s + number(1)});
    EXPECT_EQ(w->dialKind(), qv::tel::MobileDialKind::Bluetooth);
    // The device reports no length here, so the 33 seconds in the record come from the clock
    // between the dial and the hang-up.
    qv::Clock::advance(33000);
    child<QPushButton>(w, "BB_hangUp")->click();
    EXPECT_EQ(dev.sent.constLast(), u"endblue"_s);
    EXPECT_EQ(records().value(0).value(1), len(33));
}

TEST_F(AutoDialWindow, ReportedLengthGoesToTheRecord)
{
    comSetup(u"安卓(Wifi)"_s);
    dev.handOk = true;
    dev.phones = {u"Mi 9"_s};
    const struct {
        qint64 reported;
        QString line;
        QString recordTime;
    } cases[] = {
        {0, u"未接通。"_s, len(0)},
        {75, u"通话时长：0:01:15"_s, u"0:01:15"_s},
    };
    addCustomers(2);
    filing({defaultNode});
    open();
    start();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        tick();
        qv::Clock::advance(90000);
        post(qv::WM_DIAL_CALLEND, 10, c.reported);
        EXPECT_TRUE(memo().contains(c.line)) << memoText().toStdString();
        const auto recs = records();
        // n is raised here, so it numbers the calls made so far and n - 1 below is the customer of
        // this one.
        ASSERT_EQ(recs.size(), ++n);
        EXPECT_EQ(recs.constLast().value(1), c.recordTime);
        EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select MyInt2 from S_CustomInfo where CustomId = ?"_s,
                                 {customers[n - 1]})
                      .toLongLong(),
                  c.reported);
    }
    EXPECT_EQ(dev.handle, nullptr) << "no window stays registered after the call end";
    // 1 after calls that were stored; the test with the failing filing expects 2.
    EXPECT_EQ(w->retCode(), 1);
}

TEST_F(AutoDialWindow, FailedFilingStoresNothingAndTheRunGoesOn)
{
    comSetup(u"常规"_s);
    addCustomers(2);
    filing({defaultNode});
    open();
    start();
    tick();
    // Makes the customer's update fail in the database while the call is under way, so the error
    // strikes when the call's end is filed.
    qv::db::run(dm->ADOConn(), u"create trigger no_update before update on S_CustomInfo "
                               u"begin select raise(abort, 'customer locked'); end"_s);
    boxes->expect();
    callEnds(12);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls().front().text.startsWith(u"出错，请联系软件开发商！"_s)) << boxes->texts().join(u'|').toStdString();
    EXPECT_TRUE(boxes->calls().front().text.contains(u"customer locked"_s));
    // The call's record is missing too, not just the move of the customer: the two are stored
    // together or not at all.
    EXPECT_TRUE(records().isEmpty());
    EXPECT_FALSE(memoText().contains(u"完成，并将该客户移动到目录"_s));
    EXPECT_EQ(w->retCode(), 2);
    // Dropped before the next call so that the second customer can be filed; the single record at
    // the end is that customer's.
    qv::db::run(dm->ADOConn(), u"drop trigger no_update"_s);
    tick();
    EXPECT_EQ(dev.sent.constLast(), u"mobile:ATDT"_s + number(2) + u";\r"_s);
    callEnds(12);
    EXPECT_EQ(records().size(), 1);
}

TEST_F(AutoDialWindow, StartRefusalsComeInTheirOrder)
{
    comSetup(u"常规"_s);
    addCustomers(1);
    // no directory: the box, then the setup dialog
    open();
    boxes->expect();
    // Queued before the click because the setup dialog holds up start() in a loop of its own;
    // rejecting it leaves the directories unset, so the run must not begin.
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TFDialNodeSetup*>(top) && top->isVisible())
                static_cast<QDialog*>(top)->reject();
    });
    start();
    EXPECT_TRUE(boxes->saw(u"请先设置拨号后自动转入的目录。"_s));
    EXPECT_FALSE(w->running());
    delete w.data();

    filing({defaultNode});
    open();
    EXPECT_TRUE(memo().contains(
        u"您只选择了一条记录，如果要自动拨打一批电话，可以在客户资料查询窗口中，按住鼠标左键往下拖动，批量选中。"_s));
    start();
    EXPECT_TRUE(w->running());
    EXPECT_EQ(child<QPushButton>(w, "BB_start")->text(), u"停止自动连续拨打"_s);
    tick();
    // a call in progress: "请先挂断！" and nothing else
    boxes->clear();
    // The earlier box was cleared away first, so the count of one below means that this click
    // brought up only this box.
    boxes->expect();
    // The same button stops a run, but during a call the click is refused and the run continues.
    start();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls().front().caption, u"重要提示"_s);
    EXPECT_EQ(boxes->calls().front().text, u"请先挂断！"_s);
    EXPECT_TRUE(w->running());
    child<QPushButton>(w, "BB_hangUp")->click();
    // The hang-up goes out through OnlyAtCmd, whose answer is not awaited, hence "only:" and not
    // "mobile:".
    EXPECT_EQ(dev.sent.constLast(), u"only:ATH0\r"_s);
    EXPECT_EQ(memo().constLast(), u"自动连续拨打全部结束。"_s);
    // The one number has been dialed, so a new start finds nothing waiting and says so.
    start();
    EXPECT_EQ(memo().constLast(), u"没有待拨打的号码。"_s);
}

TEST_F(AutoDialWindow, StoppingAndClosingDuringARun)
{
    comSetup(u"常规"_s);
    addCustomers(3);
    filing({defaultNode});
    open();
    start();
    tick();
    callEnds(3);
    // start() presses the same button again. Between two calls that stops the run and its timer;
    // the next press resumes with the number that is still waiting.
    start();
    EXPECT_EQ(memo().constLast(), u"停止自动连续拨打。"_s);
    EXPECT_FALSE(w->dialTimer()->isActive());
    start();
    tick();
    // While a call is up the window is registered for the device's messages, which is what closing
    // has to undo.
    EXPECT_EQ(dev.handle, w.data());
    // closing is never refused, even during a call; nothing stays registered
    w->close();
    // Qt holds deferred deletes back until control returns to an event loop, which does not happen
    // inside the test, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_FALSE(qv::seats::batchDialer().occupied());
    EXPECT_EQ(dev.handle, nullptr);
    // Two numbers were dialed, but the list is told once for the window and not once for each
    // call.
    EXPECT_EQ(logged, 1) << "the list hears that calls were logged";
}

TEST_F(AutoDialWindow, CustomerOpensAfterTheDialWhileTicksWait)
{
    comSetup(u"常规"_s);
    addCustomers(2);
    filing({defaultNode});
    QList<int> shown;
    bool tickWaited = false;
    // Takes the editor's place: while this function runs, the window is in the state it has with
    // the editor open. The tick is called from inside it, and sending nothing is the proof that
    // the run waits.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        shown << o.customId;
        // a tick while the editor shows does nothing
        const int before = int(dev.sent.size());
        w->tmrDialTimer();
        tickWaited = dev.sent.size() == before;
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    child<QCheckBox>(w, "chkShowCustom")->setChecked(true);
    start();
    tick();
    // The editor opens only after the dial has returned to the event loop, so the events have to
    // run before shown is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<int>{int(customers[0])});
    EXPECT_TRUE(tickWaited);
    EXPECT_EQ(dialed().size(), 1);
    callEnds(5);
    // a double click on a dialed row opens its customer
    child<qv::grid::GridView>(w, "DBG_dialed_grid")->rowDoubleClicked(0);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(AutoDialWindow, SettingsComeBackWhenOpenedAgain)
{
    comSetup(u"常规"_s);
    addCustomers(1);
    filing({defaultNode});
    open();
    w->show();
    child<QSpinBox>(w, "SE_interval")->setValue(9);
    child<QCheckBox>(w, "chkMult")->setChecked(true);
    child<QSpinBox>(w, "SE_numEvery")->setValue(4);
    // click() and not setChecked(), which in Qt would change the box without the clicked signal.
    child<QCheckBox>(w, "chkAutoRec")->click();
    child<QCheckBox>(w, "chkGsm")->click();
    child<QLineEdit>(w, "edtMobileLocal")->setText(u"9,"_s);
    auto* header = child<qv::grid::GridView>(w, "DBG_dialed_grid")->view()->horizontalHeader();
    header->resizeSection(1, 222);
    // written at once while the window shows
    EXPECT_EQ(qv::tel::readCallInterval(), u"9"_s);
    EXPECT_TRUE(qv::tel::readAutoDialFiling(dm->ADOConn()).rotate);
    w->close();
    // The first window has to be gone before the second one opens, so that the values below can
    // come only from what was stored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w);

    open();
    EXPECT_EQ(child<QSpinBox>(w, "SE_interval")->value(), 9);
    EXPECT_TRUE(child<QCheckBox>(w, "chkMult")->isChecked());
    EXPECT_EQ(child<QSpinBox>(w, "SE_numEvery")->value(), 4);
    EXPECT_TRUE(child<QCheckBox>(w, "chkAutoRec")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, "chkGsm")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, "chkAutoPlay")->isVisibleTo(w)) << "shown for the GSM desk phone";
    EXPECT_EQ(child<QLineEdit>(w, "edtMobileLocal")->text(), u"9,"_s);
    EXPECT_EQ(child<qv::grid::GridView>(w, "DBG_dialed_grid")->view()->horizontalHeader()->sectionSize(1), 222);
    // the batch dialer's fields take digits and "," only
    auto* field = child<QLineEdit>(w, "edtMobileLong");
    field->setFocus();
    field->setText({});
    // insert() validates the result as a whole: "0*" is refused together with its allowed 0, and
    // the field stays empty.
    field->insert(u"0*"_s);
    EXPECT_EQ(field->text(), QString());
}

TEST_F(AutoDialWindow, RecordsTheCallUnderTheCustomerWithAutoRecord)
{
    comSetup(u"常规"_s);
    addCustomers(1);
    filing({defaultNode});
    qv::tel::DialSetup s;
    s.batchAutoRecord = true;
    // Stored under the batch dialer's own entry and before open(), since the window takes the
    // setting over when it opens.
    ASSERT_TRUE(qv::tel::writeDialSetup(qv::tel::dialSetupFile(), s, qv::tel::DialWindow::AutoDial));
    open();
    w->recorder()->setPollInterval(2);
    start();
    tick();
    // The dial starts only the timer; the recording is expected to be running once the device
    // reports the call as connected.
    EXPECT_TRUE(w->autoRecordTimer()->isActive());
    post(qv::WM_DIAL_CONNECTED);
    EXPECT_TRUE(w->isRecording());
    callEnds(8);
    EXPECT_FALSE(w->isRecording());
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select FileName from s_telRecord"_s);
    ASSERT_TRUE(q.next());
    // The file name carries the customer's id, which ties the recording to the customer.
    EXPECT_TRUE(q.value(0).toString().contains(QString::number(customers[0]))) << q.value(0).toString().toStdString();
}

// The waiting list holds the numbers as the customers' fields write them: each dials
// its digits (the first number of several, the country code off), and a number with a
// letter in it is refused rather than dialed shorter.
TEST_F(AutoDialWindow, NumbersAsWrittenDialTheirDigits)
{
    comSetup(u"常规"_s);
    // Spaces and brackets inside one number are dropped, so "(138) 0013 8002" dials whole, while a
    // space or slash before a second complete number ends the first. The prefixes +86, 0086 and a
    // bare 86 come off in the same way.
    const struct {
        QString text;
        QString dial; // empty: refused
    } cases[] = {
        {u"138-0013-8001"_s, u"13800138001"_s},
        {u"(138) 0013 8002"_s, u"13800138002"_s},
        {u"+86 138 0013 8003"_s, u"13800138003"_s},
        {u"0086-13800138004"_s, u"13800138004"_s},
        {u"86 13800138005"_s, u"13800138005"_s},
        {u"13800138006 13900139000"_s, u"13800138006"_s},
        {u"13800138007/13900139000"_s, u"13800138007"_s},
        {u"138-0000-000x0"_s, {}},
        {u"138abc0013"_s, {}},
    };
    for (const auto& c : cases)
        addCustomer(c.text, c.text);
    filing({defaultNode});
    open();
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = dialed().size();
        tick();
        const auto top = w->lists().dialed().first();
        // The list keeps the number as the customer has it; only the dial command and the call's
        // record hold the bare digits.
        EXPECT_EQ(top.mobileNo, c.text);
        if (c.dial.isEmpty()) {
            EXPECT_EQ(dialed().size(), before) << "nothing dialed";
            EXPECT_EQ(top.dialState, u"号码包含非法字符"_s);
            // The last case is a refused one as well, and its line is still the last: the end of
            // the run is not logged in the same tick.
            EXPECT_EQ(memo().constLast(), u"拨打的号码只能为数字，逗号，*，#"_s);
        } else {
            ASSERT_EQ(dialed().size(), before + 1);
            EXPECT_EQ(dialed().constLast(), u"mobile:ATDT"_s + c.dial + u";\r"_s);
            // Only a dialed number has a call to end. After a refusal the timer is already running
            // for the next number.
            callEnds(5);
            EXPECT_EQ(records().constLast().value(0), c.dial);
        }
    }
}

// The lists follow their customers as stored: a write by another window or by SQL
// on the program's connection renames the rows (a further number keeps its "(*k)")
// and takes a deleted customer's rows off the waiting list; what was dialed stays,
// and so does the call under way.
TEST_F(AutoDialWindow, RowsFollowTheirCustomersAsStored)
{
    comSetup(u"常规"_s);
    addCustomers(4);
    filing({defaultNode});
    open();
    // Belongs to the same customer as the second row, so one change in the database has to reach
    // two rows of the list.
    qv::tel::AutoDialRow further; // 客户2's second number, as the list's split gives it
    further.theNo = 5;
    further.customName = u"客户2(*1)"_s;
    further.mobileNo = u"13900000002"_s;
    further.dialState = u"未拨打"_s;
    further.customId = customers[1];
    w->addWaiting({further});
    const auto* waiting = child<qv::grid::GridView>(w, "DBG_wait_grid");
    const auto* dialedGrid = child<qv::grid::GridView>(w, "DBG_dialed_grid");
    const auto column = [](const qv::grid::GridView* g, const QString& field) {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->value(r, field).toString();
        return out;
    };
    start();
    tick(); // 客户1's call is under way
    ASSERT_EQ(column(dialedGrid, u"DIALSTATE"_s), QStringList{u"进行中"_s});
    {
        // Both writes are made in one transaction, and the rows are looked at only after the
        // commit and a pass of the event loop.
        qv::db::Transaction t(dm->ADOConn());
        qv::db::run(dm->ADOConn(),
                    u"update S_CustomInfo set CustomName = '周二', CustomCompany = '北岸商行', CompanyAddress = '河西路3号' "
                    u"where CustomId = ?"_s,
                    {customers[1]});
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo where CustomId = ?"_s, {customers[2]});
        t.commit();
    }
    QCoreApplication::processEvents();
    // 客户1 has left for the dialed list and 客户3 was deleted, so three rows remain. The further
    // number takes the new name in front of its suffix "(*1)".
    EXPECT_EQ(column(waiting, u"CUSTOMNAME"_s), (QStringList{u"周二"_s, u"客户4"_s, u"周二(*1)"_s}));
    EXPECT_EQ(column(waiting, u"CUSTOMCOMPANY"_s), (QStringList{u"北岸商行"_s, QString(), u"北岸商行"_s}));
    // The row of the further number is expected to take the new company but to stay without an
    // address.
    EXPECT_EQ(column(waiting, u"COMPANYADDRESS"_s), (QStringList{u"河西路3号"_s, QString(), QString()}));
    EXPECT_EQ(child<QLabel>(w, "lblStatus")->text(), u"提示：未拨打的记录3，已拨打的记录1。"_s);

    // the customer of the call under way renamed, then deleted: its row stays, named anew
    qv::db::run(dm->ADOConn(), u"update S_CustomInfo set CustomName = '吴一' where CustomId = ?"_s, {customers[0]});
    // Events run between the two writes so that the new name reaches the row while the customer
    // still exists; after the delete there would be no name left to read.
    QCoreApplication::processEvents();
    qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo where CustomId = ?"_s, {customers[0]});
    QCoreApplication::processEvents();
    EXPECT_EQ(column(dialedGrid, u"CUSTOMNAME"_s), QStringList{u"吴一"_s});
    EXPECT_EQ(column(dialedGrid, u"DIALSTATE"_s), QStringList{u"进行中"_s});
    callEnds(5);
    EXPECT_EQ(column(dialedGrid, u"DIALSTATE"_s), QStringList{u"结束"_s});
    // the run goes on with the rows as they are now
    tick();
    EXPECT_EQ(dev.sent.constLast(), u"mobile:ATDT"_s + number(2) + u";\r"_s);
    // Newest first: the number just dialed stands above the finished call, which keeps the name of
    // its deleted customer.
    EXPECT_EQ(column(dialedGrid, u"CUSTOMNAME"_s), (QStringList{u"周二"_s, u"吴一"_s}));
}

// Every open list of the batch dialer follows every kind of record it shows: one row of
// each kind written by SQL on the program's connection, in a transaction, shows on the
// customer's row after the commit, the row the user was on still current. A list that
// stopped watching a kind fails its row here.
TEST_F(AutoDialWindow, EveryOpenDialListFollowsEveryKindItShows)
{
    comSetup(u"常规"_s);
    addCustomers(3);
    filing({defaultNode});
    open();
    start();
    tick(); // 客户1 dialed
    callEnds(3);
    start(); // the run stops: 客户2 and 客户3 wait
    ASSERT_FALSE(w->dialTimer()->isActive());
    // A kind of record that the lists come to show needs a row here. kind itself only labels a
    // failure; the write is made by sql.
    const struct {
        const char* list;
        const char* grid;
        qv::Entity kind;
        const char16_t* sql; // one ? takes the customer
        int customer;        // the index of the customer whose row shows it
        const char16_t* field;
        const char16_t* shown; // what the row then shows in the field
    } cases[] = {
        {"waiting", "DBG_wait_grid", qv::Entity::Customer,
         u"update S_CustomInfo set CustomName = '周三' where CustomId = ?", 2, u"CUSTOMNAME", u"周三"},
        {"dialed", "DBG_dialed_grid", qv::Entity::Customer,
         u"update S_CustomInfo set CustomCompany = '北岸商行' where CustomId = ?", 0, u"CUSTOMCOMPANY", u"北岸商行"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field), shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.list) + " / entity " + std::to_string(int(c.kind)) + " / " + shown.toStdString());
        auto* g = child<qv::grid::GridView>(w, c.grid);
        const qint64 id = customers[c.customer];
        // The row is looked up by customer each time, because a refresh may rebuild or reorder the
        // list.
        const auto rowOf = [&] {
            for (int r = 0; r < g->model()->rowCount(); ++r)
                if (g->model()->value(r, u"CUSTOMID"_s).toLongLong() == id)
                    return r;
            return -1;
        };
        const auto value = [&] {
            const int r = rowOf();
            // Reads the model's display data, that is the text the user sees in the cell.
            return r < 0 ? QString() : g->model()->data(g->model()->index(r, g->model()->columnOf(field))).toString();
        };
        ASSERT_GE(rowOf(), 0);
        g->setCurrentRow(rowOf());
        // Makes sure the new text is not there beforehand, so that finding it later proves the
        // list followed the write.
        ASSERT_NE(value(), shown);
        ASSERT_EQ(qvtest::writeElsewhere(dm->ADOConn(), {QString::fromUtf16(c.sql)}, {id}), 1);
        EXPECT_EQ(value(), shown);
        EXPECT_EQ(g->currentRow(), rowOf());
    }
}

// The customer whose number is being dialed is deleted while the dial command is out
// (the device serves events meanwhile): the row still moves to the dialed list as the
// call under way, and the next row is untouched.
TEST_F(AutoDialWindow, CustomerDeletedDuringTheDialKeepsTheCall)
{
    comSetup(u"常规"_s);
    addCustomers(2);
    filing({defaultNode});
    open();
    // The fake calls this inside isOKMobile, so the delete and its notice reach the window before
    // the dial has returned. Commands other than ATDT pass without effect.
    dev.whileCommandOut = [this] {
        if (!dev.sent.constLast().startsWith(u"mobile:ATDT"_s))
            return;
        dev.whileCommandOut = nullptr;
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo where CustomId = ?"_s, {customers[0]});
        QCoreApplication::processEvents();
    };
    start();
    tick();
    ASSERT_FALSE(dev.whileCommandOut) << "the dial command went out";
    const auto dialedRows = w->lists().dialed();
    ASSERT_EQ(dialedRows.size(), 1);
    // The row is taken over with the name it had, although the customer no longer exists.
    EXPECT_EQ(dialedRows[0].customName, u"客户1"_s);
    EXPECT_EQ(dialedRows[0].dialState, u"进行中"_s);
    // The second row still waits: the removal of the first one during the dial must not make the
    // window take the next row in its place.
    EXPECT_EQ(waitingNumbers(), QStringList{number(2)});
    // The call keeps the id of the deleted customer until it is finished.
    EXPECT_EQ(w->currentCustomId(), customers[0]);
}
