#pragma once

namespace velmor::portable
{
// out[i] = portable::tanh (in[i]) for n floats, the same bits, four at a
// time in double-precision vectors (AVX2 where the processor has it, SSE2
// otherwise). in and out may be the same array.
void tanhBlock (const float* in, float* out, int n) noexcept;

// Whether tanhBlock runs its AVX2 build on this processor.
bool tanhBlockUsesAvx2() noexcept;

namespace detail
{
    // Each instruction set's build: whole groups of four from the start;
    // they return how many they did. The AVX2 one only where the processor
    // has AVX2.
    int tanhBlockBaseline (const float* in, float* out, int n) noexcept;
    int tanhBlockAvx2 (const float* in, float* out, int n) noexcept;
} // namespace detail
} // namespace velmor::portable
