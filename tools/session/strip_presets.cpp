#include "strip_presets.h"

#include "common/circuits.h"

namespace velmor::session
{
std::vector<StripSetting> stemStripSettings (int index)
{
    return { { "Preamp", circuitTable[static_cast<std::size_t> (index % numCircuits)].caption } };
}
} // namespace velmor::session
