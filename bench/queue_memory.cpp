// The memory a process keeps while resource lists are loaded through the loading queue
// and unloaded again, round after round, as levels come and go in a long game. Each round
// loads one list of 10-27 PNG images (128x128 to 2048x2048; 130-170 MB of textures, or
// what --list-mb asks) from an encrypted data.zip through a queue of 8 workers, checks
// every texture's pixels against the image's own decode, and frees the list and the queue.
// Printed, each against a floor measured in the same run:
// - the resident memory after the list is freed, at rounds 1, 10 and the last (with the
//   pixel memory kept for the next list), and the last over round 10 (goal <= 1.5: no
//   growth past the first rounds);
// - the highest resident memory while a list was loading or loaded, over the memory before
//   the first list plus the largest list's textures (the least a process holding that
//   list can have resident);
// - the same figures of the code being compared against when they are given
//   (--before-unload=MB, --before-peak=MB, from this benchmark built there), with goal <= 1.0.
// Options: --rounds=N (at least 250 for the figures above; default 250), --threads=N
// (default 8), --list-mb=LOW-HIGH (the lists' textures, default 130-170: lists larger than
// the memory kept for the next list; 40-60 for a level's ordinary list).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content/ResAnim.h"
#include "content/Resources.h"
#include "content/ThreadResourcesQueue.h"
#include "bench/common/QueueServices.h"
#include "shell/images/ImageLoaderDX.h"
#include "shell/images/ImageLoaderGDI.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/pixels/MemorySurface.h"
#include "shell/pixels/PixelMemory.h"

namespace {

const char kPassword[] = "Lr5Ke8Qy3Vn";
constexpr int kSides[] = {128, 256, 512, 1024, 2048};
constexpr int kPerSide = 10;
constexpr int kLists = 16;
constexpr double kMB = 1048576.0;

struct Image {
    int side;
    uint64_t sum;  // of the decoded pixels, as the engine's decoder gives them
};

struct Content {
    std::filesystem::path folder;
    std::vector<Image> images;
    std::vector<std::vector<int>> lists;  // indices into images
    std::vector<double> listBytes;        // the textures of each list
} g_content;

// Art-like pixels: smooth shapes with some grain, so the PNGs compress as art does.
void Paint(pf::MemorySurface& image, int side, int index) {
    image.Init(side, side, 4, pf::PixelFormat::A8R8G8B8);
    pf::PixelView view = image.GetView();
    uint32_t x = 2463534242u + uint32_t(index) * 7919u;
    const int radius = side / 4 + index % (side / 4);
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            uint8_t* p = view.data + size_t(py) * view.pitch + size_t(px) * 4;
            const int dx = px - side / 2, dy = py - side / 2;
            const bool inside = dx * dx + dy * dy < radius * radius;
            p[0] = uint8_t(((px >> 2) + index) & 0xF0) | uint8_t(x & 3);
            p[1] = uint8_t(((py >> 1) + index) & 0xF0);
            p[2] = inside ? 200 : uint8_t(((px ^ py) >> 3) & 0xE0);
            p[3] = inside ? 255 : uint8_t(px & 0x40 ? 255 : 0);
        }
}

uint64_t Sum(const pf::PixelView& view) {
    uint64_t sum = 0;
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* row = view.data + size_t(y) * view.pitch;
        uint64_t rowSum = 0;
        for (size_t i = 0; i < size_t(view.width) * size_t(view.bytesPerPixel); ++i) rowSum = rowSum * 31 + row[i];
        sum = sum * 1000003u ^ rowSum;
    }
    return sum;
}

std::string ImageName(int index) { return "i" + std::to_string(index); }

// Lists of 10-27 images whose textures take low-high MB, the same ones on every run: the
// largest images (16 MB each), about one for every 18 MB of the lower bound and up to 3
// more (7 to 10 for 130-170 MB), and smaller ones to make up the count.
// False when too few of the lists tried fall in the range.
bool MakeLists(double low, double high) {
    const int fewestLarge = int(low / 18);
    std::mt19937 random(48);
    std::vector<int> largest, smaller;
    for (size_t i = 0; i < g_content.images.size(); ++i)
        (g_content.images[i].side == 2048 ? largest : smaller).push_back(int(i));
    for (int tries = 0; int(g_content.lists.size()) < kLists; ++tries) {
        if (tries == 100000) return false;
        const int count = 10 + int(random() % 18);
        const int large = std::min({count, int(largest.size()), fewestLarge + int(random() % 4)});
        std::shuffle(largest.begin(), largest.end(), random);
        std::shuffle(smaller.begin(), smaller.end(), random);
        std::vector<int> list(largest.begin(), largest.begin() + large);
        list.insert(list.end(), smaller.begin(), smaller.begin() + (count - large));
        std::shuffle(list.begin(), list.end(), random);
        double bytes = 0;
        for (int i : list) bytes += 4.0 * g_content.images[size_t(i)].side * g_content.images[size_t(i)].side;
        if (bytes < low * kMB || bytes > high * kMB) continue;
        g_content.lists.push_back(list);
        g_content.listBytes.push_back(bytes);
    }
    return true;
}

bool MakeContent(double lowMB, double highMB) {
    char pattern[] = "/tmp/ruv3-queue-memory-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    g_content.folder = pattern;
    const std::filesystem::path stage = g_content.folder / "stage";
    std::filesystem::create_directories(stage / "img");
    pf::ImageLoaderGDI writer;
    pf::ImageLoaderDX reader;
    size_t pngBytes = 0;
    for (const int side : kSides)
        for (int k = 0; k < kPerSide; ++k) {
            const int index = int(g_content.images.size());
            pf::MemorySurface image;
            Paint(image, side, index);
            const std::filesystem::path file = stage / "img" / (ImageName(index) + ".png");
            if (!writer.Save(pf::FromUtf8(file.string()).c_str(), 0, image.GetView())) return false;
            std::ifstream in(file, std::ios::binary);
            const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            pngBytes += png.size();
            pf::MemorySurface decoded;
            if (!reader.Load(decoded, png.data(), int(png.size()), pf::PixelFormat::A8R8G8B8) ||
                decoded.GetWidth() != side)
                return false;
            g_content.images.push_back(Image{side, Sum(decoded.GetView())});
        }
    if (!MakeLists(lowMB, highMB)) {
        std::fprintf(stderr, "no lists of %.0f-%.0f MB of textures can be made of these images\n", lowMB, highMB);
        return false;
    }
    for (size_t l = 0; l < g_content.lists.size(); ++l) {
        std::string list = "<resources><set path='img'/>";
        for (int i : g_content.lists[l]) {
            const std::string side = std::to_string(g_content.images[size_t(i)].side);
            list += "<image id='" + ImageName(i) + "' file='" + ImageName(i) + ".png' rect='0,0," + side + "," + side +
                    "'/>";
        }
        std::ofstream(stage / ("list" + std::to_string(l) + ".xml")) << list << "</resources>";
    }
    const std::string command = "cd '" + stage.string() + "' && zip -q -r -n .png -P " + kPassword + " ../data.zip .";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "zip failed (is it installed?)\n");
        return false;
    }
    std::filesystem::remove_all(stage);
    double fewest = 1e30, most = 0;
    size_t shortest = 1000, longest = 0;
    for (size_t l = 0; l < g_content.lists.size(); ++l) {
        fewest = std::min(fewest, g_content.listBytes[l]), most = std::max(most, g_content.listBytes[l]);
        shortest = std::min(shortest, g_content.lists[l].size()), longest = std::max(longest, g_content.lists[l].size());
    }
    std::printf("content: %zu PNGs of 128x128 to 2048x2048 (%.1f MB of PNG, archive %.1f MB); %d lists of %zu-%zu "
                "images, %.0f-%.0f MB of textures each\n",
                g_content.images.size(), pngBytes / kMB,
                std::filesystem::file_size(g_content.folder / "data.zip") / kMB, kLists, shortest, longest,
                fewest / kMB, most / kMB);
    return true;
}

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MB; -1 when it cannot be read.
double StatusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtod(line.c_str() + length + 1, nullptr) / 1024.0;
    return -1;
}

// Starts the high-water mark of resident memory again from what is resident now; false
// when the system does not offer that.
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// The archive opened as the game opens it, with the services a loading queue needs.
struct Setup : benchkit::ArchiveServices {
    Setup() : ArchiveServices(g_content.folder, kPassword) {}
    // Loads list `l` through a queue of `threads` workers, checks every image's pixels and
    // frees it all again; empty when all went well, else what failed.
    std::string Round(size_t l, int threads, double& loadedMB) {
        ThreadResourcesQueue queue(services);
        Resources list(services);
        const std::vector<int>& images = g_content.lists[l];
        const std::wstring path = L"list" + std::to_wstring(l) + L".xml";
        if (!list.load(path, &queue) || list.GetCount() != int(images.size())) return "the list did not load";
        queue.SetThreadsCount(threads);
        queue.Start();
        while (queue.GetRunningThreads() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        loadedMB = StatusMB("VmRSS");
        for (size_t k = 0; k < images.size(); ++k) {
            const Image& expected = g_content.images[size_t(images[k])];
            ResAnim* anim = list.getAnimByIndex(unsigned(k));
            const pf::SurfacePtr surface = anim ? anim->GetSurface() : nullptr;
            if (!anim || !anim->IsLoaded() || !surface || surface->GetWidth() != expected.side)
                return "image " + std::to_string(images[k]) + " did not load";
            auto* memory = dynamic_cast<pf::MemorySurface*>(surface.get());
            if (!memory || Sum(memory->GetView()) != expected.sum)
                return "image " + std::to_string(images[k]) + " has other pixels than its decode";
        }
        return "";
    }
};

double Option(int argc, char** argv, const char* name, double fallback) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return std::atof(argv[i] + length + 1);
    return fallback;
}

// --list-mb=LOW-HIGH; false when given but not of that form.
bool ListSizes(int argc, char** argv, double& low, double& high) {
    const char name[] = "--list-mb=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, sizeof name - 1) != 0) continue;
        char* end = nullptr;
        low = std::strtod(argv[i] + sizeof name - 1, &end);
        if (*end != '-') return false;
        high = std::strtod(end + 1, &end);
        return *end == 0 && low > 0 && high >= low;
    }
    return true;
}

void PrintRatio(const std::string& label, double a, double b, const char* what, double goal) {
    const double r = a / b;
    std::printf("  %-70s %7.2f  (%.1f MB over %.1f MB %s", label.c_str(), r, a, b, what);
    if (goal > 0) std::printf("; goal <= %.1f: %s", goal, r <= goal ? "met" : "missed");
    std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the rounds' lines as they come, into a file too
    pf::SetLogToStderr(false);
    const int rounds = std::max(10, int(Option(argc, argv, "--rounds", 250)));
    const int threads = std::max(1, int(Option(argc, argv, "--threads", 8)));
    const double beforeUnload = Option(argc, argv, "--before-unload", 0);
    const double beforePeak = Option(argc, argv, "--before-peak", 0);
    double lowMB = 130, highMB = 170;
    if (!ListSizes(argc, argv, lowMB, highMB)) {
        std::fprintf(stderr, "--list-mb takes LOW-HIGH in MB, 0 < LOW <= HIGH\n");
        return 1;
    }
    if (!MakeContent(lowMB, highMB)) {
        std::fprintf(stderr, "could not make the content\n");
        return 1;
    }
    bool ok = true;
    {
        Setup setup;
        if (!setup.open) {
            std::fprintf(stderr, "the archive did not open\n");
            return 1;
        }
        // The pixel memory the content's own images left is no part of what the rounds keep.
        pf::PixelMemory::Shared().FreeKept();
        const double start = StatusMB("VmRSS");
        const bool peaks = ResetPeak();
        std::printf("%d rounds at %d workers; resident before the first list: %.1f MB%s\n", rounds, threads, start,
                    peaks ? "" : " (the system keeps no resettable peak: the peak is sampled once a list is loaded)");
        std::mt19937 random(1);
        std::vector<double> unloaded;
        double peak = 0, peakFloor = 0, largest = 0;
        int peakRound = 0;
        const auto began = std::chrono::steady_clock::now();
        for (int round = 1; round <= rounds && ok; ++round) {
            const size_t l = random() % g_content.lists.size();
            if (peaks) ResetPeak();
            double loaded = 0;
            const std::string failed = setup.Round(l, threads, loaded);
            if (!failed.empty()) {
                std::fprintf(stderr, "round %d: %s\n", round, failed.c_str());
                ok = false;
                break;
            }
            const double high = peaks ? std::max(loaded, StatusMB("VmHWM")) : loaded;
            if (high > peak) peak = high, peakRound = round;
            largest = std::max(largest, g_content.listBytes[l] / kMB);
            unloaded.push_back(StatusMB("VmRSS"));
            if (round == 1 || round == 10 || round % 50 == 0 || round == rounds)
                std::printf("  round %4d: resident with the list loaded %.1f MB, highest %.1f MB, after it was freed "
                            "%.1f MB (pixel memory kept %.1f MB)\n",
                            round, loaded, high, unloaded.back(), pf::PixelMemory::Shared().Kept() / kMB);
        }
        peakFloor = start + largest;
        if (ok) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            std::printf("%.1f s, %.0f ms a round\n", seconds, seconds * 1e3 / rounds);
            const double last = unloaded.back();
            PrintRatio("resident after the list was freed, round 1 over before the first list", unloaded[0], start,
                       "resident", 0);
            PrintRatio("resident after the list was freed, round " + std::to_string(rounds) + " over round 10", last,
                       unloaded[9], "resident", 1.5);
            PrintRatio("resident after the list was freed, round " + std::to_string(rounds) +
                           " over before the first list",
                       last, start, "resident", 0);
            PrintRatio("highest resident with a list (round " + std::to_string(peakRound) +
                           ") over before the first list + the largest list's textures",
                       peak, peakFloor, "resident", 0);
            if (beforeUnload > 0)
                PrintRatio("resident after the list was freed, last round, over the code compared against", last,
                           beforeUnload, "resident", 1.0);
            if (beforePeak > 0)
                PrintRatio("highest resident with a list over the code compared against", peak, beforePeak, "resident",
                           1.0);
            std::printf("figures for a comparison: --before-unload=%.1f --before-peak=%.1f\n", last, peak);
        }
    }
    std::filesystem::remove_all(g_content.folder);
    if (!ok) std::fprintf(stderr, "an image did not load or decode as it should\n");
    return ok ? 0 : 1;
}
