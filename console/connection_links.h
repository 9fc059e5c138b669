#pragma once

#include "velmor/console/audio_side.h"
#include "velmor/console/connection.h"
#include "console_membership.h"
#include "shared_block/shared_block.h"
#include "tone_link.h"

namespace velmor::console
{
// What a Connection holds of the shared memory: the four directory blocks
// (connect test, disconnect, discovery retirement, model link), the mix
// bus's tone entry, the consoles joined and the audio thread's side of them.
struct Connection::Links
{
    Links (bool isBus, const juce::String& nameSuffix)
        : tone (nameSuffix, isBus), // a mix bus claims its tone entry here
          memberships (isBus),
          audio (memberships, tone)
    {
    }

    SharedBlock connectTest, disconnect, discoveryRetirement, modelLink;
    ToneLink tone;
    ConsoleMemberships memberships;
    AudioSide audio;
};
} // namespace velmor::console
