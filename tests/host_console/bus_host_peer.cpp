// A second host process for the console tests across hosts: it loads the
// built VELMOR BUS module (the bundle named by argv[1]) through JUCE's VST3
// hosting, prepares it and plays the programme through it at the pace of
// real time, as a host plays a session. It meets the test's instances only
// through the console link, in the namespace the test's environment names
// (host_system.h), which it inherits.
//
// Its first line is "ready <console id in hexadecimal>" (the console the bus
// started, as its saved state names it) or "error <reason>". Then it takes
// one command per line on stdin and answers each with one line:
//   set <name>=<text>  sets the bus's parameter of that name as a user does
//                    in the host's generic view; "ok <the value's text>"
//   connect <name>   does what the bus's connect panel does when the user
//                    ticks the free channel strips listed under that name (in
//                    any process) and applies: asks them to join the bus's
//                    console; "sent <requests written>"
// It ends at the end of its input, or when its test kills it.
#include "conformance/conformance_fixture.h"
#include "velmor/console/connection.h"

#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
using namespace velmor;

constexpr double rate = 48000.0;
constexpr int block = 512;

struct BusHost
{
    juce::AudioPluginInstance& bus;
    std::uint64_t consoleId;
    // The connect panel's side of the link: a mix-bus connection outside
    // every console, so that no console counts it as a mix bus.
    std::unique_ptr<console::Connection> panel;

    std::string handle (const std::string& line)
    {
        std::istringstream words (line);
        std::string command, argument;
        words >> command;
        std::getline (words >> std::ws, argument);

        if (command == "set")
        {
            const auto setting = juce::String::fromUTF8 (argument.c_str());
            const auto name = setting.upToFirstOccurrenceOf ("=", false, false);
            for (auto* parameter : velmor::testing::ownParameters (bus))
                if (parameter->getName (100) == name)
                {
                    parameter->setValueNotifyingHost (parameter->getValueForText (setting.fromFirstOccurrenceOf ("=", false, false)));
                    return "ok " + parameter->getCurrentValueAsText().toStdString();
                }
            return "error the mix bus has no \"" + name.toStdString() + "\"";
        }

        if (command == "connect")
        {
            if (panel == nullptr)
                panel = std::make_unique<console::Connection> (true, "");
            console::Connection::TokenSet selected;
            for (const auto& entry : panel->listConsolePres())
                if (entry.consoleId == 0 && entry.name == juce::String::fromUTF8 (argument.c_str()))
                    selected.insert (entry.token);
            return "sent " + std::to_string (panel->sendConnectRequests (consoleId, selected));
        }

        return "error unknown command \"" + command + "\"";
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: velmor_bus_host_peer <VELMOR BUS bundle>\n";
        return 2;
    }

#ifdef _WIN32
    // Lines end in a bare newline, as the test reads them.
    ::_setmode (::_fileno (stdin), _O_BINARY);
    ::_setmode (::_fileno (stdout), _O_BINARY);
#endif

    const juce::ScopedJuceInitialiser_GUI juce;
    velmor::testing::Vst3Module module (juce::String::fromUTF8 (argv[1]));
    const auto bus = module.createInstance (rate, block);

    if (bus == nullptr || ! conformance::prepare (*bus, rate, block))
    {
        std::cout << "error the mix bus does not load from " << argv[1] << std::endl;
        return 1;
    }

    const auto state = velmor::testing::pluginState (*bus);
    const auto console = state != nullptr ? state->getStringAttribute ("consoleGroup") : juce::String();

    if (console.getHexValue64() == 0)
    {
        std::cout << "error the mix bus's state names no console" << std::endl;
        return 1;
    }

    BusHost host { *bus, static_cast<std::uint64_t> (console.getHexValue64()), nullptr };
    const conformance::BackgroundPlayer playing (*bus, rate, block, conformance::BackgroundPlayer::Pace::realTime);
    std::cout << "ready " << console << std::endl;

    // The message thread runs the instance's timer and the host's parameter
    // dispatch; the commands are read on a thread of their own and carried
    // out there.
    std::thread reader ([&host] {
        for (std::string line; std::getline (std::cin, line);)
        {
            std::promise<std::string> reply;
            auto replied = reply.get_future();
            juce::MessageManager::callAsync ([&] { reply.set_value (host.handle (line)); });
            std::cout << replied.get() << std::endl;
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    reader.join();
    host.panel.reset();
    return 0;
}
