#include "resources/pre_models.h"

#include "embedded_file_lookup.h"

#include <VelmorPreModelData.h>

namespace velmor::resources
{
EmbeddedFile preModel (int circuitIndex, ModelRate rate)
{
    return findEmbeddedFile (preModelFileName (circuitIndex, rate), VelmorPreModelData::originalFilenames,
                             VelmorPreModelData::namedResourceList, VelmorPreModelData::namedResourceListSize,
                             VelmorPreModelData::getNamedResource);
}
} // namespace velmor::resources
