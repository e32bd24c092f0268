/*
 * Keeps the registry behind the global resource manager: descriptors that say how to build each
 * resource, and loaded resources held by intrusive pointers, both behind one mutex. Each load call
 * first looks for a loaded resource of the asked type, then for a descriptor of that type, builds
 * and initializes the resource outside the lock and appends it. The file-based loaders first add a
 * descriptor made on the fly and then take the same id-based path. The string table sits beside
 * these lists, and the XML cache is itself kept as ResXml entries in the loaded list.
 */
#include "content/ResourceManager.h"

#include <unordered_set>

#include "content/ResAnim.h"
#include "content/ResFont.h"
#include "content/XmlData.h"
#include "shell/app/Application.h"
#include "shell/app/Game.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"

namespace {

// Set by SetResourceManager, cleared by the destructor of the manager it points at, read by
// GetResourceManager.
ResourceManager* globalManager = nullptr;

// A descriptor made on the fly for a file: not permanent.
std::unique_ptr<ResID> FileDescriptor(const wchar_t* type, const std::wstring& id, const std::wstring& path) {
    auto d = std::make_unique<ResID>();
    d->type = type;
    d->id = id;
    d->path = path;
    d->perm = L"no";
    return d;
}
// Null until SetSoundResourceFactory; while it is null, LoadSound answers null for every id.
ResourceManager::SoundResourceFactory soundFactory = nullptr;

// The global manager as XmlData's source. It keeps the last manager set: a load that took
// the source just before the manager was cleared goes on with that manager, as a load that
// had asked for the manager itself would.
class ManagerDocuments : public XmlDocumentSource {
public:
    // Null until the first non-null SetResourceManager; the source is installed only when a
    // manager is given.
    ResourceManager* manager = nullptr;

    XmlData* GetXmlData(const std::wstring& file) override { return manager->GetXmlData(file); }
    pf::FileSystem* GetFileSystem() override { return manager->GetFileSystem(); }
    std::wstring GetString(const std::wstring& key) override { return manager->GetString(key, std::wstring()); }
};

}  // namespace

ResourceManager* GetResourceManager() { return globalManager; }
void SetResourceManager(ResourceManager* manager) {
    // A function-local static, so the source object outlives every manager; clearing the manager
    // uninstalls the source but leaves documents.manager pointing at the previous one.
    static ManagerDocuments documents;
    globalManager = manager;
    if (manager) documents.manager = manager;
    SetXmlDocumentSource(manager ? &documents : nullptr);
}

void ResourceManager::SetSoundResourceFactory(SoundResourceFactory factory) { soundFactory = factory; }

ResourceManager::ResourceManager(pf::ImageLoader* loader, pf::Display* display, pf::FileSystem* fs)
    : Base(L"ResourceManager"), loader_(loader), display_(display), fs_(fs) {
    // The mutex is created before any list method can lock it; reserving 100 entries only avoids
    // early reallocations.
    mutex_.Create();
    loaded_.reserve(100);
    descriptors_.reserve(100);
}

ResourceManager::~ResourceManager() {
    // Every loaded resource, permanent or not, is dropped before the descriptors go; strings_ is
    // cleared after the mutex is closed, as no method here locks around it.
    UnloadAll(true);
    {
        pf::MutexLock hold(mutex_);
        descriptors_.clear();
    }
    mutex_.Close();
    strings_.clear();
    // The global is cleared only when it still points here, so destroying a manager that was
    // already replaced leaves the new one installed.
    if (globalManager == this) globalManager = nullptr;
}

// ---------------------------------------------------------------- lists

template <class T>
T* ResourceManager::FindLoaded(const std::wstring& id) {
    // Scans in insertion order under the lock; the dynamic_cast lets an image and a font share an
    // id, each answered to its own type. The returned pointer stays alive through loaded_'s
    // reference after the lock is released.
    pf::MutexLock hold(mutex_);
    for (const auto& res : loaded_)
        if (auto* typed = dynamic_cast<T*>(res.get()); typed && res->GetId() == id) return typed;
    return nullptr;
}

Res* ResourceManager::FindResource(const std::wstring& id) { return FindLoaded<Res>(id); }

ResID* ResourceManager::FindDescriptor(const std::wstring& id, const wchar_t* type) {
    pf::MutexLock hold(mutex_);
    // A null type matches any type; among duplicates of an id the earliest added wins.
    for (const auto& d : descriptors_)
        if (d->id == id && (!type || d->type == type)) return d.get();
    return nullptr;
}

bool ResourceManager::HasDescriptor(const std::wstring& id) { return FindDescriptor(id) != nullptr; }
bool ResourceManager::IsLoaded(const std::wstring& id) { return FindResource(id) != nullptr; }

int ResourceManager::GetLoadedCount() {
    pf::MutexLock hold(mutex_);
    return int(loaded_.size());
}

int ResourceManager::GetDescriptorCount() {
    pf::MutexLock hold(mutex_);
    return int(descriptors_.size());
}

ResID* ResourceManager::AddDescriptor(std::unique_ptr<ResID> descriptor) {
    // The hook runs outside the lock, before the descriptor is listed. The returned pointer stays
    // valid while the entry is listed, because vector growth moves the unique_ptr and not the
    // ResID.
    if (descriptor->type == L"IMAGE") OnDescriptorAdded(descriptor.get());
    pf::MutexLock hold(mutex_);
    descriptors_.push_back(std::move(descriptor));
    return descriptors_.back().get();
}

void ResourceManager::AddLoaded(Res* res) {
    pf::MutexLock hold(mutex_);
    // The manager takes its own reference; no duplicate check is made, so a second entry with the
    // same id is never found by the first-match lookups.
    loaded_.emplace_back(res);
}

void ResourceManager::UnloadResource(Res* res) {
    if (!res) return;
    // Declared before the lock guard, so it is destroyed after the guard releases mutex_; the
    // resource's destructor therefore never runs under the lock.
    my_intrusive_ptr<Res> last;  // released after the lock
    pf::MutexLock hold(mutex_);
    // Only the first matching entry is removed; an unlisted res changes nothing.
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        if (it->get() == res) {
            last = std::move(*it);
            loaded_.erase(it);
            break;
        }
    }
}

void ResourceManager::RemoveDescriptor(ResID* descriptor) {
    pf::MutexLock hold(mutex_);
    for (auto it = descriptors_.begin(); it != descriptors_.end(); ++it) {
        if (it->get() == descriptor) {
            // Erasing destroys the ResID itself; a null descriptor matches no entry, so it is a
            // no-op.
            descriptors_.erase(it);
            return;
        }
    }
}

void ResourceManager::UnloadAll(bool all) {
    // Declared outside the locked scope, so the dropped references are released at function end,
    // after mutex_ is let go.
    std::vector<my_intrusive_ptr<Res>> dropped;
    {
        pf::MutexLock hold(mutex_);
        std::vector<my_intrusive_ptr<Res>> kept;
        // Each entry moves to one of two lists: with all false, a permanent font goes to kept and
        // a non-permanent image to dropped.
        for (auto& res : loaded_) (all || !res->IsPermanent() ? dropped : kept).push_back(std::move(res));
        loaded_ = std::move(kept);
    }
    // Each resource dies here unless an actor, text or list still holds it.
}

bool ResourceManager::ReleaseResource(Res* res) {
    if (!res) return false;
    // A permanent resource stays loaded and the call still answers true; false is answered only
    // for null.
    if (res->IsPermanent()) return true;
    UnloadResource(res);
    return true;
}

bool ResourceManager::RemoveResource(Res* res) {
    if (!res) return false;
    if (res->IsPermanent()) return true;
    // Keeps res alive until the return, even when the list held its only reference.
    my_intrusive_ptr<Res> hold(res);
    // The descriptor it was loaded from: an image, font, XML or sound of the same id
    // keeps its own.
    const wchar_t* type = dynamic_cast<ResAnim*>(res)  ? L"IMAGE"
                          : dynamic_cast<ResFont*>(res) ? L"FONT"
                          : dynamic_cast<ResXml*>(res)  ? L"XML"
                                                        : L"SOUND";
    // The id is read before the unload. A missing descriptor gives null, which RemoveDescriptor
    // ignores.
    RemoveDescriptor(FindDescriptor(res->GetId(), type));
    UnloadResource(res);
    return true;
}

// ---------------------------------------------------------------- strings

std::wstring ResourceManager::ResolveString(const std::wstring& text) {
    // A leading '#' marks a string key: "#title" answers GetString("title", ""); any other text,
    // "" included, comes back unchanged.
    if (!text.empty() && text[0] == L'#') return GetString(text.substr(1), std::wstring());
    return text;
}

std::wstring ResourceManager::GetString(const std::wstring& key, const std::wstring& def) {
    // The table is read without mutex_, and it takes precedence over the game text, so SetString
    // overrides GameText for the same key.
    const auto it = strings_.find(key);
    if (it != strings_.end()) return it->second;
    std::wstring text = pf::GameText(key);
    // An empty game text cannot be told from a missing one, so both answer def.
    return text.empty() ? def : text;
}

void ResourceManager::SetString(const std::wstring& key, const std::wstring& value) { strings_[key] = value; }

// ---------------------------------------------------------------- images

ResAnim* ResourceManager::LoadAnim(const std::wstring& id) {
    // Only ResAnim entries match, so a font with the same id does not stand in for the image.
    if (ResAnim* anim = FindLoaded<ResAnim>(id)) return anim;
    ResID* descriptor = FindDescriptor(id, L"IMAGE");
    if (!descriptor) return nullptr;
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    // When Init fails the intrusive pointer frees the anim at scope end and nothing is listed.
    if (!anim->Init(loader_, fs_, display_, descriptor, false, 0, 0)) {
        pf::DebugStream() << L"LoadAnim(" << id << L") could not create resource.\n";
        return nullptr;
    }
    // The returned pointer stays alive through the list's reference once the local pointer goes
    // out of scope.
    AddLoaded(anim.get());
    return anim.get();
}

ResAnim* ResourceManager::LoadAnimFromFile(const std::wstring& path, const std::wstring& alphaSrc, int cels, int loops,
                                           const std::wstring& id, const std::wstring& format,
                                           const std::wstring& memory) {
    // An already loaded anim under this id wins, and path and the other arguments are then
    // ignored.
    if (ResAnim* anim = LoadAnim(id)) return anim;
    auto d = FileDescriptor(L"IMAGE", id, path);
    // The counts are stored as decimal text in the descriptor's parameter slots.
    d->params[kImageLoops] = std::to_wstring(loops);
    d->params[kImageCels] = std::to_wstring(cels);
    d->params[kImageAlphaSrc] = alphaSrc;
    d->params[kImageSingleTexture] = L"0";
    d->params[kImageFormat] = format;
    d->params[kImageMemory] = memory;
    AddDescriptor(std::move(d));
    return LoadAnim(id);
}

ResAnim* ResourceManager::LoadTextureFile(const std::wstring& path, const std::wstring& id) {
    if (ResAnim* anim = LoadAnim(id)) return anim;
    auto d = FileDescriptor(L"IMAGE", id, path);
    // All other parameter slots stay empty.
    d->params[kImageSingleTexture] = L"1";
    AddDescriptor(std::move(d));
    return LoadAnim(id);
}

void ResourceManager::ReloadChangedAnims() {
    // mutex_ is held across every reload, so other lookups wait until all changed files have been
    // decoded.
    pf::MutexLock hold(mutex_);
    for (const auto& res : loaded_)
        if (auto* anim = dynamic_cast<ResAnim*>(res.get())) anim->ReloadIfChanged(loader_, fs_, display_);
}

std::wstring ResourceManager::CloneResource(const std::wstring& sourceId, const std::wstring& newId) {
    const ResID* source = FindDescriptor(sourceId);
    if (!source) return std::wstring();
    // Every field is copied, then reserved and parameter slots 10 and 11 are emptied, so those are
    // not carried over to the clone.
    auto copy = std::make_unique<ResID>(*source);
    copy->reserved.clear();
    copy->params[10].clear();
    copy->params[11].clear();
    // A given newId is used as it stands, even when already taken; FindDescriptor then keeps
    // answering the earlier descriptor.
    if (!newId.empty()) {
        copy->id = newId;
    } else {
        // The ids taken, gathered once: a file cloning one image thousands of times must
        // not scan every descriptor for every candidate name.
        std::unordered_set<std::wstring> taken;
        {
            pf::MutexLock hold(mutex_);
            for (const auto& d : descriptors_) taken.insert(d->id);
        }
        // Counts up from 1 until a free name: with "tree" and "tree-1" taken, the clone becomes
        // "tree-2". Names added after the snapshot above are not seen.
        for (int n = 1;; ++n) {
            std::wstring candidate = sourceId + L"-" + std::to_wstring(n);
            if (!taken.count(candidate)) {
                copy->id = std::move(candidate);
                break;
            }
        }
    }
    // Copied before the move, since copy is empty once pushed.
    std::wstring id = copy->id;
    pf::MutexLock hold(mutex_);
    descriptors_.push_back(std::move(copy));
    return id;
}

// ---------------------------------------------------------------- fonts

ResFont* ResourceManager::GetFont(const std::wstring& id) {
    // A loaded font answers first; otherwise a FONT descriptor is needed.
    if (ResFont* font = FindLoaded<ResFont>(id)) return font;
    ResID* descriptor = FindDescriptor(id, L"FONT");
    if (!descriptor) return nullptr;
    my_intrusive_ptr<ResFont> font(new ResFont);
    // On failure the intrusive pointer frees the font and nothing is listed.
    if (!font->LoadFromDescriptor(loader_, fs_, display_, descriptor)) return nullptr;
    AddLoaded(font.get());
    return font.get();
}

ResFont* ResourceManager::CreateFontByName(const std::wstring& name, int size, bool bold, bool italic,
                                           bool underline) {
    // FindFont always answers null, so each call builds and lists a new font.
    if (ResFont* found = FindFont(name, size, bold, italic, underline)) return found;
    // The id names the font's cache files: it is set before the load, so that each face
    // and size gets a cache of its own.
    wchar_t id[512];
    // The name is cut to 400 characters so the suffix fits the 512-character buffer: "Arial" at
    // size 12 gives "Arial_12_00". Bold, italic and underline do not enter the id.
    pf::FormatWide(id, L"%ls_%d_%02d", name.substr(0, 400).c_str(), size, 0);
    my_intrusive_ptr<ResFont> font(new ResFont);
    font->SetId(id);
    if (!font->Load(loader_, fs_, display_, name, size, bold, italic, underline, 0.0f)) return nullptr;
    AddLoaded(font.get());
    return font.get();
}

// ---------------------------------------------------------------- sounds

Res* ResourceManager::LoadSound(const std::wstring& id, int, bool) {
    // Without a factory no lookup is made at all.
    if (!soundFactory) return nullptr;
    // A sound is any loaded resource that is neither an image, a font nor cached XML.
    {
        pf::MutexLock hold(mutex_);
        for (const auto& res : loaded_) {
            Res* r = res.get();
            // The same exclusion rule RemoveResource uses to treat a resource as a sound.
            if (r->GetId() == id && !dynamic_cast<ResAnim*>(r) && !dynamic_cast<ResFont*>(r) && !dynamic_cast<ResXml*>(r))
                return r;
        }
    }
    ResID* descriptor = FindDescriptor(id, L"SOUND");
    if (!descriptor) {
        pf::DebugStream() << L"ResourceManager::LoadSound(" << id << L") did not find id.\n";
        return nullptr;
    }
    // The intrusive pointer adopts the factory's result, so a failed Setup frees it.
    my_intrusive_ptr<Res> sound(soundFactory());
    if (!sound || !sound->Setup(*descriptor)) {
        pf::DebugStream() << L"ResourceManager::LoadSound(" << id << L") could not create resource.\n";
        return nullptr;
    }
    AddLoaded(sound.get());
    return sound.get();
}

Res* ResourceManager::LoadSoundFile(const std::wstring& path, const std::wstring& id) {
    // The group and memory arguments are not read by LoadSound.
    if (Res* sound = LoadSound(id, 1, false)) return sound;
    auto d = FileDescriptor(L"SOUND", id, path);
    d->params[0] = L"1";
    d->params[1] = L"no";
    d->params[2] = L"no";
    AddDescriptor(std::move(d));
    return LoadSound(id, 1, false);
}

// ---------------------------------------------------------------- XML cache

XmlData* ResourceManager::GetXmlData(const std::wstring& source) {
    // Entries are keyed by the exact source text, so "a.xml" and "a.xml:x" are separate entries.
    if (ResXml* cached = FindLoaded<ResXml>(source)) return cached->GetXml();
    // The descriptor is added before the load and removed again below when the load fails.
    if (!FindDescriptor(source, L"XML")) {
        auto d = std::make_unique<ResID>();
        d->type = L"XML";
        d->id = source;
        d->path = source;
        AddDescriptor(std::move(d));
    }
    auto data = std::make_unique<XmlData>();
    // A whole file is read here; an element of a file is copied from the file's own
    // cache entry, so each file is read once and each source has one entry.
    const bool ok = source.find(L':') == std::wstring::npos ? data->LoadFileDirect(source, std::wstring(), fs_) : data->Load(source);
    if (!ok) {
        pf::DebugStream() << L"Xml file " << source << L" not found";
        // This removes the first XML descriptor with the id, which can be one that existed before
        // this call.
        RemoveDescriptor(FindDescriptor(source, L"XML"));
        return nullptr;
    }
    my_intrusive_ptr<ResXml> res(new ResXml);
    res->SetId(source);
    XmlData* payload = data.release();
    // The pointer answered stays tied to this listed entry, so UnloadAll or RemoveResource can end
    // its life.
    res->SetData(payload);
    AddLoaded(res.get());
    return payload;
}

bool ResourceManager::LoadResourceDefinitions(const std::wstring& source) {
    XmlData* root = GetXmlData(source);
    if (!root) return false;
    // ParseDefinitions always answers true, so false here means the file could not be read.
    return ParseDefinitions(root, nullptr);
}

bool ResourceManager::LoadDefines(const std::wstring& source) {
    XmlData* root = GetXmlData(source);
    if (!root) return false;
    // A later file that defines the same name overwrites the earlier value.
    Define(root);
    return true;
}

void ResourceManager::Define(XmlData* element) {
    if (!element) return;
    std::vector<std::wstring> names;
    element->GetAttributeNames(names);
    for (const std::wstring& name : names) {
        std::wstring value;
        // Only attributes that GetString reports as read are stored.
        if (element->GetString(name, value, std::wstring())) SetString(name, value);
    }
}
