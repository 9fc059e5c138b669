#pragma once

// Seeded mutations of valid inputs, for the loaders' fuzz tests: the same
// seed gives the same inputs on every machine, and the tests count
// iterations, never time.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velmor::fuzz
{
using Bytes = std::vector<char>;

Bytes readFile (const std::string& path);

// One to four byte-level changes of a copy: bit flips, a range deleted or
// repeated, one of tokens spliced in, or the end cut off. With a header
// length, two thirds of the changes fall within the header.
Bytes mutateBytes (const Bytes& seed, std::mt19937& random, const std::vector<std::string>& tokens, size_t header = 0);

// A little-endian 32-bit field overwritten at offset (nothing when it does
// not fit).
void overwrite32 (Bytes& bytes, size_t offset, std::uint32_t value);

// What a run of a loader saw: every input was either accepted or rejected
// with an error text; anything else is a test failure of its own.
struct Outcomes
{
    int accepted = 0;
    int rejected = 0;
};
} // namespace velmor::fuzz
