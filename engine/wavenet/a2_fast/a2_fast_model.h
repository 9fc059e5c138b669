#pragma once

#include "velmor/engine/dsp.h"
#include "a2_fast_kernels.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The "A2" shape: the one WaveNet shape of every model the plug-ins carry.
// One layer array of 23 layers with the kernel-size pattern below, 3 or 8
// channels, no gating, leaky ReLU 0.01 everywhere and a 16-tap head, with the
// 48 kHz or the 96 kHz dilation pattern. The engine recognises the shape when
// it parses a "WaveNet" document and builds A2FastModel, a fully unrolled,
// allocation-free implementation of the same network, instead of the general
// WaveNet.
namespace nam::wavenet::a2_fast
{
inline constexpr int numLayers = 23;

inline constexpr std::array<int, numLayers> a2KernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                                            6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
inline constexpr std::array<int, numLayers> a2Dilations48k { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41,
                                                             101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };
inline constexpr std::array<int, numLayers> a2Dilations96k { 1, 6, 14, 34, 82, 202, 478, 1, 6, 14, 34, 82,
                                                             202, 478, 1, 26, 1, 6, 14, 34, 82, 202, 478 };

// Float storage on 64-byte boundaries, so whole vectors of the work buffers
// never straddle a cache line.
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;

    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept {}

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { 64 })); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { 64 }); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept { return true; }
};

using FloatBuffer = std::vector<float, CacheLineAllocator<float>>;

// Samples the fast WaveNet computes at a time, whatever the block it is given:
// long enough that the per-layer work of a pass is small beside its
// multiply-adds, short enough that a pass's slice of every history ring stays
// in the core's caches. The rings and work buffers are sized by it and by the
// network's memory, never by the host's block.
inline constexpr int processingChunk = 48;
static_assert (processingChunk % widestKernelVectorSize == 0, "passes are whole vectors of every kernel set");

// History rings with a span below this shift their history instead of
// wrapping round, with this much room for passes behind the span (see
// HistoryRing).
inline constexpr int shiftingSpanLimit = 64;
inline constexpr int shiftingRoom = 2 * processingChunk;
static_assert (shiftingRoom - processingChunk > widestKernelVectorSize, "a shift moves its span back by more than a vector");

// The read-only part of one model: its weights, laid out for the kernels (see
// a2_fast_kernels.h). Built once per model file and shared by every model
// made from it.
template <int Channels>
struct A2FastWeights
{
    struct Layer
    {
        FloatBuffer conv; // [tap][in][out]
        FloatBuffer convBias;
        FloatBuffer mixin;
        FloatBuffer conv1x1; // [in][out]
        FloatBuffer bias1x1;
    };

    // Reads the whole weight list in the general WaveNet's order for this
    // shape; throws when it is too short or too long.
    explicit A2FastWeights (const std::vector<float>& weights);

    std::array<Layer, numLayers> layers;
    std::vector<float> rechannel;
    FloatBuffer head; // [tap][channel]
    float headBias = 0.0f;
    float headScale = 1.0f;

    // What a model of these weights settles to on silence: every history
    // holds one value per channel and the output one value. The first model
    // to warm up computes it; later ones take it over instead of computing
    // the same warm-up again. One per kernel set, as their rounding differs.
    struct SettledSilence
    {
        std::array<std::array<float, Channels>, numLayers> layerInputs {};
        std::array<float, Channels> headSums {};
        float output = 0.0f;
    };

    std::shared_ptr<const SettledSilence> findSettledSilence (bool avx2Kernels) const;
    void keepSettledSilence (bool avx2Kernels, std::shared_ptr<const SettledSilence> state) const;

private:
    mutable std::mutex settledMutex;
    mutable std::shared_ptr<const SettledSilence> settled[2];
};

// The fixed 23-layer WaveNet every embedded model uses, for 3 or 8 channels:
// one input, rechannel, 23 layers of dilated convolution plus input mixin,
// leaky ReLU and 1x1 on a residual stream, and a 16-tap head over the sum of
// all layers' activations. It computes the network the general WaveNet builds
// from the same document, with its own summation order, and stops computing
// once the input has been constant for longer than the network remembers.
// The residual stream lives in the layers' history rings: each layer writes
// its output straight into the next layer's ring, and all layers add their
// activations straight into the head's ring. Any block is computed in passes
// of at most processingChunk samples; each sample's arithmetic is the same
// however the stream is cut, so the output does not depend on the blocks.
template <int Channels>
class A2FastModel : public DSP
{
    static_assert (Channels == 3 || Channels == 8, "the fast WaveNet exists for 3 and 8 channels");

public:
    using Weights = A2FastWeights<Channels>;

    // Consumes the weights (they are released once read).
    A2FastModel (std::vector<float> weights, double sampleRate, const std::array<int, numLayers>& dilations);
    // Shares weights another model already read.
    A2FastModel (std::shared_ptr<const Weights> weights, double sampleRate, const std::array<int, numLayers>& dilations);

    // Reads a whole new weight list (see A2FastWeights); this model then
    // stops sharing the weights it had. Throws, keeping them, on a bad list.
    void loadWeights (const std::vector<float>& weights);
    const std::shared_ptr<const Weights>& getWeights() const { return weights; }

    // Runs silence through the model until it has settled, in whole blocks of
    // the max block size as every model does. When another model of the same
    // weights has already done so, the settled state is taken over from it:
    // the histories, the output and the constant-input count end exactly as
    // the computed warm-up leaves them.
    void warmUp() override;
    void process (float** inputs, float** outputs, int frames) override;
    int getWarmUpSamples() override { return warmUpSamples; }
    // Clears the history and the constant-input count. The buffers do not
    // depend on the size; they are made on the first call and reused.
    void setMaxBlockSize (int maxBlock) override;

    // Runs the kernels every x86-64 CPU has instead of the fused ones (AVX2,
    // or AVX-512 where the CPU has it), which are otherwise chosen whenever
    // the CPU has them; for comparing the two.
    void useBaselineKernels (bool shouldUseBaseline);
    // Runs the AVX2 kernels even where the CPU has AVX-512; for comparing the
    // two, which compute the same bits.
    void useAvx2InsteadOfAvx512 (bool shouldUseAvx2);
    // Whether the fused kernels run (AVX2 or AVX-512: they round alike).
    bool isUsingAvx2Kernels() const { return kernels != &baselineSet(); }
    bool isUsingAvx512Kernels() const { return kernels == &avx512Set(); }

    // Blocks the network has actually computed, the constant-input shortcut
    // aside; for diagnostics and tests.
    long getNetworkRunCount() const { return networkRuns; }
    // Floats of history and work memory this model holds (0 until sized).
    std::size_t getStateFloats() const;

private:
    struct HistoryRing
    {
        // Planar: channel c's ring starts at data + c * stride. A pass is
        // written contiguously from the write position and then committed.
        // A ring keeps its history in one of two ways, whichever copies less:
        //
        // Wrapping (long spans): size entries (the span plus a pass) followed
        // by a mirror of its first processingChunk entries and padding, so any
        // run of up to a pass of positions starting inside the ring reads, and
        // any pass is written, without wrapping. A pass that runs past the end
        // goes on into the mirror; committing it settles the ring and its
        // mirror (about two passes' worth of copying each time round).
        //
        // Shifting (short spans, below shiftingSpanLimit): the positions only
        // grow. When the next pass would not fit before the end of the
        // channel's memory (the span and shiftingRoom: as much as a wrapping
        // ring of that span holds), the last span entries move to the start
        // first and writing goes on behind them; that copies just the span,
        // once in about two passes, where a wrapping ring this short would go
        // round and copy its mirror nearly every pass. No read ever wraps.
        FloatBuffer data;
        int size = 0;
        long stride = 0;
        int span = 0;
        int writePosition = 0;
        int blockStart = 0; // write position of the last committed pass
        bool shifting = false;

        void reset (int span);
        // Where the next pass of `padded` entries (whole vectors) is written.
        float* startPass (int padded, void (*copy) (const float*, float*, int));
        void commit (int frames, void (*copy) (const float*, float*, int));
        int wrap (int position) const { return position < 0 ? position + size : position; }
        float newest (int channel) const { return data[static_cast<std::size_t> (channel * stride + wrap (writePosition - 1))]; }
        void fill (const std::array<float, Channels>& values);
    };

    struct Layer
    {
        int kernelSize = 0;
        int dilation = 0;
        HistoryRing ring;
    };

    static const KernelSet<Channels>& avx512Set();
    static const KernelSet<Channels>& avx2Set();
    void chooseKernels();
    static const KernelSet<Channels>& baselineSet();

    void setUpLayers (const std::array<int, numLayers>& dilations);
    void takeOverSettledSilence (const typename Weights::SettledSilence& state, int block, int blocks);
    typename Weights::SettledSilence captureSettledSilence (float output) const;
    void runNetwork (const float* input, float* output, int frames);
    void runPass (const float* input, float* output, int frames);

    std::shared_ptr<const Weights> weights;
    std::array<Layer, numLayers> layers;
    HistoryRing headRing;

    FloatBuffer inputCopy;
    FloatBuffer outputBuffer;

    int warmUpSamples = 0;
    const KernelSet<Channels>* kernels = nullptr;
    bool baselineAsked = false;
    bool avx2Asked = false;

    long networkRuns = 0;
    int stableCount = 0;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
};
extern template struct A2FastWeights<3>;
extern template struct A2FastWeights<8>;
extern template class A2FastModel<3>;
extern template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
