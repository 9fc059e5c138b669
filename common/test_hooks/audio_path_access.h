#pragma once

// For tests and benchmarks only: a processor's audio path and console link
// as the audio thread sees them, to stand in for it (a measurement that
// finished, meters that moved) or to look at what it did. Editors and hosts
// go through the processor's own view.

#include "velmor/common/processor_base.h"

namespace velmor
{
struct AudioPathAccess
{
    template <typename Processor>
    static auto& chain (Processor& processor) noexcept
    {
        return processor.chain;
    }

    template <typename Processor>
    static auto& frame (Processor& processor) noexcept
    {
        return processor.frame;
    }

    template <typename Processor>
    static GainMatch& gainMatch (Processor& processor) noexcept
    {
        return processor.chain.getGainMatch();
    }
};
} // namespace velmor
