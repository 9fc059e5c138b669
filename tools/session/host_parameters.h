#pragma once

// Sets a hosted plug-in's parameters the way a user does in a host's
// generic view: by the parameter's name and a value text.

#include "session_track.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace velmor::session
{
class ParameterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ParameterError when the plug-in has no such parameter or reads the
// text back as another value.
void setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text);
void applySettings (juce::AudioPluginInstance& instance, const std::vector<StripSetting>& settings);

// The parameter's current value text; throws ParameterError when missing.
juce::String parameterText (juce::AudioPluginInstance& instance, const juce::String& name);
} // namespace velmor::session
