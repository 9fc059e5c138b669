// The colour kernels' block form as the channel strip calls it: the kernels'
// parameters and the build this CPU runs.

#include "velmor/pre/colour_kernels.h"

#include "colour_kernel_block.h"
#include "colour_kernel_parts.h"

#include "velmor/common/cpu_features.h"

namespace velmor::pre
{
void makeColourKernelParams (Circuit circuit, float hA, float params[3]) noexcept
{
    if (definitionOf (circuit).kernelForm == ColourKernelForm::transformer)
    {
        const float g = decibelsToLinear (24.0f * hA);
        params[0] = g;
        params[1] = 1.0f / std::max (g, 0.001f);
        params[2] = std::pow (g, 0.55f);
        return;
    }
    params[0] = params[1] = params[2] = 1.0f;
}

// The automatic build takes AVX2 only when the processor reports both AVX2 and FMA.
bool colourKernelsRunAvx2() noexcept
{
    return cpuHasAvx2AndFma();
}

void processColourKernelBlock (ColourKernelBuild build, Circuit circuit, const ColourCoefficients& c, juce::dsp::AudioBlock<float> up,
                               int channels, CircuitColourState* states, float hA, float drive, float texture, const float params[3],
                               juce::dsp::AudioBlock<float>* capture) noexcept
{
    // At most two channels, and never more than the block holds: 3 requested on a stereo block
    // gives 2, any request on a mono block gives at most 1, and a negative request gives 0, which
    // makes the block runner return at once.
    channels = std::clamp (channels, 0, std::min (2, static_cast<int> (up.getNumChannels())));

    detail::ColourBlockArguments args { &c, { nullptr, nullptr }, { nullptr, nullptr }, channels, up.getNumSamples(), states,
                                        hA, drive, texture, params };
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto index = static_cast<size_t> (ch);
        args.data[ch] = up.getChannelPointer (index);
        // A channel gets a capture row only if the capture block has that channel. Otherwise its
        // pointer stays null and that channel's harmonic component is not computed or copied.
        if (capture != nullptr && index < capture->getNumChannels())
            args.captured[ch] = capture->getChannelPointer (index);
    }

    // An explicit avx2 build is used without checking the processor. Only automatic asks the CPU.
    const bool avx2 = build == ColourKernelBuild::avx2 || (build == ColourKernelBuild::automatic && colourKernelsRunAvx2());
    if (avx2)
        detail::runColourBlockAvx2 (circuit, args);
    else
        detail::runColourBlockBaseline (circuit, args);

    // A state that went non-finite during the block is reset to its default here, so a NaN or
    // infinity does not carry into the next block's followers.
    for (int ch = 0; ch < channels; ++ch)
        if (! states[ch].isFinite())
            states[ch] = {};
}

// The same call with the build chosen from this CPU's features.
void processColourKernelBlock (Circuit circuit, const ColourCoefficients& c, juce::dsp::AudioBlock<float> up, int channels,
                               CircuitColourState* states, float hA, float drive, float texture, const float params[3],
                               juce::dsp::AudioBlock<float>* capture) noexcept
{
    processColourKernelBlock (ColourKernelBuild::automatic, circuit, c, up, channels, states, hA, drive, texture, params, capture);
}
} // namespace velmor::pre
