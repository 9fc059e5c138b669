#pragma once

// The channel strip's embedded model files, two per circuit.

#include "velmor/resources/resource_names.h"

namespace velmor::resources
{
// A circuit's model file at a native rate.
EmbeddedFile preModel (Circuit circuit, ModelRate rate);

// The model file at a place of the "model" choice; empty for an unknown index.
EmbeddedFile preModel (int choiceIndex, ModelRate rate);
} // namespace velmor::resources
