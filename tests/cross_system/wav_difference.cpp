// usage: velmor_wav_difference <a.wav> <b.wav> <limit dBFS>
// Reads both files whole and prints the largest difference between them, in
// dB against full scale ("bit for bit" when there is none). Exit code 0 when
// they have the same rate, channels and length and differ by no more than
// the limit, 1 when not, 2 when a file cannot be read.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
struct Wav
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
};

bool read (const juce::String& path, juce::AudioFormatManager& formats, Wav& wav)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return false;
    }
    wav.rate = reader->sampleRate;
    wav.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    return reader->read (&wav.samples, 0, wav.samples.getNumSamples(), 0, true, true);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: velmor_wav_difference <a.wav> <b.wav> <limit dBFS>\n";
        return 2;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Wav a, b;
    if (! read (argv[1], formats, a) || ! read (argv[2], formats, b))
        return 2;

    if (a.rate != b.rate || a.samples.getNumChannels() != b.samples.getNumChannels()
        || a.samples.getNumSamples() != b.samples.getNumSamples())
    {
        std::cout << "different shapes: " << a.samples.getNumChannels() << " channels, "
                  << a.samples.getNumSamples() << " samples at " << a.rate << " Hz against "
                  << b.samples.getNumChannels() << ", " << b.samples.getNumSamples() << " at " << b.rate << "\n";
        return 1;
    }

    float peak = 0.0f;
    for (int c = 0; c < a.samples.getNumChannels(); ++c)
        for (int i = 0; i < a.samples.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (a.samples.getSample (c, i) - b.samples.getSample (c, i)));

    const double limit = std::atof (argv[3]);
    if (peak == 0.0f)
    {
        std::cout << "peak difference: none (bit for bit the same)\n";
        return 0;
    }
    const double db = 20.0 * std::log10 (static_cast<double> (peak));
    std::cout << "peak difference: " << juce::String (db, 1) << " dBFS (limit " << limit << " dBFS)\n";
    return db <= limit ? 0 : 1;
}
