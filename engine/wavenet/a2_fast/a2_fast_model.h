#pragma once

#include "../../dsp.h"
#include "a2_fast_kernels.h"

#include <array>
#include <cstddef>
#include <new>
#include <vector>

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

// The fixed 23-layer WaveNet every embedded model uses, for 3 or 8 channels:
// one input, rechannel, 23 layers of dilated convolution plus input mixin,
// leaky ReLU and 1x1 on a residual stream, and a 16-tap head over the sum of
// all layers' activations. It computes the network the general WaveNet builds
// from the same document, with its own summation order, and stops computing
// once the input has been constant for longer than the network remembers.
// The residual stream lives in the layers' history rings: each layer writes
// its output straight into the next layer's ring, and all layers add their
// activations straight into the head's ring.
template <int Channels>
class A2FastModel : public DSP
{
    static_assert (Channels == 3 || Channels == 8, "the fast WaveNet exists for 3 and 8 channels");

public:
    // Consumes the weights (they are released once read).
    A2FastModel (std::vector<float> weights, double sampleRate, const std::array<int, numLayers>& dilations);

    // Reads the whole weight list in the general WaveNet's order for this
    // shape; throws when it is too short or too long.
    void loadWeights (const std::vector<float>& weights);

    void process (float** inputs, float** outputs, int frames) override;
    int getWarmUpSamples() override { return warmUpSamples; }
    void setMaxBlockSize (int maxBlock) override;

    // Runs the kernels every x86-64 CPU has instead of the AVX2 ones, which
    // are otherwise chosen whenever the CPU has them; for comparing the two.
    void useBaselineKernels (bool shouldUseBaseline);
    bool isUsingAvx2Kernels() const { return kernels != &baselineSet(); }

    // Blocks the network has actually computed, the constant-input shortcut
    // aside; for diagnostics and tests.
    long getNetworkRunCount() const { return networkRuns; }

private:
    struct HistoryRing
    {
        // Planar: channel c's ring starts at data + c * stride. Each holds
        // size entries (a power of two) followed by a mirror of its first
        // entries and padding, so any run of up to a block of positions
        // starting inside the ring reads, and any block is written, without
        // wrapping. A block is written contiguously from the write position
        // (running into the mirror when it passes the end) and then
        // committed, which settles the ring and its mirror.
        FloatBuffer data;
        int size = 0;
        long stride = 0;
        int span = 0;
        int mirrored = 0;
        int writePosition = 0;
        int blockStart = 0; // write position of the last committed block

        void reset (int span, int maxBlock);
        float* writePointer() { return data.data() + writePosition; }
        void commit (int frames);
    };

    // Splatted for the kernels (see a2_fast_kernels.h).
    struct LayerWeights
    {
        FloatBuffer conv; // [tap][in][out]
        FloatBuffer convBias;
        FloatBuffer mixin;
        FloatBuffer conv1x1; // [in][out]
        FloatBuffer bias1x1;
    };

    struct Layer
    {
        int kernelSize = 0;
        int dilation = 0;
        LayerWeights weights;
        HistoryRing ring;
    };

    static const KernelSet<Channels>& avx2Set();
    static const KernelSet<Channels>& baselineSet();

    void runNetwork (const float* input, float* output, int frames);

    std::array<Layer, numLayers> layers;
    std::vector<float> rechannel;
    FloatBuffer headWeights; // splatted, [tap][channel]
    float headBias = 0.0f;
    float headScale = 1.0f;
    HistoryRing headRing;

    FloatBuffer inputCopy;
    FloatBuffer outputBuffer;

    int warmUpSamples = 0;
    const KernelSet<Channels>* kernels = nullptr;

    long networkRuns = 0;
    int stableCount = 0;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
};

extern template class A2FastModel<3>;
extern template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
