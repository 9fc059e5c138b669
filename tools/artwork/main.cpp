// Draws every picture of both editors into two folders (pre/, bus/), which the
// build embeds as binary data. Deterministic: the same build draws the same
// pixels, whatever the number of workers.
// Usage: velmor_artwork [--workers N] <output folder>
//
// JUCE's typeface, font and glyph caches are process-wide and not made for
// concurrent use, so the pictures are never drawn by several threads of one
// process. Each worker is a single-threaded process of its own (forked before
// anything of JUCE is touched), taking the next undrawn picture from a counter
// the workers share. A picture drawn in a fresh process and one drawn after
// others in the same process are the same pixels (the caches only keep what
// they would compute again), which the test of the generator checks.

#include "artwork.h"

#include "velmor/kit/design/design_geometry.h"

#include <juce_graphics/juce_graphics.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "inventory.h"

namespace
{
constexpr unsigned maxWorkers = VELMOR_ARTWORK_MAX_WORKERS;

// Draws and writes one picture; false (with a message) when it fails.
bool drawJob (const velmor::artwork::Job& job, const juce::File& outputFolder)
{
    const auto image = job.draw();
    const auto file = outputFolder.getChildFile (job.folder).getChildFile (job.name + ".png");

    if (image.getWidth() != job.width || image.getHeight() != job.height || image.hasAlphaChannel() != job.alpha)
    {
        std::cerr << "velmor_artwork: " << job.name << " drawn at the wrong size or format\n";
        return false;
    }

    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (! format.writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "velmor_artwork: cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    return true;
}

// One worker's loop: takes pictures from the shared counter until none is left.
int runWorker (const std::vector<velmor::artwork::Job>& jobs, std::atomic<size_t>& nextJob, const juce::File& outputFolder)
{
    int failures = 0;

    for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
        if (! drawJob (jobs[i], outputFolder))
            ++failures;

    return failures == 0 ? 0 : 1;
}

std::optional<unsigned> parseWorkers (const char* text)
{
    char* end = nullptr;
    const auto value = std::strtoul (text, &end, 10);

    if (end == text || *end != '\0' || value < 1 || value > maxWorkers)
        return std::nullopt;

    return (unsigned) value;
}

// Forks all workers but one, works as the last one itself, then waits for the
// others; 0 when every picture was drawn and written.
int runWorkerProcesses (unsigned workers, const std::vector<velmor::artwork::Job>& jobs, const juce::File& outputFolder)
{
    static_assert (std::atomic<size_t>::is_always_lock_free, "the counter is shared between processes");
    void* shared = mmap (nullptr, sizeof (std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

    if (shared == MAP_FAILED)
    {
        std::cerr << "velmor_artwork: cannot share the picture counter: " << std::strerror (errno) << "\n";
        return 1;
    }

    auto* nextJob = new (shared) std::atomic<size_t> { 0 };
    std::vector<pid_t> children;

    for (unsigned w = 1; w < workers; ++w)
    {
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = fork();

        if (pid == 0)
        {
            const int status = runWorker (jobs, *nextJob, outputFolder);
            std::cerr.flush();
            _exit (status);
        }

        if (pid < 0)
        {
            // Fewer workers only take longer.
            std::cerr << "velmor_artwork: cannot start another worker: " << std::strerror (errno) << "\n";
            break;
        }

        children.push_back (pid);
    }

    int result = runWorker (jobs, *nextJob, outputFolder);

    for (const auto pid : children)
    {
        int status = -1;

        while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            if (WIFSIGNALED (status))
                std::cerr << "velmor_artwork: a worker died of signal " << WTERMSIG (status) << "\n";
            result = 1;
        }
    }

    munmap (shared, sizeof (std::atomic<size_t>));
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    auto workers = juce::jlimit (1u, maxWorkers, std::thread::hardware_concurrency());
    const char* folder = nullptr;

    for (int a = 1; a < argc; ++a)
    {
        if (std::strcmp (argv[a], "--workers") == 0 && a + 1 < argc)
        {
            const auto parsed = parseWorkers (argv[++a]);

            if (! parsed)
            {
                std::cerr << "velmor_artwork: --workers takes a number from 1 to " << maxWorkers << "\n";
                return 2;
            }

            workers = *parsed;
        }
        else if (folder == nullptr)
        {
            folder = argv[a];
        }
        else
        {
            folder = nullptr;
            break;
        }
    }

    if (folder == nullptr)
    {
        std::cerr << "usage: velmor_artwork [--workers N] <output folder>\n";
        return 2;
    }

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    const auto jobs = velmor::artwork::makeInventory();

    if (workers == 1)
    {
        std::atomic<size_t> nextJob { 0 };
        return runWorker (jobs, nextJob, outputFolder);
    }

    return runWorkerProcesses (workers, jobs, outputFolder);
}
