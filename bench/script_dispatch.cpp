// The cost of the engine's calls into scripts and of scripts' calls into the engine, side
// by side with the same work done by plain Python in the same interpreter:
//  - one root cycle over 1,000 script items whose class overrides Cycle, against a Python
//    loop calling the same method on 1,000 plain Python objects;
//  - reading and writing Item.position and calling Actor.SetAlpha 1,000,000 times, against
//    the same attribute access and call on a plain Python class;
//  - reading and writing Item.x 1,000,000 times on an item the engine made (a particle's
//    rect, which the script reaches through a weak reference and does not own), against
//    the same on an item the script made (ruv3.Item(), of the same class: an actor would
//    cost more to convert whoever made it): every call is held against its receiver being
//    dropped, and this is what that costs where the engine made the receiver.
// Prints the ratios (engine time / Python time, engine-made / script-made) from rounds
// taken in turns, and the cost of each call of the last pair, loop included.
#include <benchmark/benchmark.h>
#include <boost/python.hpp>

#include <cstdio>
#include <stdexcept>

#include "bench/common/ConsoleOutput.h"
#include "bench/common/InTurns.h"
#include "game/ModuleGame.h"
#include "scene/Item.h"
#include "scene/ItemLeakDetector.h"
#include "script/PythonHost.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/Log.h"

namespace {

namespace bp = boost::python;

constexpr int kItems = 1000;
constexpr int kAccesses = 1000000;

const char kScript[] = R"(
import ruv3, game

class Ticker(ruv3.Item):
    def __init__(self):
        ruv3.Item.__init__(self)
        self.pythonOverloads = True
        self.n = 0
    def Cycle(self):
        self.n += 1

class PlainTicker(object):
    def __init__(self):
        self.n = 0
    def Cycle(self):
        self.n += 1

root = ruv3.Item()
tickers = [Ticker() for _ in range(1000)]
for t in tickers:
    root.AddItem(t)
plain = [PlainTicker() for _ in range(1000)]

def cycle_plain():
    for o in plain:
        o.Cycle()

class PlainActor(object):
    def __init__(self):
        self.position = (0, 0)
        self.alpha = 255
    def SetAlpha(self, a):
        self.alpha = a
        return a

actor = ruv3.Actor()
plain_actor = PlainActor()

def access(a, n):
    for i in range(n):
        p = a.position
        a.position = p
        a.SetAlpha(i & 255)

# The engine makes the rect and keeps it in the actor's slot; the script only reaches it.
particles = game.ParticleActor()
particles.addParticles(0, ruv3.Point(0, 0), 1)
engine_made = particles.children[0]
script_made = ruv3.Item()

def read_x(a, n):
    x = None
    for i in range(n):
        x = a.x
    return x

def write_x(a, n):
    for i in range(n):
        a.x = 5

def loop(a, n):
    x = None
    for i in range(n):
        x = a
    return x
)";

struct World {
    pf::FileSystemWin32 fs;
    PythonHost host;
    bp::object ns;
    Item* root = nullptr;

    World() {
        if (!game::AddGameModule()) throw std::runtime_error("the game module could not be added");
        host.Init(&fs);
        ns = bp::dict();
        ns["__builtins__"] = bp::import("builtins");
        bp::exec(kScript, ns, ns);
        root = bp::extract<Item*>(ns["root"]);
    }
    int TickerCount(int i) { return bp::extract<int>(ns["tickers"][i].attr("n")); }
    int PlainCount(int i) { return bp::extract<int>(ns["plain"][i].attr("n")); }
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void EngineCycle() { TheWorld().root->Cycle(); }
void PythonCycle() { TheWorld().ns["cycle_plain"](); }
void EngineAccess() { TheWorld().ns["access"](bp::object(TheWorld().ns["actor"]), kAccesses); }
void PythonAccess() { TheWorld().ns["access"](bp::object(TheWorld().ns["plain_actor"]), kAccesses); }

// Item.x of the script's item `name`: read (the value read is checked against the item's
// own) or written (5, over the 0 each turn starts from).
struct XCalls {
    const char* name;
    bool misread = false;

    bp::object Object() const { return TheWorld().ns[name]; }
    Item* Target() const { return bp::extract<Item*>(Object()); }
    void Read() {
        const int x = bp::extract<int>(TheWorld().ns["read_x"](Object(), kAccesses));
        if (x != Target()->GetX()) misread = true;
    }
    void Write() { TheWorld().ns["write_x"](Object(), kAccesses); }
    void Loop() { TheWorld().ns["loop"](Object(), kAccesses); }
};

void BM_EngineCyclesScriptItems(benchmark::State& state) {
    for (auto _ : state) EngineCycle();
}
BENCHMARK(BM_EngineCyclesScriptItems)->Unit(benchmark::kMicrosecond);

void BM_PythonLoopCyclesPlainObjects(benchmark::State& state) {
    for (auto _ : state) PythonCycle();
}
BENCHMARK(BM_PythonLoopCyclesPlainObjects)->Unit(benchmark::kMicrosecond);

void BM_ItemPositionAndSetAlpha(benchmark::State& state) {
    for (auto _ : state) EngineAccess();
}
BENCHMARK(BM_ItemPositionAndSetAlpha)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainClassPositionAndSetAlpha(benchmark::State& state) {
    for (auto _ : state) PythonAccess();
}
BENCHMARK(BM_PlainClassPositionAndSetAlpha)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pairs in rounds taken in turns; 1 when a check finds work undone.
int Compare() {
    World& w = TheWorld();
    constexpr int kCycleRounds = 50, kAccessRounds = 3;
    const int before = w.TickerCount(0), plainBefore = w.PlainCount(0);
    benchkit::InTurns cycles;
    const size_t cycle = cycles.Add("root cycle", 1, EngineCycle);
    const size_t loop = cycles.Add("Python loop", 1, PythonCycle);
    cycles.Run(kCycleRounds);
    // Every script item was cycled once per root cycle, like every plain object per loop.
    if (w.TickerCount(0) - before != kCycleRounds || w.TickerCount(kItems - 1) - before != kCycleRounds ||
        w.PlainCount(0) - plainBefore != kCycleRounds) {
        std::printf("the script items were not all cycled\n");
        return 1;
    }
    std::printf("%d script items, one root cycle %.1f us; Python loop over %d plain objects %.1f us (medians of %d "
                "rounds in turns)\n",
                kItems, cycles.Wall(cycle) * 1e6, kItems, cycles.Wall(loop) * 1e6, kCycleRounds);
    cycles.PrintWallRatio(cycle, loop, "root cycle over script items / Python loop over plain objects");

    benchkit::InTurns accesses;
    const size_t engine = accesses.Add("engine item", 1, EngineAccess);
    const size_t plain = accesses.Add("plain class", 1, PythonAccess);
    accesses.Run(kAccessRounds);
    const int alpha = bp::extract<int>(w.ns["actor"].attr("alpha"));
    if (alpha != (kAccesses - 1) % 256) {
        std::printf("Actor.SetAlpha did not reach the actor\n");
        return 1;
    }
    std::printf("%d x (position read + write + SetAlpha): engine item %.1f ms, plain class %.1f ms (medians of %d "
                "rounds in turns)\n",
                kAccesses, accesses.Wall(engine) * 1e3, accesses.Wall(plain) * 1e3, kAccessRounds);
    accesses.PrintWallRatio(engine, plain, "position read + write + SetAlpha, engine item / plain class");

    // Item.x on an item the engine made and on one the script made, in turns.
    constexpr int kXRounds = 15;
    XCalls engineMade{"engine_made"}, scriptMade{"script_made"};
    if (!engineMade.Target() || !scriptMade.Target()) {
        std::printf("the engine made no particle rect\n");
        return 1;
    }
    engineMade.Target()->SetX(7);
    scriptMade.Target()->SetX(7);
    benchkit::InTurns x;
    const auto toZero = [](XCalls& c) { return [&c] { c.Target()->SetX(0); }; };
    const size_t engineRead = x.Add("engine-made read", 1, [&] { engineMade.Read(); });
    const size_t scriptRead = x.Add("script-made read", 1, [&] { scriptMade.Read(); });
    const size_t engineWrite = x.Add("engine-made write", 1, [&] { engineMade.Write(); }, -1, toZero(engineMade));
    const size_t scriptWrite = x.Add("script-made write", 1, [&] { scriptMade.Write(); }, -1, toZero(scriptMade));
    const size_t bare = x.Add("loop alone", 1, [&] { engineMade.Loop(); });
    x.Run(kXRounds);
    if (engineMade.misread || scriptMade.misread || engineMade.Target()->GetX() != 5 ||
        scriptMade.Target()->GetX() != 5) {
        std::printf("Item.x did not read or write the item\n");
        return 1;
    }
    std::printf("%d x Item.x, per call with the script's loop (medians of %d rounds in turns):\n", kAccesses,
                kXRounds);
    std::printf("  read:  engine-made item %.1f ns, script-made item %.1f ns\n", x.Wall(engineRead) * 1e9 / kAccesses,
                x.Wall(scriptRead) * 1e9 / kAccesses);
    std::printf("  write: engine-made item %.1f ns, script-made item %.1f ns\n",
                x.Wall(engineWrite) * 1e9 / kAccesses, x.Wall(scriptWrite) * 1e9 / kAccesses);
    std::printf("  the loop alone %.1f ns an iteration\n", x.Wall(bare) * 1e9 / kAccesses);
    x.PrintWallRatio(engineRead, scriptRead, "Item.x read, engine-made item / script-made item", 1.3);
    x.PrintWallRatio(engineWrite, scriptWrite, "Item.x = 5, engine-made item / script-made item", 1.3);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    pf::SetLogToStderr(false);
    ItemLeakDetector::Initialize();
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        TheWorld();
        benchkit::RunBenchmarks();
        status = Compare();
    } catch (const bp::error_already_set&) {
        pf::SetLogToStderr(true);
        PyErr_Print();
        return 1;
    }
    benchmark::Shutdown();
    return status;
}
