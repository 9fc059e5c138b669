#pragma once

#include "velmor/engine/dsp.h"
#include "velmor/engine/model_loading.h"

#include <memory>
#include <optional>

namespace nam
{
// A model file read once: it makes any number of models of that file. What
// is read-only (configuration, weights in the layout the kernels read) is
// shared by every model it makes; each model keeps only its own state. Safe to
// use from several threads at once.
class ModelPrototype
{
public:
    virtual ~ModelPrototype() = default;

    // A new model, as load_model builds it from the same document; it takes
    // the calling thread's warm-up-on-reset default like any new model.
    virtual std::unique_ptr<DSP> instantiate() const = 0;
};

// Checks and reads a parsed document's record the way load_model does
// (throwing what it throws, in the same order) and returns what builds its
// models.
std::shared_ptr<const ModelPrototype> make_prototype (ModelFileData data);

// A model of the prototype; with a value for warmUpOnReset, as load_model
// does with it.
std::unique_ptr<DSP> instantiate_model (const ModelPrototype& prototype, std::optional<bool> warmUpOnReset = std::nullopt);
} // namespace nam
