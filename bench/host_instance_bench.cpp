// Whole plug-in instances as a host runs them: the built VELMOR PRE and
// VELMOR BUS modules loaded through JUCE's VST3 hosting (as the session
// renderer loads them), eight instances of each in this one process, stereo
// 48 kHz in blocks of 512 at the default settings (real-time quality NORMAL).
// Each round plays one block through every instance in turn, as a host plays
// its tracks; the audio thread's CPU time over a stretch of rounds, divided by
// the audio time played and by the eight instances, is the share of one core
// each instance takes. Printed per module: the median and the smallest of
// several stretches (a shared machine only ever adds time).
//
//   host_instance_bench [--pre BUNDLE] [--bus BUNDLE] [--stretches N] [--seconds S]
//
// The bundles default to the ones this build tree makes; pass others (or
// only one of the two) to compare builds in one run.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int instancesPerModule = 8;
constexpr int warmUpBlocks = 100;
constexpr double pi = 3.14159265358979323846;

double threadSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

struct Options
{
    std::string pre = VELMOR_PRE_VST3_BUNDLE;
    std::string bus = VELMOR_BUS_VST3_BUNDLE;
    int stretches = 7;
    double seconds = 2.0; // audio per instance in each stretch
};

Options& options()
{
    static Options chosen;
    return chosen;
}

bool parse (int argc, char** argv, Options& options)
{
    bool namedPre = false, namedBus = false;
    std::string pre, bus;

    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--pre") == 0 && hasValue)
        {
            pre = argv[++i];
            namedPre = true;
        }
        else if (std::strcmp (argv[i], "--bus") == 0 && hasValue)
        {
            bus = argv[++i];
            namedBus = true;
        }
        else if (std::strcmp (argv[i], "--stretches") == 0 && hasValue)
            options.stretches = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--seconds") == 0 && hasValue)
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: %s [--pre BUNDLE] [--bus BUNDLE] [--stretches N] [--seconds S]\n", argv[0]);
            return false;
        }
    }

    // Naming one module measures that one alone.
    if (namedPre || namedBus)
    {
        options.pre = pre;
        options.bus = bus;
    }
    return true;
}

// The programme: two detuned tones over noise, around -12 dBFS, a different
// stretch of it for each instance.
void fill (juce::AudioBuffer<float>& buffer, long offset)
{
    juce::Random random (offset);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (offset + i) / rate;
        buffer.setSample (0, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.0 * t) + 0.05 * std::sin (2.0 * pi * 2300.0 * t)) + 0.03f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, static_cast<float> (0.2 * std::sin (2.0 * pi * 110.7 * t) + 0.05 * std::sin (2.0 * pi * 1700.0 * t)) + 0.03f * (random.nextFloat() - 0.5f));
    }
}

bool measure (const std::string& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
    {
        std::fprintf (stderr, "no VST3 plug-in found in %s\n", bundle.c_str());
        return false;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < instancesPerModule; ++i)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "%s: no instance: %s\n", bundle.c_str(), error.toRawUTF8());
            return false;
        }
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->setNonRealtime (false);
        instance->prepareToPlay (rate, block);
        instances.push_back (std::move (instance));
    }

    // A minute of programme, each instance starting at its own point in it.
    constexpr int programmeBlocks = 64;
    std::vector<juce::AudioBuffer<float>> programme (programmeBlocks, juce::AudioBuffer<float> (2, block));
    for (int b = 0; b < programmeBlocks; ++b)
        fill (programme[static_cast<size_t> (b)], static_cast<long> (b) * block);

    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    long round = 0;
    auto playRound = [&]
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            work.makeCopyOf (programme[static_cast<size_t> ((round + static_cast<long> (i) * 7) % programmeBlocks)], true);
            instances[i]->processBlock (work, midi);
            midi.clear();
        }
        ++round;
    };

    for (int b = 0; b < warmUpBlocks; ++b)
        playRound();

    const int roundsPerStretch = std::max (1, static_cast<int> (std::lround (options().seconds * rate / block)));
    std::vector<double> shares;
    for (int s = 0; s < options().stretches; ++s)
    {
        const double start = threadSeconds();
        for (int r = 0; r < roundsPerStretch; ++r)
            playRound();
        const double cpu = threadSeconds() - start;
        const double audio = static_cast<double> (roundsPerStretch) * block / rate;
        shares.push_back (100.0 * cpu / audio / instancesPerModule);
    }

    for (auto& instance : instances)
        instance->releaseResources();

    std::sort (shares.begin(), shares.end());
    std::printf ("%-12s %d instances, 48 kHz, block %d: %.2f %% of a core per instance (median of %zu stretches of %.1f s; smallest %.2f %%)\n",
                 types[0]->name.toRawUTF8(), instancesPerModule, block, shares[shares.size() / 2], shares.size(), options().seconds, shares.front());
    std::fflush (stdout);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (! parse (argc, argv, options()))
        return 2;

    // The console link's shared memory and the editors' settings go to a
    // directory of this run's own.
    char pattern[] = "/tmp/velmor-host-bench-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return 2;
    ::setenv ("XDG_RUNTIME_DIR", pattern, 1);
    ::setenv ("XDG_CONFIG_HOME", pattern, 1);

    bool ok = true;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        // Hosts run the audio with flush-to-zero and denormals-are-zero.
        const juce::ScopedNoDenormals noDenormals;
        for (const auto& bundle : { options().pre, options().bus })
            if (! bundle.empty())
                ok = measure (bundle) && ok;
    }

    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return ok ? 0 : 1;
}
