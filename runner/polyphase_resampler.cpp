#include "velmor/runner/polyphase_resampler.h"

#include "velmor/engine/shared_by_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velmor::runner
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int maxExactRows = 2048;
constexpr double kaiserBeta = 8.6;

// sin (pi t scale) / (pi t scale) and sin (pi t / divisor) / (pi t / divisor),
// 1 at the centre. The argument is formed left to right, pi t first, so the
// table is reproducible to the last bit.
double sincTimes (double t, double scale)
{
    if (std::abs (t * scale) < 1e-12)
        return 1.0;
    return std::sin (pi * t * scale) / (pi * t * scale);
}

double sincOver (double t, double divisor)
{
    if (std::abs (t / divisor) < 1e-12)
        return 1.0;
    return std::sin (pi * t / divisor) / (pi * t / divisor);
}
} // namespace

std::int64_t greatestCommonDivisor (std::int64_t a, std::int64_t b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0)
    {
        const auto r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool isWholeRateInRange (double rate)
{
    return std::isfinite (rate) && rate >= 1.0 && rate <= 1000000.0 && std::floor (rate) == rate;
}

double besselI0 (double x)
{
    const double quarterSquare = x * x / 4.0;
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 39; ++k)
    {
        term *= quarterSquare / (static_cast<double> (k) * static_cast<double> (k));
        sum += term;
        if (term < 1e-16 * sum)
            break;
    }
    return sum;
}

std::vector<float> PolyphaseResampler::makeTable (int tableRows) const
{
    std::vector<float> table (static_cast<std::size_t> (tableRows) * static_cast<std::size_t> (taps), 0.0f);
    const double fc = cutoff;
    const double kaiserNorm = besselI0 (kaiserBeta);
    const double halfLength = static_cast<double> (half);

    for (int i = 0; i < tableRows; ++i)
    {
        float* row = table.data() + static_cast<std::size_t> (i) * static_cast<std::size_t> (taps);

        for (int j = 0; j < taps; ++j)
        {
            const double t = static_cast<double> (j - half + 1) - static_cast<double> (i) / static_cast<double> (rows);
            if (std::abs (t) >= halfLength)
                continue;

            const double s = sincTimes (t, fc);
            double w;
            if (kaiser)
                w = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - t * t / (halfLength * halfLength)))) / kaiserNorm;
            else
                w = sincOver (t, halfLength);

            row[j] = static_cast<float> (s * fc * w);
        }

        // Every phase passes DC at exactly unity gain.
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += static_cast<double> (row[j]);
        for (int j = 0; j < taps; ++j)
            row[j] = static_cast<float> (static_cast<double> (row[j]) / sum);
    }

    return table;
}

PolyphaseResampler::PolyphaseResampler (double inputRate, double outputRate, int maxBlock)
{
    if (! isWholeRateInRange (inputRate) || ! isWholeRateInRange (outputRate))
        throw std::invalid_argument ("SRC requires positive integer sample rates up to 1 MHz");

    const auto in = static_cast<std::int64_t> (inputRate);
    const auto out = static_cast<std::int64_t> (outputRate);
    const auto divisor = greatestCommonDivisor (in, out);
    inStep = static_cast<std::size_t> (in / divisor);
    outStep = static_cast<std::size_t> (out / divisor);

    // Keep the top of the passband out of the transition band at the output.
    double fc = outputRate < 48000.0 ? 0.95 : 0.9166666666666666;
    const double ratio = inputRate / outputRate;

    if (ratio > 1.0)
    {
        // Reducing the rate: the filter must stop everything above the new
        // Nyquist, so it gets longer and narrower with the ratio.
        half = static_cast<int> (std::ceil (40.0 / ((1.0 - fc) * 12.0) * ratio));
        fc = fc / ratio;
        kaiser = true;
    }
    else
    {
        half = 12;
        fc = 1.0;
        kaiser = false;
    }

    cutoff = fc;
    taps = 2 * half;
    rows = static_cast<int> (std::min<std::size_t> (outStep, maxExactRows));
    exact = outStep <= maxExactRows;
    const int tableRows = exact ? rows : rows + 1;

    // The table depends on the two rates alone: every stage between the same
    // rates in the process reads one copy.
    static nam::SharedByKey<std::pair<std::int64_t, std::int64_t>, std::vector<float>> tables;
    table = tables.get ({ in, out }, [&] { return std::make_shared<const std::vector<float>> (makeTable (tableRows)); });

    // A negative maxBlock counts as none: the ring must always hold at least
    // one whole filter window, or the reads would run past its end.
    const auto needed = static_cast<std::size_t> (std::max (0, maxBlock)) + 4u * static_cast<std::size_t> (half) + 8u;
    capacity = 1;
    while (capacity < needed)
        capacity <<= 1;

    ring.assign (2 * capacity, 0.0f);
}

void PolyphaseResampler::write (const float* const* input, std::size_t numSamples)
{
    const float* source = input[0];
    std::size_t done = 0;

    // Each sample goes in twice, capacity apart, so any window of taps samples
    // starting below capacity can be read without wrapping.
    while (done < numSamples)
    {
        const auto piece = std::min (numSamples - done, capacity - writeIndex);
        std::memcpy (ring.data() + writeIndex, source + done, piece * sizeof (float));
        std::memcpy (ring.data() + writeIndex + capacity, source + done, piece * sizeof (float));
        writeIndex = (writeIndex + piece) & (capacity - 1);
        done += piece;
    }

    inputCount += numSamples;
}

float PolyphaseResampler::dotWithWindow (const float* coefficients, const float* window) const
{
    // Independent running sums, so the compiler keeps them in several vector
    // registers and the additions do not wait on each other.
    constexpr int lanes = 8;
    constexpr int wide = 2 * lanes;
    float partial[wide] = {};
    int j = 0;
    for (; j + wide <= taps; j += wide)
        for (int k = 0; k < wide; ++k)
            partial[k] += coefficients[j + k] * window[j + k];
    for (; j + lanes <= taps; j += lanes)
        for (int k = 0; k < lanes; ++k)
            partial[k] += coefficients[j + k] * window[j + k];

    for (int k = lanes; k < wide; ++k)
        partial[k % lanes] += partial[k];
    float sum = ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
    for (; j < taps; ++j)
        sum += coefficients[j] * window[j];
    return sum;
}

std::size_t PolyphaseResampler::read (float* const* output, std::size_t numSamples)
{
    float* destination = output[0];
    const auto halfSize = static_cast<std::size_t> (half);
    const auto mask = capacity - 1;
    const auto tapCount = static_cast<std::size_t> (taps);

    // position = d x outStep + phase, stepped without a division per sample.
    auto d = position / outStep;
    auto phase = position % outStep;
    const auto wholeStep = inStep / outStep;
    const auto partStep = inStep % outStep;
    std::size_t produced = 0;

    while (produced < numSamples && d + halfSize < inputCount)
    {
        // Unsigned wrap-around is harmless here: capacity divides 2^64.
        const float* window = ring.data() + ((d - halfSize + 1) & mask);

        float value;
        if (exact)
        {
            value = dotWithWindow (table->data() + phase * tapCount, window);
        }
        else
        {
            const double x = static_cast<double> (rows) * static_cast<double> (phase) / static_cast<double> (outStep);
            const int row = static_cast<int> (x);
            const float lower = dotWithWindow (getTableRow (row), window);
            const float upper = dotWithWindow (getTableRow (row + 1), window);
            // Blended in double and rounded once.
            value = static_cast<float> (lower + (upper - lower) * (x - static_cast<double> (row)));
        }

        destination[produced++] = value;

        d += wholeStep;
        phase += partStep;
        if (phase >= outStep)
        {
            phase -= outStep;
            ++d;
        }
    }

    position = d * outStep + phase;
    return produced;
}

std::size_t PolyphaseResampler::getInputNeeded (std::size_t numSamples) const
{
    if (numSamples == 0)
        return 0;

    const auto lastPosition = (numSamples - 1) * inStep + position;
    const auto b = static_cast<std::int64_t> (lastPosition / outStep) + half - static_cast<std::int64_t> (inputCount);
    return b >= 0 ? static_cast<std::size_t> (b + 1) : 0;
}

void PolyphaseResampler::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    inputCount = 0;
    position = 0;
}

void PolyphaseResampler::rebase()
{
    if (4 * capacity < inputCount)
    {
        const auto shift = capacity * (inputCount / capacity - 2);
        inputCount -= shift;
        position -= shift * outStep;
    }
}
} // namespace velmor::runner
