// A real channel strip (VELMOR PRE's processor) in a process of its own, as a
// second host would run it: an audio thread processes blocks continuously
// and the main thread runs the processor's 33 ms timer between commands read
// line by line from stdin. argv[1] is the test's namespace root, argv[2] the
// track name. Each command gets one reply line:
//   info          console=<id> model=<0..7> hold=<0|1> token=<owner token>
//   model <n>     selects circuit n as a user's circuit click does
//   exit          ends the process
#include "velmor/platform/session_namespace.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

std::string describe (VelmorPreAudioProcessor& processor)
{
    std::ostringstream reply;
    reply << "console=" << processor.getCurrentConsoleId() << " model=" << processor.getModelIndex()
          << " hold=" << (processor.getConnection().isModelProtected() ? 1 : 0) << " token=" << processor.getConnection().getToken();
    return reply.str();
}

// One line from stdin when one is complete within timeoutMs.
bool readCommand (std::string& pending, std::string& line, int timeoutMs)
{
    if (const auto end = pending.find ('\n'); end != std::string::npos)
    {
        line = pending.substr (0, end);
        pending.erase (0, end + 1);
        return true;
    }

    pollfd input { STDIN_FILENO, POLLIN, 0 };
    if (::poll (&input, 1, timeoutMs) <= 0)
        return false;

    char buffer[256];
    const auto n = ::read (STDIN_FILENO, buffer, sizeof (buffer));
    if (n <= 0)
    {
        line = "exit";
        return true;
    }

    pending.append (buffer, (size_t) n);
    return readCommand (pending, line, 0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: channel_strip_peer <namespace root> <track name>\n";
        return 2;
    }

    velmor::platform::setSessionNamespaceRoot (argv[1]);
    juce::ScopedJuceInitialiser_GUI juce;

    {
        VelmorPreAudioProcessor processor;
        juce::AudioProcessor::TrackProperties track;
        track.name = juce::String::fromUTF8 (argv[2]);
        processor.updateTrackProperties (track);
        processor.prepareToPlay (sampleRate, blockSize);

        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

        std::cout << "ready " << describe (processor) << std::endl;

        std::string pending, line;
        auto nextTick = std::chrono::steady_clock::now();

        for (bool running = true; running;)
        {
            if (std::chrono::steady_clock::now() >= nextTick)
            {
                processor.timerCallback();
                nextTick += std::chrono::milliseconds (33);
            }

            if (! readCommand (pending, line, 10))
                continue;

            std::istringstream words (line);
            std::string command;
            words >> command;

            if (command == "info")
                std::cout << describe (processor) << std::endl;
            else if (command == "model")
            {
                int model = 0;
                words >> model;
                processor.setModelIndex (model);
                std::cout << "ok" << std::endl;
            }
            else if (command == "exit")
                running = false;
            else
                std::cout << "error unknown command " << command << std::endl;
        }

        stop = true;
        audio.join();
        processor.releaseResources();
    }

    std::cout << "bye" << std::endl;
    return 0;
}
