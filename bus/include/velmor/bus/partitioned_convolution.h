#pragma once

#include "velmor/bus/bus_kernels.h"
#include "velmor/bus/real_fft.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::bus
{
// One channel of uniformly partitioned FFT convolution with a fixed delay of
// one block. The input is gathered into blocks of `block` samples; each block
// is transformed zero-padded to four blocks and multiplied with response
// segments of three blocks each, so a response of L samples costs
// L / (3 * block) + 1 spectrum products per block. The output of a block is
// ready when its last sample has arrived and is played one block later,
// whatever lengths the caller cuts the audio into.
class PartitionedConvolution
{
public:
    // Message thread: transforms the response and sizes every buffer
    // (block: a power of two, at least 8), then resets.
    void prepare (const float* response, int responseLength, int block);

    // Audio thread: n samples from input to output (they may be the same
    // buffer), delayed by one block. Allocates nothing.
    void process (const float* input, float* output, int n) noexcept;

    // Audio thread: forgets every sample heard so far.
    void reset() noexcept;

    // Audio thread: the blocks start again on the timeline's multiples of
    // the block, position being the next sample's place on it. Only while
    // the convolution holds nothing but silence (its input has stayed within
    // the silence ceiling for as long as it remembers), when starting afresh
    // changes nothing that can be heard; otherwise the blocks keep their
    // phase, as moving them would drop what they hold.
    void alignTo (std::int64_t position) noexcept;

    int getLatency() const noexcept { return blockSize; }

private:
    float* inputSpectrum (int index) noexcept { return inputSpectra.data() + static_cast<std::size_t> (index) * static_cast<std::size_t> (spectrumStride); }
    const float* responseSpectrum (int index) const noexcept { return responseSpectra.data() + static_cast<std::size_t> (index) * static_cast<std::size_t> (spectrumStride); }
    void transformBlock() noexcept;

    RealFft fft;
    const BusKernels* kernels = &busKernels();
    int blockSize = 0, fftSize = 0, numBins = 0, binStride = 0, spectrumStride = 0;
    int numSegments = 0, numInputSegments = 0, currentSegment = 0, inputPosition = 0;
    // Silent input samples in a row (up to memoryLength): from memoryLength
    // on every buffer holds only what silence leaves.
    int quietSamples = 0, memoryLength = 0;

    // Spectra: binStride real parts, then binStride imaginary parts.
    std::vector<float> responseSpectra, inputSpectra, accumulated;
    std::vector<float> inputBlock, outputBlock, overlap;
};
} // namespace velmor::bus
