/*
 * Exercises PreBusOptions, the options page shared by the channel strip (isPre true) and the mix
 * bus. Its keys and combo boxes only report a choice through their callbacks; lighting the current
 * choices is left to syncButtons, which the editor calls after storing them. The mix-bus form adds
 * a meter-reset key and three breathe keys, slider placement and key bounds scale with the page
 * size, and both links go through the injected web-link opener. CallbackLog turns each callback
 * into a "name value" string, so one array comparison checks which callback fired, how often and
 * with which value.
 */
#include "velmor/kit/services/options_page.h"

#include "kit_services_test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor;

// Records every callback of a page as "name value".
struct CallbackLog
{
    // Calls in the order they fired.
    juce::StringArray calls;

    // Binds every callback the page offers, so any unexpected extra call shows up in calls. The
    // lambdas capture this, so the log must outlive any click on the page.
    void bind (PreBusOptions& page)
    {
        page.onHelpLanguageChange = [this] (int v) { calls.add ("language " + juce::String (v)); };
        page.onIntroduction = [this] { calls.add ("introduction"); };
        page.onColourSetChange = [this] (int v) { calls.add ("colour " + juce::String (v)); };
        page.onWindowSizeChange = [this] (int v) { calls.add ("size " + juce::String (v)); };
        page.onResetMeters = [this] { calls.add ("reset"); };
        page.onClose = [this] { calls.add ("close"); };
        page.onRealtimeQualityChange = [this] (int v) { calls.add ("realtime " + juce::String (v)); };
        page.onBounceQualityChange = [this] (int v) { calls.add ("bounce " + juce::String (v)); };
        page.onBreatheChange = [this] (int v) { calls.add ("breathe " + juce::String (v)); };
    }
};

// key is a function rather than a button because each test run builds its own pages; the same
// accessor picks the matching button on both.
struct ClickCase
{
    const char* what;
    // Returns the key to click on the given page.
    std::function<juce::Button& (PreBusOptions&)> key;
    // The one entry calls must hold after a single click.
    const char* expected;
    // True for keys that only the mix-bus form shows; the channel-strip run is skipped for them.
    bool busOnly;
};

void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.what; }

class OptionsPageClicks : public ::testing::TestWithParam<ClickCase>
{
};

// Each key reports its value once and lights nothing itself: the editor
// stores the choice and calls syncButtons.
TEST_P (OptionsPageClicks, CallTheirCallbackWithTheirValue)
{
    test::ensureMessageManager();
    for (bool isPre : { true, false })
    {
        if (GetParam().busOnly && isPre)
            continue;

        // The second argument is left empty here; the tests only vary isPre.
        PreBusOptions page (isPre, {});
        CallbackLog log;
        log.bind (page);
        auto& key = GetParam().key (page);

        test::clickNow (key);
        EXPECT_EQ (log.calls, juce::StringArray (GetParam().expected)) << (isPre ? "channel strip" : "mix bus");
        // The page does not light the key it reports; lighting waits for syncButtons.
        EXPECT_FALSE (key.getToggleState());

        // A fresh page with no callbacks bound; clicking must neither call anything nor fail.
        PreBusOptions unbound (isPre, {});
        test::clickNow (GetParam().key (unbound)); // unset callbacks do nothing
    }
}

// Key layout: pageKeys 0 to 2 are the window sizes, with close and reset at named indexes;
// qualityKeys 0 to 2 are realtime and 3 to 5 are bounce, both reporting 0 to 2 in their own
// callback.
INSTANTIATE_TEST_SUITE_P (
    Keys, OptionsPageClicks,
    ::testing::Values (
        ClickCase { "Intro", [] (PreBusOptions& p) -> juce::Button& { return p.introKey; }, "introduction", false },
        ClickCase { "SizeS", [] (PreBusOptions& p) -> juce::Button& { return p.pageKeys[0]; }, "size 0", false },
        ClickCase { "SizeX", [] (PreBusOptions& p) -> juce::Button& { return p.pageKeys[1]; }, "size 1", false },
        ClickCase { "SizeXL", [] (PreBusOptions& p) -> juce::Button& { return p.pageKeys[2]; }, "size 2", false },
        ClickCase { "Close", [] (PreBusOptions& p) -> juce::Button& { return p.pageKeys[PreBusOptions::closeKey]; }, "close", false },
        ClickCase { "RealtimeEco", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[0]; }, "realtime 0", false },
        ClickCase { "RealtimeNormal", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[1]; }, "realtime 1", false },
        ClickCase { "RealtimeHigh", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[2]; }, "realtime 2", false },
        ClickCase { "BounceEco", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[3]; }, "bounce 0", false },
        ClickCase { "BounceNormal", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[4]; }, "bounce 1", false },
        ClickCase { "BounceHigh", [] (PreBusOptions& p) -> juce::Button& { return p.qualityKeys[5]; }, "bounce 2", false },
        ClickCase { "Reset", [] (PreBusOptions& p) -> juce::Button& { return p.pageKeys[PreBusOptions::resetKey]; }, "reset", true },
        ClickCase { "BreatheOff", [] (PreBusOptions& p) -> juce::Button& { return p.breatheKeys[0]; }, "breathe 0", true },
        ClickCase { "BreatheSoft", [] (PreBusOptions& p) -> juce::Button& { return p.breatheKeys[1]; }, "breathe 1", true },
        ClickCase { "BreatheDeep", [] (PreBusOptions& p) -> juce::Button& { return p.breatheKeys[2]; }, "breathe 2", true }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (OptionsPage, CombosReportColourSetAndLanguage)
{
    test::ensureMessageManager();
    PreBusOptions page (true, {});
    CallbackLog log;
    log.bind (page);

    // A new page shows the first entry of each box.
    EXPECT_EQ (page.colourBox.getText(), "Original");
    EXPECT_EQ (page.languageBox.getText(), "EN");

    // Combo ids start at 1 while the callbacks report indexes from 0, so id 4 arrives as 3 in
    // both.
    page.colourBox.setSelectedId (4, juce::sendNotificationSync); // Champagne
    page.languageBox.setSelectedId (4, juce::sendNotificationSync); // ES
    EXPECT_EQ (log.calls, juce::StringArray ({ "colour 3", "language 3" }));
}

TEST (OptionsPage, MixBusFormShowsItsExtraControls)
{
    test::ensureMessageManager();
    PreBusOptions pre (true, {});
    PreBusOptions bus (false, {});

    // The reset key belongs to the mix-bus form only.
    EXPECT_FALSE (pre.pageKeys[PreBusOptions::resetKey].isVisible());
    EXPECT_TRUE (bus.pageKeys[PreBusOptions::resetKey].isVisible());
    for (int k = 0; k < 3; ++k)
    {
        // On the channel-strip form the breathe keys are never added, so they are neither showing
        // nor parented.
        EXPECT_FALSE (pre.breatheKeys[(size_t) k].isShowing() || pre.breatheKeys[(size_t) k].getParentComponent() != nullptr);
        EXPECT_EQ (bus.breatheKeys[(size_t) k].getParentComponent(), &bus);
        EXPECT_TRUE (bus.breatheKeys[(size_t) k].isVisible());
    }
    EXPECT_EQ (bus.breatheKeys[1].getTitle(), "Breathe SOFT");
    EXPECT_EQ (bus.pageKeys[PreBusOptions::resetKey].getTooltip(), "Clear peak holds and integrated loudness.");

    // Sliders are the editor's to set up; the page lays them out where it is
    // told, with their value boxes, at every window size.
    juce::Slider first, last;
    // addSlider takes bounds and text-box size for the 1056 x 510 page; the page keeps them and
    // rescales them itself.
    bus.addSlider (first, { 62, 210, 116, 105 }, 100, 22);
    bus.addSlider (last, { 480, 210, 116, 105 }, 100, 22);
    EXPECT_EQ (first.getParentComponent(), &bus);
    // Sliders added by the page do not take keyboard focus.
    EXPECT_FALSE (first.getWantsKeyboardFocus());
    // At 1056 x 510 the bounds are exactly those given, so that is the size the layout is written
    // for.
    bus.setSize (1056, 510);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (62, 210, 116, 105));
    EXPECT_EQ (last.getBounds(), juce::Rectangle<int> (480, 210, 116, 105));
    EXPECT_EQ (first.getTextBoxWidth(), 100);
    // At twice the base size everything doubles: 480, 210, 116, 105 become 960, 420, 232, 210 and
    // the text-box height 22 becomes 44.
    bus.setSize (2112, 1020);
    EXPECT_EQ (last.getBounds(), juce::Rectangle<int> (960, 420, 232, 210));
    EXPECT_EQ (last.getTextBoxHeight(), 44);
    // Returning to the base size restores the base layout, so scaling is computed from the base
    // each time rather than compounded.
    bus.setSize (1056, 510);
    EXPECT_EQ (bus.breatheKeys[2].getBounds(), juce::Rectangle<int> (516, 351, 80, 44));
}

TEST (OptionsPage, SyncButtonsLightsTheCurrentChoices)
{
    test::ensureMessageManager();
    PreBusOptions bus (false, {});
    // Arguments are window size, realtime quality, bounce quality and breathe: 2 lights
    // pageKeys[2], realtime 0 lights qualityKeys[0], bounce 1 lights qualityKeys[3 + 1] and
    // breathe 2 lights breatheKeys[2].
    bus.syncButtons (2, 0, 1, 2);
    const bool expectedPage[] = { false, false, true };
    const bool expectedQuality[] = { true, false, false, false, true, false };
    // Only the three size keys are checked among pageKeys; close and reset are not.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (bus.pageKeys[(size_t) k].getToggleState(), expectedPage[k]) << k;
        EXPECT_EQ (bus.breatheKeys[(size_t) k].getToggleState(), k == 2) << k;
    }
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ (bus.qualityKeys[(size_t) j].getToggleState(), expectedQuality[j]) << j;

    PreBusOptions pre (true, {});
    // The channel-strip form takes a breathe value like the mix bus but has no breathe key to
    // light.
    pre.syncButtons (0, 1, 2, 1); // accepts a breathe value and lights nothing for it
    for (const auto& key : pre.breatheKeys)
        EXPECT_FALSE (key.getToggleState());
}

TEST (OptionsPage, ScalesItsLayoutWithTheWindow)
{
    test::ensureMessageManager();
    PreBusOptions page (true, {});
    // 1408 x 680 is four thirds of 1056 x 510, so these bounds are the base layout scaled by that
    // factor.
    page.setSize (1408, 680);
    EXPECT_EQ (page.pageKeys[PreBusOptions::closeKey].getBounds(), juce::Rectangle<int> (1144, 132, 147, 59));
    // Back at the base size the quality and size keys sit at their base positions.
    page.setSize (1056, 510);
    EXPECT_EQ (page.qualityKeys[5].getBounds(), juce::Rectangle<int> (590, 282, 110, 51));
    EXPECT_EQ (page.pageKeys[2].getBounds(), juce::Rectangle<int> (599, 414, 110, 44));
}

TEST (OptionsPage, LinksOpenThroughTheInjectedOpener)
{
    test::ensureMessageManager();
    juce::StringArray opened;
    // The opener records each address and reports success, so no system browser is started.
    const auto previous = setWebLinkOpener ([&] (const juce::URL& url) {
        opened.add (url.toString (true));
        return true;
    });

    PreBusOptions page (true, {});
    // clickNow clicks at once, so each link has reached the opener before it is restored.
    test::clickNow (page.siteLink);
    test::clickNow (page.socialLink);
    // The previous opener is restored before the checks, so a failing check leaves later tests
    // with the usual opener.
    setWebLinkOpener (previous);

    // One call per link, in click order: the site link and then the social link.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].startsWith ("https://"));
    EXPECT_TRUE (opened[1].contains ("instagram"));
    EXPECT_TRUE (page.socialLink.getButtonText().startsWith ("Instagram:"));
    EXPECT_TRUE (page.siteLink.getTitle().contains ("ROVAZODIZID"));
}
} // namespace
