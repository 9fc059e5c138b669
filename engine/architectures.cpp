// Registration of the architectures the engine understands. New architectures
// add their registration object here.
#include "container/container_config.h"
#include "model_config.h"
#include "wavenet/config_parser.h"

namespace nam
{
namespace detail
{
void linkBuiltinArchitectures() {}
}

namespace
{
const ConfigParserRegistration waveNetRegistration ("WaveNet", wavenet::parse_config);
const ConfigParserRegistration containerRegistration ("SlimmableContainer", container::parse_config);
}
} // namespace nam
