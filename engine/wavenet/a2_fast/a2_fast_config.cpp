#include "a2_fast_config.h"

#include <stdexcept>

namespace nam::wavenet::a2_fast
{
bool matches_a2_shape (const nlohmann::json&, int*)
{
    return false;
}

std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
}
} // namespace nam::wavenet::a2_fast
