// The desktop's message buses, which SDL's video start connects to: the session bus (the
// desktop asked to keep the screen saver off, input methods) and, only once that one is
// connected, the system bus (the battery's state from the power service, thread
// priorities). SDL waits on each without a bound while it authenticates, so a bus that
// has wedged (its daemon stopped or hung, a stale address that accepts and never answers)
// would keep the window from ever coming up.
#pragma once

namespace pf {

// How long a bus may take to answer before the game goes on without it.
constexpr int kBusAnswerMs = 1000;

// Asks each bus SDL's video start would connect to, as that start does (connect,
// authenticate, say hello), each within `ms`. A bus that does not answer in time is left
// out: its address variable is pointed at one that refuses at once, so that SDL goes on
// without it, and one log line names the bus and what the game goes without. A bus that
// answers, refuses or cannot be asked beforehand (an address the library launches a bus
// for) is left to SDL as it is. Asks once a process; call before SDL's video starts, while
// no other thread reads the environment.
void LeaveOutBusesThatDoNotAnswer(int ms = kBusAnswerMs);

}  // namespace pf
