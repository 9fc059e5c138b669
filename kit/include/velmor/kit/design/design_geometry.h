#pragma once

#include "velmor/common/circuits.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdlib>

/*  Where things sit on the two editors, shared by the artwork generator (which
    paints wells, housings and captions into the pictures) and the editors
    (which place controls over them). Design units are pixels of the 1056 x 510
    window; the full-window pictures are drawn at twice the window size. */

namespace velmor::design
{
struct Rect
{
    float x, y, w, h;

    constexpr float right() const noexcept { return x + w; }
    constexpr float bottom() const noexcept { return y + h; }
    constexpr float centreX() const noexcept { return x + w / 2.0f; }
    constexpr float centreY() const noexcept { return y + h / 2.0f; }
    juce::Rectangle<float> toFloat() const noexcept { return { x, y, w, h }; }
};

struct Point
{
    float x, y;
};

/** A text an options page draws, in its box. */
struct Caption
{
    const char* text;
    Rect area;
    bool heading;
};

/** A groove an options page draws between its sections. */
struct Divider
{
    Point from, to;
};

constexpr float designWidth = 1056.0f;
constexpr float designHeight = 510.0f;

/** The three window sizes (InterfaceSize 0 compact, 1 large, 2 studio). */
constexpr std::array<int, 3> windowWidths { 1056, 1408, 1760 };
constexpr std::array<int, 3> windowHeights { 510, 680, 850 };

/** Full-window pictures hold twice the pixels of the window they fill. */
constexpr int pictureScale = 2;

/** The header strip: the header overlays are transparent below it. */
constexpr float headerStripHeight = 92.0f;

/** Knob pictures fill this fraction of the slider width (channel strip) or of
    the smaller side of the rotary area (mix bus). */
constexpr float knobBodyFraction = 0.72f;

/** Rotary travel of every knob, radians clockwise from twelve o'clock. */
constexpr float knobStartAngle = 3.9269908f;  // 5 pi / 4
constexpr float knobEndAngle = 8.6393798f;    // 11 pi / 4

//==============================================================================
namespace pre
{
    enum Knob { input, output, headroom, texture };

    constexpr std::array<Rect, 4> knobBounds {{
        { 46, 187, 161, 212 }, { 848, 187, 161, 212 }, { 163, 112, 178, 244 }, { 715, 112, 178, 244 } }};
    constexpr std::array<Point, 4> knobCentres {{
        { 126.50004f, 267.49878f }, { 928.49994f, 267.49878f }, { 251.88373f, 229.21394f }, { 804.11627f, 229.21394f } }};
    constexpr std::array<const char*, 4> knobCaptions { "INPUT", "OUTPUT", "HEADROOM", "TEXTURE" };

    /** Diameter of a knob body in design units. */
    constexpr float knobDiameter (int knob) { return knobBodyFraction * knobBounds[(size_t) knob].w; }

    /** The INPUT and OUTPUT value read-outs (the editor moves each knob's
        value box to these fractions of the knob bounds). */
    constexpr Rect readoutBox (int knob)
    {
        const auto b = knobBounds[(size_t) knob];
        const float w = b.w * 92.0f / 163.0f;
        const bool small = knob == input || knob == output;
        return { b.x + (b.w - w) / 2.0f, b.y + b.h * (small ? 82.0f / 106.0f : 97.0f / 111.0f), w,
                 b.h * (small ? 13.0f / 106.0f : 13.0f / 111.0f) };
    }

    constexpr Rect circuitDescriptor { 287, 352, 482, 55 };
    constexpr Rect inputMeter { 213, 176, 55, 168 };
    constexpr Rect outputMeter { 788, 176, 55, 168 };
    /** The repainted meter areas, which the LED housings fill. */
    constexpr Rect inputMeterHousing { 211, 174, 59, 172 };
    constexpr Rect outputMeterHousing { 786, 174, 59, 172 };

    /** The circuit keys, by model index, carry the circuits' captions. They
        fill two rows, centred on the window, one key per circuit. */
    using velmor::circuitCaptions;
    constexpr int circuitKeyColumns = (numCircuits + 1) / 2;
    constexpr float circuitKeyWidth = 78, circuitKeyHeight = 64, circuitKeyPitchX = 104, circuitKeyPitchY = 83;
    constexpr float circuitKeyTop = 184;
    /** The block the keys fill. */
    constexpr Rect circuitKeyBay { designWidth / 2.0f - ((float) circuitKeyColumns * circuitKeyPitchX - (circuitKeyPitchX - circuitKeyWidth)) / 2.0f,
                                   circuitKeyTop, (float) circuitKeyColumns * circuitKeyPitchX - (circuitKeyPitchX - circuitKeyWidth),
                                   circuitKeyPitchY + circuitKeyHeight };
    constexpr Rect circuitKey (int index)
    {
        return { circuitKeyBay.x + circuitKeyPitchX * (float) (index % circuitKeyColumns),
                 circuitKeyTop + circuitKeyPitchY * (float) (index / circuitKeyColumns), circuitKeyWidth, circuitKeyHeight };
    }
    // The keys sit between the two meters and above the circuit display.
    static_assert (circuitKeyBay.x > inputMeterHousing.right() && circuitKeyBay.right() < outputMeterHousing.x
                       && circuitKeyBay.bottom() < circuitDescriptor.y,
                   "the circuit keys do not fit between the meters: the key grid needs a new layout");

    constexpr Rect lowCutSwitch { 90, 434, 33, 35 };
    // The linear sliders reach up to the groove above them: their read-outs
    // sit there, clear of the caps.
    constexpr Rect lowCutSlider { 136, 404, 185, 77 };
    // The three slope keys share one pocket edge to edge: each takes clicks
    // on its own part of it.
    constexpr std::array<Rect, 3> slopeSwitches {{ { 313, 434, 35, 35 }, { 348, 434, 34, 35 }, { 382, 434, 34, 35 } }};
    constexpr std::array<const char*, 3> slopeCaptions { "6", "12", "BES" };
    constexpr Rect gainMatchKey { 463, 429, 130, 45 };
    constexpr Rect mixSlider { 633, 404, 345, 77 };
    constexpr Rect statusLabel { 705, 105, 294, 28 };

    constexpr float trackY = 439.5418f;
    constexpr float trackHeight = 24.0f;
    constexpr float mixTrackX0 = 703.2837f, mixTrackX1 = 907.7302f;
    constexpr float lowCutTrackX0 = 156.5582f, lowCutTrackX1 = 293.4698f;
    constexpr float capWidth = 48.3027f;
    /** Value boxes of the two linear sliders sit above their tracks, between
        the groove above the bottom row and the top of the caps. */
    constexpr float sliderTextBoxY = 405.0f, sliderTextBoxHeight = 18.0f;

    /** Options page keys of the channel strip (the page draws its own texts). */
    constexpr Rect consoleSelector { 348, 341, 361, 36 };
    constexpr Rect windowSizeKey (int k) { return { 347.0f + 126.0f * (float) k, 414, 110, 44 }; }
    constexpr Rect qualityKey (int j) { return { 356.0f + 117.0f * (float) (j % 3), j < 3 ? 205.0f : 282.0f, 110, 51 }; }
    constexpr std::array<Caption, 4> optionCaptions {{ { "AUDIO QUALITY", { 356, 153, 344, 24 }, true },
                                                       { "REALTIME", { 356, 181, 344, 22 }, false },
                                                       { "BOUNCE", { 356, 258, 344, 22 }, false },
                                                       { "WINDOW SIZE", { 347, 384, 362, 21 }, false } }};
} // namespace pre

//==============================================================================
namespace bus
{
    struct LayoutRect
    {
        int x, y, w, h;
    };

    struct Layout
    {
        int width, height;
        std::array<LayoutRect, 20> rects;
    };

    /** Hand-set rectangles in pixels of each window size. 0-5 header (unused by
        the editor), 6-10 knobs, 11-12 side meters, 13-15 CHARACTER keys,
        16 SWEET, 17 METER VIEW, 18 LEVEL MATCH (gain match), 19 scoreboard. */
    constexpr std::array<Layout, 3> layouts {{
        { 1056, 510, {{ { 50, 25, 40, 44 }, { 254, 22, 99, 51 }, { 401, 22, 99, 51 }, { 549, 22, 99, 51 },
                        { 697, 22, 99, 51 }, { 844, 22, 99, 51 }, { 46, 187, 161, 160 }, { 324, 190, 106, 106 },
                        { 466, 181, 124, 122 }, { 626, 190, 106, 106 }, { 848, 187, 161, 160 }, { 213, 176, 55, 168 },
                        { 788, 176, 55, 168 }, { 333, 331, 78, 64 }, { 437, 331, 78, 64 }, { 541, 331, 78, 64 },
                        { 645, 331, 78, 64 }, { 91, 415, 130, 44 }, { 835, 415, 130, 44 }, { 263, 398, 530, 73 } }} },
        { 1408, 680, {{ { 67, 34, 54, 59 }, { 338, 30, 132, 68 }, { 535, 30, 132, 68 }, { 732, 30, 132, 68 },
                        { 929, 30, 132, 68 }, { 1126, 30, 132, 68 }, { 62, 250, 215, 214 }, { 432, 253, 142, 141 },
                        { 622, 242, 165, 163 }, { 834, 253, 142, 141 }, { 1131, 250, 215, 214 }, { 284, 235, 74, 224 },
                        { 1050, 235, 74, 224 }, { 444, 442, 104, 85 }, { 582, 442, 104, 85 }, { 722, 442, 104, 85 },
                        { 860, 442, 104, 85 }, { 121, 553, 174, 59 }, { 1114, 553, 174, 59 }, { 350, 530, 707, 98 } }} },
        { 1760, 850, {{ { 84, 42, 67, 74 }, { 423, 37, 165, 85 }, { 669, 37, 165, 85 }, { 915, 37, 165, 85 },
                        { 1161, 37, 165, 85 }, { 1407, 37, 165, 85 }, { 77, 312, 269, 267 }, { 540, 316, 177, 176 },
                        { 777, 302, 206, 204 }, { 1043, 316, 177, 176 }, { 1414, 312, 269, 267 }, { 355, 294, 92, 280 },
                        { 1313, 294, 92, 280 }, { 555, 552, 130, 106 }, { 728, 552, 130, 106 }, { 902, 552, 130, 106 },
                        { 1075, 552, 130, 106 }, { 151, 691, 217, 74 }, { 1392, 691, 217, 74 }, { 438, 663, 884, 122 } }} },
    }};

    enum LayoutIndex
    {
        knobFirst = 6,
        inputMeter = 11,
        outputMeter = 12,
        characterFirst = 13,
        sweet = 16,
        meterView = 17,
        gainMatch = 18,
        scoreboard = 19
    };

    constexpr std::array<const char*, 5> knobCaptions { "BUS DRIVE", "CONSOLE LOAD", "IRON", "GLUE", "OUTPUT" };
    constexpr std::array<Point, 5> knobCentres {{
        { 126.81942f, 267.54593f }, { 377.05414f, 242.54861f }, { 528.0f, 242.60297f }, { 678.94586f, 242.54861f },
        { 929.18066f, 267.54593f } }};
    constexpr std::array<const char*, 4> selectorCaptions { "OPEN", "IRON", "PUNCH", "SWEET" };

    /** Extra height below each knob rectangle for its value box, in pixels of a
        window of the given width (halves to even, as the editor rounds).
        IRON's rectangle is bigger and ends lower than those of CONSOLE LOAD
        and GLUE beside it; its value box joins their row all the same. */
    inline int knobExtraHeight (int knob, int windowWidth)
    {
        const bool big = knob == 0 || knob == 4;
        int extra = juce::roundToInt ((big ? 37.0 : 30.0) * windowWidth / 1408.0);

        if (knob == 2)
        {
            const Layout* entry = &layouts[0];
            for (const auto& candidate : layouts)
                if (std::abs (candidate.width - windowWidth) < std::abs (entry->width - windowWidth))
                    entry = &candidate;
            const auto iron = entry->rects[(size_t) knobFirst + 2], load = entry->rects[(size_t) knobFirst + 1];
            extra += (load.y + load.h) - (iron.y + iron.h);
        }
        return extra;
    }

    /** Diameter of a main knob body in pixels of that window size. */
    inline float knobDiameter (int knob, int sizeIndex)
    {
        const auto r = layouts[(size_t) sizeIndex].rects[(size_t) (knobFirst + knob)];
        const int height = r.h + knobExtraHeight (knob, layouts[(size_t) sizeIndex].width);
        return knobBodyFraction * (float) juce::jmin (r.w, height);
    }

    constexpr Rect compareStrip { 55, 99, 947, 44 };

    /** Options page (mix bus), design units. */
    constexpr std::array<const char*, 4> optionKnobCaptions { "PRE ALIVE", "PRE DRIVE", "BUS ALIVE", "SWEET AMOUNT" };
    constexpr std::array<Rect, 4> optionKnobBounds {{
        { 62, 210, 116, 105 }, { 194, 210, 116, 105 }, { 348, 210, 116, 105 }, { 480, 210, 116, 105 } }};
    constexpr float optionKnobTextBoxWidth = 100.0f, optionKnobTextBoxHeight = 22.0f;
    /** Rotary area of an option knob: its bounds less the value box below. */
    constexpr Rect optionKnobRotary (int k)
    {
        const auto b = optionKnobBounds[(size_t) k];
        return { b.x, b.y, b.w, b.h - optionKnobTextBoxHeight };
    }
    constexpr Rect consoleSelector { 62, 355, 246, 36 };
    constexpr Rect breatheKey (int k) { return { 348.0f + 84.0f * (float) k, 351, 80, 44 }; }
    constexpr Rect realtimeKey (int k) { return { 642.0f + 118.0f * (float) k, 205, 108, 44 }; }
    constexpr Rect bounceKey (int k) { return { 642.0f + 118.0f * (float) k, 282, 108, 44 }; }
    constexpr Rect windowSizeKey (int k) { return { 642.0f + 118.0f * (float) k, 411, 108, 44 }; }
    constexpr Rect resetKey { 194, 420, 110, 44 };
    constexpr std::array<Divider, 4> optionDividers {{
        { { 326, 153 }, { 326, 393 } }, { { 620, 153 }, { 620, 464 } }, { { 62, 405 }, { 596, 405 } }, { { 642, 354 }, { 986, 354 } } }};
    /** The section headings and the captions over the option knobs and keys. */
    constexpr std::array<Caption, 13> optionCaptions {{
        { "CONNECTED PREs", { 62, 149, 246, 24 }, true }, { "BUS CHARACTER", { 348, 149, 248, 24 }, true },
        { "AUDIO QUALITY", { 642, 149, 344, 24 }, true }, { "PRE ALIVE", { 55, 183, 130, 24 }, false },
        { "PRE DRIVE", { 187, 183, 130, 24 }, false },    { "BUS ALIVE", { 341, 183, 130, 24 }, false },
        { "SWEET AMOUNT", { 470, 183, 136, 24 }, false }, { "CONSOLE", { 62, 327, 246, 24 }, false },
        { "BREATHE", { 348, 323, 248, 24 }, false },      { "REALTIME", { 642, 177, 344, 24 }, false },
        { "BOUNCE", { 642, 254, 344, 24 }, false },       { "WINDOW SIZE", { 642, 377, 344, 24 }, true },
        { "METERS", { 62, 430, 116, 24 }, false } }};
} // namespace bus

//==============================================================================
namespace options
{
    /** Shared by both options pages. */
    constexpr Rect languageBox { 510, 476, 70, 24 };
    constexpr Rect introKey { 62, 472, 110, 30 };
    constexpr Rect siteLink { 610, 476, 150, 24 };
    constexpr Rect socialLink { 770, 476, 220, 24 };
    constexpr Rect colourBox { 270, 476, 140, 24 };
    constexpr Rect closeKey { 858, 99, 110, 44 };
    /** The bottom row of the options page holding the preference fields. */
    constexpr Rect preferenceRow { 48, 469, 944, 36 };
    constexpr std::array<Caption, 2> preferenceCaptions {{ { "LANGUAGE", { 426, 476, 80, 24 }, false },
                                                           { "COLOUR SET", { 178, 476, 88, 24 }, false } }};
} // namespace options

//==============================================================================
/** Service-key face picture: four times the 99 x 51 design key. */
constexpr int serviceFaceWidth = 396, serviceFaceHeight = 204;
} // namespace velmor::design
