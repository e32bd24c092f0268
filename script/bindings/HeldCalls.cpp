#include "script/bindings/HeldCalls.h"

#include <boost/python.hpp>
#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/find_instance.hpp>
#include <boost/python/object/instance.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The script class of RefCounter: only its instances can name a counted engine object.
// Used under the interpreter lock only, as is everything below.
PyTypeObject* g_countedClass = nullptr;

inline PyTypeObject* CountedClass() {
    if (!g_countedClass) {
        const bp::converter::registration* r = bp::converter::registry::query(bp::type_id<RefCounter>());
        if (r) g_countedClass = r->m_class_object;
    }
    return g_countedClass;
}

// Whether instances of the class name a counted engine object (it derives from the
// counted class): PyType_IsSubtype, with its walk over the method resolution order
// inline, since every argument of every call comes here.
inline bool IsCounted(PyTypeObject* type) {
    PyTypeObject* counted = CountedClass();
    if (!counted) return false;
    PyObject* mro = type->tp_mro;
    if (!mro) return PyType_IsSubtype(type, counted);
    const Py_ssize_t n = PyTuple_GET_SIZE(mro);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (PyTuple_GET_ITEM(mro, i) == reinterpret_cast<PyObject*>(counted)) return true;
    return false;
}

// How the engine object behind a script object is found and whether it is held, for the
// script objects whose (only) holder is of one kind.
enum class Way {
    Unknown,
    Own,      // the script object is its own, which owns it: a script made it
    Counted,  // the holder counts it
    Reach,    // through the holder (a kind taught by TeachHolder), then held
    Search,   // through the graph of script classes, then held
};

struct HolderKind {
    const std::type_info* kind;
    Way way;
    held::Reach reach;
};

// The kinds taught, and those learnt from the script objects met: a table of fixed size,
// constant from the start and never destroyed, so that a call made while the process ends
// still finds it. Once it is full, kinds not in it are searched.
class HolderKinds {
public:
    Way Find(const std::type_info* kind, held::Reach* reach) const {
        const HolderKind* k = Slot(kind);
        if (!k || k->kind != kind) return Way::Unknown;
        *reach = k->reach;
        return k->way;
    }
    // What a kind is taught replaces what was learnt from its objects; what is learnt
    // replaces nothing.
    void Teach(const std::type_info* kind, held::Reach reach) {
        if (HolderKind* k = Slot(kind)) *k = HolderKind{kind, reach ? Way::Reach : Way::Counted, reach};
    }
    void Learn(const std::type_info* kind, Way way) {
        HolderKind* k = Slot(kind);
        if (k && !k->kind) *k = HolderKind{kind, way, nullptr};
    }

private:
    static constexpr size_t kSlots = 256;
    // The kind's slot, or the free one it would take; null when neither is left.
    HolderKind* Slot(const std::type_info* kind) {
        return const_cast<HolderKind*>(static_cast<const HolderKinds*>(this)->Slot(kind));
    }
    const HolderKind* Slot(const std::type_info* kind) const {
        const size_t start = (reinterpret_cast<uintptr_t>(kind) >> 3) % kSlots;
        for (size_t i = 0; i < kSlots; ++i) {
            const HolderKind& k = slots_[(start + i) % kSlots];
            if (k.kind == kind || !k.kind) return &k;
        }
        return nullptr;
    }

    HolderKind slots_[kSlots] = {};
};

HolderKinds g_kinds;

// The kind of an engine class instance's holder; null for an instance with more than one
// (a script class deriving from two engine classes), whose kind is not learnt.
const std::type_info* KindOf(const bp::instance_holder& holder) {
    return holder.next() ? nullptr : &typeid(holder);
}

// An argument of a kind not yet taught or learnt (or one searched every time): found
// through the graph of script classes, and its kind learnt.
RefCounter* SearchEngineObject(PyObject* arg, const std::type_info* kind) {
    auto* p = static_cast<RefCounter*>(bp::objects::find_instance_impl(arg, bp::type_id<RefCounter>()));
    if (!p) return nullptr;
    if (kind) g_kinds.Learn(kind, p->GetScriptPeer() == arg ? Way::Own : Way::Search);
    return p->GetScriptPeer() != arg ? p : nullptr;
}

// The engine object an argument names when the argument does not keep it alive: one the
// engine made, named weakly or through a plain pointer, or one a script made named other
// than by its own script object. Null for anything else, and for an engine object that is
// gone (the call's own conversion refuses it). Every call runs this on each argument.
inline RefCounter* EngineMade(PyObject* arg) {
    if (!IsCounted(Py_TYPE(arg))) return nullptr;
    bp::instance_holder* holder = reinterpret_cast<bp::objects::instance<>*>(arg)->objects;
    if (!holder) return nullptr;  // not built yet
    const std::type_info* kind = KindOf(*holder);
    held::Reach reach = nullptr;
    switch (kind ? g_kinds.Find(kind, &reach) : Way::Unknown) {
        case Way::Own:
        case Way::Counted:
            return nullptr;
        case Way::Reach: {
            RefCounter* p = reach(*holder);
            return p && p->GetScriptPeer() != arg ? p : nullptr;
        }
        case Way::Unknown:
        case Way::Search:
            break;
    }
    return SearchEngineObject(arg, kind);
}

// The engine object a script's constructor call is making counts through the script
// object it is made for; set by that object's constructor (NoteScriptMade).
struct Made {
    PyObject* self;
    RefCounter* object;
};
Made g_made{nullptr, nullptr};

// After a constructor call made `self`'s engine object, one that counts through self:
// every script object of its holder's kind is then made by a script and owns its engine
// object, and is told apart by its holder alone from then on, with no search.
void LearnFromConstruction(PyObject* self) {
    const Made made = std::exchange(g_made, Made{nullptr, nullptr});
    if (made.self != self || !made.object || made.object->GetScriptPeer() != self) return;
    const bp::instance_holder* holder = reinterpret_cast<bp::objects::instance<>*>(self)->objects;
    if (!holder) return;
    if (const std::type_info* kind = KindOf(*holder)) g_kinds.Learn(kind, Way::Own);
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
    // first: the first argument's engine object; rest: the arguments after it.
    ArgumentHolds(RefCounter* first, PyObject* const* rest, size_t n) {
        Take(first);
        for (size_t i = 0; i < n; ++i)
            if (RefCounter* p = EngineMade(rest[i])) Take(p);
    }
    ~ArgumentHolds() {
        for (size_t i = 0; i < count_; ++i) Release(i < kInline ? first_[i] : more_[i - kInline]);
    }
    ArgumentHolds(const ArgumentHolds&) = delete;
    ArgumentHolds& operator=(const ArgumentHolds&) = delete;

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
    void Take(RefCounter* p) {
        if (my_intrusive_ptr<RefCounter> hold = KeepAlive(p)) Add(std::move(hold));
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
};

PyObject* HeldVectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    PyObject* target = reinterpret_cast<HeldCall*>(self)->target;
    const size_t n = static_cast<size_t>(PyVectorcall_NARGS(nargsf)) +
                     (kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0);
    for (size_t i = 0; i < n; ++i)
        if (RefCounter* p = EngineMade(args[i])) {
            const ArgumentHolds holds(p, args + i + 1, n - i - 1);
            return PyObject_Vectorcall(target, args, nargsf, kwnames);
        }
    return PyObject_Vectorcall(target, args, nargsf, kwnames);
}

// A class's constructor, which also learns the holder kind of what it made.
PyObject* HeldConstructorVectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    g_made = Made{nullptr, nullptr};
    PyObject* result = HeldVectorcall(self, args, nargsf, kwnames);
    if (result && PyVectorcall_NARGS(nargsf) > 0) LearnFromConstruction(args[0]);
    return result;
}

void HeldDealloc(PyObject* self) {
    Py_XDECREF(reinterpret_cast<HeldCall*>(self)->target);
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

// What describes the function is the target's.
PyObject* TargetAttribute(PyObject* self, void* name) {
    return PyObject_GetAttrString(reinterpret_cast<HeldCall*>(self)->target, static_cast<const char*>(name));
}
PyObject* Wrapped(PyObject* self, void*) {
    PyObject* target = reinterpret_cast<HeldCall*>(self)->target;
    Py_INCREF(target);
    return target;
}

char kDoc[] = "__doc__";
char kName[] = "__name__";
char kWrapped[] = "__wrapped__";
PyGetSetDef g_getset[] = {
    {kDoc, &TargetAttribute, nullptr, nullptr, kDoc},
    {kName, &TargetAttribute, nullptr, nullptr, kName},
    {kWrapped, &Wrapped, nullptr, nullptr, nullptr},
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

bp::object Hold(PyObject* f, vectorcallfunc vectorcall = &HeldVectorcall) {
    auto* call = PyObject_New(HeldCall, HeldCallType());
    if (!call) bp::throw_error_already_set();
    Py_INCREF(f);
    call->target = f;
    call->vectorcall = vectorcall;
    return bp::object(bp::handle<>(reinterpret_cast<PyObject*>(call)));
}

// The held form of a scope's attribute value, or None when it is left as it is.
bp::object HeldForm(const bp::object& name, PyObject* value) {
    if (IsBoostFunction(value)) {
        const bool constructor =
            PyUnicode_Check(name.ptr()) && PyUnicode_CompareWithASCIIString(name.ptr(), "__init__") == 0;
        return Hold(value, constructor ? &HeldConstructorVectorcall : &HeldVectorcall);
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
        const bp::object fdel = property.attr("fdel"), doc = property.attr("__doc__");
        return bp::object(bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(&PyProperty_Type))))(
            accessors[0], accessors[1], fdel, doc);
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
        const bp::object held = HeldForm(name, value.ptr());
        if (held.is_none()) continue;
        if (PyObject_SetAttr(scope.ptr(), name.ptr(), held.ptr()) < 0) bp::throw_error_already_set();
    }
}

}  // namespace

namespace held {

void TeachHolderKind(const std::type_info& kind, Reach reach) { g_kinds.Teach(&kind, reach); }

void NoteScriptMade(PyObject* self, RefCounter* object) { g_made = Made{self, object}; }

}  // namespace held

void HoldArgumentsThroughCalls(const bp::object& scope) {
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
