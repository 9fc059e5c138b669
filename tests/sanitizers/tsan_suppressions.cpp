// Linked into every ThreadSanitizer test variant: the reports ThreadSanitizer
// cannot judge.
//
// std::atomic<std::shared_ptr> in libstdc++ 12 guards its raw pointer with a
// lock bit in the reference-count word, and load() releases that lock with a
// relaxed store (it wrote nothing). ThreadSanitizer then sees no order between
// a load's read of the pointer and the next exchange's write, and reports a
// race inside the library's own implementation. Only frames of that class
// match; a race on what the pointer points to is still reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:std::_Sp_atomic\n";
}
