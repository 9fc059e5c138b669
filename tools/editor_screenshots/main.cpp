// Writes PNG screenshots of the VELMOR PRE editor, rendered headless from the
// real editor on a real processor: one per interface size with the default
// colour set (pre-editor-compact.png, -large, -studio), and the large size in
// every colour set (pre-editor-large-<colour set>.png).
// Usage: velmor_editor_screenshots <output folder>

#include "kit/metal_tint.h"
#include "pre/editor/velmor_pre_editor.h"
#include "pre/processor/pre_parameters.h"

#include <iostream>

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
        velmor::pre::setParameterPlainValue (processor.parameters, velmor::pre::ids::model, 4.0f);
        velmor::pre::setParameterPlainValue (processor.parameters, velmor::pre::ids::input, 6.0f);
        velmor::pre::setParameterPlainValue (processor.parameters, velmor::pre::ids::lowCutEnabled, 1.0f);
        velmor::pre::setParameterPlainValue (processor.parameters, velmor::pre::ids::lowCutFreq, 80.0f);
        processor.chain.getGainMatch().inputPeak.store (0.5f);
        processor.chain.getGainMatch().outputPeak.store (0.35f);

        VelmorPreAudioProcessorEditor editor (processor);
        editor.timerCallback();

        auto shoot = [&] (const juce::String& name) {
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (name + ".png");
            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }
            else
                std::cout << file.getFullPathName() << "\n";
        };

        for (int size = 0; size < 3; ++size)
        {
            editor.setInterfaceSize (size, false);
            shoot ("pre-editor-" + sizeName (size));
        }

        editor.setInterfaceSize (1, false);
        for (int c = 0; c < velmor::numColourSets; ++c)
        {
            editor.setColourSet (c, false);
            shoot ("pre-editor-large-" + juce::String (velmor::colourSetNames[(size_t) c]).toLowerCase());
        }
    }

    settingsHome.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
