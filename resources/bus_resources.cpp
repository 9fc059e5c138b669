/*
 * Finds the mix bus's transformer model and impulse response by their file names in the bus
 * resource table. A name that is not in the table, or an entry with no data, gives an empty
 * EmbeddedFile.
 */
#include "velmor/resources/bus_resources.h"

#include "embedded_file_lookup.h"

#include <VelmorBusResourceData.h>

namespace velmor::resources
{
namespace
{
EmbeddedFile find (const char* fileName)
{
    return findEmbeddedFile (fileName, VelmorBusResourceData::originalFilenames,
                             VelmorBusResourceData::namedResourceList, VelmorBusResourceData::namedResourceListSize,
                             VelmorBusResourceData::getNamedResource);
}
} // namespace

EmbeddedFile busTransformerModel (ModelRate rate)
{
    return find (busTransformerFileName (rate));
}

EmbeddedFile busImpulseResponse()
{
    return find (busImpulseResponseFileName);
}
} // namespace velmor::resources
