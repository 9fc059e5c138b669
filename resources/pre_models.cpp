/*
 * Fetches the channel strip's model files from the pre-model resource table, either by circuit or
 * by place in the "model" choice. Both overloads first resolve a file name and then search the
 * table.
 */
#include "velmor/resources/pre_models.h"

#include "embedded_file_lookup.h"

#include <VelmorPreModelData.h>

namespace velmor::resources
{
namespace
{
EmbeddedFile preModelNamed (const char* fileName)
{
    return findEmbeddedFile (fileName, VelmorPreModelData::originalFilenames, VelmorPreModelData::namedResourceList,
                             VelmorPreModelData::namedResourceListSize, VelmorPreModelData::getNamedResource);
}
} // namespace

EmbeddedFile preModel (Circuit circuit, ModelRate rate)
{
    return preModelNamed (preModelFileName (circuit, rate));
}

EmbeddedFile preModel (int choiceIndex, ModelRate rate)
{
    // An index outside the choice resolves to a null name, which the lookup turns into an empty
    // EmbeddedFile.
    return preModelNamed (preModelFileName (choiceIndex, rate));
}
} // namespace velmor::resources
