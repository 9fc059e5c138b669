// The circuit table against the resource generator's own list of circuits
// (tools/velmor_circuits.py), which wrote the embedded files: the same
// captions in the same model order with the same file names, and every named
// file embedded.

#include "velmor/resources/pre_models.h"

#include "velmor/common/circuits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct GeneratedCircuit
{
    std::string caption;
    std::string model96File;
    std::string model48File;
};

// The Circuit("caption", "96 kHz file", "48 kHz file", ...) entries, in order.
std::vector<GeneratedCircuit> generatorCircuits()
{
    std::ifstream file (std::string (VELMOR_SOURCE_DIR) + "/tools/velmor_circuits.py");
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();

    std::vector<GeneratedCircuit> circuits;
    const std::regex entry (R"re(Circuit\("([^"]*)",\s*"([^"]*)",\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator (source.begin(), source.end(), entry); it != std::sregex_iterator(); ++it)
        circuits.push_back ({ (*it)[1], (*it)[2], (*it)[3] });
    return circuits;
}

TEST (CircuitFiles, TableMatchesTheGeneratorsCircuitsInModelOrder)
{
    const auto generated = generatorCircuits();
    ASSERT_EQ (generated.size(), static_cast<std::size_t> (velmor::numCircuits));

    for (int index = 0; index < velmor::numCircuits; ++index)
    {
        const auto& circuit = velmor::definitionOf (velmor::circuitOfChoice (index));
        const auto& expected = generated[static_cast<std::size_t> (index)];
        EXPECT_EQ (circuit.caption, expected.caption) << "model index " << index;
        EXPECT_EQ (circuit.model96File, expected.model96File) << circuit.caption;
        EXPECT_EQ (circuit.model48File, expected.model48File) << circuit.caption;
    }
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
