/*
 * Loads the user's stems as WAV files, each path taken relative to the working folder. Every file
 * is checked, read whole as float, resampled when its rate differs from the session's, and widened
 * to two channels, with mono copied to both. The first file fixes the session rate when the caller
 * passes zero or less. Any failure throws StemError naming the file and the reason, and each
 * track's strip settings come from its position in the list.
 */
#include "stem_reader.h"

#include "strip_presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmor::session
{
namespace
{
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    // The checks run in order, so each message names the first problem found.
    if (! file.existsAsFile())
        throw StemError (file, file.isDirectory() ? "it is a folder, not a WAV file" : "no such file");

    auto stream = file.createInputStream();

    if (stream == nullptr)
        throw StemError (file, "it cannot be opened for reading (permissions?)");

    // release hands the stream over; the true flag lets the reader side delete it.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));

    if (reader == nullptr)
        throw StemError (file, "not a WAV file the reader takes (unknown, damaged or unsupported format)");

    if (reader->lengthInSamples <= 0)
        throw StemError (file, "it holds no audio");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw StemError (file, "it has " + juce::String (reader->numChannels) + " channels; stems must be mono or stereo");

    // Written as a negated range test so that a NaN rate also fails.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        throw StemError (file, "its sample rate " + juce::String (reader->sampleRate) + " Hz is outside 8000..768000 Hz");

    // This keeps the length within the int casts made when reading.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 4)
        throw StemError (file, "it is too long for one session");

    return reader;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate)
{
    const double ratio = fromRate / toRate;
    // Example: 44100 to 48000 Hz gives a ratio of 0.91875, so 44100 input samples make 48000
    // output samples.
    const int length = static_cast<int> (std::ceil (source.getNumSamples() / ratio));
    juce::AudioBuffer<float> result (source.getNumChannels(), length);

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        // The interpolator reads ahead of the last output sample: pad with silence.
        juce::AudioBuffer<float> padded (1, source.getNumSamples() + 64);
        padded.clear();
        padded.copyFrom (0, 0, source, ch, 0, source.getNumSamples());
        // A fresh interpolator per channel keeps one channel's history out of the next.
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, padded.getReadPointer (0), result.getWritePointer (ch), length);
    }

    return result;
}
} // namespace

StemError::StemError (const juce::File& file, const juce::String& reason)
    : std::runtime_error (("cannot read " + file.getFullPathName() + ": " + reason).toStdString())
{
}

std::vector<SessionTrack> readStems (const juce::StringArray& paths, double& sessionRate)
{
    std::vector<SessionTrack> tracks;

    for (const auto& path : paths)
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        auto reader = openWav (file);

        // Only the first file can set the rate; later files are resampled to it.
        if (sessionRate <= 0.0)
            sessionRate = reader->sampleRate;

        const int length = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), length);

        if (! reader->read (&audio, 0, length, 0, true, true))
            throw StemError (file, "its audio could not be read to the end");

        if (reader->sampleRate != sessionRate)
            audio = resample (audio, reader->sampleRate, sessionRate);

        SessionTrack track;
        track.name = file.getFileNameWithoutExtension();
        track.audio.setSize (2, audio.getNumSamples());

        // A mono stem feeds both channels of its stereo strip.
        for (int ch = 0; ch < 2; ++ch)
            track.audio.copyFrom (ch, 0, audio, std::min (ch, audio.getNumChannels() - 1), 0, audio.getNumSamples());

        // The index is the count of tracks read so far, so circuits follow file order.
        track.strip = stemStripSettings (static_cast<int> (tracks.size()));
        tracks.push_back (std::move (track));
    }

    return tracks;
}
} // namespace velmor::session
