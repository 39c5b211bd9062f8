#pragma once
// The probe command: what the converter's input list shows for each file.
//
// Threads: main thread, with the engine libraries loaded.

#include <string>
#include <vector>

class TTerminal;

// Prints each file's visible lines and hidden columns; a line on standard error for a file that
// does not open. Returns the exit code (ceFailed when any file failed).
int RunProbe(const std::vector<std::string>& files, TTerminal& terminal);
