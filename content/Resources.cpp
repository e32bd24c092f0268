/*
 * Reads a resource list file: a "resources" element whose image, atlas, set, font and sound
 * children fill per-kind maps by id, plus an ordered list of images. A "set" element changes the
 * folder that later file paths are joined to, so element order matters. Images with a usable
 * declared rect are created deferred and handed to the queue when one is given; the others load at
 * once. Sounds come from a process-wide maker and are skipped without one. The destructor totals
 * the resident images' pixel bytes to decide whether to give back the shared kept pixel memory.
 */
#include "content/Resources.h"

#include <tinyxml.h>

#include "content/ResAnim.h"
#include "content/ResFont.h"
#include "content/ThreadResourcesQueue.h"
#include "shell/files/FileSystem.h"
#include "shell/files/XmlParse.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/pixels/PixelMemory.h"

namespace {

// A function-local static, so the maker exists before first use; it is empty until SetSoundMaker.
Resources::SoundMaker& Maker() {
    static Resources::SoundMaker maker;
    return maker;
}

std::wstring AttributeText(const TiXmlElement* e, const char* name, bool& present) {
    const char* value = e->Attribute(name);
    // An attribute given as "" still counts as present, so file="" is still joined to the folder.
    present = value != nullptr;
    return value ? pf::ToWString(value) : std::wstring();
}

std::wstring AttributeText(const TiXmlElement* e, const char* name) {
    bool present = false;
    return AttributeText(e, name, present);
}

// An attribute read as a count: a missing or "0" value is missing.
int PositiveAttribute(const TiXmlElement* e, const char* name, int def) {
    bool present = false;
    const std::wstring text = AttributeText(e, name, present);
    if (!present) return def;
    const int value = WToI(text);
    // Zero and negative values also give def: cels="-3" with def 1 reads as 1.
    return value > 0 ? value : def;
}

}  // namespace

void Resources::SetSoundMaker(SoundMaker maker) { Maker() = std::move(maker); }

Resources::Resources() : Resources(ResourceServices::FromApplication()) {}
Resources::Resources(const ResourceServices& services) : services_(services) {}
Resources::~Resources() {
    // A list larger than the pixel memory kept for the next list gives all of it back: what
    // is kept would hold only part of its images, the next list pays for most of its pages
    // anyway, and the game would go on holding the bound's worth of large blocks. The
    // count takes the texels as 4 bytes.
    size_t bytes = 0;
    for (const auto& anim : animList_) {
        // Anims that are not loaded add nothing; one loaded 1024 x 1024 image counts 4 MiB.
        if (!anim->IsLoaded()) continue;
        const pf::SurfacePtr surface = anim->GetSurface();
        if (surface) bytes += size_t(surface->GetWidth()) * size_t(surface->GetHeight()) * 4;
    }
    anims_.clear();
    animList_.clear();
    fonts_.clear();
    sounds_.clear();
    // The maps and list are cleared first, so anims they held alone are freed before the kept
    // memory is given back.
    if (bytes > pf::kPixelMemoryKept) pf::PixelMemory::Shared().FreeKept();
}

ResAnim* Resources::getAnim(const std::wstring& id) {
    const auto it = anims_.find(id);
    return it == anims_.end() ? nullptr : it->second.get();
}

ResFont* Resources::getFont(const std::wstring& id) {
    const auto it = fonts_.find(id);
    return it == fonts_.end() ? nullptr : it->second.get();
}

Res* Resources::getSound(const std::wstring& id) {
    const auto it = sounds_.find(id);
    return it == sounds_.end() ? nullptr : it->second.get();
}

ResAnim* Resources::getAnimByIndex(unsigned index) {
    // The index is unsigned, so every value at or past the size answers null.
    return index < animList_.size() ? animList_[index].get() : nullptr;
}

int Resources::GetCount() { return int(animList_.size()); }

const std::wstring& Resources::getXmlFilePath() { return path_; }

my_intrusive_ptr<ResAnim> Resources::CreateAnimFromFile(const std::wstring& id, const std::wstring& path,
                                                        const std::wstring& alphaSrc, bool deferred, int width,
                                                        int height) {
    ResID d;
    d.id = id;
    d.path = path;
    d.params[kImageAlphaSrc] = alphaSrc;
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    // Init's answer is not checked, and the anim is returned either way. The local descriptor d
    // may go out of scope because the anim keeps its own copy.
    anim->Init(services_.loader, services_.fs, services_.display, &d, deferred, width, height);
    anim->SetId(id);
    anim->SetName(id);
    return anim;
}

bool Resources::load(const std::wstring& path, ThreadResourcesQueue* queue) {
    path_ = path;
    pf::FileBuffer buffer;
    // path_ is stored even when the read fails.
    if (!services_.fs || !services_.fs->ReadResourceFile(buffer, path)) {
        pf::DebugStream() << L"Resources: can't read '" << path << L"'";
        return false;
    }
    TiXmlDocument doc;
    if (!pf::ParseXml(doc, reinterpret_cast<const char*>(buffer.data()), pf::ContentSize(buffer), path)) return false;
    const TiXmlElement* list = nullptr;
    for (const TiXmlNode* node = doc.FirstChild(); node; node = node->NextSibling()) {
        // Only the first top-level "resources" element is read.
        if (node->ToElement() && node->ValueStr() == "resources") {
            list = node->ToElement();
            break;
        }
    }
    if (!list) {
        pf::DebugStream() << L"Resources: '" << path << L"' has no 'resources' element";
        return false;
    }
    animList_.reserve(10);
    // Empty until a "set" element, so a file named before any set is joined as "/name".
    std::wstring folder;
    for (const TiXmlElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string& tag = e->ValueStr();
        if (tag == "image" || tag == "atlas") {
            const std::wstring id = AttributeText(e, "id");
            bool hasFile = false, hasAlpha = false, hasPos = false;
            const std::wstring file = AttributeText(e, "file", hasFile);
            const std::wstring alpha = AttributeText(e, "alpha", hasAlpha);
            const std::wstring pos = AttributeText(e, "pos", hasPos);
            const pf::Rect rect = pf::ToRect(AttributeText(e, "rect"));
            const int cels = PositiveAttribute(e, "cels", 1), loops = PositiveAttribute(e, "loops", 1);
            const int celWidth = PositiveAttribute(e, "cel_width", 0);
            const int celHeight = PositiveAttribute(e, "cel_height", 0);
            // A missing dimension or a side over kMaxDeclaredSide rules out deferral; an oversized
            // side is logged.
            const bool sized = rect.width > 0 && rect.height > 0 && rect.width <= kMaxDeclaredSide &&
                               rect.height <= kMaxDeclaredSide;
            if (rect.width > kMaxDeclaredSide || rect.height > kMaxDeclaredSide)
                pf::DebugStream() << L"Resources: image '" << id << L"' declares a size of " << rect.width << L"x"
                                  << rect.height << L"; it loads at once";
            const bool deferred = queue && sized;
            my_intrusive_ptr<ResAnim> anim =
                CreateAnimFromFile(id, hasFile ? folder + L"/" + file : std::wstring(),
                                   hasAlpha ? folder + L"/" + alpha : std::wstring(), deferred, rect.width, rect.height);
            if (hasPos) anim->SetPos(pf::ToPoint(pos));
            // The size the anim reports after Init, which is what the cel sizes divide.
            const int width = anim->GetWidth(), height = anim->GetHeight();
            int columns = cels, rows = loops;
            // A 256 x 64 image with cel_width 32 and cel_height 32 gives 8 columns and 2 rows;
            // with cel_width alone, rows is height / height, that is 1.
            if (celWidth > 0) {
                columns = width / celWidth;
                rows = height / (celHeight > 0 ? celHeight : std::max(1, height));
            } else if (celHeight > 0) {
                columns = 1;
                rows = height / celHeight;
            }
            // The cels are cut before a deferred anim is queued, against the size it reported.
            anim->createCels(columns, rows);
            if (deferred) queue->addResource(anim.get());
            // A repeated id replaces the map entry, while the list keeps both anims.
            anims_[id] = anim;
            animList_.push_back(anim);
        } else if (tag == "set") {
            folder = AttributeText(e, "path");
        } else if (tag == "font") {
            bool hasId = false;
            const std::wstring id = AttributeText(e, "id", hasId);
            // A font without an id is skipped; the id serves as the font name, loaded with size 0
            // and no style, and it enters the map whether or not it loaded.
            if (!hasId) continue;
            my_intrusive_ptr<ResFont> font(new ResFont);
            font->SetId(id);
            font->Load(services_.loader, services_.fs, services_.display, id, 0, false, false, false, 0.0f);
            fonts_[id] = font;
        } else if (tag == "sound") {
            bool hasFile = false;
            const std::wstring file = AttributeText(e, "file", hasFile);
            const std::wstring id = AttributeText(e, "id");
            // Without a maker the sound is skipped; a null result from the maker is not stored.
            if (!Maker()) continue;
            my_intrusive_ptr<Res> sound(Maker()(id, services_.fs, hasFile ? folder + L"/" + file : std::wstring()));
            if (sound) {
                sound->SetId(id);
                sounds_[id] = sound;
            }
        }
    }
    return true;
}
