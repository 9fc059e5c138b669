// Paint time of the mix-bus editor per timer frame, at each window size,
// with both side meters and the scoreboard moving (see
// editor_frame_bench.h). Reports the median and the worst of 300 frames,
// and the same for a full-window paint.
//
// Usage: bus_editor_bench [frames, default 300]
#include "velmor/bus/editor/velmor_bus_editor.h"
#include "common/test_hooks/audio_path_access.h"
#include "editor_frame_bench.h"

#include <cmath>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;
    velmor::bench::BenchSettingsHome settingsHome ("velmor-bus-editor-bench");

    juce::ScopedJuceInitialiser_GUI gui;
    {
        VelmorBusAudioProcessor processor;
        double now = 1000.0;
        VelmorBusAudioProcessorEditor editor (processor, [&now] { return now; });

        velmor::bench::benchEditorFrames (
            editor, frames,
            [&processor] (int f) {
                // Programme-like levels: every meter and reading moves.
                auto& r = velmor::AudioPathAccess::chain (processor).getMeterReadings();
                const float level = 0.5f + 0.45f * std::sin ((float) f * 0.37f);
                for (auto* peak : { &r.inputPeakLeft, &r.inputPeakRight, &r.outputPeakLeft, &r.outputPeakRight })
                    peak->store (level);
                for (auto* rms : { &r.inputRmsLeft, &r.inputRmsRight, &r.outputRmsLeft, &r.outputRmsRight })
                    rms->store (level * 0.3f);
                r.maxPeakDb.store (20.0f * std::log10 (level));
                r.outputRmsDb.store (20.0f * std::log10 (level * 0.3f));
                r.correlation.store (std::cos ((float) f * 0.05f));
            },
            [&now] { now += 33.0; });
    }
    return 0;
}
