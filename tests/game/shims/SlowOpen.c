/* A slow disk for the whole-program tests, preloaded into the game: the first open of a
 * file whose path ends as SLOW_OPEN_SUFFIX says waits SLOW_OPEN_SECONDS before it is made.
 * Built without the sanitizers: it is preloaded into programs built without them too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static atomic_int waited;

static void MaybeWait(const char* path) {
    const char* suffix = getenv("SLOW_OPEN_SUFFIX");
    const char* seconds = getenv("SLOW_OPEN_SECONDS");
    if (!path || !suffix || !*suffix || !seconds) return;
    const size_t n = strlen(path), m = strlen(suffix);
    if (n < m || strcmp(path + n - m, suffix) != 0 || atomic_exchange(&waited, 1)) return;
    struct timespec left = {atoi(seconds), 0};
    while (nanosleep(&left, &left) != 0) {
    }
}

/* The mode argument, present when the flags create a file. */
#define MODE_OF(flags)                                                       \
    mode_t mode = 0;                                                         \
    if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {        \
        va_list args;                                                        \
        va_start(args, flags);                                               \
        mode = va_arg(args, mode_t);                                         \
        va_end(args);                                                        \
    }

int open(const char* path, int flags, ...) {
    MODE_OF(flags)
    MaybeWait(path);
    int (*next)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    MODE_OF(flags)
    MaybeWait(path);
    int (*next)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    return next(folder, path, flags, mode);
}

FILE* fopen(const char* path, const char* how) {
    MaybeWait(path);
    FILE* (*next)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    return next(path, how);
}
