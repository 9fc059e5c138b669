#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::runner
{
// Greatest common divisor of two non-negative integers (Euclid).
std::int64_t greatestCommonDivisor (std::int64_t a, std::int64_t b);

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0 (double x);

// Whether a sample rate is a whole number of hertz within 1 ... 1000000, the
// rates the resampler and the converter built on it accept.
bool isWholeRateInRange (double rate);

// One direction of a rational-ratio sample-rate change: a polyphase FIR over a
// windowed-sinc table (Kaiser window when the rate goes down, Lanczos when it
// goes up). Input is written in blocks, output read as far as the input allows.
//
// Positions are counted in units of 1/outStep input samples, so output k sits at
// input time k x inStep / outStep with a zero-phase filter; the caller pays for
// causality by waiting until getInputNeeded() samples have been written.
class PolyphaseResampler
{
public:
    // Rates must be whole numbers within 1 ... 1000000 Hz; maxBlock is the
    // largest number of samples written between two reads.
    PolyphaseResampler (double inputRate, double outputRate, int maxBlock);

    void write (const float* const* input, std::size_t numSamples);
    // Produces up to numSamples outputs; returns how many were produced.
    std::size_t read (float* const* output, std::size_t numSamples);
    // Input samples still to write before numSamples outputs can be read.
    std::size_t getInputNeeded (std::size_t numSamples) const;
    void reset();
    // Moves both counters back by whole ring lengths once they grow large, so
    // they never overflow; the ring content stays where it is.
    void rebase();

    int getHalfLength() const { return half; }
    int getNumTaps() const { return taps; }
    int getNumRows() const { return rows; }
    int getNumTableRows() const { return exact ? rows : rows + 1; }
    bool isExact() const { return exact; }
    double getCutoff() const { return cutoff; }
    bool usesKaiserWindow() const { return kaiser; }
    std::size_t getCapacity() const { return capacity; }
    std::size_t getInStep() const { return inStep; }
    std::size_t getOutStep() const { return outStep; }
    std::size_t getInputCount() const { return inputCount; }
    std::size_t getPosition() const { return position; }
    const float* getTableRow (int row) const { return table->data() + static_cast<std::size_t> (row) * static_cast<std::size_t> (taps); }

private:
    float dotWithWindow (const float* coefficients, const float* window) const;
    std::vector<float> makeTable (int tableRows) const;

    std::shared_ptr<const std::vector<float>> table; // read only, shared by every stage between the same rates
    std::vector<float> ring;
    std::size_t capacity = 1;
    std::size_t writeIndex = 0;
    std::size_t inStep = 1;
    std::size_t outStep = 1;
    std::size_t inputCount = 0;
    std::size_t position = 0;
    int half = 0;
    int taps = 0;
    int rows = 1;
    bool exact = true;
    double cutoff = 1.0;
    bool kaiser = false;
};
} // namespace velmor::runner
