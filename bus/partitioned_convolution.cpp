/*
 * Convolves a signal with a fixed response by uniformly partitioned FFT convolution. prepare cuts
 * the response into segments three blocks long, pads each to an FFT four blocks long and stores
 * their spectra. process gathers input into blocks of blockSize; at each full block,
 * transformBlock puts the block's spectrum into a ring, sums its products with the response
 * spectra, inverts the sum and overlap-adds it. Output lags input by one block. quietSamples
 * counts trailing silence, so alignTo may move the block phase only when nothing is still
 * sounding.
 */
#include "velmor/bus/partitioned_convolution.h"

#include "velmor/common/silence_ceiling.h"
#include "velmor/common/timeline_anchor.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
void PartitionedConvolution::prepare (const float* response, int responseLength, int block)
{
    // Finds the smallest power of two that is at least max(8, block): block 100 gives order 7 and
    // a 128-sample block, and the FFT order two higher gives 512 points.
    int order = 3;
    while ((1 << order) < std::max (8, block))
        ++order;

    blockSize = 1 << order;
    fftSize = 4 * blockSize;
    fft.prepare (order + 2);
    numBins = fft.getNumBins();
    // Each spectrum holds its real parts, then its imaginary parts, each padded to a multiple of
    // eight bins; for example, 257 bins round up to a stride of 264.
    binStride = (numBins + 7) / 8 * 8;
    spectrumStride = 2 * binStride;

    // A three-block segment convolved with one block of input gives at most four blocks minus one
    // sample, so the result fits the FFT without wrapping round.
    const int segmentLength = fftSize - blockSize;
    responseLength = response != nullptr ? std::max (0, responseLength) : 0;
    // There is always at least one segment: with 384-sample segments, a 1000-sample response gives
    // 1000 / 384 + 1 = 3, and a null or empty response gives one all-zero segment.
    numSegments = responseLength / segmentLength + 1;
    // Segment s needs the input from 3·s blocks back, so the ring holds three slots per segment.
    numInputSegments = 3 * numSegments;

    responseSpectra.assign (static_cast<size_t> (numSegments * spectrumStride), 0.0f);
    inputSpectra.assign (static_cast<size_t> (numInputSegments * spectrumStride), 0.0f);
    accumulated.assign (static_cast<size_t> (spectrumStride), 0.0f);
    inputBlock.assign (static_cast<size_t> (fftSize), 0.0f);
    outputBlock.assign (static_cast<size_t> (fftSize), 0.0f);
    overlap.assign (static_cast<size_t> (fftSize), 0.0f);

    // A sample stays in the input spectra for numInputSegments blocks, its
    // products in the overlap for two more, plus the rest of its own block.
    memoryLength = (numInputSegments + 3) * blockSize;

    std::vector<float> segment (static_cast<size_t> (fftSize));
    for (int s = 0; s < numSegments; ++s)
    {
        std::fill (segment.begin(), segment.end(), 0.0f);
        const int start = s * segmentLength;
        // The last segment takes what remains and is padded by the zeros from the fill; a segment
        // past the end stays all zero.
        const int count = std::clamp (responseLength - start, 0, segmentLength);
        if (count > 0)
            std::copy (response + start, response + start + count, segment.begin());

        auto* spectrum = responseSpectra.data() + static_cast<size_t> (s) * spectrumStride;
        fft.forward (segment.data(), spectrum, spectrum + binStride);
    }

    // Clears the running state and counts it as fully quiet, so alignTo may act at once.
    reset();
}

void PartitionedConvolution::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
    std::fill (outputBlock.begin(), outputBlock.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    currentSegment = 0;
    inputPosition = 0;
    quietSamples = memoryLength;
}

void PartitionedConvolution::alignTo (std::int64_t position) noexcept
{
    // Realigns only when the last memoryLength samples were all below the silence ceiling, so no
    // tail still held in the spectra or the overlap is cut off. Before prepare, blockSize is zero
    // and nothing happens.
    if (blockSize <= 0 || quietSamples < memoryLength)
        return;

    reset();
    // The position inside the current block comes from phaseOnTimeline for this timeline position
    // and block size.
    inputPosition = static_cast<int> (phaseOnTimeline (position, blockSize));
}

void PartitionedConvolution::process (const float* input, float* output, int n) noexcept
{
    if (blockSize <= 0)
        return;

    // Finds the last sample above silenceCeiling to count trailing quiet samples: with n = 64 and
    // the last loud sample at 60, quietSamples becomes 3. An all-quiet buffer adds n instead; both
    // cases are capped at memoryLength.
    int lastSound = n - 1;
    while (lastSound >= 0 && std::abs (input[lastSound]) <= silenceCeiling)
        --lastSound;
    quietSamples = lastSound < 0 ? std::min (quietSamples + n, memoryLength) : std::min (n - 1 - lastSound, memoryLength);

    for (int done = 0; done < n;)
    {
        // Never crosses a block boundary, so each full block is transformed before the next
        // samples land in it.
        const int count = std::min (n - done, blockSize - inputPosition);

        // The input is taken before the output is written: they may share memory.
        std::copy (input + done, input + done + count, inputBlock.data() + inputPosition);
        // The output read here was computed from the previous block, which is where the one-block
        // latency comes from.
        std::copy (outputBlock.data() + inputPosition, outputBlock.data() + inputPosition + count, output + done);

        done += count;
        inputPosition += count;

        if (inputPosition == blockSize)
        {
            transformBlock();
            inputPosition = 0;
        }
    }
}

void PartitionedConvolution::transformBlock() noexcept
{
    // The new block goes into the current ring slot, overwriting the oldest spectrum held there.
    float* spectrum = inputSpectrum (currentSegment);
    fft.forward (inputBlock.data(), spectrum, spectrum + binStride);

    // Each response segment meets the input block that arrived three blocks
    // (one segment) per segment earlier; the newest block comes last.
    std::fill (accumulated.begin(), accumulated.end(), 0.0f);
    int index = currentSegment;
    for (int s = 1; s < numSegments; ++s)
    {
        // Steps three slots per segment and wraps round the ring: with 9 slots and currentSegment
        // 7, segments 1 and 2 read slots 1 and 4.
        index += 3;
        if (index >= numInputSegments)
            index -= numInputSegments;
        kernels->spectrumMultiplyAdd (inputSpectrum (index), responseSpectrum (s), accumulated.data(), numBins, binStride);
    }
    kernels->spectrumMultiplyAdd (spectrum, responseSpectrum (0), accumulated.data(), numBins, binStride);

    float* out = outputBlock.data();
    fft.inverse (accumulated.data(), accumulated.data() + binStride, out);

    // Overlap-add: the first block is complete; the next two carry on.
    const float* carried = overlap.data();
    for (int i = 0; i < fftSize - blockSize; ++i)
        out[i] += carried[i];
    std::copy (out + blockSize, out + fftSize, overlap.begin());

    // Only the first block was written, so the upper three blocks stay zero; they are the padding
    // that keeps the convolution linear.
    std::fill (inputBlock.begin(), inputBlock.begin() + blockSize, 0.0f);
    // The ring moves downward, so adding 3·s to the slot index reaches blocks that arrived
    // earlier.
    currentSegment = currentSegment > 0 ? currentSegment - 1 : numInputSegments - 1;
}
} // namespace velmor::bus
