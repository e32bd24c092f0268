#include "shell/platform/EndNow.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/foundation/Log.h"

namespace pf {

namespace {

// One write: a line this short goes whole into a file, and into a pipe or terminal that
// polled writable.
void WriteOnce(int fd, const char* text, size_t size) {
    ssize_t n;
    do n = write(fd, text, size);
    while (n < 0 && errno == EINTR);
}

}  // namespace

void EndNow(const char* line, int status) {
    const size_t size = std::strlen(line);
    const int log = LogFileDescriptor();
    if (log >= 0) WriteOnce(log, line, size);
    pollfd out = {STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) WriteOnce(STDERR_FILENO, line, size);
    _exit(status);
}

}  // namespace pf
