// A session moved between systems: the state a module saved on one system,
// loaded into the same module built for another, gives the same parameters
// and the same sound. The binary is built on both sides and run in turn by
// state_exchange_test.sh: VELMOR_STATE_FROM names a folder of states and
// renders another run wrote (checked against this module), VELMOR_STATE_TO
// one where this run writes its own (from the loaded state, or from seeded
// settings when there is none).
#include "conformance/conformance_fixture.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace velmor::conformance
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr unsigned seed = 7u;

juce::File folderNamedBy (const char* variable)
{
    const char* value = std::getenv (variable);
    if (value == nullptr || *value == 0)
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

// One line per parameter: its name, its value (as many digits as a float
// needs to come back the same) and its text.
juce::String parameterListOf (juce::AudioPluginInstance& instance)
{
    juce::String list;
    for (auto* parameter : testing::ownParameters (instance))
    {
        char value[32];
        std::snprintf (value, sizeof value, "%.9g", static_cast<double> (parameter->getValue()));
        list << parameter->getName (100) << '\t' << value << '\t' << parameter->getCurrentValueAsText() << '\n';
    }
    return list;
}

juce::MemoryBlock samplesOf (const Signal& signal)
{
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (signal.size()));
    out.writeInt (signal.empty() ? 0 : static_cast<int> (signal[0].size()));
    for (const auto& channel : signal)
        for (float sample : channel)
            out.writeFloat (sample);
    return out.getMemoryBlock();
}

Signal signalFrom (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    const int channels = in.readInt();
    const int length = in.readInt();
    if (channels <= 0 || channels > 8 || length <= 0 || in.getTotalLength() != 8 + 4LL * channels * length)
        return {};
    Signal signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = in.readFloat();
    return signal;
}

// The largest difference between two renders, in dB against full scale
// (minus infinity when they are the same bit for bit).
double peakDifferenceDb (const Signal& a, const Signal& b)
{
    float peak = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            peak = std::max (peak, std::abs (a[c][i] - b[c][i]));
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -INFINITY;
}

class StateExchangeTest : public ::testing::TestWithParam<ModuleCase>
{
protected:
    const ModuleCase& module() const { return GetParam(); }
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
    {
        return loader.createInstance (sampleRate, blockSize);
    }

    testing::Vst3Module loader { GetParam().bundlePath };
};

// The settings a state is saved from: the seeded values, with each preamp
// circuit at full and at eco quality where the module has them (each circuit
// and quality computes its own way, so each must sound the same on both
// systems).
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : testing::ownParameters (instance))
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

int settingsCount (juce::AudioPluginInstance& instance)
{
    const auto* preamp = parameterNamed (instance, "Preamp");
    const int qualities = parameterNamed (instance, "Eco Quality") != nullptr ? 2 : 1;
    return (preamp != nullptr ? preamp->getNumSteps() : 1) * qualities;
}

void setSetting (juce::AudioPluginInstance& instance, int setting)
{
    testing::setRandomValues (instance, seed);
    if (auto* eco = parameterNamed (instance, "Eco Quality"))
    {
        eco->setValueNotifyingHost (static_cast<float> (setting % 2));
        setting /= 2;
    }
    if (auto* preamp = parameterNamed (instance, "Preamp"); preamp != nullptr && preamp->getNumSteps() > 1)
        preamp->setValueNotifyingHost (static_cast<float> (setting) / static_cast<float> (preamp->getNumSteps() - 1));
}

TEST_P (StateExchangeTest, AStateFromTheOtherSystemKeepsItsParametersAndSound)
{
    const auto from = folderNamedBy ("VELMOR_STATE_FROM");
    const auto to = folderNamedBy ("VELMOR_STATE_TO");
    if (from == juce::File() && to == juce::File())
        GTEST_SKIP() << "neither VELMOR_STATE_FROM nor VELMOR_STATE_TO is set";

    auto first = createInstance (rate, block);
    ASSERT_NE (first, nullptr);
    const int count = settingsCount (*first);
    first.reset();

    for (int setting = 0; setting < count; ++setting)
    {
        const juce::String name = juce::String (module().label) + "-" + juce::String (setting);
        SCOPED_TRACE (name);
        auto instance = createInstance (rate, block);
        ASSERT_NE (instance, nullptr);

        if (from != juce::File())
        {
            juce::MemoryBlock state;
            ASSERT_TRUE (from.getChildFile (name + ".state").loadFileAsData (state)) << from.getFullPathName();
            ASSERT_GT (state.getSize(), 0u);
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            EXPECT_EQ (parameterListOf (*instance), from.getChildFile (name + ".parameters").loadFileAsString());
        }
        else
        {
            // A new instance restored from the set one's state, so that the
            // values written are the plug-in's own (snapped), not the host's
            // writes.
            setSetting (*instance, setting);
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            instance = createInstance (rate, block);
            ASSERT_NE (instance, nullptr);
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        const auto input = programme (2, static_cast<int> (rate / 2), rate, seed);
        ASSERT_TRUE (prepare (*instance, rate, block));
        const auto output = render (*instance, input, { block });
        ASSERT_EQ (firstNonFinite (output), -1);

        if (from != juce::File())
        {
            const auto expected = signalFrom (from.getChildFile (name + ".render"));
            ASSERT_EQ (expected.size(), output.size()) << "no render beside the state";
            ASSERT_EQ (expected[0].size(), output[0].size());
            const double difference = peakDifferenceDb (expected, output);
            // The figure is what this check is for: printed whether it passes or not.
            std::cout << name << ": renders differ by at most " << difference << " dBFS"
                      << (std::isinf (difference) ? " (bit for bit the same)" : "") << std::endl;
            EXPECT_LE (difference, -100.0);
        }

        if (to != juce::File())
        {
            ASSERT_TRUE (to.createDirectory());
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            ASSERT_TRUE (to.getChildFile (name + ".state").replaceWithData (state.getData(), state.getSize()));
            ASSERT_TRUE (to.getChildFile (name + ".parameters").replaceWithText (parameterListOf (*instance), false, false, "\n"));
            const auto samples = samplesOf (output);
            ASSERT_TRUE (to.getChildFile (name + ".render").replaceWithData (samples.getData(), samples.getSize()));
        }
        instance->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (CrossSystem, StateExchangeTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
