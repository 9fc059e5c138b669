#pragma once

#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/widgets/service_button.h"
#include "velmor/kit/services/web_link.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmor
{
/** The OPTIONS page both editors show over their main view: help language,
    metal colour set, introduction, the maker's links, window size, realtime
    and bounce quality, the console chooser and CLOSE; the mix bus's form adds
    the meters RESET, the BREATHE keys and the sliders its editor puts on it.

    The page holds no processor state: every control reports through a
    callback the editor binds, and the editor pushes the current state back
    with syncButtons. No key changes its own toggle state on a click. */
class PreBusOptions : public juce::Component
{
public:
    PreBusOptions (bool isPre, juce::Image serviceKeyFace);
    ~PreBusOptions() override;

    class PreferenceLook : public juce::LookAndFeel_V4
    {
    public:
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
    };

    std::function<void (int)> onHelpLanguageChange;
    std::function<void()> onIntroduction;
    std::function<void (int)> onColourSetChange;
    std::function<void (int)> onWindowSizeChange;
    std::function<void()> onResetMeters;
    std::function<void()> onClose;
    std::function<void (int)> onRealtimeQualityChange;
    std::function<void (int)> onBounceQualityChange;
    std::function<void (int)> onBreatheChange;

    juce::ComboBox colourBox;
    juce::ComboBox languageBox;
    PreBusServiceButton introKey;
    WebLinkButton siteLink, socialLink;

    /** Puts a slider the editor owns and sets up on the page, at `bounds` in
        design units, with its value box (`valueBoxWidth` x `valueBoxHeight`)
        below; the page lays it out with its own controls. */
    void addSlider (juce::Slider& slider, design::Rect bounds, float valueBoxWidth, float valueBoxHeight);

    /** Created and installed by the editor. */
    std::unique_ptr<ConsoleSelector> consoleSelector;

    /** Installs the console chooser (replacing any earlier one) as a visible child. */
    void setConsoleSelector (std::unique_ptr<ConsoleSelector> selector);

    /** Refreshes the console chooser while the page is visible, then lights
        the keys of the current window size, qualities and breathe choice
        (without notification). */
    void syncButtons (int windowSize, int realtimeQuality, int bounceQuality, int breathe);

    bool isChannelStrip() const noexcept { return isPre; }

    enum PageKey
    {
        sizeS,
        sizeX,
        sizeXL,
        resetKey,
        closeKey,
        numPageKeys
    };
    std::array<PreBusServiceButton, numPageKeys> pageKeys;
    /** Realtime ECO, NORMAL, HIGH, then bounce ECO, NORMAL, HIGH. */
    std::array<PreBusServiceButton, 6> qualityKeys;
    /** OFF, SOFT, DEEP (mix bus only). */
    std::array<PreBusServiceButton, 3> breatheKeys;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct PlacedSlider
    {
        juce::Component::SafePointer<juce::Slider> slider;
        design::Rect bounds;
        float valueBoxWidth, valueBoxHeight;
    };

    PreferenceLook look;
    const bool isPre;
    std::vector<PlacedSlider> placedSliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreBusOptions)
};
} // namespace velmor
