#pragma once
// The convert command: queues the inputs with the wizard's queueing and naming rules
// (ConversionQueue), runs them through the encoder component one at a time and reports each
// task's end and a summary. SIGINT and SIGTERM stop the queue as the wizard's Cancel does.
//
// Threads: main thread, inside a QCoreApplication with the main-thread dispatcher installed and
// the engine libraries loaded. The encoder's end records arrive on its delivery threads and are
// handed to the main thread before anything is printed or counted.

class TTerminal;
struct TCliArguments;

// Returns the exit code (TCliExitCode, or 128 + the signal that stopped the run).
int RunConvert(const TCliArguments& arguments, TTerminal& terminal);
