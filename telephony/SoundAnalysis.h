#pragma once
// Spectra of 16-bit sample blocks through FFTW: the 32 bars of the player's
// picture, the recorder's level, and the strongest frequency of a block.
#include <QVector>
#include <cstdint>

namespace qv::tel {

// Magnitudes of the real FFT of the block (Hann window), n/2+1 bins.
QVector<double> magnitudes(const int16_t* samples, int count);
// The frequency of the strongest bin, refined between its neighbours.
double dominantFrequency(const int16_t* samples, int count, int rate);
// 32 bar heights in pixels (0..maxHeight) over the lower half of the spectrum.
QVector<int> spectrumBars(const int16_t* samples, int count, int maxHeight);
// The level meter's value, 0..40, from the block's loudness.
int levelValue(const int16_t* samples, int count);

} // namespace qv::tel
