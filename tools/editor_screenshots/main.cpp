// Writes PNG screenshots of both editors, rendered headless from the real
// editors on real processors. VELMOR PRE: one per interface size with the
// default colour set (pre-editor-compact.png, -large, -studio), and the large
// size in every colour set (pre-editor-large-<colour set>.png). VELMOR BUS:
// one per interface size (bus-editor-compact.png, -large, -studio), the large
// size in each scoreboard view (bus-editor-large-level.png, -loudness,
// -image), with the connect panel open over it, listing channel strips of
// this process (bus-editor-large-connect.png), and with the options page
// (bus-editor-large-options.png).
// Usage: velmor_editor_screenshots <output folder>

#include "velmor/bus/editor/compare_strip.h"
#include "velmor/bus/editor/velmor_bus_editor.h"
#include "velmor/bus/processor/bus_parameters.h"
#include "velmor/kit/widgets/metal_tint.h"
#include "velmor/pre/editor/velmor_pre_editor.h"
#include "velmor/pre/processor/pre_parameters.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::String sizeName (int size)
{
    return size == 0 ? "compact" : (size == 1 ? "large" : "studio");
}

// Plays a programme through the processor as a host would, so its meters
// show what it measured: a stereo mix of a low pulse, two tones and noise,
// in blocks of 512 at 48 kHz.
void playProgramme (juce::AudioProcessor& processor, double seconds, float level)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const auto total = (long) (seconds * rate);
    for (long start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (start + i) / rate;
            const double pulse = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) * std::exp (-8.0 * std::fmod (t, 0.5));
            const double tones = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)
                               + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1250.0 * t);
            for (int c = 0; c < 2; ++c)
            {
                const double hiss = 0.2 * (random.nextDouble() * 2.0 - 1.0);
                buffer.setSample (c, i, level * (float) (pulse + (c == 0 ? tones : 0.8 * tones) + hiss));
            }
        }
        processor.processBlock (buffer, midi);
    }
}

// Writes the editor's whole window; counts a failure.
void shoot (juce::Component& editor, const juce::File& folder, const juce::String& name, int& failures)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (name + ".png");
    if (! writePng (image, file))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        ++failures;
    }
    else
        std::cout << file.getFullPathName() << "\n";
}

// The connect panel as CONNECT opens it, over the editor: its call-out box is
// a child of the editor here instead of a desktop window, so one picture
// shows both without a display. Channel strips of this process are listed,
// two of them already in the mix bus's console.
void shootConnectPanel (VelmorBusAudioProcessorEditor& editor, VelmorBusAudioProcessor& processor, const juce::File& folder,
                        int& failures)
{
    std::vector<std::unique_ptr<VelmorPreAudioProcessor>> strips;
    const std::pair<const char*, int> tracks[] = { { "Kick", 1 }, { "Bass", 5 }, { "Lead Vocal", 2 }, { "Guitar", 7 } };
    for (auto [name, model] : tracks)
    {
        auto strip = std::make_unique<VelmorPreAudioProcessor>();
        juce::AudioProcessor::TrackProperties track;
        track.name = name;
        strip->updateTrackProperties (track);
        strip->setModelIndex (model);
        strip->timerCallback();
        strips.push_back (std::move (strip));
    }
    for (size_t i = 0; i < 2; ++i)
        strips[i]->selectConsole (processor.getCurrentConsoleId());

    auto* compareStrip = editor.getCompareStrip();
    if (compareStrip == nullptr)
    {
        std::cerr << "the editor has no compare strip\n";
        ++failures;
        return;
    }

    // On the desktop the box has JUCE's own look, not the editor's (which
    // draws only the editor's named keys).
    juce::LookAndFeel_V4 desktopLook;
    auto& connectKey = compareStrip->getConnectKey();
    velmor::bus::ConnectPanel panel (processor.getConnection(), connectKey.face, nullptr, [] { return true; }, nullptr);
    juce::CallOutBox box (panel, editor.getLocalArea (&connectKey, connectKey.getLocalBounds()), &editor);
    box.setLookAndFeel (&desktopLook);
    shoot (editor, folder, "bus-editor-large-connect", failures);
    box.setLookAndFeel (nullptr);
}

// A mix bus with a programme running: meters and scoreboard readings as the
// bus measured them.
void shootBus (const juce::File& folder, int& failures)
{
    namespace ids = velmor::bus::ids;
    VelmorBusAudioProcessor processor;
    processor.setParameterValue (ids::drive, 24.0f);
    processor.setParameterValue (ids::glue, 35.0f);
    processor.setParameterValue (ids::character, 1.0f);

    playProgramme (processor, 3.0, 0.35f);

    double now = 1000.0;
    VelmorBusAudioProcessorEditor editor (processor, [&now] { return now; });
    for (int i = 0; i < 40; ++i, now += 33.0)
        editor.timerCallback();

    for (int size = 0; size < 3; ++size)
    {
        editor.setInterfaceSize (size, false);
        shoot (editor, folder, "bus-editor-" + sizeName (size), failures);
    }

    editor.setInterfaceSize (1, false);
    const char* views[] = { "level", "loudness", "image" };
    for (int view = 0; view < 3; ++view)
    {
        processor.setParameterValue (ids::meterView, (float) view);
        shoot (editor, folder, juce::String ("bus-editor-large-") + views[view], failures);
    }

    shootConnectPanel (editor, processor, folder, failures);

    editor.setOptionsVisible (true);
    shoot (editor, folder, "bus-editor-large-options", failures);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: velmor_editor_screenshots <output folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The editor's settings file is left alone: its sizes are set here
    // without saving, in a settings folder of this run's own.
    const auto settingsHome = juce::File::createTempFile ("velmor-screenshots");
    settingsHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI gui;
    int failures = 0;
    {
        VelmorPreAudioProcessor processor;
        // A sound with some life: a circuit, meters half way up.
        processor.setParameterValue (velmor::pre::ids::model, 4.0f);
        processor.setParameterValue (velmor::pre::ids::input, 6.0f);
        processor.setParameterValue (velmor::pre::ids::lowCutEnabled, 1.0f);
        processor.setParameterValue (velmor::pre::ids::lowCutFreq, 80.0f);
        playProgramme (processor, 0.5, 0.25f);

        VelmorPreAudioProcessorEditor editor (processor);
        editor.timerCallback();

        for (int size = 0; size < 3; ++size)
        {
            editor.setInterfaceSize (size, false);
            shoot (editor, folder, "pre-editor-" + sizeName (size), failures);
        }

        editor.setInterfaceSize (1, false);
        for (int c = 0; c < velmor::numColourSets; ++c)
        {
            editor.setColourSet (c, false);
            shoot (editor, folder, "pre-editor-large-" + juce::String (velmor::colourSetNames[(size_t) c]).toLowerCase(), failures);
        }
    }

    shootBus (folder, failures);

    settingsHome.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
