#pragma once

// The other process of the cross-process platform tests: this same test
// binary started again with childFlag and a command (the system's own way of
// starting a process on each system, through PeerProcess).

#include "support/console/peer_process.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor::testing
{
inline constexpr const char* childFlag = "--child";

// Runs one child command (arguments after the flag): it answers one line on
// standard output, then holds what it took until its input ends.
//   pid <root>                           its process id
//   hold-lock <root> <name>              "held" once it holds the init lock
//   hold-block <root> <name> <lock> <size> <byte>
//                                        "held <first byte>" once it holds the
//                                        block, then writes <byte> at 0
int runChild (int argc, char** argv);

// Starts this binary as a child running `arguments`.
std::unique_ptr<PeerProcess> startChild (const std::vector<std::string>& arguments);
} // namespace velmor::testing
