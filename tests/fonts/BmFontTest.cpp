// Bitmap font descriptions: binary BMF files built field by field, and the XML form.
#include <gtest/gtest.h>

#include <algorithm>

#include "widgets/Markup.h"
#include "fonts/FontsFixture.h"
#include "shell/text/BmFont.h"
#include "shell/codecs/ImageCodec.h"

namespace {

using fonttest::BoxGlyphs;
using fonttest::Desc;
using fonttest::FontsTest;

// One record of the chars block. Build writes a 4-byte id, the seven 2-byte fields and two zero
// bytes, which makes 20 bytes per record.
struct BmfChar {
    uint32_t id;
    uint16_t x, y, width, height;
    int16_t xoffset, yoffset, xadvance;
};
// One kerning pair in the file is 4 + 4 + 2 = 10 bytes.
struct BmfKerning {
    uint32_t first, second;
    int16_t amount;
};

// A BMF file: "BMF", version, then the info, common, pages, chars and kerning blocks.
struct Bmf {
    uint8_t version = 3;
    // A negative size is stored as is; ReadsTheBlocks expects GetSize to answer 32 for it.
    int16_t fontSize = -32;
    // ReadsTheBlocks expects GetBase to answer 8 for these values, that is 40 - 32.
    uint16_t lineHeight = 40, base = 32;
    std::vector<std::string> pages{"page.png"};
    // A (65) advances 22, V (86) advances 23 and the space (32) advances 9. Only the first two
    // have pixels.
    std::vector<BmfChar> chars{{65, 1, 2, 20, 30, -1, 4, 22}, {86, 30, 2, 21, 30, 0, 4, 23}, {32, 0, 0, 0, 0, 0, 0, 9}};
    // The single pair: V drawn after A moves by -2.
    std::vector<BmfKerning> kernings{{65, 86, -2}};
    // When false, Build leaves block 5 out entirely.
    bool kerningBlock = true;

    // Writes little-endian, low byte first: 0x0102 in two bytes gives 02 01.
    static void Put(std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    }
    // Each block is a 1-byte type and a 4-byte content length, then the content, so the header is
    // 5 bytes.
    static void Block(std::string& s, int type, const std::string& content) {
        Put(s, uint32_t(type), 1);
        Put(s, uint32_t(content.size()), 4);
        s += content;
    }
    std::string Build() const {
        std::string s = "BMF";
        Put(s, version, 1);
        std::string info;
        // The info block is the 2-byte size, 12 zero bytes, then the face name ending in a zero
        // byte.
        Put(info, uint16_t(fontSize), 2);
        info += std::string(12, '\0') + "Face Name" + '\0';
        Block(s, 1, info);
        std::string common;
        // The common block holds line height, base, two 256s and the page count, then 5 zero
        // bytes: 15 bytes in all.
        for (uint16_t v : {lineHeight, base, uint16_t(256), uint16_t(256), uint16_t(pages.size())}) Put(common, v, 2);
        common += std::string(5, '\0');
        Block(s, 2, common);
        std::string names;
        // Page names follow each other, each ending in a zero byte.
        for (const std::string& p : pages) names += p + '\0';
        Block(s, 3, names);
        std::string records;
        for (const BmfChar& c : chars) {
            Put(records, c.id, 4);
            for (uint16_t v : {c.x, c.y, c.width, c.height, uint16_t(c.xoffset), uint16_t(c.yoffset), uint16_t(c.xadvance)})
                Put(records, v, 2);
            Put(records, 0, 2);
        }
        Block(s, 4, records);
        if (kerningBlock) {
            std::string pairs;
            for (const BmfKerning& k : kernings) {
                Put(pairs, k.first, 4);
                Put(pairs, k.second, 4);
                Put(pairs, uint16_t(k.amount), 2);
            }
            Block(s, 5, pairs);
        }
        return s;
    }
};

class BmFontTest : public FontsTest {
protected:
    void SetUp() override {
        pf::MemorySurface page(64, 32);
        ASSERT_TRUE(pf::SavePng((res.Path() / "fonts").string() + "/page.png", page.GetView()) ||
                    (res.Write("fonts/.keep", ""), pf::SavePng(ResFile("fonts/page.png"), page.GetView())));
    }
    // Runs the binary parser straight on the bytes, without loading a page. The out string it
    // fills is not checked.
    bool Parse(pf::BmFont& font, const std::string& bytes) {
        std::string first;
        return font.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), L"test", first);
    }
    // Writes the built file as fonts/<id>.fnt and loads it through the fixture's loader, file
    // system and display.
    std::unique_ptr<pf::BmFont> Load(const Bmf& bmf, const std::wstring& id = L"bm") {
        res.Write("fonts/" + pf::ToUtf8(id) + ".fnt", bmf.Build());
        auto font = std::make_unique<pf::BmFont>(Desc(id));
        font->Load(&loader, &fs, &display);
        return font;
    }
};

TEST_F(BmFontTest, ReadsTheBlocks) {
    auto font = Load(Bmf());
    ASSERT_TRUE(font->IsLoaded());
    ASSERT_TRUE(font->GetSurface());
    // The width 64 comes from page.png, the surface SetUp saved.
    EXPECT_EQ(font->GetSurface()->GetWidth(), 64);
    EXPECT_EQ(font->GetSize(), 32);
    EXPECT_EQ(font->GetBase(), 8);
    const pf::CharDesc* a = font->GetCharDesc(L'A');
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(a->width, 20);
    EXPECT_EQ(a->xoffset, -1);
    EXPECT_EQ(a->xadvance, 22);
    EXPECT_FALSE(font->GetCharDesc(L'B'));
    // The pair (A, V) with amount -2 is kept with V under A and moves V by the amount.
    const pf::CharDesc* v = font->GetCharDesc(L'V');
    ASSERT_TRUE(v);
    // The pair is stored on the second character, keyed by the first.
    EXPECT_EQ(v->kerning.at(65), -2);
    EXPECT_EQ(v->KerningAfter(L'A'), -2);
    EXPECT_EQ(v->KerningAfter(L'V'), 0);
    EXPECT_TRUE(a->kerning.empty());
    // Characters not in the file add nothing, not even the spacing.
    pf::Point size;
    // x, though absent from the font, still stands between A and V, so no pair applies. The width
    // is A 22 + 1 then V 23 + 1, and the height covers two lines.
    font->MeasureText(size, L"AxV\nA", 1);
    EXPECT_EQ(size, pf::Point(22 + 1 + 23 + 1, 64));
}

// Where each glyph of a line lands, left to right.
std::vector<float> GlyphLefts(const pf::Font& font, const std::wstring& line, int align, int width, int spacing) {
    std::vector<pf::DisplayVertex> quads;
    std::vector<pf::Color> colours{pf::Color(255, 255, 255)};
    // Renders one line at the origin into quads, with a single white colour.
    RenderMarkupLine(&quads, nullptr, &font, align, width, pf::Point(0, 0), 0, spacing, &colours, nullptr, 255,
                     nullptr, nullptr, pf::Point(), line, 0);
    std::vector<float> lefts;
    // Each glyph is six vertices; the smallest x among them is the glyph's left edge.
    for (size_t i = 0; i < quads.size(); i += 6) {
        float left = quads[i].x;
        for (size_t j = i; j < i + 6; ++j) left = std::min(left, quads[j].x);
        lefts.push_back(left);
    }
    return lefts;
}

TEST_F(BmFontTest, KernedTextMeasuresAsItIsDrawn) {
    // The drawn width is where the pen stops after the last glyph; right-aligned or centred
    // in a box, the line must land that far from the box's right edge or its middle.
    auto font = Load(Bmf());
    ASSERT_TRUE(font->IsLoaded());
    struct Case {
        const wchar_t* line;
        int spacing;
        int width;  // A 22, V 23, V after A two less
    } cases[] = {
        {L"AV", 0, 43},
        {L"VA", 0, 45},
        {L"AVAV", 3, 22 + 21 + 22 + 21 + 4 * 3},
        {L"A V", 0, 54},  // only a neighbour pairs
    };
    const int box = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(pf::ToUtf8(c.line));
        const std::vector<float> left = GlyphLefts(*font, c.line, AlignLeft, 0, c.spacing);
        ASSERT_FALSE(left.empty());
        const pf::CharDesc* last = font->GetCharDesc(std::wstring(c.line).back());
        // The last glyph's left, minus its xoffset, plus its advance and the spacing, is where the
        // pen stops.
        const int drawn = int(left.back()) - last->xoffset + last->xadvance + c.spacing;
        EXPECT_EQ(drawn, c.width);
        pf::Point size;
        font->MeasureText(size, c.line, c.spacing);
        EXPECT_EQ(size.x, drawn);
        std::vector<float> right = left, centred = left;
        for (float& x : right) x += float(box - drawn);
        // Centring halves in integers: in a box of 200, 43 drawn leaves 157, which halves to 78.
        for (float& x : centred) x += float((box - drawn) / 2);
        EXPECT_EQ(GlyphLefts(*font, c.line, AlignRight, box, c.spacing), right);
        EXPECT_EQ(GlyphLefts(*font, c.line, AlignCenter, box, c.spacing), centred);
    }
    pf::Point size;
    // The widest line is VA at 45. The last line is AV at 43, not 22 + 23, because the break
    // separates A from V. The height covers three lines.
    font->MeasureText(size, L"A\nVA\nAV", 0);
    EXPECT_EQ(size, pf::Point(45, 96)) << "a pair never reaches across a line break";
}

TEST_F(BmFontTest, VersionsSizesAndOptionalBlocks) {
    struct Case {
        const char* what;
        Bmf bmf;
        bool loaded;
        int size;
    };
    // Builds a default Bmf with one change applied, so each case differs from the good file in one
    // field.
    auto with = [](auto change) {
        Bmf b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"version 2 is refused", with([](Bmf& b) { b.version = 2; }), false, 0},
        {"version 4 is read", with([](Bmf& b) { b.version = 4; }), true, 32},
        {"a positive fontSize is the size", with([](Bmf& b) { b.fontSize = 20; }), true, 20},
        {"fontSize 0 measures by the line height", with([](Bmf& b) { b.fontSize = 0; }), true, 40},
        {"no kerning block", with([](Bmf& b) { b.kerningBlock = false; }), true, 32},
        {"no page", with([](Bmf& b) { b.pages.clear(); }), true, 32},
        {"a page that does not exist", with([](Bmf& b) { b.pages = {"missing.png"}; }), false, 0},
        {"an empty page name", with([](Bmf& b) { b.pages = {""}; }), false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A distinct id per case gives every case its own .fnt file.
        auto font = Load(c.bmf, L"case" + std::to_wstring(n++));
        EXPECT_EQ(font->IsLoaded(), c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_EQ(font->GetSize(), c.size) << c.what;
        }
    }
    // Without block 5, V loads with no pairs at all.
    auto bare = Load(with([](Bmf& b) { b.kerningBlock = false; }), L"bare");
    ASSERT_TRUE(bare->GetCharDesc(L'V'));
    EXPECT_TRUE(bare->GetCharDesc(L'V')->kerning.empty());
    auto pageless = Load(with([](Bmf& b) { b.pages.clear(); }), L"pageless");
    // With no page listed, the font still loads but has no surface.
    EXPECT_FALSE(pageless->GetSurface());
}

TEST_F(BmFontTest, TruncatedAndOversizedBlocksAreRefused) {
    const std::string good = Bmf().Build();
    testkit::LogCapture log;
    // The kerning block is a 5-byte header plus one 10-byte pair, so this offset is where the
    // chars block ends.
    const size_t endOfChars = good.size() - (5 + 10);  // one kerning pair follows the chars
    for (size_t n = 0; n < good.size(); ++n) {
        pf::BmFont font(Desc(L"cut"));
        // Only the file that ends right after the chars block is whole.
        EXPECT_EQ(Parse(font, good.substr(0, n)), n == endOfChars) << n;
    }
    // A chars block claiming more than the file holds.
    std::string big = good;
    // "A\0\0\0" is id 65 in four little-endian bytes, the first char record, and 5 bytes back is
    // the chars block header. Byte 4 of that header is the top byte of the length, so 0x7F makes
    // the block claim at least 0x7F000000 bytes.
    const size_t chars = good.find(std::string("A\0\0\0", 4)) - 5;
    big[chars + 4] = char(0x7F);
    pf::BmFont font(Desc(L"big"));
    EXPECT_FALSE(Parse(font, big));
    EXPECT_TRUE(log.Contains("cut short"));
    // The XML form is not a BMF file, and no error.
    pf::BmFont xml(Desc(L"xml"));
    EXPECT_FALSE(Parse(xml, "<font/>"));
}

TEST_F(BmFontTest, XmlDescription) {
    res.Write("fonts/x.fnt",
              "<font><info face='x'/><common lineHeight='20'/>"
              "<chars><char id='65' x='1' y='2' width='3' height='4' xoffset='0' yoffset='0' xadvance='7'/>"
              "<char id='86' x='5' y='2' width='3' height='4' xoffset='0' yoffset='0' xadvance='8'/>"
              "<char id='66' x='5' y='2' width='3' height='4' xoffset='0' yoffset='0'/></chars>"
              "<kernings><kerning first='65' second='86' amount='-2'/><kerning first='99' second='86' amount='1'/>"
              "</kernings><pages><page id='0' file='page.png'/></pages></font>");
    pf::Font font(Desc(L"x"));
    BoxGlyphs glyphs(20, 40);
    ASSERT_TRUE(font.RenderGlyphCache(fs, loader, glyphs));
    ASSERT_TRUE(font.Load(&loader, &fs, &display));
    EXPECT_TRUE(font.HasCharMap());
    // In the XML form a char without an xadvance is skipped, leaving A and V.
    EXPECT_EQ(font.GetCharMap().size(), 2u);  // 'B' lacks its advance
    // In this form the pair sits under the first character, keyed by the second.
    EXPECT_EQ(font.GetCharMap().at(65).kerning.at(86), -2);
    EXPECT_EQ(font.GetCharDesc(L'A'), nullptr);
    pf::Point size;
    font.MeasureText(size, L"AVz", 1);
    EXPECT_EQ(size, pf::Point(17, 10));

    // A malformed pages element: false, and the characters read before it stay.
    res.Write("fonts/y.fnt",
              "<font><chars><char id='65' x='1' y='2' width='3' height='4' xoffset='0' yoffset='0' xadvance='7'/>"
              "</chars><pages><pag file='page.png'/></pages></font>");
    pf::Font bad(Desc(L"y"));
    // The misnamed page element makes LoadXml fail, but A, read before it, stays in the map.
    EXPECT_FALSE(bad.LoadXml(&loader, &fs, &display));
    EXPECT_EQ(bad.GetCharMap().size(), 1u);
    ASSERT_TRUE(bad.RenderGlyphCache(fs, loader, glyphs));
    ASSERT_TRUE(bad.Load(&loader, &fs, &display));
    // Once Load runs with a glyph cache, the broken description is no longer held.
    EXPECT_FALSE(bad.HasCharMap());

    // A description with its own page but no glyph cache (no font file to render one
    // from) has no glyph rectangles to draw with: not loaded.
    res.Write("fonts/alone.fnt",
              "<font><pages><page id='0' file='page.png'/></pages><chars><char id='65' x='1' y='2' width='3' "
              "height='4' xoffset='0' yoffset='0' xadvance='7'/></chars></font>");
    // Without a glyph cache there are no glyph rectangles, so Load fails even though the char map
    // was read.
    pf::Font alone(Desc(L"alone", 10, 0, L"no-such-face.ttf"));
    EXPECT_FALSE(alone.Load(&loader, &fs, &display));
    EXPECT_TRUE(alone.HasCharMap());

    // A document that does not parse, and one with no children.
    res.Write("fonts/z.fnt", "<font><chars>");
    pf::Font broken(Desc(L"z"));
    // The unclosed document fails to parse. The bare <font/> below has no children and still
    // succeeds.
    EXPECT_FALSE(broken.LoadXml(&loader, &fs, &display));
    res.Write("fonts/w.fnt", "<font/>");
    pf::Font empty(Desc(L"w"));
    EXPECT_TRUE(empty.LoadXml(&loader, &fs, &display));
}

}  // namespace
