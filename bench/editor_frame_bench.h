#pragma once

// Paint time of an editor per timer frame, at each window size, with the
// meters moving: each frame sets the meters' readings, runs one timer tick,
// then paints what that tick asked to repaint (into an image, headless), as
// the window's next paint would. Prints the median and the worst of the
// frames, and the same for a full-window paint for comparison.
//
// Both editors offer setInterfaceSize, timerCallback and
// getLastTickRepaints, which is all this needs.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace velmor::bench
{
struct FrameFigures
{
    double medianMs, worstMs;
};

inline FrameFigures summariseFrames (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

inline double elapsedMs (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** moveMeters(frame) stores the processor's readings for that frame;
    advanceClock() moves the editor's clock by one timer interval. */
template <typename Editor>
void benchEditorFrames (Editor& editor, int frames, const std::function<void (int)>& moveMeters,
                        const std::function<void()>& advanceClock)
{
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
            moveMeters (f);
            editor.timerCallback();
            advanceClock();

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

        const auto frame = summariseFrames (frameTimes), full = summariseFrames (fullTimes);
        std::printf ("%4d x %-4d   %8.3f / %-8.3f                     %8.3f / %-8.3f                   %.2f\n", editor.getWidth(),
                     editor.getHeight(), frame.medianMs, frame.worstMs, full.medianMs, full.worstMs, (double) areas / frames);
    }
}

/** A settings folder of the benchmark's own: the user's settings file is
    left alone. */
class BenchSettingsHome
{
public:
    explicit BenchSettingsHome (const char* name) : folder (juce::File::createTempFile (name))
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~BenchSettingsHome() { folder.deleteRecursively(); }

private:
    juce::File folder;
};
} // namespace velmor::bench
