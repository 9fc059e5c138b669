#pragma once

namespace velmor
{
// Load state of one neural model of a processor, readable from any thread.
enum class ModelLoadState : int
{
    none = 0,
    loading = 1,
    ready = 2,
    failed = 3
};
} // namespace velmor
