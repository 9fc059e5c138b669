/*
 * Lists every picture the artwork tool produces as Job records. Each record pairs an output folder
 * and a resource name with the exact size and alpha format the image must have, and a deferred
 * draw function. makeInventory only builds the list and draws nothing, so the list is cheap to
 * make and its jobs can be taken in any order by any worker. drawJob in main.cpp calls each draw
 * once and rejects any result whose size or alpha differs from the record.
 */
#pragma once

#include "artwork.h"

#include "velmor/common/circuits.h"

#include <functional>
#include <vector>

namespace velmor::artwork
{
/** One picture of the inventory: where it goes, its fixed size and format,
    and how it is drawn. */
struct Job
{
    // Subfolder of the output folder ("pre" or "bus") that the PNG is written into.
    juce::String folder;
    juce::String name;
    // Expected width, height and alpha of the drawn image; these must agree with what the draw
    // function really returns.
    int width;
    int height;
    bool alpha;
    // Every lambda in makeInventory captures only plain values, so a job stays valid after the
    // list is copied into a forked worker.
    std::function<juce::Image()> draw;
};

/** Every picture of both editors. The names are the resource names the
    editors load (a name "x" becomes the resource x_png). */
inline std::vector<Job> makeInventory()
{
    // Index i here is also the sizeIndex handed to the make functions, so the order must stay
    // compact, large, studio.
    static const char* sizeNames[] = { "compact", "large", "studio" };
    static const char* ledNames[] = { "meterledoff", "meterledgreen", "meterledamber", "meterledred" };
    std::vector<Job> jobs;

    for (int i = 0; i < 3; ++i)
    {
        // Full-window pictures are twice the window size of each interface size; the canvases in
        // panels_artwork.cpp must produce the same dimensions.
        const int w = 2 * design::windowWidths[(size_t) i], h = 2 * design::windowHeights[(size_t) i];
        const juce::String size (sizeNames[i]);
        jobs.push_back ({ "bus", "surface" + size, w, h, false, [i] { return makeBusSurface (i); } });
        // The header overlays are the only full-window pictures with alpha, since they are laid
        // over a surface.
        jobs.push_back ({ "bus", "optionsHeader" + size, w, h, true, [i] { return makeHeaderOverlay (i, true); } });
        jobs.push_back ({ "pre", "surface" + size, w, h, false, [i] { return makePreSurface (i); } });
        jobs.push_back ({ "pre", "details" + size, w, h, false, [i] { return makePreDetailsSurface (i); } });
        jobs.push_back ({ "pre", "header" + size, w, h, true, [i] { return makeHeaderOverlay (i, false); } });
    }

    // Drawn once, on the studio-size canvas, whatever interface size is in use.
    jobs.push_back ({ "bus", "optionsBaylarge", 3520, 1700, false, [] { return makeBusOptionsBay(); } });

    // The meter LEDs and the service switch are drawn identically into both folders.
    for (const char* folder : { "pre", "bus" })
    {
        // c runs 0..3 in the order of ledNames, which matches makeMeterLed's colour codes.
        for (int c = 0; c < 4; ++c)
            jobs.push_back ({ folder, ledNames[c], 42, 36, true, [c] { return makeMeterLed (c); } });

        jobs.push_back ({ folder, "serviceSwitch", 396, 204, true, [] { return makeServiceFace(); } });
    }

    // The same signature picture is stored twice, once per folder, under the name each editor
    // loads.
    jobs.push_back ({ "pre", "signature", 569, 626, true, [] { return makeSignature(); } });
    jobs.push_back ({ "bus", "Razorazored_LogoEPSRender", 569, 626, true, [] { return makeSignature(); } });
    jobs.push_back ({ "bus", "mainKnobFixed", 554, 554, true, [] { return makeKnobBody (554, true); } });
    jobs.push_back ({ "bus", "mainKnobPointer", 554, 554, true, [] { return makeKnobPointer (554, true); } });

    static const char* knobNames[] = { "knobInput", "knobOutput", "knobHeadroom", "knobTexture" };
    for (int k = 0; k < 4; ++k)
    {
        // The first two knobs (input, output) use the large 554-pixel body; headroom and texture
        // use the 574-pixel, non-large one.
        const int size = k < 2 ? 554 : 574;
        const bool large = k < 2;
        jobs.push_back ({ "pre", juce::String (knobNames[k]) + "Fixed", size, size, true, [size, large] { return makeKnobBody (size, large); } });
        jobs.push_back ({ "pre", juce::String (knobNames[k]) + "Pointer", size, size, true, [size, large] { return makeKnobPointer (size, large); } });
    }

    jobs.push_back ({ "pre", "sliderCapLowCut", 216, 246, true, [] { return makeSliderCap (false); } });
    jobs.push_back ({ "pre", "sliderCapMix", 216, 246, true, [] { return makeSliderCap (true); } });
    jobs.push_back ({ "pre", "trackLowCut", 490, 32, true, [] { return makeLitTrack (490); } });
    jobs.push_back ({ "pre", "trackMix", 732, 32, true, [] { return makeLitTrack (732); } });
    jobs.push_back ({ "pre", "valueHousing", 325, 115, true, [] { return makeValueHousing(); } });
    jobs.push_back ({ "pre", "lowCutOff", 118, 122, true, [] { return makeLowCutSwitch (false); } });
    jobs.push_back ({ "pre", "lowCutOn", 118, 122, true, [] { return makeLowCutSwitch (true); } });

    // Names come in Off/On pairs per slope, so k / 2 picks the slope 0..2 and an odd k selects the
    // lit state.
    static const char* slopeNames[] = { "slope6Off", "slope6On", "slope12Off", "slope12On", "slopeBesOff", "slopeBesOn" };
    for (int k = 0; k < 6; ++k)
        jobs.push_back ({ "pre", slopeNames[k], 101, 97, true, [k] { return makeSlopeSwitch (k / 2, k % 2 == 1); } });

    // Two jobs per circuit; for example k = 5 gives circuit 2 lit, named "circuit2On".
    for (int k = 0; k < 2 * velmor::numCircuits; ++k)
        jobs.push_back ({ "pre", "circuit" + juce::String (k / 2) + (k % 2 == 1 ? "On" : "Off"), 246, 205, true,
                          [k] { return makeCircuitKey (k / 2, k % 2 == 1); } });

    return jobs;
}
} // namespace velmor::artwork
