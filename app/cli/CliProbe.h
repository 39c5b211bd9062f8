#pragma once
// The probe command: what the converter's input list knows of each file, as labelled lines for a
// person or as one JSON object per file for a script.
//
// Threads: main thread, with the engine libraries loaded.

#include <string>
#include <vector>

class TTerminal;

// Prints each file's facts; a file that does not open gets a line on standard error (and with
// `json` its object says so). Returns the exit code (ceFailed when any file failed).
int RunProbe(const std::vector<std::string>& files, bool json, TTerminal& terminal);
