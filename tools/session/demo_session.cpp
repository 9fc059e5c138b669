/*
 * Synthesises a repeatable eight-track demo song, one stereo buffer per track, each paired with
 * the strip settings it carries. makeDemoSession walks the parts table in order: it sizes and
 * clears a buffer, has renderPart write that part's notes into it through a panning TrackWriter,
 * then scales it to the part's peak. Every generator adds into the buffer, so overlapping notes
 * sum. All randomness comes from a Noise seeded by the part number, so two runs at the same rate
 * and length give the same audio.
 */
#include "demo_session.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace velmor::session
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// At 120 bpm a bar is 2 s, so a 16 s render holds 8 bars.
constexpr double beatSeconds = 0.5; // 120 beats per minute
constexpr double barSeconds = 4.0 * beatSeconds;

// Am, F, C, G: one chord a bar. Roots for the bass, three voices for the pad
// and the plucked parts (MIDI notes).
struct Chord
{
    int root;
    std::array<int, 3> voices;
};

constexpr std::array<Chord, 4> progression { {
    { 45, { 57, 60, 64 } },
    { 41, { 57, 60, 65 } },
    { 48, { 55, 60, 64 } },
    { 43, { 55, 59, 62 } },
} };

const Chord& chordAt (double time)
{
    // Example: time 5.0 s is in bar 2 (5.0 / 2.0 truncated), which is C; bar 4 wraps back to Am.
    return progression[static_cast<std::size_t> (time / barSeconds) % progression.size()];
}

double noteFrequency (double midiNote)
{
    // Equal temperament from note 69 at 440 Hz: note 45 gives 110 Hz and note 57 gives 220 Hz.
    return 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
}

// A small fixed-seed generator, so the demo is the same everywhere.
class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed) {}

    // Uniform in -1..1.
    float next() noexcept
    {
        // Xorshift steps: a zero state would stay zero for ever, so the seed must be non-zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the full unsigned 32-bit range onto about -1..1 by dividing by 2^31 and subtracting
        // 1.
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }

private:
    std::uint32_t state;
};

// Writes into one track with a constant equal-power pan (-1 left .. 1 right).
class TrackWriter
{
public:
    // The angle (pan + 1)·π/4 runs from 0 to π/2. Pan -1 gives left 1 and right 0, pan 0 gives
    // about 0.707 on both sides, and left² + right² stays 1.
    TrackWriter (juce::AudioBuffer<float>& target, double rate, float pan)
        : buffer (target), sampleRate (rate),
          left (static_cast<float> (std::cos ((pan + 1.0) * pi / 4.0))),
          right (static_cast<float> (std::sin ((pan + 1.0) * pi / 4.0)))
    {
    }

    int toSample (double time) const { return static_cast<int> (std::lround (time * sampleRate)); }
    double rate() const { return sampleRate; }

    void add (int index, float value) { add (index, value * left, value * right); }

    void add (int index, float l, float r)
    {
        // Samples outside the buffer are dropped, so callers may start notes early or let them run
        // past the end.
        if (index < 0 || index >= buffer.getNumSamples())
            return;
        buffer.addSample (0, index, l);
        buffer.addSample (1, index, r);
    }

private:
    juce::AudioBuffer<float>& buffer;
    double sampleRate;
    float left, right;
};

// Two-pole resonator with unity gain at its centre (a formant).
class Resonator
{
public:
    void set (double frequency, double bandwidth, double rate)
    {
        const double w = 2.0 * pi * frequency / rate;
        // Bandwidth is in Hz: this is the bandpass alpha sin(w)/(2Q) with Q = frequency /
        // bandwidth.
        const double alpha = std::sin (w) * bandwidth / (2.0 * frequency);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        // b1 is zero and b2 is -b0, so only b0 is stored.
        const double y = b0 * (x - x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0.0, a1 = 0.0, a2 = 0.0, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// One sound from `start` for `seconds`: sound(t) gives the sample at time t
// into the sound, in order.
template <typename Sound>
void play (TrackWriter& out, double start, double seconds, Sound&& sound)
{
    // Start and length are each rounded to samples. sound is called once per sample, in time
    // order, which lets the lambdas advance their own phase and filter state.
    const int first = out.toSample (start);
    const int length = out.toSample (seconds);

    for (int i = 0; i < length; ++i)
        out.add (first + i, static_cast<float> (sound (i / out.rate())));
}

void kickAt (TrackWriter& out, double start, Noise& noise)
{
    double phase = 0.0;
    play (out, start, 0.4, [&] (double t)
    {
        // Pitch falls from 138 Hz toward 48 Hz with a 25 ms time constant. The phase is
        // accumulated rather than computed from t because the frequency keeps changing.
        phase += 2.0 * pi * (48.0 + 90.0 * std::exp (-t / 0.025)) / out.rate();
        const double body = std::sin (phase) * std::exp (-t / 0.16);
        const double click = noise.next() * std::exp (-t / 0.002) * 0.4;
        return body + click;
    });
}

void snareAt (TrackWriter& out, double start, Noise& noise)
{
    float previous = 0.0f;
    play (out, start, 0.3, [&] (double t)
    {
        const float n = noise.next();
        const float bright = n - 0.6f * previous; // tilted up: the wires
        previous = n;
        const double tone = std::sin (2.0 * pi * 190.0 * t) * std::exp (-t / 0.05) * 0.7;
        return tone + bright * std::exp (-t / 0.09);
    });
}

void hatAt (TrackWriter& out, double start, double decay, float level, Noise& noise)
{
    float x1 = 0.0f, x2 = 0.0f;
    // The length is six decay constants, by which time exp(-6), about 0.25 % of the starting
    // level, remains.
    play (out, start, decay * 6.0, [&] (double t)
    {
        const float n = noise.next();
        const float high = n - 2.0f * x1 + x2; // second difference: only the top octaves
        x2 = x1;
        x1 = n;
        return level * high * std::exp (-t / decay);
    });
}

void bassNoteAt (TrackWriter& out, double start, double duration, double midiNote)
{
    const double frequency = noteFrequency (midiNote);
    double phase = 0.0, low = 0.0;
    play (out, start, duration + 0.05, [&] (double t)
    {
        // The phase is kept in cycles (0..1), so the saw runs from -1 to 1.
        phase = std::fmod (phase + frequency / out.rate(), 1.0);
        const double saw = 2.0 * phase - 1.0;
        const double cutoff = 180.0 + 900.0 * std::exp (-t / 0.06);
        // A one-pole low-pass whose cutoff falls from 1080 Hz to 180 Hz with a 60 ms time
        // constant, giving a filter sweep on each note.
        low += (1.0 - std::exp (-2.0 * pi * cutoff / out.rate())) * (saw - low);
        // A 4 ms attack, held until duration, then a 10 ms decay within the extra 50 ms the note
        // is given.
        const double envelope = std::min (1.0, t / 0.004) * (t < duration ? 1.0 : std::exp (-(t - duration) / 0.01));
        return low * envelope;
    });
}

// A plucked string (Karplus-Strong): a burst of noise circulating in a
// delay of one period, softened a little on every pass.
void stringAt (TrackWriter& out, double start, double midiNote, double seconds, double damping, float level, Noise& noise)
{
    const int first = out.toSample (start);
    // The loop is one period long: at 48 kHz, note 69 gives round(48000/440) = 109 samples. It is
    // never shorter than two samples.
    const int period = std::max (2, static_cast<int> (std::lround (out.rate() / noteFrequency (midiNote))));
    std::vector<float> loop (static_cast<std::size_t> (period));

    for (auto& sample : loop)
        sample = noise.next();

    const int length = out.toSample (seconds);

    for (int i = 0; i < length; ++i)
    {
        auto& current = loop[static_cast<std::size_t> (i % period)];
        const float next = loop[static_cast<std::size_t> ((i + 1) % period)];
        const float value = current;
        // Each sample, once read, is replaced by the damped average of itself and the next sample.
        // This dulls the highs on every pass, and a damping below 1 makes the whole string fade.
        current = static_cast<float> (damping * 0.5 * (current + next));
        // The last 10 ms ramp down to zero, so the cut at `seconds` does not click.
        const double fadeOut = std::min (1.0, (length - i) / (0.01 * out.rate()));
        out.add (first + i, static_cast<float> (level * value * fadeOut));
    }
}

void padChordAt (TrackWriter& left, TrackWriter& right, double start, double duration, const Chord& chord)
{
    const int first = left.toSample (start);
    // Both writers share the buffer and the rate, so left's conversion serves both sides.
    const int length = left.toSample (duration + 0.6);

    for (std::size_t v = 0; v < chord.voices.size(); ++v)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Two saws a few cents apart, one on each side: the width.
            const double frequency = noteFrequency (chord.voices[v] + (side == 0 ? -0.07 : 0.07));
            // Start phases differ by voice and side (voice 0 starts at 0.37 on the left and 0.74
            // on the right), so the saws do not begin in step.
            double phase = 0.37 * static_cast<double> (v + 1) * (side + 1), low = 0.0;
            auto& out = side == 0 ? left : right;

            for (int i = 0; i < length; ++i)
            {
                const double t = i / out.rate();
                phase = std::fmod (phase + frequency / out.rate(), 1.0);
                low += (1.0 - std::exp (-2.0 * pi * 1400.0 / out.rate())) * ((2.0 * phase - 1.0) - low);
                // A half-second swell, then a 0.15 s release within the extra 0.6 s the chord is
                // given.
                const double envelope = std::min (1.0, t / 0.5) * (t < duration ? 1.0 : std::exp (-(t - duration) / 0.15));
                out.add (first + i, static_cast<float> (low * envelope));
            }
        }
    }
}

// A sung note: a buzzing source with vibrato through three formants of a vowel.
void voiceNoteAt (TrackWriter& out, double start, double duration, double midiNote, int vowel, Noise& noise)
{
    static constexpr std::array<std::array<double, 3>, 4> formants { {
        { 800.0, 1150.0, 2900.0 }, // a
        { 450.0, 800.0, 2830.0 },  // o
        { 400.0, 1700.0, 2600.0 }, // e
        { 350.0, 600.0, 2700.0 },  // u
    } };
    static constexpr std::array<double, 3> bandwidths { 80.0, 90.0, 120.0 };
    static constexpr std::array<double, 3> gains { 1.0, 0.5, 0.18 };

    std::array<Resonator, 3> resonators;
    // The vowel index wraps over the four vowels, so a caller can pass a running counter.
    const auto& vowelFormants = formants[static_cast<std::size_t> (vowel) % formants.size()];

    for (std::size_t f = 0; f < resonators.size(); ++f)
        resonators[f].set (vowelFormants[f], bandwidths[f], out.rate());

    const double frequency = noteFrequency (midiNote);
    double phase = 0.0;
    play (out, start, duration + 0.12, [&] (double t)
    {
        // The vibrato moves the pitch by up to 0.6 %, about a tenth of a semitone, at 5.3 Hz, and
        // fades in over 300 ms.
        const double vibrato = 1.0 + 0.006 * std::min (1.0, t / 0.3) * std::sin (2.0 * pi * 5.3 * t);
        phase = std::fmod (phase + frequency * vibrato / out.rate(), 1.0);
        // The cube of a saw running from 1 to -1: a buzz with the note's period, plus a little
        // breath noise.
        const double source = (1.0 - 2.0 * phase) * (1.0 - 2.0 * phase) * (1.0 - 2.0 * phase) + 0.03 * noise.next();
        double voice = 0.0;

        for (std::size_t f = 0; f < resonators.size(); ++f)
            voice += gains[f] * resonators[f].process (source);

        const double envelope = std::min (1.0, t / 0.06) * (t < duration ? 1.0 : std::exp (-(t - duration) / 0.04));
        return voice * envelope;
    });
}

void normalisePeak (juce::AudioBuffer<float>& audio, float peakDb)
{
    // The magnitude is taken over every channel; a silent buffer is left untouched.
    const float peak = audio.getMagnitude (0, audio.getNumSamples());

    if (peak > 0.0f)
        audio.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
}

// One demo track: its name, the peak in dBFS it is normalised to, and the strip settings handed on
// with it.
struct Part
{
    const char* name;
    float peakDb;
    std::vector<StripSetting> strip;
};

// Each strip on a circuit of its own, set as an engineer would start.
const std::array<Part, 8>& demoParts()
{
    // The index in this array is the part number renderPart switches on, so the entries must stay
    // in this order.
    static const std::array<Part, 8> parts { {
        { "Kick", -13.0f, { { "Preamp", "4K" }, { "Input", "2.0" }, { "Texture", "110.0" } } },
        { "Snare", -15.0f, { { "Preamp", "12" }, { "Input", "3.0" }, { "Headroom", "16.0" }, { "Low Cut Frequency", "80.0" }, { "Low Cut Enabled", "On" } } },
        { "Hats", -23.0f, { { "Preamp", "RED" }, { "Low Cut Frequency", "300.0" }, { "Low Cut Enabled", "On" }, { "Mix", "80" } } },
        { "Bass", -17.0f, { { "Preamp", "73" }, { "Input", "4.0" }, { "Output", "-2.0" } } },
        { "Pluck", -21.0f, { { "Preamp", "P1" }, { "Low Cut Frequency", "120.0" }, { "Low Cut Enabled", "On" } } },
        { "Strum", -22.0f, { { "Preamp", "GR" }, { "Input", "1.5" }, { "Low Cut Frequency", "100.0" }, { "Low Cut Enabled", "On" } } },
        { "Pad", -24.0f, { { "Preamp", "TR" }, { "Mix", "70" }, { "Texture", "80.0" } } },
        { "Lead", -17.0f, { { "Preamp", "25" }, { "Input", "2.5" }, { "Low Cut Frequency", "150.0" }, { "Low Cut Enabled", "On" } } },
    } };
    return parts;
}

// Renders part p of the song into `audio` (stereo, `seconds` long).
void renderPart (std::size_t p, juce::AudioBuffer<float>& audio, double rate, double seconds)
{
    // The seed depends on the part number, so each part gets its own noise, and the same noise on
    // every run.
    Noise noise (0x9e3779b9u + static_cast<std::uint32_t> (p) * 7919u);
    // A partial last bar counts: 17 s gives 9 bars, so lastBar is 8.
    const int bars = static_cast<int> (std::ceil (seconds / barSeconds));
    const int lastBar = bars - 1; // the ending: only pad and pluck ring out

    // Drums and bass from bar 1, snare and strum from bar 2, the voice from bar 3.
    auto beatTime = [] (int bar, double beat) { return bar * barSeconds + beat * beatSeconds; };

    switch (p)
    {
        case 0:
        {
            TrackWriter out (audio, rate, 0.0f);
            // A kick on each of the four beats, with an extra one on beat 2.5 in odd bars. Bar 0
            // is left empty.
            for (int bar = 1; bar < lastBar; ++bar)
                for (double beat : { 0.0, 1.0, 2.0, 2.5, 3.0 })
                    if (beat != 2.5 || bar % 2 == 1)
                        kickAt (out, beatTime (bar, beat), noise);
            // A single kick marks the downbeat of the final bar.
            kickAt (out, beatTime (lastBar, 0.0), noise);
            break;
        }
        case 1:
        {
            TrackWriter out (audio, rate, 0.05f);
            for (int bar = 2; bar < lastBar; ++bar)
            {
                snareAt (out, beatTime (bar, 1.0), noise);
                snareAt (out, beatTime (bar, 3.0), noise);
                // Bars 3, 7, 11 and so on add a pickup on the last sixteenth.
                if (bar % 4 == 3)
                    snareAt (out, beatTime (bar, 3.75), noise);
            }
            break;
        }
        case 2:
        {
            TrackWriter out (audio, rate, 0.3f);
            for (int bar = 1; bar < lastBar; ++bar)
                for (int eighth = 0; eighth < 8; ++eighth)
                {
                    const bool open = eighth == 7;
                    // The last eighth is an open hat with a longer decay; on-beat eighths are
                    // louder than off-beats.
                    hatAt (out, beatTime (bar, eighth * 0.5), open ? 0.12 : 0.025, eighth % 2 == 0 ? 1.0f : 0.6f, noise);
                }
            break;
        }
        case 3:
        {
            TrackWriter out (audio, rate, 0.0f);
            for (int bar = 1; bar < lastBar; ++bar)
                for (int eighth = 0; eighth < 8; ++eighth)
                {
                    const double start = beatTime (bar, eighth * 0.5);
                    const int root = chordAt (start).root;
                    // The root follows the chord under each eighth, and eighth 6 jumps an octave
                    // up.
                    bassNoteAt (out, start, 0.2, root + (eighth == 6 ? 12 : 0));
                }
            break;
        }
        case 4:
        {
            TrackWriter out (audio, rate, -0.4f);
            static constexpr std::array<int, 8> pattern { 0, 1, 2, 1, 0, 2, 1, 2 };
            // An arpeggio over the chord's voices, indexed by pattern, with the second half of
            // each bar an octave up. It plays from bar 0 through the final bar.
            for (int bar = 0; bar < bars; ++bar)
                for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
                {
                    const double start = beatTime (bar, sixteenth * 0.25);
                    const auto& chord = chordAt (start);
                    const int voice = pattern[static_cast<std::size_t> (sixteenth % 8)];
                    stringAt (out, start, chord.voices[static_cast<std::size_t> (voice)] + (sixteenth >= 8 ? 12 : 0), 0.7, 0.996,
                              sixteenth % 4 == 0 ? 1.0f : 0.7f, noise);
                }
            break;
        }
        case 5:
        {
            TrackWriter out (audio, rate, 0.45f);
            for (int bar = 2; bar < lastBar; ++bar)
                for (double beat : { 0.0, 1.5, 3.0 })
                {
                    const double start = beatTime (bar, beat);
                    const auto& chord = chordAt (start);
                    // Five strings: the root an octave up, an octave and a fifth up, and two
                    // octaves up, plus the chord's second and third voices an octave up. Each
                    // sounds 12 ms after the one before, like a strum.
                    const std::array<int, 5> strings { chord.root + 12, chord.root + 19, chord.root + 24, chord.voices[1] + 12, chord.voices[2] + 12 };
                    for (std::size_t s = 0; s < strings.size(); ++s)
                        stringAt (out, start + 0.012 * static_cast<double> (s), strings[s], 1.2, 0.998, 0.8f, noise);
                }
            break;
        }
        case 6:
        {
            TrackWriter left (audio, rate, -0.7f), right (audio, rate, 0.7f);
            for (int bar = 0; bar < bars; ++bar)
                padChordAt (left, right, bar * barSeconds, barSeconds, progression[static_cast<std::size_t> (bar) % progression.size()]);
            break;
        }
        default:
        {
            TrackWriter out (audio, rate, -0.1f);
            struct Note { int midi; double beats; };
            static constexpr std::array<Note, 11> phrase { { { 69, 1 }, { 72, 1 }, { 76, 2 }, { 77, 1 }, { 76, 1 }, { 72, 2 },
                                                             { 72, 1 }, { 74, 1 }, { 76, 2 }, { 74, 2 }, { 71, 2 } } };
            int vowel = 0;
            // The eleven-note phrase adds up to 16 beats, which is four bars. It starts at bars 3,
            // 7 and so on, but only when the whole phrase ends by lastBar.
            for (int bar = 3; bar + 4 <= lastBar; bar += 4)
            {
                double beat = 0.0;
                for (const auto& note : phrase)
                {
                    // Notes are held for 92 % of their written length, so each one detaches from
                    // the next; the vowel changes on every note.
                    voiceNoteAt (out, beatTime (bar, beat), note.beats * beatSeconds * 0.92, note.midi, vowel++, noise);
                    beat += note.beats;
                }
            }
            break;
        }
    }
}
} // namespace

std::vector<SessionTrack> makeDemoSession (double sampleRate, double seconds)
{
    std::vector<SessionTrack> tracks;
    // Every track has the same length: seconds × rate, rounded to whole samples.
    const int length = static_cast<int> (std::lround (seconds * sampleRate));

    for (std::size_t p = 0; p < demoParts().size(); ++p)
    {
        const auto& part = demoParts()[p];
        SessionTrack track;
        track.name = part.name;
        track.strip = part.strip;
        track.audio.setSize (2, length);
        // The buffer must start at zero because every generator adds into it.
        track.audio.clear();
        renderPart (p, track.audio, sampleRate, seconds);
        // Normalising after rendering sets each part's peak regardless of how many notes
        // overlapped.
        normalisePeak (track.audio, part.peakDb);
        tracks.push_back (std::move (track));
    }

    return tracks;
}
} // namespace velmor::session
