#pragma once
// The longest the UI thread left its event queue unserved, while on: a thread posts one
// event after another to the UI thread and times how long each waits to be served.
// What a user sees as a frozen window, in wall time (a benchmark's measure).
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qvbench {

class StretchMeter {
public:
    StretchMeter() : m_thread([s = m_state] { probe(s); }) {}
    ~StretchMeter()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->quit = true;
        }
        m_state->wake.notify_all();
        m_thread.join();
    }
    void start()
    {
        m_state->longest = 0;
        m_state->on = true;
    }
    double stopMs()
    {
        m_state->on = false;
        return double(m_state->longest.load()) / 1e6;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct State {
        std::atomic<qint64> longest{0};
        std::atomic<bool> on{false};
        bool quit = false;
        int served = 0;
        std::mutex mutex;
        std::condition_variable wake;
    };
    static void probe(const std::shared_ptr<State>& s)
    {
        for (int sent = 1;; ++sent) {
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(qApp, [s, sent] {
                std::lock_guard lock(s->mutex);
                s->served = sent;
                s->wake.notify_all();
            }, Qt::QueuedConnection);
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->served == sent || s->quit; });
            if (s->quit)
                return;
            const qint64 waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - posted).count();
            if (s->on && waited > s->longest)
                s->longest = waited;
            if (s->wake.wait_for(lock, std::chrono::milliseconds(1), [&] { return s->quit; }))
                return;
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

} // namespace qvbench
