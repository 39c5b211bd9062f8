#pragma once
// Every queued conversion holds its input and output open until it runs, so a batch of a few
// thousand files needs more descriptors than the usual soft limit of 1024.

// Raises this process's soft limit on open files to its hard limit. Returns the soft limit now
// in force, or -1 when it could not be read.
long RaiseOpenFileLimit();
