#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace velmor::testing
{
// An application-data folder ($XDG_CONFIG_HOME) of the test's own, for the
// editors' settings files and user presets; the previous value comes back
// when it goes.
class ConfigHomeScope
{
public:
    ConfigHomeScope();
    ~ConfigHomeScope();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    std::string previous;
    bool hadPrevious = false;
};

// Delivers every message already posted (async updates, modal callbacks)
// through JUCE's own message pump; the plug-ins run no modal loops.
void deliverMessages();

// The first component below root with this name (and caption, for buttons).
juce::Component* findComponent (juce::Component& root, const juce::String& name, const juce::String& caption = {});

// Clicks a button now, as a user's click does.
void clickNow (juce::Button& button);
} // namespace velmor::testing
