#pragma once

// Finds a file by its original name in a JUCE binary-data table.

#include "velmor/resources/resource_names.h"

#include <cstring>

namespace velmor::resources
{
template <typename GetResource>
EmbeddedFile findEmbeddedFile (const char* fileName, const char* const* originalNames, const char* const* resourceNames,
                               int count, GetResource getResource)
{
    if (fileName == nullptr)
        return {};

    for (int i = 0; i < count; ++i)
    {
        if (std::strcmp (originalNames[i], fileName) == 0)
        {
            EmbeddedFile file;
            file.data = getResource (resourceNames[i], file.size);
            return file.data != nullptr ? file : EmbeddedFile {};
        }
    }
    return {};
}
} // namespace velmor::resources
