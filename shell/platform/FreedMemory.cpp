#include "shell/platform/FreedMemory.h"

#include <malloc.h>

#include <mutex>

namespace pf {

namespace {
// The allocator's thresholds as set here: whether freed memory is kept, and how many are
// giving it back.
std::mutex g_settings;
bool g_keeping = false;
int g_givingBack = 0;
}  // namespace

void KeepFreedMemoryForReuse() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard<std::mutex> hold(g_settings);
        // Both at once: setting either stops the allocator from adjusting the other,
        // and large images must come from the heaps for their freed memory to stay.
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapAllocation));
        g_keeping = true;
        if (g_givingBack == 0) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kFreedMemoryKept));
    });
}

GiveBackFreedMemory::GiveBackFreedMemory() {
    std::lock_guard<std::mutex> hold(g_settings);
    // A heap hands its free end back on the next free past the threshold. Left to the
    // allocator's own rules when nothing asked to keep freed memory.
    if (g_givingBack++ == 0 && g_keeping) mallopt(M_TRIM_THRESHOLD, 0);
}

GiveBackFreedMemory::~GiveBackFreedMemory() {
    std::lock_guard<std::mutex> hold(g_settings);
    // The free memory inside the heaps (not at their ends) too.
    malloc_trim(0);
    if (--g_givingBack == 0 && g_keeping) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kFreedMemoryKept));
}

}  // namespace pf
