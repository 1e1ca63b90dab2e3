// What korvan says when it is started with arguments it does not take: the
// only one it takes is "--unattended", and a run must not start by mistake
// (a user trying "korvan --help" would otherwise query every engine). Main
// thread only (prints).
#pragma once

#include <string_view>

namespace korvan {

// True for "--unattended" (and "/unattended"): run without a person.
bool IsUnattendedArgument(std::string_view argument);

// Prints the usage text in Chinese. Returns the exit code: 0 when the
// argument asked for help ("--help", "-h", "/?"), 2 for any other.
int PrintUsage(const char* argument);

}  // namespace korvan
