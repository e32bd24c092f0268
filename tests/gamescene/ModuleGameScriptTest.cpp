// The module `game` as scripts use it, inside the engine's interpreter (one per test
// process, with `game` built in before it starts): its names in order and every class built
// by a script; game modifiers run by the engine on a fake clock; the main surface and the
// vendor links; a script subclass of the board in a tree, cycled and drawn by the engine;
// the image effects on a picture.
#include <boost/python.hpp>

#include <set>

#include "SceneFakes.h"
#include "common/TestSupport.h"
#include "widgets/UrlButton.h"
#include "widgets/WidgetServices.h"
#include "game/BoardSpacesActor.h"
#include "game/GameModifiers.h"
#include "game/ModuleGame.h"
#include "game/ParticleMgr.h"
#include "scene/Modifier.h"
#include "scene/PathModifier.h"
#include "scene/ItemLeakDetector.h"
#include "script/PythonHost.h"
#include "script/ScriptPeer.h"
#include "script/bindings/HeldCalls.h"
#include "script/bindings/Holders.h"
#include "shell/app/Application.h"
#include "shell/threads/Clock.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/Base.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/ShellOpener.h"

namespace gamescenetest {
namespace {

namespace bp = boost::python;

struct Interpreter {
    testkit::TempDir dir;
    pf::FileSystemWin32 fs;
    PythonHost host;
    bool gameAdded = false;
};

Interpreter& World() {
    static Interpreter* world = [] {
        auto* w = new Interpreter();
        w->gameAdded = game::AddGameModule();
        w->fs.SetResourcePath(pf::FromUtf8(w->dir.Path().string() + "/"));
        ItemLeakDetector::Initialize();
        w->host.Init(&w->fs);
        // The engine's classes exist once their modules are imported.
        bp::import("ruv3");
        bp::import("game");
        return w;
    }();
    return *world;
}

// Rows of (name, outcome, expected outcome) that a script built: each as expected.
void ExpectOutcomesAsExpected(const bp::object& outcomes, long rows) {
    auto text = [](const bp::object& o) { return std::string(bp::extract<std::string>(o)); };
    ASSERT_EQ(bp::len(outcomes), rows);
    for (long i = 0; i < rows; ++i) EXPECT_EQ(text(outcomes[i][1]), text(outcomes[i][2])) << text(outcomes[i][0]);
}

class ModuleGameScript : public testing::Test {
protected:
    MemoryDisplay display;
    pf::Display* oldDisplay_ = nullptr;
    pf::DisplayDX* oldDisplayDX_ = nullptr;

    static int now;
    static int Now() { return now; }

    void SetUp() override {
        ASSERT_TRUE(World().gameAdded);
        now = 1000;
        pf::SetNowMsSource(&Now);
        pf::ApplicationWin32& app = pf::Application2::GetInstance();
        oldDisplay_ = app.GetDisplay();
        oldDisplayDX_ = app.GetDisplayDX();
        app.SetDisplayObjects(&display, nullptr);
    }
    void TearDown() override {
        // The scripts' namespaces form cycles; collecting them frees what they hold of
        // the engine before the display goes.
        bp::import("gc").attr("collect")();
        pf::Application2::GetInstance().SetDisplayObjects(oldDisplay_, oldDisplayDX_);
        pf::SetNowMsSource(nullptr);
    }

    // Runs the source in a fresh namespace that has imported ruv3 and game, with the
    // given names added; fails the test with the traceback on a script error.
    bp::dict Run(const std::string& source, const bp::dict& with = bp::dict()) {
        bp::dict ns;
        ns.update(with);
        ns["__builtins__"] = bp::import("builtins");
        try {
            bp::exec(("import ruv3, game\n" + source).c_str(), ns, ns);
        } catch (const bp::error_already_set&) {
            ADD_FAILURE() << "script error:\n" << Traceback();
        }
        return ns;
    }
    static std::string Traceback() {
        PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        PyErr_NormalizeException(&type, &value, &trace);
        std::string text = "(none)";
        if (value) {
            bp::object lines = bp::import("traceback").attr("format_exception")(
                bp::object(bp::handle<>(type)), bp::object(bp::handle<>(value)),
                trace ? bp::object(bp::handle<>(trace)) : bp::object());
            text = bp::extract<std::string>(bp::str("").join(lines));
        }
        return text;
    }
};

int ModuleGameScript::now = 0;

TEST_F(ModuleGameScript, ModuleNamesItsClassesAndFunctionsInOrderAndScriptsBuildEach) {
    bp::dict ns = Run(R"(
names = [n for n in vars(game) if not n.startswith('_')]
made = {}
for name, base in [('FallModifier', ruv3.Modifier), ('PirnelsQuiverEffect', ruv3.Modifier),
                   ('BoardQuiverEffect', ruv3.Modifier), ('FallTimeShift', ruv3.TimeShift),
                   ('SpaceShimmerModifier', ruv3.Modifier), ('TimeShiftStartSlow', ruv3.TimeShift),
                   ('TimeShiftEndSlow', ruv3.TimeShift), ('ParticleActor', ruv3.Actor),
                   ('PathModifier', ruv3.Modifier), ('ColorModifier', ruv3.Modifier),
                   ('BrightnessModifier', ruv3.Modifier)]:
    cls = getattr(game, name)
    assert issubclass(cls, base), name
    class Sub(cls):
        pass
    made[name] = Sub()

made['FallModifier'].Init(ruv3.Point(3, 4), 10.0, 2.5, 0.0, True)
fall_speed = made['FallModifier'].GetFallSpeed()
made['BoardQuiverEffect'].Init(4.0)
made['SpaceShimmerModifier'].Init(1, 2, 3)
made['PathModifier'].Init('x 0 y 0 t 0 (x 100 y 50 t 500)')
ease = [game.TimeShiftStartSlow().Shift(0.0), game.TimeShiftEndSlow().Shift(1.0), game.FallTimeShift().Shift(1.0)]
tinted = game.ColorModifier(ruv3.Color(10, 20, 30, 40))
brighter = game.BrightnessModifier(ruv3.Color(50, 60, 70, 255))

parent = ruv3.Actor()
for x in (0, 100, 400):
    child = ruv3.Actor()
    child.SetPosition(ruv3.Point(x, 0))
    parent.AddItem(child)
quiver = game.PirnelsQuiverEffect()
quiver.Init(5.0, parent.children, ruv3.Point(0, 0))
quiver.Init(5.0, [ruv3.Actor()], ruv3.Point(0, 0))   # a script list too, appended
try:
    quiver.Init(5.0, [ruv3.Actor(), 'not an item'], ruv3.Point(0, 0))
    mixed = 'accepted'
except TypeError:
    mixed = 'refused'

particles = game.ParticleActor()
loaded = game.ParticleActor.init('no such particles.xml')
slot = particles.addParticles(-1, ruv3.Point(0, 0), 1)
particles.clear()
particles.removeParticles(250)
# Adding and removing particles changes the actor's children: the main thread's only.
import threading
refused_particles = []
def from_another_thread():
    for name, call in (('clear', particles.clear), ('removeParticles', lambda: particles.removeParticles(0)),
                       ('addParticles', lambda: particles.addParticles(0, ruv3.Point(0, 0), 1))):
        try:
            call()
        except RuntimeError as e:
            if str(e).startswith('ParticleActor.' + name + ':'): refused_particles.append(name)
worker = threading.Thread(target=from_another_thread)
worker.start()
worker.join()
game.LogDataError('a script found bad data')
)");
    std::vector<std::string> names;
    for (int i = 0; i < bp::len(ns["names"]); ++i) names.push_back(bp::extract<std::string>(ns["names"][i]));
    const std::vector<std::string> expected = {
        "app", "FallModifier", "PirnelsQuiverEffect", "BoardQuiverEffect", "FallTimeShift", "BoardSpacesActor",
        "SecretEntranceActor", "SpaceShimmerModifier", "FogTurbulenceActor", "TimeShiftStartSlow",
        "TimeShiftEndSlow", "ParticleActor", "PathModifier", "ColorModifier", "BrightnessModifier", "LogDataError",
        "createOuterGlow", "createSepia", "createBlur", "desaturate", "SetMainSurface", "AddVendorDistributor",
        "setDesktopWallpaper", "startExecutableFile"};
    EXPECT_EQ(names, expected);

    EXPECT_EQ(bp::len(ns["refused_particles"]), 3);

    bp::object made = ns["made"];
    EXPECT_FLOAT_EQ(bp::extract<float>(ns["fall_speed"]), 2.5f);
    PathModifier* path = bp::extract<PathModifier*>(made["PathModifier"]);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetNodes().size(), 2u);
    EXPECT_FLOAT_EQ(path->GetEndTime(), 500.0f);
    EXPECT_DOUBLE_EQ(bp::extract<double>(ns["ease"][0]), 0.0);
    EXPECT_DOUBLE_EQ(bp::extract<double>(ns["ease"][1]), 1.0);
    EXPECT_DOUBLE_EQ(bp::extract<double>(ns["ease"][2]), 1.0);

    // Without an argument the colour blends head for their defaults; with one, for it.
    ColorModifier* grey = bp::extract<ColorModifier*>(made["ColorModifier"]);
    ColorModifier* tinted = bp::extract<ColorModifier*>(ns["tinted"]);
    BrightnessModifier* dark = bp::extract<BrightnessModifier*>(made["BrightnessModifier"]);
    BrightnessModifier* brighter = bp::extract<BrightnessModifier*>(ns["brighter"]);
    EXPECT_EQ(grey->GetTargetColor(), pf::Color(128, 128, 128, 255));
    EXPECT_EQ(tinted->GetTargetColor(), pf::Color(10, 20, 30, 40));
    EXPECT_EQ(dark->GetTargetColor(), pf::Color(0, 0, 0, 255));
    EXPECT_EQ(brighter->GetTargetColor(), pf::Color(50, 60, 70, 255));
    EXPECT_EQ(tinted->GetName(), L"ColorModifier");

    PirnelsQuiverEffect* quiver = bp::extract<PirnelsQuiverEffect*>(ns["quiver"]);
    EXPECT_EQ(quiver->GetItemCount(), 4u);  // the refused call added nothing
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["mixed"])), "refused");

    EXPECT_FALSE(bp::extract<bool>(ns["loaded"]));
    EXPECT_EQ(bp::extract<int>(ns["slot"]), -1);
    ParticleMgr* particles = bp::extract<ParticleMgr*>(ns["particles"]);
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(particles->GetChildren().empty());
}

TEST_F(ModuleGameScript, GameModifiersAddedByAScriptRunOnTheClock) {
    bp::dict ns = Run(R"(
piece = ruv3.Actor()
fall = game.FallModifier()
fall.Init(ruv3.Point(100, 200), 50.0, 100.0, 0.0, True)
piece.AddModifierWithTC(fall, None)

shade = ruv3.Actor()
tc = ruv3.TimeController()
tc.Init(400, ruv3.TimeController.Forward, 1)
shade.AddModifierWithTC(game.ColorModifier(ruv3.Color(0, 100, 200, 255)), tc)
)");
    Actor* piece = bp::extract<Actor*>(ns["piece"]);
    Actor* shade = bp::extract<Actor*>(ns["shade"]);
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 150));  // starts above its rest

    now += 250;
    piece->Cycle();
    shade->Cycle();
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 175));
    now += 250;
    piece->Cycle();
    shade->Cycle();
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 200));
    EXPECT_EQ(shade->GetColor(), pf::Color(0, 100, 200, 255));
    now += 10;
    piece->Cycle();  // past its rest: done, and dropped by the piece
    EXPECT_TRUE(bp::extract<bool>(ns["fall"].attr("done")));
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 200));
}

// The engine's particle rects are items scripts reach without holding them: the actor's
// slots hold them. Each row runs one call on such a rect (or hands one to a call) with a
// script callback that removes it from the actor, its last holder, while the call runs:
// the call finishes on a live object, and the rect is gone once the call has returned.
// A failing row reads or writes freed memory (the sanitizer build stops there).
TEST_F(ModuleGameScript, ACallbackThatDropsTheReceiverOrAnArgumentLeavesTheCallSound) {
    bp::dict with;
    // A binding that runs a callback and then reads its receiver and its argument, made
    // into a module's function the way the engine's modules are.
    bp::object scratch = bp::import("types").attr("ModuleType")("scratch");
    scratch.attr("read_after") = bp::make_function(+[](Item& receiver, Item* argument, const bp::object& callback) {
        callback();
        return std::wstring(receiver.GetName()) + L"/" + (argument ? argument->GetName() : std::wstring());
    });
    ruv3module::HoldArgumentsThroughCalls(scratch);
    with["scratch"] = scratch;
    bp::dict ns = Run(R"(
import gc

def particle():
    actor = game.ParticleActor()
    slot = actor.addParticles(0, ruv3.Point(0, 0), 1)
    rect = actor.children[0]
    rect.name = u'rect'
    return actor, rect, (lambda: actor.removeParticles(slot))

def controller(ms):
    tc = ruv3.TimeController()
    tc.Init(ms, ruv3.TimeController.Forward, 1)
    return tc

def first_step_of_a_queue(rect, drop):
    # The first step finishes at once (a controller of no length) and its onDone drops
    # the rect; the queue has a second step, so the pair stays with the rect.
    queue = ruv3.ModifierQueue()
    first = ruv3.Fader(0)
    first.onDone = drop
    queue.pushModifier(first, controller(0))
    queue.pushModifier(ruv3.Fader(255), controller(100000))
    rect.AddModifierWithTC(queue, None)

def first_step_of_a_pair(rect, drop):
    fader = ruv3.Fader(0)
    fader.onDone = drop
    rect.AddModifierWithTC(fader, controller(0))

def pause_callback(rect, drop):
    clock = ruv3.ClockHandler()
    rect.AddEventHandler(clock)
    clock.onPause = drop
    rect.PauseTime(True)

def resume_callback_of_a_modal(rect, drop):
    clock = ruv3.ClockHandler()
    rect.AddEventHandler(clock)
    rect.PauseTime(True)
    clock.onUnPause = drop
    rect.MakeModal(True)

class Finalised(ruv3.Fader):
    def __del__(self):
        self.drop()

def finaliser_of_a_pair(call):
    # The rect holds the only reference to a script modifier whose finaliser drops the
    # rect; the call lets go of the pair.
    def row(rect, drop):
        fader = Finalised(0)
        fader.drop = drop
        rect.AddModifierWithTC(fader, controller(100000))
        del fader
        call(rect)
    return row

def read_after(rect, drop):
    other_actor, other, drop_other = particle()
    def both():
        drop()
        drop_other()
    read.append(scratch.read_after(rect, other, both))
    try:
        other.name
        read.append(u'argument alive')
    except TypeError:
        pass

read = []
rows = [
    (u"a queue's first step runs onDone", first_step_of_a_queue),
    (u"a pair's first step runs onDone", first_step_of_a_pair),
    (u'PauseTime runs onPause', pause_callback),
    (u'MakeModal runs onUnPause', resume_callback_of_a_modal),
    (u'cleanup lets go of the pairs', finaliser_of_a_pair(lambda r: r.cleanup())),
    (u'StopModifiers lets go of the pairs', finaliser_of_a_pair(lambda r: r.StopModifiers())),
    (u'RemoveAllModifiers lets go of the pairs', finaliser_of_a_pair(lambda r: r.RemoveAllModifiers())),
    (u'RemoveModifiersByName lets go of a pair', finaliser_of_a_pair(lambda r: r.RemoveModifiersByName(u'Fader'))),
    (u'a binding reads its receiver and argument after a callback', read_after),
]
outcomes = []
for name, row in rows:
    actor, rect, drop = particle()
    row(rect, drop)
    gc.collect()
    try:
        rect.name
        gone = False
    except TypeError:
        gone = True
    outcomes.append((name, gone, len(actor.children)))
)",
                      with);
    const bp::object outcomes = ns["outcomes"];
    ASSERT_EQ(bp::len(outcomes), 9);
    for (int i = 0; i < bp::len(outcomes); ++i) {
        const std::string name = bp::extract<std::string>(outcomes[i][0]);
        EXPECT_TRUE(bp::extract<bool>(outcomes[i][1])) << name << ": the rect outlived the call";
        EXPECT_EQ(bp::extract<int>(outcomes[i][2])(), 0) << name;
    }
    // The binding read both names, and the argument went with the call.
    ASSERT_EQ(bp::len(ns["read"]), 1);
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["read"][0])), "rect/rect");
}

// An engine object held only by the engine, which tells the test when it is destroyed.
template <class T>
class Watched : public T {
public:
    explicit Watched(bool* destroyed) : destroyed_(destroyed) { *destroyed_ = false; }
    ~Watched() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

// What the scratch module below hands out and drops, for the test after it.
struct Dropped {
    my_intrusive_ptr<RefCounter> kept;  // the engine's only reference
    bool destroyed = true;              // set by a Watched object
    WeakRef<Item> item;                 // or an item that is not Watched
};
Dropped& TheDropped() {
    static Dropped dropped;
    return dropped;
}

// Engine objects reach a call through script objects of several kinds of holder: a weak
// reference (an item), a plain pointer the engine hands out (a modifier), a plain pointer
// no binding told the held calls of, and a plain pointer to an object a script made
// rather than its own script object; through an engine actor's script object that a
// script tried to build an item into (refused, and left as it was); and through a holder
// whose script object's class was changed to one that names no counted object. Each row hands
// one to a binding whose callback drops the object's last other holder before the
// binding reads it: the call finishes on a live object (the sanitizer build stops at a
// read of a freed one), and the object is gone once the call has returned. So does a
// call through anything a held function hands out.
TEST_F(ModuleGameScript, AnObjectReachedThroughAnyKindOfHolderOutlivesTheCallbackThatDropsIt) {
    bp::object scratch = bp::import("types").attr("ModuleType")("scratch");
    scratch.attr("read_after") = bp::make_function(+[](RefCounter& object, const bp::object& callback) {
        callback();
        const auto* named = dynamic_cast<const Base*>(&object);
        return named ? named->GetName() : std::wstring();
    });
    scratch.attr("actor_read_after") = bp::make_function(+[](Actor& actor, const bp::object& callback) {
        callback();
        return std::wstring(actor.GetName());
    });
    scratch.attr("plain") = bp::make_function(+[](Item& item) { return bp::object(bp::ptr(&item)); });
    scratch.attr("engine_item") = bp::make_function(+[] {
        auto* item = new Watched<Actor>(&TheDropped().destroyed);
        item->SetName(L"engine item");
        TheDropped().kept = item;
        TheDropped().item = WeakRef<Item>();
        return ToScript(static_cast<Item*>(item));
    });
    // Of a class the script sees as its own (an actor), unlike a Watched one.
    scratch.attr("engine_actor") = bp::make_function(+[] {
        auto* actor = new Actor();
        actor->SetName(L"engine actor");
        TheDropped().kept = actor;
        TheDropped().destroyed = true;  // nothing Watched
        TheDropped().item = actor;
        return ToScript(static_cast<Item*>(actor));
    });
    scratch.attr("engine_modifier") = bp::make_function(+[] {
        auto* modifier = new Watched<Modifier>(&TheDropped().destroyed);
        modifier->SetName(L"engine modifier");
        TheDropped().kept = modifier;
        TheDropped().item = WeakRef<Item>();
        return ToScript(static_cast<Modifier*>(modifier));
    });
    scratch.attr("drop") = bp::make_function(+[] { TheDropped().kept.reset(); });
    scratch.attr("destroyed") =
        bp::make_function(+[] { return TheDropped().destroyed && TheDropped().item.get() == nullptr; });
    ruv3module::HoldArgumentsThroughCalls(scratch);
    bp::dict with;
    with["scratch"] = scratch;
    bp::dict ns = Run(R"(
import gc, weakref

def engine_made(make, name_it, read_after=lambda: scratch.read_after):
    def row():
        alive = []
        def drop():
            scratch.drop()
            alive.append(not scratch.destroyed())
        read = read_after()(name_it(make()), drop)
        return read, alive == [True], scratch.destroyed()
    return row

def with_a_script_item_built_in(actor):
    try:
        ruv3.Item.__init__(actor)
    except TypeError:
        return actor
    raise AssertionError(u'an item was built into an engine actor')

def of_class(cls):
    def name_it(o):
        o.__class__ = cls
        return o
    return name_it

def script_made_named_plainly():
    holder = [ruv3.Actor()]
    holder[0].name = u'script item'
    made = weakref.ref(holder[0])
    alive = []
    def drop():
        holder.clear()
        alive.append(made() is not None)
    read = scratch.read_after(scratch.plain(holder[0]), drop)
    gc.collect()
    return read, alive == [True], made() is None

rows = [
    (u'an engine item through a weak reference', engine_made(scratch.engine_item, lambda o: o)),
    (u'an engine modifier through a plain pointer', engine_made(scratch.engine_modifier, lambda o: o)),
    (u'an engine item through a plain pointer no binding told of',
     engine_made(scratch.engine_item, scratch.plain)),
    (u'a script item through a plain pointer', script_made_named_plainly),
    (u'an engine actor a script tried to build an item into',
     engine_made(scratch.engine_actor, with_a_script_item_built_in, lambda: scratch.actor_read_after)),
    (u'an engine item whose script object was made a resource id',
     engine_made(scratch.engine_item, of_class(ruv3.ResID))),
    (u'an engine item handed to what a held function names as wrapped',
     engine_made(scratch.engine_item, lambda o: o,
                 lambda: getattr(scratch.read_after, '__wrapped__', scratch.read_after))),
]
outcomes = [(name,) + row() for name, row in rows]
)",
                      with);
    const std::vector<std::string> expected = {"engine item",  "engine modifier", "engine item", "script item",
                                               "engine actor", "engine item",     "engine item"};
    const bp::object outcomes = ns["outcomes"];
    ASSERT_EQ(bp::len(outcomes), static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string name = bp::extract<std::string>(outcomes[i][0]);
        EXPECT_TRUE(bp::extract<bool>(outcomes[i][2])) << name << ": the object went during the call";
        EXPECT_EQ(std::string(bp::extract<std::string>(outcomes[i][1])), expected[i]) << name;
        EXPECT_TRUE(bp::extract<bool>(outcomes[i][3])) << name << ": the object outlived the call";
    }
}

// An engine class's __init__ builds the engine object into the script object it is handed
// as self, which must be an instance of the class: one of another class is refused with an
// error naming the class, and is left as it was (a plain object has no room for the engine
// object; an engine item would convert to the modifier built ahead of its own holder). A
// script class deriving from two engine classes builds both, and is used as either. The
// engine's metaclass makes no class without an engine base, whose objects would have no
// room for an engine object either.
TEST_F(ModuleGameScript, EngineCallsRefuseObjectsTheyCannotBuildIntoOrConvert) {
    bp::dict ns = Run(R"(
import sys

def refused(build, still):
    def row():
        try:
            build()
            return u'built'
        except TypeError as e:
            return str(e) if still() else u'changed'
    return row

class Plain(object):
    pass

def modifier_read_of(o):
    try:
        ruv3.Modifier.done.fget(o)
        return False
    except TypeError:
        return True

actor = game.ParticleActor()
actor.addParticles(0, ruv3.Point(0, 0), 1)
rect = actor.children[0]

class Both(ruv3.Actor, ruv3.Fader):
    def __init__(self):
        ruv3.Actor.__init__(self)
        ruv3.Fader.__init__(self, 7)

def both():
    b = Both()
    b.x = 4
    parent = ruv3.Actor()
    parent.AddItem(b)
    tc = ruv3.TimeController()
    tc.Init(100000, ruv3.TimeController.Forward, 1)
    parent.AddModifierWithTC(b, tc)
    # Item has a client of its own, ahead of the modifier's in the order of the bases.
    return u'%d %d %d %s' % (b.x, b.dest, len(parent.children), ruv3.Modifier.client.fget(b) is parent)

def imitation_read():
    Imitation = type(ruv3.Item)('Imitation', (object,), {'__slots__': ('a', 'b', 'c', 'd')})
    imitation = Imitation()
    imitation.a = imitation.b = imitation.c = imitation.d = u'not an engine object'
    ruv3.Item.x.fget(imitation)

class Slotted(object):
    __slots__ = ('a', 'b', 'c', 'd', 'e')

def slotted_plainly():
    o = Slotted()
    o.a = o.b = o.c = o.d = o.e = u'plain'
    return o

def left_plain(o):
    return lambda: (o.a, o.b, o.c, o.d, o.e) == (u'plain',) * 5

# The host's own classes of the engine's metaclass: its output redirect and its loader.
redirect_class = type(sys.stdout)
loader_class = [type(f) for f in sys.meta_path if isinstance(type(f), type(ruv3.Item))][0]
on_redirect, on_loader = slotted_plainly(), slotted_plainly()
# The plain event handler: the drag handler took its name in the module.
shadowed_class = ruv3.RollOverHandler.__bases__[0]
assert shadowed_class is not ruv3.DragHandler
on_shadowed = slotted_plainly()

rows = [
    (u'a plain object', refused(lambda: ruv3.Fader.__init__(Plain(), 3), lambda: True)),
    (u'an engine item', refused(lambda: ruv3.Modifier.__init__(rect), lambda: modifier_read_of(rect))),
    (u'a script class of two engine classes', both),
    (u'an object of the metaclass with no engine base', refused(imitation_read, lambda: True)),
    (u"a plain object, by the host's output redirect",
     refused(lambda: redirect_class.__init__(on_redirect), left_plain(on_redirect))),
    (u"a plain object, by the host's module loader",
     refused(lambda: loader_class.__init__(on_loader), left_plain(on_loader))),
    (u'a plain object, by an engine class known by no name of the module (a base)',
     refused(lambda: shadowed_class.__init__(on_shadowed), left_plain(on_shadowed))),
]
outcomes = [(name, row()) for name, row in rows]
)");
    const std::vector<std::string> expected = {
        "Fader.__init__ builds only on Fader objects; self is of class Plain",
        "Modifier.__init__ builds only on Modifier objects; self is of class Item",
        "4 7 1 True",
        "a class of the engine's metaclass must derive from an engine class; 'Imitation' derives from none",
        "PythonStdIoRedirect.__init__ builds only on PythonStdIoRedirect objects; self is of class Slotted",
        "Ruv3Loader.__init__ builds only on Ruv3Loader objects; self is of class Slotted",
        "DragHandler.__init__ builds only on DragHandler objects; self is of class Slotted",
    };
    const bp::object outcomes = ns["outcomes"];
    ASSERT_EQ(bp::len(outcomes), static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::string(bp::extract<std::string>(outcomes[i][1])), expected[i])
            << std::string(bp::extract<std::string>(outcomes[i][0]));
}

// The engine's metaclass makes only classes derived from an engine class (or from
// Boost.Python's instance class), however a script asks for one: by calling it, in a class
// statement, through types.new_class, its __new__, type.__new__ or a pickle; and it takes
// no subclass, whose classes could be had without making them (by __class__). The class of
// no engine base is refused before it is made: what it names (__set_name__) keeps nothing
// of it, and no object of it reaches a conversion inside a value (an Item.pos tuple).
// Classes derived from engine classes are made as before, whichever way, and work.
TEST_F(ModuleGameScript, TheEnginesMetaclassMakesOnlyClassesDerivedFromAnEngineClass) {
    bp::dict ns = Run(R"(
import pickle, types

M = type(ruv3.Item)

class Plain(object):
    pass

def outcome(make):
    try:
        made = make()
        o = made()
        o.x = 3
        return u'made %s: %d' % (made.__name__, o.x)
    except TypeError as e:
        return str(e)
    except Exception as e:
        return u'%s: %s' % (type(e).__name__, e)

def statement():
    class Z(metaclass=M):
        pass
    return Z

def statement_of_a_plain_base():
    class Z(Plain, metaclass=M):
        pass
    return Z

def statement_of_an_engine_base():
    class S(Plain, ruv3.Item):
        pass
    return S

def pickled(base):
    return lambda: pickle.loads(b'cbuiltins\ntype\n(cruv3\nItem\ntR(VZ\n(' + base + b't(dtR.')

def subclass_of_the_metaclass():
    class Meta(M):
        pass
    return Meta

class ScriptMeta(type):
    pass

def class_of_a_class():
    class Z(metaclass=ScriptMeta):
        pass
    Z.__class__ = M
    return Z

def bases_of_an_engine_subclass():
    class S(ruv3.Item):
        pass
    S.__bases__ = (Plain,)
    return S

kept = []

class KeepsItsOwner(object):
    def __set_name__(self, owner, name):
        kept.append(owner)

def named_while_made():
    try:
        return M('Z', (), {'k': KeepsItsOwner()})
    finally:
        assert not kept, kept

def inside_a_value():
    item = ruv3.Item()
    item.pos = (M('Z', (), {})(), 1)
    return M

refused = u"a class of the engine's metaclass must derive from an engine class; 'Z' derives from none"
rows = [
    (u'calling the metaclass', lambda: M('Z', (), {}), refused),
    (u'calling it with a base laid out as an instance',
     lambda: M('Z', (object,), {'__slots__': ('a', 'b', 'c', 'd')}), refused),
    (u'a class statement', statement, refused),
    (u'a class statement with a plain base', statement_of_a_plain_base, refused),
    (u'types.new_class', lambda: types.new_class('Z', (), {'metaclass': M}), refused),
    (u"the metaclass's __new__", lambda: M.__new__(M, 'Z', (), {}), refused),
    (u'type.__new__', lambda: type.__new__(M, 'Z', (), {}),
     u'type.__new__(Boost.Python.class) is not safe, use Boost.Python.class.__new__()'),
    (u'a pickle', pickled(b''), refused),
    (u'a subclass of the metaclass', subclass_of_the_metaclass,
     u"type 'Boost.Python.class' is not an acceptable base type"),
    (u'__class__ of a class', class_of_a_class,
     u'__class__ assignment only supported for mutable types or ModuleType subclasses'),
    (u'__bases__ of an engine subclass', bases_of_an_engine_subclass,
     u"__bases__ assignment: 'Plain' object layout differs from 'Item'"),
    (u'a class whose attribute keeps its owner', named_while_made, refused),
    (u'an object of it inside a value', inside_a_value, refused),
    (u'calling the metaclass with an engine base', lambda: M('S', (ruv3.Item,), {}), u'made S: 3'),
    (u'a class statement with a plain and an engine base', statement_of_an_engine_base, u'made S: 3'),
    (u'types.new_class with an engine base', lambda: types.new_class('S', (ruv3.Actor,)), u'made S: 3'),
    (u"the metaclass's __new__ with an engine base", lambda: M.__new__(M, 'S', (ruv3.Actor,), {}), u'made S: 3'),
    (u'a pickle with an engine base', pickled(b'cruv3\nItem\n'), u'made Z: 3'),
]
outcomes = [(name, outcome(make), expected) for name, make, expected in rows]
)");
    ExpectOutcomesAsExpected(ns["outcomes"], 18);
}

// An engine class's __init__ builds into an object only what it holds no engine object
// for: one that holds an engine object of the same class, a base or a derived one, or one
// the engine made, is refused with an error naming what it holds, and left as it was (an
// engine rect still goes when the engine frees it); so is a build on an object while
// another __init__ builds on it (the conversion of its arguments runs script code). Every
// engine class a script can build refuses to build a second time. (A script class of
// engine classes unrelated to each other still builds each of them: see
// EngineCallsRefuseObjectsTheyCannotBuildIntoOrConvert.)
TEST_F(ModuleGameScript, AnEngineInitBuildsNoSecondEngineObjectIntoAnObject) {
    bp::dict ns = Run(R"(
import sys

def refused(build):
    try:
        build()
        return u'built'
    except TypeError as e:
        return str(e)

def on_an_engine_rect(init):
    def row():
        actor = game.ParticleActor()
        slot = actor.addParticles(0, ruv3.Point(0, 0), 1)
        rect = actor.children[0]
        outcome = refused(lambda: init(rect))
        actor.removeParticles(slot)
        try:
            rect.x
            return outcome + u' | answers once freed'
        except TypeError:
            return outcome + u' | refused once freed'
    return row

class ItemThenActor(ruv3.Actor):
    def __init__(self):
        ruv3.Item.__init__(self)
        ruv3.Actor.__init__(self)

class ItemThenItemsParent(ruv3.Item):
    def __init__(self):
        ruv3.Item.__init__(self)
        ruv3.ItemsParent.__init__(self)

class BuildsAsItIsConverted(float):
    def __float__(self):
        self.nested = refused(lambda: ruv3.Point.__init__(self.point, 5, 6))
        return 1.5

def built_while_converting():
    point = ruv3.Point.__new__(ruv3.Point)
    x = BuildsAsItIsConverted(1.5)
    x.point = point
    ruv3.Point.__init__(point, x, 2.0)
    return u'%s | %d %d' % (x.nested, point.x, point.y)

rows = [
    (u'an item on a script actor', lambda: refused(lambda: ruv3.Item.__init__(ruv3.Actor())),
     u'Item.__init__ cannot build on this Actor object: it already holds an engine Actor'),
    (u'an item on an engine rect', on_an_engine_rect(ruv3.Item.__init__),
     u'Item.__init__ cannot build on this Item object: it already holds an engine object the engine made'
     u' | refused once freed'),
    (u'an items parent on an engine rect', on_an_engine_rect(ruv3.ItemsParent.__init__),
     u'ItemsParent.__init__ cannot build on this Item object: it already holds an engine object the engine made'
     u' | refused once freed'),
    (u'an items parent on a script item', lambda: refused(ItemThenItemsParent),
     u'ItemsParent.__init__ cannot build on this ItemThenItemsParent object: it already holds an engine Item'),
    (u'an actor on a script item', lambda: refused(ItemThenActor),
     u'Actor.__init__ cannot build on this ItemThenActor object: it already holds an engine Item'),
    (u'a point while its conversion builds on it', built_while_converting,
     u'Point.__init__ cannot build on this Point object while another __init__ builds on it | 1 2'),
]
outcomes = [(name, row(), expected) for name, row, expected in rows]

# Every engine class of a module: its names, the classes nested in them and their bases
# (a base may be known by no name: a later class took it).
def engine_classes(scope, seen):
    for value in list(vars(scope).values()) + list(getattr(scope, '__bases__', ())):
        if isinstance(value, type(ruv3.Item)) and u'__init__' in vars(value) and value not in seen:
            seen.add(value)
            yield value
            yield from engine_classes(value, seen)

arguments = {ruv3.Point: (1, 2), ruv3.Rect: (0, 0, 1, 1), ruv3.Vector2: (0.0, 0.0), ruv3.Vector3: (0.0, 0.0, 0.0)}
# and the host's own: its output redirect and its module loader
host_classes = [type(sys.stdout)] + [type(f) for f in sys.meta_path if isinstance(type(f), type(ruv3.Item))]
second_builds = []
seen = set()
for cls in list(engine_classes(ruv3, seen)) + list(engine_classes(game, seen)) + host_classes:
    args = arguments.get(cls, ())
    try:
        built = cls(*args)
    except Exception:
        continue  # not built by a script, or not without resources
    second_builds.append((cls.__name__, refused(lambda: cls.__init__(built, *args))))
)");
    ExpectOutcomesAsExpected(ns["outcomes"], 6);
    std::set<std::string> built;
    const bp::object second = ns["second_builds"];
    for (long i = 0; i < bp::len(second); ++i) {
        const std::string name = bp::extract<std::string>(second[i][0]);
        built.insert(name);
        EXPECT_EQ(std::string(bp::extract<std::string>(second[i][1])),
                  name + ".__init__ cannot build on this " + name + " object: it already holds an engine " + name);
    }
    for (const char* name : {"Item", "Actor", "ItemsParent", "Point", "Rect", "Fader", "ParticleActor", "Button",
                             "PythonStdIoRedirect", "Ruv3Loader"})
        EXPECT_TRUE(built.count(name)) << name << " was not built";
}

// A script value becomes an engine argument as Python itself reads it, wherever the engine
// takes one (a property, a function, the items of a position tuple). A float or an int (or
// an instance of a subclass of either) becomes a floating-point argument through its
// __float__, whose answer must be a float: each is taken as float() of it is, with the same
// error or DeprecationWarning. Ints are read by their value, as operator.index reads an
// int, whatever __int__ or __index__ of a subclass answer. An int or None becomes a truth
// value as bool() reads it, with bool()'s error for a __bool__ that raises or answers no
// bool, and then the engine's value is left as it was. A str (or an instance of a
// subclass) becomes text by what it holds, as str.__str__ reads it, whatever the
// subclass's __len__ or __str__ answer.
TEST_F(ModuleGameScript, AScriptValueBecomesAnArgumentAsPythonReadsIt) {
    bp::dict ns = Run(R"(
import operator, warnings

class FloatAnswering(float):
    def __float__(self):
        return self.answer

class IntAnswering(int):
    def __float__(self):
        return self.answer
    def __int__(self):
        return self.answer
    def __index__(self):
        return self.answer

class FloatOfItsOwn(float):
    pass

def answering(cls, value, answer):
    o = cls(value)
    o.answer = answer
    return o

floats = [
    (u'a float', 1.5),
    (u'an int', 3),
    (u'a bool', True),
    (u'an int too large', 10 ** 400),
    (u'a float subclass of no __float__', FloatOfItsOwn(1.25)),
    (u'a float answering a float', answering(FloatAnswering, 1.5, 2.5)),
    (u'a float answering None', answering(FloatAnswering, 1.5, None)),
    (u'a float answering an int', answering(FloatAnswering, 1.5, 3)),
    (u'a float answering a string', answering(FloatAnswering, 1.5, u'2.5')),
    (u'a float answering a tuple', answering(FloatAnswering, 1.5, (1, 2))),
    (u'a float answering a float subclass', answering(FloatAnswering, 1.5, FloatOfItsOwn(7.0))),
    (u'an int answering None', answering(IntAnswering, 4, None)),
    (u'an int answering a float', answering(IntAnswering, 4, 2.5)),
]
ints = [
    (u'an int', 3),
    (u'a bool', True),
    (u'an int too large', 10 ** 40),
    (u'an int answering None', answering(IntAnswering, 4, None)),
    (u'an int answering a string', answering(IntAnswering, 4, u'5')),
]

class TruthAnswering(int):
    def __bool__(self):
        if isinstance(self.answer, Exception):
            raise self.answer
        return self.answer

truths = [
    (u'True', True),
    (u'0', 0),
    (u'None', None),
    (u'an int answering False', answering(TruthAnswering, 5, False)),
    (u'an int whose __bool__ raises', answering(TruthAnswering, 0, ValueError(u'no truth'))),
    (u'an int answering an int', answering(TruthAnswering, 0, 1)),
    (u'an int answering None', answering(TruthAnswering, 0, None)),
]

class TextAnswering(str):
    def __len__(self):
        if isinstance(self.answer, Exception):
            raise self.answer
        return self.answer
    def __str__(self):
        return u'what __str__ answers'

texts = [
    (u'a str', u'hello'),
    (u'a str with a NUL and a character beyond 16 bits', u'a\x00b\U0001F600'),
    (u'a str subclass whose __len__ answers less', answering(TextAnswering, u'hello', 2)),
    (u'a str subclass whose __len__ answers more', answering(TextAnswering, u'hello', 9)),
    (u'a str subclass whose __len__ answers far more than memory holds',
     answering(TextAnswering, u'hello', 2 ** 40)),
    (u'a str subclass whose __len__ raises', answering(TextAnswering, u'hello', ValueError(u'no length'))),
    (u'an empty str subclass whose __len__ answers more', answering(TextAnswering, u'', 3)),
]

def outcome(take):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter('always')
        try:
            text = repr(take())
        except Exception as e:
            text = u'%s: %s' % (type(e).__name__, e)
    return text + u''.join(u' | %s: %s' % (w.category.__name__, w.message) for w in caught)

actor = ruv3.Actor()

def position(v):
    actor.pos = (v, 0.5)
    return actor.posf.x

def rotation(v):
    actor.rotation = v
    return actor.rotation

def x(v):
    actor.x = v
    return actor.x

def visible(v):
    actor.visible = v
    return actor.visible

modifier = ruv3.Modifier()

def named(v):
    modifier.name = v
    return modifier.name

outcomes = []
for site, take, values, as_python in [(u'Item.pos', position, floats, float),
                                      (u'Actor.rotation', rotation, floats, float),
                                      (u'ruv3.sin', ruv3.sin, floats, float),
                                      (u'Item.x', x, ints, operator.index),
                                      (u'Item.visible', visible, truths, bool),
                                      (u'Modifier.name', named, texts, str.__str__)]:
    for name, v in values:
        outcomes.append((site + u' of ' + name, outcome(lambda: take(v)), outcome(lambda: take(as_python(v)))))

# A truth value bool() refuses leaves the engine's as it was.
def refuses(v):
    try:
        bool(v)
        return False
    except Exception:
        return True

def left_as_it_was(v):
    actor.visible = False
    try:
        actor.visible = v
    except Exception:
        pass
    return actor.visible

truths_refused = [(name, left_as_it_was(v)) for name, v in truths if refuses(v)]
)");
    ExpectOutcomesAsExpected(ns["outcomes"], 3 * 13 + 5 + 7 + 7);
    const bp::object refused = ns["truths_refused"];
    ASSERT_EQ(bp::len(refused), 3);
    for (long i = 0; i < bp::len(refused); ++i)
        EXPECT_FALSE(bp::extract<bool>(refused[i][1])) << std::string(bp::extract<std::string>(refused[i][0]));
}

// The engine's properties call their accessors straight; a script that runs a property's
// __init__ again gives it other accessors, and a read or write then calls those alone (a
// class's __init__ made a getter still checks what it builds on).
TEST_F(ModuleGameScript, AnEnginePropertyGivenOtherAccessorsByAScriptCallsThoseAlone) {
    bp::dict ns = Run(R"(
p = ruv3.Item.x
fget, fset, doc = p.fget, p.fset, p.__doc__
item = ruv3.Item()
item.x = 7
try:
    p.__init__(lambda s: u'replaced')
    replaced = item.x
    try:
        item.x = 3
        written = u'written'
    except AttributeError:
        written = u'read-only'
    p.__init__(ruv3.Actor.__init__)
    try:
        item.x
        refused = u'built'
    except TypeError as e:
        refused = str(e)
finally:
    p.__init__(fget, fset, None, doc)
restored = item.x
item.x = 9
outcome = u'%s %s | %s | %d %d %s' % (replaced, written, refused, restored, item.x, type(p).__name__)
)");
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["outcome"])),
              "replaced read-only | Actor.__init__ builds only on Actor objects; self is of class Item | 7 9 "
              "HeldProperty");
}

// A property the engine's kind makes for a script (by calling its class, or by getter,
// setter or deleter) goes while what its doc's release runs starts a collection: the
// collector finds it no more, and it is freed once.
TEST_F(ModuleGameScript, AHeldPropertyWhoseDocsReleaseCollectsIsFreedOnce) {
    bp::dict ns = Run(R"(
import gc

class Collects(object):
    def __del__(self):
        gc.collect()

p = ruv3.Item.x
makers = [
    lambda: type(p)(None),
    lambda: type(p)(p.fget, p.fset),
    lambda: p.getter(lambda s: 0),
    lambda: p.setter(None),
]
freed = 0
for make in makers:
    q = make()
    q.__doc__ = Collects()
    del q
    freed += 1
)");
    EXPECT_EQ(bp::extract<int>(ns["freed"])(), 4);
}

// A script gives an engine property other accessors through any __init__ (its own, the
// property class's, super's): a read or write then calls those, as a property does. The
// property a script class names is one the engine's kind made for it.
TEST_F(ModuleGameScript, AnEnginePropertyGivenOtherAccessorsThroughAnyInitCallsThose) {
    bp::dict ns = Run(R"(
P = type(ruv3.Item.x)

def reinitialise(init):
    class C(ruv3.Item):
        y = P(ruv3.Item.x.fget, ruv3.Item.x.fset)
    c = C()
    c.y = 7
    init(C.__dict__['y'], lambda s: u'replaced')
    try:
        c.y = 3
        written = u'written'
    except AttributeError:
        written = u'read-only'
    return u'%s %s %d' % (c.y, written, c.x)

rows = [
    (u"the property's own __init__", lambda q, f: q.__init__(f)),
    (u"property's __init__", lambda q, f: property.__init__(q, f)),
    (u"super's __init__", lambda q, f: super(P, q).__init__(f)),
]
outcomes = [(name, reinitialise(init)) for name, init in rows]
)");
    const bp::object outcomes = ns["outcomes"];
    ASSERT_EQ(bp::len(outcomes), 3);
    for (int i = 0; i < bp::len(outcomes); ++i)
        EXPECT_EQ(std::string(bp::extract<std::string>(outcomes[i][1])), "replaced read-only 7")
            << std::string(bp::extract<std::string>(outcomes[i][0]));
}

// An engine property's doc is among what it names to the collector: a doc that names the
// property back is collected with it, as a property's own doc is.
TEST_F(ModuleGameScript, AnEnginePropertysDocInACycleIsCollected) {
    bp::dict ns = Run(R"(
import gc, weakref

class Doc(object):
    pass

def collected(make):
    q = make()
    doc = Doc()
    doc.property = q
    q.__doc__ = doc
    named = any(r is doc for r in gc.get_referents(q))
    gone = weakref.ref(doc)
    del q, doc
    gc.collect()
    return named, gone() is None

class Property(property):
    pass

plain = collected(lambda: Property(ruv3.Item.x.fget))
held = collected(lambda: type(ruv3.Item.x)(ruv3.Item.x.fget))
)");
    // The oracle: a script's own property subclass, which keeps its doc in its dict.
    EXPECT_EQ(bp::extract<bool>(ns["plain"][1])(), true);
    EXPECT_TRUE(bp::extract<bool>(ns["held"][0])) << "the doc is not among the property's referents";
    EXPECT_TRUE(bp::extract<bool>(ns["held"][1])) << "the doc outlived its cycle";
}

// An engine property read or written on what its accessors cannot take is refused with an
// error, never called on it: an object of another class, plain or of the engine, one not
// built, one of the engine's metaclass with no engine base (whose class is not made), one
// whose engine object went; and its kind is neither subclassed nor copied by a script.
TEST_F(ModuleGameScript, AnEnginePropertyRefusesWhatItsAccessorsCannotTake) {
    bp::dict ns = Run(R"(
import copy, pickle

P = type(ruv3.Item.x)
p = ruv3.Item.x
def imitation():
    return type(ruv3.Item)('Imitation', (object,), {'y': P(p.fget, p.fset)})()

def gone_rect():
    actor = game.ParticleActor()
    slot = actor.addParticles(0, ruv3.Point(0, 0), 1)
    rect = actor.children[0]
    actor.removeParticles(slot)
    return rect

def set_on(o):
    return lambda: p.__set__(o, 3)

def set_imitation():
    i = imitation()
    i.y = 3

def error_of(f):
    try:
        f()
        return u'none'
    except Exception as e:
        return type(e).__name__

rows = [
    (u'read a plain object', lambda: p.__get__(object()), u'ArgumentError'),
    (u'read a modifier', lambda: p.__get__(ruv3.Fader(0)), u'ArgumentError'),
    (u'read an item not built', lambda: p.__get__(ruv3.Item.__new__(ruv3.Item)), u'ArgumentError'),
    (u'read an imitation', lambda: imitation().y, u'TypeError'),
    (u'read a gone item', lambda: gone_rect().x, u'ArgumentError'),
    (u'write a plain object', set_on(object()), u'ArgumentError'),
    (u'write None', set_on(None), u'ArgumentError'),
    (u'write a modifier', set_on(ruv3.Fader(0)), u'ArgumentError'),
    (u'write an imitation', set_imitation, u'TypeError'),
    (u'write a gone item', set_on(gone_rect()), u'ArgumentError'),
    (u'write an item as the value', lambda: p.__set__(ruv3.Item(), ruv3.Item()), u'ArgumentError'),
    (u'read with no getter', lambda: P.__new__(P).__get__(ruv3.Item()), u'AttributeError'),
    (u'subclass', lambda: type('S', (P,), {}), u'TypeError'),
    (u'copy', lambda: copy.copy(p), u'TypeError'),
    (u'pickle', lambda: pickle.dumps(p), u'TypeError'),
]
outcomes = [(name, error_of(f), expected) for name, f, expected in rows]
)");
    ExpectOutcomesAsExpected(ns["outcomes"], 15);
}

// A write whose value runs script code as the setter converts it (a tuple subclass's
// __getitem__) that drops the receiver's last other holder, or gives the property other
// accessors and deletes it from its class: the setter finishes on a live receiver (the
// sanitizer build stops at a read of a freed one), and the receiver goes after the call.
TEST_F(ModuleGameScript, AnEnginePropertysSetterOutlivesWhatItsValuesConversionDrops) {
    bp::dict ns = Run(R"(
import gc, weakref

class Runs(tuple):
    def __getitem__(self, i):
        then, self.then = self.then, (lambda: None)
        then()
        gc.collect()
        return 11

def value_running(then):
    v = Runs((0, 0))
    v.then = then
    return v

def engine_rect():
    actor = game.ParticleActor()
    slot = actor.addParticles(0, ruv3.Point(0, 0), 1)
    rect = actor.children[0]
    rect.pos = value_running(lambda: actor.removeParticles(slot))
    try:
        rect.x
        return u'outlived'
    except TypeError:
        return u'gone'

class Both(ruv3.Actor, ruv3.Fader):
    def __init__(self):
        ruv3.Actor.__init__(self)
        ruv3.Fader.__init__(self, 7)

def script_object(cls):
    def row():
        holder = [cls()]
        made = weakref.ref(holder[0])
        holder[0].pos = value_running(holder.clear)
        gc.collect()
        return u'gone' if made() is None else u'outlived'
    return row

def reinitialised_and_deleted():
    class C(ruv3.Item):
        y = type(ruv3.Item.pos)(ruv3.Item.pos.fget, ruv3.Item.pos.fset)
    def then():
        C.__dict__['y'].__init__(None)
        del C.y
    c = C()
    c.y = value_running(then)
    return u'%d %s' % (c.x, 'y' in C.__dict__)

rows = [
    (u'an engine rect through a weak reference', engine_rect, u'gone'),
    (u'a script actor', script_object(ruv3.Actor), u'gone'),
    (u'a script object of two engine classes', script_object(Both), u'gone'),
    (u'a property given other accessors and deleted', reinitialised_and_deleted, u'11 False'),
]
outcomes = [(name, row(), expected) for name, row, expected in rows]
)");
    ExpectOutcomesAsExpected(ns["outcomes"], 4);
}

// A particle actor a script made goes with effects still in its slots, its script object
// dropped directly or its last holder another item: the actor is destroyed once, and the
// effects go with it. A finaliser the effects' release runs finds the actor no more.
TEST_F(ModuleGameScript, AParticleActorDroppedWithEffectsInItsSlotsGoesOnceWithThem) {
    bp::dict ns = Run(R"(
import gc

found = []

class LooksForTheActor(ruv3.Fader):
    def __del__(self):
        found.append((ruv3.getItemByName(self.name) is None, ruv3.getItemByID(self.actor) is None))

def with_effects():
    actor = game.ParticleActor()
    actor.name = u'dropped actor'
    for slot in range(3):
        actor.addParticles(0, ruv3.Point(slot, 0), 1)
    looks = LooksForTheActor(0)
    looks.name = actor.name
    looks.actor = actor.itemID
    tc = ruv3.TimeController()
    tc.Init(100000, ruv3.TimeController.Forward, 1)
    actor.children[0].AddModifierWithTC(looks, tc)
    return actor, list(actor.children)

def dropped_directly():
    actor, rects = with_effects()
    del actor
    return rects

def dropped_by_its_parent():
    parent = ruv3.Item()
    actor, rects = with_effects()
    parent.AddItem(actor)
    del actor
    parent.children[0].parent = None
    return rects

outcomes = []
for name, row in ((u'dropped directly', dropped_directly), (u'dropped by its parent', dropped_by_its_parent)):
    rects = row()
    gc.collect()
    gone = 0
    for rect in rects:
        try:
            rect.name
        except TypeError:
            gone += 1
    outcomes.append((name, len(rects), gone))
)");
    const bp::object outcomes = ns["outcomes"];
    ASSERT_EQ(bp::len(outcomes), 2);
    for (int i = 0; i < 2; ++i) {
        const std::string name = bp::extract<std::string>(outcomes[i][0]);
        EXPECT_EQ(bp::extract<int>(outcomes[i][1])(), 3) << name;
        EXPECT_EQ(bp::extract<int>(outcomes[i][2])(), 3) << name << ": effects outlived their actor";
    }
    EXPECT_EQ(std::string(bp::extract<std::string>(bp::str(ns["found"]))), "[(True, True), (True, True)]");
}

// A script thread's call runs while the scene's thread waits for the interpreter lock,
// but script code inside the call (here a tuple subclass the position setter reads) lets
// the scene's thread run, and it drops the call's receiver, an engine rect. The call
// finishes on a live rect, and the rect is freed on the scene's thread, not the script
// thread's: it outlives the call until the scene's thread lets go of what such calls held.
TEST_F(ModuleGameScript, AScriptThreadsCallHoldsItsReceiverWhileTheSceneDropsIt) {
    bp::dict ns = Run(R"(
import threading
actor = game.ParticleActor()
slot = actor.addParticles(0, ruv3.Point(0, 0), 1)
rect = actor.children[0]
reading = threading.Event()
dropped = threading.Event()
class Position(tuple):
    def __getitem__(self, i):
        reading.set()
        dropped.wait(30)
        return tuple.__getitem__(self, i)
outcome = []
def move():
    try:
        rect.pos = Position((7, 9))
        outcome.append(u'moved')
    except Exception as e:
        outcome.append(repr(e))
worker = threading.Thread(target=move)
worker.start()
reading.wait(30)
actor.removeParticles(slot)
dropped.set()
worker.join(30)
after_call = rect.name is not None
)");
    EXPECT_EQ(std::string(bp::extract<std::string>(bp::str(ns["outcome"]))), "['moved']");
    EXPECT_TRUE(bp::extract<bool>(ns["after_call"])) << "the script thread's call freed the rect";
    ruv3module::ReleaseHoldsOfOtherThreads();
    bp::dict gone = Run("try:\n    rect.name\n    gone = False\nexcept TypeError:\n    gone = True\n", ns);
    EXPECT_TRUE(bp::extract<bool>(gone["gone"])) << "the scene's thread did not let go of the rect";
}

// Walking an item's children makes a script object for each, and making one may run
// script code (the collector's, and the finalisers it calls) that drops the item with its
// list: the walk goes on over what the list held when it began.
TEST_F(ModuleGameScript, WalkingAChildListWhoseItemTheCollectorDropsStaysSound) {
    bp::dict ns = Run(R"(
import gc
holder = [game.ParticleActor()]
for i in range(64):
    holder[0].addParticles(0, ruv3.Point(0, 0), 1)
children = holder[0].children
# From the tenth collection on, one in the middle of the walk: each object made runs one.
collections = []
def drop(phase, info):
    if phase == 'start':
        collections.append(phase)
        if len(collections) == 10:
            holder.clear()
old = gc.get_threshold()
gc.collect()
gc.callbacks.append(drop)
gc.set_threshold(1)
try:
    walked = sum(1 for child in children)
finally:
    gc.set_threshold(*old)
    gc.callbacks.remove(drop)
dropped = not holder
)");
    EXPECT_TRUE(bp::extract<bool>(ns["dropped"])) << "the collector did not run during the walk";
    EXPECT_EQ(bp::extract<int>(ns["walked"])(), 64);
}

// No function of either module reaches the engine without holding what it is handed: a
// binding added later is held like the others, and no held function hands out one that
// is not.
TEST_F(ModuleGameScript, EveryFunctionOfTheEngineModulesHoldsWhatItIsHanded) {
    bp::dict ns = Run(R"(
def is_unheld(f):
    return type(f).__module__ == 'Boost.Python' and type(f).__name__ == 'function'

def unheld_in(scope, path, seen, out):
    if id(scope) in seen: return
    seen.add(id(scope))
    for name, value in list(vars(scope).items()):
        where = path + u'.' + name
        if isinstance(value, type) and type(value).__module__ == 'Boost.Python':
            unheld_in(value, where, seen, out)
            continue
        if isinstance(value, property):
            candidates = [value.fget, value.fset]
        elif isinstance(value, staticmethod):
            candidates = [value.__func__]
        else:
            candidates = [value]
        for f in candidates:
            if is_unheld(f):
                out.append(where)
            elif type(f).__name__ == 'HeldCall':
                out.extend(where + u'.' + a for a in dir(f) if is_unheld(getattr(f, a, None)))
unheld = []
seen = set()
unheld_in(ruv3, u'ruv3', seen, unheld)
unheld_in(game, u'game', seen, unheld)
held = type(ruv3.Item.AddModifierWithTC).__name__
)");
    EXPECT_EQ(bp::len(ns["unheld"]), 0) << std::string(bp::extract<std::string>(bp::str(ns["unheld"])));
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["held"])), "HeldCall");
}

TEST_F(ModuleGameScript, SetMainSurfaceShowsTheWholeSurfaceAndIgnoresNone) {
    auto strip = AnimOf(Solid(200, 50, 0xFF00FF00u).get(), 4, 1);
    bp::dict with;
    with["strip"] = bp::object(strip);
    testkit::LogCapture log;
    bp::dict ns = Run(R"(
shown = ruv3.Actor()
game.SetMainSurface(shown, strip)
kept = ruv3.Actor()
game.SetMainSurface(kept, strip)
game.SetMainSurface(kept, None)
)",
                      with);
    Actor* shown = bp::extract<Actor*>(ns["shown"]);
    Actor* kept = bp::extract<Actor*>(ns["kept"]);
    EXPECT_EQ(shown->GetResAnim(), strip.get());
    EXPECT_EQ(shown->GetSurface().get(), strip->GetSurface().get());
    EXPECT_EQ(kept->GetSurface().get(), strip->GetSurface().get());  // None changed nothing
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.Text();
    EXPECT_NE(lines[0].find("SetMainSurface"), std::string::npos) << lines[0];
}

TEST_F(ModuleGameScript, VendorLinksJoinTheParentHostFirstAndOnlyWhenTheirSectionLoads) {
    SetWidgetFileSystem(&World().fs);
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::wstring> images;  // of the buttons added, in order
    } cases[] = {
        {"both sections", "[distlink]\nimg=dist.png\nurl=x\n[hostlink]\nimg=host.png\nurl=https://example.org\n",
         {L"host.png", L"dist.png"}},
        {"distributor only", "[distlink]\nimg=dist.png\n", {L"dist.png"}},
        {"host without an image", "[hostlink]\nurl=https://example.org\n", {}},
    };
    for (const Case& c : cases) {
        World().dir.Write("CFG/vendor.cfg", c.config);
        const int live = ItemLeakDetector::Count();
        {
            bp::dict ns = Run("menu = ruv3.Item()\ngame.AddVendorDistributor(menu)\n");
            Item* menu = bp::extract<Item*>(ns["menu"]);
            ASSERT_EQ(menu->GetChildren().size(), c.images.size()) << c.name;
            for (size_t i = 0; i < c.images.size(); ++i) {
                auto* button = dynamic_cast<UrlButton*>(menu->GetChildren()[i].get());
                ASSERT_NE(button, nullptr) << c.name;
                EXPECT_EQ(button->GetImage(), c.images[i]) << c.name;
                EXPECT_EQ(button->IsEnabled(), c.images[i] == L"host.png") << c.name;  // the distributor never clicks
            }
        }
        // The menu, the buttons it got and the ones it did not get are all gone with it.
        bp::import("gc").attr("collect")();
        EXPECT_EQ(ItemLeakDetector::Count(), live) << c.name;
    }
    testkit::LogCapture log;
    Run("game.AddVendorDistributor(None)\n");
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    SetWidgetFileSystem(nullptr);
}

TEST_F(ModuleGameScript, DesktopFunctionsCopyThroughTheGamesFileSystem) {
    struct Opener : pf::ShellOpener {
        std::vector<std::wstring> opened;
        bool Open(const std::wstring&, const std::wstring& target) override {
            opened.push_back(target);
            return true;
        }
    } opener;
    testkit::TempDir user;
    World().fs.SetUserPath(pf::FromUtf8(user.Path().string()));
    World().dir.Write("manual.txt", "manual");
    pf::ApplicationWin32& app = pf::Application2::GetInstance();
    pf::FileSystem* oldFs = app.GetFileSystem();
    app.SetFileSystem(&World().fs);
    pf::SetShellOpener(&opener);
    bp::dict ns = Run(R"(
results = [game.setDesktopWallpaper(''), game.startExecutableFile('manual.txt', 'Docs/', True),
           game.startExecutableFile('', '', False)]
try:
    game.startExecutableFile('manual.txt', '')
    arity = 'accepted'
except TypeError:
    arity = 'refused'
)");
    pf::SetShellOpener(nullptr);
    app.SetFileSystem(oldFs);
    World().fs.SetUserPath(nullptr);
    EXPECT_FALSE(bp::extract<bool>(ns["results"][0]));
    EXPECT_TRUE(bp::extract<bool>(ns["results"][1]));
    EXPECT_FALSE(bp::extract<bool>(ns["results"][2]));
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["arity"])), "refused");
    EXPECT_EQ(testkit::ReadFile(user.Path() / "Docs/manual.txt"), "manual");
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{pf::FromUtf8((user.Path() / "Docs/manual.txt").string())});
}

TEST_F(ModuleGameScript, BoardSubclassInATreeIsCycledAndDrawnByTheEngine) {
    auto back = AnimOf(Solid(300, 100, 0xFFFFFFFFu).get());
    auto plates = AnimOf(Solid(400, 50, 0xFF0000FFu).get());
    bp::dict with;
    with["back"] = bp::object(back);
    with["plates"] = bp::object(plates);
    bp::dict ns = Run(R"(
class Board(game.BoardSpacesActor):
    def __init__(self, back, plates):
        game.BoardSpacesActor.__init__(self)
        self.SetBackAnim(back, 3, 2)
        self.SetPlatesAnim(plates, None)
        for column in range(3):
            for row in range(2):
                self.SetSpaceOpacity(column, row, 255)
        self.SetSpaceOpacity(0, 0, 0)   # hidden
        self.SetPlate(1, 1, 1)
        self.SetCel(1, 1, 2)
        self.SetCel(3, 0, 9)            # outside the grid: ignored
        self.label = 'the board'

    def describe(self):
        return self.label

root = ruv3.Item()
root.AddItem(Board(back, plates))       # only the tree holds it now
fog = game.FogTurbulenceActor()
fog.AddCel(0, 0)
fog.Init(0.0, 3.0, 5.0)
root.AddItem(fog)
entrance = game.SecretEntranceActor()
entrance.Init(back, 2, 3)
entrance.SetCellStatus(0, 0, False)
entrance.SetShift(ruv3.Point(0, 0))
root.AddItem(entrance)
)",
                      with);
    Item* root = bp::extract<Item*>(ns["root"]);
    ASSERT_NE(root, nullptr);
    bp::import("gc").attr("collect")();

    // The board is still the script's object, with its own attributes and methods.
    ASSERT_EQ(root->GetChildren().size(), 3u);
    Item* first = root->GetChildren().front().get();
    bp::object board = ToScript(first);
    EXPECT_EQ(std::string(bp::extract<std::string>(board.attr("describe")())), "the board");
    auto* engineBoard = dynamic_cast<BoardSpacesActor*>(first);
    ASSERT_NE(engineBoard, nullptr);
    EXPECT_EQ(engineBoard->GetColumns(), 3u);
    EXPECT_EQ(engineBoard->GetBoardCell(1, 1)->cel, 2);

    root->Cycle();
    RenderState rs;
    rs.display = &display;
    root->Draw(rs);
    // The board: five visible cells in one call, its one plate in another. The fog has no
    // tile image and the entrance draws through its surface: neither adds triangles.
    ASSERT_EQ(display.draws.size(), 2u);
    EXPECT_EQ(display.draws[0].vertices.size(), 5u * 6);
    EXPECT_EQ(display.draws[0].texture, back->GetSurface().get());
    ASSERT_EQ(display.draws[1].vertices.size(), 6u);
    EXPECT_EQ(display.draws[1].texture, plates->GetSurface().get());
    float minU = 1.0f;
    for (const auto& v : display.draws[1].vertices) minU = std::min(minU, v.u);
    EXPECT_FLOAT_EQ(minU, 200.0f / 400.0f);  // cel 2 of 100-pixel cels

    // The entrance's private copy: the cleared cell is transparent, the rest as it was.
    bp::object entrance = ns["entrance"];
    pf::Surface* copy = bp::extract<pf::Surface*>(entrance.attr("surface"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PixelAt(*copy, 10, 10) >> 24, 0u);
    EXPECT_EQ(PixelAt(*copy, 150, 10), 0xFFFFFFFFu);

    // The tree keeps the board's script object, whose class refers to the namespace that
    // holds the tree: a cycle through the engine the collector cannot see, broken here.
    root->RemoveAllDescendents(false);
}

TEST_F(ModuleGameScript, EffectFunctionsReplaceTheActorsPicture) {
    // Row 0 white, row 1 (100, 200, 50) at half alpha.
    auto picture = Picture(4, 2, [](int, int y) { return y == 0 ? 0xFFFFFFFFu : 0x8064C832u; });
    bp::dict with;
    with["picture"] = bp::object(my_intrusive_ptr<pf::Surface>(picture.get()));
    bp::dict ns = Run(R"(
def made(effect):
    a = ruv3.Actor()
    a.surface = picture
    effect(a)
    return a

grey = made(game.desaturate)
sepia = made(lambda a: game.createSepia(a, 1, (1, 2, 3)))     # not nine: sepia
identity = made(lambda a: game.createSepia(a, 1, (1, 0, 0, 0, 1, 0, 0, 0, 1.0)))
blur = made(lambda a: game.createBlur(a, 1, 2))
glow = made(lambda a: game.createOuterGlow(a, 3, 2, ruv3.Color(255, 200, 0, 255), 1))

bare = ruv3.Actor()
game.desaturate(bare)
game.createBlur(bare, 2, 1)
assert bare.surface is None
game.desaturate(None)

# Extreme radii and downscales: no picture is left to show or no canvas fits.
big = 2**31 - 1
untouched = [made(lambda a: game.createBlur(a, big, big)),
             made(lambda a: game.createSepia(a, big, ())),
             made(lambda a: game.createOuterGlow(a, big, big, ruv3.Color(), -big - 1)),
             made(lambda a: game.createOuterGlow(a, 9000, 0, ruv3.Color(), 1))]

try:
    game.createSepia(made(lambda a: None), 1, (1, 0, 0, 0, 1, 0, 0, 0, 'x'))
    bad_item = 'accepted'
except TypeError as e:
    bad_item = 'refused'
try:
    game.desaturate(picture)
    wrong_type = 'accepted'
except TypeError as e:
    wrong_type = 'refused'
)",
                      with);
    auto shown = [&](const char* name) -> pf::Surface* {
        Actor* a = bp::extract<Actor*>(ns[name]);
        return a ? a->GetSurface().get() : nullptr;
    };
    for (const char* name : {"grey", "sepia", "identity", "blur", "glow"}) {
        ASSERT_NE(shown(name), nullptr) << name;
        EXPECT_NE(shown(name), picture.get()) << name;
    }
    EXPECT_EQ(PixelAt(*shown("grey"), 0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(PixelAt(*shown("grey"), 3, 1), 0x80A7A7A7u);
    EXPECT_EQ(PixelAt(*shown("sepia"), 0, 0), 0xFFFFFFEEu);
    EXPECT_EQ(PixelAt(*shown("identity"), 2, 1), 0x8064C832u);
    EXPECT_EQ(shown("blur")->GetWidth(), 2);
    EXPECT_EQ(shown("blur")->GetHeight(), 1);
    EXPECT_EQ(shown("glow")->GetWidth(), 4 + 2 * 6);
    EXPECT_EQ(shown("glow")->GetHeight(), 2 + 2 * 6);
    EXPECT_EQ(PixelAt(*shown("glow"), 7, 7), 0xFFFFC800u);  // the glow in its colour over the picture
    EXPECT_EQ(PixelAt(*shown("glow"), 0, 0) >> 24, 0u);     // and none in the far corner
    for (int i = 0; i < bp::len(ns["untouched"]); ++i) {
        Actor* a = bp::extract<Actor*>(ns["untouched"][i]);
        EXPECT_EQ(a->GetSurface().get(), picture.get()) << i;
    }
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["bad_item"])), "refused");
    EXPECT_EQ(std::string(bp::extract<std::string>(ns["wrong_type"])), "refused");
}

}  // namespace
}  // namespace gamescenetest
