#include "slimmable_config.h"

#include <stdexcept>

namespace nam::wavenet
{
bool is_slimmable_config (const nlohmann::json&)
{
    return false;
}
} // namespace nam::wavenet

namespace nam::slimmable_wavenet
{
std::unique_ptr<ModelConfig> parse_slimmable_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("SlimmableWavenet: not available");
}
} // namespace nam::slimmable_wavenet
