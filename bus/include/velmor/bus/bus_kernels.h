#pragma once

namespace velmor::bus
{
struct ShaperParams;

// The inner loops of the mix bus's FFT convolution, of its oversampler's
// half-band filters and of its character shaper, built once per instruction set and chosen at run time:
// AVX2 where the processor has it, SSE2 otherwise. Each build does the same
// operations in the same order on every sample (no multiply-add fused by the
// compiler), so both give the same bits.
struct BusKernels
{
    // The complex FFT of half points (a power of two, at least 8) in place,
    // natural order in, bit-reversed order out: radix-2 decimation in
    // frequency down to groups of four with one twiddle table per stage
    // (stage lengths half, half/2, ..., 8, laid end to end: cosines and sines
    // of -2 pi j / length, j < length / 2), then the last two stages together.
    void (*complexFft) (float* re, float* im, int half, const float* stageCos, const float* stageSin) noexcept;

    // The real spectrum X (bins 0..half) of 2 half samples from the complex
    // spectrum Z (natural order) of the even samples as real parts and the odd
    // ones as imaginary parts; splitCos/splitSin: cos and sin of
    // -2 pi k / (2 half), k < half.
    void (*realSpectrum) (const float* zr, const float* zi, int half, const float* splitCos, const float* splitSin,
                          float* real, float* imaginary) noexcept;

    // The way back: the conjugated Z whose forward transform is the inverse.
    void (*halfSpectrum) (const float* real, const float* imaginary, int half, const float* splitCos, const float* splitSin,
                          float* zr, float* zi) noexcept;

    // Adds the product of two split spectra (stride real parts, then the
    // imaginary parts) to an accumulator over bins bins, the real part as
    // (acc + ar br) - ai bi and the imaginary part as (acc + ar bi) + ai br.
    void (*spectrumMultiplyAdd) (const float* a, const float* b, float* accumulator, int bins, int stride) noexcept;

    // One polyphase branch of a symmetric half-band filter:
    // out[l] = sum over m < tapCount of (x[l + m] + x[l + span - m]) * taps[m],
    // each sum accumulated from m = 0 upwards, for whole groups of outputs
    // from the start; returns how many it wrote (the caller finishes the rest
    // with the same sum one by one).
    int (*pairSums) (const float* x, int span, const float* taps, int tapCount, int count, float* out) noexcept;

    // The character shaper's steps without state over n samples
    // (character_shaper_steps.h); breathe holds each sample's breathe gain,
    // or is null for a gain of 1 throughout. The input sanitised in place
    // and the curve's argument written to curve:
    void (*shaperCurveArguments) (float* x, float* curve, int n, const ShaperParams& params, const float* breathe) noexcept;
    // the curve's tanh turned into its output, in place:
    void (*shaperCurveOutputs) (float* curve, int n, const ShaperParams& params, const float* breathe) noexcept;
    // and the shaped samples into x from the curve outputs, slewed curve and transient differences.
    void (*shaperMix) (float* x, const float* curve, const float* slewed, const float* difference, int n,
                       const ShaperParams& params) noexcept;
};

// The build this processor runs (asked once per process).
const BusKernels& busKernels() noexcept;

namespace detail
{
    // Each instruction set's build; the AVX2 one only where the processor has AVX2.
    extern const BusKernels busKernelsBaseline;
    extern const BusKernels busKernelsAvx2;
} // namespace detail
} // namespace velmor::bus
