#pragma once

// The channel strip's sixteen embedded model files.

#include "velmor/resources/resource_names.h"

namespace velmor::resources
{
// A circuit's model file at a native rate.
EmbeddedFile preModel (Circuit circuit, ModelRate rate);

// The model file at place 0..7 of the "model" choice; empty for an unknown index.
EmbeddedFile preModel (int choiceIndex, ModelRate rate);
} // namespace velmor::resources
