#include "velmor/engine/model_prototype.h"

#include "model_config.h"
#include "version.h"

namespace nam
{
namespace
{
// An architecture that shares read-only data, with the file's metadata put on
// every model it makes.
class SharingPrototype : public ModelPrototype
{
public:
    SharingPrototype (std::shared_ptr<const ModelPrototype> architecture, ModelMetadata metadata)
        : shared (std::move (architecture)), metadata (metadata)
    {
    }

    std::unique_ptr<DSP> instantiate() const override
    {
        auto model = shared->instantiate();
        metadata.applyTo (*model);
        return model;
    }

private:
    std::shared_ptr<const ModelPrototype> shared;
    ModelMetadata metadata;
};

// An architecture that builds each model afresh: it keeps the record and
// builds from a copy of it every time.
class RebuildingPrototype : public ModelPrototype
{
public:
    explicit RebuildingPrototype (ModelFileData record) : data (std::move (record)) {}

    std::unique_ptr<DSP> instantiate() const override { return build_model (data); }

private:
    ModelFileData data;
};
} // namespace

std::shared_ptr<const ModelPrototype> make_prototype (ModelFileData data)
{
    check_version_support (data.version);
    const auto metadata = read_model_metadata (data.metadata);

    auto config = ConfigParserRegistry::instance().parse (data.architecture, data.config, data.expected_sample_rate);
    if (auto shared = config->makePrototype (data.weights, data.expected_sample_rate))
        return std::make_shared<SharingPrototype> (std::move (shared), metadata);

    // Building one model now reports the document's faults at load, as
    // load_model would.
    (void) config->create (data.weights, data.expected_sample_rate);
    return std::make_shared<RebuildingPrototype> (std::move (data));
}

std::unique_ptr<DSP> instantiate_model (const ModelPrototype& prototype, std::optional<bool> warmUpOnReset)
{
    return build_with_warm_up_on_reset (warmUpOnReset, [&prototype] { return prototype.instantiate(); });
}
} // namespace nam
