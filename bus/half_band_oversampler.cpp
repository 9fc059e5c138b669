/*
 * Implements two-times half-band FIR oversampling and a four-times chain of two such stages. The
 * filters come from JUCE's equiripple half-band design. Only the centre tap and every other
 * coefficient of the first half are kept, because a half-band filter's other off-centre
 * coefficients are zero and its response is symmetric. processUp returns a block that views
 * upBuffer, and processDown reads upBuffer back, so the caller must process that block in place
 * between the two calls. FourTimesOversampler adds a fractional delay so that the chain's total
 * latency comes out as a whole number of host samples.
 */
#include "velmor/bus/half_band_oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor::bus
{
namespace
{
// x[m] and x[span - m] meet equal coefficients at either end of the symmetric filter, so each pair
// needs only one multiply.
float pairSum (const float* x, int span, const float* taps, int tapCount) noexcept
{
    float sum = 0.0f;

    // Symmetric pairs share one multiplication.
    for (int m = 0; m < tapCount; ++m)
        sum += (x[m] + x[span - m]) * taps[m];

    return sum;
}
} // namespace

HalfBandFilter makeHalfBandFilter (float transitionWidth, float attenuationDb)
{
    const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, attenuationDb);
    const auto& coefficients = designed->coefficients;

    HalfBandFilter filter;
    // With 31 coefficients, order is 30, halfOrder is 15 and the kept taps are j = 0, 2 … 14,
    // which makes eight taps.
    filter.order = coefficients.size() - 1;
    filter.halfOrder = filter.order / 2;
    filter.centreTap = coefficients[filter.halfOrder];

    for (int j = 0; j < filter.halfOrder; j += 2)
        filter.taps.push_back (coefficients[j]);

    return filter;
}

//==============================================================================
HalfBandOversampler::HalfBandOversampler (HalfBandFilter upFilter, HalfBandFilter downFilter)
    : up (std::move (upFilter)), down (std::move (downFilter))
{
}

void HalfBandOversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    numChannels = static_cast<int> (spec.numChannels);
    maximumSamples = static_cast<int> (spec.maximumBlockSize);

    const int n = maximumSamples;
    // avoidReallocating: a buffer keeps its memory when its size does not change.
    upBuffer.setSize (numChannels, 2 * n, false, false, true);
    upHistory.setSize (numChannels, n + up.halfOrder, false, false, true);
    downHistory.setSize (numChannels, n + down.halfOrder, false, false, true);
    // The odd-phase delay line holds the block plus halfOrder / 2 + 1 samples carried from the
    // last call.
    downOddDelay.setSize (numChannels, n + down.halfOrder / 2 + 1, false, false, true);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    upBuffer.clear();
    upHistory.clear();
    downHistory.clear();
    downOddDelay.clear();
}

void HalfBandOversampler::ensureCapacity (int samples)
{
    // Only reached when a caller breaks the prepared block size; growing keeps
    // the histories (and the sound) intact instead of writing out of bounds.
    if (samples <= maximumSamples)
        return;

    // A debug build stops here. A release build grows the buffers while keeping their contents.
    jassertfalse;
    maximumSamples = samples;
    upBuffer.setSize (numChannels, 2 * samples, true, true, true);
    upHistory.setSize (numChannels, samples + up.halfOrder, true, true, true);
    downHistory.setSize (numChannels, samples + down.halfOrder, true, true, true);
    downOddDelay.setSize (numChannels, samples + down.halfOrder / 2 + 1, true, true, true);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int n = static_cast<int> (input.getNumSamples());
    ensureCapacity (n);

    const int channels = std::min (numChannels, static_cast<int> (input.getNumChannels()));
    const int H = up.halfOrder;
    const int T = static_cast<int> (up.taps.size());
    // The odd outputs are the centre tap times one input from (H + 1) / 2 samples back. For H =
    // 15, that is eight samples back.
    const int oddOffset = (H + 1) / 2;
    const float* taps = up.taps.data();
    const float centre = up.centreTap;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = input.getChannelPointer (static_cast<size_t> (ch));
        float* history = upHistory.getWritePointer (ch);
        float* high = upBuffer.getWritePointer (ch);

        // Zero stuffing halves the level; the factor 2 restores it.
        for (int k = 0; k < n; ++k)
            history[H + k] = 2.0f * in[k];

        // The even outputs are summed into the odd slots' second half first
        // (free until the interleave below reaches it), then interleaved with
        // the odd ones, which are the centre tap alone.
        float* sums = high + n;
        // pairSums may handle only part of the block, and the scalar loop finishes from the index
        // it returns.
        const int vectorised = kernels->pairSums (history, H, taps, T, n, sums);
        for (int l = vectorised; l < n; ++l)
            sums[l] = pairSum (history + l, H, taps, T);

        for (int l = 0; l < n; ++l)
        {
            high[2 * l] = sums[l];
            high[2 * l + 1] = history[l + oddOffset] * centre;
        }

        // The last H inputs are moved to the front to serve as the next call's tail.
        std::memmove (history, history + n, static_cast<size_t> (H) * sizeof (float));
    }

    return juce::dsp::AudioBlock<float> (upBuffer).getSubBlock (0, static_cast<size_t> (2 * n))
                                                  .getSubsetChannelBlock (0, static_cast<size_t> (channels));
}

void HalfBandOversampler::processDown (const juce::dsp::AudioBlock<float>& output) noexcept
{
    const int n = static_cast<int> (output.getNumSamples());
    ensureCapacity (n);

    const int channels = std::min (numChannels, static_cast<int> (output.getNumChannels()));
    const int H = down.halfOrder;
    const int Q = H / 2;
    const int T = static_cast<int> (down.taps.size());
    const float* taps = down.taps.data();
    const float centre = down.centreTap;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* high = upBuffer.getReadPointer (ch);
        float* even = downHistory.getWritePointer (ch);
        float* odd = downOddDelay.getWritePointer (ch);
        float* out = output.getChannelPointer (static_cast<size_t> (ch));

        for (int k = 0; k < n; ++k)
        {
            // The high-rate samples are split by phase: even ones go to the FIR history, and odd
            // ones go to the plain delay line.
            even[H + k] = high[2 * k];
            odd[Q + 1 + k] = high[2 * k + 1];
        }

        const int vectorised = kernels->pairSums (even, H, taps, T, n, out);
        for (int l = vectorised; l < n; ++l)
            out[l] = pairSum (even + l, H, taps, T);

        // odd[l] is the odd-phase sample from Q + 1 low-rate samples back. Multiplied by the
        // centre tap, it lines up with the even-phase sums.
        for (int l = 0; l < n; ++l)
            out[l] = odd[l] * centre + out[l];

        std::memmove (even, even + n, static_cast<size_t> (H) * sizeof (float));
        // Each history keeps exactly the number of past samples its next call reads before the new
        // block.
        std::memmove (odd, odd + n, static_cast<size_t> (Q + 1) * sizeof (float));
    }
}

//==============================================================================
FourTimesOversampler::FourTimesOversampler (float stage1UpWidth, float stage1UpDb, float stage1DownWidth, float stage1DownDb,
                                            float stage2UpWidth, float stage2UpDb, float stage2DownWidth, float stage2DownDb)
    : stage1 (makeHalfBandFilter (stage1UpWidth, stage1UpDb), makeHalfBandFilter (stage1DownWidth, stage1DownDb)),
      stage2 (makeHalfBandFilter (stage2UpWidth, stage2UpDb), makeHalfBandFilter (stage2DownWidth, stage2DownDb))
{
    // Group delay of each linear-phase filter is order / 2 samples at its own
    // rate: a quarter of the order at the host rate for stage 1, an eighth for stage 2.
    const double d = (stage1.up.order + stage1.down.order) * 0.25
                   + (stage2.up.order + stage2.down.order) * 0.125;

    // Thiran interpolation is well behaved for fractions of 0.618..1.618, so a
    // small remainder is made up with one more whole sample.
    auto f = static_cast<float> (1.0 - (d - std::floor (d)));

    // When f is close to 1, d is already whole and no fraction is added. d = 10.25 keeps f = 0.75.
    // d = 10.6 gives f = 0.4, which becomes 1.4, for a latency of 12.
    if (juce::approximatelyEqual (f, 1.0f))
        f = 0.0f;
    else if (f < 0.618f)
        f += 1.0f;

    fractionalDelay = f;
    compensationDelay.setDelay (f);
    // totalLatency is d plus the added fraction, which is a whole number of host samples.
    totalLatency = static_cast<float> (d + f);
}

void FourTimesOversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At least one channel and a block of one sample are prepared, even for an empty spec.
    numChannels = std::max (1, static_cast<int> (spec.numChannels));
    const auto block = std::max<juce::uint32> (1, spec.maximumBlockSize);
    const auto channels = static_cast<juce::uint32> (numChannels);
    stage1.prepare ({ spec.sampleRate, block, channels });
    // The second stage runs at twice the host rate on blocks twice as long.
    stage2.prepare ({ 2.0 * spec.sampleRate, 2 * block, channels });

    compensationDelay.prepare ({ spec.sampleRate, block, channels });
    compensationDelay.setDelay (fractionalDelay);
}

void FourTimesOversampler::reset() noexcept
{
    stage1.reset();
    stage2.reset();
    compensationDelay.reset();
}

void FourTimesOversampler::compensate (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // With no fraction to add, blocks pass unchanged.
    if (fractionalDelay <= 0.0f)
        return;

    const auto channels = std::min (block.getNumChannels(), static_cast<size_t> (numChannels));
    const auto n = block.getNumSamples();

    size_t ch = 0;
    if (channels >= 2)
    {
        // The first two channels go through the paired call. Any further channels are delayed one
        // by one.
        compensationDelay.processPair (block.getChannelPointer (0), block.getChannelPointer (1), static_cast<int> (n));
        ch = 2;
    }
    for (; ch < channels; ++ch)
        compensationDelay.process (static_cast<int> (ch), block.getChannelPointer (ch), static_cast<int> (n));
}

std::unique_ptr<FourTimesOversampler> makeMixBusOversampler()
{
    // The arguments are, in order, the transition width and attenuation in dB for stage 1 up,
    // stage 1 down, stage 2 up and stage 2 down.
    return std::make_unique<FourTimesOversampler> (0.05f, -90.0f, 0.06f, -75.0f, 0.10f, -80.0f, 0.12f, -65.0f);
}
} // namespace velmor::bus
