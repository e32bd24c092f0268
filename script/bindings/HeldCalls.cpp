#include "script/bindings/HeldCalls.h"

#include <boost/python.hpp>
#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/find_instance.hpp>
#include <boost/python/object/instance.hpp>

#include <cstddef>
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
PyTypeObject* CountedClass() {
    static PyTypeObject* counted = nullptr;
    if (!counted) {
        const bp::converter::registration* r = bp::converter::registry::query(bp::type_id<RefCounter>());
        if (r) counted = r->m_class_object;
    }
    return counted;
}

// Whether the script objects whose (only) holder is of one kind embed their engine object,
// which is then one a script made: learnt from the first such object met, so that most
// arguments are told apart without looking the engine object up. Used under the
// interpreter lock only.
class HolderKinds {
public:
    // 1 embeds, 0 refers, -1 not known yet.
    int Find(const std::type_info* kind) const {
        for (const auto& k : kinds_)
            if (k.first == kind) return k.second ? 1 : 0;
        return -1;
    }
    void Learn(const std::type_info* kind, bool embeds) {
        if (Find(kind) < 0) kinds_.emplace_back(kind, embeds);
    }

private:
    std::vector<std::pair<const std::type_info*, bool>> kinds_;
};

HolderKinds& Kinds() {
    static HolderKinds kinds;
    return kinds;
}

// The engine object an argument names when nothing counts it through the argument itself:
// one the engine made (a weak or plain reference). Null for anything else, and for an
// engine object that is gone (the call's own conversion refuses it).
RefCounter* EngineMade(PyObject* arg) {
    PyTypeObject* counted = CountedClass();
    if (!counted || !PyObject_TypeCheck(arg, counted)) return nullptr;
    const bp::instance_holder* holder = reinterpret_cast<bp::objects::instance<>*>(arg)->objects;
    if (!holder) return nullptr;  // not built yet
    const std::type_info* kind = holder->next() ? nullptr : &typeid(*holder);
    if (kind && Kinds().Find(kind) == 1) return nullptr;
    auto* p = static_cast<RefCounter*>(bp::objects::find_instance_impl(arg, bp::type_id<RefCounter>()));
    if (!p) return nullptr;
    if (kind) Kinds().Learn(kind, p->GetScriptPeer() == arg);
    return p->GetScriptPeer() ? nullptr : p;
}

// Holds that calls from other threads took and that were the last references to their
// objects when the calls returned: the scene's thread lets go of them (see
// ReleaseHoldsOfOtherThreads), so that no object of the scene is freed on another thread.
// Used under the interpreter lock only.
std::vector<my_intrusive_ptr<RefCounter>>& HandedToSceneThread() {
    static std::vector<my_intrusive_ptr<RefCounter>> handed;
    return handed;
}

// The holds of one call, let go in the order they were taken. Letting go may free an
// object and run script code (finalisers); an error the call left pending waits for it.
// A call from another thread holds its objects too: a script callback it runs (a
// conversion, a finaliser) lets the scene's thread run meanwhile, which may drop them.
// Such a call lets go on the spot only of the holds that are not the last ones: the
// others go to the scene's thread. Counts change under the interpreter lock only, so
// none changes between the look and the release.
class ArgumentHolds {
public:
    ArgumentHolds(PyObject* const* args, size_t n, bool onSceneThread) : onSceneThread_(onSceneThread) {
        for (size_t i = 0; i < n; ++i)
            if (RefCounter* p = EngineMade(args[i]))
                if (my_intrusive_ptr<RefCounter> hold = KeepAlive(p)) Add(std::move(hold));
    }
    ~ArgumentHolds() {
        if (count_ == 0) return;
        PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        for (size_t i = 0; i < count_; ++i) Release(i < kInline ? first_[i] : more_[i - kInline]);
        PyErr_Restore(type, value, trace);
    }
    ArgumentHolds(const ArgumentHolds&) = delete;
    ArgumentHolds& operator=(const ArgumentHolds&) = delete;

private:
    void Release(my_intrusive_ptr<RefCounter>& hold) {
        if (!onSceneThread_ && hold->GetRefCount() <= 1)
            HandedToSceneThread().push_back(std::move(hold));
        else
            hold.reset();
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
    bool onSceneThread_;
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
    const ArgumentHolds holds(args, n, IsSceneThread());
    return PyObject_Vectorcall(target, args, nargsf, kwnames);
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

bp::object Hold(PyObject* f) {
    auto* call = PyObject_New(HeldCall, HeldCallType());
    if (!call) bp::throw_error_already_set();
    Py_INCREF(f);
    call->target = f;
    call->vectorcall = &HeldVectorcall;
    return bp::object(bp::handle<>(reinterpret_cast<PyObject*>(call)));
}

// The held form of a scope's attribute value, or None when it is left as it is.
bp::object HeldForm(PyObject* value) {
    if (IsBoostFunction(value)) return Hold(value);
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
        const bp::object held = HeldForm(value.ptr());
        if (held.is_none()) continue;
        if (PyObject_SetAttr(scope.ptr(), name.ptr(), held.ptr()) < 0) bp::throw_error_already_set();
    }
}

}  // namespace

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
