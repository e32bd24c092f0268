#include "shell/pixels/PixelMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "shell/foundation/Log.h"

#if defined(RUV3_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define PIXELS_HIDE(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define PIXELS_SHOW(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define PIXELS_HIDE(block, bytes) ((void)(block), (void)(bytes))
#define PIXELS_SHOW(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace pf {

namespace {

constexpr size_t kPage = 4096;

size_t InPages(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// Under AddressSanitizer a block taken is open only as far as its Take asked, and a kept
// one not at all: pixels used after they were given back, or past the end of what was
// asked, are still reported as the allocator's own blocks would be.
void Open(void* block, size_t asked, size_t size) {
    PIXELS_SHOW(block, size);
    PIXELS_HIDE(static_cast<uint8_t*>(block) + asked, size - asked);
}

// A block given back that the pool does not have out, or under another size than it was
// taken for: keeping it would hand one block to two images, or a small block out for a
// large image. Reported as the allocator reports a double free, and the process ends
// before anything is written where it should not be.
[[noreturn]] void Misuse(const char* what, const void* block, size_t bytes, size_t asked) {
    std::ostringstream line;
    line << "PixelMemory - " << what << ": block " << block << ", " << bytes << " bytes";
    if (asked) line << " (taken for " << asked << ")";
    std::fprintf(stderr, "%s\n", line.str().c_str());
    DebugStream() << line.str();
#if defined(RUV3_ADDRESS_SANITIZER)
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}

}  // namespace

PixelMemory::PixelMemory(size_t bound, PixelPages pages) : bound_(bound), pages_(pages) {}

PixelMemory::~PixelMemory() { FreeKept(); }

PixelMemory& PixelMemory::Shared() {
    static PixelMemory* const shared = new PixelMemory(kPixelMemoryKept);
    return *shared;
}

void* PixelMemory::Take(size_t bytes) {
    if (bytes < kSmallestKeptPixels) return ::operator new(bytes);
    if (bytes > SIZE_MAX - kPage) throw std::bad_alloc();
    const size_t size = InPages(bytes);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Of the blocks large enough, the smallest, and only when it is close: a much
        // larger one is better kept for an image of its own size.
        const auto it = kept_.lower_bound(size);
        if (it != kept_.end() && it->first - size <= size / 8) {
            void* block = it->second;
            const size_t found = it->first;
            Record(block, bytes, found);  // may throw: the block stays kept
            kept_.erase(it);
            keptBytes_ -= found;
            Open(block, bytes, found);
            return block;
        }
    }
    void* block = pages_.map(size);
    if (!block) {
        // What is kept is the memory most easily spared.
        FreeKept();
        block = pages_.map(size);
        if (!block) throw std::bad_alloc();
    }
    try {
        std::lock_guard<std::mutex> hold(lock_);
        Record(block, bytes, size);
    } catch (const std::bad_alloc&) {
        pages_.unmap(block, size);
        throw;
    }
    Open(block, bytes, size);
    return block;
}

void PixelMemory::Give(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kSmallestKeptPixels) {
        // A block of the pool's given back under a small size would go to the allocator,
        // which never handed it out. The pool's own are whole pages (under the sanitizer
        // the allocator's blocks, however they lie).
#if !defined(RUV3_ADDRESS_SANITIZER)
        if (reinterpret_cast<uintptr_t>(block) % kPage == 0)
#endif
        {
            std::lock_guard<std::mutex> hold(lock_);
            const auto it = out_.find(block);
            if (it != out_.end()) Misuse("given back under another size", block, bytes, it->second.asked);
            if (KeepsLocked(block)) Misuse("given back twice, the second time under another size", block, bytes, 0);
        }
        ::operator delete(block, bytes);
        return;
    }
    size_t size = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = out_.find(block);
        if (it == out_.end())
            Misuse(KeepsLocked(block) ? "given back twice" : "not taken from the pool, or taken under a small size",
                   block, bytes, 0);
        if (it->second.asked != bytes) Misuse("given back under another size", block, bytes, it->second.asked);
        size = it->second.size;
        out_.erase(it);
        if (keptBytes_ + size <= bound_) {
            try {
                kept_.emplace(size, block);
                keptBytes_ += size;
                PIXELS_HIDE(block, size);
                return;
            } catch (const std::bad_alloc&) {
                // Not kept, then: freed below.
            }
        }
    }
    PIXELS_SHOW(block, size);
    pages_.unmap(block, size);
}

void PixelMemory::Record(void* block, size_t asked, size_t size) {
    if (!out_.emplace(block, Out{asked, size}).second) Misuse("handed out while it is out", block, asked, 0);
}

bool PixelMemory::KeepsLocked(const void* block) const {
    for (const auto& entry : kept_)
        if (entry.second == block) return true;
    return false;
}

void PixelMemory::FreeKept() {
    std::multimap<size_t, void*> freed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        freed.swap(kept_);
        keptBytes_ = 0;
    }
    // Outside the lock: unmapping takes the system's time, and other threads go on
    // taking and giving meanwhile.
    for (const auto& [size, block] : freed) {
        PIXELS_SHOW(block, size);
        pages_.unmap(block, size);
    }
}

size_t PixelMemory::Kept() const {
    std::lock_guard<std::mutex> hold(lock_);
    return keptBytes_;
}

}  // namespace pf
