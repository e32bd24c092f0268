// The services a loading queue needs, over an encrypted data.zip opened as the game opens
// it, with textures made as copies in memory (as a texture upload copies the pixels).
#pragma once

#include <filesystem>

#include "content/ResourceServices.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/images/ImageLoaderDX.h"
#include "shell/pixels/MemorySurface.h"
#include "tests/common/NullDisplay.h"

namespace benchkit {

class MemoryDisplay : public testkit::NullDisplay {
public:
    pf::SurfacePtr CreateSurfaceFromImage(const pf::PixelView& image) override {
        return pf::SurfacePtr(new pf::MemorySurface(image));
    }
};

struct ArchiveServices {
    pf::FileSystemWin32 fs;
    pf::ImageLoaderDX loader;
    MemoryDisplay display;
    ResourceServices services{&loader, &fs, &display};
    bool open = false;  // whether the archive opened
    // `folder` holds data.zip.
    ArchiveServices(const std::filesystem::path& folder, const char* password) {
        fs.SetResourcePath(pf::FromUtf8(folder.string()));
        open = fs.OpenArchive(pf::FromUtf8((folder / "data.zip").string()), password);
    }
};

}  // namespace benchkit
