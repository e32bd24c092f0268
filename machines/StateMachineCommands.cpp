// What the command elements of a state do.
#include <climits>

#include "content/ResourceManager.h"
#include "machines/StateMachineXml.h"
#include "content/XmlData.h"
#include "scene/RootItem.h"
#include "shell/app/Event.h"
#include "shell/foundation/Log.h"

namespace {

// Set only through SetStateMachineItemFactory; while it is null, NewItem creates nothing and only
// dumps its element.
StateMachineItemFactory* g_itemFactory = nullptr;

// Writes the element's whole XML to the debug log. It is used for unknown tags, failed item
// creations and empty scripts, and before every command at log level 10.
void DumpLine(XmlData& element) { pf::DebugStream() << L"DUMP: " << element.ToXmlString(); }

// Gives "(none)" for a null item, so the log lines can still name a missing parent.
const wchar_t* NameOf(const Item* item) { return item ? item->GetName().c_str() : L"(none)"; }

}  // namespace

// Replaces the factory that NewItem uses; passing null turns NewItem off.
void SetStateMachineItemFactory(StateMachineItemFactory* factory) { g_itemFactory = factory; }

// Runs the state's child elements in document order through RunCommand and stops at the first one
// that reports false; a null state does nothing.
void StateMachineXml::DoState(XmlData* state) {
    if (!state) return;
    // The machine and the state are both held for the whole run, so a command that finishes,
    // detaches or replaces either of them cannot free it in the middle of the loop.
    const my_intrusive_ptr<Item> hold = KeepAlive<Item>(this);
    const my_intrusive_ptr<XmlData> keep = KeepAlive(state);
    const ExecutingMachineScope executing(this);
    // Log level 2 logs the start and the parent; level 3 also writes out the state's XML.
    if (Logs(2)) {
        pf::DebugStream log;
        log << L"STARTED " << GetName() << L" DoState ";
        if (Logs(3)) log << L"\n" << state->ToXmlString() << L"\n";
        log << L" (parent " << NameOf(GetParent()) << L")";
    }
    // The elements are copied out first: a command may run this state again.
    std::vector<my_intrusive_ptr<XmlData>> commands;
    for (my_intrusive_ptr<XmlData> e(state->FirstChild(L"")); e; e = state->NextChild()) commands.push_back(e);
    for (my_intrusive_ptr<XmlData>& element : commands) {
        if (Logs(10)) DumpLine(*element);
        const bool goOn = RunCommand(*element);
        // Drops the vector's reference to each element as soon as it has run, so an element a
        // command took out of the state is freed early.
        element.reset();
        // Once the machine is finished or detached, the remaining commands of this state do not
        // run.
        if (!goOn) return;
    }
    if (Logs(2)) pf::DebugStream() << L"FINISHED " << GetName() << L" DoState " << L" (parent " << NameOf(GetParent()) << L")";
}

// Dispatches on the tag name and returns whether DoState should go on. `attached` is taken before
// the command runs, so the final check stops only a machine that this command took out of a tree,
// not one that was never in a tree.
bool StateMachineXml::RunCommand(XmlData& element) {
    const bool attached = GetParent() != nullptr;
    const std::wstring tag = element.GetTagName();
    if (tag == L"ChangeState") {
        int interval = 0;
        // The interval defaults to 0. An empty or missing nextState passes -1 to ChangeState.
        element.GetInt(L"interval", interval, 0);
        std::wstring next;
        element.GetString(L"nextState", next, L"");
        ChangeState(next.empty() ? -1 : GetStateIndex(next), interval);
    } else if (tag == L"AddModifier") {
        // The target defaults to item slot 0. The cue becomes the resolved item's name, or an
        // empty string when nothing resolves.
        Item* target = ResolveTarget(element, L"target", GetItemSlot(0));
        Host()->AddModifierFromXml(element, target, ResolvedName(element, L"cue"));
    } else if (tag == L"AddItem") {
        AddItemCommand(element);
    } else if (tag == L"Command") {
        Host()->RunCommandFromXml(element, ResolveTarget(element, L"target", GetItemSlot(0)));
    } else if (tag == L"Cue") {
        CueCommand(element);
    } else if (tag == L"DeleteItem") {
        // DeleteItem and RemoveItem share one path; the true argument also empties the target's
        // descendants.
        RemoveOrDelete(element, true);
    } else if (tag == L"Done") {
        // The Done element's attributes are applied to the machine itself before it is marked
        // done.
        Host()->SetProperties(element, this);
        Done();
    } else if (tag == L"NewItem") {
        NewItem(element);
    } else if (tag == L"PostEvent") {
        PostEventCommand(element);
    } else if (tag == L"RemoveItem") {
        RemoveOrDelete(element, false);
    } else if (tag == L"RunScript") {
        RunScriptCommand(element);
    } else if (tag == L"SetProperties") {
        Host()->SetProperties(element, ResolveTarget(element, L"target", GetItemSlot(0)));
    } else if (tag == L"Define") {
        // Hands the element to the resource manager; without a manager it is only logged.
        if (ResourceManager* manager = GetResourceManager())
            manager->Define(&element);
        else
            pf::DebugStream() << L"StateMachineXml " << GetName() << L": no resource manager for Define";
    } else {
        // An unknown tag is logged and dumped, and the state then goes on to its next element.
        pf::DebugStream() << tag << L":unknown StateMachineXml element";
        DumpLine(element);
    }
    // A machine that is done, or was taken out of the tree with its parent, stops here.
    return !IsFinished() && !(attached && !GetParent());
}

// Resolves the attribute with no default item and gives that item's name, or an empty string when
// nothing resolves.
std::wstring StateMachineXml::ResolvedName(XmlData& element, const std::wstring& attribute) {
    Item* item = ResolveTarget(element, attribute, nullptr);
    return item ? item->GetName() : std::wstring();
}

// With no target attribute, the cue goes to the item under the current root whose name is the
// machine's own cue, if there is one. When nothing is found, the log shows the attribute's text,
// or the machine's cue when the attribute is absent.
void StateMachineXml::CueCommand(XmlData& element) {
    Item* fallback = nullptr;
    if (!GetCue().empty())
        if (RootItem* root = CurrentRootItem.get()) fallback = root->FindItem(GetCue());
    Item* target = ResolveTarget(element, L"target", fallback);
    if (!target) {
        std::wstring text;
        element.GetString(L"target", text, GetCue());
        pf::DebugStream() << L"Cue target not found! " << GetName() << L" is trying to cue " << text;
        return;
    }
    // Both values default to 0 and reach OnCue together with this machine as the sender.
    int type = 0, data = 0;
    element.GetInt(L"type", type, 0);
    element.GetInt(L"data", data, 0);
    // Held so that the target survives a cue handler that removes it.
    const my_intrusive_ptr<Item> keep = KeepAlive(target);
    target->OnCue(this, type, data);
}

void StateMachineXml::PostEventCommand(XmlData& element) {
    // Defaults are a ButtonClick with code and data all 0. The root is copied into a counted
    // pointer, so it lasts through the post even if the global is replaced.
    int type = pf::EventType::ButtonClick, code = 0, data1 = 0, data2 = 0;
    element.GetInt(L"type", type, pf::EventType::ButtonClick);
    element.GetInt(L"code", code, 0);
    element.GetInt(L"data1", data1, 0);
    element.GetInt(L"data2", data2, 0);
    const my_intrusive_ptr<RootItem> root = CurrentRootItem;
    if (!root) {
        pf::DebugStream() << L"StateMachineXml " << GetName() << L": no root item to post event " << type << L" to";
        return;
    }
    root->PostEvent(type, code, data1, data2, L"", L"", L"");
}

void StateMachineXml::AddItemCommand(XmlData& element) {
    // The item: as the parent resolves "target"; its new parent: as the machine resolves
    // "parent" (default: the machine's parent).
    Item* item = Host()->ResolveTarget(element, L"target", nullptr);
    // A missing item is logged; a missing parent further down returns silently.
    if (!item) {
        pf::DebugStream() << L"Could not find item to add.";
        return;
    }
    const my_intrusive_ptr<Item> keepItem = KeepAlive(item);
    Item* newParent = ResolveTarget(element, L"parent", GetParent());
    if (!newParent) return;
    const my_intrusive_ptr<Item> keepParent = KeepAlive(newParent);
    // Both the item and its new parent are held while AddItem runs. The name is replaced only when
    // the attribute is non-empty, and then the new parent applies the element's properties.
    newParent->AddItem(item);
    std::wstring name;
    element.GetString(L"name", name, L"");
    if (!name.empty()) item->SetName(name);
    newParent->SetProperties(element, item);
}

// The target is resolved by the machine's parent, so a detached machine removes nothing. The item
// is detached and removed from its own owner, which need not be the machine's parent.
void StateMachineXml::RemoveOrDelete(XmlData& element, bool destroy) {
    Item* parent = GetParent();
    Item* target = parent ? parent->ResolveTarget(element, L"target", nullptr) : nullptr;
    if (!target) return;
    // Held: the lists below may hold its last references.
    const my_intrusive_ptr<Item> keep = KeepAlive(target);
    if (Item* owner = target->GetParent()) {
        const my_intrusive_ptr<Item> keepOwner = KeepAlive(owner);
        owner->DetachObject(target);
        owner->RemoveItem(target);
    }
    // Destroyed: emptied now, freed when the last reference (this hold, or a script's) goes.
    if (destroy) target->RemoveAllDescendents(true);
}

// The target defaults to the machine's parent. An empty script is dumped but is still run when a
// target exists, together with the cue item's name.
void StateMachineXml::RunScriptCommand(XmlData& element) {
    Item* target = ResolveTarget(element, L"target", GetParent());
    std::wstring script;
    element.GetString(L"script", script, L"");
    if (script.empty()) DumpLine(element);
    if (!target) return;
    const my_intrusive_ptr<Item> keep = KeepAlive(target);
    target->RunScript(script, ResolvedName(element, L"cue"));
}

// The factory builds the item from the element; when it gives nothing, the element is dumped
// instead. With no target, the new item is never added anywhere.
void StateMachineXml::NewItem(XmlData& element) {
    my_intrusive_ptr<Item> item(g_itemFactory ? g_itemFactory->CreateItem(element) : nullptr);
    if (!item) {
        DumpLine(element);
        return;
    }
    Item* target = ResolveTarget(element, L"target", GetParent());
    if (!target) return;
    const my_intrusive_ptr<Item> keep = KeepAlive(target);
    target->AddItem(item.get());
    target->AttachObject(item.get());
    std::wstring name;
    element.GetString(L"name", name, L"");
    // Set even when empty, so a missing name attribute overrides whatever name the factory gave.
    item->SetName(name);
    Host()->SetProperties(element, item.get());
    // Each child element starts a nested auto-deleting machine on the new item, named by the
    // item's name and a count from 1, e.g. "door:1" and "door:2".
    std::vector<my_intrusive_ptr<XmlData>> children;
    for (my_intrusive_ptr<XmlData> c(element.FirstChild(L"")); c; c = element.NextChild()) children.push_back(c);
    int n = 0;
    for (const my_intrusive_ptr<XmlData>& child : children) {
        const my_intrusive_ptr<StateMachineXml> nested(new StateMachineXml);
        nested->SetName(item->GetName() + L":" + std::to_wstring(++n));
        if (Logs(0)) pf::DebugStream() << L"running nested \"" << nested->GetName() << L"\"";
        nested->SetAutoDelete(true);
        nested->LoadFromXml(child.get(), item.get(), L"");
    }
}
