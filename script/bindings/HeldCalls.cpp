#include "script/bindings/HeldCalls.h"

#include <boost/python.hpp>
#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/instance.hpp>
#include <structmember.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/Lifetime.h"
#include "script/bindings/SceneThread.h"
#include "shell/foundation/RefCounter.h"

namespace bp = boost::python;

namespace ruv3module {

namespace {

// ---- Which arguments are held -----------------------------------------------------------

// Boost.Python's metaclass and the base class of its instances, known before any call is
// wrapped (HoldArgumentsThroughCalls); the script class of RefCounter, looked up when first
// needed. Used under the interpreter lock only, as is everything below.
PyTypeObject* g_engineMetatype = nullptr;
PyTypeObject* g_engineInstance = nullptr;
PyTypeObject* g_countedClass = nullptr;

PyTypeObject* CountedClass() {
    if (!g_countedClass) {
        const bp::converter::registration* r = bp::converter::registry::query(bp::type_id<RefCounter>());
        if (r) g_countedClass = r->m_class_object;
    }
    return g_countedClass;
}

// How the engine object one kind of holder names is found and whether it is held.
enum class Way {
    Unknown,     // not taught, and not met yet
    Own,         // embeds an object a script made for the script object it is in
    Counted,     // counts its object (taught)
    NotCounted,  // holds no counted object: a value (a point, a rect, a resource id)
    Reach,       // names its object without counting it: reached through the holder, then held
    Search,      // names a counted object: asked of the holder (a search of the class graph), then held
};

struct HolderKind {
    const std::type_info* kind;
    Way way;
    held::Reach reach;
};

// Entries by kind of holder in a table of fixed size, constant-initialised (it is there
// before any constructor runs, and is never destroyed, so that a call made while the process
// ends still finds it) and written under the interpreter lock. Entry has a member `kind`,
// null in a free slot.
template <class Entry>
class KindTable {
public:
    // The kind's entry, or the free one it would take; null when neither is left.
    Entry* Slot(const std::type_info* kind) {
        return const_cast<Entry*>(static_cast<const KindTable*>(this)->Slot(kind));
    }
    const Entry* Slot(const std::type_info* kind) const {
        const size_t start = (reinterpret_cast<uintptr_t>(kind) >> 3) % kSlots;
        for (size_t i = 0; i < kSlots; ++i) {
            const Entry& k = slots_[(start + i) % kSlots];
            if (k.kind == kind || !k.kind) return &k;
        }
        return nullptr;
    }

private:
    static constexpr size_t kSlots = 256;
    Entry slots_[kSlots] = {};
};

// The kinds taught, and those learnt from the holders met. Once the table is full, kinds
// not in it are searched every time.
class HolderKinds {
public:
    Way Find(const std::type_info* kind, held::Reach* reach) const {
        const HolderKind* k = table_.Slot(kind);
        if (!k || k->kind != kind) return Way::Unknown;
        *reach = k->reach;
        return k->way;
    }
    // What a kind is taught replaces what was learnt from its holders; what is learnt
    // replaces nothing.
    void Teach(const std::type_info* kind, held::Reach reach) {
        if (HolderKind* k = table_.Slot(kind)) *k = HolderKind{kind, reach ? Way::Reach : Way::Counted, reach};
    }
    void Learn(const std::type_info* kind, Way way) {
        HolderKind* k = table_.Slot(kind);
        if (k && !k->kind) *k = HolderKind{kind, way, nullptr};
    }

private:
    KindTable<HolderKind> table_;
};

HolderKinds g_kinds;

RefCounter* CountedIn(bp::instance_holder& holder) {
    return static_cast<RefCounter*>(holder.holds(bp::type_id<RefCounter>(), false));
}

// A holder of a kind neither taught nor met: what it holds tells its kind's way. One that
// holds no counted object is taken for a value only when the argument's class agrees: a
// holder of a counted class's object holds none once that object is gone.
RefCounter* LearnKind(PyObject* arg, bp::instance_holder& holder) {
    RefCounter* p = CountedIn(holder);
    if (p) {
        g_kinds.Learn(&typeid(holder), p->GetScriptPeer() == arg ? Way::Own : Way::Search);
    } else {
        PyTypeObject* counted = CountedClass();
        if (!counted || !PyType_IsSubtype(Py_TYPE(arg), counted)) g_kinds.Learn(&typeid(holder), Way::NotCounted);
    }
    return p;
}

// The counted engine object one of an argument's holders names, when the argument does not
// keep it alive: one the engine made, named weakly or through a plain pointer, or one a
// script made named other than by its own script object. Null for anything else, and for an
// engine object that is gone (the call's own conversion refuses it).
inline RefCounter* Unkept(PyObject* arg, bp::instance_holder& holder) {
    held::Reach reach = nullptr;
    RefCounter* p = nullptr;
    switch (g_kinds.Find(&typeid(holder), &reach)) {
        case Way::Own:
        case Way::Counted:
        case Way::NotCounted:
            return nullptr;
        case Way::Reach:
            p = reach(holder);
            break;
        case Way::Search:
            p = CountedIn(holder);
            break;
        case Way::Unknown:
            p = LearnKind(arg, holder);
            break;
    }
    return p && p->GetScriptPeer() != arg ? p : nullptr;
}

// The first holder of an argument that is an instance of an engine class (null for one not
// built yet), through which Boost.Python converts it to whatever the call takes, whatever
// its class says; null for any other argument. Every call runs this on each argument, and
// most of them (numbers, strings, callbacks) are told apart by their class's metaclass
// alone. The engine's metaclass has no subclasses and makes only classes of the engine's
// instances (see GuardEngineMetaclass), so an object of a class it made is an instance.
inline bp::instance_holder* FirstHolder(PyObject* arg) {
    if (Py_TYPE(Py_TYPE(arg)) != g_engineMetatype) return nullptr;
    return reinterpret_cast<bp::objects::instance<>*>(arg)->objects;
}

// Holds that calls from other threads took and that were the last references to their
// objects when the calls returned: the scene's thread lets go of them (see
// ReleaseHoldsOfOtherThreads), so that no object of the scene is freed on another thread.
// Used under the interpreter lock only.
std::vector<my_intrusive_ptr<RefCounter>>& HandedToSceneThread() {
    static std::vector<my_intrusive_ptr<RefCounter>> handed;
    return handed;
}

// The holds of one call, let go in the order they were taken. Letting go of the last
// reference frees an object and may run script code (finalisers); an error the call left
// pending waits for it. A call from another thread holds its objects too: a script
// callback it runs (a conversion, a finaliser) lets the scene's thread run meanwhile,
// which may drop them. Such a call lets go on the spot only of the holds that are not the
// last ones: the others go to the scene's thread. Counts change under the interpreter
// lock only, so none changes between the look and the release.
class ArgumentHolds {
public:
    ArgumentHolds() = default;
    ~ArgumentHolds() {
        for (size_t i = 0; i < count_; ++i) Release(i < kInline ? first_[i] : more_[i - kInline]);
    }
    ArgumentHolds(const ArgumentHolds&) = delete;
    ArgumentHolds& operator=(const ArgumentHolds&) = delete;

    void Take(RefCounter* p) {
        if (my_intrusive_ptr<RefCounter> hold = KeepAlive(p)) Add(std::move(hold));
    }

private:
    static void Release(my_intrusive_ptr<RefCounter>& hold) {
        if (hold->GetRefCount() > 1)
            hold.reset();  // frees nothing
        else
            ReleaseLast(hold);
    }
    // A hold that may be the last reference (one counting through a script object may be
    // too: its count is not its own).
    static void ReleaseLast(my_intrusive_ptr<RefCounter>& hold) {
        if (!IsSceneThread()) {
            HandedToSceneThread().push_back(std::move(hold));
            return;
        }
        PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        hold.reset();
        PyErr_Restore(type, value, trace);
    }
    void Add(my_intrusive_ptr<RefCounter> hold) {
        if (count_ < kInline)
            first_[count_] = std::move(hold);
        else
            more_.push_back(std::move(hold));
        ++count_;
    }

    static constexpr size_t kInline = 4;
    my_intrusive_ptr<RefCounter> first_[kInline];
    std::vector<my_intrusive_ptr<RefCounter>> more_;
    size_t count_ = 0;
};

// ---- The wrapper ------------------------------------------------------------------------

// A callable that holds the engine objects among its arguments and calls its target. It
// binds to an instance as a function does (and as Boost.Python's functions do).
struct HeldCall {
    PyObject_HEAD
    PyObject* target;
    vectorcallfunc vectorcall;
    PyTypeObject* builds;  // the class whose __init__ the target is; null for any other function
};

// Takes the holds for the arguments from `first` on, whose holders are looked at from
// `holder` on (the rest of the first one's).
void TakeHolds(ArgumentHolds& holds, PyObject* const* first, size_t n, bp::instance_holder* holder) {
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) holder = FirstHolder(first[i]);
        for (; holder; holder = holder->next())
            if (RefCounter* p = Unkept(first[i], *holder)) holds.Take(p);
    }
}

PyObject* HeldVectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    PyObject* target = reinterpret_cast<HeldCall*>(self)->target;
    const size_t n = static_cast<size_t>(PyVectorcall_NARGS(nargsf)) +
                     (kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0);
    // Most calls hold nothing: the holds are made only once an argument needs one.
    for (size_t i = 0; i < n; ++i) {
        for (bp::instance_holder* holder = FirstHolder(args[i]); holder; holder = holder->next())
            if (RefCounter* p = Unkept(args[i], *holder)) {
                ArgumentHolds holds;
                holds.Take(p);
                TakeHolds(holds, args + i, n - i, holder->next());
                return PyObject_Vectorcall(target, args, nargsf, kwnames);
            }
    }
    return PyObject_Vectorcall(target, args, nargsf, kwnames);
}

// ---- Building ---------------------------------------------------------------------------

// The engine class whose __init__ installs holders of a kind, learnt from each build: the
// kinds of the holders an object has tell the engine classes built into it. A kind no
// __init__ installed is one the engine installs as it hands an object out.
struct BuiltKind {
    const std::type_info* kind;
    PyTypeObject* builds;  // a reference of its own
};

KindTable<BuiltKind> g_built;

PyTypeObject* BuiltBy(const bp::instance_holder& holder) {
    const BuiltKind* k = g_built.Slot(&typeid(holder));
    return k && k->kind == &typeid(holder) ? k->builds : nullptr;
}

void LearnBuilt(const bp::instance_holder& holder, PyTypeObject* builds) {
    BuiltKind* k = g_built.Slot(&typeid(holder));
    if (k && !k->kind) {
        Py_INCREF(reinterpret_cast<PyObject*>(builds));
        *k = BuiltKind{&typeid(holder), builds};
    }
}

// The objects an engine __init__ is building on: converting its arguments may run script
// code that calls another __init__ on the same object, on this thread or another. Under
// the interpreter lock.
std::vector<PyObject*>& BeingBuilt() {
    static std::vector<PyObject*> building;
    return building;
}

// Whether an __init__ of `builds` may build on `self`, an instance of that class: not while
// another __init__ builds on it, and not when it already holds an engine object of a class
// related to `builds` (the same one, a base or a derived one) or one the engine made. Its
// conversions would find two engine objects of one class, and calls would reach the one
// built last, which the engine does not know. A script class derived from engine classes
// unrelated to each other (an actor and a fader) builds each of them. False, with a
// TypeError set, when it may not.
bool MayBuildOn(PyObject* self, PyTypeObject* builds) {
    const std::vector<PyObject*>& building = BeingBuilt();
    if (std::find(building.begin(), building.end(), self) != building.end()) {
        PyErr_Format(PyExc_TypeError,
                     "%.200s.__init__ cannot build on this %.200s object while another __init__ builds on it",
                     builds->tp_name, Py_TYPE(self)->tp_name);
        return false;
    }
    for (bp::instance_holder* holder = FirstHolder(self); holder; holder = holder->next()) {
        PyTypeObject* built = BuiltBy(*holder);
        if (!built) {
            PyErr_Format(PyExc_TypeError,
                         "%.200s.__init__ cannot build on this %.200s object: "
                         "it already holds an engine object the engine made",
                         builds->tp_name, Py_TYPE(self)->tp_name);
            return false;
        }
        if (PyType_IsSubtype(builds, built) || PyType_IsSubtype(built, builds)) {
            PyErr_Format(PyExc_TypeError,
                         "%.200s.__init__ cannot build on this %.200s object: it already holds an engine %.200s",
                         builds->tp_name, Py_TYPE(self)->tp_name, built->tp_name);
            return false;
        }
    }
    return true;
}

// A class's __init__, which builds only on an instance of its class (or of a class derived
// from it): Boost.Python installs what it builds in whatever object it is handed as self,
// past the end of an object of another kind, or ahead of the holders of an engine object of
// another class, where the conversions of later calls would find it first. The holder it
// installs tells later calls what was built.
PyObject* HeldConstructorVectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    if (PyVectorcall_NARGS(nargsf) == 0) return HeldVectorcall(self, args, nargsf, kwnames);
    PyTypeObject* builds = reinterpret_cast<HeldCall*>(self)->builds;
    PyObject* on = args[0];
    if (!PyObject_TypeCheck(on, builds)) {
        PyErr_Format(PyExc_TypeError, "%.200s.__init__ builds only on %.200s objects; self is of class %.200s",
                     builds->tp_name, builds->tp_name, Py_TYPE(on)->tp_name);
        return nullptr;
    }
    if (!MayBuildOn(on, builds)) return nullptr;
    bp::instance_holder* const before = FirstHolder(on);
    std::vector<PyObject*>& building = BeingBuilt();
    building.push_back(on);
    PyObject* result = HeldVectorcall(self, args, nargsf, kwnames);
    building.erase(std::next(std::find(building.rbegin(), building.rend(), on)).base());
    bp::instance_holder* const after = FirstHolder(on);
    if (result && after != before) LearnBuilt(*after, builds);
    return result;
}

void HeldDealloc(PyObject* self) {
    Py_XDECREF(reinterpret_cast<HeldCall*>(self)->target);
    Py_XDECREF(reinterpret_cast<PyObject*>(reinterpret_cast<HeldCall*>(self)->builds));
    Py_TYPE(self)->tp_free(self);
}

PyObject* HeldDescrGet(PyObject* self, PyObject* obj, PyObject*) {
    if (!obj || obj == Py_None) {
        Py_INCREF(self);
        return self;
    }
    return PyMethod_New(self, obj);
}

PyObject* HeldRepr(PyObject* self) { return PyObject_Repr(reinterpret_cast<HeldCall*>(self)->target); }

// What describes the function is the target's. The target itself is handed to nothing: a
// call of it would hold nothing.
PyObject* TargetAttribute(PyObject* self, void* name) {
    return PyObject_GetAttrString(reinterpret_cast<HeldCall*>(self)->target, static_cast<const char*>(name));
}

char kDoc[] = "__doc__";
char kName[] = "__name__";
PyGetSetDef g_getset[] = {
    {kDoc, &TargetAttribute, nullptr, nullptr, kDoc},
    {kName, &TargetAttribute, nullptr, nullptr, kName},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject* HeldCallType() {
    static PyTypeObject* type = [] {
        static PyTypeObject t{};
        Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);  // a static type is never freed
        t.tp_name = "ruv3.HeldCall";
        t.tp_basicsize = sizeof(HeldCall);
        t.tp_dealloc = &HeldDealloc;
        t.tp_vectorcall_offset = offsetof(HeldCall, vectorcall);
        t.tp_repr = &HeldRepr;
        t.tp_call = &PyVectorcall_Call;
        t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
        t.tp_doc = "An engine function that holds the engine objects it is handed while it runs.";
        t.tp_getset = g_getset;
        t.tp_descr_get = &HeldDescrGet;
        if (PyType_Ready(&t) < 0) bp::throw_error_already_set();
        return &t;
    }();
    return type;
}

bool IsBoostFunction(PyObject* f) { return std::strcmp(Py_TYPE(f)->tp_name, "Boost.Python.function") == 0; }

// ---- Properties -------------------------------------------------------------------------

// A property of an engine class whose accessors are held calls. It is a property in every
// way (its accessors, its doc, isinstance), but a script's read or write of it calls the
// held accessor straight, not through a call of the accessor as an object: every
// attribute a script reads or writes of an engine object comes this way.
struct HeldAccessors {
    // The held calls its first __init__ gave it (a class's __init__ made an accessor is
    // called as itself), kept as long as it lives: they are called straight only while
    // they are still its accessors, without a reference of their own, and a script that
    // gives it others (through any __init__, even from inside one of them) frees neither.
    // Null where there is none.
    PyObject* get;
    PyObject* set;
    PyObject* doc;  // a subclass of property keeps its doc itself
};

HeldAccessors& AccessorsOf(PyObject* property) {
    return *reinterpret_cast<HeldAccessors*>(reinterpret_cast<char*>(property) + PyProperty_Type.tp_basicsize);
}

// Where a property keeps an accessor (its member "fget" or "fset"), read from property's
// own table of members; -1 when it has none of the name, and no accessor is called
// straight.
Py_ssize_t PropertyMemberOffset(const char* name) {
    for (const PyMemberDef* m = PyProperty_Type.tp_members; m && m->name; ++m)
        if (std::strcmp(m->name, name) == 0 && m->type == T_OBJECT) return m->offset;
    return -1;
}
const Py_ssize_t g_fgetAt = PropertyMemberOffset("fget");
const Py_ssize_t g_fsetAt = PropertyMemberOffset("fset");

// The held accessor the property learnt, while it is still the one at `at`; else null.
inline PyObject* Straight(PyObject* property, Py_ssize_t at, PyObject* held) {
    return held && at >= 0 && *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(property) + at) == held
               ? held
               : nullptr;
}

// A getter's call that holds what its object names: the object's first holder and what it
// names (null when that holder names nothing to hold) are known; the rest are looked at
// here. Out of line, for the frame the holds need.
[[gnu::noinline]] PyObject* CallGetterHolding(PyObject* get, PyObject* obj, bp::instance_holder* holder,
                                              RefCounter* p) {
    PyObject* args[1] = {obj};
    ArgumentHolds holds;
    if (p) holds.Take(p);
    TakeHolds(holds, args, 1, holder->next());
    return PyObject_Vectorcall(reinterpret_cast<HeldCall*>(get)->target, args, 1, nullptr);
}

// A read calls the held getter as the held call would, without the walk over its arguments
// for the common case: an object of one holder that names nothing to hold.
PyObject* HeldPropertyGet(PyObject* self, PyObject* obj, PyObject* type) {
    PyObject* get = Straight(self, g_fgetAt, AccessorsOf(self).get);
    if (!get || !obj || obj == Py_None) return PyProperty_Type.tp_descr_get(self, obj, type);
    bp::instance_holder* holder = FirstHolder(obj);
    RefCounter* p = holder ? Unkept(obj, *holder) : nullptr;
    if (p || (holder && holder->next())) return CallGetterHolding(get, obj, holder, p);
    PyObject* args[1] = {obj};
    return PyObject_Vectorcall(reinterpret_cast<HeldCall*>(get)->target, args, 1, nullptr);
}

int HeldPropertySet(PyObject* self, PyObject* obj, PyObject* value) {
    PyObject* set = Straight(self, g_fsetAt, AccessorsOf(self).set);
    if (!set || !value) return PyProperty_Type.tp_descr_set(self, obj, value);
    PyObject* args[2] = {obj, value};
    // The common case, an object of one holder that names nothing to hold, and a value that
    // is no engine object or one of a single holder that names nothing to hold (a point),
    // is called straight; anything else as the held call does.
    bp::instance_holder* holder = FirstHolder(obj);
    bp::instance_holder* valueHolder = FirstHolder(value);
    const bool straight = holder && !holder->next() && !Unkept(obj, *holder) &&
                          (!valueHolder || (!valueHolder->next() && !Unkept(value, *valueHolder)));
    PyObject* result = straight ? PyObject_Vectorcall(reinterpret_cast<HeldCall*>(set)->target, args, 2, nullptr)
                                : HeldVectorcall(set, args, 2, nullptr);
    if (!result) return -1;
    Py_DECREF(result);
    return 0;
}

PyObject* HeldPropertyDoc(PyObject* self, void*) {
    PyObject* doc = AccessorsOf(self).doc;
    return Py_NewRef(doc ? doc : Py_None);
}

int SetHeldPropertyDoc(PyObject* self, PyObject* doc, void*) {
    Py_XSETREF(AccessorsOf(self).doc, Py_XNewRef(doc));
    return 0;
}

char kPropertyDoc[] = "__doc__";
PyGetSetDef g_propertyGetset[] = {
    {kPropertyDoc, &HeldPropertyDoc, &SetHeldPropertyDoc, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The first __init__ that gives it held accessors learns them; any later one leaves them
// kept, and they are called straight again only if they become its accessors again.
int HeldPropertyInit(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (PyProperty_Type.tp_init(self, args, kwargs) < 0) return -1;
    HeldAccessors& accessors = AccessorsOf(self);
    if (accessors.get || accessors.set) return 0;
    PyObject* held[2] = {nullptr, nullptr};
    const char* names[2] = {"fget", "fset"};
    for (int i = 0; i < 2; ++i) {
        PyObject* f = PyObject_GetAttrString(self, names[i]);
        if (!f) {
            Py_XDECREF(held[0]);
            return -1;
        }
        if (Py_TYPE(f) == HeldCallType() && !reinterpret_cast<HeldCall*>(f)->builds)
            held[i] = f;
        else
            Py_DECREF(f);
    }
    if (accessors.get || accessors.set) {  // learnt meanwhile, by an __init__ a finaliser ran
        Py_XDECREF(held[0]);
        Py_XDECREF(held[1]);
        return 0;
    }
    accessors.get = held[0];
    accessors.set = held[1];
    return 0;
}

// The doc is the one object it names that may name it back.
int HeldPropertyTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(AccessorsOf(self).doc);
    return PyProperty_Type.tp_traverse ? PyProperty_Type.tp_traverse(self, visit, arg) : 0;
}

int HeldPropertyClear(PyObject* self) {
    Py_CLEAR(AccessorsOf(self).doc);
    return PyProperty_Type.tp_clear ? PyProperty_Type.tp_clear(self) : 0;
}

void HeldPropertyDealloc(PyObject* self) {
    // Out of the collector's sight while what its release runs (a finaliser, a collection)
    // may look: a collection would otherwise find it with no references and free it again.
    PyObject_GC_UnTrack(self);
    HeldAccessors& accessors = AccessorsOf(self);
    Py_CLEAR(accessors.doc);
    Py_CLEAR(accessors.get);
    Py_CLEAR(accessors.set);
    PyObject_GC_Track(self);  // property's own dealloc takes it out
    PyProperty_Type.tp_dealloc(self);
}

PyTypeObject* HeldPropertyType() {
    static PyTypeObject* type = [] {
        static PyTypeObject t{};
        Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);  // a static type is never freed
        t.tp_name = "ruv3.HeldProperty";
        t.tp_base = &PyProperty_Type;
        t.tp_basicsize = PyProperty_Type.tp_basicsize + static_cast<Py_ssize_t>(sizeof(HeldAccessors));
        t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
        t.tp_doc = "A property of an engine class whose accessors hold the engine objects they are handed.";
        t.tp_dealloc = &HeldPropertyDealloc;
        t.tp_traverse = &HeldPropertyTraverse;
        t.tp_clear = &HeldPropertyClear;
        t.tp_getset = g_propertyGetset;
        t.tp_descr_get = &HeldPropertyGet;
        t.tp_descr_set = &HeldPropertySet;
        t.tp_init = &HeldPropertyInit;
        if (PyType_Ready(&t) < 0) bp::throw_error_already_set();
        return &t;
    }();
    return type;
}

// A held property of the accessors (None where there is none), the doc and the deleter.
bp::object HeldProperty(const bp::object& get, const bp::object& set, const bp::object& del, const bp::object& doc) {
    return bp::object(bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(HeldPropertyType()))))(get, set, del,
                                                                                                   doc);
}

// builds: the class whose __init__ f is, or null.
bp::object Hold(PyObject* f, PyTypeObject* builds = nullptr) {
    auto* call = PyObject_New(HeldCall, HeldCallType());
    if (!call) bp::throw_error_already_set();
    Py_INCREF(f);
    call->target = f;
    call->vectorcall = builds ? &HeldConstructorVectorcall : &HeldVectorcall;
    Py_XINCREF(reinterpret_cast<PyObject*>(builds));
    call->builds = builds;
    return bp::object(bp::handle<>(reinterpret_cast<PyObject*>(call)));
}

// The held form of an attribute value of a scope (a module, or the class `cls`), or None
// when it is left as it is.
bp::object HeldForm(PyTypeObject* cls, const bp::object& name, PyObject* value) {
    if (IsBoostFunction(value)) {
        const bool constructor =
            cls && PyUnicode_Check(name.ptr()) && PyUnicode_CompareWithASCIIString(name.ptr(), "__init__") == 0;
        return Hold(value, constructor ? cls : nullptr);
    }
    if (PyObject_TypeCheck(value, &PyProperty_Type)) {
        bp::object property{bp::handle<>(bp::borrowed(value))};
        bool changed = false;
        bp::object accessors[2];
        const char* names[2] = {"fget", "fset"};
        for (int i = 0; i < 2; ++i) {
            accessors[i] = property.attr(names[i]);
            if (!accessors[i].is_none() && IsBoostFunction(accessors[i].ptr())) {
                accessors[i] = Hold(accessors[i].ptr());
                changed = true;
            }
        }
        if (!changed) return bp::object();
        return HeldProperty(accessors[0], accessors[1], property.attr("fdel"), property.attr("__doc__"));
    }
    if (PyObject_TypeCheck(value, &PyStaticMethod_Type)) {
        bp::object inner = bp::object(bp::handle<>(bp::borrowed(value))).attr("__func__");
        if (!IsBoostFunction(inner.ptr())) return bp::object();
        return bp::object(bp::handle<>(PyStaticMethod_New(Hold(inner.ptr()).ptr())));
    }
    return bp::object();
}

bool IsEngineClass(PyObject* value) {
    return PyType_Check(value) && PyObject_TypeCheck(value, bp::objects::class_metatype().get());
}

void HoldScope(const bp::object& scope, std::unordered_set<PyObject*>& seen) {
    if (!seen.insert(scope.ptr()).second) return;
    PyTypeObject* cls = IsEngineClass(scope.ptr()) ? reinterpret_cast<PyTypeObject*>(scope.ptr()) : nullptr;
    // A class's bases too: one whose name a later class took in the module is reached by
    // scripts through them alone.
    if (cls) {
        const bp::object bases{bp::handle<>(bp::borrowed(cls->tp_bases))};
        for (bp::ssize_t i = 0; i < bp::len(bases); ++i)
            if (IsEngineClass(bp::object(bases[i]).ptr())) HoldScope(bases[i], seen);
    }
    // A snapshot of the names: setting them changes the mapping.
    const bp::list items(bp::object(scope.attr("__dict__")).attr("items")());
    const bp::ssize_t n = bp::len(items);
    for (bp::ssize_t i = 0; i < n; ++i) {
        const bp::object name = items[i][0];
        const bp::object value = items[i][1];
        if (IsEngineClass(value.ptr())) {
            HoldScope(value, seen);
            continue;
        }
        const bp::object held = HeldForm(cls, name, value.ptr());
        if (held.is_none()) continue;
        if (PyObject_SetAttr(scope.ptr(), name.ptr(), held.ptr()) < 0) bp::throw_error_already_set();
    }
}

// ---- Classes of the engine's metaclass ---------------------------------------------------

// Whether instances of the class are laid out as the engine's instances: its chain of layout
// bases reaches Boost.Python's instance class.
bool HasInstanceLayout(PyTypeObject* type) {
    for (; type; type = type->tp_base)
        if (type == g_engineInstance) return true;
    return false;
}

// The engine's metaclass makes only classes one of whose bases is an engine class (or
// Boost.Python's instance class). Boost.Python's conversions take any object of a class
// it made for an engine instance, and would read past the end of one laid out as its
// other bases. The bases are looked at before the class is made: making it runs script
// code (__set_name__, __init_subclass__) that could keep it.
PyObject* NewEngineClass(PyTypeObject* meta, PyObject* args, PyObject* kwargs) {
    // Arguments of another shape are left to type's own refusal.
    if (PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 3 && PyUnicode_Check(PyTuple_GET_ITEM(args, 0)) &&
        PyTuple_Check(PyTuple_GET_ITEM(args, 1))) {
        PyObject* bases = PyTuple_GET_ITEM(args, 1);
        bool engine = false;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(bases) && !engine; ++i) {
            PyObject* base = PyTuple_GET_ITEM(bases, i);
            engine = PyType_Check(base) && HasInstanceLayout(reinterpret_cast<PyTypeObject*>(base));
        }
        if (!engine) {
            PyErr_Format(PyExc_TypeError,
                         "a class of the engine's metaclass must derive from an engine class; "
                         "'%.200U' derives from none",
                         PyTuple_GET_ITEM(args, 0));
            return nullptr;
        }
    }
    return PyType_Type.tp_new(meta, args, kwargs);
}

// The metaclass's __new__ (a call of it names the metaclass first), which makes classes as
// calling the metaclass does.
PyObject* EngineClassNew(PyObject*, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    PyObject* meta = n > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    if (!meta || !PyType_Check(meta) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(meta), g_engineMetatype)) {
        PyErr_Format(PyExc_TypeError, "%.200s.__new__ makes only classes of its own kind", g_engineMetatype->tp_name);
        return nullptr;
    }
    PyObject* rest = PyTuple_GetSlice(args, 1, n);
    if (!rest) return nullptr;
    PyObject* cls = NewEngineClass(reinterpret_cast<PyTypeObject*>(meta), rest, kwargs);
    Py_DECREF(rest);
    return cls;
}

char kNew[] = "__new__";
char kNewDoc[] = "Makes a class of the engine's metaclass, which derives from an engine class.";
PyMethodDef g_metaclassNew = {kNew, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&EngineClassNew)),
                              METH_VARARGS | METH_KEYWORDS, kNewDoc};

// Every class of the engine's metaclass is made by NewEngineClass: calling the metaclass, a
// class statement, types.new_class and the metaclass's __new__ reach it, and type.__new__
// refuses a metaclass whose own way of making classes is not type's. The metaclass takes no
// subclasses: a script's could be given to an existing class of other bases (through
// __class__) without making it.
void GuardEngineMetaclass() {
    if (g_engineMetatype->tp_new == &NewEngineClass) return;
    g_engineMetatype->tp_new = &NewEngineClass;
    g_engineMetatype->tp_flags &= ~Py_TPFLAGS_BASETYPE;
    PyObject* make = PyCFunction_NewEx(&g_metaclassNew, reinterpret_cast<PyObject*>(g_engineMetatype), nullptr);
    const int set = make ? PyDict_SetItemString(g_engineMetatype->tp_dict, kNew, make) : -1;
    Py_XDECREF(make);
    if (set < 0) bp::throw_error_already_set();
    PyType_Modified(g_engineMetatype);
}

}  // namespace

namespace held {

void TeachHolderKind(const std::type_info& kind, Reach reach) { g_kinds.Teach(&kind, reach); }

}  // namespace held

void HoldArgumentsThroughCalls(const bp::object& scope) {
    g_engineMetatype = bp::objects::class_metatype().get();
    g_engineInstance = bp::objects::class_type().get();
    GuardEngineMetaclass();
    std::unordered_set<PyObject*> seen;
    HoldScope(scope, seen);
}

void ReleaseHoldsOfOtherThreads() {
    // Oldest first; a release may run script code that hands over more.
    while (!HandedToSceneThread().empty()) {
        std::vector<my_intrusive_ptr<RefCounter>> batch;
        batch.swap(HandedToSceneThread());
        for (auto& hold : batch) hold.reset();
    }
}

}  // namespace ruv3module
