/*
 * Draws the editor window. A cached backdrop holds the surface or options artwork, the header
 * overlay, the branding and the version text, keyed by colour set and page. On the main page only,
 * the two LED meters and the scoreboard are drawn over it from the editor's smoothed meterState.
 * The signature is drawn last on every frame, since it takes the clock and the ALIVE state.
 * paintBackdrop runs only through the cache.
 */
#include "velmor/bus/editor/velmor_bus_editor.h"

#include "bus_look_and_feel.h"
#include "velmor/kit/widgets/header_layout.h"
#include "velmor/kit/design/kit_colours.h"
#include "velmor/kit/widgets/service_painters.h"

namespace busDesign = velmor::design::bus;
using velmor::PreBusColours;

namespace
{
constexpr const char* versionText = "v1.1.4";

int widthClass (int width)
{
    // Picks a header overlay by width: up to 1099 px gives 0, 1100 to 1499 px gives 1, and
    // anything wider gives 2. For example, 1408 px gives 1.
    return width <= 1099 ? 0 : (width <= 1499 ? 1 : 2);
}
} // namespace

void VelmorBusAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // The page picture, header overlay, branding and version in the colour
    // set, resampled once per size, colour set and page; every frame after
    // that only copies pixels.
    backdrop.draw (g, w, h, tintCache.getColourSet() * 2 + (optionsShown ? 1 : 0),
                   [this] (juce::Graphics& bg, int bw, int bh) { paintBackdrop (bg, bw, bh); });

    if (! optionsShown)
    {
        // Both meters share the same off and lit segment images.
        const auto& off = meterLedImages[0];
        const auto& lit = meterLedImages[1];
        velmor::bus::drawLedMeter (g, getLayoutRect (busDesign::inputMeter),
                                   velmor::bus::getLedMeterLook (meterState.inputPeak, meterState.inputRms, meterState.inputHold),
                                   off, lit);
        velmor::bus::drawLedMeter (g, getLayoutRect (busDesign::outputMeter),
                                   velmor::bus::getLedMeterLook (meterState.outputPeak, meterState.outputRms, meterState.outputHold),
                                   off, lit);
        velmor::bus::paintScoreboard (g, getLayoutRect (busDesign::scoreboard), getMeterView(), getScoreboardCells());
    }

    const auto& header = velmor::getHeaderLayout (w);
    // The signature gets 1 when the ALIVE key is on and 0 when it is off.
    signature.paint (g, header.signatureArea().toFloat(), aliveButton.getToggleState() ? 1.0f : 0.0f, clock());
}

void VelmorBusAudioProcessorEditor::paintBackdrop (juce::Graphics& g, int w, int h)
{
    const juce::Rectangle<float> window (0.0f, 0.0f, (float) w, (float) h);
    // The dark fill stays visible wherever an artwork image is missing.
    g.fillAll (juce::Colour (0xff050809));

    if (! optionsShown)
    {
        // The surface is chosen by interfaceSize, while the overlay below is chosen by widthClass.
        if (const auto& surface = surfaceImages[(size_t) interfaceSize]; surface.isValid())
            g.drawImage (tintCache.getTinted (surface), window, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        if (optionsBayImage.isValid())
            g.drawImage (tintCache.getTinted (optionsBayImage), window, juce::RectanglePlacement::stretchToFit);

        // The saved state limits the design-space scale to the OPTIONS title, whose coordinates
        // are in design pixels.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale ((float) w / velmor::design::designWidth));
        g.setColour (juce::Colour (PreBusColours::ivory));
        g.setFont (BusLookAndFeel::makeLabelFont (16.0f));
        g.drawText ("OPTIONS", 430, 99, 196, 30, juce::Justification::centred, true);
    }

    if (const auto& overlay = optionsHeaderImages[(size_t) widthClass (w)]; overlay.isValid())
        g.drawImage (tintCache.getTinted (overlay), window, juce::RectanglePlacement::stretchToFit);

    const auto& header = velmor::getHeaderLayout (w);
    // k scales the version text by the header width relative to the design width.
    const float k = (float) header.width / velmor::design::designWidth;
    velmor::drawHeaderBranding (g, w, "BUS");

    g.setColour (juce::Colour (PreBusColours::ivory).withAlpha ((juce::uint8) 0xb8));
    g.setFont (BusLookAndFeel::makeValueFont (12.0f * k));
    // The version text is right-aligned in a box that starts 90·k from the right edge and 23·k
    // above the bottom.
    g.drawText (versionText, w - juce::roundToInt (90.0f * k), h - juce::roundToInt (23.0f * k), juce::roundToInt (72.0f * k),
                juce::roundToInt (16.0f * k), juce::Justification::centredRight, true);
}
