// Every circuit's equaliser and colour kernel and the low cut at every rate a
// host may run, fed full-scale noise, a sine sweep and silence: the output
// stays finite and below a fixed ceiling.

#include "circuit_rows.h"
#include "pre/test_hooks/colour_path.h"
#include "test_signals.h"

#include "velmor/pre/low_cut_filter.h"

#include <gtest/gtest.h>

namespace velmor::pre::test
{
namespace
{
constexpr double hostRates[] { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0,
                               88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 };
constexpr TestSignal signals[] { TestSignal::noise, TestSignal::sweep, TestSignal::silence };
constexpr int signalLength = 6000;
constexpr int blockSize = 512;

// Full-scale input never comes out above these: +6 dB through an equaliser,
// +12 dB through the oversampled kernel (shaper, injected harmonics, DC
// blocker and the oversampling filters all overshoot a little on noise), and
// silence stays silence.
constexpr float equaliserCeiling = 2.0f;
constexpr float colourCeiling = 4.0f;
constexpr float lowCutCeiling = 2.5f;
constexpr float silenceCeiling = 1.0e-6f;

float ceilingFor (TestSignal s, float loudCeiling)
{
    return s == TestSignal::silence ? silenceCeiling : loudCeiling;
}

class StabilitySweep : public ::testing::TestWithParam<double>
{
};

TEST_P (StabilitySweep, EveryEqualiserSetHasItsPolesInsideTheUnitCircle)
{
    CircuitEqualiser equaliser;
    equaliser.designCircuitEqualisers (GetParam());

    for (int kind = 0; kind < 8; ++kind)
        for (int stage = 0; stage < 4; ++stage)
        {
            const auto* c = equaliser.getCoefficients (circuitAt (kind), stage).getRawCoefficients();
            const double a1 = c[3], a2 = c[4];
            EXPECT_LT (std::abs (a2), 1.0) << "kind " << kind << " stage " << stage;
            EXPECT_LT (std::abs (a1), 1.0 + a2) << "kind " << kind << " stage " << stage;
        }
}

TEST_P (StabilitySweep, EqualiserAndColourKernelStayFiniteAndBounded)
{
    const double rate = GetParam();
    const ColourSettings settingsList[] { {}, { 1.0f, 0.2f, 150.0f } }; // default, and driven as hard as the chain can

    for (int kind = 0; kind < 8; ++kind)
        for (auto signal : signals)
        {
            const auto input = makeSignal (signal, rate, 2, signalLength);

            auto equalised = input;
            CircuitEqualiser equaliser;
            equaliser.designCircuitEqualisers (rate);
            equaliser.processCircuitEqualiser (equalised, 2, circuitAt (kind));
            EXPECT_LE (peakOrInfinity (equalised), ceilingFor (signal, equaliserCeiling))
                << "equaliser, kind " << kind << ", " << signalName (signal);

            for (const auto& settings : settingsList)
            {
                auto coloured = input;
                ColourPath path (rate, 2, blockSize);
                path.process (coloured, circuitAt (kind), settings);
                EXPECT_LE (peakOrInfinity (coloured), ceilingFor (signal, colourCeiling))
                    << "colour path, kind " << kind << ", " << signalName (signal) << ", hA " << settings.hA;
            }
        }
}

TEST_P (StabilitySweep, LowCutStaysFiniteAndBoundedAtEverySlopeAndCorner)
{
    const double rate = GetParam();

    for (int slope = 0; slope < 3; ++slope)
        for (float frequency : { 20.0f, 400.0f })
            for (auto signal : signals)
            {
                auto buffer = makeSignal (signal, rate, 2, signalLength);
                LowCutFilter filter;
                filter.prepare ({ rate, 512, 2 });
                filter.setParameters (true, frequency, slope);
                for (int start = 0; start < signalLength; start += blockSize)
                {
                    auto view = juce::dsp::AudioBlock<float> (buffer).getSubBlock (static_cast<size_t> (start),
                                                                                   static_cast<size_t> (std::min (blockSize, signalLength - start)));
                    filter.process (juce::dsp::ProcessContextReplacing<float> (view));
                }
                EXPECT_LE (peakOrInfinity (buffer), ceilingFor (signal, lowCutCeiling))
                    << "slope " << slope << ", " << frequency << " Hz, " << signalName (signal);
            }
}

INSTANTIATE_TEST_SUITE_P (HostRates, StabilitySweep, ::testing::ValuesIn (hostRates),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });
} // namespace
} // namespace velmor::pre::test
