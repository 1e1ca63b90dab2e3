// The korvan executable: the main routine does everything and ends the
// process itself; started with arguments it only says how it is used.
#include <cstdio>
#include <exception>

#include "app/process_exit.h"
#include "app/program.h"
#include "app/usage.h"

int main(int argc, char** argv) {
  if (argc > 1) korvan::EndProcess(korvan::PrintUsage(argv[1]));
  try {
    korvan::ProgramMain();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvan: unknown error\n");
  }
  korvan::EndProcess(1);
}
