#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <utility>

namespace nam::wavenet
{
// Matrix products on the audio path. Eigen's general product packs its operands
// into a workspace it takes from the stack only while each packed block stays
// under its stack limit (128 KiB) and from the heap beyond that; a block of
// depth x columns floats grows with the block length. Tiling the destination
// keeps every packed operand at or below productTileFloats floats, so the
// products never allocate, whatever the block length.
inline constexpr Eigen::Index productTileFloats = 8192;

inline Eigen::Index productTile (Eigen::Index depth)
{
    return std::max<Eigen::Index> (16, productTileFloats / std::max<Eigen::Index> (depth, 1));
}

// dst = lhs x rhs (accumulate false) or dst += lhs x rhs (accumulate true).
template <bool accumulate, typename Dst, typename Rhs>
void tiledProduct (Dst&& dst, const Eigen::MatrixXf& lhs, const Rhs& rhs)
{
    if (lhs.cols() == 1)
    {
        // An outer product: Eigen scales the weight column per frame, no packing.
        if constexpr (accumulate)
            dst.noalias() += lhs.col (0) * rhs.row (0);
        else
            dst.noalias() = lhs.col (0) * rhs.row (0);
        return;
    }

    const Eigen::Index rows = dst.rows();
    const Eigen::Index cols = dst.cols();
    const Eigen::Index tile = productTile (lhs.cols());
    for (Eigen::Index r0 = 0; r0 < rows; r0 += tile)
    {
        const Eigen::Index nr = std::min (tile, rows - r0);
        for (Eigen::Index c0 = 0; c0 < cols; c0 += tile)
        {
            const Eigen::Index nc = std::min (tile, cols - c0);
            auto target = dst.block (r0, c0, nr, nc);
            if constexpr (accumulate)
                target.noalias() += lhs.middleRows (r0, nr) * rhs.middleCols (c0, nc);
            else
                target.noalias() = lhs.middleRows (r0, nr) * rhs.middleCols (c0, nc);
        }
    }
}

template <typename Dst, typename Rhs>
void assignProduct (Dst&& dst, const Eigen::MatrixXf& lhs, const Rhs& rhs)
{
    tiledProduct<false> (std::forward<Dst> (dst), lhs, rhs);
}

template <typename Dst, typename Rhs>
void accumulateProduct (Dst&& dst, const Eigen::MatrixXf& lhs, const Rhs& rhs)
{
    tiledProduct<true> (std::forward<Dst> (dst), lhs, rhs);
}
} // namespace nam::wavenet
