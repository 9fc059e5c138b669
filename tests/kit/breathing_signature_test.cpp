/*
 * Tests BreathingSignature. It reads reduced-motion and preview switches through an injected
 * environment lookup. step takes a signal level and a clock time, advances the breath schedule and
 * reports whether a repaint is due. getBreathValues gives envelope, depth and progress at a time.
 * paint composites base, emphasis, glow and a moving shine band over the signature's alpha. Every
 * test passes explicit times and its own variable map, so schedules and frames are deterministic.
 */
#include "velmor/kit/widgets/breathing_signature.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using velmor::BreathingSignature;

/** A fixed environment: only the variables given are set. */
BreathingSignature::EnvironmentLookup environment (std::map<std::string, std::string> variables)
{
    // The map is moved into the lambda, so the returned c_str pointers stay valid as long as the
    // lookup object lives.
    return [variables = std::move (variables)] (const char* name) -> const char*
    {
        const auto found = variables.find (name);
        // An unset variable reads as null. This differs from a set but empty value, which the
        // cases with "" cover.
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

struct EnvironmentCase
{
    std::map<std::string, std::string> variables;
    bool reduceMotion;
    bool preview;
};

class SignatureEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P (SignatureEnvironment, SwitchesMotionFromTheVariables)
{
    const BreathingSignature signature (0.0, environment (GetParam().variables));
    EXPECT_EQ (signature.isReduceMotion(), GetParam().reduceMotion);
    EXPECT_EQ (signature.isPreview(), GetParam().preview);
}

// A switch turns on only for a value that reads as a non-zero integer: "-2" counts, but "yes", "0"
// and "" do not.
INSTANTIATE_TEST_SUITE_P (
    Variables, SignatureEnvironment,
    ::testing::Values (EnvironmentCase { {}, false, false },
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "1" } }, true, false },
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "0" } }, false, false },
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "" } }, false, false },
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "yes" } }, false, false }, // atoi reads 0
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "-2" } }, true, false },
                       EnvironmentCase { { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" } }, false, true },
                       EnvironmentCase { { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "0" } }, false, false },
                       EnvironmentCase { { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "" } }, false, false },
                       EnvironmentCase { { { "VELMOR_REDUCE_MOTION", "1" }, { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" } }, true, true }));

TEST (BreathingSignature, FirstThreeIntervalsFollowTheFixedSeed)
{
    // Intervals after each breath: 18000 + 17000 * seed / 2^32, seed stepped
    // by the LCG 1664525 x + 1013904223 from 12237852.
    struct Step { std::uint32_t seed; double interval; };
    // Each interval follows the formula above. For example, 18000 + 17000 × 194619595 / 2^32 ≈
    // 18770.33 ms.
    const Step expected[] = { { 194619595u, 18770.327894715592 },
                              { 2286970798u, 27052.107009571046 },
                              { 1372687157u, 23433.261783095077 } };

    // Constructed at 1000 ms, the first breath is due 6 s later, at 7000.
    BreathingSignature signature (1000.0, environment ({}));
    EXPECT_DOUBLE_EQ (signature.getNextBreathDueMs(), 7000.0);
    EXPECT_EQ (signature.getSeed(), 12237852u);

    EXPECT_FALSE (signature.step (1.0f, 6999.0));
    EXPECT_TRUE (signature.step (1.0f, 7000.0)); // the first breath, 6 s after construction
    double start = 7000.0;

    for (const auto& e : expected)
    {
        ASSERT_TRUE (signature.isBreathing());
        // A breath lasts 2.4 s. step returns true all through it and once more when it ends, so
        // the last frame gets repainted.
        EXPECT_TRUE (signature.step (1.0f, start + 2400.0)); // still running at exactly 2.4 s
        EXPECT_TRUE (signature.step (1.0f, start + 2401.0)); // ends: one more repaint
        EXPECT_FALSE (signature.isBreathing());
        EXPECT_EQ (signature.getSeed(), e.seed);
        // The next breath is timed from the step that saw the end (start + 2401 ms), not from the
        // breath's start.
        EXPECT_NEAR (signature.getNextBreathDueMs(), start + 2401.0 + e.interval, 1e-6);

        start = signature.getNextBreathDueMs();
        EXPECT_FALSE (signature.step (1.0f, start - 1.0));
        EXPECT_TRUE (signature.step (1.0f, start));
        EXPECT_DOUBLE_EQ (signature.getBreathStartMs(), start);
    }
}

TEST (BreathingSignature, QuietSignalPostponesByFourSeconds)
{
    BreathingSignature signature (0.0, environment ({}));
    // Level 0.02 counts as quiet: instead of starting at 6000, the breath moves to 10000. Louder
    // input before then does not pull it earlier, but at 10000 a level of 0.025 is enough.
    EXPECT_FALSE (signature.step (0.02f, 6000.0));
    EXPECT_DOUBLE_EQ (signature.getNextBreathDueMs(), 10000.0);
    EXPECT_FALSE (signature.step (0.5f, 9999.0));
    EXPECT_TRUE (signature.step (0.025f, 10000.0));
    EXPECT_TRUE (signature.isBreathing());
}

TEST (BreathingSignature, LevelIsClampedAndDrivesTheGlowDepth)
{
    BreathingSignature signature (0.0, environment ({}));
    // Level 4 is held to 1. Halfway through the 2400 ms breath, the envelope peaks at 1 and
    // progress is 0.5.
    signature.step (4.0f, 6000.0);
    EXPECT_FLOAT_EQ (signature.getLevel(), 1.0f);

    const auto mid = signature.getBreathValues (6000.0 + 1200.0);
    EXPECT_NEAR (mid.envelope, 1.0f, 1e-6f);
    EXPECT_NEAR (mid.progress, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (mid.depth, 1.0f);

    // A later level of -1 is held to 0, and the running breath keeps its envelope shape: 600 ms
    // in, it is 0.5.
    signature.step (-1.0f, 6100.0);
    EXPECT_FLOAT_EQ (signature.getLevel(), 0.0f);
    EXPECT_NEAR (signature.getBreathValues (6000.0 + 600.0).envelope, 0.5f, 1e-6f);
}

TEST (BreathingSignature, ReducedMotionNeverBreathes)
{
    BreathingSignature signature (0.0, environment ({ { "VELMOR_REDUCE_MOTION", "1" } }));
    // Two minutes at about 30 steps a second never ask for a repaint.
    for (double t = 0.0; t < 120000.0; t += 33.0)
        ASSERT_FALSE (signature.step (1.0f, t));
    EXPECT_FALSE (signature.isBreathing());
    EXPECT_FLOAT_EQ (signature.getBreathValues (60000.0).envelope, 0.0f);
}

TEST (BreathingSignature, PreviewShowsOneFixedFrame)
{
    BreathingSignature signature (0.0, environment ({ { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" } }));
    // The preview never schedules a breath, and its values are the same at every time.
    EXPECT_FALSE (signature.step (0.0f, 50000.0));

    for (double t : { 0.0, 7000.0, 123456.0 })
    {
        const auto v = signature.getBreathValues (t);
        EXPECT_FLOAT_EQ (v.envelope, 0.74f);
        EXPECT_FLOAT_EQ (v.depth, 0.82f);
        EXPECT_FLOAT_EQ (v.progress, 0.765f);
    }
}

/** Paints a signature made of a solid square onto black and returns the centre pixel. */
juce::Colour paintedCentre (BreathingSignature& signature, float emphasis, double now)
{
    juce::Image shape (juce::Image::ARGB, 40, 40, true);
    // The square is opaque everywhere, so the centre pixel carries every layer.
    shape.clear (shape.getBounds(), juce::Colour (0xff123456)); // colour is ignored, alpha kept
    signature.setImage (shape);

    // The RGB canvas starts black, so the pixel is the composite alone.
    juce::Image canvas (juce::Image::RGB, 40, 40, true);
    juce::Graphics g (canvas);
    signature.paint (g, { 0.0f, 0.0f, 40.0f, 40.0f }, emphasis, now);
    return canvas.getPixelAt (20, 20);
}

TEST (BreathingSignature, SilhouettesTakeOnlyTheAlpha)
{
    BreathingSignature signature (0.0, environment ({}));
    juce::Image shape (juce::Image::ARGB, 8, 8, true);
    // Alpha 128 survives into the turquoise layer. Opaque pixels take each layer's fixed colour,
    // and a pixel never set stays clear.
    shape.setPixelAt (2, 2, juce::Colour ((juce::uint8) 10, 200, 30, (juce::uint8) 128));
    shape.setPixelAt (5, 5, juce::Colour (0xff0a1e3c));
    signature.setImage (shape);
    EXPECT_EQ (signature.getTurquoiseImage().getPixelAt (2, 2).getAlpha(), 128);
    EXPECT_EQ (signature.getBaseImage().getPixelAt (5, 5), juce::Colour (0xffe8e4d9));
    EXPECT_EQ (signature.getWarmImage().getPixelAt (5, 5), juce::Colour (0xfffff8e8));
    EXPECT_EQ (signature.getGoldImage().getPixelAt (3, 3).getAlpha(), 0);

    BreathingSignature untouched (0.0, environment ({}));
    // An invalid image leaves the layers invalid too.
    untouched.setImage ({});
    EXPECT_FALSE (untouched.getBaseImage().isValid());
}

TEST (BreathingSignature, EmphasisTintsEvenWithMotionOff)
{
    BreathingSignature plain (0.0, environment ({ { "VELMOR_REDUCE_MOTION", "1" } }));
    BreathingSignature emphasised (0.0, environment ({ { "VELMOR_REDUCE_MOTION", "1" } }));
    const auto a = paintedCentre (plain, 0.0f, 0.0);
    const auto b = paintedCentre (emphasised, 1.0f, 0.0);

    // Ivory at 0.86 over black, then turquoise at 0.44 and gold at 0.18 over it.
    EXPECT_NEAR (a.getRed(), 200, 2);
    // Turquoise has far less red than the ivory below it, so emphasis lowers red. Green may drop
    // only by rounding.
    EXPECT_LT (b.getRed(), a.getRed());
    EXPECT_GE (b.getGreen(), a.getGreen() - 2);
}

/** One painted frame: which breath values and band membership the pixel
    should show (e glow envelope, d level depth, in the shine band or not). */
struct FrameCase
{
    const char* what;
    std::map<std::string, std::string> variables;
    float breathLevel;     // below 0: no breath is started
    double sinceBreathMs;  // paint time after the breath start
    float emphasis;
    int x, y;              // pixel of the 100 x 40 area
    // e and d are the expected envelope and depth, fed to expectedFrame rather than read back from
    // the signature.
    float e, d;
    bool inBand;
};

void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.what; }

/** Expected colour: the layers composited over black, each alpha round(255 v). */
juce::Colour expectedFrame (const FrameCase& c)
{
    float rgb[3] = { 0.0f, 0.0f, 0.0f };
    // A source-over blend, with the opacity rounded to 8 bits as a layer's alpha is, so that the
    // expected and painted colours quantise alike.
    auto over = [&] (juce::uint32 argb, float opacity)
    {
        const float a = (float) juce::jlimit (0, 255, juce::roundToInt (255.0f * opacity)) / 255.0f;
        const juce::Colour colour (argb);
        const float src[3] = { (float) colour.getRed(), (float) colour.getGreen(), (float) colour.getBlue() };
        for (int i = 0; i < 3; ++i)
            rgb[i] = src[i] * a + rgb[i] * (1.0f - a);
    };

    // Emphasis above 1 counts as 1, as the "emphasis above 1" case expects.
    const float emphasis = juce::jlimit (0.0f, 1.0f, c.emphasis);
    over (0xffe8e4d9, 0.86f);
    if (emphasis > 0.001f)
    {
        over (0xff4aded8, 0.44f * emphasis);
        over (0xffeeb770, 0.18f * emphasis);
    }
    if (c.e > 0.001f)
    {
        // Glow runs from 0.62 to 1.0 with depth, times the envelope. At d 0.16 and e 1 it is
        // 0.6808. The whole signature takes 0.28 of it, and pixels in the band take 0.68 more.
        const float glow = (0.62f + 0.38f * c.d) * c.e;
        over (0xfffff8e8, 0.28f * glow);
        if (c.inBand)
            over (0xfffff8e8, 0.68f * glow);
    }

    return juce::Colour ((juce::uint8) juce::roundToInt (rgb[0]), (juce::uint8) juce::roundToInt (rgb[1]),
                         (juce::uint8) juce::roundToInt (rgb[2]));
}

class SignatureFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P (SignatureFrames, LayerBaseEmphasisGlowAndShine)
{
    const auto c = GetParam();
    BreathingSignature signature (0.0, environment (c.variables));
    juce::Image shape (juce::Image::ARGB, 100, 40, true);
    // An opaque 100 x 40 shape, so any pixel can be checked.
    shape.clear (shape.getBounds(), juce::Colour (0xff204060));
    signature.setImage (shape);

    // A negative level means no step, so the signature stays at rest.
    if (c.breathLevel >= 0.0f)
        signature.step (c.breathLevel, 6000.0);

    juce::Image canvas (juce::Image::RGB, 100, 40, true);
    {
        juce::Graphics g (canvas);
        // The breath, when started, began at 6000 ms. sinceBreathMs places the frame within it.
        signature.paint (g, { 0.0f, 0.0f, 100.0f, 40.0f }, c.emphasis, 6000.0 + c.sinceBreathMs);
    }

    const auto painted = canvas.getPixelAt (c.x, c.y);
    const auto expected = expectedFrame (c);
    // JUCE's integer blending lands up to 2 below the exact composite.
    EXPECT_NEAR (painted.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (painted.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (painted.getBlue(), expected.getBlue(), 3);
}

// The shine band at progress p is centred on x = -38 + 176 p on the middle
// row and is 40 px wide there; it leans forward, so at mid-breath it spans
// about 40..80 on the top row and 20..60 on the bottom row.
const FrameCase frameCases[] = {
    { "resting", {}, -1.0f, 0.0, 0.0f, 50, 20, 0.0f, 0.0f, false },
    { "motion off", { { "VELMOR_REDUCE_MOTION", "1" } }, 1.0f, 1200.0, 0.0f, 50, 20, 0.0f, 0.0f, false },
    { "full emphasis", { { "VELMOR_REDUCE_MOTION", "1" } }, -1.0f, 0.0, 1.0f, 50, 20, 0.0f, 0.0f, false },
    { "half emphasis", {}, -1.0f, 0.0, 0.5f, 50, 20, 0.0f, 0.0f, false },
    { "emphasis above 1", {}, -1.0f, 0.0, 3.0f, 50, 20, 0.0f, 0.0f, false },
    { "preview, behind the band", { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" } }, -1.0f, 0.0, 0.0f, 60, 20, 0.74f, 0.82f, false },
    { "preview, in the band", { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" } }, 0.0f, 0.0, 0.0f, 85, 20, 0.74f, 0.82f, true },
    { "preview under reduced motion",
      { { "VELMOR_SIGNATURE_BREATH_PREVIEW", "1" }, { "VELMOR_REDUCE_MOTION", "1" } }, -1.0f, 0.0, 0.0f, 85, 20, 0.0f, 0.0f, false },
    { "mid-breath, in the band", {}, 1.0f, 1200.0, 0.0f, 50, 20, 1.0f, 1.0f, true },
    { "mid-breath, before the band", {}, 1.0f, 1200.0, 0.0f, 90, 20, 1.0f, 1.0f, false },
    { "mid-breath, behind the band", {}, 1.0f, 1200.0, 0.0f, 10, 20, 1.0f, 1.0f, false },
    { "mid-breath, inside the band's front edge", {}, 1.0f, 1200.0, 0.0f, 66, 20, 1.0f, 1.0f, true },
    { "mid-breath, inside the band's back edge", {}, 1.0f, 1200.0, 0.0f, 33, 20, 1.0f, 1.0f, true },
    { "mid-breath, top row ahead", {}, 1.0f, 1200.0, 0.0f, 75, 2, 1.0f, 1.0f, true },
    { "mid-breath, bottom row ahead", {}, 1.0f, 1200.0, 0.0f, 75, 37, 1.0f, 1.0f, false },
    { "mid-breath, top row behind", {}, 1.0f, 1200.0, 0.0f, 25, 2, 1.0f, 1.0f, false },
    { "mid-breath, bottom row behind", {}, 1.0f, 1200.0, 0.0f, 25, 37, 1.0f, 1.0f, true },
    { "mid-breath with emphasis", {}, 1.0f, 1200.0, 1.0f, 50, 20, 1.0f, 1.0f, true },
    { "mid-breath at a quiet level with emphasis", {}, 0.0256f, 1200.0, 1.0f, 50, 20, 1.0f, 0.16f, true },
    { "quarter breath at level 0.25, in the band", {}, 0.25f, 600.0, 0.0f, 10, 20, 0.5f, 0.5f, true },
    { "quarter breath at level 0.25, before the band", {}, 0.25f, 600.0, 0.0f, 40, 20, 0.5f, 0.5f, false },
    { "after 2.4 s", {}, 1.0f, 2500.0, 0.0f, 50, 20, 0.0f, 0.0f, false },
};

// Band arithmetic behind the cases: at progress 0.5 the centre is -38 + 88 = 50, so 30 to 70 on
// the middle row, with 33 and 66 in and 10 and 90 out. At 0.25 it is 6, spanning -14 to 26, with
// 10 in and 40 out. The preview's 0.765 puts it near 96.6, so 85 is in and 60 is out.
INSTANTIATE_TEST_SUITE_P (Frames, SignatureFrames, ::testing::ValuesIn (frameCases));

TEST (BreathingSignature, ABreathBrightensTheSignature)
{
    BreathingSignature signature (0.0, environment ({}));
    // A resting frame at time 0 against the middle of a full-level breath: the channel sum must
    // rise.
    const auto resting = paintedCentre (signature, 0.0f, 0.0);
    signature.step (1.0f, 6000.0);
    const auto breathing = paintedCentre (signature, 0.0f, 6000.0 + 1200.0);
    EXPECT_GT (breathing.getRed() + breathing.getGreen() + breathing.getBlue(),
               resting.getRed() + resting.getGreen() + resting.getBlue());
}
} // namespace
