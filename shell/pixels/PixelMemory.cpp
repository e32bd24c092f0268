#include "shell/pixels/PixelMemory.h"

#include <cstdint>

#if defined(RUV3_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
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
            if (found != size) larger_.emplace(block, found);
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
    Open(block, bytes, size);
    return block;
}

void PixelMemory::Give(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kSmallestKeptPixels) {
        ::operator delete(block);
        return;
    }
    size_t size = InPages(bytes);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!larger_.empty()) {
            const auto it = larger_.find(block);
            if (it != larger_.end()) {
                size = it->second;
                larger_.erase(it);
            }
        }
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
