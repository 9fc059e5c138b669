// Paint time of the channel-strip editor per timer frame, at each window size,
// with the meters moving (see editor_frame_bench.h). Reports the median and
// the worst of 300 frames, and the same for a full-window paint.
//
// Usage: pre_editor_bench [frames, default 300]
#include "common/test_hooks/audio_path_access.h"
#include "editor_frame_bench.h"
#include "velmor/pre/editor/velmor_pre_editor.h"

#include <cmath>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;
    velmor::bench::BenchSettingsHome settingsHome ("velmor-editor-bench");

    juce::ScopedJuceInitialiser_GUI gui;
    {
        VelmorPreAudioProcessor processor;
        double now = 1000.0;
        VelmorPreAudioProcessorEditor editor (processor, [&now] { return now; });

        velmor::bench::benchEditorFrames (
            editor, frames,
            [&processor] (int f) {
                // Programme-like levels: both meters move every frame.
                const float level = 0.5f + 0.45f * std::sin ((float) f * 0.37f);
                auto& meters = velmor::AudioPathAccess::gainMatch (processor);
                meters.inputPeak.store (level);
                meters.outputPeak.store (level * 0.7f);
            },
            [&now] { now += 33.0; });
    }
    return 0;
}
