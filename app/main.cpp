// The korvan executable: the main routine does everything and ends the
// process itself; started with "--unattended" it runs without waiting for
// anyone, with any other argument it only says how it is used.
#include <cstdio>
#include <exception>

#include "app/process_exit.h"
#include "app/program.h"
#include "app/usage.h"

int main(int argc, char** argv) {
  const bool unattended = argc == 2 && korvan::IsUnattendedArgument(argv[1]);
  if (argc > 1 && !unattended) korvan::EndProcess(korvan::PrintUsage(argv[1]));
  try {
    korvan::ProgramMain(unattended);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvan: unknown error\n");
  }
  korvan::EndProcess(1);
}
