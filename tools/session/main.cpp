// velmor_session: renders a console session through the VELMOR PRE and
// VELMOR BUS modules, hosted as a VST3 host of the system hosts them, and reports
// what the session costs and how the mix bus meters it.

#include "console_hookup.h"
#include "demo_session.h"
#include "host_parameters.h"
#include "module_host.h"
#include "private_console_namespace.h"
#include "progress_bar.h"
#include "session_options.h"
#include "session_renderer.h"
#include "session_report.h"
#include "stem_reader.h"
#include "wav_output.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace
{
using namespace velmor::session;

constexpr auto joinTimeout = std::chrono::seconds (60);

// The session's mix bus: what a user sets before pressing play. The Pre
// Drive reaches the strips across the console link; DOD UDUV goes on with
// the first connection, as the connect panel's APPLY does.
const std::vector<StripSetting> busSettings { { "Pre Drive", "2.0" }, { "Dod Uduv", "On" } };

PassResult renderPass (SessionRenderer& renderer, const std::vector<SessionTrack>& tracks, bool offline)
{
    ProgressBar bar (offline ? "offline bounce" : "realtime playback");
    bar.update (0.0); // shown while the instances prepare
    renderer.prepare (offline);
    auto result = renderer.render (tracks, [&bar] (double fraction) { bar.update (fraction); });
    bar.finish();
    return result;
}

int run (const SessionOptions& options)
{
    SessionSummary summary;
    summary.demo = options.stems.isEmpty();
    summary.sampleRate = options.sampleRate;
    summary.blockSize = options.blockSize;

    // Stems first: a file that does not read stops the session before
    // anything loads.
    std::vector<SessionTrack> tracks;

    if (summary.demo)
    {
        if (summary.sampleRate <= 0.0)
            summary.sampleRate = 48000.0;
        tracks = makeDemoSession (summary.sampleRate, options.demoSeconds);
    }
    else
    {
        tracks = readStems (options.stems, summary.sampleRate);
    }

    for (const auto& track : tracks)
        summary.songSeconds = std::max (summary.songSeconds, track.audio.getNumSamples() / summary.sampleRate);

    ModuleHost preModule (options.preBundle, "VELMOR PRE");
    ModuleHost busModule (options.busBundle, "VELMOR BUS");
    summary.preBundle = options.preBundle;
    summary.busBundle = options.busBundle;

    auto bus = busModule.createInstance (summary.sampleRate, summary.blockSize);
    bus->updateTrackProperties ({ "Mix Bus", {} });
    applySettings (*bus, busSettings);

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> strips;

    for (const auto& track : tracks)
    {
        strips.push_back (preModule.createInstance (summary.sampleRate, summary.blockSize));
        strips.back()->updateTrackProperties ({ track.name, {} });
        applySettings (*strips.back(), track.strip);
        summary.trackNames.add (track.name);
        summary.circuits.add (parameterText (*strips.back(), "Preamp"));
    }

    summary.consoleId = consoleOfBus (*bus);
    const int joined = connectStrips (summary.consoleId, summary.trackNames, joinTimeout);

    if (joined < summary.trackNames.size())
        throw ConsoleError ("only " + std::to_string (joined) + " of " + std::to_string (summary.trackNames.size())
                            + " channel strips joined the mix bus's console within "
                            + std::to_string (joinTimeout.count()) + " s");

    SessionRenderer renderer (strips, *bus, summary.sampleRate, summary.blockSize, summary.consoleId, options.preRollSeconds);

    summary.realtime = renderPass (renderer, tracks, false);
    summary.realtimeFile = options.outputFolder.getChildFile ("session-realtime.wav");
    writeWav (summary.realtimeFile, summary.realtime.mix, summary.sampleRate);

    summary.offline = renderPass (renderer, tracks, true);
    summary.offlineFile = options.outputFolder.getChildFile ("session-bounce.wav");
    writeWav (summary.offlineFile, summary.offline.mix, summary.sampleRate);

    for (auto& strip : strips)
        strip->releaseResources();
    bus->releaseResources();

    printReport (std::cout, summary);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    SessionOptions options;

    try
    {
        options = parseOptions (arguments);
    }
    catch (const UsageError& error)
    {
        std::cerr << "velmor_session: " << error.what() << "\n(velmor_session --help lists the options)\n";
        return 2;
    }

    if (options.help)
    {
        std::cout << usageText();
        return 0;
    }

    try
    {
        const PrivateConsoleNamespace consoleNamespace;
        const juce::ScopedJuceInitialiser_GUI juce;
        return run (options);
    }
    catch (const std::exception& error)
    {
        std::cerr << "velmor_session: " << error.what() << "\n";
        return 1;
    }
}
