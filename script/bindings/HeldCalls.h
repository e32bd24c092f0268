// Every script call into the engine holds the engine objects it is handed for as long as
// it runs. An object the engine made reaches scripts without being kept alive by them (an
// item through a weak reference, a handler through a plain pointer), so a script callback
// that the call runs (a pair's first step, onDone, a cue, a click) could otherwise drop
// the last reference to the receiver or an argument while the engine's code still uses
// it. An object handed as its own script object (one a script made) needs no hold, nor
// does one its script object counts (a sound instance): the call's arguments hold their
// script objects, and those hold the engine objects. Calls from script threads hold them
// too (the scene's thread may run while such a call runs script code), but an object is
// never freed on such a thread: a last hold goes to the scene's thread, which lets go of
// it.
//
// The rule is applied to whole modules once their names are registered, not binding by
// binding: each function, method and property accessor of the module and of its classes
// is replaced by a wrapper that takes the holds and calls it, so a binding added later is
// held like the others. A wrapper hands out what describes the function it wraps (its
// name, documentation and repr), never the function itself; a property's accessors are
// called straight by a property of the engine's own kind, which a script reads and writes
// the most and which pays no more than the holds it needs. A class's __init__ builds
// only on an instance of its class: Boost.Python puts what it builds into whatever object
// it is handed as self; and only once: not on one that already holds an engine object of
// its class (or of a base or a derived one) or one the engine made. The engine's
// metaclass, which Boost.Python's conversions trust, makes only classes derived from an
// engine class.
//
// What such a call pays for is mostly finding the engine objects behind its arguments: the
// general way searches the graph of script classes, and costs more than many of the calls
// it guards. So an argument is known by its holders, the C++ objects through which its
// script object names what it holds (Boost.Python's conversions go through them too, and
// nothing else), each of a kind told apart once. The kinds through which the engine hands
// its objects out are taught (TeachHolder, which ToScript calls for what it hands out, and
// a binding for the counted or weak references it registers) and reached straight through
// the holder. Any other kind is learnt from the first holder of it met: one that embeds an
// object a script made for this very script object needs no hold, nor does one that holds
// no counted object (points, rects); one that names a counted object the argument does not
// own is searched and held every time: slower, never unheld. A kind whose object can go
// while its holder stays (a weak reference) is taught where its conversion is registered,
// so that a holder met after its object went is not taken for one of a value.
#pragma once

#include <boost/python/instance_holder.hpp>
#include <boost/python/object/pointer_holder.hpp>
#include <boost/python/object_fwd.hpp>
#include <boost/python/pointee.hpp>
#include <boost/python/type_id.hpp>

#include <cstddef>
#include <type_traits>
#include <typeinfo>

#include "script/bindings/Holders.h"
#include "shell/foundation/RefCounter.h"

namespace ruv3module {

namespace held {

// The engine object behind a holder of one kind, or null when it is gone; null as the
// function itself: the holder counts its object (the argument keeps it alive).
using Reach = RefCounter* (*)(boost::python::instance_holder& holder);

void TeachHolderKind(const std::type_info& kind, Reach reach);

template <class Pointer>
struct CountsItsObject : std::false_type {};
template <class T>
struct CountsItsObject<my_intrusive_ptr<T>> : std::true_type {};

template <class T>
T* Pointee(T* p) {
    return p;
}
template <class T>
T* Pointee(const WeakRef<T>& p) {
    return p.get();
}

// The holders it is called with are all of one class (the kind it was taught for), which
// keeps its pointer at one place: asked of the first holder (a search by type name), and
// read straight from each holder after that. Under the interpreter lock.
template <class Pointer>
RefCounter* ReachThrough(boost::python::instance_holder& holder) {
    static std::ptrdiff_t offset = -1;
    if (offset < 0) {
        auto* pointer = static_cast<Pointer*>(holder.holds(boost::python::type_id<Pointer>(), false));
        if (!pointer) return nullptr;
        offset = reinterpret_cast<char*>(pointer) - reinterpret_cast<char*>(&holder);
    }
    const Pointer& pointer = *reinterpret_cast<const Pointer*>(reinterpret_cast<const char*>(&holder) + offset);
    return const_cast<RefCounter*>(static_cast<const RefCounter*>(Pointee(pointer)));
}

}  // namespace held

// Teaches the held calls the holder of script objects that name an engine object through
// Pointer (T*, WeakRef<T> or my_intrusive_ptr<T>, where T is counted): such an argument
// is reached through its holder, or, when the holder counts it, not held at all. Cheap
// after the first call for each Pointer.
template <class Pointer>
void TeachHolder() {
    using Value = typename boost::python::pointee<Pointer>::type;
    static_assert(std::is_base_of_v<RefCounter, Value>, "only counted engine objects are held");
    static const bool taught = [] {
        const std::type_info& kind = typeid(boost::python::objects::pointer_holder<Pointer, Value>);
        if constexpr (held::CountsItsObject<Pointer>::value)
            held::TeachHolderKind(kind, nullptr);
        else
            held::TeachHolderKind(kind, &held::ReachThrough<Pointer>);
        return true;
    }();
    (void)taught;
}

// Wraps every function of the module (or class) scope, its classes' methods, static
// methods and property accessors, and those of classes nested in them or among their
// bases, and guards the engine's metaclass. Run once, last in a module's initialisation,
// or on a class defined outside the modules once its names are; what is wrapped already
// is left as it is.
void HoldArgumentsThroughCalls(const boost::python::object& scope);

// Lets go of the holds that calls from other threads handed to the scene's thread. Called
// on that thread, with the interpreter lock held, at a point where objects may be freed
// (between frames, before the interpreter ends).
void ReleaseHoldsOfOtherThreads();

}  // namespace ruv3module
