/*
 * Sets and reads a hosted plug-in's parameters by their display name and value text, as a user
 * would in a generic editor. findParameter resolves a name to a parameter, setParameterText writes
 * through the plug-in's own text parsing, then reads the value back and checks it with sameValue.
 * applySettings repeats this for each setting, in order.
 */
#include "host_parameters.h"

#include <cmath>

namespace velmor::session
{
namespace
{
// The first parameter whose name, cut to 256 characters, matches exactly is used.
juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return *parameter;

    throw ParameterError ((instance.getName() + " has no parameter " + name.quoted()).toStdString());
}

// Numeric text is compared with a 0.051 tolerance, so "2.0" matches "2.04 dB" (2.04 − 2.0 = 0.04);
// other text must match ignoring case and surrounding spaces, so "On" matches "on".
bool sameValue (const juce::String& wanted, const juce::String& shown)
{
    if (wanted.trim().containsOnly ("-+0123456789."))
        return std::abs (wanted.getDoubleValue() - shown.getDoubleValue()) < 0.051;

    return wanted.trim().equalsIgnoreCase (shown.trim());
}
} // namespace

void setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    auto& parameter = findParameter (instance, name);
    const float value = parameter.getValueForText (text);
    // Reading back the value the plug-in actually keeps catches text it parsed as something else.
    parameter.setValueNotifyingHost (value);
    const auto shown = parameter.getText (parameter.getValue(), 256);

    if (! sameValue (text, shown))
        throw ParameterError ((instance.getName() + " took " + text.quoted() + " for " + name.quoted() + " as " + shown.quoted()).toStdString());
}

// The first failing setting throws, and the settings before it stay applied.
void applySettings (juce::AudioPluginInstance& instance, const std::vector<StripSetting>& settings)
{
    for (const auto& setting : settings)
        setParameterText (instance, setting.parameter, setting.text);
}

juce::String parameterText (juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto& parameter = findParameter (instance, name);
    return parameter.getText (parameter.getValue(), 256);
}
} // namespace velmor::session
