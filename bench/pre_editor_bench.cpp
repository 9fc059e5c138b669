// Paint time of the channel-strip editor per timer frame, at each window size,
// with the meters moving: each frame runs one timer tick, then paints what
// that tick asked to repaint (into an image, headless), as the window's next
// paint would. Reports the median and the worst of 300 frames, and the same
// for a full-window paint for comparison.
//
// Usage: pre_editor_bench [frames, default 300]
#include "pre/editor/velmor_pre_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Figures
{
    double medianMs, worstMs;
};

Figures summarise (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

double elapsedMs (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;

    // The user's settings file is left alone.
    const auto settingsHome = juce::File::createTempFile ("velmor-editor-bench");
    settingsHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI gui;
    {
        VelmorPreAudioProcessor processor;
        VelmorPreAudioProcessorEditor editor (processor);
        double now = 1000.0;
        editor.clock = [&now] { return now; };

        std::printf ("size          timer-frame paint ms (median / worst)   full-window paint ms (median / worst)   areas/frame\n");
        for (int size = 0; size < 3; ++size)
        {
            editor.setInterfaceSize (size, false);
            juce::Image target (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
            {
                juce::Graphics g (target);
                editor.paintEntireComponent (g, true); // the once-per-size background
            }

            std::vector<double> frameTimes, fullTimes;
            long areas = 0;
            for (int f = 0; f < frames; ++f)
            {
                // Programme-like levels: both meters move every frame.
                const float level = 0.5f + 0.45f * std::sin ((float) f * 0.37f);
                processor.chain.getGainMatch().inputPeak.store (level);
                processor.chain.getGainMatch().outputPeak.store (level * 0.7f);
                editor.timerCallback();
                now += 33.0;

                juce::RectangleList<int> dirty;
                for (const auto& a : editor.getLastTickRepaints())
                    dirty.add (a);
                areas += dirty.getNumRectangles();

                const auto start = std::chrono::steady_clock::now();
                if (! dirty.isEmpty())
                {
                    juce::Graphics g (target);
                    g.reduceClipRegion (dirty);
                    editor.paintEntireComponent (g, true);
                }
                frameTimes.push_back (elapsedMs (start));

                const auto fullStart = std::chrono::steady_clock::now();
                {
                    juce::Graphics g (target);
                    editor.paintEntireComponent (g, true);
                }
                fullTimes.push_back (elapsedMs (fullStart));
            }

            const auto frame = summarise (frameTimes), full = summarise (fullTimes);
            std::printf ("%4d x %-4d   %8.3f / %-8.3f                     %8.3f / %-8.3f                   %.2f\n", editor.getWidth(),
                         editor.getHeight(), frame.medianMs, frame.worstMs, full.medianMs, full.worstMs,
                         (double) areas / frames);
        }
    }

    settingsHome.deleteRecursively();
    return 0;
}
