// Placeholder until the WaveNet configuration parser lands.
#include "config_parser.h"

namespace nam::wavenet
{
std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate)
{
    return parse_wavenet_config (config, sampleRate);
}

std::unique_ptr<WaveNetConfig> parse_wavenet_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("WaveNet configuration parser not built yet");
}
} // namespace nam::wavenet
