// The circuit table against the resource generator, which wrote the embedded
// files: it reads the captions, the model order and the file names from the
// table itself (tools/velmor_circuits.py) and needs a reference model for
// every circuit there; and every file the table names is embedded.

#include "velmor/resources/pre_models.h"

#include "velmor/common/circuits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
// The captions of the generator's reference models: the `"caption": dict(`
// entries of its REFERENCES.
std::vector<std::string> generatorReferenceCaptions()
{
    std::ifstream file (std::string (VELMOR_SOURCE_DIR) + "/tools/velmor_circuits.py");
    const std::regex entry (R"re(^\s*"([^"]+)": dict\()re");
    std::vector<std::string> captions;
    std::smatch match;
    for (std::string line; std::getline (file, line);)
        if (std::regex_search (line, match, entry))
            captions.push_back (match[1]);
    return captions;
}

TEST (CircuitFiles, TheGeneratorHasAReferenceModelForEveryCircuitAndNoOther)
{
    auto generated = generatorReferenceCaptions();
    std::vector<std::string> table (velmor::circuitCaptions.begin(), velmor::circuitCaptions.end());
    std::sort (generated.begin(), generated.end());
    std::sort (table.begin(), table.end());
    EXPECT_EQ (generated, table);
}

TEST (CircuitFiles, EveryCircuitsFilesAreEmbedded)
{
    using velmor::resources::ModelRate;
    for (int index = 0; index < velmor::numCircuits; ++index)
        for (auto rate : { ModelRate::rate48k, ModelRate::rate96k })
            EXPECT_TRUE (velmor::resources::preModel (index, rate).isValid())
                << velmor::circuitCaptions[static_cast<std::size_t> (index)] << (rate == ModelRate::rate96k ? " at 96 kHz" : " at 48 kHz");
}
} // namespace
