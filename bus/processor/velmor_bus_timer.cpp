#include "bus/processor/velmor_bus_processor.h"

#include "bus/processor/bus_parameters.h"

using namespace velmor::bus;

namespace
{
// Maintenance runs on every 30th tick, about once a second.
constexpr int maintenanceTicks = 30;
} // namespace

void VelmorBusAudioProcessor::timerCallback()
{
    hostCalls.runTimerBody ([this] { runTimerSteps(); });
}

void VelmorBusAudioProcessor::runTimerSteps()
{
    if (++timerTicks >= maintenanceTicks)
    {
        timerTicks = 0;
        connection.maintain();
    }

    applyFinishedGainMatch();

    // A transformer model that stopped while playing is written to standard
    // error once.
    chain.getTransformer().reportProblems();
}

void VelmorBusAudioProcessor::applyFinishedGainMatch()
{
    auto& gainMatch = chain.getGainMatch();

    // A measurement that ends without a result only switches Gain Match off.
    if (! gainMatch.done.exchange (false))
        return;

    if (gainMatch.success.exchange (false))
        velmor::setParameterPlainValue (parameters, ids::output, gainMatch.resultDb.load());

    velmor::setParameterPlainValue (parameters, ids::gainMatch, 0.0f);
}
