// Where typing goes when a call pops up, on a real X server with a window manager
// (Xvfb and openbox), with real keys and clicks (xdotool): the window in front takes
// the keys, whatever is open (the main window, 添加客户 of F2 in its modal loop, a
// list of a caller's holders); a list that comes up while the clerk types runs no
// search with those keys and keeps the holders one click away; an editor picked from
// a list outlives the list and asks about what was typed into it when it closes.
// Each test runs in a child process on its own server (PopOnX, label realx).
#include "../devicelink/SmsStateFixture.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "EditPerson.h"
#include "Login.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Openers.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "SearchPerson.h"
#include "Tray.h"
#include "WindowOpeners.h"
#include "XServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;

namespace {

// ---- the X side: another client's keys and clicks, and what the server shows ----

QString popXOutput(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QString::fromLatin1(tool)), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"<failed>"_s;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool popXdo(const QStringList& args) { return popXOutput("xdotool", args) != u"<failed>"_s; }

// A click (count 2: a double click) at a point of a widget, wherever its window is.
bool popClickAt(const QWidget* w, QPoint at, int count = 1)
{
    const QPoint p = w->mapTo(w->window(), at);
    return popXdo({u"mousemove"_s, u"--window"_s, QString::number(quint64(w->window()->winId())), QString::number(p.x()),
                   QString::number(p.y()), u"click"_s, u"--repeat"_s, QString::number(count), u"1"_s});
}
bool popClick(const QWidget* w) { return popClickAt(w, w->rect().center()); }

// Typed on the keyboard, into whichever window has the X focus.
bool popType(const QString& text) { return popXdo({u"type"_s, u"--delay"_s, u"20"_s, text}); }
bool popKey(const char* key) { return popXdo({u"key"_s, QString::fromLatin1(key)}); }

// The window the window manager has made active.
quint64 xActiveWindow()
{
    bool ok = false;
    const quint64 id = popXOutput("xdotool", {u"getactivewindow"_s}).trimmed().toULongLong(&ok);
    return ok ? id : 0;
}
bool xActive(const QWidget* w) { return w && xActiveWindow() == quint64(w->winId()); }

// The place of a window in the window manager's stacking order (higher: more in front); -1 unknown.
int stackPlace(const QWidget* w)
{
    const QString out = popXOutput("xprop", {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s});
    const QStringList ids = out.section(u'#', 1).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i].trimmed().toULongLong(nullptr, 16) == quint64(w->winId()))
            return i;
    return -1;
}

bool shownOnX(const QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

// The window manager's close of a window (its close button).
bool closeByManager(const QWidget* w)
{
    return popXOutput("wmctrl", {u"-i"_s, u"-c"_s, u"0x"_s + QString::number(quint64(w->winId()), 16)}) != u"<failed>"_s;
}

// Runs the DISABLED_ test of this program named in a child process on its own X server
// with openbox, when real X tests are asked for (QUORVIA_REAL_X_TESTS=1).
void runPopTestOnX(const char* test)
{
    if (qEnvironmentVariable("QUORVIA_REAL_X_TESTS") != u"1"_s)
        GTEST_SKIP() << "real X tests run with QUORVIA_REAL_X_TESTS=1";
    for (const char* tool : {"xdotool", "xprop", "wmctrl", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed here";
    qvtest::XServer x("1280x900x24");
    if (x.display().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) here";
    ASSERT_TRUE(x.startWindowManager());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/quorvia-test-bus"_s);
    env.insert(u"QVTEST_QPA"_s, u"xcb"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=PopKeys.DISABLED_"_s + QString::fromLatin1(test), u"--gtest_also_run_disabled_tests"_s});
    const bool finished = child.waitForFinished(240000);
    if (!finished)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray out = child.readAll();
    ASSERT_TRUE(finished) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

// ---- the program: the main window, the device window and the phone app ----

class PopKeys : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        qv::registerWindowOpeners();
        qv::tray::setAvailableForTests(false);
        qv::login::applyLogin(qv::login::readUser(dm->ADOConn(), 1), qv::login::readUser(dm->ADOConn(), 1).name);
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w) || qobject_cast<TFSearchPerson*>(w))
                left << w;
        for (const auto& w : left)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        sim.reset();
        window.reset();
        qv::tray::setAvailableForTests(std::nullopt);
        qv::clearOpeners();
        SmsStateFixture::TearDown();
    }
    int customer(const QString& name, const QString& mobile)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.mobileNo = mobile;
        qv::customers::saveCustomer(dm->ADOConn(), r);
        return r.customId;
    }
    QString stored(const char* column, int id)
    {
        return qv::db::scalar(dm->ADOConn(), u"select "_s + QLatin1StringView(column) + u" from S_CustomInfo where CustomId = ?"_s,
                              {id})
            .toString();
    }
    // The main window in front, the device window on the phone app (loopback).
    void start()
    {
        settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, kCode}, {u"IsAutoRecieve"_s, 1},
                  {u"userDefField4"_s, u"否"_s}});
        open();
        sim = std::make_unique<PhoneAppSim>(u"Mi 9"_s, kCode, kKey);
        ASSERT_TRUE(sim->bind(QHostAddress::LocalHost, 0));
        window->PhoneLink->setDatagramKey(kKey);
        window->PhoneLink->setPhonePort(sim->port());
        sim->setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
        sim->sendHello();
        ASSERT_TRUE(pumpUntil([&] { return window->PhoneLink->kMT_OnlineMobile.count() == 1; }));
        main = std::make_unique<TFMainFrm>();
        main->show();
        ASSERT_TRUE(pumpUntil([&] { return shownOnX(main.get()) && xActive(main.get()); }));
    }
    static TFEditPerson* editorTitled(const QString& caption)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w); e && e->windowTitle() == caption && e->isVisible())
                return e;
        return nullptr;
    }
    static TFSearchPerson* listOf(const QString& number)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<TFSearchPerson*>(w);
                l && l->isVisible() && l->property("incallNum").toString() == number)
                return l;
        return nullptr;
    }
    static QString count(TFSearchPerson* list) { return qvtest::child<QLabel>(list, "LB_count")->text(); }
    // A real double click on a row of a list.
    static bool doubleClickRow(TFSearchPerson* list, int row)
    {
        QTableView* view = list->grid()->view();
        const QRect cell = view->visualRect(view->model()->index(row, 1));
        return popClickAt(view->viewport(), cell.center(), 2);
    }

    static inline const QString kCode = u"4711"_s;
    static inline const QByteArray kKey{"k7Qm2xWp9"};
    std::unique_ptr<PhoneAppSim> sim;
    std::unique_ptr<TFMainFrm> main;
};

} // namespace

// A holder picked from the list of a shared number, typed into, then the list closed by
// its 关闭 and by the window manager: the editor stays with what was typed, and asks
// about it as it closes itself; Yes stores it.
TEST_F(PopKeys, DISABLED_PickedEditorOutlivesItsList)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const QString shared = u"13911112222"_s;
    const QList<int> ids{customer(u"甲一"_s, shared), customer(u"乙二"_s, u"139 1111 2222"_s),
                         customer(u"丙三"_s, u"139-1111-2222"_s)};
    start();
    for (const bool byManager : {false, true}) {
        SCOPED_TRACE(byManager ? "closed by the window manager" : "closed by 关闭");
        sim->sendIncomingCall(shared);
        TFSearchPerson* list = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (list = listOf(shared)) && shownOnX(list) && count(list) == u"3"_s; }));
        QPointer<TFSearchPerson> listAlive(list);
        ASSERT_TRUE(pumpUntil([&] { return xActive(list); })) << "the list is not in front";
        ASSERT_TRUE(doubleClickRow(list, byManager ? 1 : 0));
        TFEditPerson* editor = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (editor = editorTitled(u"编辑客户资料"_s)) && shownOnX(editor) && xActive(editor); }))
            << "the picked editor is not in front";
        QPointer<TFEditPerson> editorAlive(editor);
        const int id = editor->customId();
        ASSERT_TRUE(ids.contains(id));
        auto* nick = qvtest::child<QLineEdit>(editor, "DBE_nickName");
        ASSERT_TRUE(popClick(nick));
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == nick; }));
        const QString typed = byManager ? u"Xiaowang"_s : u"Laoli"_s;
        ASSERT_TRUE(popType(typed));
        ASSERT_TRUE(pumpUntil([&] { return nick->text() == typed; })) << nick->text().toStdString();

        // the list closes; the editor stays, with what was typed
        if (byManager)
            ASSERT_TRUE(closeByManager(list));
        else
            ASSERT_TRUE(popClick(qvtest::child<QPushButton>(list, "BB_close")));
        ASSERT_TRUE(pumpUntil([&] { return listAlive.isNull(); })) << "the list did not close";
        qvtest::pumpEvents();
        ASSERT_TRUE(editorAlive) << "closing the list destroyed the editor picked from it";
        EXPECT_TRUE(shownOnX(editor));
        EXPECT_EQ(nick->text(), typed);

        // its own close asks; Yes stores what was typed
        boxes->answer(qv::MbResult::Yes);
        boxes->expect(); // 保存完成！
        ASSERT_TRUE(closeByManager(editor));
        ASSERT_TRUE(pumpUntil([&] { return editorAlive.isNull(); }));
        EXPECT_TRUE(boxes->saw(u"客户资料已经被修改，是否保存？"_s));
        EXPECT_EQ(stored("myField10", id), typed); // 昵称
    }
}

TEST(PopOnX, AnEditorPickedFromAListOutlivesTheListAndAsksAboutWhatWasTyped)
{
    runPopTestOnX("PickedEditorOutlivesItsList");
}

// 添加客户 opened by F2 and typed into, in its modal loop; calls pop their editors: each
// comes in front of 添加客户 and takes the keys, so what is typed lands where the user
// sees it, and is saved there; 添加客户 keeps its own.
TEST_F(PopKeys, DISABLED_CallOverAModalWindowTakesTheKeys)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const QList<int> callers{customer(u"王芳"_s, u"13800000001"_s), customer(u"李雷"_s, u"13800000002"_s)};
    start();
    bool ran = false;
    // the script runs inside 添加客户's modal loop, once F2 has opened it
    QTimer modalUp;
    modalUp.setInterval(20);
    QObject::connect(&modalUp, &QTimer::timeout, main.get(), [&] {
        QWidget* add = QApplication::activeModalWidget();
        if (ran || !add)
            return;
        ran = true;
        modalUp.stop();
        ASSERT_TRUE(pumpUntil([&] { return shownOnX(add) && xActive(add); })) << "添加客户 is not in front";
        ASSERT_EQ(add->windowTitle(), u"添加客户"_s);
        auto* addMobile = qvtest::child<QLineEdit>(add, "DBE_mobilenum");
        ASSERT_TRUE(popClick(addMobile));
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == addMobile; }));
        ASSERT_TRUE(popType(u"13512340000"_s));
        ASSERT_TRUE(pumpUntil([&] { return addMobile->text() == u"13512340000"_s; }));

        for (int k = 0; k < callers.size(); ++k) {
            SCOPED_TRACE(k);
            sim->sendIncomingCall(u"1380000000"_s + QString::number(k + 1));
            TFEditPerson* pop = nullptr;
            ASSERT_TRUE(pumpUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* e = qobject_cast<TFEditPerson*>(w); e && e != add && e->customId() == callers[k] && shownOnX(e))
                        pop = e;
                return pop && xActive(pop);
            })) << "the popped editor did not take the keys";
            EXPECT_GT(stackPlace(pop), stackPlace(add)) << "the popped editor is not in front of 添加客户";
            auto* name = qvtest::child<QLineEdit>(pop, "DBE_name");
            ASSERT_TRUE(popClick(name));
            ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == name; }))
                << "a click into the popped editor does not reach it";
            ASSERT_TRUE(popKey("End"));
            ASSERT_TRUE(popType(u"PopType"_s));
            ASSERT_TRUE(pumpUntil([&] { return name->text().endsWith(u"PopType"_s); })) << name->text().toStdString();
            EXPECT_EQ(addMobile->text(), u"13512340000"_s) << "the keys went into the hidden 添加客户";
            // saved where it was typed
            QPointer<QWidget> popAlive(pop);
            boxes->expect(); // 保存完成！
            ASSERT_TRUE(popClick(qvtest::child<QPushButton>(pop, "BB_saveClose")));
            ASSERT_TRUE(pumpUntil([&] { return stored("CustomName", callers[k]).endsWith(u"PopType"_s); }));
            ASSERT_TRUE(pumpUntil([&] { return popAlive.isNull(); }));
        }
        EXPECT_EQ(addMobile->text(), u"13512340000"_s);
        EXPECT_TRUE(shownOnX(add));
        // 添加客户 closes by its own question: nothing stored
        boxes->answer(qv::MbResult::No);
        ASSERT_TRUE(closeByManager(add));
    });
    modalUp.start();
    // F2, as the user presses it in the main window
    ASSERT_TRUE(popKey("F2"));
    ASSERT_TRUE(pumpUntil([&] { return ran && !QApplication::activeModalWidget(); }, 180000));
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from S_CustomInfo where mobileNo like '135%'"_s).toInt(), 0);
}

TEST(PopOnX, ACallOverAModalWindowTakesTheKeysInFront)
{
    runPopTestOnX("CallOverAModalWindowTakesTheKeys");
}

// The clerk types into the main window's 快速搜索 as a shared number's list comes up:
// the keys typed on run no search in the list, whose holders stay; a search typed
// into it afterwards leaves them one click away (来电客户). A repeat call while the main
// window has the keys brings the list to the front with the keys.
TEST_F(PopKeys, DISABLED_ListComingUpWhileTypingKeepsItsHolders)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const QString shared = u"13911112222"_s;
    customer(u"甲一"_s, shared);
    customer(u"乙二"_s, u"139 1111 2222"_s);
    customer(u"丙三"_s, u"139-1111-2222"_s);
    start();
    auto* quick = qvtest::child<QLineEdit>(main.get(), "edtPY");
    ASSERT_TRUE(popClick(quick));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == quick; }));
    ASSERT_TRUE(popType(u"Wa"_s));
    ASSERT_TRUE(pumpUntil([&] { return quick->text() == u"Wa"_s; }));

    sim->sendIncomingCall(shared);
    TFSearchPerson* list = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (list = listOf(shared)) && shownOnX(list) && xActive(list); }))
        << "the list is not in front";
    ASSERT_EQ(count(list), u"3"_s);
    // what the clerk goes on typing, meant for 快速搜索
    ASSERT_TRUE(popType(u"Li"_s));
    ASSERT_TRUE(popKey("Return"));
    // then the clerk turns to the list: a click into its 姓名 and a key, which come
    // after the keys above
    auto* name = qvtest::child<QLineEdit>(list, "E_name");
    ASSERT_TRUE(popClick(name));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == name; }));
    ASSERT_TRUE(popType(u"Y"_s));
    ASSERT_TRUE(pumpUntil([&] { return !name->text().isEmpty(); }));
    EXPECT_EQ(name->text(), u"Y"_s) << "the keys typed for 快速搜索 went into the list's 姓名";
    EXPECT_EQ(count(list), u"3"_s) << "the keys ran a search in the list";

    // a search of the user's own, then the holders again with one click
    ASSERT_TRUE(popKey("BackSpace"));
    ASSERT_TRUE(popType(u"Zzz"_s));
    ASSERT_TRUE(popKey("Return"));
    ASSERT_TRUE(pumpUntil([&] { return count(list) == u"0"_s; })) << "Enter in 姓名 does not search";
    auto* callers = qvtest::child<QPushButton>(list, "BCallers");
    ASSERT_TRUE(callers->isVisible());
    if (const QString dir = qEnvironmentVariable("QVTEST_SHOT_DIR"); !dir.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/pop_list_searched.png"_s);
    ASSERT_TRUE(popClick(callers));
    ASSERT_TRUE(pumpUntil([&] { return count(list) == u"3"_s; })) << "the holders are not one click away";
    ASSERT_TRUE(popClick(name)); // the list's focus back in 姓名
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == name; }));

    // the main window takes the keys again (the list moved aside, as the user drags it);
    // the number calls again
    list->move(list->x(), 600);
    ASSERT_TRUE(pumpUntil([&] { return list->y() >= 550; }));
    ASSERT_TRUE(popClick(quick));
    ASSERT_TRUE(pumpUntil([&] { return xActive(main.get()) && QApplication::focusWidget() == quick; }));
    sim->sendIncomingCall(shared);
    ASSERT_TRUE(pumpUntil([&] { return xActive(list) && QApplication::activeWindow() == list; }))
        << "the repeat call's list is raised without the keys";
    EXPECT_GT(stackPlace(list), stackPlace(main.get()));
    // typed without a click: into the list in front (its 姓名 kept the focus)
    ASSERT_TRUE(popType(u"Q"_s));
    ASSERT_TRUE(pumpUntil([&] { return name->text().endsWith(u"Q"_s) || quick->text().contains(u'Q'); }))
        << "the keys went nowhere; the focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"))
        << " of " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_FALSE(quick->text().contains(u'Q')) << "the keys went to the main window behind the list";
    EXPECT_EQ(name->text(), u"ZzzQ"_s);
}

TEST(PopOnX, AListComingUpWhileTheClerkTypesKeepsItsHoldersAndTheKeysGoToTheWindowInFront)
{
    runPopTestOnX("ListComingUpWhileTypingKeepsItsHolders");
}
