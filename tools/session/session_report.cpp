/*
 * Prints one summary of a session with the realtime and offline passes side by side in fixed-width
 * columns. It covers reported latencies, delay compensation, median and worst block load per
 * instance, bus loudness, the console link state and the two mix files. Per-track rows index the
 * strip vectors of both passes and circuits by the track's position, so each must hold one entry
 * per track name.
 */
#include "session_report.h"

#include "block_clock.h"

#include "velmor/console/connection.h"

#include <iomanip>
#include <sstream>

namespace velmor::session
{
namespace
{
std::string percent (double share)
{
    std::ostringstream text;
    // Shares below 10 % get two decimals and the rest one: 0.0534 prints "5.34 %" and 0.25 prints
    // "25.0 %".
    text << std::fixed << std::setprecision (share < 0.1 ? 2 : 1) << share * 100.0 << " %";
    return text.str();
}

std::string level (float value, const char* unit)
{
    // A level at or below -100 prints as -inf, which covers silence readings.
    if (value <= -100.0f)
        return std::string ("-inf ") + unit;

    std::ostringstream text;
    text << std::fixed << std::setprecision (1) << value << " " << unit;
    return text.str();
}

std::string samples (int count, double rate)
{
    std::ostringstream text;
    // Adds the duration in milliseconds: 480 samples at 48000 Hz prints "480 (10.00 ms)".
    text << count << " (" << std::fixed << std::setprecision (2) << count * 1000.0 / rate << " ms)";
    return text.str();
}

std::string compareText (const ConsoleView& view)
{
    // The compare state is shown only when exactly one mix bus is in the console; any other count
    // is printed instead.
    if (view.compare.busCount != 1)
        return std::to_string (view.compare.busCount) + " mix buses in the console: no compare";

    return view.compare.original ? "ORIGINAL" : "PROCESSED";
}

std::string toneText (const console::ToneValues& tone)
{
    std::ostringstream text;
    text << "Pre Drive " << std::fixed << std::setprecision (1) << tone.preDriveDb << " dB, alive "
         << std::setprecision (0) << tone.aliveAmount * 100.0f << " %";
    return text.str();
}

void row (std::ostream& out, const std::string& label, const std::string& realtime, const std::string& offline)
{
    // The label is padded to 26 characters and the realtime column to 32. Longer text is not cut
    // and pushes the next column right.
    out << "  " << std::left << std::setw (26) << label << std::setw (32) << realtime << offline << "\n";
}
} // namespace

void printReport (std::ostream& out, const SessionSummary& s)
{
    const auto& rt = s.realtime;
    const auto& off = s.offline;

    out << "\nVELMOR session: " << s.trackNames.size() << (s.trackNames.size() == 1 ? " track" : " tracks")
        << (s.demo ? " (demo), " : " (stems), ") << std::fixed
        << std::setprecision (1) << s.songSeconds << " s at " << std::setprecision (0) << s.sampleRate << " Hz, blocks of "
        << s.blockSize << "\n";
    out << "  VELMOR PRE  " << s.preBundle.getFullPathName() << "\n";
    out << "  VELMOR BUS  " << s.busBundle.getFullPathName() << "\n\n";

    row (out, "", "realtime (playback)", "offline (bounce)");
    out << "Reported latency, samples\n";

    // One latency row per track, labelled with its name and the circuit its strip reported.
    for (int t = 0; t < s.trackNames.size(); ++t)
        row (out, (s.trackNames[t] + " / PRE " + s.circuits[t]).toStdString(), std::to_string (rt.stripLatencies[(std::size_t) t]),
             std::to_string (off.stripLatencies[(std::size_t) t]));

    row (out, "mix bus / BUS", std::to_string (rt.busLatency), std::to_string (off.busLatency));
    out << "Delay compensation\n";
    row (out, "whole session", samples (rt.compensation, s.sampleRate), samples (off.compensation, s.sampleRate));

    // The load section's heading comes from the block clock, which names what the shares were
    // timed on.
    out << blockClockHeading() << "\n";

    for (int t = 0; t < s.trackNames.size(); ++t)
    {
        const auto& a = rt.stripLoads[(std::size_t) t];
        const auto& b = off.stripLoads[(std::size_t) t];
        row (out, s.trackNames[t].toStdString(), percent (a.median()) + " / " + percent (a.worst()),
             percent (b.median()) + " / " + percent (b.worst()));
    }

    row (out, "mix bus", percent (rt.busLoad.median()) + " / " + percent (rt.busLoad.worst()),
         percent (off.busLoad.median()) + " / " + percent (off.busLoad.worst()));

    out << "Mix bus meters\n";
    row (out, "integrated", level (rt.loudness.integratedLufs, "LUFS"), level (off.loudness.integratedLufs, "LUFS"));
    row (out, "short-term, max", level (rt.loudness.maxShortTermLufs, "LUFS"), level (off.loudness.maxShortTermLufs, "LUFS"));
    row (out, "momentary, max", level (rt.loudness.maxMomentaryLufs, "LUFS"), level (off.loudness.maxMomentaryLufs, "LUFS"));
    row (out, "peak", level (rt.loudness.maxPeakDb, "dBFS"), level (off.loudness.maxPeakDb, "dBFS"));

    out << "Console link, " << console::formatConsoleId (s.consoleId).toStdString() << "\n";
    row (out, "compare", compareText (rt.console), compareText (off.console));
    row (out, "tone the strips get", toneText (rt.console.tone), toneText (off.console.tone));
    // Connected strips are counted against the number of tracks in the session.
    row (out, "strips the bus sees", std::to_string (rt.console.strips.connected) + " of " + std::to_string (s.trackNames.size()),
         std::to_string (off.console.strips.connected) + " of " + std::to_string (s.trackNames.size()));
    row (out, "  of them live, settled",
         std::to_string (rt.console.strips.fresh) + ", " + std::to_string (rt.console.strips.settled),
         std::to_string (off.console.strips.fresh) + ", " + std::to_string (off.console.strips.settled));

    out << "Mixes\n";
    out << "  realtime  " << s.realtimeFile.getFullPathName() << "\n";
    out << "  bounce    " << s.offlineFile.getFullPathName() << "\n";
}
} // namespace velmor::session
