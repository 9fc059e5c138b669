// Runs a .nam document through the engine exactly as the plug-ins load it and
// writes the output, so the generator can check that the engine computes what
// the design computed.
//
//   nam_render <model.nam> <width> <input.f32> <output.f32> [block size]
//
// width: 0 or 1 selects a container's sub-model; any negative value leaves the
// model as loaded. Input and output are raw native-endian float32 mono.

#include "velmor/engine/dsp.h"
#include "velmor/engine/model_loading.h"
#include "velmor/engine/slimmable_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace
{
std::vector<float> readFloats (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error (std::string ("cannot open ") + path);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> values (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (values.size() * sizeof (float)),
               reinterpret_cast<char*> (values.data()));
    return values;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: nam_render <model.nam> <width> <input.f32> <output.f32> [block size]\n";
        return 2;
    }

    try
    {
        std::ifstream file (argv[1]);
        if (! file)
            throw std::runtime_error (std::string ("cannot open ") + argv[1]);
        const auto document = nlohmann::json::parse (file);
        auto model = nam::load_model (document);

        const double width = std::atof (argv[2]);
        if (width >= 0.0)
            if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get()))
                slimmable->setWidth (width);

        const int block = argc > 5 ? std::max (1, std::atoi (argv[5])) : 512;
        model->reset (model->getExpectedSampleRate(), block);

        auto input = readFloats (argv[3]);
        std::vector<float> output (input.size());
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (block))
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), input.size() - start));
            float* in = input.data() + start;
            float* out = output.data() + start;
            model->process (&in, &out, n);
        }

        std::ofstream out (argv[4], std::ios::binary);
        out.write (reinterpret_cast<const char*> (output.data()), static_cast<std::streamsize> (output.size() * sizeof (float)));
        std::cout << "warm-up " << model->getWarmUpSamples() << " rate " << model->getExpectedSampleRate() << "\n";
        return out ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "nam_render: " << e.what() << "\n";
        return 1;
    }
}
