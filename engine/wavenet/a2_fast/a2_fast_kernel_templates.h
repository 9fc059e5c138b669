#pragma once

// The kernels of the fixed-shape fast WaveNet, written once over a vector
// back-end (velmor/common/simd/float8.h, float16.h): a vector holds S::lanes
// consecutive samples of one channel. Each instruction set's
// source (a2_fast_kernels_*.cpp) instantiates A2Kernels with a back-end that
// adds:
//   tileVectors3, tileVectors8           vectors per tile: as many time steps
//                                        as the register file can accumulate
//   hasConvStep4x3, convStep4x3          optionally, hand-scheduled steps of
//   hasConvStep3x4, convStep3x4          four outputs by three vectors and
//                                        three outputs by four
// Loops over registers (tile vectors, outputs, input channels) are unrolled
// completely, so every accumulator index is a constant and the accumulators
// stay in registers. Only the sources include this header.

#include "a2_fast_kernels.h"

#include "velmor/common/simd/float8.h"
#include "velmor/common/simd/unroll.h"

namespace nam::wavenet::a2_fast
{
inline namespace VELMOR_SIMD_TARGET
{
template <typename S>
struct A2Kernels
{
    VELMOR_SIMD_OPERATIONS (S);

    // The index-th weight of a weight array, in every lane.
    static V weight (const float* weights, int index) noexcept
    {
        return broadcast (weights + index);
    }

    template <int Channels>
    static constexpr int outputsPerPass()
    {
        // Eight outputs times several vectors of time would not fit the
        // register file, so the eight-channel layer accumulates half its
        // outputs at a time and reads its inputs twice; the loads stay cheap
        // next to the multiply-adds they feed.
        return Channels == 8 ? 4 : Channels;
    }

    template <int Channels>
    static constexpr int tileVectors()
    {
        return Channels == 8 ? S::tileVectors8 : S::tileVectors3;
    }

    // One tile of TV vectors starting at block sample t.
    template <int Channels, int KernelSize, int TV>
    static void layerTile (const LayerKernelArgs& args, int t) noexcept
    {
        constexpr int C = Channels;
        constexpr int G = outputsPerPass<C>();
        constexpr int W = S::lanes;

        alignas (32) float activations[C][TV * W];
        const V slope = splat (0.01f);

        VELMOR_UNROLL (2)
        for (int pass = 0; pass < C / G; ++pass)
        {
            const int group = pass * G;
            V acc[G][TV];

            {
                V in[TV];
                VELMOR_UNROLL (8)
                for (int v = 0; v < TV; ++v)
                    in[v] = load (args.input + t + v * W);
                VELMOR_UNROLL (8)
                for (int o = 0; o < G; ++o)
                {
                    const V bias = weight (args.convBias, group + o);
                    const V mix = weight (args.mixin, group + o);
                    VELMOR_UNROLL (8)
                    for (int v = 0; v < TV; ++v)
                        acc[o][v] = multiplyAdd (mix, in[v], bias);
                }
            }

            for (int m = 0; m < KernelSize; ++m)
            {
                const float* source = args.ring + args.tapStart[m] + t;
                const float* weights = args.convWeights + m * C * C + group;

                VELMOR_UNROLL (8)
                for (int i = 0; i < C; ++i)
                {
                    const float* history = source + i * args.ringStride;
                    const float* w = weights + i * C;

                    if constexpr (G == 4 && TV == 3 && S::hasConvStep4x3)
                    {
                        S::convStep4x3 (acc, history, w);
                    }
                    else if constexpr (G == 3 && TV == 4 && S::hasConvStep3x4)
                    {
                        S::convStep3x4 (acc, history, w);
                    }
                    else if constexpr (G * TV + TV + 1 <= S::registers)
                    {
                        // Inputs held, weights streamed.
                        V x[TV];
                        VELMOR_UNROLL (8)
                        for (int v = 0; v < TV; ++v)
                            x[v] = load (history + v * W);
                        VELMOR_UNROLL (8)
                        for (int o = 0; o < G; ++o)
                        {
                            const V wo = weight (w, o);
                            VELMOR_UNROLL (8)
                            for (int v = 0; v < TV; ++v)
                                acc[o][v] = multiplyAdd (wo, x[v], acc[o][v]);
                        }
                    }
                    else
                    {
                        // Weights held, inputs streamed.
                        V wo[G];
                        VELMOR_UNROLL (8)
                        for (int o = 0; o < G; ++o)
                            wo[o] = weight (w, o);
                        VELMOR_UNROLL (8)
                        for (int v = 0; v < TV; ++v)
                        {
                            const V x = load (history + v * W);
                            VELMOR_UNROLL (8)
                            for (int o = 0; o < G; ++o)
                                acc[o][v] = multiplyAdd (wo[o], x, acc[o][v]);
                        }
                    }
                }
            }

            VELMOR_UNROLL (8)
            for (int o = 0; o < G; ++o)
            {
                float* headSum = args.headSum + (group + o) * args.headStride + t;
                VELMOR_UNROLL (8)
                for (int v = 0; v < TV; ++v)
                {
                    // Leaky ReLU: the larger of z and 0.01 z is z for z >= 0 and 0.01 z below.
                    const V z = acc[o][v];
                    const V a = maximum (z, mul (z, slope));
                    store (activations[group + o] + v * W, a);
                    store (headSum + v * W, add (load (headSum + v * W), a));
                }
            }
        }

        if (args.output == nullptr)
            return;

        const float* residualIn = args.ring + args.tapStart[KernelSize - 1] + t;

        VELMOR_UNROLL (2)
        for (int pass = 0; pass < C / G; ++pass)
        {
            const int group = pass * G;
            V acc[G][TV];
            VELMOR_UNROLL (8)
            for (int o = 0; o < G; ++o)
            {
                const V bias = weight (args.bias1x1, group + o);
                const float* residual = residualIn + (group + o) * args.ringStride;
                VELMOR_UNROLL (8)
                for (int v = 0; v < TV; ++v)
                    acc[o][v] = add (load (residual + v * W), bias);
            }

            VELMOR_UNROLL (8)
            for (int i = 0; i < C; ++i)
            {
                const float* w = args.weights1x1 + i * C + group;
                if constexpr (G == 4 && TV == 3 && S::hasConvStep4x3)
                {
                    S::convStep4x3 (acc, activations[i], w);
                }
                else if constexpr (G == 3 && TV == 4 && S::hasConvStep3x4)
                {
                    S::convStep3x4 (acc, activations[i], w);
                }
                else
                {
                    V a[TV];
                    VELMOR_UNROLL (8)
                    for (int v = 0; v < TV; ++v)
                        a[v] = load (activations[i] + v * W);
                    VELMOR_UNROLL (8)
                    for (int o = 0; o < G; ++o)
                    {
                        const V wo = weight (w, o);
                        VELMOR_UNROLL (8)
                        for (int v = 0; v < TV; ++v)
                            acc[o][v] = multiplyAdd (wo, a[v], acc[o][v]);
                    }
                }
            }

            VELMOR_UNROLL (8)
            for (int o = 0; o < G; ++o)
            {
                float* output = args.output + (group + o) * args.outputStride + t;
                VELMOR_UNROLL (8)
                for (int v = 0; v < TV; ++v)
                    store (output + v * W, acc[o][v]);
            }
        }
    }

    // Whole tiles first, then one shorter tile for the vectors left over.
    template <int Channels, int KernelSize, int TV>
    static void layerRemainder (const LayerKernelArgs& args, int t, int vectorsLeft) noexcept
    {
        if constexpr (TV > 0)
        {
            if (vectorsLeft == TV)
                layerTile<Channels, KernelSize, TV> (args, t);
            else
                layerRemainder<Channels, KernelSize, TV - 1> (args, t, vectorsLeft);
        }
    }

    template <int Channels, int KernelSize>
    static void layerBlock (const LayerKernelArgs& args, int paddedFrames)
    {
        constexpr int TV = tileVectors<Channels>();
        constexpr int step = TV * S::lanes;
        int t = 0;
        for (; t + step <= paddedFrames; t += step)
            layerTile<Channels, KernelSize, TV> (args, t);
        layerRemainder<Channels, KernelSize, TV - 1> (args, t, (paddedFrames - t) / S::lanes);
    }

    // The head: two partial sums over the taps per vector (even and odd
    // taps), so the dependent multiply-add chains are short enough to keep
    // both pipes busy.
    template <int Channels, int TV>
    static void headTile (const HeadKernelArgs& args, int t) noexcept
    {
        constexpr int W = S::lanes;
        V acc[2][TV];
        VELMOR_UNROLL (8)
        for (int v = 0; v < TV; ++v)
        {
            acc[0][v] = splat (0.0f);
            acc[1][v] = splat (0.0f);
        }

        for (int pair = 0; pair < headTaps; pair += 2)
        {
            VELMOR_UNROLL (2)
            for (int parity = 0; parity < 2; ++parity)
            {
                const int m = pair + parity;
                const float* source = args.ring + args.tapStart[m] + t;
                VELMOR_UNROLL (8)
                for (int ch = 0; ch < Channels; ++ch)
                {
                    const V w = weight (args.weights, m * Channels + ch);
                    VELMOR_UNROLL (8)
                    for (int v = 0; v < TV; ++v)
                    {
                        acc[parity][v] = multiplyAdd (w, load (source + ch * args.ringStride + v * W), acc[parity][v]);
                    }
                }
            }
        }

        const V bias = splat (args.bias);
        const V scale = splat (args.scale);
        VELMOR_UNROLL (8)
        for (int v = 0; v < TV; ++v)
            store (args.output + t + v * W, mul (add (add (acc[0][v], acc[1][v]), bias), scale));
    }

    template <int Channels>
    static void headBlock (const HeadKernelArgs& args, int paddedFrames)
    {
        constexpr int W = S::lanes;
        int t = 0;
        for (; t + 4 * W <= paddedFrames; t += 4 * W)
            headTile<Channels, 4> (args, t);
        for (; t < paddedFrames; t += W)
            headTile<Channels, 1> (args, t);
    }

    static void copy (const float* from, float* to, int count)
    {
        int i = 0;
        for (; i + S::lanes <= count; i += S::lanes)
            store (to + i, load (from + i));
        for (; i < count; ++i)
            to[i] = from[i];
    }

    static const KernelSet<3>& kernels3()
    {
        static const KernelSet<3> set { S::lanes, &layerBlock<3, 6>, &layerBlock<3, 15>, &headBlock<3>, &copy };
        return set;
    }

    static const KernelSet<8>& kernels8()
    {
        static const KernelSet<8> set { S::lanes, &layerBlock<8, 6>, &layerBlock<8, 15>, &headBlock<8>, &copy };
        return set;
    }
};

// Back-ends without hand-scheduled steps.
struct NoHandScheduledSteps
{
    static constexpr bool hasConvStep4x3 = false;
    static constexpr bool hasConvStep3x4 = false;
    template <typename V>
    static void convStep4x3 (V (&)[4][3], const float*, const float*) noexcept {}
    template <typename V>
    static void convStep3x4 (V (&)[3][4], const float*, const float*) noexcept {}
};
} // namespace VELMOR_SIMD_TARGET
} // namespace nam::wavenet::a2_fast
