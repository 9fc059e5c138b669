#pragma once

namespace nam::test
{
// Counts heap allocations of the whole process (the malloc family and every
// form of global operator new) made while the counter is armed.
void armAllocationCounter();
// Counts only the calling thread's allocations: other threads of the
// process (a plug-in module's own message thread, say) may allocate meanwhile.
void armAllocationCounterForThisThread();
// Stops counting and returns the number of allocations since arming.
long disarmAllocationCounter();

// Arms the counter for its lifetime; count() reads the allocations so far.
class CountAllocations
{
public:
    enum class Scope
    {
        process,
        thisThread
    };

    explicit CountAllocations (Scope scope = Scope::process)
    {
        if (scope == Scope::process)
            armAllocationCounter();
        else
            armAllocationCounterForThisThread();
    }
    ~CountAllocations();

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;

    long stop();

private:
    bool running = true;
    long result = 0;
};
} // namespace nam::test
