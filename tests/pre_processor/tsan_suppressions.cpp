// ThreadSanitizer variant only. JUCE is compiled without instrumentation, and
// its threads end detached, joined by polling: when JUCE shuts down (between
// tests) the sanitizer cannot see that its timer thread has finished before
// the thread object is freed. That one shutdown step is excused; everything
// the processor and the console link do stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::DeletedAtShutdown::deleteAll\n";
}
