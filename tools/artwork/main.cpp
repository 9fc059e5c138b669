// Draws every picture of both editors into two folders (pre/, bus/), which the
// build embeds as binary data. Deterministic: the same build draws the same
// pixels. Usage: velmor_artwork <output folder>

#include "artwork.h"

#include "kit/design_geometry.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "inventory.h"

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: velmor_artwork <output folder>\n";
        return 2;
    }

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto jobs = velmor::artwork::makeInventory();

    std::atomic<size_t> nextJob { 0 };
    std::atomic<int> failures { 0 };

    auto worker = [&]
    {
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
        {
            const auto& job = jobs[i];
            const auto image = job.draw();
            const auto file = outputFolder.getChildFile (job.folder).getChildFile (job.name + ".png");

            if (image.getWidth() != job.width || image.getHeight() != job.height || image.hasAlphaChannel() != job.alpha)
            {
                std::cerr << "velmor_artwork: " << job.name << " drawn at the wrong size or format\n";
                ++failures;
                continue;
            }

            file.getParentDirectory().createDirectory();
            juce::MemoryOutputStream png;
            juce::PNGImageFormat format;

            if (! format.writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
            {
                std::cerr << "velmor_artwork: cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }
        }
    };

    const auto threads = juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;

    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back (worker);

    for (auto& thread : pool)
        thread.join();

    return failures == 0 ? 0 : 1;
}
