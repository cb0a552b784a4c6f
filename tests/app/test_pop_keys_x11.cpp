// Where typing goes when a call pops up, on a real X server with a window manager
// (Xvfb and openbox), with real keys and clicks (xdotool): the window in front takes
// the keys, whatever is open (the main window, 添加客户 of F2 in its modal loop, a
// list of a caller's holders); a list that comes up while the clerk types runs no
// search with those keys and keeps the holders one click away; an editor picked from
// a list outlives the list and asks about what was typed into it when it closes;
// modal windows (questions, pickers, date and progress boxes, the popped windows' own)
// opening and closing around the calls in any order leave the keys with the window in
// front. Each test runs in a child process on its own server (PopOnX, label realx).
#include "../devicelink/SmsStateFixture.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DateBox.h"
#include "EditPerson.h"
#include "FileChooser.h"
#include "Login.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Openers.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "SearchPerson.h"
#include "SheetProgress.h"
#include "Tray.h"
#include "WindowOpeners.h"
#include "XServer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <set>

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

// True when no other shown window of the program that overlaps w stands above it in
// the window manager's stacking order: the clerk sees the whole of w.
bool seenWhole(const QWidget* w)
{
    if (!shownOnX(w))
        return false;
    const QString out = popXOutput("xprop", {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s});
    const QStringList ids = out.section(u'#', 1).split(u',', Qt::SkipEmptyParts);
    const auto place = [&ids](const QWidget* x) {
        for (int i = 0; i < ids.size(); ++i)
            if (ids[i].trimmed().toULongLong(nullptr, 16) == quint64(x->winId()))
                return i;
        return -1;
    };
    const int mine = place(w);
    if (mine < 0)
        return false;
    for (const QWidget* o : QApplication::topLevelWidgets())
        if (o != w && shownOnX(o) && o->frameGeometry().intersects(w->frameGeometry()) && place(o) > mine)
            return false;
    return true;
}

// The window manager's close of a window (its close button).
bool closeByManager(const QWidget* w)
{
    return popXOutput("wmctrl", {u"-i"_s, u"-c"_s, u"0x"_s + QString::number(quint64(w->winId()), 16)}) != u"<failed>"_s;
}

// Waits until the program has served every key and click the server sent it so far:
// the pointer moves over w, and the server delivers that motion after them, in order.
class ServedUpTo final : public QObject {
public:
    bool over(const QWidget* w)
    {
        if (!w || !w->windowHandle())
            return false;
        m_window = w->windowHandle();
        m_at = QPoint(6 + m_round % 17, 6 + m_round % 13);
        ++m_round;
        m_seen = false;
        qApp->installEventFilter(this);
        const QString id = QString::number(quint64(w->winId()));
        const bool moved = popXdo({u"mousemove"_s, u"--window"_s, id, QString::number(m_at.x() + 1), QString::number(m_at.y())}) &&
                           popXdo({u"mousemove"_s, u"--window"_s, id, QString::number(m_at.x()), QString::number(m_at.y())});
        const bool seen = moved && pumpUntil([this] { return m_seen; });
        qApp->removeEventFilter(this);
        return seen;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_window && e->type() == QEvent::MouseMove &&
            static_cast<QMouseEvent*>(e)->position().toPoint() == m_at)
            m_seen = true;
        return false;
    }

private:
    QWindow* m_window = nullptr;
    QPoint m_at;
    int m_round = 0;
    bool m_seen = false;
};

// What the clerk sees of a window and what a key could change in it: every field's
// text, every choice and tick, the page shown, a list's current row and rows, the
// focus, whether it is shown, and whether a window opened over it.
QStringList keyState(QWidget* w)
{
    QStringList s;
    if (!w)
        return {u"gone"_s};
    s << (w->isVisible() ? u"shown"_s : u"hidden"_s);
    s << u"focus "_s + (w->focusWidget() ? w->focusWidget()->objectName() : QString());
    const QWidget* modal = QApplication::activeModalWidget();
    s << u"modal "_s + (modal ? modal->windowTitle() : QString());
    for (const QLineEdit* e : w->findChildren<QLineEdit*>())
        s << e->objectName() + u"="_s + e->text() + u" sel "_s + e->selectedText();
    for (const QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>())
        s << e->objectName() + u"="_s + e->toPlainText();
    for (const QTextEdit* e : w->findChildren<QTextEdit*>())
        s << e->objectName() + u"="_s + e->toPlainText();
    for (const QComboBox* c : w->findChildren<QComboBox*>())
        s << c->objectName() + u"="_s + c->currentText();
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isCheckable())
            s << b->objectName() + (b->isChecked() ? u" on"_s : u" off"_s);
    for (const QTabWidget* t : w->findChildren<QTabWidget*>())
        s << t->objectName() + u" page "_s + QString::number(t->currentIndex());
    for (const QAbstractItemView* v : w->findChildren<QAbstractItemView*>())
        if (v->model())
            s << v->objectName() + u" rows "_s + QString::number(v->model()->rowCount()) + u" at "_s +
                     QString::number(v->currentIndex().row()) + u","_s + QString::number(v->currentIndex().column());
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->objectName() == u"LB_count"_s)
            s << u"count "_s + l->text();
    return s;
}

// The lines of two states that differ, "before -> after", or empty.
std::string stateChanges(const QStringList& before, const QStringList& after)
{
    QStringList out;
    for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
        const QString b = i < before.size() ? before[i] : QString();
        const QString a = i < after.size() ? after[i] : QString();
        if (a != b)
            out << b + u" -> "_s + a;
    }
    return out.join(u"; "_s).toStdString();
}

// The hint of a window that waits for the clerk's click, shown.
bool waitsForClick(const QWidget* w)
{
    const auto* hint = w ? w->findChild<QLabel*>(u"LB_waitsForClick"_s) : nullptr;
    return hint && hint->isVisible();
}

// A script of steps run inside whichever event loop is running (a modal window's, a
// box's), each once its condition holds: a step that opens a modal window returns, and
// the next one runs inside that window's loop. A condition that does not come within
// its wait is a failure, and the step runs anyway, as the clerk goes on, so that the
// database shows where the keys went.
class PopScript {
public:
    void add(QString name, std::function<bool()> ready, std::function<void()> run, int waitMs = 10000)
    {
        m_steps.push_back({std::move(name), std::move(ready), std::move(run), waitMs});
    }
    void start()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(25);
        m_waiting.start();
    }
    bool done() const { return m_next >= m_steps.size(); }
    QStringList missed() const { return m_missed; }

private:
    // who has the keys, and the window manager's stacking order (front last)
    static void describe()
    {
        const QWidget* a = QApplication::activeWindow();
        const QWidget* m = QApplication::activeModalWidget();
        fprintf(stderr, "    the keys with: %s; modal: %s; focus: %s\n",
                a ? qPrintable(a->windowTitle()) : "none", m ? qPrintable(m->windowTitle()) : "none",
                QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none");
        // the window manager's view: the active window and the stacking order, front last
        QStringList stack;
        const QString out = popXOutput("xprop", {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s});
        for (const QString& id : out.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
            for (const QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && quint64(w->winId()) == id.trimmed().toULongLong(nullptr, 16))
                    stack << w->windowTitle() + (xActive(w) ? u"*"_s : QString()) + u" "_s +
                                 QString::number(w->frameGeometry().x()) + u","_s + QString::number(w->frameGeometry().y()) +
                                 u" "_s + QString::number(w->frameGeometry().width()) + u"x"_s +
                                 QString::number(w->frameGeometry().height());
        fprintf(stderr, "    stacking: %s\n", qPrintable(stack.join(u" | "_s)));
    }
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> run;
        int waitMs;
    };
    void tick()
    {
        if (m_running || done())
            return;
        const Step& s = m_steps[m_next];
        const bool ready = s.ready();
        if (!ready && m_waiting.elapsed() < s.waitMs)
            return;
        if (!ready) {
            m_missed << s.name;
            fprintf(stderr, "waited in vain: %s\n", qPrintable(s.name));
            describe();
        } else if (qEnvironmentVariableIsSet("QVTEST_STEPS")) {
            fprintf(stderr, "step: %s\n", qPrintable(s.name));
            describe();
        }
        m_running = true;
        ++m_next;
        s.run();
        m_running = false;
        m_waiting.restart();
        if (done())
            m_timer.stop();
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_running = false;
    QTimer m_timer;
    QElapsedTimer m_waiting;
    QStringList m_missed;
};

// Runs the DISABLED_ test of this program named in a child process on its own X server
// with openbox, when real X tests are asked for (QUORVIA_REAL_X_TESTS=1).
void runPopTestOnX(const char* test, int waitMs = 240000)
{
    if (!qvtest::realXTestsAsked())
        GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
    for (const char* tool : {"xdotool", "xprop", "wmctrl", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed here";
    const auto server = qvtest::XServer::forRealXTest("1280x900x24");
    qvtest::XServer& x = *server;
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
    const bool finished = child.waitForFinished(waitMs);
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

    // Modal windows opening and closing around calls: the rows fromUnder..toUnder of
    // what is open as the call rings, each with every kind of popped window.
    void modalWindowsAroundCalls(int fromUnder, int toUnder);
    // Keys typed as a call's window pops, before the clerk turns to it.
    enum class PopKind { KnownCaller, NewCaller, SharedList };
    void keysBeforeTheClerkTurns(PopKind kind);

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
// window has the keys brings the list to the front with the keys, which it takes once
// the clerk clicks into it.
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
    // typed on without a click: meant for 快速搜索, it reaches neither window; the list
    // waits for the clerk's click
    ASSERT_TRUE(popType(u"Q"_s));
    ServedUpTo served;
    ASSERT_TRUE(served.over(list));
    EXPECT_FALSE(quick->text().contains(u'Q')) << "the keys went to the main window behind the list";
    EXPECT_EQ(name->text(), u"Zzz"_s) << "the keys typed for 快速搜索 went into the list popped again";
    EXPECT_TRUE(waitsForClick(list));
    // the clerk clicks into it: its 姓名 takes the keys
    ASSERT_TRUE(popClick(name));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == name; }));
    ASSERT_TRUE(popKey("End"));
    ASSERT_TRUE(popType(u"Q"_s));
    ASSERT_TRUE(pumpUntil([&] { return name->text().endsWith(u"Q"_s); })) << name->text().toStdString();
    EXPECT_EQ(name->text(), u"ZzzQ"_s);
    EXPECT_FALSE(waitsForClick(list));
}

TEST(PopOnX, AListComingUpWhileTheClerkTypesKeepsItsHoldersAndTheKeysGoToTheWindowInFront)
{
    runPopTestOnX("ListComingUpWhileTypingKeepsItsHolders");
}

// 万年历 open from 添加客户, a call pops its editor over it; the clerk switches windows by
// the window manager (Alt+Tab): the window that gets the keys is the one in front, 万年历
// with its arrow keys as well as the editor again, and what is typed lands where it is
// seen.
TEST_F(PopKeys, DISABLED_SwitchingByTheWindowManagerBringsTheWindowWithTheKeysInFront)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const int caller = customer(u"王五"_s, u"13700000077"_s);
    start();
    qv::setMessageBoxResponder([](const qv::MessageBoxCall& m) {
        return m.buttons == qv::MbButtons::YesNo || m.buttons == qv::MbButtons::YesNoCancel ? qv::MbResult::No
                                                                                             : qv::MbResult::Ok;
    });
    const auto modalNow = [] { return QApplication::activeModalWidget(); };
    QPointer<QWidget> add, cal, pop;
    QDate shown;
    const auto calDate = [&cal] {
        auto* box = cal ? cal->findChild<QDateEdit*>(u"cxDE_Birth"_s) : nullptr;
        return box ? box->date() : QDate();
    };
    // the window the window manager gave the keys to is the window Qt gives them to
    const auto keysWith = [](const QWidget* w) { return w && xActive(w) && QApplication::activeWindow() == w; };
    PopScript script;
    script.add(u"main window with the keys"_s, [&] { return !modalNow() && xActive(main.get()); }, [] { popKey("F2"); });
    script.add(u"添加客户 up"_s, [&] {
        add = modalNow();
        return add && add->windowTitle() == u"添加客户"_s && shownOnX(add) && xActive(add);
    }, [&] {
        auto* pages = qvtest::child<QTabWidget>(add, "PC_editPerson");
        popClickAt(pages->tabBar(), pages->tabBar()->tabRect(1).center());
    });
    script.add(u"its page with 万年历"_s, [&] {
        auto* b = add ? add->findChild<QPushButton*>(u"BB_cnCal"_s) : nullptr;
        return b && b->isVisible();
    }, [&] { popClick(add->findChild<QPushButton*>(u"BB_cnCal"_s)); });
    script.add(u"万年历 in front with the keys"_s, [&] {
        cal = modalNow();
        return cal && cal != add && cal->windowTitle() == u"万年历"_s && keysWith(cal) && seenWhole(cal);
    }, [&] { sim->sendIncomingCall(u"13700000077"_s); });
    script.add(u"the call's editor in front with the keys"_s, [&] {
        pop = editorTitled(TFEditPerson::knownCallerCaption());
        return pop && keysWith(pop) && seenWhole(pop);
    }, [] { popKey("alt+Tab"); });
    script.add(u"Alt+Tab: 万年历 with the keys, in front"_s, [&] { return keysWith(cal) && seenWhole(cal); }, [&] {
        shown = calDate();
        popKey("Right");
    });
    script.add(u"an arrow key moves the day shown"_s, [&] { return calDate().isValid() && calDate() != shown; },
               [] { popKey("alt+Tab"); });
    script.add(u"Alt+Tab: the editor with the keys, in front"_s, [&] { return pop && keysWith(pop) && seenWhole(pop); },
               [&] { popClick(qvtest::child<QLineEdit>(pop, "DBE_nickName")); });
    script.add(u"a click into the editor reaches it"_s,
               [&] { return pop && QApplication::focusWidget() == qvtest::child<QLineEdit>(pop, "DBE_nickName"); },
               [] { popType(u"Turned"_s); });
    script.add(u"typed where it is seen"_s, [&] {
        return pop && qvtest::child<QLineEdit>(pop, "DBE_nickName")->text() == u"Turned"_s;
    }, [&] { popClick(qvtest::child<QPushButton>(pop, "BB_saveClose")); });
    script.add(u"the editor saved and closed"_s, [&] { return !pop; }, [] {});
    script.add(u"万年历 in front with the keys again"_s, [&] { return keysWith(cal) && seenWhole(cal); },
               [&] { closeByManager(cal); });
    script.add(u"添加客户 in front with the keys"_s, [&] { return !cal && keysWith(add) && seenWhole(add); },
               [&] { closeByManager(add); });
    script.add(u"all closed"_s, [&] { return !add; }, [] {});
    script.start();
    ASSERT_TRUE(pumpUntil([&] { return script.done() && !modalNow(); }, 180000));
    EXPECT_TRUE(script.missed().isEmpty()) << script.missed().join(u"\n"_s).toStdString();
    EXPECT_EQ(stored("myField10", caller), u"Turned"_s);
}

TEST(PopOnX, SwitchingByTheWindowManagerBringsTheWindowWithTheKeysInFront)
{
    runPopTestOnX("SwitchingByTheWindowManagerBringsTheWindowWithTheKeysInFront");
}

// A call's editor pops over the main window's 快速搜索, no modal window open. Rows, one
// after the other:
// - Alt+Tab to the main window: it has the keys and is in front, 快速搜索 seen, and
//   what is typed lands there;
// - Alt+Tab back into the editor and typing: the window manager giving it the keys is
//   the clerk turning to it, and it is in front;
// - a repeat ring while the clerk types in it: her keys stay with it;
// - the main window again, then the next ring: the editor comes back in front, and
//   waits for the clerk.
TEST_F(PopKeys, DISABLED_AltTabBetweenThePoppedEditorAndTheMainWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const QString number = u"13700000088"_s;
    customer(u"赵六"_s, number);
    start();
    auto* quick = qvtest::child<QLineEdit>(main.get(), "edtPY");
    ASSERT_TRUE(popClick(quick));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == quick; }));

    const auto keysWith = [](const QWidget* w) { return w && xActive(w) && QApplication::activeWindow() == w; };
    const auto repeats = [this, &number] { return memo().count(u"重复的来电号码："_s + number); };
    sim->sendIncomingCall(number);
    QPointer<QWidget> pop;
    ASSERT_TRUE(pumpUntil([&] {
        pop = editorTitled(TFEditPerson::knownCallerCaption());
        return pop && shownOnX(pop) && keysWith(pop);
    })) << "the call's editor is not in front";
    // the pause after typing that checks what was typed comes when the test says
    qobject_cast<TFEditPerson*>(pop.data())->lookupTimer()->setInterval(24 * 3600 * 1000);
    // the editor over 快速搜索, as where it pops on a small screen
    const QPoint quickAt = quick->mapToGlobal(quick->rect().center());
    pop->move(std::max(0, quickAt.x() - 60), std::max(0, quickAt.y() - 60));
    ASSERT_TRUE(pumpUntil([&] { return pop->frameGeometry().contains(quickAt); }));
    ServedUpTo served;
    ASSERT_TRUE(served.over(pop));
    ASSERT_TRUE(waitsForClick(pop));

    // Alt+Tab to the main window
    ASSERT_TRUE(popKey("alt+Tab"));
    EXPECT_TRUE(pumpUntil([&] { return keysWith(main.get()) && stackPlace(main.get()) > stackPlace(pop); }))
        << "the main window has the keys behind the popped editor";
    EXPECT_TRUE(pumpUntil([&] { return seenWhole(main.get()); })) << "快速搜索 is covered";
    ASSERT_TRUE(popType(u"qq"_s));
    ASSERT_TRUE(served.over(main.get()));
    EXPECT_TRUE(quick->text().endsWith(u"qq"_s)) << quick->text().toStdString();
    const QString quickTyped = quick->text();

    // Alt+Tab back into the editor, then typing: it has the keys, in front
    ASSERT_TRUE(popKey("alt+Tab"));
    ASSERT_TRUE(pumpUntil([&] { return pop && keysWith(pop) && seenWhole(pop); }))
        << "the popped editor did not come back in front with the keys";
    ASSERT_TRUE(served.over(pop));
    EXPECT_FALSE(waitsForClick(pop)) << "the window manager gave it the keys, yet it waits for a click";
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field && field->window() == pop) << "no field of the editor has the focus";
    const QString before = field->text();
    ASSERT_TRUE(popKey("End"));
    ASSERT_TRUE(popType(u"66"_s));
    EXPECT_TRUE(pumpUntil([&] { return field->text() == before + u"66"_s; }))
        << "typed into the editor the clerk switched to: " << field->text().toStdString();
    EXPECT_EQ(quick->text(), quickTyped);

    // a repeat ring while she types in it: the keys stay with her
    const int rung = repeats();
    sim->sendIncomingCall(number);
    ASSERT_TRUE(pumpUntil([&] { return repeats() > rung; })) << memo().toStdString();
    ASSERT_TRUE(served.over(pop));
    ASSERT_TRUE(popType(u"55"_s));
    EXPECT_TRUE(pumpUntil([&] { return field->text() == before + u"6655"_s; }))
        << "a repeat ring took the keys away: " << field->text().toStdString();
    EXPECT_FALSE(waitsForClick(pop));
    EXPECT_TRUE(keysWith(pop) && seenWhole(pop));

    // the main window again, then the next ring: the editor in front, waiting for the clerk
    ASSERT_TRUE(popKey("alt+Tab"));
    ASSERT_TRUE(pumpUntil([&] { return keysWith(main.get()) && seenWhole(main.get()); }));
    sim->sendIncomingCall(number);
    ASSERT_TRUE(pumpUntil([&] { return pop && keysWith(pop) && seenWhole(pop); }))
        << "the next ring did not bring the editor in front";
    ASSERT_TRUE(served.over(pop));
    EXPECT_TRUE(waitsForClick(pop));
    ASSERT_TRUE(popType(u"44"_s));
    ASSERT_TRUE(served.over(pop));
    EXPECT_EQ(field->text(), before + u"6655"_s) << "keys typed at the ring, before the clerk turned to it";
    EXPECT_EQ(quick->text(), quickTyped);
}

TEST(PopOnX, AltTabBetweenAPoppedEditorAndTheMainWindowLeavesTheKeysWithTheWindowInFront)
{
    runPopTestOnX("AltTabBetweenThePoppedEditorAndTheMainWindow");
}

// The clerk types into the main window's 快速搜索 as a call's window pops and goes on
// typing, the keys meant for 快速搜索: no key reaches the window in front before the
// clerk turns to it. Each row of keys on a window popped anew: its fields, choices,
// page, focus and rows stay as they came up, it stays open, no button is pressed (no
// save, no box, no window over it), the stored records keep their numbers; the window
// shows that it waits for a click; a click into it and the clerk types there as usual.
void PopKeys::keysBeforeTheClerkTurns(PopKind kind)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    struct Keys {
        const char* what;
        QStringList strokes; // "=text" is typed; anything else is a key as xdotool names it
    };
    const Keys rows[] = {
        {"letters and digits", {u"=xxxxxxxxxxxx"_s, u"=99"_s}},
        {"letters, Tab, digits, Tab, digits", {u"=xxxxxxxxxxxx"_s, u"Tab"_s, u"=99"_s, u"Tab"_s, u"=88"_s}},
        {"Tab", {u"Tab"_s, u"Tab"_s, u"=77"_s}},
        {"Shift+Tab", {u"shift+Tab"_s, u"=77"_s}},
        {"Enter", {u"Return"_s}},
        {"Enter of the number pad", {u"KP_Enter"_s}},
        {"Escape", {u"Escape"_s}},
        {"Alt+S", {u"alt+s"_s}},
        {"Alt+E", {u"alt+e"_s}},
        {"Alt+X", {u"alt+x"_s}},
        {"Alt+M and Alt+A", {u"alt+m"_s, u"alt+a"_s}},
        {"Delete and BackSpace", {u"Delete"_s, u"BackSpace"_s}},
        {"Ctrl+A then digits", {u"ctrl+a"_s, u"=88"_s}},
        {"Ctrl+A then Ctrl+V", {u"ctrl+a"_s, u"ctrl+v"_s}},
        {"Ctrl+X", {u"ctrl+a"_s, u"ctrl+x"_s}},
        {"space and arrows", {u"space"_s, u"Down"_s, u"Right"_s, u"End"_s}},
    };
    writeFile(u"nodeid.ini"_s, "1\r\n"); // the default directory of new customers
    // what the rows hold: a number per row, its holders
    struct Row {
        QString number;
        QList<int> holders;
    };
    std::vector<Row> calls;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        Row r;
        switch (kind) {
        case PopKind::KnownCaller:
            r.number = u"137%1"_s.arg(i, 8, 10, QLatin1Char('0'));
            r.holders << customer(u"来电%1"_s.arg(i), r.number);
            // a desk number as well, which the first Tab used to reach
            qv::db::run(dm->ADOConn(), u"update S_CustomInfo set ContactTel = '02155556666' where CustomId = ?"_s,
                        {r.holders.first()});
            break;
        case PopKind::NewCaller: r.number = u"136%1"_s.arg(i, 8, 10, QLatin1Char('0')); break;
        case PopKind::SharedList:
            r.number = u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'));
            r.holders << customer(u"三号甲%1"_s.arg(i), r.number) << customer(u"三号乙%1"_s.arg(i), r.number);
            break;
        }
        calls.push_back(r);
    }
    start();
    QGuiApplication::clipboard()->setText(u"55555"_s);
    const auto records = [this] {
        QStringList out;
        QSqlQuery q(dm->ADOConn());
        q.exec(u"select CustomId, CustomName, MobileNo, ContactTel, myField10 from S_CustomInfo order by CustomId"_s);
        while (q.next())
            out << q.value(0).toString() + u" "_s + q.value(1).toString() + u" "_s + q.value(2).toString() + u" "_s +
                       q.value(3).toString() + u" "_s + q.value(4).toString();
        return out;
    };
    auto* quick = qvtest::child<QLineEdit>(main.get(), "edtPY");
    ServedUpTo served;

    for (size_t i = 0; i < std::size(rows); ++i) {
        const Keys& keys = rows[i];
        const Row& call = calls[i];
        SCOPED_TRACE(keys.what);
        // the clerk types into 快速搜索
        ASSERT_TRUE(popClick(quick));
        ASSERT_TRUE(pumpUntil([&] { return xActive(main.get()) && QApplication::focusWidget() == quick; }));
        ASSERT_TRUE(popType(u"Wa"_s));
        const QStringList storedBefore = records();

        sim->sendIncomingCall(call.number);
        QPointer<QWidget> pop;
        ASSERT_TRUE(pumpUntil([&] {
            if (kind == PopKind::SharedList) {
                TFSearchPerson* list = listOf(call.number);
                pop = list;
                return list && shownOnX(list) && xActive(list) && count(list) == u"2"_s;
            }
            pop = editorTitled(kind == PopKind::KnownCaller ? TFEditPerson::knownCallerCaption()
                                                            : TFEditPerson::newCallerCaption());
            return pop && shownOnX(pop) && xActive(pop);
        })) << "the call's window is not in front";
        ASSERT_TRUE(served.over(pop));
        const QStringList before = keyState(pop);
        EXPECT_TRUE(waitsForClick(pop)) << "the window does not show that it waits for a click";
        if (const QString dir = qEnvironmentVariable("QVTEST_SHOT_DIR"); !dir.isEmpty() && i == 0)
            QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/pop_waits_for_click_%1.png"_s.arg(int(kind)));

        // the keys meant for 快速搜索
        for (const QString& k : keys.strokes)
            ASSERT_TRUE(k.startsWith(u'=') ? popType(k.mid(1)) : popXdo({u"key"_s, k}));
        ASSERT_TRUE(served.over(pop ? pop.data() : main.get()));
        EXPECT_EQ(stateChanges(before, keyState(pop)), "") << "the keys changed the window";
        EXPECT_EQ(stateChanges(storedBefore, records()), "") << "the keys changed what is stored";
        EXPECT_FALSE(quick->text().contains(u"x"_s)) << "the keys went into the window behind";
        if (!pop || !pop->isVisible())
            continue;

        // the clerk turns to it: a click into a field, and types there
        EXPECT_TRUE(waitsForClick(pop));
        auto* field = qvtest::child<QLineEdit>(pop, kind == PopKind::SharedList ? "E_name"
                                                    : kind == PopKind::NewCaller ? "DBE_name"
                                                                                 : "DBE_nickName");
        ASSERT_TRUE(popClick(field));
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == field; })) << "the click does not reach it";
        ASSERT_TRUE(popKey("End"));
        ASSERT_TRUE(popType(u"Ok"_s));
        EXPECT_TRUE(pumpUntil([&] { return field->text().endsWith(u"Ok"_s); })) << field->text().toStdString();
        EXPECT_FALSE(waitsForClick(pop)) << "the hint stays after the click";
        for (int holder : call.holders)
            EXPECT_EQ(stored("MobileNo", holder), call.number);
        // the list closes as by its 关闭 (the call is done with it); the editor goes
        if (auto* list = qobject_cast<TFSearchPerson*>(pop.data()))
            list->reject();
        delete pop.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PopKeys, DISABLED_KeysBeforeTheClerkTurnsToAKnownCallersEditor) { keysBeforeTheClerkTurns(PopKind::KnownCaller); }
TEST_F(PopKeys, DISABLED_KeysBeforeTheClerkTurnsToANewCallersEditor) { keysBeforeTheClerkTurns(PopKind::NewCaller); }
TEST_F(PopKeys, DISABLED_KeysBeforeTheClerkTurnsToASharedNumbersList) { keysBeforeTheClerkTurns(PopKind::SharedList); }

TEST(PopOnX, KeysTypedAsAKnownCallersEditorPopsChangeNothingUntilTheClerkClicksIntoIt)
{
    runPopTestOnX("KeysBeforeTheClerkTurnsToAKnownCallersEditor");
}
TEST(PopOnX, KeysTypedAsANewCallersEditorPopsChangeNothingUntilTheClerkClicksIntoIt)
{
    runPopTestOnX("KeysBeforeTheClerkTurnsToANewCallersEditor");
}
TEST(PopOnX, KeysTypedAsASharedNumbersListPopsChangeNothingUntilTheClerkClicksIntoIt)
{
    runPopTestOnX("KeysBeforeTheClerkTurnsToASharedNumbersList");
}

// Modal windows that open and close before and after calls pop, in any order: every
// window the program shows that takes the keys is the one in front and can be closed,
// the window in front is the one that gets the keys, and the database holds nothing
// typed into a window that was hidden. A pairwise table over three axes, each row of
// every axis met with each row of the others:
// - what is open as the call rings: 添加客户 alone (F2, typed into), a question over it
//   (the 11-digit question, a real box) answered after the ring, the company picker
//   (单位列表), the perpetual calendar as a date box (万年历), a progress box over it
//   that closes by itself, a file dialog, a date box's drop-down calendar (公历生日 by
//   Alt+Down: the call closes it, as a window taking the keys closes a drop-down); in some
//   rows the modal window outlives the call's windows, and as they close it comes in
//   front with the keys (a file dialog's name box takes what is typed);
// - what the call pops: the known caller's editor, the new caller's editor, the list
//   of a shared number (a holder picked from it by a double click), a repeat call of a
//   known caller (the first ring before the modal window opened, the second over it, a
//   third as the clerk types into the editor, whose keys stay with it);
// - the popped editor's own window the clerk opens: 单位列表, 来去电次数, 短信.
// Keys typed as a window pops, before the clerk goes to it, change no stored number;
// switching by the window manager (Alt+Tab) to the window below and back leaves the keys
// with the window in front.
namespace {

void PopKeys::modalWindowsAroundCalls(int fromUnder, int toUnder)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    enum class Under { AddAlone, Question, Picker, DateBox, ProgressBox, FileDialog, DatePopup };
    enum class Popped { Editor, NewCaller, SharedList, RepeatCall };
    enum class Child { CompanyList, CallCount, Sms };
    struct Case {
        Under under;
        Popped popped;
        Child child;
        QString number;                  // the number that rings
        QList<int> holders;              // its customers
        bool switchedAtOnce = false;     // the clerk switches away before the program has served the pop
        bool modalOutlives = false;      // the modal window ends after the call's windows have closed
        QPointer<QWidget> add, modal, pop, list, own;
        std::optional<qv::sheet::ReadProgressBox> progress;
        int popId = -1;                  // the record the popped editor shows
    };
    const Under unders[] = {Under::AddAlone,    Under::Question,   Under::Picker,   Under::DateBox,
                            Under::ProgressBox, Under::FileDialog, Under::DatePopup};
    const Popped poppeds[] = {Popped::Editor, Popped::NewCaller, Popped::SharedList, Popped::RepeatCall};
    const Child children[] = {Child::CompanyList, Child::CallCount, Child::Sms};
    std::vector<std::unique_ptr<Case>> cases;
    for (int a = fromUnder; a <= toUnder; ++a)
        for (int b = 0; b < 5; ++b) {
            auto c = std::make_unique<Case>();
            c->under = unders[a];
            // a last row of each: the window manager gives the call's window the keys and,
            // at the clerk's Alt+Tab, the window below, both before the program has served
            // either (a busy machine)
            c->switchedAtOnce = b == 4;
            c->modalOutlives = (b == 0 || b == 2) && c->under != Under::AddAlone && c->under != Under::DatePopup;
            c->popped = poppeds[b < 4 ? b : a % 3];
            c->child = children[(a + b) % 3];
            const int k = int(cases.size());
            switch (c->popped) {
            case Popped::Editor:
            case Popped::RepeatCall:
                c->number = u"137%1"_s.arg(k, 8, 10, QLatin1Char('0'));
                c->holders << customer(u"来电%1"_s.arg(k), c->number);
                break;
            case Popped::NewCaller: c->number = u"136%1"_s.arg(k, 8, 10, QLatin1Char('0')); break;
            case Popped::SharedList:
                c->number = u"139%1"_s.arg(k, 8, 10, QLatin1Char('0'));
                for (int h = 0; h < 3; ++h)
                    c->holders << customer(u"共用%1-%2"_s.arg(k).arg(h), c->number);
                break;
            }
            cases.push_back(std::move(c));
        }
    writeFile(u"nodeid.ini"_s, "1\r\n"); // the default directory of new customers
    start();

    // the boxes: the 11-digit question shown as a real box while a case asks for it,
    // answered 否 (go on) otherwise; every other box with its default button
    bool realQuestion = false;
    QStringList seenBoxes;
    const auto responder = [&](const qv::MessageBoxCall& m) {
        seenBoxes << m.text;
        const bool question = m.text.startsWith(u"手机号码通常为11位数字"_s);
        if (question && realQuestion) {
            // a real box, as the platform's box shows it (this responder stays installed)
            realQuestion = false;
            QMessageBox box(QMessageBox::Question, m.caption, m.text, QMessageBox::Yes | QMessageBox::No,
                            QApplication::activeWindow());
            return box.exec() == QMessageBox::Yes ? qv::MbResult::Yes : qv::MbResult::No;
        }
        if (question)
            return qv::MbResult::No;
        return m.buttons == qv::MbButtons::YesNo || m.buttons == qv::MbButtons::YesNoCancel ? qv::MbResult::Yes
                                                                                             : qv::MbResult::Ok;
    };
    qv::setMessageBoxResponder(responder);

    const auto modalNow = [] { return QApplication::activeModalWidget(); };
    const auto field = [](QWidget* w, const char* name) { return w ? w->findChild<QLineEdit*>(QLatin1StringView(name)) : nullptr; };
    const auto button = [](QWidget* w, const char* name) {
        return w ? qvtest::pagedChild<QPushButton>(w, name) : nullptr;
    };
    const auto focusIn = [](QWidget* w) { return w && QApplication::focusWidget() == w; };
    const auto typedIn = [&field](QWidget* w, const char* name, const QString& text) {
        QLineEdit* e = field(w, name);
        return e && e->text() == text;
    };
    const auto click = [](QWidget* w) {
        if (w)
            popClick(w);
    };
    // the window manager gives the keys to a window, as a click on a part of it the
    // clerk can see does
    const auto activate = [](QWidget* w) {
        if (w)
            popXdo({u"windowactivate"_s, QString::number(quint64(w->winId()))});
    };
    // the editor the call popped: the known caller's, the new caller's, or the one
    // picked from the list
    const auto poppedEditor = [](const Case& c) -> TFEditPerson* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w); e && e != c.add.data() && e->isVisible() &&
                                                           e->windowTitle() != u"添加客户"_s &&
                                                           (c.popped == Popped::SharedList ? e->windowTitle() == u"编辑客户资料"_s
                                                                                           : e->getIncallNum() == c.number))
                return e;
        return nullptr;
    };
    // where the clerk types into the popped editor
    const auto typedField = [&](const Case& c) {
        return field(c.pop, c.popped == Popped::NewCaller ? "DBE_name" : "DBE_nickName");
    };

    PopScript script;
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = *cases[i];
        const QString k = QString::number(i);
        const QString mobile = u"135%1"_s.arg(int(i), 2, 10, QLatin1Char('0')); // typed into 添加客户: short, asks
        const QString tag = u"[%1] "_s.arg(i);
        const auto ring = [&c, this] { sim->sendIncomingCall(c.number); };
        const auto popUp = [&c, &poppedEditor] {
            if (c.popped == Popped::SharedList) {
                c.list = listOf(c.number);
                return c.list && shownOnX(c.list) && xActive(c.list) && count(static_cast<TFSearchPerson*>(c.list.data())) == u"3"_s;
            }
            c.pop = poppedEditor(c);
            return c.pop && shownOnX(c.pop) && xActive(c.pop);
        };
        // 添加客户, typed into
        script.add(tag + u"main window with the keys"_s, [&] { return !modalNow() && xActive(main.get()); },
                   [] { popKey("F2"); });
        script.add(tag + u"添加客户 up"_s, [&] {
            c.add = modalNow();
            return c.add && c.add->windowTitle() == u"添加客户"_s && shownOnX(c.add) && xActive(c.add);
        }, [&] {
            // the pause after typing that checks what was typed comes when the test says
            if (auto* e = qobject_cast<TFEditPerson*>(c.add.data()))
                e->lookupTimer()->setInterval(24 * 3600 * 1000);
            click(field(c.add, "DBE_name"));
        });
        script.add(tag + u"姓名 of 添加客户"_s, [&] { return focusIn(field(c.add, "DBE_name")); }, [&, k] {
            popType(u"Flood"_s + k + u"x"_s);
            click(field(c.add, "DBE_mobilenum"));
        });
        script.add(tag + u"手机 of 添加客户"_s, [&] { return focusIn(field(c.add, "DBE_mobilenum")); },
                   [&, mobile] { popType(mobile); });
        // a repeat call rings first before the modal window opens
        if (c.popped == Popped::RepeatCall) {
            script.add(tag + u"手机 typed"_s, [&, mobile] { return typedIn(c.add, "DBE_mobilenum", mobile); }, ring);
            script.add(tag + u"first pop"_s, popUp, [&] { activate(c.add); });
            script.add(tag + u"添加客户 in front again"_s, [&] { return xActive(c.add) && seenWhole(c.add); }, [] {});
        }
        // the modal window over 添加客户
        script.add(tag + u"添加客户 typed"_s, [&, mobile] { return typedIn(c.add, "DBE_mobilenum", mobile); }, [&] {
            switch (c.under) {
            case Under::AddAlone: break;
            case Under::Question:
                // the typing pause ends: the number is checked, and the question comes
                realQuestion = true;
                QMetaObject::invokeMethod(c.add, [e = qobject_cast<TFEditPerson*>(c.add.data())] {
                    e->lookupTimer()->stop();
                    e->lookupTimerTimer();
                }, Qt::QueuedConnection);
                break;
            case Under::Picker: click(button(c.add, "BB_companyList")); break;
            case Under::DateBox:
            case Under::DatePopup: {
                // its page first, as the clerk clicks the tab 其它信息
                auto* pages = qvtest::child<QTabWidget>(c.add, "PC_editPerson");
                popClickAt(pages->tabBar(), pages->tabBar()->tabRect(1).center());
                break;
            }
            case Under::FileDialog:
                // the kit's file dialog, in its own loop over 添加客户
                QMetaObject::invokeMethod(c.add, [add = c.add] {
                    qv::chooseFile(add, qv::FileQuestion::open(u"文本文件 (*.txt)"_s, u"选择文件"_s, QDir::currentPath()));
                }, Qt::QueuedConnection);
                break;
            case Under::ProgressBox:
                c.progress.emplace(c.add);
                c.progress->progress()(1, 1000);
                break;
            }
        });
        if (c.under == Under::DateBox)
            script.add(tag + u"万年历 shown"_s, [&] {
                auto* cal = c.add ? c.add->findChild<QPushButton*>(u"BB_cnCal"_s) : nullptr;
                return cal && cal->isVisible();
            }, [&] { click(c.add->findChild<QPushButton*>(u"BB_cnCal"_s)); });
        const auto birth = [&c] { return c.add ? c.add->findChild<qv::ui::DateBox*>(u"DBDE_birth"_s) : nullptr; };
        if (c.under == Under::DatePopup) {
            script.add(tag + u"公历生日 shown"_s, [birth] { return birth() && birth()->isVisible(); },
                       [&, birth] { click(birth()); });
            script.add(tag + u"公历生日 has the keys"_s, [&, birth] { return focusIn(birth()); },
                       [] { popKey("alt+Down"); });
        }
        script.add(tag + u"the modal window in front with the keys"_s, [&, birth] {
            if (c.under == Under::DatePopup) {
                // the drop-down calendar, which holds the keys while it is open
                c.modal = birth() ? birth()->calendarPopup() : nullptr;
                return c.modal && shownOnX(c.modal) && QApplication::activePopupWidget() == c.modal;
            }
            c.modal = modalNow();
            return c.modal && (c.under == Under::AddAlone ? c.modal == c.add : c.modal != c.add) && shownOnX(c.modal) &&
                   (c.under == Under::ProgressBox || (xActive(c.modal) && seenWhole(c.modal)));
        }, ring);
        // the call pops: keys typed on at once, meant for the window below
        if (c.switchedAtOnce) {
            script.add(tag + u"the call's window shown"_s, [&c, &poppedEditor] {
                QWidget* w = c.popped == Popped::SharedList ? (c.list = listOf(c.number)).data() : (c.pop = poppedEditor(c)).data();
                return w && shownOnX(w);
            }, [&c] {
                // the program serves nothing more until the clerk has switched away
                if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
                    xcb_flush(x11->connection());
                const QWidget* w = c.popped == Popped::SharedList ? c.list.data() : c.pop.data();
                QElapsedTimer waited;
                waited.start();
                while (!xActive(w) && waited.elapsed() < 10000)
                    popXOutput("sleep", {u"0.05"_s});
                popType(u"jk9"_s);
                popKey("alt+Tab");
            });
        } else {
            script.add(tag + u"the call's window in front with the keys"_s, [&c, popUp] {
                // a drop-down open as the call rang closed: it takes no key meant for another window
                return popUp() && !(c.under == Under::DatePopup && c.modal && shownOnX(c.modal));
            }, [] {
                popType(u"jk9"_s);
                popKey("alt+Tab");
            });
        }
        // the clerk switches by the window manager to the window below and back: the window
        // with the keys is the one in front
        script.add(tag + u"Alt+Tab: the window with the keys in front"_s, [&] {
            QWidget* a = QApplication::activeWindow();
            return a && a != c.pop && a != c.list && xActive(a) && seenWhole(a);
        }, [] { popKey("alt+Tab"); });
        script.add(tag + u"Alt+Tab back: the call's window in front with the keys"_s, [&] {
            QWidget* w = c.popped == Popped::SharedList ? c.list.data() : c.pop.data();
            return w && xActive(w) && QApplication::activeWindow() == w && seenWhole(w);
        }, [] {});
        if (c.popped == Popped::SharedList) {
            script.add(tag + u"the list's keys served"_s, [] { return true; }, [&] {
                doubleClickRow(static_cast<TFSearchPerson*>(c.list.data()), 0);
            });
            script.add(tag + u"the picked editor in front with the keys"_s, [&] {
                c.pop = poppedEditor(c);
                return c.pop && shownOnX(c.pop) && xActive(c.pop);
            }, [] {});
        }
        // the window manager gave the call's window the keys: the clerk turned to it; she
        // types into it as its call rings again, and the keys stay with her
        if (c.popped == Popped::RepeatCall) {
            script.add(tag + u"the clerk types into the editor"_s, [] { return true; }, [&] { click(typedField(c)); });
            script.add(tag + u"the repeat call"_s, [&] { return focusIn(typedField(c)); }, [&, ring, k] {
                popKey("End");
                popType(u"Rp"_s + k);
                ring();
                popType(u"q"_s);
            });
            script.add(tag + u"the editor again in front with the keys, typed into"_s, [&, k] {
                return c.pop && xActive(c.pop) && seenWhole(c.pop) && typedField(c)->text().endsWith(u"Rp"_s + k + u"q"_s);
            }, [] {});
        }
        // the modal window ends after the ring, or after the call's windows have closed
        const auto endModal = [&, tag] {
            script.add(tag + u"the modal window ends"_s, [] { return true; }, [&] {
                if (auto* e = qobject_cast<TFEditPerson*>(c.pop.data()))
                    c.popId = e->customId();
                switch (c.under) {
                case Under::AddAlone: break;
                case Under::Question:
                    // the clerk brings the box forward and answers 否
                    activate(c.modal);
                    break;
                case Under::Picker:
                case Under::DateBox:
                case Under::FileDialog: closeByManager(c.modal); break;
                case Under::ProgressBox: c.progress.reset(); break;
                case Under::DatePopup: break;
                }
            });
            if (c.under == Under::Question) {
                script.add(tag + u"the question in front with the keys"_s,
                           [&] { return c.modal && xActive(c.modal) && seenWhole(c.modal); }, [&] {
                               if (auto* box = qobject_cast<QMessageBox*>(c.modal.data()))
                                   click(box->button(QMessageBox::No));
                           });
            }
        };
        if (!c.modalOutlives)
            endModal();
        // the clerk turns to the popped editor and types into it
        script.add(tag + u"the modal window gone"_s, [&] { return c.modalOutlives || modalNow() == c.add; }, [&] {
            if (auto* e = qobject_cast<TFEditPerson*>(c.pop.data()))
                c.popId = e->customId();
            activate(c.pop);
        });
        script.add(tag + u"the popped editor in front with the keys"_s, [&] { return c.pop && xActive(c.pop) && seenWhole(c.pop); },
                   [&] { click(typedField(c)); });
        script.add(tag + u"a click into the popped editor reaches it"_s, [&] { return focusIn(typedField(c)); },
                   [&, k] {
                       popKey("End");
                       popType(u"Seen"_s + k + u"q"_s);
                   });
        // its own window
        script.add(tag + u"typed where it was seen"_s, [&, k] { return typedField(c) && typedField(c)->text().endsWith(u"Seen"_s + k + u"q"_s); },
                   [&] {
                       click(button(c.pop, c.child == Child::CompanyList ? "BB_companyList"
                                           : c.child == Child::CallCount ? "BB_telCount"
                                                                         : "BB_sms"));
                   });
        script.add(tag + u"its own window in front with the keys"_s, [&] {
            QWidget* m = modalNow();
            c.own = m && m->parentWidget() && m->parentWidget()->window() == c.pop ? m : nullptr;
            return c.own && shownOnX(c.own) && xActive(c.own) && seenWhole(c.own);
        }, [&, k] {
            if (c.child == Child::CompanyList)
                popType(u"Acme"_s + k + u"q"_s);
        });
        script.add(tag + u"its own window closes"_s, [] { return true; }, [&] {
            if (c.own)
                closeByManager(c.own);
        });
        script.add(tag + u"the popped editor back in front with the keys"_s, [&] {
            return !c.own && (c.modalOutlives || modalNow() == c.add) && c.pop && xActive(c.pop) && seenWhole(c.pop);
        }, [&] { click(typedField(c)); });
        script.add(tag + u"a click into the popped editor again"_s, [&] { return focusIn(typedField(c)); }, [&, k] {
            popKey("End");
            popType(u"Back"_s + k + u"q"_s);
        });
        script.add(tag + u"typed again where it was seen"_s,
                   [&, k] { return typedField(c) && typedField(c)->text().endsWith(u"Back"_s + k + u"q"_s); },
                   [&] {
                       // closed by 保存并关闭, or by the window manager and saved at its question
                       if (c.popped == Popped::NewCaller || c.popped == Popped::RepeatCall)
                           closeByManager(c.pop);
                       else
                           click(button(c.pop, "BB_saveClose"));
                   });
        script.add(tag + u"the popped editor saved and closed"_s, [&] { return !c.pop; }, [&] {
            if (!c.list)
                return;
            if (c.under == Under::Question || c.under == Under::DateBox)
                closeByManager(c.list);
            else
                click(qvtest::child<QPushButton>(c.list, "BB_close"));
        });
        // the modal window that outlived the call's windows takes the keys again, in front;
        // what is typed lands in it, then it ends
        if (c.modalOutlives) {
            script.add(tag + u"the modal window back in front with the keys"_s, [&] {
                QWidget* a = QApplication::activeWindow();
                return !c.pop && !c.list && c.modal && modalNow() == c.modal && a && xActive(a) && seenWhole(c.modal) &&
                       (a == c.modal || (c.under == Under::ProgressBox && a == c.add));
            }, [&, k] {
                if (c.under == Under::FileDialog || c.under == Under::Picker)
                    popType(u"Mk"_s + k + u"q"_s);
            });
            if (c.under == Under::FileDialog || c.under == Under::Picker)
                script.add(tag + u"typed into the modal window in front"_s, [&, k] {
                    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                    return e && e->window() == c.modal && e->text().contains(u"Mk"_s + k + u"q"_s);
                }, [] {});
            endModal();
        }
        // 添加客户 takes the keys again and is saved
        script.add(tag + u"添加客户 in front with the keys"_s,
                   [&] { return !c.list && modalNow() == c.add && xActive(c.add) && seenWhole(c.add); },
                   [&] { click(button(c.add, "BB_saveClose")); });
        script.add(tag + u"添加客户 saved and closed"_s, [&] { return !c.add; }, [&] {
            // whatever is left is closed for the next case
            for (QPointer<QWidget> w : {c.own, c.modal, c.pop, c.list, c.add})
                if (w && w != main.get())
                    if (auto* d = qobject_cast<QDialog*>(w.data()))
                        d->reject();
        });
    }
    script.start();
    ASSERT_TRUE(pumpUntil([&] { return script.done() && !modalNow(); }, 1200000));
    EXPECT_TRUE(script.missed().isEmpty()) << script.missed().join(u"\n"_s).toStdString();

    // the database: what was typed where the clerk saw it is there, and only there;
    // keys typed as a window popped changed no stored number
    QSqlQuery q(dm->ADOConn());
    ASSERT_TRUE(q.exec(u"select * from S_CustomInfo"_s));
    std::map<QString, std::set<std::pair<int, QString>>> found; // typed text: (record, column)
    std::map<int, QString> mobiles;
    QStringList typed;
    for (size_t i = 0; i < cases.size(); ++i)
        typed << u"Seen%1q"_s.arg(i) << u"Back%1q"_s.arg(i) << u"Acme%1q"_s.arg(i) << u"Rp%1q"_s.arg(i);
    typed << u"jk9"_s;
    while (q.next()) {
        const QSqlRecord r = q.record();
        const int id = r.value(u"CustomId"_s).toInt();
        mobiles[id] = r.value(u"MobileNo"_s).toString();
        for (int f = 0; f < r.count(); ++f)
            for (const QString& t : typed)
                if (r.value(f).toString().contains(t))
                    found[t].insert({id, r.fieldName(f)});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = *cases[i];
        SCOPED_TRACE(u"case %1: %2 x %3 x %4"_s.arg(i).arg(int(c.under)).arg(int(c.popped)).arg(int(c.child)).toStdString());
        int id = c.popId;
        if (c.popped == Popped::NewCaller)
            for (const auto& [rid, mobile] : mobiles)
                if (mobile == c.number)
                    id = rid;
        const QString column = c.popped == Popped::NewCaller ? u"CustomName"_s : u"MyField10"_s;
        const std::set<std::pair<int, QString>> there{{id, column}};
        const auto where = [&found](const QString& t) {
            QStringList out;
            for (const auto& [rid, col] : found[t])
                out << QString::number(rid) + u":"_s + col;
            return out.join(u", "_s).toStdString();
        };
        EXPECT_EQ(found[u"Seen%1q"_s.arg(i)], there) << "typed into the popped editor in front, found at " << where(u"Seen%1q"_s.arg(i)) << ", popped " << id;
        EXPECT_EQ(found[u"Back%1q"_s.arg(i)], there) << "typed into the popped editor after its own window closed, found at " << where(u"Back%1q"_s.arg(i));
        EXPECT_TRUE(found[u"Acme%1q"_s.arg(i)].empty()) << "typed into the company picker, which was closed without a pick";
        if (c.popped == Popped::RepeatCall) {
            EXPECT_EQ(found[u"Rp%1q"_s.arg(i)], there) << "typed into the editor as its call rang again, found at "
                                                       << where(u"Rp%1q"_s.arg(i));
        }
        for (int holder : c.holders)
            EXPECT_EQ(mobiles[holder], c.number) << "a stored number changed by keys typed as the window popped";
    }
    EXPECT_TRUE(found[u"jk9"_s].empty()) << "keys typed as a window popped, before the clerk clicked into it, were stored";
}

} // namespace

// The table in three runs, each on a server of its own: 添加客户 alone, a question and a
// picker; then a date box and a progress box; then a file dialog and a date box's
// drop-down.
TEST_F(PopKeys, DISABLED_ModalWindowsAroundCallsQuestionsAndPickers) { modalWindowsAroundCalls(0, 2); }
TEST_F(PopKeys, DISABLED_ModalWindowsAroundCallsDateAndProgressBoxes) { modalWindowsAroundCalls(3, 4); }
TEST_F(PopKeys, DISABLED_ModalWindowsAroundCallsFileDialogsAndDropDowns) { modalWindowsAroundCalls(5, 6); }

TEST(PopOnX, QuestionsAndPickersAroundCallsLeaveTheKeysWithTheWindowInFront)
{
    runPopTestOnX("ModalWindowsAroundCallsQuestionsAndPickers");
}

TEST(PopOnX, DateAndProgressBoxesAroundCallsLeaveTheKeysWithTheWindowInFront)
{
    runPopTestOnX("ModalWindowsAroundCallsDateAndProgressBoxes");
}

TEST(PopOnX, FileDialogsAndDropDownsAroundCallsLeaveTheKeysWithTheWindowInFront)
{
    runPopTestOnX("ModalWindowsAroundCallsFileDialogsAndDropDowns");
}
