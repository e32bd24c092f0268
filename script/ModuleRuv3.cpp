/*
 * Builds the ruv3 Python module from a fixed table of named registration steps, each of which
 * exposes part of the engine to scripts. The module's init runs the steps in table order. Value
 * conversions are registered before any step. Argument holding is applied to the whole module
 * scope after every step, so it also covers the functions the steps defined. The names in the
 * table only label what a step adds; the init reads just the function pointer.
 */
#include "script/ModuleRuv3.h"

#include <boost/python.hpp>

#include <cmath>

#include "scene/Callback.h"
#include "script/PythonHost.h"
#include "script/bindings/Bindings.h"
#include "script/bindings/ContentBindings.h"
#include "script/bindings/HeldCalls.h"
#include "shell/threads/Clock.h"
#include "shell/threads/Random.h"

namespace bp = boost::python;

namespace ruv3module {

void RegisterCallbackClass() { bp::class_<Callback>("Callback", bp::init<>()); }

void RegisterGetTicks() {
    // The unary plus turns each captureless lambda into a plain function pointer, which bp::def
    // takes as it does any free function.
    bp::def("getTicks", +[]() { return pf::NowMs(); });
}

void RegisterRand32b() {
    bp::def("rand32b", +[]() { return pf::rand32b(); });
}

void RegisterSin() {
    // Takes and returns float: the double from std::sin is narrowed before it reaches the script.
    bp::def("sin", +[](float x) { return static_cast<float>(std::sin(x)); });
}

const std::vector<RegistrationStep>& RegistrationSteps() {
    // A function-local static, built on the first call and shared by later ones. The order of this
    // list is the order in which names are added to the module.
    static const std::vector<RegistrationStep> steps = {
        {"Callback", &RegisterCallbackClass},
        {"Point", &RegisterPoint},
        {"Color", &RegisterColor},
        {"Rect", &RegisterRect},
        {"ItemsParent, Items, RefCounter, Item, GetItemByPoint, ConvertPoint, GetUnionChildRect", &RegisterItemClasses},
        {"Actor", &RegisterActor},
        {"widgets, RootItem, GetRootItem, SetRootItem", &RegisterWidgets},
        {"modifiers, time controllers, time curves", &RegisterModifiers},
        {"Event, EventSystem, GetEventSystem, sin, KeyType, ButtonType, EventType, EventProperty", &RegisterEventClasses},
        {"RenderState, TreeState", &RegisterRenderAndTreeState},
        {"BlendMode, Display", &RegisterDisplay},
        {"Vector3, Vector2, Matrix", &RegisterVectorsAndMatrix},
        {"input handlers, clock handlers", &RegisterHandlers},
        {"resources", &RegisterResources},
        {"sound", &RegisterSound},
        {"ToPoint", &RegisterToPoint},
        {"ToColor", &RegisterToColor},
        {"Surface", &RegisterSurface},
        {"FileSystem", &RegisterFileSystem},
        {"Application, OptionList", &RegisterApplication},
        {"ThreadResourcesQueue", &RegisterThreadResourcesQueue},
        {"getTicks", &RegisterGetTicks},
        {"GetAsyncKeyState", &RegisterGetAsyncKeyState},
        {"rand32b", &RegisterRand32b},
        {"renderItemIntoSurface", &RegisterRenderItemIntoSurface},
        {"messageBoxAssert", &RegisterMessageBoxAssert},
        {"getItemByID", &RegisterGetItemByID},
        {"getItemByName", &RegisterGetItemByName},
    };
    return steps;
}

}  // namespace ruv3module

BOOST_PYTHON_MODULE(ruv3) {
    // First: the engine's functions convert script numbers, truth values and text as
    // Python reads them.
    ruv3module::RegisterScriptValueConversions();
    for (const ruv3module::RegistrationStep& step : ruv3module::RegistrationSteps()) {
        // A step without a function is skipped, not called.
        if (step.run) step.run();
    }
    // Last: every call of the module holds the engine objects it is handed.
    ruv3module::HoldArgumentsThroughCalls(bp::scope());
}
