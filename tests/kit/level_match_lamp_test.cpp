/*
 * Tests for LevelMatchLamp and the painter for its key. The lamp sets the key's caption and lamp
 * property from four inputs: the measuring flag, a result counter, the ok and limited flags, and a
 * time in milliseconds. A sequence of steps shares one lamp and one key, so held state carries
 * from step to step. One test checks the help text's limited notice. The last test paints the key
 * into images and samples pixels to see the lamp and the stretched face.
 */
#include "velmor/kit/design/help_texts.h"
#include "velmor/kit/widgets/level_match_lamp.h"
#include "velmor/kit/widgets/service_painters.h"

#include "kit_test_support.h"

#include <gtest/gtest.h>

namespace
{
using velmor::LevelMatchLamp;

// One call to update and what the key must show after it. counter is compared with the last result
// seen, so only a changed counter counts as a new result.
struct LampStep
{
    double now;
    bool measuring;
    int counter;
    bool ok;
    const char* caption;
    bool lamp;
    bool limited = false;
};

// A key that was never given the property reads as unlit through the false default.
bool lampOf (juce::Button& key) { return (bool) key.getProperties().getWithDefault (velmor::matchLampProperty, false); }

void runSequence (LevelMatchLamp& lamp, const std::vector<LampStep>& steps)
{
    velmor::test::ensureJuceGui();
    juce::TextButton key ("MATCH");

    for (const auto& s : steps)
    {
        // Every step updates the same key, so each step starts from the caption and lamp the
        // previous step left.
        lamp.update (key, s.measuring, s.counter, s.ok, s.limited, s.now);
        EXPECT_EQ (key.getButtonText(), juce::String (s.caption)) << "at " << s.now;
        EXPECT_EQ (lampOf (key), s.lamp) << "at " << s.now;
    }
}

TEST (LevelMatchLamp, CaptionAndLampFollowMeasurementAndResults)
{
    LevelMatchLamp lamp;
    // The blink is lit while floor(now / 350) is even: 1400 and 1749 (quotient 4) are lit, and
    // 1050 and 1750 (3 and 5) are dark. A result holds for 2200 ms from its arrival, so the hold
    // from 1800 ends at 4000 and the one from 6000 ends at 8200.
    runSequence (lamp, {
        { 1000.0, false, 0, false, "LEVEL MATCH", false }, // counter 0 is no news
        { 1050.0, true, 0, false, "MATCHING", false },     // floor(1050 / 350) = 3: dark half of the blink
        { 1400.0, true, 0, false, "MATCHING", true },      // 4: lit half
        { 1749.0, true, 0, false, "MATCHING", true },
        { 1750.0, true, 0, false, "MATCHING", false },
        { 1800.0, true, 1, true, "MATCHING", false },      // a result while measuring waits for the end
        { 2100.0, false, 1, true, "DONE", true },          // shown for what is left of 2.2 s from 1800
        { 3999.0, false, 1, true, "DONE", true },
        { 4000.0, false, 1, true, "LEVEL MATCH", false },
        { 5000.0, false, 2, false, "NO SIGNAL", false },
        { 6000.0, false, 3, true, "DONE", true },          // a new result restarts the hold
        { 8199.0, false, 3, true, "DONE", true },
        { 8200.0, false, 3, true, "LEVEL MATCH", false },
        { 8300.0, true, 3, true, "MATCHING", false },
        { 8400.0, false, 3, true, "LEVEL MATCH", false },  // cancelled: straight back
    });
}

TEST (LevelMatchLamp, EditorOpenedAfterEarlierMatchesShowsTheLastResult)
{
    LevelMatchLamp lamp;
    // Counter 5 is first seen at 100, so its NO SIGNAL hold runs to 100 + 2200 = 2300, the value
    // holdUntilMs keeps.
    runSequence (lamp, { { 100.0, false, 5, false, "NO SIGNAL", false }, { 2300.0, false, 5, false, "LEVEL MATCH", false } });
    EXPECT_EQ (lamp.lastResultCounter, 5);
    EXPECT_DOUBLE_EQ (lamp.holdUntilMs, 2300.0);
}

// A level applied at the end of the output range: the key says LIMITED with
// its lamp lit, and its help says why until the next measurement.
TEST (LevelMatchLamp, ALimitedResultIsShownAndExplainedUntilTheNextMeasurement)
{
    velmor::test::ensureJuceGui();
    juce::TextButton key ("MATCH");
    key.setName ("LEVEL MATCH");
    LevelMatchLamp lamp;
    const auto help = [&] { return velmor::getHelpText (key, 0, false); };
    const auto limitedNotice = velmor::getLimitedMatchNotice (0);

    // The limited result at 1000 holds LIMITED until 3200. At 3300 the caption is back, but the
    // help still leads with the notice; only the measurement started at 3400 clears it.
    lamp.update (key, false, 1, true, true, 1000.0);
    EXPECT_EQ (key.getButtonText(), "LIMITED");
    EXPECT_TRUE (lampOf (key));
    EXPECT_TRUE (help().startsWith (limitedNotice));

    lamp.update (key, false, 1, true, true, 3300.0);
    EXPECT_EQ (key.getButtonText(), "LEVEL MATCH");
    EXPECT_TRUE (help().startsWith (limitedNotice));

    lamp.update (key, true, 1, true, true, 3400.0);
    EXPECT_FALSE (help().contains (limitedNotice));

    lamp.update (key, false, 2, true, false, 3500.0);
    EXPECT_EQ (key.getButtonText(), "DONE");
    EXPECT_FALSE (help().contains (limitedNotice));

    // Every language has its own notice.
    for (int language = 1; language < 4; ++language)
        EXPECT_NE (velmor::getLimitedMatchNotice (language), limitedNotice) << language;
}

TEST (LevelMatchButton, LampLitByPropertyOrPressAndFaceStretched)
{
    velmor::test::ensureJuceGui();
    juce::TextButton key ("LEVEL MATCH");
    key.setSize (130, 44);
    // The lamp is judged at the centre of the area the painter reports, where alpha above 200
    // counts as lit.
    const auto lampArea = velmor::getServiceLampArea ({ 0.0f, 0.0f, 130.0f, 44.0f }, { 0.0163f * 130.0f, 0.0035f * 44.0f });

    auto paint = [&] (const juce::Image& face, bool down)
    {
        // Each paint starts from a cleared ARGB image, so every opaque pixel came from the
        // painter.
        juce::Image image (juce::Image::ARGB, 130, 44, true);
        juce::Graphics g (image);
        velmor::drawLevelMatchButton (g, key, face, false, down);
        return image;
    };
    auto lampLit = [&] (const juce::Image& image)
    { return image.getPixelAt ((int) lampArea.getCentreX(), (int) lampArea.getCentreY()).getAlpha() > 200; };

    EXPECT_FALSE (lampLit (paint ({}, false)));
    EXPECT_TRUE (lampLit (paint ({}, true)));
    key.getProperties().set (velmor::matchLampProperty, true);
    EXPECT_TRUE (lampLit (paint ({}, false)));

    // The face fills the whole key, whatever its aspect.
    juce::Image face (juce::Image::ARGB, 396, 204, true);
    face.clear (face.getBounds(), juce::Colour (0xff404040));
    // The 396 x 204 face has a different aspect from the 130 x 44 key. Finding its colour near two
    // opposite corners shows it is stretched on both axes, not fitted inside.
    const auto withFace = paint (face, false);
    EXPECT_EQ (withFace.getPixelAt (1, 1), juce::Colour (0xff404040));
    EXPECT_EQ (withFace.getPixelAt (128, 42), juce::Colour (0xff404040));
}
} // namespace
