#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <stdexcept>

namespace velmor::session
{
class WavWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the mix as a 32-bit float WAV (nothing above full scale is lost).
// Throws WavWriteError naming the file and the reason.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace velmor::session
