// Registration of the architectures the engine understands. New architectures
// add their registration object here.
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
}
} // namespace nam
