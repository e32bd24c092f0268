/*
 * Splits marked-up text into tokens, strips tags out for measuring, and lays out one line glyph by
 * glyph. RenderMarkupLine measures the stripped line to find the alignment offset, then walks the
 * tokens. Text tokens go through LineLayout::Glyph, which appends quads, checks the hit point, or
 * both. Each "{" hands the tokenizer to LineLayout::Tag, which reads the tag body and pushes onto
 * or pops from the caller's colour and click stacks. Those stacks belong to the caller and persist
 * across calls, so a tag opened on one line still applies on the lines after it.
 */
#include "widgets/Markup.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "shell/foundation/TextHelpers.h"
#include "shell/images/ImageKernels.h"
#include "shell/text/Font.h"

// At the end of the text, Next returns MarkupEnd with empty text. Braces are always single tokens,
// and in tag mode so are "=" and "/"; anything else is gathered as a run up to the next stop
// character. For example, "ab{c=ff}" gives Text "ab", Open, Text "c=ff", Close, and in tag mode
// "c=ff" gives Text "c", Equals, Text "ff". text_ is held by reference, so the string must outlive
// the tokenizer.
MarkupToken MarkupTokenizer::Next() {
    MarkupToken token;
    if (position_ >= text_.size()) return token;
    const wchar_t c = text_[position_];
    if (c == L'{' || c == L'}' || (tagMode_ && (c == L'=' || c == L'/'))) {
        ++position_;
        token.kind = c == L'{' ? MarkupOpen : c == L'}' ? MarkupClose : c == L'=' ? MarkupEquals : MarkupSlash;
        return token;
    }
    const size_t begin = position_;
    while (position_ < text_.size() && !Stops(text_[position_])) ++position_;
    token.kind = MarkupText;
    token.text = text_.substr(begin, position_ - begin);
    return token;
}

// For example, "a{c=ff}b{/c}c" becomes "abc", and "x{y{z}w" becomes "xw", because the search jumps
// from the first "{" to the first "}" after it. The loop stops at the first "{" that has no "}"
// after it, and the rest of the text is appended unchanged.
std::wstring StripMarkupTags(const std::wstring& text) {
    // Erasing a tag leaves no "{" before it, so one pass from left to right removes the
    // same characters as searching again from the start after every erase.
    std::wstring out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t open = text.find(L'{', from);
        const size_t close = open == std::wstring::npos ? open : text.find(L'}', open);
        if (close == std::wstring::npos) break;
        out.append(text, from, open - from);
        from = close + 1;
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

// width and height are zeroed only when there is a font; without one they keep whatever values the
// caller passed.
bool MeasureTextExtent(const pf::Font* font, int spacing, const std::wstring& text, int& width, int& height) {
    if (!font) return false;
    width = height = 0;
    if (text.empty()) return true;
    pf::Point size;
    font->MeasureText(size, text, spacing);
    width = size.x;
    height = size.y;
    return true;
}

namespace {

const pf::Color kWhite(255, 255, 255, 255);

// Returns 0 when there is no font, because w starts at 0 and MeasureTextExtent leaves it alone.
int MeasuredWidth(const pf::Font* font, int spacing, const std::wstring& text) {
    int w = 0, h = 0;
    MeasureTextExtent(font, spacing, text, w, h);
    return w;
}

// The test is half-open: the left and top edges are inside, the right and bottom edges are not.
bool Contains(const pf::Rect& r, const pf::Point& p) {
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// The page a quad list samples; null when the font has none (nothing is added then).
struct Page {
    pf::SurfacePtr surface;
    float width = 0, height = 0;
    // A surface with zero or negative size is treated the same as none, so no quads are emitted
    // for it.
    explicit Page(pf::SurfacePtr s) : surface(std::move(s)) {
        if (surface && surface->GetWidth() > 0 && surface->GetHeight() > 0) {
            width = float(surface->GetWidth());
            height = float(surface->GetHeight());
        } else {
            surface = nullptr;
        }
    }
    explicit operator bool() const { return bool(surface); }
};

// pen is the current drawing position for the line. A null pointer turns its part off: without
// glyphQuads no glyph quads are made, and without hitId or clickStack there is no hit test.
struct LineLayout {
    std::vector<pf::DisplayVertex>* glyphQuads;
    std::vector<pf::DisplayVertex>* outlineQuads;
    const pf::Font* font;
    int spacing;
    std::vector<pf::Color>* colourStack;
    pf::Color outlineColour;
    int alpha;
    std::vector<int>* clickStack;
    int* hitId;
    pf::Point hitPoint;
    int baseOffset;
    Page page;
    Page outlinePage;
    int outlineWidth;
    pf::Point pen;

    // Lays out one character; true when the hit test found it.
    bool Glyph(wchar_t ch, wchar_t previous) {
        // A character with no CharDesc falls back to the font's glyph rect, placed at the pen with
        // no offset and no kerning. If the font has neither, the source rect stays empty and the
        // pen moves by the spacing alone.
        const pf::CharDesc* desc = font->GetCharDesc(ch);
        // Kerning moves this character by the amount the font stores for it after the
        // previous one, so the pair itself closes up (and the pen after it with it).
        if (desc) Advance(desc->KerningAfter(previous));
        pf::Rect source, destination;
        if (desc) {
            source = pf::Rect(desc->x, desc->y, desc->width, desc->height);
            destination = pf::Rect(pen.x + desc->xoffset, pen.y + desc->yoffset, desc->width, desc->height);
        } else {
            if (const pf::Rect* glyph = font->GetGlyph(ch)) source = *glyph;
            destination = pf::Rect(pen.x, pen.y, source.width, source.height);
        }
        // baseOffset moves the glyph up. The result is clamped to half the int range, leaving room
        // for the later outline shift without overflow.
        destination.y = int(std::clamp<int64_t>(int64_t(destination.y) - baseOffset, INT32_MIN / 2, INT32_MAX / 2));
        if (glyphQuads && page) {
            // Glyphs take the colour on top of the stack, or white when there is no stack or it is
            // empty.
            const pf::Color colour = colourStack && !colourStack->empty() ? colourStack->back() : kWhite;
            pf::AddTexturedQuad(*glyphQuads, page.width, page.height, source, destination, colour.GetARGB());
        }
        if (outlineQuads && outlinePage) {
            pf::Rect outline;
            font->GetGlyphOutlineRect(outline, ch);
            // The outline quad is shifted up and left by the outline width so that it surrounds
            // the glyph.
            const pf::Rect at(destination.x - outlineWidth, destination.y - outlineWidth, outline.width,
                              outline.height);
            pf::AddTexturedQuad(*outlineQuads, outlinePage.width, outlinePage.height, outline, at,
                                outlineColour.GetARGB());
        }
        // A hit is checked against the glyph's destination rect, only inside a click region (a
        // non-empty click stack). A hit returns before the pen advances.
        if (hitId && clickStack && !clickStack->empty() && Contains(destination, hitPoint)) {
            *hitId = clickStack->back();
            return true;
        }
        // For example, an xadvance of 10 with a spacing of 2 moves the pen by 12.
        Advance(int64_t(desc ? desc->xadvance : source.width) + spacing);
        return false;
    }

    // Moves the pen, kept within int range however large the spacing.
    void Advance(int64_t dx) { pen.x = int(std::clamp<int64_t>(pen.x + dx, INT32_MIN / 2, INT32_MAX / 2)); }

    // Reads the tag body and then one more token, normally the closing "}". "color" or "c" pushes
    // a colour whose alpha is scaled by the line alpha: a tag alpha of 255 with a line alpha of
    // 128 gives 128. This happens only when glyph quads are being built. "click" pushes its id
    // only in hit-test mode. A closing tag pops the matching stack, but the colour stack always
    // keeps its bottom entry. Any other name is read and ignored.
    void Tag(MarkupTokenizer& line) {
        const MarkupToken body = line.Next();
        MarkupTokenizer parts(body.text, true);
        const MarkupToken first = parts.Next();
        if (first.kind == MarkupText) {
            parts.Next();  // normally "="
            const std::wstring value = parts.Next().text;
            if (colourStack && glyphQuads && (first.text == L"color" || first.text == L"c")) {
                pf::Color c = pf::HexToColor(value);
                c.a = uint8_t(alpha * c.a / 255);
                colourStack->push_back(c);
            }
            if (hitId && clickStack && first.text == L"click") clickStack->push_back(pf::ToInt(value));
        } else if (first.kind == MarkupSlash) {
            const std::wstring name = parts.Next().text;
            if (colourStack && glyphQuads && (name == L"color" || name == L"c") && colourStack->size() > 1)
                colourStack->pop_back();
            if (hitId && clickStack && name == L"click" && !clickStack->empty()) clickStack->pop_back();
        }
        line.Next();  // normally the closing "}"
    }
};

}  // namespace

// Alignment is computed on the stripped text. AlignCenter in a 100-wide box with a 40-wide line
// gives dx 30, and AlignRight gives 60. AlignCharIndex shifts the line left by the width of its
// first charIndex stripped characters, so that character starts at start.x; charIndex is clamped
// to the line's length. Every other align value gives dx 0.
void RenderMarkupLine(std::vector<pf::DisplayVertex>* glyphQuads, std::vector<pf::DisplayVertex>* outlineQuads,
                      const pf::Font* font, int align, int width, pf::Point start, int charIndex, int spacing,
                      std::vector<pf::Color>* colourStack, const pf::Color* outlineColour, int alpha,
                      std::vector<int>* clickStack, int* hitId, pf::Point hitPoint, const std::wstring& line,
                      int baseOffset) {
    if (!font || line.empty()) return;
    alpha = std::clamp(alpha, 0, 255);
    const std::wstring stripped = StripMarkupTags(line);
    const int w = MeasuredWidth(font, spacing, stripped);
    // Room for this line's quads, grown at least twofold: a block lays out its lines into one
    // list, and growing it by exactly one line at a time would copy the whole list per line.
    for (auto* quads : {glyphQuads, outlineQuads}) {
        if (!quads) continue;
        const size_t needed = quads->size() + 6 * stripped.size();
        // Six vertices are reserved per character. For example, size 90, capacity 100 and 5
        // characters need 120, so the list reserves max(120, 200) = 200.
        if (needed > quads->capacity()) quads->reserve(std::max(needed, 2 * quads->capacity()));
    }

    pf::Color outline = outlineColour ? *outlineColour : kWhite;
    // The outline's alpha is scaled by the line alpha in the same way as colour tags.
    outline.a = uint8_t(alpha * outline.a / 255);

    // In 64 bits: a box or a spacing at the int limits must not overflow the offset.
    int64_t dx = 0;
    if (align == AlignCenter) {
        dx = (int64_t(width) - w) / 2;
    } else if (align == AlignRight) {
        dx = int64_t(width) - w;
    } else if (align == AlignCharIndex) {
        const size_t n = size_t(std::clamp(charIndex, 0, int(stripped.size())));
        dx = -int64_t(MeasuredWidth(font, spacing, stripped.substr(0, n)));
    }

    LineLayout layout{glyphQuads,  outlineQuads, font,   spacing,
                      colourStack, outline,      alpha,  clickStack,
                      hitId,       hitPoint,     baseOffset,
                      Page(font->GetSurface()),
                      Page(outlineQuads ? font->GetOutlineSurface() : nullptr),
                      font->GetOutlineWidth(),
                      pf::Point(start.x, int(std::clamp<int64_t>(start.y, INT32_MIN / 2, INT32_MAX / 2)))};
    layout.Advance(dx);
    MarkupTokenizer tokens(line);
    for (MarkupToken t = tokens.Next(); t.kind != MarkupEnd; t = tokens.Next()) {
        if (t.kind == MarkupText) {
            // previous is reset for each text run, so the first character after a tag gets no
            // kerning.
            wchar_t previous = 0;  // kerning never reaches across a tag
            for (wchar_t ch : t.text) {
                // On a hit the layout stops, and the glyphs after the hit are not laid out.
                if (layout.Glyph(ch, previous)) return;
                previous = ch;
            }
        } else if (t.kind == MarkupOpen) {
            layout.Tag(tokens);
        }
    }
}
