#pragma once

// The channel strip's sixteen embedded model files.

#include "resources/resource_names.h"

namespace velmor::resources
{
// The model file of circuit 0..7 at a native rate; empty for an unknown index.
EmbeddedFile preModel (int circuitIndex, ModelRate rate);
} // namespace velmor::resources
