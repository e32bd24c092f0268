// Memory for the pixels of images and textures (and for the bytes of the files they are
// decoded from), kept when they are freed for the next ones of about the same size,
// whichever thread frees or asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

// Under AddressSanitizer its own blocks stand in for the system's pages, and the pool marks
// what is not to be touched (GCC and Clang say that it is on in different ways).
#if defined(__SANITIZE_ADDRESS__)
#define RUV3_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUV3_ADDRESS_SANITIZER 1
#endif
#endif

namespace pf {

// The most pixel memory kept for reuse: about what one resource list's images take (200 of
// 240x240 take 46 MB). Levels come and go: a list is freed and the next one loaded soon
// after, and its images land in the memory the last one left, mapped already, instead of
// paying a page fault on every page of every image, which costs more than decoding the
// image on a virtual machine. A list larger than this gives it all back when it is freed.
constexpr size_t kPixelMemoryKept = size_t{64} << 20;
// Smaller blocks come from the allocator and go back to it: its heaps keep and reuse
// memory of that size on their own.
constexpr size_t kSmallestKeptPixels = size_t{64} << 10;

// Pages of the system for one block, with the operating-system stand-ins
// (shell/platform/PixelPages.cpp); null when the system has none to give. Not the
// allocator's memory: once it has seen a large block freed, the allocator serves blocks
// of that size from its per-thread heaps, where each block kept here would hold the free
// memory above it from going back to the system.
void* MapPixelPages(size_t bytes);
void UnmapPixelPages(void* pages, size_t bytes);

// Where a pool's blocks come from and go back to.
struct PixelPages {
    void* (*map)(size_t bytes) = MapPixelPages;
    void (*unmap)(void* pages, size_t bytes) = UnmapPixelPages;
};

class PixelMemory {
public:
    // Keeps blocks given back while they take at most `bound` bytes together.
    explicit PixelMemory(size_t bound, PixelPages pages = PixelPages());
    // Frees what is kept. Blocks still taken must not come back to it.
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // The process's own. Never destroyed: surfaces that static destructors free at the very
    // end still give their pixels back to it.
    static PixelMemory& Shared();

    // At least `bytes` bytes, not cleared: a kept block of that size (in 4 KB pages) or at
    // most 1/8 larger, else a new one. Throws std::bad_alloc when there is no memory.
    void* Take(size_t bytes);
    // Gives back a block Take returned for the same `bytes`: kept while the bound allows,
    // freed otherwise. Null is ignored. A block the pool does not have out (given back
    // already, or never taken from it) or one given back under another size than it was
    // taken for is reported and ends the process, as the allocator does with a double free.
    // (A block given back a second time after a later Take got it again cannot be told
    // from that Take's own give.)
    void Give(void* block, size_t bytes);
    // Frees every kept block.
    void FreeKept();
    // The bytes of the blocks kept now.
    size_t Kept() const;

private:
    // Notes a block handed out; under the lock.
    void Record(void* block, size_t asked, size_t size);
    // Whether the block is among those kept; under the lock.
    bool KeepsLocked(const void* block) const;

    const size_t bound_;
    const PixelPages pages_;
    mutable std::mutex lock_;
    std::multimap<size_t, void*> kept_;  // by their size
    size_t keptBytes_ = 0;
    // The blocks out now (those the pool keeps: of kSmallestKeptPixels or more), with what
    // their Take asked and their own size in pages.
    struct Out {
        size_t asked;
        size_t size;
    };
    std::unordered_map<void*, Out> out_;
};

// For a container of pixels: its buffer comes from PixelMemory::Shared().
template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) {}  // NOLINT: as std::allocator
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(PixelMemory::Shared().Take(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { PixelMemory::Shared().Give(p, n * sizeof(T)); }
    friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
    friend bool operator!=(const PixelAllocator&, const PixelAllocator&) { return false; }
};

// One block of pixels of PixelMemory::Shared(), given back when it goes.
struct PixelBlockGiver {
    size_t bytes = 0;
    void operator()(uint8_t* block) const { PixelMemory::Shared().Give(block, bytes); }
};
using PixelBlock = std::unique_ptr<uint8_t[], PixelBlockGiver>;
// `bytes` bytes, not cleared.
inline PixelBlock TakePixelBlock(size_t bytes) {
    return PixelBlock(static_cast<uint8_t*>(PixelMemory::Shared().Take(bytes)), PixelBlockGiver{bytes});
}

}  // namespace pf
