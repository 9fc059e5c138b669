/*
 * Gives the index-th stem a single Preamp setting, cycling through circuitCaptions by index modulo
 * numCircuits.
 */
#include "strip_presets.h"

#include "velmor/common/circuits.h"

namespace velmor::session
{
std::vector<StripSetting> stemStripSettings (int index)
{
    return { { "Preamp", circuitCaptions[static_cast<std::size_t> (index % numCircuits)] } };
}
} // namespace velmor::session
