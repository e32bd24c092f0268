// The pixel memory kept for the next images: which kept block a request gets, the bound on
// what is kept, freeing it all, pages the system refuses, many threads at once, what the
// address sanitizer is told, and the surfaces that use it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "shell/pixels/MemorySurface.h"
#include "shell/pixels/PixelMemory.h"
#include "shell/render/SoftDeviceTexture.h"

using pf::PixelMemory;

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kMB = size_t{1} << 20;

// Pages from the allocator, counted: what the pool has mapped and not yet unmapped.
std::atomic<long> g_mapped{0};
std::atomic<long> g_mappedBytes{0};

void* CountedMap(size_t bytes) {
    g_mapped.fetch_add(1);
    g_mappedBytes.fetch_add(long(bytes));
    return ::operator new(bytes);
}

void CountedUnmap(void* pages, size_t bytes) {
    g_mapped.fetch_sub(1);
    g_mappedBytes.fetch_sub(long(bytes));
    ::operator delete(pages);
}

class PixelPool : public ::testing::Test {
protected:
    void SetUp() override {
        g_mapped = 0;
        g_mappedBytes = 0;
    }
    static pf::PixelPages Counted() { return pf::PixelPages{CountedMap, CountedUnmap}; }
};

TEST_F(PixelPool, ABlockComesBackForTheSameSizeInPages) {
    PixelMemory pool(8 * kMB, Counted());
    void* block = pool.Take(100000);
    std::memset(block, 7, 100000);
    pool.Give(block, 100000);
    EXPECT_EQ(pool.Kept(), 25 * kPage);  // 100000 bytes take 25 pages
    // Any request of 25 pages gets it back, without a new block.
    for (const size_t bytes : {size_t(100000), 24 * kPage + 1, 25 * kPage}) {
        void* again = pool.Take(bytes);
        EXPECT_EQ(again, block) << bytes;
        EXPECT_EQ(pool.Kept(), 0u);
        pool.Give(again, bytes);
    }
    EXPECT_EQ(g_mapped, 1);
    // Another size is a block of its own.
    void* other = pool.Take(26 * kPage);
    EXPECT_NE(other, block);
    EXPECT_EQ(g_mapped, 2);
    pool.Give(other, 26 * kPage);
    EXPECT_EQ(pool.Kept(), 51 * kPage);
}

TEST_F(PixelPool, ALargerBlockServesOnlyWithinAnEighthAndTheSmallestFirst) {
    struct Case {
        std::vector<size_t> kept;  // pages
        size_t asked;              // pages
        size_t got;                // pages of the block taken; 0 for a new one
    };
    const Case cases[] = {
        {{64}, 64, 64},
        {{64}, 57, 64},      // 7 pages more: within 57 / 8
        {{64}, 56, 0},       // 8 pages more: over 56 / 8
        {{64}, 65, 0},       // smaller blocks never serve
        {{72, 66, 80}, 64, 66},
        {{72, 64, 66}, 64, 64},
        {{8, 16}, 16, 16},   // the smallest block kept is 16 pages: 64 KB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " pages asked");
        PixelMemory pool(64 * kMB, Counted());
        std::vector<std::pair<void*, size_t>> blocks;
        for (const size_t pages : c.kept) blocks.emplace_back(pool.Take(pages * kPage), pages);
        for (const auto& [block, pages] : blocks) pool.Give(block, pages * kPage);
        size_t keptBefore = 0;
        for (const size_t pages : c.kept) keptBefore += pages >= 16 ? pages * kPage : 0;
        ASSERT_EQ(pool.Kept(), keptBefore);
        const long mappedBefore = g_mapped;
        void* taken = pool.Take(c.asked * kPage);
        if (c.got == 0) {
            EXPECT_EQ(g_mapped, mappedBefore + 1);
            EXPECT_EQ(pool.Kept(), keptBefore);
        } else {
            EXPECT_EQ(g_mapped, mappedBefore);
            EXPECT_EQ(pool.Kept(), keptBefore - c.got * kPage);
        }
        // Given back, the block counts with its own size, not the size asked.
        pool.Give(taken, c.asked * kPage);
        EXPECT_EQ(pool.Kept(), keptBefore + (c.got == 0 ? c.asked * kPage : 0));
    }
}

TEST_F(PixelPool, WhatIsKeptNeverPassesTheBound) {
    const size_t bound = 1 * kMB;
    PixelMemory pool(bound, Counted());
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(pool.Take(75 * kPage));  // 300 KB each
    for (void* block : blocks) {
        pool.Give(block, 75 * kPage);
        EXPECT_LE(pool.Kept(), bound);
    }
    // Three fit; the other two went back to the system.
    EXPECT_EQ(pool.Kept(), 3 * 75 * kPage);
    EXPECT_EQ(g_mapped, 3);
    // A block that still fits beside them is kept; one that does not is freed.
    void* fits = pool.Take(31 * kPage);
    void* over = pool.Take(32 * kPage);
    pool.Give(over, 32 * kPage);
    pool.Give(fits, 31 * kPage);
    EXPECT_EQ(pool.Kept(), 256 * kPage);
    EXPECT_EQ(pool.Kept(), bound);
    EXPECT_EQ(g_mapped, 4);
    EXPECT_EQ(g_mappedBytes, long(bound));
}

TEST_F(PixelPool, FreeKeptFreesEveryKeptBlockAndLeavesTakenOnesAlone) {
    {
        PixelMemory pool(64 * kMB, Counted());
        void* held = pool.Take(1 * kMB);
        std::memset(held, 1, 1 * kMB);
        for (const size_t bytes : {100 * kPage, 200 * kPage, 300 * kPage}) pool.Give(pool.Take(bytes), bytes);
        EXPECT_EQ(pool.Kept(), 600 * kPage);
        pool.FreeKept();
        EXPECT_EQ(pool.Kept(), 0u);
        EXPECT_EQ(g_mapped, 1);
        EXPECT_EQ(g_mappedBytes, long(kMB));
        // The next request is a new block, and the one held comes back as any other.
        void* fresh = pool.Take(100 * kPage);
        EXPECT_EQ(g_mapped, 2);
        pool.Give(fresh, 100 * kPage);
        pool.Give(held, 1 * kMB);
        EXPECT_EQ(pool.Kept(), 100 * kPage + kMB);
    }
    // A pool that goes frees what it kept.
    EXPECT_EQ(g_mapped, 0);
}

TEST_F(PixelPool, SmallBlocksComeFromTheAllocator) {
    PixelMemory pool(64 * kMB, Counted());
    void* small = pool.Take(pf::kSmallestKeptPixels - 1);
    void* kept = pool.Take(pf::kSmallestKeptPixels);
    EXPECT_EQ(g_mapped, 1);
    pool.Give(small, pf::kSmallestKeptPixels - 1);
    pool.Give(kept, pf::kSmallestKeptPixels);
    EXPECT_EQ(pool.Kept(), pf::kSmallestKeptPixels);
    pool.Give(nullptr, 5 * kMB);
    EXPECT_EQ(pool.Kept(), pf::kSmallestKeptPixels);
}

// Pages the system refuses: the kept blocks are freed and the pages asked again; when the
// system still has none, Take throws std::bad_alloc and the pool goes on as before.
TEST_F(PixelPool, PagesRefusedFreeWhatIsKeptFirstThenThrow) {
    const auto map = [](size_t bytes) -> void* {
        const long most = long(3 * kMB + kMB / 2);  // the pages the system has for the pool
        return g_mappedBytes + long(bytes) > most ? nullptr : CountedMap(bytes);
    };
    PixelMemory pool(8 * kMB, pf::PixelPages{map, CountedUnmap});
    pool.Give(pool.Take(kMB), kMB);
    void* held = pool.Take(2 * kMB);
    ASSERT_EQ(pool.Kept(), kMB);
    ASSERT_EQ(g_mappedBytes, long(3 * kMB));
    // 1.5 MB more fits only once the kept megabyte is gone.
    void* larger = pool.Take(kMB + kMB / 2);
    EXPECT_EQ(pool.Kept(), 0u);
    EXPECT_EQ(g_mappedBytes, long(3 * kMB + kMB / 2));
    // Nothing kept to free: the request fails, and nothing is lost or kept on the way.
    EXPECT_THROW(pool.Take(kMB), std::bad_alloc);
    EXPECT_EQ(pool.Kept(), 0u);
    EXPECT_EQ(g_mapped, 2);
    // Blocks given back are kept and serve the next request as before.
    pool.Give(larger, kMB + kMB / 2);
    void* again = pool.Take(kMB + kMB / 2);
    EXPECT_EQ(again, larger);
    pool.Give(again, kMB + kMB / 2);
    pool.Give(held, 2 * kMB);
    EXPECT_EQ(pool.Kept(), size_t(3 * kMB + kMB / 2));
    pool.FreeKept();
    EXPECT_EQ(g_mapped, 0);
}

// Threads take blocks of a few sizes, fill them with their own mark, hold some a while and
// give them back, while one frees what is kept now and then: no block is ever handed to
// two at once, the bound holds throughout, and at the end every block mapped is either
// kept or was unmapped.
TEST_F(PixelPool, ManyThreadsTakeAndGiveAtOnce) {
    const size_t bound = 4 * kMB;
    PixelMemory pool(bound, Counted());
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    const size_t sizes[] = {16 * kPage, 17 * kPage, 18 * kPage, 40 * kPage, 45 * kPage, 100 * kPage, 30 * kPage + 5};
    std::atomic<bool> overBound{false}, mixed{false}, done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            struct Held {
                uint8_t* block;
                size_t bytes;
                uint8_t mark;
            };
            std::vector<Held> held;
            for (int r = 0; r < kRounds; ++r) {
                const size_t bytes = sizes[size_t(r * 7 + t) % std::size(sizes)];
                auto* block = static_cast<uint8_t*>(pool.Take(bytes));
                const uint8_t mark = uint8_t(t * 31 + r);
                std::memset(block, mark, bytes);
                held.push_back({block, bytes, mark});
                if (held.size() > 3 || r % 5 == 0) {
                    for (const Held& h : held) {
                        if (h.block[0] != h.mark || h.block[h.bytes / 2] != h.mark || h.block[h.bytes - 1] != h.mark)
                            mixed = true;
                        pool.Give(h.block, h.bytes);
                    }
                    held.clear();
                }
                if (pool.Kept() > bound) overBound = true;
            }
            for (const Held& h : held) pool.Give(h.block, h.bytes);
        });
    std::thread freeing([&] {
        while (!done) {
            pool.FreeKept();
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads) t.join();
    done = true;
    freeing.join();
    EXPECT_FALSE(overBound);
    EXPECT_FALSE(mixed);
    EXPECT_EQ(g_mappedBytes, long(pool.Kept()));
    pool.FreeKept();
    EXPECT_EQ(g_mapped, 0);
}

// Under AddressSanitizer a block is open only as far as its Take asked and closed once
// given back, as the allocator's own blocks are: a decoder writing past its image into the
// rest of the last page, or pixels read after they went back, are reported.
TEST(PixelMemoryChecked, PastWhatWasAskedAndAfterGivingBackIsReported) {
#if !defined(RUV3_ADDRESS_SANITIZER)
    GTEST_SKIP() << "only under AddressSanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PixelMemory pool(8 * kMB);
    auto* block = static_cast<volatile uint8_t*>(pool.Take(100001));  // 25 pages
    block[100000] = 1;
    EXPECT_DEATH(block[100001] = 1, "use-after-poison");
    pool.Give(const_cast<uint8_t*>(block), 100001);
    EXPECT_DEATH((void)block[0], "use-after-poison");
    // Taken again for another size of the same pages, it opens as far as that one.
    auto* again = static_cast<volatile uint8_t*>(pool.Take(24 * kPage + 8));
    ASSERT_EQ(again, block);
    again[24 * kPage + 7] = 1;
    EXPECT_DEATH(again[24 * kPage + 8] = 1, "use-after-poison");
    pool.Give(const_cast<uint8_t*>(again), 24 * kPage + 8);
#endif
}

// A block given back that the pool does not have out, or under another size than its Take
// asked, ends the process with a report at once, as the allocator does with a double free:
// kept, it would be handed to two images at once, or out for an image larger than itself.
TEST(PixelMemoryChecked, AGiveOfABlockNotOutOrUnderAnotherSizeIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*misuse)(PixelMemory& pool);
        const char* report;
    };
    const Case cases[] = {
        {"given twice, kept after the first",
         [](PixelMemory& pool) {
             void* block = pool.Take(100000);
             pool.Give(block, 100000);
             pool.Give(block, 100000);
         },
         "given back twice: block 0x[0-9a-f]+, 100000 bytes"},
        {"given twice, the second time under a small size",
         [](PixelMemory& pool) {
             void* block = pool.Take(100000);
             pool.Give(block, 100000);
             pool.Give(block, 1000);
         },
         "given back twice, the second time under another size"},
        {"given twice, freed after the first (over the bound)",
         [](PixelMemory& pool) {
             void* held = pool.Take(7 * kMB + kMB / 2);
             void* block = pool.Take(kMB);
             pool.Give(held, 7 * kMB + kMB / 2);
             pool.Give(block, kMB);  // does not fit beside it: freed
             pool.Give(block, kMB);
         },
         "not taken from the pool"},
        {"given under a smaller size",
         [](PixelMemory& pool) { pool.Give(pool.Take(100000), 70000); },
         "given back under another size: block 0x[0-9a-f]+, 70000 bytes \\(taken for 100000\\)"},
        {"given under a larger size in the same pages",
         [](PixelMemory& pool) { pool.Give(pool.Take(100000), 100001); },
         "given back under another size"},
        {"given under a size the pool does not keep",
         [](PixelMemory& pool) { pool.Give(pool.Take(100000), 1000); },
         "given back under another size: block 0x[0-9a-f]+, 1000 bytes \\(taken for 100000\\)"},
        {"taken under a size the pool does not keep, given under a larger one",
         [](PixelMemory& pool) { pool.Give(pool.Take(1000), 100000); },
         "not taken from the pool, or taken under a small size"},
        {"a pointer inside a block",
         [](PixelMemory& pool) { pool.Give(static_cast<uint8_t*>(pool.Take(100000)) + kPage, 100000 - kPage); },
         "not taken from the pool"},
#if defined(RUV3_ADDRESS_SANITIZER)
        // The allocator's blocks are the allocator's to check.
        {"taken and given under other sizes the pool does not keep",
         [](PixelMemory& pool) { pool.Give(pool.Take(1000), 2000); },
         "new-delete-type-mismatch"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                PixelMemory pool(8 * kMB);
                c.misuse(pool);
            },
            c.report);
    }
    // Given back as taken, every block goes back and comes out again, the larger one it was
    // handed included.
    PixelMemory pool(8 * kMB);
    void* block = pool.Take(100000);
    pool.Give(block, 100000);
    void* again = pool.Take(95000);  // 24 pages, served by the 25 kept
    EXPECT_EQ(again, block);
    pool.Give(again, 95000);
    EXPECT_EQ(pool.Kept(), 25 * kPage);
}

// Surfaces take their pixels from the process's pool and give them back; one made in a
// block another surface used starts as a fresh one would.
TEST(PixelMemorySurfaces, PixelsGoBackToTheSharedPoolAndComeOutCleared) {
    PixelMemory& shared = PixelMemory::Shared();
    shared.FreeKept();
    const uint8_t* first = nullptr;
    {
        pf::MemorySurface surface(256, 256);
        first = surface.GetView().data;
        std::memset(surface.GetView().data, 0xAB, 256 * 256 * 4);
        EXPECT_EQ(shared.Kept(), 0u);
    }
    EXPECT_EQ(shared.Kept(), 256u * 256 * 4);
    {
        pf::MemorySurface again(256, 256);
        EXPECT_EQ(again.GetView().data, first);
        EXPECT_EQ(shared.Kept(), 0u);
        const pf::PixelView view = again.GetView();
        const std::vector<uint8_t> zeros(size_t(view.pitch) * view.height, 0);
        EXPECT_EQ(std::memcmp(view.data, zeros.data(), zeros.size()), 0);
        std::memset(view.data, 0xCD, zeros.size());
    }
    {
        // A device surface of the same size takes the same block, cleared too.
        my_intrusive_ptr<pf::DeviceSurface> device(
            new pf::DeviceSurface(256, 256, pf::DeviceFormat::A8R8G8B8, 0, pf::MemoryPool::Managed));
        EXPECT_EQ(device->Bits(), first);
        const std::vector<uint8_t> zeros(256 * 256 * 4, 0);
        EXPECT_EQ(std::memcmp(device->Bits(), zeros.data(), zeros.size()), 0);
    }
    EXPECT_EQ(shared.Kept(), 256u * 256 * 4);
    shared.FreeKept();
    EXPECT_EQ(shared.Kept(), 0u);
}

}  // namespace
