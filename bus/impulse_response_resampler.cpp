#include "velmor/bus/impulse_response_resampler.h"

#include <cmath>
#include <vector>

namespace velmor::bus
{
ResampledResponse resampleImpulseResponse (const juce::AudioBuffer<float>& in, double fs, double ft)
{
    ResampledResponse result;

    // Equal rates need no work; a rate that is not a positive number cannot be
    // resampled from (or to) and would ask for an endless kernel.
    const bool usable = std::isfinite (fs) && std::isfinite (ft) && fs > 0.0 && ft > 0.0;

    if (ft == fs || ! usable)
    {
        result.buffer.makeCopyOf (in);
        result.delay = 0;
        return result;
    }

    const double r = fs / ft;
    double cutoff = 1.0;
    int h = 24;

    if (r > 1.0)
    {
        // Downsampling: the cutoff follows the target's Nyquist frequency and
        // the kernel widens with the ratio so its transition stays as sharp.
        cutoff = (ft < 48000.0 ? 0.955 : 0.9166666666666666) / r;
        h = static_cast<int> (std::ceil (64.0 * r));
    }

    const int o = static_cast<int> (std::ceil (h / r));
    const int length = in.getNumSamples();
    const int channels = in.getNumChannels();
    const int M = static_cast<int> (std::ceil (length / r)) + 2 * o + 1;

    result.delay = o;
    result.buffer.setSize (channels, M);
    result.buffer.clear();

    std::vector<double> accumulators (static_cast<size_t> (channels));
    const double pi = juce::MathConstants<double>::pi;

    for (int n = 0; n < M; ++n)
    {
        const double p = r * (n - o);
        const auto k0 = static_cast<long long> (std::floor (p));
        double weightSum = 0.0;
        std::fill (accumulators.begin(), accumulators.end(), 0.0);

        for (long long i = k0 - h + 1; i <= k0 + h; ++i)
        {
            const double d = p - static_cast<double> (i);

            if (std::abs (d) >= h)
                continue;

            const double a = cutoff * pi * d;
            const double s = std::abs (a) < 1e-12 ? 1.0 : std::sin (a) / a;
            const double u = pi * d / h;
            const double w = 0.42 + 0.5 * std::cos (u) + 0.08 * std::cos (2.0 * u);
            const double t = w * cutoff * s;
            weightSum += t;

            if (i >= 0 && i < length)
                for (int ch = 0; ch < channels; ++ch)
                    accumulators[static_cast<size_t> (ch)] += t * in.getSample (ch, static_cast<int> (i));
        }

        for (int ch = 0; ch < channels; ++ch)
            result.buffer.setSample (ch, n, weightSum != 0.0 ? static_cast<float> (r * accumulators[static_cast<size_t> (ch)] / weightSum) : 0.0f);
    }

    return result;
}
} // namespace velmor::bus
