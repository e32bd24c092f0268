// The requests to stop that come as signals (SIGTERM from a session that ends or a
// process manager, SIGINT from Ctrl-C): counted by a handler, taken by the event pump.
//
// The first asks the game to close, as the window's close button does. The second asks it
// to quit through its normal shutdown and gives it kStopGraceSeconds to end: when it has
// not ended by then (a script that never returns, a message box waiting for a click, an X
// server that froze, a shutdown that hangs) the process ends on the spot, with one log
// line and the exit status StopExitStatus(signal). A third ends it at once. Files stay
// whole either way: saves write a new file and rename it over the old one.
#pragma once

namespace pf {

constexpr int kStopGraceSeconds = 5;

// Installs the counting handlers for SIGTERM and SIGINT (again: does nothing more).
void InstallStopSignals();

// How many stop signals arrived since the last call. Never blocks.
int TakeStopSignals();

// The exit status of a process a repeated stop ended: 128 + the signal's number, as a
// shell reports a process that signal ended (143 for SIGTERM, 130 for SIGINT).
int StopExitStatus(int signal);

// While one of these lives, a child this thread forks (SDL shows its message box from
// one, without exec) is killed when this thread ends, so that a box does not outlive the
// game that showed it.
class ForkedChildrenEndWithThisThread {
public:
    ForkedChildrenEndWithThisThread();
    ~ForkedChildrenEndWithThisThread();
    ForkedChildrenEndWithThisThread(const ForkedChildrenEndWithThisThread&) = delete;
    ForkedChildrenEndWithThisThread& operator=(const ForkedChildrenEndWithThisThread&) = delete;
};

}  // namespace pf
