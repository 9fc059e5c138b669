#include "console_hookup.h"

#include "velmor/console/connection.h"

#include <map>

namespace velmor::session
{
namespace
{
std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
{
    // The host's state wraps the plug-in's own chunk (its IComponent state).
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock chunk;

    if (! chunk.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
}

int countInConsole (console::Connection& panel, std::uint64_t consoleId, const juce::StringArray& names)
{
    int joined = 0;

    for (const auto& entry : panel.listConsolePres())
        if (entry.consoleId == consoleId && names.contains (entry.name))
            ++joined;

    return joined;
}
} // namespace

std::uint64_t consoleOfBus (juce::AudioPluginInstance& bus)
{
    const auto state = pluginStateOf (bus);
    const auto consoleId = state != nullptr ? static_cast<std::uint64_t> (state->getStringAttribute ("consoleGroup").getHexValue64()) : 0;

    if (consoleId == 0)
        throw ConsoleError ("the mix bus's state names no console (" + (state != nullptr ? "no \"consoleGroup\" in it" : std::string ("its state chunk does not read")) + ")");

    return consoleId;
}

int connectStrips (std::uint64_t consoleId, const juce::StringArray& stripNames, std::chrono::milliseconds timeout)
{
    // The panel side of the console link: a mix-bus connection outside every
    // console, so no console counts it as a mix bus.
    console::Connection panel (true, "");

    if (const auto status = watchConsole (consoleId).compare; status.busCount != 1)
        throw ConsoleError ("the console has " + std::to_string (status.busCount) + " live mix buses; connecting needs exactly one");

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int joined = 0;

    while (true)
    {
        // Tick the free strips of the session (each name as often as the
        // session has tracks of that name) and APPLY; a strip not yet listed
        // or whose request was lost is asked again on the next round.
        std::map<juce::String, int> wanted;

        for (const auto& name : stripNames)
            ++wanted[name];

        console::Connection::TokenSet selected;

        for (const auto& entry : panel.listConsolePres())
        {
            auto found = wanted.find (entry.name);

            if (found != wanted.end() && found->second > 0)
            {
                --found->second;

                if (entry.consoleId == 0)
                    selected.insert (entry.token);
            }
        }

        if (! selected.empty())
            panel.sendConnectRequests (consoleId, selected);

        // A strip looks at its requests every 200 ms.
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        joined = countInConsole (panel, consoleId, stripNames);

        if (joined >= stripNames.size() || std::chrono::steady_clock::now() > deadline)
            return joined;
    }
}
} // namespace velmor::session
