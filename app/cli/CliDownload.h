#pragma once
// The download command: takes the links through the wizard's download run (the service's pages,
// the quality order with its fallback, the same file names) and reports each video's end and a
// summary. SIGINT and SIGTERM stop the run as the wizard's Cancel does: the video being
// downloaded is not kept.
//
// Threads: main thread, inside a QCoreApplication with the main-thread dispatcher installed and
// before any transfer thread exists (libcurl is initialised here).

class TTerminal;
struct TCliArguments;

// Returns the exit code (TCliExitCode, or 128 + the signal that stopped the run).
int RunDownload(const TCliArguments& arguments, TTerminal& terminal);
