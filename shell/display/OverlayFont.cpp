/*
 * Builds a bitmap font for the debug overlay. Create renders characters kFirst to kLast with
 * FreeType, packs them on shelves into an A8 texture 512 texels wide, and records each glyph's
 * place and metrics. Layout then turns a string into two textured triangles per visible glyph,
 * moving a pen along a baseline. Layout yields nothing until a Create succeeds. Create drops any
 * earlier texture first, so a failed Create leaves none.
 */
#include "shell/display/OverlayFont.h"

#include "shell/foundation/Log.h"
#include "shell/foundation/ShelfPacker.h"
#include "shell/platform/FontLookup.h"
#include "shell/platform/FreeTypeFace.h"
#include "shell/platform/LocalFiles.h"

namespace pf {

namespace {

constexpr const char* kDebianFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kAtlasWidth = 512;

}  // namespace

OverlayFont::OverlayFont() = default;
OverlayFont::~OverlayFont() = default;

// A fixed path is tried first, then a lookup by family name. An empty result makes Create fail.
std::string OverlayFont::FindFontFile() {
    if (IsRegularFile(kDebianFace)) return kDebianFace;
    return FindSystemFontFile("DejaVu Sans");
}

bool OverlayFont::Create(RenderDevice& device, int cellHeight, const std::string& fontFile) {
    texture_.reset();
    FreeTypeFace face;
    if (fontFile.empty() || !face.Open(fontFile)) {
        DebugStream() << "OverlayFont - no usable font file ('" << fontFile << "'); the overlay draws no text";
        return false;
    }
    if (!face.SetCellHeight(cellHeight)) {
        DebugStream() << "OverlayFont - the face cannot be sized: '" << fontFile << "'";
        return false;
    }
    // FreeType's 26.6 fixed point: shifting by 6 drops the fraction, so 3648 becomes 57 pixels.
    ascender_ = int(face.Ascender26_6() >> 6);
    lineHeight_ = cellHeight;

    // First pass: render every glyph and place it on shelves, a pixel apart and from the
    // texture's edges.
    struct Bitmap {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
    };
    std::vector<Bitmap> bitmaps(kLast + 1);
    ShelfPacker shelves(kAtlasWidth, 1, 1);
    for (int c = kFirst; c <= kLast; ++c) {
        Glyph& g = glyphs_[c];
        g = Glyph();
        if (!face.RenderChar(uint32_t(c))) continue;
        const FaceGlyph& bm = face.Glyph();
        // A bitmap that is not grayscale is skipped. A zero-width one, such as a space, is kept
        // for its advance.
        if (!bm.gray && bm.width > 0) continue;
        // A glyph wider than the texture has no place in it: drawn as a missing one.
        if (!shelves.Fits(bm.width)) continue;
        Bitmap& b = bitmaps[c];
        b.width = bm.width;
        b.height = bm.rows;
        b.pixels.resize(size_t(b.width) * b.height);
        // The copy goes row by row, because FreeType's pitch may exceed the bitmap width.
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) b.pixels[size_t(y) * b.width + x] = bm.buffer[y * bm.pitch + x];
        const Point at = shelves.Place(b.width, b.height);
        g.x = at.x;
        g.y = at.y;
        g.width = b.width;
        g.height = b.height;
        g.left = bm.left;
        g.top = bm.top;
        g.advance = int(bm.advance26_6 >> 6);
        g.present = true;
    }
    // The height is rounded up to a power of two; for example, shelves reaching 300 rows give 512.
    int height = 1;
    while (height < shelves.Height()) height *= 2;

    my_intrusive_ptr<DeviceTexture> texture;
    if (!Succeeded(device.CreateTexture(kAtlasWidth, height, 1, UsageNone, DeviceFormat::A8, MemoryPool::Managed,
                                        texture))) {
        DebugStream() << "OverlayFont - the glyph texture cannot be made";
        return false;
    }
    LockedRect locked;
    if (!Succeeded(texture->LockRect(0, nullptr, 0, locked))) return false;
    // Every row is cleared first, so texels between glyphs have zero alpha.
    for (int y = 0; y < height; ++y) std::fill(locked.bits + size_t(y) * locked.pitch, locked.bits + size_t(y) * locked.pitch + kAtlasWidth, 0);
    for (int c = kFirst; c <= kLast; ++c) {
        const Glyph& g = glyphs_[c];
        const Bitmap& b = bitmaps[c];
        // Glyphs without a bitmap have zero height and copy nothing.
        for (int y = 0; y < b.height; ++y)
            std::copy(b.pixels.begin() + ptrdiff_t(y) * b.width, b.pixels.begin() + ptrdiff_t(y + 1) * b.width,
                      locked.bits + size_t(g.y + y) * locked.pitch + g.x);
    }
    texture->UnlockRect(0);
    texture_ = texture;
    textureWidth_ = kAtlasWidth;
    textureHeight_ = height;
    return true;
}

void OverlayFont::Layout(const std::wstring& text, float x, float y, uint32_t colour,
                         std::vector<DeviceVertex>& out) const {
    if (!texture_) return;
    const float tw = float(textureWidth_), th = float(textureHeight_);
    // The first baseline sits one ascender below y. Each newline returns to x and moves down one
    // cell height.
    float penX = x, baseline = y + float(ascender_);
    for (wchar_t ch : text) {
        if (ch == L'\n') {
            penX = x;
            baseline += float(lineHeight_);
            continue;
        }
        int c = int(ch);
        if (ch == L'\t') c = ' ';
        // Tabs draw as spaces. Characters outside the range, or without a glyph, draw as '?'.
        if (c < kFirst || c > kLast || !glyphs_[c].present) c = '?';
        const Glyph& g = glyphs_[c];
        if (g.present && g.width > 0 && g.height > 0) {
            // top is measured upward from the baseline while screen y grows downward, hence the
            // subtraction. For example, baseline 22 and top 9 put the quad's top at 13.
            const float x0 = penX + float(g.left), y0 = baseline - float(g.top);
            const float x1 = x0 + float(g.width), y1 = y0 + float(g.height);
            // Texture coordinates are texel positions divided by the atlas size.
            const float u0 = float(g.x) / tw, v0 = float(g.y) / th;
            const float u1 = float(g.x + g.width) / tw, v1 = float(g.y + g.height) / th;
            const DeviceVertex a{x0, y0, 0, colour, u0, v0}, b{x1, y0, 0, colour, u1, v0};
            const DeviceVertex c2{x0, y1, 0, colour, u0, v1}, d{x1, y1, 0, colour, u1, v1};
            // The two triangles share b and c2: a-b-c2 and b-d-c2.
            out.insert(out.end(), {a, b, c2, b, d, c2});
        }
        penX += float(g.advance);
    }
}

}  // namespace pf
