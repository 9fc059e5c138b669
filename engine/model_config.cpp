#include "model_config.h"

#include <stdexcept>

namespace nam
{
namespace detail
{
// Defined next to the built-in architectures' registration objects: calling it
// keeps that translation unit (and so its static registrations) in every binary
// that loads models, even when the engine is linked as a static library.
void linkBuiltinArchitectures();
}

std::shared_ptr<const ModelPrototype> ModelConfig::makePrototype (const std::vector<float>&, double)
{
    return nullptr;
}

ConfigParserRegistry& ConfigParserRegistry::instance()
{
    static ConfigParserRegistry registry;
    detail::linkBuiltinArchitectures();
    return registry;
}

void ConfigParserRegistry::registerParser (const std::string& architecture, ConfigParser parser)
{
    if (parsers.count (architecture) != 0)
        throw std::runtime_error ("Config parser already registered for: " + architecture);
    parsers.emplace (architecture, std::move (parser));
}

bool ConfigParserRegistry::has (const std::string& architecture) const
{
    return parsers.count (architecture) != 0;
}

std::unique_ptr<ModelConfig> ConfigParserRegistry::parse (const std::string& architecture, const nlohmann::json& config, double sampleRate) const
{
    const auto it = parsers.find (architecture);
    if (it == parsers.end())
        throw std::runtime_error ("No config parser registered for architecture: " + architecture);
    return it->second (config, sampleRate);
}

ConfigParserRegistration::ConfigParserRegistration (const std::string& architecture, ConfigParser parser)
{
    ConfigParserRegistry::instance().registerParser (architecture, std::move (parser));
}
} // namespace nam
