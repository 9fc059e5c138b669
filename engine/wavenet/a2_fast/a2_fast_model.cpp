/*
 * Turns a flat weight list into kernel-ordered buffers that models of the same file share, and
 * runs the fixed network through per-layer history rings in passes of at most processingChunk
 * samples. A model must be sized by setMaxBlockSize (or by its first process call) before its
 * rings are used. process either repeats the last output for settled constant input or hands the
 * block to runNetwork. runNetwork splits the block into passes; runPass rechannels into the first
 * ring, runs each layer kernel from its ring into the next ring and the head's ring, then runs the
 * head kernel. warmUp either runs silence or copies a settled state cached on the shared weights,
 * keyed by kernel family.
 */
#include "a2_fast_model.h"

#include "velmor/common/cpu_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace nam::wavenet::a2_fast
{
namespace
{
// The head reads the current sample and headTaps - 1 earlier ones, so this is how far back its
// ring must reach.
constexpr int headSpan = headTaps - 1;

long roundUp (long value, long multiple)
{
    // Assumes a positive multiple; for example value 45 and multiple 16 give (45 + 15) / 16 * 16 =
    // 48.
    return (value + multiple - 1) / multiple * multiple;
}

// Reads the flat weight list front to back.
class WeightStream
{
public:
    // Holds a reference, so the source list must outlive the stream; it only lives inside the
    // weights constructor.
    explicit WeightStream (const std::vector<float>& source)
        : weights (source)
    {
    }

    // A list that is too short fails here, at the first value it lacks.
    float next()
    {
        if (position >= weights.size())
            throw std::runtime_error ("A2FastModel: weight stream exhausted");
        return weights[position++];
    }

    // Checked once the layout is read, so a list that is too long also fails.
    std::size_t remaining() const { return weights.size() - position; }

private:
    const std::vector<float>& weights;
    std::size_t position = 0;
};

// The weights on a cache-line boundary, as the kernels read them.
FloatBuffer aligned (const std::vector<float>& weights)
{
    // The allocator places the copy on a 64-byte boundary.
    return FloatBuffer (weights.begin(), weights.end());
}

std::uint32_t bitPattern (float value)
{
    // Compares floats by their bits, so 0.0f and -0.0f count as different values and a NaN never
    // equals anything by value.
    return std::bit_cast<std::uint32_t> (value);
}
} // namespace

//==============================================================================
template <int Channels>
A2FastWeights<Channels>::A2FastWeights (const std::vector<float>& weights)
{
    // Reading order: C rechannel gains, then per layer C*C*k conv weights, C conv biases, C mixin
    // weights, C*C 1x1 weights and C 1x1 biases, then C*headTaps head weights, the head bias and
    // the head scale. For C = 3 a k = 6 layer takes 54 + 3 + 3 + 9 + 3 = 72 values.
    constexpr int C = Channels;
    WeightStream stream (weights);

    rechannel.resize (C);
    for (auto& r : rechannel)
        r = stream.next();

    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        const int k = a2KernelSizes[l];
        // For C = 3 the weight of output 1, input 2, tap 0 lands at (0 * 3 + 2) * 3 + 1 = 7.
        std::vector<float> conv (static_cast<std::size_t> (C * C * k)), convBias (C), mixin (C), conv1x1 (C * C), bias1x1 (C);

        // The list holds, per output and input channel, the taps oldest first;
        // the kernels want each tap's weights together, outputs innermost.
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i)
                for (int m = 0; m < k; ++m)
                    conv[static_cast<std::size_t> ((m * C + i) * C + o)] = stream.next();
        for (auto& b : convBias)
            b = stream.next();
        for (auto& x : mixin)
            x = stream.next();
        // Transposed from the list's output-major order into [in][out].
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i)
                conv1x1[static_cast<std::size_t> (i * C + o)] = stream.next();
        for (auto& b : bias1x1)
            b = stream.next();

        // A layer is stored only once all of its values have been read.
        layers[l] = { aligned (conv), aligned (convBias), aligned (mixin), aligned (conv1x1), aligned (bias1x1) };
    }

    // The list holds each channel's taps together; they are regrouped into [tap][channel].
    std::vector<float> headTapsByChannel (headTaps * C);
    for (int ch = 0; ch < C; ++ch)
        for (int m = 0; m < headTaps; ++m)
            headTapsByChannel[static_cast<std::size_t> (m * C + ch)] = stream.next();
    head = aligned (headTapsByChannel);
    headBias = stream.next();
    headScale = stream.next();

    if (stream.remaining() > 0)
        throw std::runtime_error ("A2FastModel: weight stream has " + std::to_string (stream.remaining()) + " trailing bytes");
}

template <int Channels>
std::shared_ptr<const typename A2FastWeights<Channels>::SettledSilence> A2FastWeights<Channels>::findSettledSilence (bool avx2Kernels) const
{
    // The weights are shared between models and these methods are const, so the lock serialises
    // the two slots: slot 0 for the baseline kernels, slot 1 for the fused ones.
    const std::lock_guard<std::mutex> lock (settledMutex);
    return settled[avx2Kernels ? 1 : 0];
}

template <int Channels>
void A2FastWeights<Channels>::keepSettledSilence (bool avx2Kernels, std::shared_ptr<const SettledSilence> state) const
{
    const std::lock_guard<std::mutex> lock (settledMutex);
    settled[avx2Kernels ? 1 : 0] = std::move (state);
}

//==============================================================================
template <int Channels>
void A2FastModel<Channels>::HistoryRing::reset (int newSpan)
{
    // A pass writes whole vectors, so up to fifteen slots after its end receive
    // values that are thrown away. Those slots hold the ring's oldest
    // entries: with a pass's worth of slots beyond the span, no read of the
    // current pass needs them, and the next pass writes them again.
    span = newSpan;
    // A k = 6, dilation 239 layer has span 1195, so size is 1243 and it wraps; a dilation 7 layer
    // has span 35 and shifts, its stride being span + shiftingRoom + widestKernelVectorSize
    // rounded up to 16.
    size = span + processingChunk;
    shifting = span < shiftingSpanLimit;
    stride = roundUp (static_cast<long> (shifting ? span + shiftingRoom : size + processingChunk) + widestKernelVectorSize, 16);
    // The stride depends only on the span, which setUpLayers fixes per ring, so a later reset
    // reuses the buffer at the same size.
    if (data.empty())
        data.assign (static_cast<std::size_t> (stride * Channels), 0.0f);
    else
        std::fill (data.begin(), data.end(), 0.0f);
    // Starting a span in, the zeros before the write position serve as silent history, so the
    // first pass's oldest taps read zeros.
    writePosition = span;
    blockStart = span;
}

template <int Channels>
void A2FastModel<Channels>::HistoryRing::fill (const std::array<float, Channels>& values)
{
    // Every slot is set, mirror and padding included, so whatever the write position, any tap read
    // returns the channel's value.
    for (int c = 0; c < Channels; ++c)
        std::fill_n (data.data() + c * stride, stride, values[static_cast<std::size_t> (c)]);
}

template <int Channels>
float* A2FastModel<Channels>::HistoryRing::startPass (int padded, void (*copy) (const float*, float*, int))
{
    // For a shifting ring the write position then returns to span, so blockStart - span is never
    // negative.
    if (shifting && writePosition + padded > stride)
    {
        // Less than a pass of room is left, so the span moves back by more
        // than the room less a pass (more than a vector): the copy runs
        // forward and never reads what it has written.
        for (int c = 0; c < Channels; ++c)
        {
            float* ring = data.data() + c * stride;
            copy (ring + writePosition - span, ring, span);
        }
        writePosition = span;
    }
    return data.data() + writePosition;
}

template <int Channels>
void A2FastModel<Channels>::HistoryRing::commit (int frames, void (*copy) (const float*, float*, int))
{
    // A shifting ring has no mirror; blockStart marks where the pass just went, so the taps
    // computed from it read this pass.
    if (shifting)
    {
        blockStart = writePosition;
        writePosition += frames;
        return;
    }

    // Example: size 1243, start 1220, 48 frames gives end 1268; the 25 entries past size are
    // copied from the mirror to the ring's start, nothing is mirrored, and the write position
    // becomes 25.
    const int start = writePosition;
    const int end = start + frames;
    const int mirrorEnd = std::min ({ end, size, processingChunk });

    for (int c = 0; c < Channels; ++c)
    {
        float* ring = data.data() + c * stride;
        // The part written past the end belongs at the ring's start (its mirror
        // is where it was written).
        if (end > size)
            copy (ring + size, ring, end - size);
        // The next pass from 25 to 73 has mirrorEnd 48, so entries 25 to 47 are copied into the
        // mirror, where reads that run past size find them.
        if (start < mirrorEnd)
            copy (ring + start, ring + size + start, mirrorEnd - start);
    }

    blockStart = start;
    writePosition = end >= size ? end - size : end;
}

//==============================================================================
template <int Channels>
A2FastModel<Channels>::A2FastModel (std::vector<float> weightList, double sampleRate, const std::array<int, numLayers>& dilations)
    : DSP (1, 1, sampleRate)
{
    // The list is taken by value and released once read, so the model keeps only the
    // kernel-ordered copy.
    setUpLayers (dilations);
    loadWeights (weightList);
    weightList.clear();
    weightList.shrink_to_fit();
}

template <int Channels>
A2FastModel<Channels>::A2FastModel (std::shared_ptr<const Weights> sharedWeights, double sampleRate, const std::array<int, numLayers>& dilations)
    : DSP (1, 1, sampleRate),
      weights (std::move (sharedWeights))
{
    setUpLayers (dilations);
}

template <int Channels>
void A2FastModel<Channels>::setUpLayers (const std::array<int, numLayers>& dilations)
{
    // For the 48 kHz pattern the layers add 4090 + 14 + 182 + 2045 = 6331 samples of memory on top
    // of headSpan.
    warmUpSamples = headSpan;
    for (int l = 0; l < numLayers; ++l)
    {
        auto& layer = layers[static_cast<std::size_t> (l)];
        layer.kernelSize = a2KernelSizes[static_cast<std::size_t> (l)];
        layer.dilation = dilations[static_cast<std::size_t> (l)];
        warmUpSamples += (layer.kernelSize - 1) * layer.dilation;
    }
    // Leaves avx2Asked as it stands and picks the fastest set the processor has.
    useBaselineKernels (false);
}

template <int Channels>
void A2FastModel<Channels>::loadWeights (const std::vector<float>& weightList)
{
    // Read everything before taking any of it over, so a failing list leaves
    // the model as it was.
    weights = std::make_shared<const Weights> (weightList);
}

template <int Channels>
const KernelSet<Channels>& A2FastModel<Channels>::avx512Set()
{
    if constexpr (Channels == 3)
        return avx512Kernels3();
    else
        return avx512Kernels8();
}

template <int Channels>
const KernelSet<Channels>& A2FastModel<Channels>::avx2Set()
{
    if constexpr (Channels == 3)
        return avx2Kernels3();
    else
        return avx2Kernels8();
}

template <int Channels>
const KernelSet<Channels>& A2FastModel<Channels>::baselineSet()
{
    if constexpr (Channels == 3)
        return baselineKernels3();
    else
        return baselineKernels8();
}

template <int Channels>
void A2FastModel<Channels>::useBaselineKernels (bool shouldUseBaseline)
{
    baselineAsked = shouldUseBaseline;
    chooseKernels();
}

template <int Channels>
void A2FastModel<Channels>::useAvx2InsteadOfAvx512 (bool shouldUseAvx2)
{
    avx2Asked = shouldUseAvx2;
    chooseKernels();
}

template <int Channels>
void A2FastModel<Channels>::chooseKernels()
{
    // AVX-512 is taken only where AVX2 and FMA are also present and the AVX2 set was not asked
    // for.
    if (baselineAsked || ! velmor::cpuHasAvx2AndFma())
        kernels = &baselineSet();
    else if (! avx2Asked && velmor::cpuHasAvx512())
        kernels = &avx512Set();
    else
        kernels = &avx2Set();
}

template <int Channels>
std::size_t A2FastModel<Channels>::getStateFloats() const
{
    // Counts the history and work buffers only, so it is 0 before the first sizing.
    std::size_t floats = inputCopy.size() + outputBuffer.size() + headRing.data.size();
    for (const auto& layer : layers)
        floats += layer.ring.data.size();
    return floats;
}

template <int Channels>
void A2FastModel<Channels>::setMaxBlockSize (int maxBlock)
{
    DSP::setMaxBlockSize (maxBlock);
    // Without this reset the constant-input shortcut could repeat an output computed before the
    // history was cleared.
    stableCount = 0;

    if (inputCopy.empty())
    {
        // Passes never exceed processingChunk, so these buffers do not depend on maxBlock.
        inputCopy.assign (processingChunk, 0.0f);
        outputBuffer.assign (processingChunk, 0.0f);
    }

    for (auto& layer : layers)
        layer.ring.reset ((layer.kernelSize - 1) * layer.dilation);
    headRing.reset (headSpan);
}

template <int Channels>
void A2FastModel<Channels>::warmUp()
{
    if (getMaxBlockSize() == 0)
        setMaxBlockSize (4096);

    const int block = std::max (getMaxBlockSize(), 1);
    // With 4096-sample blocks, a warmUpSamples of 6346 takes 2 blocks of silence.
    const int blocks = (warmUpSamples + block - 1) / block;
    // The baseline and fused sets round differently, so each family gets its own cached state.
    const bool avx2 = isUsingAvx2Kernels();

    if (const auto state = weights->findSettledSilence (avx2))
    {
        takeOverSettledSilence (*state, block, blocks);
        return;
    }

    std::vector<float> silence (static_cast<std::size_t> (block)), output (static_cast<std::size_t> (block));
    float* inputs[] = { silence.data() };
    float* outputs[] = { output.data() };
    for (int b = 0; b < blocks; ++b)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        process (inputs, outputs, block);
    }

    // The rings have settled, so the newest entry of each channel stands for the whole ring.
    weights->keepSettledSilence (avx2, std::make_shared<const typename Weights::SettledSilence> (captureSettledSilence (output.back())));
}

template <int Channels>
typename A2FastWeights<Channels>::SettledSilence A2FastModel<Channels>::captureSettledSilence (float output) const
{
    typename Weights::SettledSilence state;
    for (std::size_t l = 0; l < layers.size(); ++l)
        for (int c = 0; c < Channels; ++c)
            state.layerInputs[l][static_cast<std::size_t> (c)] = layers[l].ring.newest (c);
    for (int c = 0; c < Channels; ++c)
        state.headSums[static_cast<std::size_t> (c)] = headRing.newest (c);
    state.output = output;
    return state;
}

template <int Channels>
void A2FastModel<Channels>::takeOverSettledSilence (const typename Weights::SettledSilence& state, int block, int blocks)
{
    // Every position a later block reads holds the settled value, wherever
    // the write positions stand.
    for (std::size_t l = 0; l < layers.size(); ++l)
        layers[l].ring.fill (state.layerInputs[l]);
    headRing.fill (state.headSums);

    // The constant-input bookkeeping of the blocks of silence, as process
    // would have kept it.
    const bool eligible = Channels != 8 || block % 4 == 0;
    // With block 4096 and settled 6347, the first block leaves stableCount at 4096 and the second
    // at 6347, each counting one network run, as two computed blocks of silence would.
    const int settled = warmUpSamples + 1;
    for (int b = 0; b < blocks; ++b)
    {
        if (! eligible)
        {
            lastInput = 0.0f;
            stableCount = 0;
            ++networkRuns;
            continue;
        }
        if (bitPattern (lastInput) != 0u)
        {
            lastInput = 0.0f;
            stableCount = 0;
        }
        if (stableCount >= settled)
            continue;
        ++networkRuns;
        stableCount = static_cast<int> (std::min (static_cast<long> (stableCount) + block, static_cast<long> (settled)));
        lastOutput = state.output;
    }
}

template <int Channels>
void A2FastModel<Channels>::process (float** inputs, float** outputs, int frames)
{
    // Sized once, by the owner's reset; only a model that was never reset
    // makes its buffers here.
    if (inputCopy.empty())
        setMaxBlockSize (std::max (frames, 0));
    if (frames <= 0)
        return;
    const float* input = inputs[0];
    float* output = outputs[0];

    // Once the input has held one finite value for longer than the network's
    // memory, the output cannot change any more; it is repeated instead of
    // computed. Eight-channel models take this only for blocks of whole
    // groups of four samples.
    const float first = input[0];
    const std::uint32_t firstBits = bitPattern (first);
    // The first sample must be finite, and every other sample must match its bits exactly.
    bool eligible = std::isfinite (first) && (Channels != 8 || frames % 4 == 0);
    for (int t = 1; eligible && t < frames; ++t)
        eligible = bitPattern (input[t]) == firstBits;

    if (! eligible)
    {
        lastInput = first;
        stableCount = 0;
        runNetwork (input, output, frames);
        return;
    }

    // A new constant value restarts the count.
    if (bitPattern (lastInput) != firstBits)
    {
        lastInput = first;
        stableCount = 0;
    }

    const int settled = warmUpSamples + 1;
    // With blocks of 512 and settled 6347, block 13 raises the count to 6347 and block 14 is the
    // first to be repeated. While skipping, the rings are not advanced, so a change of input
    // resumes from the histories the last computed block left.
    if (stableCount >= settled)
    {
        std::fill (output, output + frames, lastOutput);
        return;
    }

    runNetwork (input, output, frames);
    stableCount = static_cast<int> (std::min (static_cast<long> (stableCount) + frames, static_cast<long> (settled)));
    lastOutput = output[frames - 1];
}

template <int Channels>
void A2FastModel<Channels>::runNetwork (const float* input, float* output, int frames)
{
    // Counted once per block, however many passes it takes.
    ++networkRuns;
    // 100 frames run as passes of 48, 48 and 4.
    for (int done = 0; done < frames; done += processingChunk)
        runPass (input + done, output + done, std::min (processingChunk, frames - done));
}

template <int Channels>
void A2FastModel<Channels>::runPass (const float* input, float* output, int frames)
{
    constexpr int C = Channels;
    const Weights& w = *weights;
    // A 4-frame pass with 8-float vectors gives padded 8; the padding lanes are computed and later
    // dropped.
    const int padded = static_cast<int> (roundUp (frames, kernels->vectorSize));

    // Input and output may be the same memory: the input is copied first.
    float* in = inputCopy.data();
    std::copy (input, input + frames, in);
    std::fill (in + frames, in + padded, 0.0f);

    // Rechannel straight into the first layer's history.
    {
        auto& ring = layers.front().ring;
        // The padded entries past frames are written but not committed; the next pass writes over
        // them.
        float* x = ring.startPass (padded, kernels->copy);
        for (int c = 0; c < C; ++c)
        {
            const float gain = w.rechannel[static_cast<std::size_t> (c)];
            float* channel = x + c * ring.stride;
            for (int t = 0; t < padded; ++t)
                channel[t] = in[t] * gain;
        }
        ring.commit (frames, kernels->copy);
    }

    // The layers add their activations straight into the head's history.
    float* headSum = headRing.startPass (padded, kernels->copy);
    for (int c = 0; c < C; ++c)
        std::fill_n (headSum + c * headRing.stride, padded, 0.0f);

    LayerKernelArgs args;
    args.input = in;
    args.headSum = headSum;
    args.headStride = headRing.stride;

    for (int l = 0; l < numLayers; ++l)
    {
        auto& layer = layers[static_cast<std::size_t> (l)];
        const auto& layerWeights = w.layers[static_cast<std::size_t> (l)];
        const auto& ring = layer.ring;
        const int k = layer.kernelSize;
        for (int m = 0; m < k; ++m)
            args.tapStart[m] = ring.wrap (ring.blockStart - (k - 1 - m) * layer.dilation);

        args.ring = ring.data.data();
        args.ringStride = ring.stride;
        args.convWeights = layerWeights.conv.data();
        args.convBias = layerWeights.convBias.data();
        args.mixin = layerWeights.mixin.data();
        args.weights1x1 = layerWeights.conv1x1.data();
        args.bias1x1 = layerWeights.bias1x1.data();

        // The last layer's output has no reader: only its activations reach the head.
        HistoryRing* next = l + 1 < numLayers ? &layers[static_cast<std::size_t> (l + 1)].ring : nullptr;
        // The next ring's pass must be placed before the kernel writes into it, and committed only
        // after.
        args.output = next != nullptr ? next->startPass (padded, kernels->copy) : nullptr;
        args.outputStride = next != nullptr ? next->stride : 0;

        // a2KernelSizes holds only the sizes 6 and 15.
        switch (k)
        {
            case 6: kernels->layer6 (args, padded); break;
            case 15: kernels->layer15 (args, padded); break;
            default: throw std::runtime_error ("A2FastModel: unexpected kernel_size " + std::to_string (k));
        }

        if (next != nullptr)
            next->commit (frames, kernels->copy);
    }

    // Committed only after every layer has added its activations, since the head taps read the
    // whole sum.
    headRing.commit (frames, kernels->copy);

    HeadKernelArgs head;
    head.ring = headRing.data.data();
    head.ringStride = headRing.stride;
    for (int m = 0; m < headTaps; ++m)
        head.tapStart[m] = headRing.wrap (headRing.blockStart - (headSpan - m));
    head.weights = w.head.data();
    head.bias = w.headBias;
    head.scale = w.headScale;
    head.output = outputBuffer.data();
    kernels->head (head, padded);

    // Only frames samples leave, so the padding lanes never reach the caller.
    std::copy (outputBuffer.data(), outputBuffer.data() + frames, output);
}

// Instantiated here for both channel counts, matching the extern declarations in the header.
template struct A2FastWeights<3>;
template struct A2FastWeights<8>;
template class A2FastModel<3>;
template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
