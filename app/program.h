// The main routine of one program execution: banner, run parameters,
// settings, the workbook, query runs until the end menu ends the program.
//
// An execution runs unattended when `unattended` is asked for (the command
// line), when the settings say so ("无人值守"), or when there is no input to
// read keys from (StandardInputAbsent): it never waits for a key, asks the
// failed keywords again after a pause, and ends by itself after the run.
//
// Main thread only. Never returns: every exit ends the process through
// EndProcess, with exit code 0, or 1 when a failure escapes the start-up
// loaders (run parameters, settings), after a report on the console. An
// unattended execution ends with 0 when every keyword was answered, 2 when
// some still failed, 1 when it could not start or the workbook could not be
// written.
#pragma once

namespace korvan {

[[noreturn]] void ProgramMain(bool unattended = false);

}  // namespace korvan
