#pragma once

namespace nam::test
{
// Counts heap allocations of the whole process (the malloc family and every
// form of global operator new) made while the counter is armed.
void armAllocationCounter();
// Stops counting and returns the number of allocations since arming.
long disarmAllocationCounter();

// Arms the counter for its lifetime; count() reads the allocations so far.
class CountAllocations
{
public:
    CountAllocations() { armAllocationCounter(); }
    ~CountAllocations();

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;

    long stop();

private:
    bool running = true;
    long result = 0;
};
} // namespace nam::test
