#include "wav_output.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmor::session
{
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    auto fail = [&file] (const juce::String& reason)
    { throw WavWriteError (("cannot write " + file.getFullPathName() + ": " + reason).toStdString()); };

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        fail (made.getErrorMessage());

    // Written beside the target and moved over it, so a failed write leaves
    // no half file under the mix's name.
    juce::TemporaryFile temporary (file);
    auto stream = temporary.getFile().createOutputStream();

    if (stream == nullptr)
        fail ("the folder cannot be written to");

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));

    if (writer == nullptr)
        fail ("the WAV writer refused the format");

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        fail ("writing failed (disk full?)");

    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        fail ("the finished file could not be moved into place");
}
} // namespace velmor::session
