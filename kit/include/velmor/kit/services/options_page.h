#pragma once

#include "velmor/kit/services/console_selector.h"
#include "velmor/kit/widgets/drawn_area_slider.h"
#include "velmor/kit/widgets/service_button.h"
#include "velmor/kit/services/web_link.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace velmor
{
/** The OPTIONS page both editors show over their main view: help language,
    metal colour set, introduction, the maker's links, window size, realtime
    and bounce quality, the console chooser and CLOSE; the mix bus's form adds
    the meters RESET, the BREATHE keys and four character sliders.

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

    /** Mix bus: PRE DRIVE, PRE ALIVE, BUS ALIVE, SWEET AMOUNT; set up, shown
        and attached by the mix-bus editor. */
    enum SliderIndex
    {
        preDriveSlider,
        preAliveSlider,
        busAliveSlider,
        sweetAmountSlider,
        numSliders
    };
    std::array<DrawnAreaSlider, numSliders> sliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numSliders> sliderAttachments;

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

    static constexpr int designWidth = 1056;

private:
    PreferenceLook look;
    const bool isPre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreBusOptions)
};
} // namespace velmor
