#pragma once

#include <cstdint>

namespace velmor
{
/** The colours both editors and every kit component draw with (ARGB). */
struct PreBusColours
{
    static constexpr std::uint32_t ivory = 0xffe8e4d9;      // captions and body text
    static constexpr std::uint32_t copper = 0xffb87746;     // outlines of panels and fields
    static constexpr std::uint32_t turquoise = 0xff4aded8;  // lamps, rims, headings
    static constexpr std::uint32_t gold = 0xffeeb770;       // accents
    static constexpr std::uint32_t navy = 0xff07131d;       // combo field backgrounds
    static constexpr std::uint32_t bubble = 0xff081923;     // hover-help bubble panel
};
} // namespace velmor
