#pragma once

// The mix bus's embedded files: its transformer model (the strip's "TR"
// circuit, both native rates) and the master-chain impulse response.

#include "velmor/resources/resource_names.h"

namespace velmor::resources
{
EmbeddedFile busTransformerModel (ModelRate rate);
EmbeddedFile busImpulseResponse();
} // namespace velmor::resources
