// Placeholder until the WaveNet model lands.
#include "params.h"

namespace nam::wavenet
{
std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float>, double)
{
    throw std::runtime_error ("WaveNet model not built yet");
}
} // namespace nam::wavenet
