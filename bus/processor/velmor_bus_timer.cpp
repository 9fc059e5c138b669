#include "velmor/bus/processor/velmor_bus_processor.h"

void VelmorBusAudioProcessor::runTimerSteps()
{
    maintainConsoleOnItsTick();
    applyFinishedGainMatch();

    // A transformer model that stopped while playing is written to standard
    // error once.
    chain.getTransformer().reportProblems();
}
