#pragma once
// A capture device for tests: a sine tone handed out a fixed number of samples
// per collection, which can refuse to open or go away after some samples.
#include "OggVorbis.h"
#include "Recorder.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace qvtest {

struct FakeCaptureScript {
    double frequency = 440;
    int perTake = 1102; // a tenth of a second
    bool openFails = false;
    qint64 goneAfter = -1; // samples, then the device is gone
    std::atomic<qint64> handed{0};
    std::atomic<int> opened{0};
};

class FakeCaptureSource : public qv::tel::CaptureSource {
public:
    explicit FakeCaptureSource(std::shared_ptr<FakeCaptureScript> s) : m_s(std::move(s)) {}
    bool start(QString* error) override
    {
        if (m_s->openFails) {
            *error = QStringLiteral("device busy");
            return false;
        }
        ++m_s->opened;
        return true;
    }
    qsizetype take(int16_t* out, qsizetype max) override
    {
        const qint64 done = m_s->handed.load();
        if (m_s->goneAfter >= 0 && done >= m_s->goneAfter)
            return -1;
        // one block per collection (blocks are smaller than the recorder's buffer)
        qsizetype n = std::min<qsizetype>(max, m_s->perTake);
        if (m_s->goneAfter >= 0)
            n = qsizetype(std::min<qint64>(n, m_s->goneAfter - done));
        for (qsizetype i = 0; i < n; ++i)
            out[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * m_s->frequency * double(done + i) / qv::tel::kRecordRate)));
        m_s->handed += n;
        return n;
    }
    void stop() override {}

private:
    std::shared_ptr<FakeCaptureScript> m_s;
};

// A device whose check gives problem (empty: usable).
inline qv::tel::CaptureDevice fakeCaptureDevice(std::shared_ptr<FakeCaptureScript> s, QString problem = {})
{
    return {[problem] { return problem; },
            [s] { return std::unique_ptr<qv::tel::CaptureSource>(new FakeCaptureSource(s)); }};
}

} // namespace qvtest
