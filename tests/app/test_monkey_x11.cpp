// A seeded random-input run of the built program (quorvia of this build) on its own X
// server with openbox: random keys (the hot keys, Alt letters, Tab, Enter, Escape, the
// function keys), clicks on the controls it shows, closes by the window manager,
// pastes by every key, the middle click and the context menu with what another program
// offers on the clipboard and the selection (nothing, an empty text, a picture only,
// HTML only, 100,000 characters, NUL and control characters), and rings from the modem
// simulator on a pseudo-terminal, over every window the program opens from its main
// window. A fault is the program's death, a sanitizer's report, or no answer for 10 s;
// each prints the seed and the last actions. A box the program shows is part of the
// run: the keys and clicks answer it. An end asked for by the user (退出) starts the
// program again.
//
// The program sees its controls through a probe preloaded into it
// (tests/sim/monkey_probe.cpp), which answers on a local socket only while an event
// loop of the program runs. It runs in a fresh program folder with its own home, XDG
// folders, lock folder, temporary folder, no printer (CUPS_SERVER names no server) and
// an opener of links and files that only logs (xdg-open in front of PATH).
//
//   QUORVIA_MONKEY_SECONDS  how long (120 by default)
//   QUORVIA_MONKEY_SEED     the seed (a fixed one by default), to replay a run
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ModemSim.h"
#include "OffersOnX.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kMonkeyDefaultSeed = 140;
constexpr int kMonkeyDefaultSeconds = 120;
// The longest a window may take to answer.
constexpr int kMonkeyAnswerMs = 10000;
// The known customer whose calls pop up the customer's editor.
constexpr char kMonkeyKnownCaller[] = "13912345678";
// The captions of the editors a ring pops (a known caller's, a new caller's): the
// same window class as the customer editor, so the summary names them apart.
const QStringList kMonkeyRingCaptions{u"来电显示客户信息"_s, u"新来电添加客户"_s};

quint64 monkeySeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("QUORVIA_MONKEY_SEED").toULongLong(&ok);
    return ok ? seed : kMonkeyDefaultSeed;
}

int monkeySeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUORVIA_MONKEY_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : kMonkeyDefaultSeconds;
}

bool monkeyTool(const char* tool, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QString::fromLatin1(tool)), args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    return ok;
}

// A control the probe listed, and the window it is in.
struct MonkeyControl {
    QString kind, cls, name, text, action;
    QRect rect;
    QString window; // the window's class and title
};

struct MonkeyWindow {
    QString id, cls, title;
    bool modal = false, popup = false;
    std::vector<MonkeyControl> controls;
};

struct MonkeyView {
    QString modal, popup, active, focus;
    std::vector<MonkeyWindow> windows;
};

class MonkeyRun : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        top = m_dir->path() + u"/"_s;
        // a known caller, and the modem on COM7, which the program opens at its start
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"来电熟客"_s;
        r.mobileNo = QString::fromLatin1(kMonkeyKnownCaller);
        qv::customers::saveCustomer(dm->ADOConn(), r);
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set Comport = 'COM7', ComRate = 115200"_s);
        dm.reset();
        modem.setLinkPath(top + u"modem"_s);
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + QFile::encodeName(top + u"modem"_s) + "\r\n");
        // the program's own home, XDG folders, temporary folder, and an opener that logs
        for (const char* dir : {"user", "user/.cache", "user/.local/share", "state", "xdg-runtime", "tmp", "bin", "log"})
            ASSERT_TRUE(QDir().mkpath(top + QString::fromLatin1(dir)));
        QFile::setPermissions(top + u"xdg-runtime"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile opener(top + u"bin/xdg-open"_s);
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$(dirname \"$0\")/../opened.log\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        endProgram();
        clipboard.stop();
        selection.stop();
        modem.stop();
        DatabaseTest::TearDown();
    }

    QProcessEnvironment programEnvironment() const
    {
        auto env = QProcessEnvironment::systemEnvironment(); // QUORVIA_HOME and the lock and settings
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"HOME"_s, top + u"user"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, top + u"xdg"_s);
        env.insert(u"XDG_DATA_HOME"_s, top + u"user/.local/share"_s);
        env.insert(u"XDG_CACHE_HOME"_s, top + u"user/.cache"_s);
        env.insert(u"XDG_STATE_HOME"_s, top + u"state"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, top + u"xdg-runtime"_s);
        env.insert(u"TMPDIR"_s, top + u"tmp"_s);
        env.insert(u"QUORVIA_LOG_DIR"_s, top + u"log"_s);
        env.insert(u"PATH"_s, top + u"bin:"_s + env.value(u"PATH"_s));
        // no printer: no print server to reach
        env.insert(u"CUPS_SERVER"_s, top + u"no-cups.sock"_s);
        env.insert(u"PULSE_SERVER"_s, u"unix:"_s + top + u"no-pulse"_s);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/quorvia-test-bus"_s);
        for (const QString& proxy : {u"http_proxy"_s, u"https_proxy"_s, u"HTTP_PROXY"_s, u"HTTPS_PROXY"_s})
            env.insert(proxy, u"http://127.0.0.1:9"_s);
        env.remove(u"no_proxy"_s);
        env.remove(u"QVTEST_QPA"_s);
        env.insert(u"LD_PRELOAD"_s, qvtest::binDir() + u"/quorvia_monkey_probe.so"_s);
        env.insert(u"QVTEST_MONKEY_PROBE"_s, probePath());
        if (!env.contains(u"ASAN_OPTIONS"_s))
            env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0:abort_on_error=1"_s);
        if (!env.contains(u"UBSAN_OPTIONS"_s))
            env.insert(u"UBSAN_OPTIONS"_s, u"print_stacktrace=1:halt_on_error=1"_s);
        return env;
    }
    QString probePath() const { return top + u"probe.sock"_s; }

    // Starts the program and waits for its probe; false (with the fault said) when it
    // does not come up.
    bool startProgram()
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(programEnvironment());
        // into a file: a pipe nobody reads at that moment would stop a long report
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->setStandardOutputFile(outputPath(), QIODevice::Append);
        program->start(qvtest::binDir() + u"/quorvia"_s, {});
        if (!program->waitForStarted(30000)) {
            fault = u"the program did not start: "_s + program->errorString();
            return false;
        }
        ++starts;
        probe = std::make_unique<QLocalSocket>();
        QElapsedTimer t;
        t.start();
        // a start under the sanitizers on a busy machine: generous
        while (t.elapsed() < 120000) {
            drainOutput();
            if (program->state() == QProcess::NotRunning)
                break;
            probe->connectToServer(probePath());
            if (probe->waitForConnected(1000))
                return true;
            QThread::msleep(200);
        }
        fault = u"the program's windows never answered after its start"_s;
        return false;
    }
    void endProgram()
    {
        probe.reset();
        if (!program)
            return;
        if (program->state() != QProcess::NotRunning) {
            program->terminate(); // SIGTERM: the end without the exit questions
            if (!program->waitForFinished(60000)) {
                program->kill();
                program->waitForFinished(10000);
            }
        }
        drainOutput();
    }
    QString outputPath() const { return top + u"program.out"_s; }
    // What the program wrote to its standard output and error so far, all its starts.
    void drainOutput()
    {
        QFile f(outputPath());
        if (f.open(QIODevice::ReadOnly))
            output = f.readAll();
    }
    // The report of a sanitizer in what the program wrote, empty when none.
    QString sanitizerReport() const
    {
        for (const char* mark : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
            const qsizetype at = output.indexOf(mark);
            if (at >= 0)
                return QString::fromLocal8Bit(output.mid(qMax<qsizetype>(0, at - 200), 12000));
        }
        return {};
    }

    // The program's windows through the probe; nullopt when it does not answer in time.
    std::optional<MonkeyView> look()
    {
        if (!probe || probe->state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        probe->write("list\n");
        probe->flush();
        QByteArray line;
        QElapsedTimer t;
        t.start();
        while (!line.endsWith('\n')) {
            const qint64 left = kMonkeyAnswerMs - t.elapsed();
            if (left <= 0 || (!probe->bytesAvailable() && !probe->waitForReadyRead(int(left))))
                return std::nullopt;
            line += probe->readAll();
        }
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        MonkeyView v;
        v.modal = o.value(u"modal"_s).toString();
        v.popup = o.value(u"popup"_s).toString();
        v.active = o.value(u"active"_s).toString();
        v.focus = o.value(u"focus"_s).toString();
        for (const QJsonValue wv : o.value(u"windows"_s).toArray()) {
            const QJsonObject w = wv.toObject();
            MonkeyWindow mw;
            mw.id = w.value(u"id"_s).toString();
            mw.cls = w.value(u"class"_s).toString();
            mw.title = w.value(u"title"_s).toString();
            const QString says = w.value(u"text"_s).toString();
            mw.modal = w.value(u"modal"_s).toBool();
            mw.popup = w.value(u"popup"_s).toBool();
            for (const QJsonValue cv : w.value(u"controls"_s).toArray()) {
                const QJsonObject c = cv.toObject();
                MonkeyControl mc{c.value(u"kind"_s).toString(), c.value(u"class"_s).toString(),
                                 c.value(u"name"_s).toString(), c.value(u"text"_s).toString(),
                                 c.value(u"action"_s).toString(),
                                 QRect(c.value(u"x"_s).toInt(), c.value(u"y"_s).toInt(), c.value(u"w"_s).toInt(),
                                       c.value(u"h"_s).toInt()),
                                 mw.cls + u" '"_s + mw.title + u"'"_s
                                     + (says.isEmpty() ? QString() : u" \""_s + says + u"\""_s)};
                if (mc.rect.width() > 0 && mc.rect.height() > 0)
                    mw.controls.push_back(mc);
            }
            v.windows.push_back(mw);
        }
        return v;
    }

    // ---- the random actions ----

    size_t pick(size_t n) { return n ? size_t(std::uniform_int_distribution<quint64>(0, n - 1)(rng)) : 0; }
    bool chance(int percent) { return int(pick(100)) < percent; }
    void did(const QString& what)
    {
        ++kinds[what.section(u' ', 0, 0)];
        ++step;
        actions.push_back(u"#"_s + QString::number(step) + u" "_s + what);
        if (actions.size() > 40)
            actions.pop_front();
    }

    // The windows that take input now: the open menu, else the modal window in front,
    // else every window.
    std::vector<const MonkeyWindow*> reachable(const MonkeyView& v) const
    {
        std::vector<const MonkeyWindow*> out;
        for (const MonkeyWindow& w : v.windows)
            if (w.popup)
                out.push_back(&w);
        if (!out.empty())
            return out;
        for (const MonkeyWindow& w : v.windows)
            if (w.modal && !v.modal.isEmpty() && v.modal.section(u' ', 0, 0) == w.cls)
                out.push_back(&w);
        if (!out.empty())
            return out;
        for (const MonkeyWindow& w : v.windows)
            out.push_back(&w);
        return out;
    }
    const MonkeyControl* pickControl(const MonkeyView& v, const QString& kind = {})
    {
        std::vector<const MonkeyControl*> all;
        for (const MonkeyWindow* w : reachable(v))
            for (const MonkeyControl& c : w->controls)
                if (kind.isEmpty() || c.kind == kind)
                    all.push_back(&c);
        return all.empty() ? nullptr : all[pick(all.size())];
    }
    QPoint pointIn(const QRect& r)
    {
        return {r.x() + int(pick(size_t(qMax(1, r.width() - 2)))) + 1, r.y() + int(pick(size_t(qMax(1, r.height() - 2)))) + 1};
    }
    static QString describe(const MonkeyControl& c)
    {
        return c.kind + u" "_s + c.cls + u" "_s + c.name + (c.text.isEmpty() ? QString() : u" \""_s + c.text + u"\""_s)
               + u" in "_s + c.window;
    }
    bool clickAt(QPoint p, int button)
    {
        return monkeyTool("xdotool", {u"mousemove"_s, QString::number(p.x()), QString::number(p.y()), u"click"_s,
                                      QString::number(button)});
    }
    void key(const QString& k)
    {
        did(u"key "_s + k);
        monkeyTool("xdotool", {u"key"_s, k});
    }

    void randomKey()
    {
        static const char* const keys[] = {
            "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "ctrl+F1", "ctrl+F2", "ctrl+F9",
            "Return", "Return", "KP_Enter", "Escape", "Escape", "Tab", "Tab", "shift+Tab", "Down", "Up", "alt+Down",
            "space", "Delete", "alt+F4", "ctrl+s", "Page_Down"};
        if (chance(30)) {
            key(u"alt+"_s + QChar(u'a' + int(pick(26))));
            return;
        }
        key(QString::fromLatin1(keys[pick(std::size(keys))]));
    }

    void randomClick(const MonkeyView& v)
    {
        const MonkeyControl* c = pickControl(v);
        if (!c) {
            randomKey();
            return;
        }
        const int button = chance(8) ? 3 : 1;
        const QPoint p = pointIn(c->rect);
        did(u"click"_s + (button == 3 ? u"(right) "_s : u" "_s) + describe(*c));
        clickAt(p, button);
        if (c->kind == u"list"_s && chance(30)) {
            did(u"double click there"_s);
            monkeyTool("xdotool", {u"click"_s, u"--repeat"_s, u"2"_s, u"1"_s});
        }
    }

    void randomPaste(const MonkeyView& v)
    {
        const MonkeyControl* c = pickControl(v, u"text"_s);
        if (!c) {
            randomClick(v);
            return;
        }
        const QPoint p = pointIn(c->rect);
        const QString target = describe(*c);
        switch (pick(5)) {
        case 0:
        case 1:
        case 2: {
            static const char* const pasteKeys[] = {"ctrl+v", "shift+Insert", "ctrl+shift+Insert"};
            const QString k = QString::fromLatin1(pasteKeys[pick(3)]);
            did(u"paste by "_s + k + u" into "_s + target);
            clickAt(p, 1);
            monkeyTool("xdotool", {u"key"_s, k});
            break;
        }
        case 3:
            did(u"paste by the middle click into "_s + target);
            clickAt(p, 2);
            break;
        default: {
            did(u"paste by the context menu of "_s + target);
            clickAt(p, 3);
            const auto after = look();
            if (!after)
                return; // the next look says so
            for (const MonkeyWindow& w : after->windows)
                for (const MonkeyControl& m : w.controls)
                    if (w.popup && m.kind == u"menuitem"_s
                        && (m.action == u"edit-paste"_s || m.action == u"N_paste"_s || m.text.startsWith(u"粘贴"_s)
                            || m.text.startsWith(u"&Paste"_s))) {
                        did(u"click "_s + describe(m));
                        clickAt(pointIn(m.rect), 1);
                        return;
                    }
            key(u"Escape"_s);
        }
        }
    }

    void randomOffer()
    {
        static const char* const offers[] = {"text", "empty", "none", "image", "html", "long"};
        const bool onSelection = chance(50);
        const QString what = QString::fromLatin1(offers[pick(std::size(offers))]);
        did(u"another program offers "_s + what + (onSelection ? u" on the selection"_s : u" on the clipboard"_s));
        qvtest::OfferHolder& holder = onSelection ? selection : clipboard;
        if (!holder.offer(onSelection ? QClipboard::Selection : QClipboard::Clipboard, what))
            did(u"(the offer was not seen in time)"_s);
    }

    void randomRing()
    {
        const QByteArray number = chance(50) ? QByteArray(kMonkeyKnownCaller)
                                             : "1380013" + QByteArray::number(int(1000 + pick(9000)));
        did(u"a call rings from "_s + QString::fromLatin1(number));
        modem.ring(number);
    }

    void randomClose(const MonkeyView& v)
    {
        std::vector<const MonkeyWindow*> wins;
        for (const MonkeyWindow& w : v.windows)
            if (!w.popup)
                wins.push_back(&w);
        if (wins.empty())
            return;
        const MonkeyWindow* w = wins[pick(wins.size())];
        did(u"close by the window manager: "_s + w->cls + u" '"_s + w->title + u"'"_s);
        monkeyTool("wmctrl", {u"-i"_s, u"-c"_s, u"0x"_s + QString::number(w->id.toULongLong(), 16)});
    }

    // One action drawn from the seed on what the program shows.
    void act(const MonkeyView& v)
    {
        // a file dialog is answered 取消: a folder chosen at random could be anywhere
        for (const MonkeyWindow& w : v.windows)
            if (w.cls == u"QFileDialog"_s && v.modal.startsWith(u"QFileDialog"_s)) {
                did(u"answer the file dialog: Escape"_s);
                monkeyTool("xdotool", {u"key"_s, u"Escape"_s});
                return;
            }
        // the login is answered as the clerk does, most times: the run is spent in the
        // windows behind it rather than in new starts
        if (v.modal.startsWith(u"TFLogin"_s) && chance(90)) {
            did(u"answer the login: Return"_s);
            monkeyTool("xdotool", {u"key"_s, u"Return"_s});
            return;
        }
        const size_t roll = pick(100);
        if (roll < 34)
            randomKey();
        else if (roll < 72)
            randomClick(v);
        else if (roll < 86)
            randomPaste(v);
        else if (roll < 90)
            randomOffer();
        else if (roll < 94)
            randomRing();
        else
            randomClose(v);
    }

    // The fault with the seed and the last actions, to replay the run.
    void report(const QString& what)
    {
        QString text = u"monkey: FAULT at action "_s + QString::number(step) + u": "_s + what + u"\n"_s;
        text += u"monkey: replay with QUORVIA_MONKEY_SEED="_s + QString::number(seed) + u" QUORVIA_MONKEY_SECONDS="_s
                + QString::number(seconds) + u"\nmonkey: the last actions:\n"_s;
        for (const QString& a : actions)
            text += u"  "_s + a + u"\n"_s;
        const QString san = sanitizerReport();
        if (!san.isEmpty())
            text += u"monkey: the sanitizer's report:\n"_s + san + u"\n"_s;
        else
            text += u"monkey: the program's last output:\n"_s + QString::fromLocal8Bit(output.right(6000)) + u"\n"_s;
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        ADD_FAILURE() << "the random-input run found a fault (seed " << seed << "): " << what.toStdString();
    }

    // The stacks of the program's threads, when gdb may attach (a window that does not answer).
    void printStacks()
    {
        if (!program || QStandardPaths::findExecutable(u"gdb"_s).isEmpty())
            return;
        QByteArray out;
        monkeyTool("gdb", {u"-p"_s, QString::number(program->processId()), u"-batch"_s, u"-nx"_s, u"-q"_s, u"-ex"_s,
                           u"thread apply all bt 30"_s},
                   &out);
        std::fputs("monkey: the program's stacks:\n", stdout);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }

    QString top;
    qvsim::ModemSimulator modem;
    qvtest::OfferHolder clipboard, selection;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<QLocalSocket> probe;
    QByteArray output;
    QString fault;
    std::mt19937_64 rng;
    quint64 seed = 0;
    int seconds = 0;
    int step = 0;
    int starts = 0;
    std::deque<QString> actions;
    QMap<QString, int> kinds; // actions by their first word
};

} // namespace

TEST(MonkeyOnX, RandomInputOverTheProgramsWindows)
{
    QByteArray out;
    qvtest::runTestOnX(u"MonkeyRun.DISABLED_Run"_s, (monkeySeconds() + 600) * 1000, {"xdotool", "openbox", "wmctrl"},
                       &out);
    // the seed and the summary, shown in the test's log however it ended
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("monkey: seed") || line.startsWith("monkey: ran") || line.startsWith("monkey: opened"))
            std::printf("%s\n", line.constData());
}

TEST_F(MonkeyRun, DISABLED_Run)
{
    seed = monkeySeed();
    seconds = monkeySeconds();
    rng.seed(seed);
    std::printf("monkey: seed %llu, %d s (QUORVIA_MONKEY_SEED=%llu QUORVIA_MONKEY_SECONDS=%d replays it)\n",
                static_cast<unsigned long long>(seed), seconds, static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);
    // another program offers something from the start
    ASSERT_TRUE(clipboard.offer(QClipboard::Clipboard, u"text"_s));
    ASSERT_TRUE(selection.offer(QClipboard::Selection, u"long"_s));
    if (!startProgram()) {
        report(fault);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QStringList seen;   // the window classes the run met
    QStringList popped; // the ring's windows among them
    while (clock.elapsed() < qint64(seconds) * 1000) {
        qvtest::pumpEvents(1);
        drainOutput();
        if (program->state() == QProcess::NotRunning) {
            drainOutput();
            const QString san = sanitizerReport();
            if (!san.isEmpty() || program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0) {
                report(san.isEmpty() ? u"the program died (exit "_s + QString::number(program->exitCode())
                                           + (program->exitStatus() == QProcess::CrashExit ? u", by a signal)"_s : u")"_s)
                                     : u"a sanitizer's report"_s);
                return;
            }
            // the user ended it (退出, the login's 取消): a new start
            did(u"the program ended as asked; started again"_s);
            if (!startProgram()) {
                report(fault);
                return;
            }
            continue;
        }
        const auto view = look();
        if (!view) {
            // a program that ends closes the probe's socket: its end is told above
            if (probe->state() != QLocalSocket::ConnectedState && program->waitForFinished(60000))
                continue;
            report(u"the program did not answer for "_s + QString::number(kMonkeyAnswerMs / 1000) + u" s"_s);
            printStacks();
            return;
        }
        for (const MonkeyWindow& w : view->windows) {
            if (!seen.contains(w.cls))
                seen << w.cls;
            if (kMonkeyRingCaptions.contains(w.title) && !popped.contains(w.title))
                popped << w.title;
        }
        act(*view);
    }
    endProgram();
    const QString san = sanitizerReport();
    if (!san.isEmpty()) {
        report(u"a sanitizer's report"_s);
        return;
    }
    seen.sort();
    QStringList counts;
    for (auto k = kinds.cbegin(); k != kinds.cend(); ++k)
        counts << k.key() + u" "_s + QString::number(k.value());
    std::printf("monkey: ran %d actions in %d s (%s; the modem answered %lld commands) over %lld kinds of window "
                "(%d starts): %s; popped by a ring: %s\n",
                step, seconds, counts.join(u", "_s).toLocal8Bit().constData(),
                static_cast<long long>(modem.answered().size()), static_cast<long long>(seen.size()), starts,
                seen.join(u' ').toLocal8Bit().constData(),
                popped.isEmpty() ? "none" : popped.join(u' ').toLocal8Bit().constData());
    QFile opened(top + u"opened.log"_s);
    if (opened.open(QIODevice::ReadOnly))
        std::printf("monkey: opened by the desktop's opener (only logged): %s\n", opened.readAll().trimmed().constData());
    std::fflush(stdout);
}
