/*
 * Measures blocks of 16-bit samples by frequency and by loudness. magnitudes does the windowed
 * transform, and dominantFrequency and spectrumBars read its bins, where bin k stands for k * rate
 * / count Hz; levelValue works on the samples directly and needs no FFT. With a block too short or
 * no codec library, magnitudes returns an empty vector, which its callers turn into 0 or flat
 * bars.
 */
#include "SoundAnalysis.h"

#include "CodecLib.h"

#include <QMutex>
#include <algorithm>
#include <cmath>

namespace qv::tel {

namespace {
// FFTW's planner is not thread-safe; plans are made under one lock.
QMutex& planLock()
{
    static QMutex m;
    return m;
}
} // namespace

QVector<double> magnitudes(const int16_t* samples, int count)
{
    const CodecLib* c = codecLib();
    if (count < 2 || !c)
        return {};
    double* in = c->fftw_alloc_real(size_t(count));
    fftw_complex* out = c->fftw_alloc_complex(size_t(count / 2 + 1));
    fftw_plan plan;
    {
        QMutexLocker lock(&planLock());
        plan = c->fftw_plan_dft_r2c_1d(count, in, out, FFTW_ESTIMATE);
    }
    for (int i = 0; i < count; ++i) {
        // The window falls to 0 at both ends by dividing by count - 1, which is why a block of one
        // sample is refused above.
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
        in[i] = samples[i] / 32768.0 * w;
    }
    c->fftw_execute(plan);
    QVector<double> mag(count / 2 + 1);
    for (int k = 0; k < mag.size(); ++k)
        mag[k] = std::hypot(out[k][0], out[k][1]);
    {
        QMutexLocker lock(&planLock());
        c->fftw_destroy_plan(plan);
    }
    c->fftw_free(in);
    c->fftw_free(out);
    return mag;
}

double dominantFrequency(const int16_t* samples, int count, int rate)
{
    const QVector<double> m = magnitudes(samples, count);
    if (m.size() < 3)
        return 0;
    int k = 1;
    for (int i = 1; i < m.size(); ++i)
        if (m[i] > m[k])
            k = i;
    // Offset of the vertex of the parabola through three bins: 2, 4, 3 give den = -3 and delta =
    // 1/6, a little towards the larger neighbour.
    double delta = 0;
    if (k > 0 && k + 1 < m.size()) {
        const double a = m[k - 1], b = m[k], c = m[k + 1];
        const double den = a - 2 * b + c;
        if (den != 0)
            delta = 0.5 * (a - c) / den;
    }
    return (k + delta) * rate / double(count);
}

QVector<int> spectrumBars(const int16_t* samples, int count, int maxHeight)
{
    QVector<int> bars(32, 0);
    const QVector<double> m = magnitudes(samples, count);
    if (m.size() < 33)
        return bars;
    // Bin 0 is left out: 1024 samples give 513 bins, so 16 for each bar; a remainder at the top
    // goes unused.
    const int per = (m.size() - 1) / 32;
    for (int b = 0; b < 32; ++b) {
        double sum = 0;
        for (int i = 0; i < per; ++i)
            sum += m[1 + b * per + i];
        // decibels above a quiet floor, scaled to the picture
        const double db = 20 * std::log10(sum / per + 1e-9) + 60;
        bars[b] = std::clamp(int(std::lround(db * maxHeight / 60.0)), 0, maxHeight);
    }
    return bars;
}

int levelValue(const int16_t* samples, int count)
{
    if (count <= 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / count) / 32768.0;
    const double db = 20 * std::log10(rms + 1e-9) + 60; // 0 at -60 dBFS
    // An rms of 0.1 is -20 dB, so db is 40 and the value 27; silence lands at -120 and is clamped
    // to 0.
    return std::clamp(int(std::lround(db * 40 / 60.0)), 0, 40);
}

} // namespace qv::tel
