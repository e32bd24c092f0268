// The X server that goes away (a desktop session that ends, a server that crashes) while
// the game runs, or that does not answer while the game's window opens (a stopped server, a
// socket nobody serves, a server that answers only some connections).
#pragma once

#include <memory>
#include <thread>

namespace pf {

// From now on a lost connection to the X server ends the process at once, with one log
// line and exit status 1, instead of Xlib's exit(), whose destructors close the window on
// the dead connection and never return. Nothing touches the connection again; the
// single-instance lock goes with the process, and a file being saved is replaced whole or
// not at all (saves write a new file and rename it).
void EndProcessWhenDisplayIsLost();

// How long the X server may leave the game without an answer: while the game's window
// comes up, and when a message box's connection is probed.
constexpr int kDisplayAnswerSeconds = 10;
// How long the display's start may take as a whole, on a server that keeps answering: its
// 130-odd round trips, each 150 ms late over a slow link, take some 20 s.
constexpr int kDisplayStartSeconds = 120;

// The display's start, bounded: from the construction of one of these, on the thread that
// makes the start (SDL's connections to the X server, the window and what draws into it
// are made on it), the window has to come up before that thread goes `silentSeconds`
// waiting on the X server without running, and within `totalSeconds` in all. A thread that
// waits on the X server runs only when an answer comes back, so the first bound ends a
// start whose server fell silent, whatever other connections it still answers, and lets
// one that answers slowly go on; a wait on anything else (a slow disk, a pause, another
// service) is no silence of the X server and does not count. The second bound ends a start
// that never lets the window come up, with a line that names what it waited on last when
// that was not the X server. Xlib waits for an answer without a bound and cannot be called
// off, so when a bound passes the process ends on the spot: one line in the log and on
// standard error, exit status 1, and the single-instance lock goes with the process. When
// that thread's CPU clock cannot be read (a sandbox's system-call filter may refuse it),
// only the bound on the whole start holds; when what it waits on cannot be read (no /proc),
// any stretch in which it does not run counts as silence; and when the watching thread
// cannot be started, no bound holds (a log line for each).
class DisplayStart {
public:
    explicit DisplayStart(int silentSeconds = kDisplayAnswerSeconds, int totalSeconds = kDisplayStartSeconds);
    // Lifts the bound; without Up first the start failed, and the display shows no message
    // box from then on.
    ~DisplayStart();
    DisplayStart(const DisplayStart&) = delete;
    DisplayStart& operator=(const DisplayStart&) = delete;
    // The window is up: the bound is lifted, and message boxes may show on the display.
    void Up();

private:
    void Lift();
    struct Watch;
    std::unique_ptr<Watch> watch_;
    std::thread watcher_;
    bool up_ = false;
};

// Whether a message box may show on the display: not while its start is under way, nor
// after that start failed (the box would open a connection of its own to the same server,
// which may not answer it). Before any start it may.
bool DisplayMayShowBoxes();

// Whether the X server that DISPLAY names answers a connection (accepts or refuses it)
// within the bound; true when DISPLAY names none. Asked before a message box opens a
// connection of its own, which has no bound. A server that does not answer gets one log
// line, and is not asked again: from then on the answer is false at once.
bool XServerAnswers(int seconds = kDisplayAnswerSeconds);

}  // namespace pf
