// What korvan says when it is started with arguments: it takes none, and a
// run must not start by mistake (a user trying "korvan --help" would
// otherwise query every engine). Main thread only (prints).
#pragma once

namespace korvan {

// Prints the usage text in Chinese. Returns the exit code: 0 when the
// argument asked for help ("--help", "-h", "/?"), 2 for any other.
int PrintUsage(const char* argument);

}  // namespace korvan
