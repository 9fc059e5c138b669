/*
 * Builds and lays out the options page shared by the channel-strip and bus variants, with its
 * lists, link buttons and keys, plus a console selector and sliders handed in later. The lists and
 * keys keep no settings themselves: each forwards a zero-based choice to an optional std::function
 * member, and the owner pushes the current state back through syncButtons. Layout and painting
 * both work in design coordinates scaled by width / designWidth. The isPre flag fixed in the
 * constructor decides which keys exist and which layout and caption tables resized and paint use.
 */
#include "velmor/kit/services/options_page.h"

#include "combo_field.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/design/kit_fonts.h"
#include "velmor/kit/design/maker_links.h"

namespace velmor
{
namespace
{
// Each caption table has three entries indexed by the same 0..2 choice its callbacks report;
// sizeTitles must stay in step with sizeCaptions.
const char* const sizeCaptions[] = { "S", "X", "XL" };
const char* const sizeTitles[] = { "S: 1056 x 510", "X: 1408 x 680", "XL: 1760 x 850" };
const char* const qualityCaptions[] = { "ECO", "NORMAL", "HIGH" };
const char* const breatheCaptions[] = { "OFF", "SOFT", "DEEP" };

// Gives a key its face image, its caption as both component name and button text, and an
// accessibility title; setTooltip is called only when a tooltip is passed.
void setUpKey (PreBusServiceButton& key, const juce::Image& face, const juce::String& caption, const juce::String& title,
               const juce::String& tooltip)
{
    key.face = face;
    key.setName (caption);
    key.setButtonText (caption);
    key.setTitle (title);
    if (tooltip.isNotEmpty())
        key.setTooltip (tooltip); // also switches the generated tooltip off
    key.setWantsKeyboardFocus (false);
}

// Maps a design-space rectangle to pixels, rounding each field on its own: at s = 0.75, {100, 40,
// 60, 20} becomes {75, 30, 45, 15}. Because size is rounded apart from position, a right or bottom
// edge can land a pixel away from round((x + w) * s).
juce::Rectangle<int> scaled (float s, design::Rect r)
{
    return { juce::roundToInt (r.x * s), juce::roundToInt (r.y * s), juce::roundToInt (r.w * s), juce::roundToInt (r.h * s) };
}

void drawDivider (juce::Graphics& g, float x1, float y1, float x2, float y2)
{
    // A 2-unit dark stroke, then a 0.8-unit lighter stroke one unit right and down; the lighter
    // one must be drawn second or the dark line would cover it.
    g.setColour (juce::Colour (0xff020609));
    g.drawLine (x1, y1, x2, y2, 2.0f);
    g.setColour (juce::Colour (0x9953606a));
    g.drawLine (x1 + 1.0f, y1 + 1.0f, x2 + 1.0f, y2 + 1.0f, 0.8f);
}

void drawSectionLabel (juce::Graphics& g, const design::Caption& caption)
{
    // Headings get turquoise, bold, size 16, the rest ivory, plain, size 15; text too long for its
    // area ends in an ellipsis.
    g.setColour (juce::Colour (caption.heading ? PreBusColours::turquoise : PreBusColours::ivory));
    g.setFont (makeKitFont (0, caption.heading ? 16.0f : 15.0f, caption.heading ? juce::Font::bold : juce::Font::plain));
    g.drawText (caption.text, caption.area.toFloat(), juce::Justification::centred, true);
}
} // namespace

// The open state, button area and box are ignored, so every list draws the same field: a downward
// triangle 8 units wide whose tip sits 5 units below its base, centred 11 units from the right
// edge.
void PreBusOptions::PreferenceLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                  juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    drawComboField (g, w, h, juce::Colour (PreBusColours::turquoise), { w - 15.0f, h / 2.0f - 2.0f },
                    { w - 7.0f, h / 2.0f - 2.0f }, { w - 11.0f, h / 2.0f + 3.0f });
}

juce::Font PreBusOptions::PreferenceLook::getComboBoxFont (juce::ComboBox& box)
{
    // Font height follows the box at 14/24: a 24-pixel box gets 14, a 36-pixel box 21, so text
    // grows with the page scale.
    return makeKitFont (0, (float) box.getHeight() * 14.0f / 24.0f, juce::Font::plain);
}

PreBusOptions::PreBusOptions (bool isChannelStrip, juce::Image face)
    : siteLink (MakerLinks::siteCaption, juce::URL (MakerLinks::site)),
      socialLink (MakerLinks::socialCaption, juce::URL (MakerLinks::social)),
      isPre (isChannelStrip)
{
    // Item IDs start at 1 because ComboBox treats ID 0 as no selection; onChange turns the ID back
    // into a zero-based index, so Copper (ID 2) reports 1.
    colourBox.addItemList ({ "Original", "Copper", "Bronze", "Champagne", "Silver" }, 1);
    colourBox.setName ("Colour set");
    colourBox.setTitle ("Colour set");
    colourBox.setTooltip ("Choose a metal colour set. This is a visual preference; sound and signal colours stay unchanged.");
    colourBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (PreBusColours::navy));
    colourBox.setColour (juce::ComboBox::textColourId, juce::Colour (PreBusColours::ivory));
    colourBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (PreBusColours::copper));
    // Selected without notification so building the page does not fire onChange and report a
    // choice nobody made.
    colourBox.setSelectedId (1, juce::dontSendNotification);
    colourBox.onChange = [this] {
        if (onColourSetChange)
            onColourSetChange (colourBox.getSelectedId() - 1);
    };

    languageBox.addItemList ({ "EN", "DE", "FR", "ES" }, 1);
    languageBox.setName ("Help language");
    languageBox.setTitle ("Help language");
    languageBox.setColour (juce::ComboBox::textColourId, juce::Colour (PreBusColours::ivory));
    languageBox.setSelectedId (1, juce::dontSendNotification);
    languageBox.onChange = [this] {
        if (onHelpLanguageChange)
            onHelpLanguageChange (languageBox.getSelectedId() - 1);
    };

    // Both lists draw through the page's own look member, which is why the destructor detaches it
    // again.
    for (auto* box : { &colourBox, &languageBox })
    {
        box->setLookAndFeel (&look);
        box->setWantsKeyboardFocus (false);
    }

    setUpKey (introKey, face, "INTRO", "Short introduction", {});
    introKey.onClick = [this] {
        if (onIntroduction)
            onIntroduction();
    };

    siteLink.setTitle ("Open the ROVAZODIZID web site");
    socialLink.setTitle ("Instagram: ROVAZODIZID");
    for (auto* link : { &siteLink, &socialLink })
    {
        link->setColour (juce::HyperlinkButton::textColourId, juce::Colour (PreBusColours::turquoise));
        link->setWantsKeyboardFocus (false);
    }

    // Size keys occupy pageKeys[0..2], so the array index is the size index passed to
    // onWindowSizeChange and compared in syncButtons.
    for (int k = 0; k < 3; ++k)
    {
        const auto title = juce::String ("Window size ") + sizeTitles[k];
        setUpKey (pageKeys[(size_t) k], face, sizeCaptions[k], title, title + ". Audio quality stays unchanged.");
        // The callback member is read when the key is clicked, not when the lambda is made, so a
        // handler assigned after construction still takes effect.
        pageKeys[(size_t) k].onClick = [this, k] {
            if (onWindowSizeChange)
                onWindowSizeChange (k);
        };
    }
    setUpKey (pageKeys[resetKey], face, "RESET", "Reset peak and loudness meters", "Clear peak holds and integrated loudness.");
    pageKeys[resetKey].onClick = [this] {
        if (onResetMeters)
            onResetMeters();
    };
    setUpKey (pageKeys[closeKey], face, "CLOSE", "CLOSE", {});
    pageKeys[closeKey].onClick = [this] {
        if (onClose)
            onClose();
    };

    // Keys 0..2 are realtime and 3..5 bounce, and both report j % 3: the fifth key (j = 4) is
    // bounce NORMAL and calls onBounceQualityChange (1).
    for (int j = 0; j < 6; ++j)
    {
        const bool realtime = j < 3;
        const juce::String caption (qualityCaptions[j % 3]);
        setUpKey (qualityKeys[(size_t) j], face, caption, (realtime ? "Realtime " : "Bounce ") + caption,
                  realtime ? "Quality during playback and realtime bounce." : "Quality when the host reports offline rendering.");
        qualityKeys[(size_t) j].onClick = [this, realtime, j] {
            auto& callback = realtime ? onRealtimeQualityChange : onBounceQualityChange;
            if (callback)
                callback (j % 3);
        };
    }

    addAndMakeVisible (colourBox);
    addAndMakeVisible (languageBox);
    addAndMakeVisible (introKey);
    addAndMakeVisible (siteLink);
    addAndMakeVisible (socialLink);
    // Every page key starts hidden; the three size keys and CLOSE are shown next, and RESET only
    // on the bus page.
    for (auto& key : pageKeys)
        addChildComponent (key);
    for (auto& key : qualityKeys)
        addAndMakeVisible (key);

    for (int k : { (int) sizeS, (int) sizeX, (int) sizeXL, (int) closeKey })
        pageKeys[(size_t) k].setVisible (true);

    // Breathe keys are set up and added only on the bus page; syncButtons and resized skip them on
    // the channel strip by the same flag.
    if (! isPre)
    {
        pageKeys[resetKey].setVisible (true);

        for (int k = 0; k < 3; ++k)
        {
            const juce::String caption (breatheCaptions[k]);
            setUpKey (breatheKeys[(size_t) k], face, caption, "Breathe " + caption,
                      "Optional mix breathing through the existing saturation. SOFT is restrained; DEEP is stronger. "
                      "Independent of ALIVE.");
            breatheKeys[(size_t) k].onClick = [this, k] {
                if (onBreatheChange)
                    onBreatheChange (k);
            };
            addAndMakeVisible (breatheKeys[(size_t) k]);
        }
    }
}

PreBusOptions::~PreBusOptions()
{
    // Detaches the look before the look member is destroyed with the page, so neither list keeps a
    // pointer to a deleted LookAndFeel.
    colourBox.setLookAndFeel (nullptr);
    languageBox.setLookAndFeel (nullptr);
    consoleSelector.reset();
}

void PreBusOptions::setConsoleSelector (std::unique_ptr<ConsoleSelector> selector)
{
    // The old selector leaves the child list before the move assignment deletes it; passing
    // nullptr just removes the current one.
    if (consoleSelector != nullptr)
        removeChildComponent (consoleSelector.get());

    consoleSelector = std::move (selector);
    if (consoleSelector != nullptr)
        addAndMakeVisible (*consoleSelector);
    // Lays the page out at once, so a new selector gets its bounds without waiting for a size
    // change.
    resized();
}

void PreBusOptions::addSlider (juce::Slider& slider, design::Rect bounds, float valueBoxWidth, float valueBoxHeight)
{
    slider.setWantsKeyboardFocus (false);
    // Bounds are in design units; resized reads the slider through a pointer it checks for null,
    // so a slider deleted since is skipped.
    placedSliders.push_back ({ &slider, bounds, valueBoxWidth, valueBoxHeight });
    addAndMakeVisible (slider);
    resized();
}

void PreBusOptions::syncButtons (int windowSize, int realtimeQuality, int bounceQuality, int breathe)
{
    // The chooser reads the console link's directory under its lock; it is
    // read only while the page shows it (and when the page opens).
    if (consoleSelector != nullptr && isVisible())
        consoleSelector->refresh();

    for (int k = 0; k < 3; ++k)
    {
        // One key per group is lit; a value outside 0..2, such as -1, lights none. No notification
        // is sent, so syncing the display does not echo a change back.
        pageKeys[(size_t) k].setToggleState (k == windowSize, juce::dontSendNotification);
        qualityKeys[(size_t) k].setToggleState (k == realtimeQuality, juce::dontSendNotification);
        qualityKeys[(size_t) k + 3].setToggleState (k == bounceQuality, juce::dontSendNotification);
        if (! isPre)
            breatheKeys[(size_t) k].setToggleState (k == breathe, juce::dontSendNotification);
    }
}

void PreBusOptions::resized()
{
    namespace o = design::options;
    // Only the width sets the scale; the height is assumed to follow the design aspect ratio.
    const float s = (float) getWidth() / design::designWidth;

    languageBox.setBounds (scaled (s, o::languageBox));
    introKey.setBounds (scaled (s, o::introKey));
    siteLink.setBounds (scaled (s, o::siteLink));
    socialLink.setBounds (scaled (s, o::socialLink));
    colourBox.setBounds (scaled (s, o::colourBox));
    pageKeys[closeKey].setBounds (scaled (s, o::closeKey));

    for (auto* link : { &siteLink, &socialLink })
        link->setFont (makeKitFont (0, 14.0f * s, juce::Font::plain), false, juce::Justification::centred);

    for (const auto& placed : placedSliders)
    {
        auto* slider = placed.slider.getComponent();
        if (slider == nullptr)
            continue;

        slider->setBounds (scaled (s, placed.bounds));
        const int boxWidth = juce::roundToInt (placed.valueBoxWidth * s), boxHeight = juce::roundToInt (placed.valueBoxHeight * s);
        // Restyled only when the box size, position or editability differ, so repeated layouts at
        // the same scale leave the text box alone; false keeps it editable.
        if (slider->getTextBoxWidth() != boxWidth || slider->getTextBoxHeight() != boxHeight
            || slider->getTextBoxPosition() != juce::Slider::TextBoxBelow || slider->isTextBoxEditable() != true)
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    }

    // The channel strip uses the pre table, placing all six quality keys by one index, and returns
    // before the bus-only reset and breathe keys.
    if (isPre)
    {
        namespace pre = design::pre;
        if (consoleSelector != nullptr)
            consoleSelector->setBounds (scaled (s, pre::consoleSelector));
        for (int k = 0; k < 3; ++k)
            pageKeys[(size_t) k].setBounds (scaled (s, pre::windowSizeKey (k)));
        for (int j = 0; j < 6; ++j)
            qualityKeys[(size_t) j].setBounds (scaled (s, pre::qualityKey (j)));
        return;
    }

    namespace bus = design::bus;
    if (consoleSelector != nullptr)
        consoleSelector->setBounds (scaled (s, bus::consoleSelector));
    for (int k = 0; k < 3; ++k)
    {
        breatheKeys[(size_t) k].setBounds (scaled (s, bus::breatheKey (k)));
        qualityKeys[(size_t) k].setBounds (scaled (s, bus::realtimeKey (k)));
        qualityKeys[(size_t) k + 3].setBounds (scaled (s, bus::bounceKey (k)));
        pageKeys[(size_t) k].setBounds (scaled (s, bus::windowSizeKey (k)));
    }
    pageKeys[resetKey].setBounds (scaled (s, bus::resetKey));
}

void PreBusOptions::paint (juce::Graphics& g)
{
    const float s = (float) getWidth() / design::designWidth;
    // The transform lets captions, dividers and font sizes use design units directly.
    g.addTransform (juce::AffineTransform::scale (s));

    g.setColour (juce::Colour (PreBusColours::ivory));
    g.setFont (makeKitFont (0, 14.0f, juce::Font::plain));
    for (const auto& caption : design::options::preferenceCaptions)
        g.drawText (caption.text, caption.area.toFloat(), juce::Justification::centredLeft, true);

    if (isPre)
    {
        // The colour stays the ivory set above.
        g.setFont (makeKitFont (0, 16.0f, juce::Font::plain));
        for (const auto& caption : design::pre::optionCaptions)
            g.drawText (caption.text, caption.area.toFloat(), juce::Justification::centred, true);
        return;
    }

    // Dividers are drawn before section labels, so a label that crosses a divider stays on top.
    for (const auto& divider : design::bus::optionDividers)
        drawDivider (g, divider.from.x, divider.from.y, divider.to.x, divider.to.y);

    for (const auto& caption : design::bus::optionCaptions)
        drawSectionLabel (g, caption);
}
} // namespace velmor
