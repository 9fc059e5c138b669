#pragma once

#include <vector>

namespace nam
{
// Second base of models whose width can be chosen at run time (containers of
// sub-models, slimmable WaveNets). Reached from a DSP by dynamic_cast.
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    // Width in 0..1; values outside are treated as the nearest end.
    virtual void setWidth (double width) = 0;
    // The widths at which the selected model changes, ascending.
    virtual std::vector<double> getWidthBoundaries() = 0;
};
} // namespace nam
