#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace velmor::session
{
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct SessionOptions
{
    juce::File preBundle;           // default: ~/.vst3/VELMOR PRE.vst3
    juce::File busBundle;           // default: ~/.vst3/VELMOR BUS.vst3
    juce::StringArray stems;        // empty: the built-in demo session
    double sampleRate = 0.0;        // 0: the first stem's rate, or 48000 for the demo
    int blockSize = 512;
    double demoSeconds = 30.0;
    double preRollSeconds = 1.0;    // silence with the transport stopped before each pass
    juce::File outputFolder;        // default: the working folder
    bool help = false;
};

// Throws UsageError with a one-line reason.
SessionOptions parseOptions (const juce::StringArray& arguments);

juce::String usageText();
} // namespace velmor::session
