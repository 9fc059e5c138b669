#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{
/** The maker's addresses, shown by both editors' logo and the options page. */
namespace MakerLinks
{
inline constexpr const char* site = "https://rovazodizid.com";
inline constexpr const char* siteCaption = "ROVAZODIZID.COM";
inline constexpr const char* social = "https://www.instagram.com/rovazodizid";
inline constexpr const char* socialCaption = "Instagram: @rovazodizid";
} // namespace MakerLinks
} // namespace velmor
