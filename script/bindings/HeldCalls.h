// Every script call into the engine holds the engine objects it is handed for as long as
// it runs. An object the engine made reaches scripts without being kept alive by them (an
// item through a weak reference, a handler through a plain pointer), so a script callback
// that the call runs (a pair's first step, onDone, a cue, a click) could otherwise drop
// the last reference to the receiver or an argument while the engine's code still uses
// it. Objects a script made need no hold: the call's arguments hold their script objects.
// Calls from script threads hold them too (the scene's thread may run while such a call
// runs script code), but an object is never freed on such a thread: a last hold goes to
// the scene's thread, which lets go of it.
//
// The rule is applied to whole modules once their names are registered, not binding by
// binding: each function, method and property accessor of the module and of its classes
// is replaced by a wrapper that takes the holds and calls it, so a binding added later is
// held like the others.
#pragma once

#include <boost/python/object_fwd.hpp>

namespace ruv3module {

// Wraps every function of the module (or class) scope, its classes' methods, static
// methods and property accessors, and those of classes nested in them. Run once, last in
// a module's initialisation; what is wrapped already is left as it is.
void HoldArgumentsThroughCalls(const boost::python::object& scope);

// Lets go of the holds that calls from other threads handed to the scene's thread. Called
// on that thread, with the interpreter lock held, at a point where objects may be freed
// (between frames, before the interpreter ends).
void ReleaseHoldsOfOtherThreads();

}  // namespace ruv3module
