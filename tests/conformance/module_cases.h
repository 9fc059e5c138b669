#pragma once

// What a host may rely on for each of the project's modules, as a table: the
// conformance suites run every check on every row.

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>
#include <vector>

namespace velmor::conformance
{
struct ParameterRow
{
    const char* id; // the plug-in's own id; hosts see its VST3 hash
    const char* name;
    float defaultNormalised;
    const char* lowest;    // text at normalised 0
    const char* highest;   // text at normalised 1
    const char* atDefault; // text at the default
};

struct LatencyRow
{
    double rate;
    int samples;
};

struct ModuleCase
{
    const char* label; // a test-name suffix
    const char* name;  // the plug-in's name, also its binary's
    const char* bundlePath;
    std::vector<ParameterRow> parameters;
    // Mono in and out besides stereo in and out.
    bool acceptsMono;
    // An editor must exist (a module still without one is skipped until
    // createEditor returns one).
    bool editorRequired;
    // The latency the host must see after preparing at each rate, in the
    // order the rate-change test walks them (each differs from the one
    // before, so a missed update shows).
    std::vector<LatencyRow> latencies;

    int latencyAt (double rate) const;
};

const std::vector<ModuleCase>& moduleCases();

// The VST3 parameter id a host sees for a plug-in parameter id (what hosts
// store automation and MIDI-learn under): JUCE's hash of the id with the top
// bit cleared.
juce::String hostParameterId (const juce::String& id);

inline std::ostream& operator<< (std::ostream& out, const ModuleCase& module)
{
    return out << module.label;
}

struct ModuleCaseName
{
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        return info.param.label;
    }
};
} // namespace velmor::conformance
