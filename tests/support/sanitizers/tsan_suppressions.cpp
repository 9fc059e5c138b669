// Linked into every ThreadSanitizer test variant: the reports ThreadSanitizer
// cannot judge.
//
// std::atomic<std::shared_ptr> in libstdc++ 12 guards its raw pointer with a
// lock bit in the reference-count word, and load() releases that lock with a
// relaxed store (it wrote nothing). ThreadSanitizer then sees no order between
// a load's read of the pointer and the next exchange's write, and reports a
// race inside the library's own implementation. Only frames of that class
// match; a race on what the pointer points to is still reported.
//
// JUCE is compiled without instrumentation, so the sanitizer cannot see the
// order its own atomics and reference counts give. These JUCE steps are
// excused; everything the processors and the console link do stays checked:
// - its threads end detached, joined by polling: when JUCE shuts down
//   (between tests) the sanitizer cannot see that its timer thread has
//   finished before the thread object is freed;
// - a message manager lock taken from another thread is handed over by a
//   reference-counted message that the message thread waits on: releasing
//   the lock frees that message once the message thread has let go of it,
//   which the sanitizer sees as a free racing the wait.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:std::_Sp_atomic\n"
           "race:juce::DeletedAtShutdown::deleteAll\n"
           "race:juce::MessageManagerLock::~MessageManagerLock\n";
}
