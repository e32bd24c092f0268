// What the pixel memory's own work costs an image: a 128 x 128 surface (64 KB of pixels,
// the smallest block the pool keeps, where its bookkeeping weighs most against the pixels)
// made (cleared), marked and freed, as every image and texture is, against the floor of
// clearing and marking 64 KB of memory the process already has (what making a cleared
// surface costs at the least). Taken in turns; each surface's pixels are summed
// after it is written, and the sums are checked, so no work is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/ConsoleOutput.h"
#include "bench/common/InTurns.h"
#include "shell/foundation/Log.h"
#include "shell/pixels/MemorySurface.h"
#include "shell/pixels/PixelMemory.h"

namespace {

constexpr int kSide = 128;
constexpr size_t kBytes = size_t(kSide) * kSide * 4;

// Writes a mark at the start of every row and answers their sum with the pixel after it,
// which the clear left 0.
uint64_t WriteAndSum(uint8_t* pixels, uint8_t mark) {
    uint64_t sum = 0;
    for (size_t row = 0; row < kBytes; row += kSide * 4) {
        pixels[row] = mark;
        sum += pixels[row] + pixels[row + 4];
    }
    return sum;
}

void BM_SurfaceMadeAndFreed(benchmark::State& state) {
    uint64_t sum = 0;
    for (auto _ : state) {
        pf::MemorySurface surface(kSide, kSide);
        sum += WriteAndSum(surface.GetView().data, 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SurfaceMadeAndFreed);

}  // namespace

int main(int argc, char** argv) {
    pf::SetLogToStderr(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchkit::RunBenchmarks();

    std::vector<uint8_t> floorPixels(kBytes);
    uint64_t surfaceSum = 0, floorSum = 0;
    constexpr int kCalls = 20000, kRounds = 25;
    benchkit::InTurns turns;
    const size_t surface = turns.Add("surface", kCalls, [&] {
        pf::MemorySurface made(kSide, kSide);
        surfaceSum += WriteAndSum(made.GetView().data, 1);
    });
    const size_t floor = turns.Add("clear and mark", kCalls, [&] {
        std::memset(floorPixels.data(), 0, kBytes);
        floorSum += WriteAndSum(floorPixels.data(), 1);
        benchmark::ClobberMemory();
    });
    turns.Run(kRounds);
    const uint64_t expected = uint64_t(kCalls) * kRounds * kSide;
    if (surfaceSum != expected || floorSum != expected) {
        std::fprintf(stderr, "a surface or the floor was not written whole (%llu, %llu, expected %llu)\n",
                     static_cast<unsigned long long>(surfaceSum), static_cast<unsigned long long>(floorSum),
                     static_cast<unsigned long long>(expected));
        return 1;
    }
    std::printf("%dx%d surfaces (%zu KB of pixels, kept by the pixel memory between them) made, marked and "
                "freed, in turns with clearing and marking as many bytes (median of %d rounds of %d): "
                "surface %.2f us, floor %.2f us\n",
                kSide, kSide, kBytes >> 10, kRounds, kCalls, turns.Wall(surface) * 1e6, turns.Wall(floor) * 1e6);
    turns.PrintWallRatio(surface, floor, "surface made, marked and freed / clearing and marking its bytes");
    benchmark::Shutdown();
    return 0;
}
