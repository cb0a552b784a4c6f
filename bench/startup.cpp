// links: qv_bench_core_main PkgConfig::BENCH_XCB
// The whole program's start: from the process start to the login dialog "系统登录"
// mapped on the X server, beside the floor of a bare Qt Widgets program mapping a
// dialog of the same caption (bench_bare_dialog), in the same run and alternating
// with it. The map is seen from outside, as an X client watching the root window.
// Run under an X server of its own:
//     xvfb-run -a -s "-screen 0 1366x768x24" build/bench/bench_startup
// Each program gets a fresh user folder set (program folder, settings, lock, log)
// that one untimed start fills first (the database copied from the template).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

// Watches the root window for top-level windows being mapped.
class MapWatch {
public:
    MapWatch()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_netName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        xcb_flush(m_c);
        m_ok = true;
    }
    ~MapWatch()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ok() const { return m_ok; }
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
            free(e);
    }
    // Waits until a window titled `title` is mapped; false after timeoutMs.
    bool waitForMapped(const QByteArray& title, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
                free(e);
                if (mapped && name(w) == title)
                    return true;
            }
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_c))
                return false;
            pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, 100)));
        }
    }

private:
    xcb_atom_t atom(const char* n)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(strlen(n)), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    QByteArray name(xcb_window_t w)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_netName, m_utf8, 0, 256), nullptr);
        QByteArray out;
        if (r) {
            out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
            free(r);
        }
        return out;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    bool m_ok = false;
};

// A program and the folders it runs in.
class Starter {
public:
    Starter(QString program) : m_program(std::move(program))
    {
        const QString d = m_dir.path();
        for (const char* sub : {"home", "run", "log"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(d + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QUORVIA_HOME"), d + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("QUORVIA_SETTINGS"), d + QStringLiteral("/BVCRM.conf"));
        m_env.insert(QStringLiteral("QUORVIA_RUNTIME_DIR"), d + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("QUORVIA_LOG_DIR"), d + QStringLiteral("/log"));
        m_env.insert(QStringLiteral("QUORVIA_MSGBOX_LOG"), d + QStringLiteral("/boxes.log"));
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    // Milliseconds from the start to the login dialog mapped; nothing when it never was.
    std::optional<double> once(MapWatch& watch)
    {
        watch.drain();
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(m_program, {});
        const bool mapped = watch.waitForMapped(QByteArrayLiteral("系统登录"), 30000);
        const double ms = t.nsecsElapsed() / 1e6;
        p.kill();
        p.waitForFinished();
        if (!mapped)
            return std::nullopt;
        return ms;
    }

private:
    QString m_program;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartToLogin(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run");
        return;
    }
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("cannot watch the X server");
        return;
    }
    Starter bare(QStringLiteral(BARE_DIALOG_EXE));
    Starter program(QStringLiteral(QUORVIA_EXE));
    // the first start makes the program folder; the caches of both warm up
    if (!bare.once(watch) || !program.once(watch)) {
        state.SkipWithError("a program never showed its dialog");
        return;
    }
    std::vector<double> floor, whole;
    for (auto _ : state) {
        const auto b = bare.once(watch);
        const auto q = program.once(watch);
        if (!b || !q) {
            state.SkipWithError("a program never showed its dialog");
            return;
        }
        floor.push_back(*b);
        whole.push_back(*q);
        state.SetIterationTime(*q / 1000.0);
    }
    const double f = median(floor), w = median(whole);
    state.counters["bare_dialog_ms"] = f;
    state.counters["program_ms"] = w;
    state.counters["ratio"] = f > 0 ? w / f : 0;
}
BENCHMARK(BM_StartToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

} // namespace
