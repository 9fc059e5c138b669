/*
 * Produces reproducible byte-level mutations of valid inputs for fuzz tests. readFile loads a seed
 * whole. mutateBytes edits a copy a random number of times. overwrite32 plants a little-endian
 * field. Every random choice in mutateBytes goes through pick on the caller's generator, so equal
 * generator states give equal outputs.
 */
#include "fuzz/mutations.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace velmor::fuzz
{
Bytes readFile (const std::string& path)
{
    // Binary mode keeps newline translation from altering bytes. A file that cannot be opened
    // reads as empty.
    std::ifstream in (path, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

namespace
{
size_t pick (std::mt19937& random, size_t size)
{
    // Size 0 returns 0 without drawing, since a distribution over [0, size - 1] would wrap to the
    // whole size_t range.
    return size == 0 ? 0 : std::uniform_int_distribution<size_t> (0, size - 1) (random);
}
} // namespace

Bytes mutateBytes (const Bytes& seed, std::mt19937& random, const std::vector<std::string>& tokens, size_t header)
{
    Bytes bytes = seed;
    const int changes = 1 + (int) pick (random, 4);
    // A cut or deletion can empty the bytes, and every edit needs a valid index, so the loop stops
    // then.
    for (int change = 0; change < changes && ! bytes.empty(); ++change)
    {
        // Two of the three values pass, so with a header two thirds of the edits land inside it.
        const bool inHeader = header > 0 && pick (random, 3) < 2;
        const size_t at = pick (random, inHeader ? std::min (header, bytes.size()) : bytes.size());
        // Values 0 and 1 both flip a bit, so flips are a third of the edits.
        switch (pick (random, 6))
        {
            case 0:
            case 1:
                bytes[at] = (char) (bytes[at] ^ (char) (1u << pick (random, 8)));
                break;
            case 2:
            {
                const size_t length = std::min (bytes.size() - at, 1 + pick (random, 64));
                bytes.erase (bytes.begin() + (long) at, bytes.begin() + (long) (at + length));
                break;
            }
            case 3:
            {
                const size_t length = std::min (bytes.size() - at, 1 + pick (random, 64));
                // The run is copied first because inserting a vector's own range into it would
                // read through iterators that the insertion invalidates.
                const Bytes copy (bytes.begin() + (long) at, bytes.begin() + (long) (at + length));
                bytes.insert (bytes.begin() + (long) at, copy.begin(), copy.end());
                break;
            }
            case 4:
                if (! tokens.empty())
                {
                    const auto& token = tokens[pick (random, tokens.size())];
                    bytes.insert (bytes.begin() + (long) at, token.begin(), token.end());
                }
                break;
            default:
                bytes.resize (at);
                break;
        }
    }
    return bytes;
}

void overwrite32 (Bytes& bytes, size_t offset, std::uint32_t value)
{
    if (offset + 4 > bytes.size())
        return;
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = (char) ((value >> (8 * i)) & 0xffu);
}
} // namespace velmor::fuzz
