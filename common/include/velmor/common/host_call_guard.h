#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace velmor
{
// Keeps a processor's message-thread timer apart from the host's own calls.
//
// On Linux, JUCE's VST3 wrapper runs timers on a message thread of its own
// until an editor is attached, while the host calls the state and
// track-property entry points, and the destructor, from its own thread. The
// whole timer body and those entry points run under one mutex, so they never
// overlap. The destructor stops the timer under it and then waits for a
// callback already under way, so the timer never runs once destruction has
// begun. The audio thread never takes it.
class HostCallGuard
{
public:
    // Timer callback: runs body unless the timer has been stopped for good.
    template <typename Body>
    void runTimerBody (Body&& body)
    {
        // Counted before the mutex, so that stopForGood can wait for a
        // callback that has started but not yet taken it.
        callbacksRunning.fetch_add (1);

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (! stopped)
                body();
        }

        callbacksRunning.fetch_sub (1);
    }

    // Held by a host call (state, track properties) for its whole body.
    [[nodiscard]] std::lock_guard<std::mutex> hostCall() { return std::lock_guard<std::mutex> (mutex); }

    // Destructor: stopTimer runs under the mutex, so a callback that is under
    // way finishes first and one the message thread has already started, but
    // that has not yet taken the mutex, finds the flag set and returns. Then
    // waits for that one to be gone before anything it touches is destroyed.
    template <typename StopTimer>
    void stopForGood (StopTimer&& stopTimer)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopped = true;
            stopTimer();
        }

        while (callbacksRunning.load() != 0)
            std::this_thread::yield();
    }

private:
    std::mutex mutex;
    bool stopped = false; // under mutex
    std::atomic<int> callbacksRunning { 0 };
};
} // namespace velmor
