/*
 * Lets tests build a WaveNet document through the general parser, whatever loading would pick, and
 * tell the fast 3- or 8-channel model apart by its dynamic type.
 */
#include "a2_model_paths.h"

#include "../wavenet/a2_fast/a2_fast_model.h"
#include "../wavenet/config_parser.h"

namespace nam::test
{
std::unique_ptr<DSP> makeGeneralWaveNet (const nlohmann::json& document)
{
    const double rate = document.at ("sample_rate").get<double>();
    auto config = nam::wavenet::parse_wavenet_config (document.at ("config"), rate);
    return config->create (document.at ("weights").get<std::vector<float>>(), rate);
}

bool isFastA2Model (const DSP& model)
{
    return dynamic_cast<const nam::wavenet::a2_fast::A2FastModel<3>*> (&model) != nullptr
        || dynamic_cast<const nam::wavenet::a2_fast::A2FastModel<8>*> (&model) != nullptr;
}
} // namespace nam::test
