#include "velmor/common/portable_math.h"
#include "velmor/common/portable_tanh_block.h"
#include "support/processor_features.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The block form of the portable tanh stands in for the scalar function on
// the mix bus's audio path, so it must give the scalar function's bits for
// every input, in both builds, with or without the host's flush-to-zero.
namespace
{
using namespace velmor;

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::uint32_t toBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// A run of consecutive floats on both sides of a point, with both signs.
void addRun (std::vector<float>& inputs, float centre, int each)
{
    const std::uint32_t middle = toBits (std::fabs (centre));
    for (std::uint32_t bits = middle > static_cast<std::uint32_t> (each) ? middle - each : 0; bits <= middle + each; ++bits)
    {
        inputs.push_back (fromBits (bits));
        inputs.push_back (-fromBits (bits));
    }
}

std::vector<float> testInputs()
{
    std::vector<float> inputs;

    // The whole range of bit patterns (both signs, NaNs and infinities
    // included) at a stride that is prime, so every exponent meets many
    // mantissas.
    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 4093)
        inputs.push_back (fromBits (static_cast<std::uint32_t> (bits)));

    // Where the steps change: subnormals up from 0, the smallest normal,
    // where the reduction's k steps up ((k - 1/2) ln 2 / 2), and the edge
    // beyond which tanh is 1.
    addRun (inputs, 0.0f, 3000);
    addRun (inputs, std::numeric_limits<float>::min(), 2000);
    for (int k = 1; k <= 28; ++k)
        addRun (inputs, static_cast<float> ((k - 0.5) * 0.34657359027997264), 500);
    addRun (inputs, 9.5f, 2000);

    const float infinity = std::numeric_limits<float>::infinity();
    for (const float edge : { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-30f, 1.0e-3f, 0.5f, 3.0f,
                              1.0e6f, std::numeric_limits<float>::max(), infinity })
    {
        inputs.push_back (edge);
        inputs.push_back (-edge);
    }
    inputs.push_back (std::numeric_limits<float>::quiet_NaN());
    inputs.push_back (-std::numeric_limits<float>::quiet_NaN());
    inputs.push_back (std::numeric_limits<float>::signaling_NaN());
    inputs.push_back (fromBits (0x7fc12345u)); // a NaN with a payload

    // An odd length, so the block form's last few go the scalar way.
    if (inputs.size() % 4 == 0)
        inputs.push_back (0.25f);
    return inputs;
}

// The processor's rounding controls for the scope: plain IEEE, or flush to
// zero with denormal inputs read as zero (as hosts run their audio).
class ScopedFloatingPointMode
{
public:
    explicit ScopedFloatingPointMode (bool flushDenormals) : saved (_mm_getcsr())
    {
        constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x0040;
        const unsigned cleared = saved & ~(flushToZero | denormalsAreZero);
        _mm_setcsr (flushDenormals ? cleared | flushToZero | denormalsAreZero : cleared);
    }
    ~ScopedFloatingPointMode() { _mm_setcsr (saved); }

private:
    unsigned saved;
};

struct Build
{
    const char* name;
    void (*run) (const float* in, float* out, int n);
    bool needsAvx2;
};

// Each build over the whole array; the builds of one instruction set leave
// the last few (fewer than four) to the scalar function.
const Build builds[] = {
    { "dispatched", [] (const float* in, float* out, int n) { portable::tanhBlock (in, out, n); }, false },
    { "dispatched in place", [] (const float* in, float* out, int n) {
         std::memcpy (out, in, static_cast<size_t> (n) * sizeof (float));
         portable::tanhBlock (out, out, n);
     }, false },
    { "baseline", [] (const float* in, float* out, int n) {
         for (int i = portable::detail::tanhBlockBaseline (in, out, n); i < n; ++i)
             out[i] = portable::tanh (in[i]);
     }, false },
    { "AVX2", [] (const float* in, float* out, int n) {
         for (int i = portable::detail::tanhBlockAvx2 (in, out, n); i < n; ++i)
             out[i] = portable::tanh (in[i]);
     }, true },
};

TEST (PortableTanhBlock, GivesTheScalarFunctionsBitsForEveryInput)
{
    const auto inputs = testInputs();
    const int n = static_cast<int> (inputs.size());
    std::vector<float> expected (inputs.size()), actual (inputs.size());

    for (const bool flushDenormals : { false, true })
    {
        const ScopedFloatingPointMode mode (flushDenormals);

        for (size_t i = 0; i < inputs.size(); ++i)
            expected[i] = portable::tanh (inputs[i]);

        for (const auto& build : builds)
        {
            if (build.needsAvx2 && ! velmor::test::processorRunsAvx2AndFma())
                continue;

            SCOPED_TRACE (std::string (build.name) + (flushDenormals ? ", flush to zero" : ", IEEE"));
            std::fill (actual.begin(), actual.end(), 0.5f);
            build.run (inputs.data(), actual.data(), n);

            int different = 0;
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                if (toBits (actual[i]) == toBits (expected[i]))
                    continue;
                if (++different <= 5)
                    ADD_FAILURE() << "tanh (" << inputs[i] << ", bits 0x" << std::hex << toBits (inputs[i]) << ") = 0x"
                                  << toBits (actual[i]) << ", the scalar function gives 0x" << toBits (expected[i]);
            }
            EXPECT_EQ (different, 0);
        }
    }
}

// The build is chosen at run time: AVX2 exactly where this processor and its
// operating system run it.
TEST (PortableTanhBlock, RunsTheBuildThisProcessorSupports)
{
    EXPECT_EQ (portable::tanhBlockUsesAvx2(), velmor::test::processorRunsAvx2AndFma());
}
} // namespace
