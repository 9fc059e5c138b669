/*
 * Builds the help text and turns the command-line arguments into SessionOptions. parseOptions
 * starts from defaults (installed module bundles, the working folder for output) and overrides
 * them per option. Each option except help takes the following argument as its value. Numeric
 * values go through numberOption, which checks the text's form and an inclusive range, and any bad
 * argument throws UsageError.
 */
#include "session_options.h"

#include "module_binary.h"
#include "module_host.h"

namespace velmor::session
{
juce::String usageText()
{
    // MODULES in the text is replaced by the installed modules folder's name for this system.
    return juce::String (
        "usage: velmor_session [options]\n"
        "Renders a console session through the installed VELMOR PRE and VELMOR BUS\n"
        "modules: each track through its own channel strip, all summed into one mix\n"
        "bus, once as realtime playback and once as an offline bounce.\n"
        "\n"
        "  --track FILE      a stem (mono or stereo WAV); repeat for each track.\n"
        "                    Without any, the built-in demo session is rendered.\n"
        "  --rate HZ         session rate (default: the first stem's, 48000 for the demo)\n"
        "  --block N         block size, 16..4096 (default 512)\n"
        "  --seconds S       length of the demo session, 1..600 (default 30)\n"
        "  --pre-roll S      silence played with the transport stopped before\n"
        "                    each pass, 0..60 s (default 1)\n"
        "  --pre BUNDLE      VELMOR PRE module (default MODULES/VELMOR PRE.vst3)\n"
        "  --bus BUNDLE      VELMOR BUS module (default MODULES/VELMOR BUS.vst3)\n"
        "  --out FOLDER      where session-realtime.wav and session-bounce.wav go\n"
        "                    (default: the working folder)\n"
        "  --help            this text\n")
        .replace ("MODULES", installedModulesFolderName());
}

namespace
{
// Only digits and dots are accepted, so a minus sign or an exponent ("1e3") is refused even when
// the value would be in range; the bounds themselves are allowed.
double numberOption (const juce::String& name, const juce::String& text, double lowest, double highest)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") || trimmed.getDoubleValue() < lowest
        || trimmed.getDoubleValue() > highest)
        throw UsageError ((name + " needs a number from " + juce::String (lowest) + " to " + juce::String (highest)
                           + ", not " + text.quoted()).toStdString());

    return trimmed.getDoubleValue();
}
} // namespace

SessionOptions parseOptions (const juce::StringArray& arguments)
{
    SessionOptions options;
    const auto here = juce::File::getCurrentWorkingDirectory();
    options.preBundle = installedBundle ("VELMOR PRE");
    options.busBundle = installedBundle ("VELMOR BUS");
    options.outputFolder = here;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        // Help only sets a flag and parsing goes on, so a bad argument after it still throws.
        if (option == "--help" || option == "-h")
        {
            options.help = true;
            continue;
        }

        // Any argument not starting with "--" (other than -h) is refused, so stems must be given
        // with --track.
        if (! option.startsWith ("--"))
            throw UsageError (("unexpected argument " + option.quoted() + " (stems are given with --track)").toStdString());

        // The value is taken before the option is recognised, so "--frobnicate" alone reports a
        // missing value, while "--frobnicate 3" reports an unknown option.
        if (i + 1 >= arguments.size())
            throw UsageError ((option + " needs a value").toStdString());

        // The next argument is always the value, even when it begins with "--": "--track --rate"
        // adds a stem named "--rate".
        const auto value = arguments[++i];

        // Each --track adds a stem in order; every other option given twice keeps its last value.
        if (option == "--track")
            options.stems.add (value);
        else if (option == "--rate")
            options.sampleRate = numberOption (option, value, 8000.0, 768000.0);
        else if (option == "--block")
            options.blockSize = static_cast<int> (numberOption (option, value, 16.0, 4096.0));
        else if (option == "--seconds")
            options.demoSeconds = numberOption (option, value, 1.0, 600.0);
        else if (option == "--pre-roll")
            options.preRollSeconds = numberOption (option, value, 0.0, 60.0);
        else if (option == "--pre")
            options.preBundle = here.getChildFile (value);
        else if (option == "--bus")
            options.busBundle = here.getChildFile (value);
        else if (option == "--out")
            options.outputFolder = here.getChildFile (value);
        else
            throw UsageError (("unknown option " + option.quoted()).toStdString());
    }

    return options;
}
} // namespace velmor::session
