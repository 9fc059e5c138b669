#pragma once

// The inner loops of the fixed-shape fast WaveNet. Every signal here is
// planar: one run of floats per channel, so a vector register holds eight (or
// sixteen) consecutive samples of one channel and every weight, repeated across a
// register, serves several such vectors. Blocks are processed in whole
// vectors; the samples past the block's end are computed too and thrown away,
// which is why every buffer a kernel reads or writes leaves room for a vector
// beyond the block (the model keeps those extra slots harmless).

namespace nam::wavenet::a2_fast
{
// Samples per vector of the narrowest and of the widest kernel set. A block
// is padded to whole vectors of the set that runs it, and every buffer leaves
// room for a vector of the widest set beyond the block.
inline constexpr int kernelVectorSize = 8;
inline constexpr int widestKernelVectorSize = 16;

inline constexpr int maxKernelSize = 15;
inline constexpr int headTaps = 16;

// Every weight the kernels read is stored once and broadcast into a register
// as it is loaded (on AVX2 a load-port broadcast, no shuffle). A model's
// weights, read again by every pass, then take an eighth of the cache they
// would take stored eight times over; with several models playing, the
// weights of all of them stay close to the core.

// One layer of the stack for one block: dilated convolution from the layer's
// history ring, input mixin, leaky ReLU, the activations added into the head's
// ring and, unless the layer is the last, the layer's output (its input plus
// the 1x1) written straight into the next layer's ring. The block's own input
// is the newest tap of the layer's ring.
struct LayerKernelArgs
{
    const float* ring = nullptr;        // channel c's history starts at ring + c * ringStride
    long ringStride = 0;
    int tapStart[maxKernelSize] {};     // ring index of block sample 0 for each tap, oldest tap first
    const float* convWeights = nullptr; // [tap][in][out]
    const float* convBias = nullptr;    // [out]
    const float* mixin = nullptr;       // [out]
    const float* weights1x1 = nullptr;  // [in][out]
    const float* bias1x1 = nullptr;     // [out]
    const float* input = nullptr;       // the block's input samples
    float* output = nullptr;            // block sample 0 of channel c at output + c * outputStride; null for the last layer
    long outputStride = 0;
    float* headSum = nullptr;           // block sample 0 of channel c at headSum + c * headStride
    long headStride = 0;
};

// The 16-tap head over the ring of accumulated activations.
struct HeadKernelArgs
{
    const float* ring = nullptr;
    long ringStride = 0;
    int tapStart[headTaps] {};
    const float* weights = nullptr; // [tap][channel]
    float bias = 0.0f;
    float scale = 1.0f;
    float* output = nullptr;
};

template <int Channels>
struct KernelSet
{
    // Samples per vector: paddedFrames is the block length rounded up to a
    // whole number of them.
    int vectorSize;
    void (*layer6) (const LayerKernelArgs&, int paddedFrames);
    void (*layer15) (const LayerKernelArgs&, int paddedFrames);
    void (*head) (const HeadKernelArgs&, int paddedFrames);
    // Copies count floats within a history ring, to or from its mirror or a
    // shifted span (short runs, a few per pass: a library call would cost
    // more than the copy).
    void (*copy) (const float* from, float* to, int count);
};

// AVX-512 kernels: only valid on a CPU that has AVX-512 (and so AVX2 and
// FMA). They compute the AVX2 kernels' bits, sixteen samples to a vector.
const KernelSet<3>& avx512Kernels3();
const KernelSet<8>& avx512Kernels8();
// AVX2 and FMA kernels: only valid on a CPU that has both.
const KernelSet<3>& avx2Kernels3();
const KernelSet<8>& avx2Kernels8();
// Kernels for any x86-64 CPU (SSE2).
const KernelSet<3>& baselineKernels3();
const KernelSet<8>& baselineKernels8();
} // namespace nam::wavenet::a2_fast
