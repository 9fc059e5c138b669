#include "velmor/pre/processor/velmor_pre_processor.h"

#include "mix_link_registry.h"
#include "velmor/pre/processor/pre_parameters.h"

using namespace velmor::pre;

namespace
{
// Requests are served on every 6th tick.
constexpr int requestTickInterval = 6;
} // namespace

void VelmorPreAudioProcessor::runTimerSteps()
{
    if (timerTicks % requestTickInterval == 0)
        serveConsoleRequests();

    MixLinkRegistry::instance().takePendingLink (*this);

    if (! connection.isBus())
    {
        velmor::console::ModelLinkUpdate update;
        connection.applyModelLinkRequests (update);

        if (update.protectionChanged)
            reportNonParameterStateChange();

        if (update.model >= 0 && update.model < modelCount)
            writeParameter (ids::model, (float) update.model);
    }

    connection.setModelIndex (getModelIndex());

    // A circuit whose model stopped while playing is written to standard
    // error once.
    chain.reportModelProblems();

    maintainConsoleOnItsTick();
    applyFinishedGainMatch();
}

void VelmorPreAudioProcessor::serveConsoleRequests()
{
    if (connection.isBus())
        return;

    // Leaving, only at the word of the one live mix bus of the current console.
    if (connection.takeDisconnectRequest (connection.getConsoleId()))
    {
        selectConsole (0);
        reportNonParameterStateChange();
    }

    if (connection.getConsoleId() != 0)
        return;

    // Joining: only a console that exactly one live mix bus names. The
    // request is gone once read, whether or not it is honoured.
    const auto offered = connection.takeConnectRequest();

    if (offered == 0)
        return;

    for (const auto& item : connection.listConsoles())
    {
        if (item.consoleId != offered || item.duplicate)
            continue;

        if (selectConsole (offered))
        {
            setMixLinkForConsole (true);
            reportNonParameterStateChange();
        }

        break;
    }
}
