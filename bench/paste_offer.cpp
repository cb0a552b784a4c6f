// links: Qt6::Widgets
// A 10 MB text another program offers on the clipboard, the X selection and as a drag,
// pasted into the program's multi-line box (a TextBox of 2,000 characters) and a line
// box (50) by each way a user pastes: Ctrl+V, Shift+Insert, Ctrl+Shift+Insert (the
// selection), a middle click (the selection), the paste entry of the box's context menu,
// opened by a right click, and a drop of the other program's drag. On a private X server
// (Xvfb, with openbox when installed), the keys, clicks and drags sent by xdotool, the
// offer held by this program run as a second process (--hold). Each figure
// (longest_ms) is the longest the UI thread left the event queue unserved from the
// gesture to the moment every event it caused was handled (a marker key after it): what
// the clerk sees as a frozen window, taken by a thread that posts to the UI thread one
// event after another and times each answer. The time is that of the whole gesture
// until the key after it was handled, the xdotool runs included. The floor is the same
// gesture with a short offer ("短文字").
// Needs Xvfb and xdotool; run it on its own: bench_paste_offer, and on two cores:
// taskset -c 0,1 bench_paste_offer
#include "Application.h"
#include "OfferHold.h"
#include "PasteGuard.h"
#include "StretchMeter.h"
#include "TextBox.h"

#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const QString kOfferLine = QStringLiteral("这是另一个程序复制的一大段文字 0123456789 abcdefghij\n");

QString offerText(bool big)
{
    if (!big)
        return QStringLiteral("短文字");
    QString text;
    text.reserve(10'000'000 + kOfferLine.size());
    while (text.size() < 10'000'000)
        text += kOfferLine;
    return text;
}

// What the drag offers: 10 MB in UTF-8 (5.6 million characters), since a Qt program
// sends a drag's text in one request, which the server takes up to 16 MB.
QString dragText(bool big)
{
    if (!big)
        return offerText(false);
    const qsizetype lines = 10'000'000 / kOfferLine.toUtf8().size();
    QString text;
    text.reserve(lines * kOfferLine.size());
    for (qsizetype i = 0; i < lines; ++i)
        text += kOfferLine;
    return text;
}

// The other program: holds the clipboard and the selection and shows its drag source
// until its input closes.
int hold(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool big = qEnvironmentVariable("QVBENCH_OFFER") == QLatin1String("big");
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto* data = new QMimeData;
        data->setText(offerText(big));
        QGuiApplication::clipboard()->setMimeData(data, mode);
    }
    const QString dragged = dragText(big); // made beforehand: the drag starts at the press
    qvtest::holdDragSource([&] {
        auto* offered = new QMimeData;
        offered->setText(dragged);
        return offered;
    }, QRect(700, 40, 200, 120));
    return 0;
}

// Runs xdotool, the event loop running meanwhile (a wait for it would be a stretch).
bool xdo(const QStringList& args)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("xdotool"), args);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool until(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The marker: F12 pressed after a gesture, seen once every event before it was handled.
class Marker : public QObject {
public:
    Marker() { qApp->installEventFilter(this); }
    bool roundTrip()
    {
        const int before = m_seen;
        return xdo({QStringLiteral("key"), QStringLiteral("F12")}) && until([&] { return m_seen > before; });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12)
            ++m_seen;
        return false;
    }

private:
    int m_seen = 0;
};

struct Bench {
    QWidget* window = nullptr;
    qv::ui::TextBox* memo = nullptr;
    QLineEdit* line = nullptr;
    Marker* marker = nullptr;
    qvbench::StretchMeter* meter = nullptr;
    std::unique_ptr<QProcess> holder;
    quint64 source = 0; // the other program's drag source
    bool big = false;
};

Bench& bench()
{
    static Bench b;
    return b;
}

bool offer(bool big)
{
    Bench& b = bench();
    if (b.holder && b.big == big)
        return true;
    if (b.holder) {
        b.holder->closeWriteChannel();
        b.holder->waitForFinished(20000);
    }
    b.holder = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVBENCH_OFFER"), big ? QStringLiteral("big") : QStringLiteral("small"));
    b.holder->setProcessEnvironment(env);
    b.holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    b.holder->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold")});
    QByteArray out;
    if (!until([&] {
            out += b.holder->readAllStandardOutput();
            return out.contains('\n') || b.holder->state() == QProcess::NotRunning;
        }) || !out.startsWith("held "))
        return false;
    b.source = out.mid(5).trimmed().toULongLong();
    b.big = big;
    // the other program's window came up in front: the program's window is the active one again
    if (!xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(b.window->winId())}))
        return false;
    // the program sees the other program's offer
    return until([] {
        QClipboard* clip = QGuiApplication::clipboard();
        return !clip->ownsClipboard() && !clip->ownsSelection();
    });
}

bool clickAt(QWidget* w, QPoint at, int button)
{
    const QPoint p = w->mapToGlobal(at);
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
                QString::number(button)});
}

// One gesture of the way into the box.
bool gesture(const QString& way, QWidget* box)
{
    if (way == QLatin1String("drop")) {
        // pressed on the other program's window, moved over the box in steps, let go
        const QPoint p = box->mapToGlobal(box->rect().center());
        QStringList args{QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(bench().source),
                         QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 0; step < 8; ++step)
            args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                 << QString::number(p.x() - 40 + 10 * step) << QString::number(p.y());
        args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup") << QStringLiteral("1");
        // the press made the other program's window the active one: the marker key goes
        // to the program's window again
        return xdo(args) && xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(box->window()->winId())});
    }
    if (way == QLatin1String("middle click"))
        return clickAt(box, QPoint(box->width() - 4, box->height() / 2), 2);
    if (way != QLatin1String("context menu"))
        return xdo({QStringLiteral("key"), way});
    if (!clickAt(box, box->rect().center(), 3))
        return false;
    QMenu* menu = nullptr;
    if (!until([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }))
        return false;
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") || a->text().section(QLatin1Char('\t'), 1) == key) {
            if (!a->isEnabled())
                break;
            return clickAt(menu, menu->actionGeometry(a).center(), 1);
        }
    xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    return until([&] { return !QApplication::activePopupWidget(); });
}

void BM_Paste(benchmark::State& state, const char* way, bool intoMemo, bool big)
{
    Bench& b = bench();
    if (!b.window) {
        state.SkipWithError("no X server, xdotool or window");
        return;
    }
    if (!offer(big)) {
        state.SkipWithError("the other program does not offer");
        return;
    }
    QWidget* box = intoMemo ? static_cast<QWidget*>(b.memo) : static_cast<QWidget*>(b.line);
    qsizetype pasted = 0;
    double longest = 0;
    for (auto _ : state) {
        b.memo->setPlainText(QStringLiteral("原有"));
        b.line->setText(QStringLiteral("原有"));
        box->setFocus();
        until([&] { return QApplication::focusWidget() == box; }, 5000);
        QElapsedTimer wall;
        wall.start();
        b.meter->start();
        const bool done = gesture(QString::fromLatin1(way), intoMemo ? b.memo->viewport() : box) && b.marker->roundTrip();
        const double ms = b.meter->stopMs();
        const double answered = double(wall.nsecsElapsed()) / 1e6;
        if (!done) {
            state.SkipWithError("the gesture did not go through");
            return;
        }
        // the time is until the key after the gesture was handled: what the clerk waits
        // (Qt's clipboard reads may let other events in while they wait for the other
        // program, which the longest stretch alone would not show)
        state.SetIterationTime(answered / 1000.0);
        longest = std::max(longest, ms);
        pasted = intoMemo ? b.memo->toPlainText().size() : b.line->text().size();
    }
    state.counters["longest_ms"] = longest; // the longest of the runs
    state.counters["box_chars"] = double(pasted);
}

const char* const kWays[] = {"ctrl+v", "shift+Insert", "ctrl+shift+Insert", "middle click", "context menu", "drop"};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hold") == 0)
        return hold(argc, argv);
    // a private X server, and openbox on it when installed
    QProcess xvfb, wm;
    const QString xvfbExe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const bool tools = !xvfbExe.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    if (tools) {
        xvfb.start(xvfbExe, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1024x768x24")});
        QByteArray out;
        while (!out.contains('\n') && xvfb.waitForReadyRead(60000))
            out += xvfb.readAllStandardOutput();
        qputenv("DISPLAY", ":" + out.trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (!openbox.isEmpty()) {
            wm.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("echo wm-ready")});
            QByteArray said;
            while (!said.contains("wm-ready") && wm.waitForReadyRead(60000))
                said += wm.readAllStandardOutput();
        }
    }
    {
        qv::Application app(argc, argv);
        Bench& b = bench();
        qvbench::StretchMeter meter;
        Marker marker;
        b.meter = &meter;
        b.marker = &marker;
        QWidget window;
        window.setWindowTitle(QStringLiteral("粘贴"));
        auto* layout = new QVBoxLayout(&window);
        b.memo = new qv::ui::TextBox(&window);
        b.memo->setObjectName(QStringLiteral("memo"));
        b.memo->setMaxLength(2000);
        b.line = new QLineEdit(&window);
        b.line->setObjectName(QStringLiteral("line"));
        qv::ui::setLineBoxLimit(b.line, 50);
        layout->addWidget(b.memo);
        layout->addWidget(b.line);
        window.resize(500, 300);
        if (tools) {
            window.show();
            if (until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }) &&
                xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())}))
                b.window = &window;
        }
        for (const bool big : {false, true})
            for (const char* way : kWays)
                for (const bool memo : {true, false})
                    benchmark::RegisterBenchmark((std::string("BM_Paste/") + (big ? "10MB/" : "short/") +
                                                  (memo ? "memo/" : "line/") + way)
                                                     .c_str(),
                                                 [way, memo, big](benchmark::State& s) { BM_Paste(s, way, memo, big); })
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(3);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (b.holder) {
            b.holder->closeWriteChannel();
            b.holder->waitForFinished(20000);
        }
        b.window = nullptr;
    }
    if (wm.state() != QProcess::NotRunning) {
        wm.terminate();
        wm.waitForFinished(2000);
    }
    xvfb.terminate();
    xvfb.waitForFinished(2000);
    return 0;
}
