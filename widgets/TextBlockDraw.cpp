// TextBlock drawing: the cached glyph, outline and shadow quads, one triangle list each.
#include <algorithm>

#include "widgets/Markup.h"
#include "widgets/TextBlock.h"
#include "shell/text/Font.h"

// Clears dirty_ so Draw rebuilds only on the next invalidation. The same colours vector, starting
// with just the base colour, is passed to RenderMarkupLine for every line, so its state carries
// from one line to the next.
void TextBlock::RebuildQuads(const pf::Font& font, const pf::Color& base, int alpha) {
    ++rebuilds_;
    dirty_ = false;
    glyphVertices_.clear();
    outlineVertices_.clear();
    std::vector<pf::Color> colours{base};
    // Outline quads are produced only when the font has an outline surface; otherwise the renderer
    // gets nullptr and outlineVertices_ stays empty.
    const bool outlined = bool(font.GetOutlineSurface());
    int y = GetVAlignOffset();
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Only the first line starts at x 0; each later line is shifted by lineIndent_.
        RenderMarkupLine(&glyphVertices_, outlined ? &outlineVertices_ : nullptr, &font, GetAlign(), GetWidth(),
                         pf::Point(i == 0 ? 0 : lineIndent_, y), 0, GetSpacing(), &colours, &outlineColour_, alpha,
                         nullptr, nullptr, pf::Point(), lines_[i], baseOffset_);
        // The sum is taken in 64 bits before LineTop, so adding the line skip cannot overflow int
        // on the way.
        y = LineTop(int64_t(y) + GetLineSkip());
    }
    shadowVertices_.clear();
    // The shadow alpha is scaled by the draw alpha. For example, a shadow alpha of 128 at draw
    // alpha 255 gives 128, and at draw alpha 0 gives 0, which skips the shadow.
    const int shadowAlpha = shadowColour_.a * alpha / 255;
    if (shadowAlpha > 0) {
        // The shadow reuses the outline quads when there are any, else the glyph quads. It is
        // offset by shadowDx_/shadowDy_ and flattened to one colour.
        shadowVertices_ = outlineVertices_.empty() ? glyphVertices_ : outlineVertices_;
        const uint32_t colour = pf::Color(shadowColour_.r, shadowColour_.g, shadowColour_.b, shadowAlpha).GetARGB();
        for (pf::DisplayVertex& v : shadowVertices_) {
            v.x += shadowDx_;
            v.y += shadowDy_;
            v.color = colour;
        }
    }
}

void TextBlock::Draw(const RenderState& in) {
    RenderState out;
    // With children, PrepareDraw runs twice, once before the children and again before the text,
    // and both calls fill the same out.
    if (!GetChildren().empty()) {
        // Children are drawn under the text.
        if (!PrepareDraw(in, out)) return;
        DrawChildren(out);
    }
    if (!PrepareDraw(in, out)) return;
    const pf::Font* font = GetFontObject();
    if (!text_.empty() && font) {
        pf::Color base = GetColor();
        // The inherited alpha is clamped to 0..255 to fit the colour byte.
        base.a = uint8_t(std::clamp(out.alpha, 0, 255));
        if (out.display) out.display->SetColor(base);
        // Alpha is baked into the vertex colours, so any alpha change forces a rebuild.
        if (out.alpha != cachedAlpha_) {
            cachedAlpha_ = out.alpha;
            dirty_ = true;
        }
        if (dirty_) RebuildQuads(*font, base, base.a);
        pf::Display* display = out.display;
        const pf::SurfacePtr page = font->GetSurface();
        const pf::SurfacePtr outlinePage = font->GetOutlineSurface();
        // Lists with fewer than 3 vertices or no texture are skipped. The triangle count is
        // size/3.
        auto draw = [display](const std::vector<pf::DisplayVertex>& v, const pf::SurfacePtr& texture) {
            if (v.size() >= 3 && texture) display->DrawTriangles(v.data(), int(v.size()), int(v.size() / 3), texture.get());
        };
        if (display) {
            display->SetTransform(out.world);
            // Order is shadow, outline, then glyphs, so later layers paint over earlier ones. The
            // shadow uses the outline page when there is one, matching the quads it was copied
            // from.
            draw(shadowVertices_, outlinePage ? outlinePage : page);
            if (outlinePage) draw(outlineVertices_, outlinePage);
            draw(glyphVertices_, page);
        }
    }
    // Runs even when there is no text or font.
    CompleteDraw(in, out);
}
