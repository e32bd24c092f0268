// The X server that goes away (a desktop session that ends, a server that crashes) while
// the game runs, or that never answers (a stopped server, a socket nobody serves).
#pragma once

namespace pf {

// From now on a lost connection to the X server ends the process at once, with one log
// line and exit status 1, instead of Xlib's exit(), whose destructors close the window on
// the dead connection and never return. Nothing touches the connection again; the
// single-instance lock goes with the process, and a file being saved is replaced whole or
// not at all (saves write a new file and rename it).
void EndProcessWhenDisplayIsLost();

// How long a start waits for the X server to answer a connection.
constexpr int kDisplayAnswerSeconds = 10;

// Whether the X server that DISPLAY names answers a connection (accepts or refuses it)
// within the bound; true when DISPLAY names none. A server that does not answer gets one
// log line, and from then on DisplayFoundSilent is true: the connection that waits for it
// is left to itself on a thread of its own.
bool XServerAnswers(int seconds = kDisplayAnswerSeconds);

// Whether XServerAnswers found the display silent: nothing may connect to it any more (a
// message box would wait for it for ever).
bool DisplayFoundSilent();

}  // namespace pf
