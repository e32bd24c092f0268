// The pages the pixel memory's blocks are made of (shell/pixels/PixelMemory.h).
#include <sys/mman.h>

#include <new>

#include "shell/pixels/PixelMemory.h"

namespace pf {

#if defined(RUV3_ADDRESS_SANITIZER)
// AddressSanitizer's own blocks: a decoder writing past the end of its image is caught by
// the guard bytes around them. The pages' behaviour is the benchmarks' to measure, in a
// build without the sanitizer's allocator.
void* MapPixelPages(size_t bytes) { return ::operator new(bytes, std::nothrow); }
void UnmapPixelPages(void* pages, size_t bytes) { ::operator delete(pages); }
#else
void* MapPixelPages(size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}
void UnmapPixelPages(void* pages, size_t bytes) { munmap(pages, bytes); }
#endif

}  // namespace pf
