/*
 * Holds fixed header geometry for three editor widths and picks the entry nearest a given width.
 * Each entry stores the signature rectangle, the product-name rectangle and five keys that share
 * one row, width and height. logoArea pads the signature and product name together.
 */
#include "velmor/kit/widgets/header_layout.h"

#include <cstdlib>

namespace velmor
{
namespace
{
    HeaderLayout makeEntry (int width, juce::Rectangle<int> signature, juce::Rectangle<int> product,
                            int keyY, int keyW, int keyH, std::array<int, 5> keyX)
    {
        HeaderLayout entry;
        entry.width = width;
        // rects[0] and rects[1] hold the signature and product name, and the keys fill rects[2] to
        // rects[6] in the order of keyX.
        entry.rects[0] = signature;
        entry.rects[1] = product;

        for (size_t i = 0; i < keyX.size(); ++i)
            entry.rects[i + 2] = { keyX[i], keyY, keyW, keyH };

        return entry;
    }
} // namespace

juce::Rectangle<int> HeaderLayout::logoArea() const noexcept
{
    auto logo = signatureArea();
    if (logo.isEmpty())
        logo = productNameArea();
    else if (! productNameArea().isEmpty())
        logo = logo.getUnion (productNameArea());
    // Pads 8 px on each side and 6 px above and below: in the 1056 entry, the union {50, 25, 194,
    // 44} becomes {42, 19, 210, 56}.
    return { logo.getX() - 8, logo.getY() - 6, juce::jmax (0, logo.getWidth() + 16), juce::jmax (0, logo.getHeight() + 12) };
}

const std::array<HeaderLayout, 3>& getHeaderLayoutTable()
{
    static const std::array<HeaderLayout, 3> table {
        makeEntry (1056, { 50, 25, 40, 44 }, { 104, 25, 140, 44 }, 22, 99, 51, { 254, 401, 549, 697, 844 }),
        makeEntry (1408, { 67, 34, 54, 59 }, { 139, 34, 186, 59 }, 30, 132, 68, { 338, 535, 732, 929, 1126 }),
        makeEntry (1760, { 84, 42, 67, 74 }, { 173, 42, 234, 74 }, 37, 165, 85, { 423, 669, 915, 1161, 1407 })
    };
    return table;
}

const HeaderLayout& getHeaderLayout (int editorWidth)
{
    const auto& table = getHeaderLayoutTable();
    const HeaderLayout* best = &table[0];
    // 64-bit distances: an extreme width must not overflow into a wrong choice.
    auto bestDistance = std::llabs ((long long) editorWidth - table[0].width);

    for (const auto& entry : table)
    {
        const auto distance = std::llabs ((long long) editorWidth - entry.width);

        // Only a strictly smaller distance replaces the choice, so a width halfway between two
        // entries keeps the narrower one: 1232 is 176 from both 1056 and 1408 and gets 1056.
        if (distance < bestDistance)
        {
            best = &entry;
            bestDistance = distance;
        }
    }

    return *best;
}
} // namespace velmor
