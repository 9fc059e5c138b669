/*
 * Checks the pictures embedded in the two editors' resource bundles. Each must match an expected
 * name, pixel size and transparency. Spot checks of pixels then test each picture's role: header
 * overlays solid only in their strip, panel metal that colour sets recolour, lamps that tints
 * leave alone, knob pointers upright, and the signature as a shape on transparency. load looks a
 * picture up by name plus "_png". Both the parameterised test and the resource count read
 * inventory, so a picture added to a bundle must be added there too.
 */
#include "velmor/kit/design/design_geometry.h"
#include "velmor/kit/widgets/metal_tint.h"

#include "VelmorBusArtwork.h"
#include "VelmorPreArtwork.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
enum class Editor { pre, bus };

// A name the bundle lacks gives an invalid image, which the parameterised test reports by the
// picture's name.
juce::Image load (Editor editor, const std::string& name)
{
    int size = 0;
    const auto resource = name + "_png";
    const char* data = editor == Editor::bus ? VelmorBusArtwork::getNamedResource (resource.c_str(), size)
                                             : VelmorPreArtwork::getNamedResource (resource.c_str(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// One expected picture: which bundle holds it, its resource name without the "_png" suffix, and
// its exact width and height.
struct Picture
{
    Editor editor;
    std::string name;
    int width, height;
    bool alpha; // needs transparency for its role
};

std::vector<Picture> inventory()
{
    std::vector<Picture> list;
    // The order of this array must match the order of windowWidths and windowHeights, because
    // index i picks both the suffix and the size.
    const char* sizes[] = { "compact", "large", "studio" };

    for (int i = 0; i < 3; ++i)
    {
        // Full-window pictures are twice the design window's width and height at each size.
        const int w = 2 * velmor::design::windowWidths[(size_t) i], h = 2 * velmor::design::windowHeights[(size_t) i];
        list.push_back ({ Editor::pre, std::string ("surface") + sizes[i], w, h, false });
        list.push_back ({ Editor::pre, std::string ("details") + sizes[i], w, h, false });
        list.push_back ({ Editor::pre, std::string ("header") + sizes[i], w, h, true });
        list.push_back ({ Editor::bus, std::string ("surface") + sizes[i], w, h, false });
        list.push_back ({ Editor::bus, std::string ("optionsHeader") + sizes[i], w, h, true });
    }

    // The options bay has only a large version, at its own fixed size.
    list.push_back ({ Editor::bus, "optionsBaylarge", 3520, 1700, false });

    // Each bundle carries its own four meter lamps and service switch.
    for (auto editor : { Editor::pre, Editor::bus })
    {
        for (const char* led : { "meterledoff", "meterledgreen", "meterledamber", "meterledred" })
            list.push_back ({ editor, led, 42, 36, true });
        list.push_back ({ editor, "serviceSwitch", 396, 204, true });
    }

    list.push_back ({ Editor::pre, "signature", 569, 626, true });
    list.push_back ({ Editor::bus, "Razorazored_LogoEPSRender", 569, 626, true });
    list.push_back ({ Editor::bus, "mainKnobFixed", 554, 554, true });
    list.push_back ({ Editor::bus, "mainKnobPointer", 554, 554, true });

    for (const char* knob : { "knobInput", "knobOutput" })
    {
        list.push_back ({ Editor::pre, std::string (knob) + "Fixed", 554, 554, true });
        list.push_back ({ Editor::pre, std::string (knob) + "Pointer", 554, 554, true });
    }
    for (const char* knob : { "knobHeadroom", "knobTexture" })
    {
        list.push_back ({ Editor::pre, std::string (knob) + "Fixed", 574, 574, true });
        list.push_back ({ Editor::pre, std::string (knob) + "Pointer", 574, 574, true });
    }

    list.push_back ({ Editor::pre, "sliderCapLowCut", 216, 246, true });
    list.push_back ({ Editor::pre, "sliderCapMix", 216, 246, true });
    list.push_back ({ Editor::pre, "trackLowCut", 490, 32, true });
    list.push_back ({ Editor::pre, "trackMix", 732, 32, true });
    list.push_back ({ Editor::pre, "valueHousing", 325, 115, true });
    list.push_back ({ Editor::pre, "lowCutOff", 118, 122, true });
    list.push_back ({ Editor::pre, "lowCutOn", 118, 122, true });

    // Three slopes times two states give six pictures.
    for (const char* slope : { "slope6", "slope12", "slopeBes" })
        for (const char* state : { "Off", "On" })
            list.push_back ({ Editor::pre, std::string (slope) + state, 101, 97, true });

    // Eight circuits times two states give sixteen pictures, named circuit0Off through circuit7On.
    for (int c = 0; c < 8; ++c)
        for (const char* state : { "Off", "On" })
            list.push_back ({ Editor::pre, "circuit" + std::to_string (c) + state, 246, 205, true });

    return list;
}

std::string nameOf (const ::testing::TestParamInfo<Picture>& info)
{
    // Names in both bundles repeat, such as surfacecompact, so the bundle prefix keeps test names
    // unique.
    return (info.param.editor == Editor::pre ? "pre_" : "bus_") + info.param.name;
}

class EmbeddedPicture : public ::testing::TestWithParam<Picture> {};

TEST_P (EmbeddedPicture, HasItsRolesSizeAndTransparency)
{
    const auto& p = GetParam();
    const auto image = load (p.editor, p.name);
    ASSERT_TRUE (image.isValid()) << p.name;
    EXPECT_EQ (image.getWidth(), p.width);
    EXPECT_EQ (image.getHeight(), p.height);
    EXPECT_EQ (image.hasAlphaChannel(), p.alpha);

    if (p.alpha)
    {
        // A picture that needs transparency uses it: some pixels are see-through.
        bool anyTransparent = false;
        // Every third pixel in each direction is enough to find transparency. The scan stops at
        // the first pixel that is not fully opaque.
        for (int y = 0; y < image.getHeight() && ! anyTransparent; y += 3)
            for (int x = 0; x < image.getWidth() && ! anyTransparent; x += 3)
                anyTransparent = image.getPixelAt (x, y).getAlpha() < 255;
        EXPECT_TRUE (anyTransparent) << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Inventory, EmbeddedPicture, ::testing::ValuesIn (inventory()), nameOf);

TEST (EmbeddedArtwork, HoldsNothingBeyondTheInventory)
{
    // Each bundle's resource count must equal its inventory entries. Since every listed picture
    // must load, an unlisted extra resource fails this check.
    int pre = 0, bus = 0;
    for (const auto& p : inventory())
        (p.editor == Editor::pre ? pre : bus)++;
    EXPECT_EQ (VelmorPreArtwork::namedResourceListSize, pre);
    EXPECT_EQ (VelmorBusArtwork::namedResourceListSize, bus);
}

TEST (EmbeddedArtwork, HeaderOverlaysAreOpaqueInTheStripAndClearBelowIt)
{
    // The pre editor's header and the bus editor's optionsHeader play the same overlay role.
    for (auto [editor, prefix] : { std::pair { Editor::pre, "header" }, std::pair { Editor::bus, "optionsHeader" } })
        for (const char* size : { "compact", "large", "studio" })
        {
            const auto image = load (editor, std::string (prefix) + size);
            // k maps design coordinates to this image's pixels, so the same points are checked at
            // every size.
            const float k = (float) image.getWidth() / velmor::design::designWidth;
            // The strip at the top, at design height 10 in the middle, must be fully opaque.
            EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, (int) (10 * k)).getAlpha(), 255) << prefix << size;

            // Nine points below the strip, at the left edge, the middle and the right, must be
            // fully clear.
            for (float y : { 120.0f, 300.0f, 505.0f })
                for (float x : { 5.0f, 528.0f, 1050.0f })
                    EXPECT_EQ (image.getPixelAt ((int) (x * k), (int) (y * k)).getAlpha(), 0) << prefix << size << " " << x << "," << y;
        }
}

TEST (EmbeddedArtwork, PanelMetalIsTheGreyTheColourSetsRecolour)
{
    // Open panel metal (away from wells and captions) of every full-window
    // picture: near-grey and mid-dark, so a colour set changes most of it.
    const std::pair<Editor, std::string> panels[] = { { Editor::pre, "surfacecompact" }, { Editor::pre, "detailslarge" },
                                                      { Editor::bus, "surfacestudio" }, { Editor::bus, "optionsBaylarge" } };
    for (const auto& [editor, name] : panels)
    {
        const auto image = load (editor, name);
        const float k = (float) image.getWidth() / velmor::design::designWidth;
        int changed = 0, total = 0;

        // Design rows 96 to 99 across x 300 to 700, sampled every seventh pixel. More than 95 % of
        // these must change under colourSetTints[1].
        for (int y = (int) (96 * k); y < (int) (100 * k); ++y)
            for (int x = (int) (300 * k); x < (int) (700 * k); x += 7)
            {
                const auto c = image.getPixelAt (x, y);
                changed += velmor::tintMetalColour (c, velmor::colourSetTints[1]) != c ? 1 : 0;
                ++total;
            }

        EXPECT_GT ((float) changed / (float) total, 0.95f) << name;
    }
}

TEST (EmbeddedArtwork, LitLampsKeepTheirColourUnderEveryColourSet)
{
    for (const char* led : { "meterledgreen", "meterledamber", "meterledred" })
    {
        const auto image = load (Editor::pre, led);
        // This pixel of each lit lamp must come through every tint unchanged.
        const auto centre = image.getPixelAt (21, 24);
        for (const auto& tint : velmor::colourSetTints)
            EXPECT_EQ (velmor::tintMetalColour (centre, tint), centre) << led;
    }

    const auto track = load (Editor::pre, "trackMix");
    // A lit pixel on the mix track, checked against one colour set only.
    const auto lit = track.getPixelAt (366, 17);
    EXPECT_EQ (velmor::tintMetalColour (lit, velmor::colourSetTints[3]), lit);
}

TEST (EmbeddedArtwork, KnobPointerPointsToTwelveOClock)
{
    for (auto [editor, name, size] : { std::tuple { Editor::pre, "knobHeadroomPointer", 574 }, std::tuple { Editor::bus, "mainKnobPointer", 554 } })
    {
        const auto pointer = load (editor, name);
        // Scans from the centre straight up and straight down, from a tenth of the size to 10 px
        // short of the edge. At 574 px that is d from 57 to 276, and more than 57 pixels above
        // must be solid.
        const int c = size / 2;
        int above = 0, below = 0;
        for (int d = size / 10; d < size / 2 - 10; ++d)
        {
            above += pointer.getPixelAt (c, c - d).getAlpha() > 128 ? 1 : 0;
            below += pointer.getPixelAt (c, c + d).getAlpha() > 128 ? 1 : 0;
        }
        EXPECT_GT (above, size / 10) << name;
        EXPECT_EQ (below, 0) << name;
        // The corner lies outside the round knob, so it must be clear.
        EXPECT_EQ (pointer.getPixelAt (2, 2).getAlpha(), 0) << name;
    }

    const auto body = load (Editor::bus, "mainKnobFixed");
    // 277 is the middle of the 554 px body: solid there, clear in the corner.
    EXPECT_EQ (body.getPixelAt (277, 277).getAlpha(), 255);
    EXPECT_EQ (body.getPixelAt (1, 1).getAlpha(), 0);
}

TEST (EmbeddedArtwork, SignatureIsAShapeOnTransparency)
{
    const auto signature = load (Editor::pre, "signature");
    // A point low on the left edge must be clear and one near the top middle solid.
    EXPECT_EQ (signature.getPixelAt (3, 600).getAlpha(), 0);
    EXPECT_EQ (signature.getPixelAt (284, 40).getAlpha(), 255);
}
} // namespace
