// Ending the process on the spot, from a watching thread or a signal handler, while the
// main thread may be anywhere: holding the log's lock, or waiting in a call that never
// returns (a script that loops, an X server that does not answer).
#pragma once

namespace pf {

// Writes the line (which ends in '\n') to the log file and, when it takes it without
// waiting, to standard error (a terminal stopped with Ctrl-S, a pipe nobody reads must not
// hold up the end), then ends the process with that exit status at once: no destructor, no
// exit handler runs. Uses write(2) only: safe in a signal handler. Locks on files go with
// the process; files being saved are replaced whole or not at all (saves write a new file
// and rename it).
[[noreturn]] void EndNow(const char* line, int status);

}  // namespace pf
