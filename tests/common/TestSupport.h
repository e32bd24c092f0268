// Helpers shared by the test executables.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

// A fresh folder under the temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes bytes to a file below the folder (creating sub-folders) and returns its path.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Sends the engine log to a temporary file for the life of the object and reads it back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    std::string Text() const;
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& needle) const;

private:
    TempDir dir_;
};

// Limits the size of files this process writes for the life of the object, so that a
// write fails part way as on a full disk (the signal for it is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldLimit_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

std::string ReadFile(const std::filesystem::path& path);
// Compiles Python source with /usr/bin/python3.11 and answers the .pyc bytes.
std::string CompilePython(const std::string& source, const std::string& name);
// Runs a shell command line; returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);
// What a shell command line writes to its standard output, without the trailing newline.
std::string CommandOutput(const std::string& command);
// Whether a program is on PATH.
bool HaveProgram(const std::string& name);
// How many times `needle` occurs in `text` (a log, a program's output).
size_t Count(const std::string& text, const std::string& needle);
// The text without the newlines and spaces it ends with.
std::string Trimmed(std::string text);

// How long a test that drives a window or the game waits for what it expects: generous,
// for a busy machine or one of two cores.
constexpr int kWaitSeconds = 60;
// Asks the condition every quarter of a second until it holds or the deadline passes;
// answers whether it held. Tests wait for what they need this way, never for a time.
bool WaitUntil(const std::function<bool()>& condition, int seconds = kWaitSeconds);

// Child processes made by fork() without exec. Under the sanitizers a child forked while
// another thread holds one of the allocator's locks waits for that lock for ever once it
// allocates or checks for leaks at exit (the holder is not in the child). A child that does
// more than a few system calls before _exit is therefore forked with ForkWhenThreadsWait.

// Forks once every other thread of this process sleeps in a poll or a sleep, where it holds
// no lock (the allocators make neither) and stays until something from outside wakes it.
// Waits for that up to the deadline; without it, fails the test and answers -1 like a fork
// that failed. Flushes the standard streams first, so that the child does not repeat them.
// A child made while other threads ran skips the leak check at exit (its parent checks):
// those threads are not in it, and what only their stacks point to would read as lost.
pid_t ForkWhenThreadsWait(int seconds = kWaitSeconds);

// Waits for a child to end, up to the deadline, and answers its status as waitpid gives
// it. A child still running then is killed and reaped, and the test fails naming it: -1,
// which reads as neither exited nor signalled.
int WaitForChild(pid_t pid, int seconds = kWaitSeconds);

}  // namespace testkit
