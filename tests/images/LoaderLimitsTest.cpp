// Hostile image files: what the loader refuses before spending memory or time on them,
// and saves that fail part way.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TestSupport.h"
#include "shell/images/ImageLoaderDX.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/codecs/ImageCodec.h"
#include "shell/codecs/Jpeg2000Codec.h"

using pf::PixelFormat;

namespace {

// RUV3_SOURCE_DIR comes from the build, so the fixtures are found whatever directory the tests run
// in.
const std::string kFixtures = std::string(RUV3_SOURCE_DIR) + "/tests/images/fixtures/";

std::string Fixture(const std::string& name) { return testkit::ReadFile(kFixtures + name); }

// Every load in this file asks for A8B8G8R8, so the first byte of a pixel is red.
bool Load(pf::ImageLoader& loader, pf::MemorySurface& out, const std::string& bytes) {
    return loader.Load(out, bytes.data(), int(bytes.size()), PixelFormat::A8B8G8R8);
}

// Both replace four bytes that are there already (the string's size is unchanged).
void PutBE32(std::string& s, size_t at, uint32_t v) {
    // Most significant byte first, the order JPEG 2000 codestream fields use.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    s.replace(at, 4, bytes, 4);
}

// Least significant byte first, the order DDS and BMP header fields use.
void PutLE32(std::string& s, size_t at, uint32_t v) {
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    s.replace(at, 4, bytes, 4);
}

size_t CountScans(const std::string& jpeg) {
    size_t n = 0;
    // A JPEG encoder stuffs a 0x00 after every 0xFF in the entropy-coded data, so the marker pair
    // found here only ever starts a scan header. The search restarts two bytes on, so the same
    // marker is never counted twice.
    for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++n;
    return n;
}

// The progressive fixture with its last scan repeated until it holds `scans` scans.
std::string JpegWithScans(size_t scans) {
    const std::string base = Fixture("progressive.jpg");
    // last is the start of the final scan and end is the end-of-image marker, so scan covers the
    // whole final scan and nothing after it.
    const size_t last = base.rfind("\xFF\xDA"), end = base.rfind("\xFF\xD9");
    const std::string scan = base.substr(last, end - last);
    std::string out = base.substr(0, end);
    // Adds copies until the count reaches scans; a target at or below the fixture's own count adds
    // none.
    for (size_t n = CountScans(base); n < scans; ++n) out += scan;
    return out + base.substr(end);
}

}  // namespace

TEST(LoaderLimits, JpegWithTooManyScansIsRefusedWithOneLine) {
    pf::ImageLoaderDX loader;
    // With fewer scans the fixture would not be progressive, and repeating its last scan would
    // prove nothing.
    ASSERT_GT(CountScans(Fixture("progressive.jpg")), 2u);
    pf::MemorySurface out;
    {
        testkit::LogCapture log;
        const std::string most = JpegWithScans(pf::kMaxJpegScans);
        ASSERT_EQ(CountScans(most), size_t(pf::kMaxJpegScans));
        EXPECT_TRUE(Load(loader, out, most)) << log.Text();
        // A width of 7 shows the file at the limit decoded in full, not just that Load answered
        // true.
        EXPECT_EQ(out.GetWidth(), 7);
    }
    testkit::LogCapture log;
    pf::MemorySurface refused;
    EXPECT_FALSE(Load(loader, refused, JpegWithScans(pf::kMaxJpegScans + 1)));
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("more than 500 scans")) << log.Text();
    // The refused surface is left untouched: width 0.
    EXPECT_EQ(refused.GetWidth(), 0);
}

TEST(LoaderLimits, Jpeg2000HeaderIsCheckedBeforeDecoding) {
    const std::string j2k = Fixture("grey.j2k"), jp2 = Fixture("rgba.jp2");
    ASSERT_NE(jp2.find("jp2c"), std::string::npos);
    // Points just past the box type, where the contiguous codestream of the JP2 file starts.
    const size_t inJp2 = jp2.find("jp2c") + 4;  // the codestream in the JP2 file
    // Offsets of the SIZ fields from the start of a codestream.
    constexpr size_t kWidth = 8, kHeight = 12, kTileW = 24, kTileH = 28, kComponents = 40, kLength = 4;
    struct Edit {
        size_t at;
        uint32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;  // 32-bit big-endian values from the codestream start
        const char* logged;       // null: accepted
    };
    // Each case runs against both files. 1 x 1 tiles on the fixture are accepted, while 200 x 200
    // pixels in 1 x 1 tiles (40000 tiles) are refused. 65536 x 65536 one-pixel tiles make 2^32
    // tiles, a count 32 bits cannot hold, and the log names the pixel size.
    const Case cases[] = {
        {"as made", {}, nullptr},
        {"one tile a pixel", {{kTileW, 1}, {kTileH, 1}}, nullptr},
        {"40000 tiles", {{kWidth, 200}, {kHeight, 200}, {kTileW, 1}, {kTileH, 1}}, "refusing an image of 40000 tiles"},
        {"65536 x 65536 tiles", {{kWidth, 65536}, {kHeight, 65536}, {kTileW, 1}, {kTileH, 1}}, "65536x65536 pixels"},
        {"huge image in one tile", {{kWidth, 40000}, {kHeight, 40000}, {kTileW, 40000}, {kTileH, 40000}},
         "refusing an image of 40000x40000"},
        {"tile size 0", {{kTileW, 0}}, "the header is malformed"},
    };
    for (const Case& c : cases) {
        for (const std::string* file : {&j2k, &jp2}) {
            // The same SIZ offsets apply in both files once shifted to where the codestream
            // begins.
            const size_t start = file == &j2k ? 0 : inJp2;
            SCOPED_TRACE(std::string(c.name) + (file == &j2k ? " in J2K" : " in JP2"));
            std::string bytes = *file;
            for (const Edit& e : c.edits) PutBE32(bytes, start + e.at, e.value);
            testkit::LogCapture log;
            EXPECT_EQ(pf::CheckJpeg2000Header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      c.logged == nullptr);
            if (c.logged) {
                EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
                EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
            } else {
                // An accepted header logs nothing at all, not even a warning.
                EXPECT_EQ(log.Text(), "");
            }
        }
    }
    // Component counts other than 1 to 4, sub-sampled components, short files, JP2 files
    // without a codestream.
    std::string five = j2k;
    // Csiz is 16 bits and 5 fits in its low byte.
    five[kComponents + 1] = 5;
    std::string lengthLies = j2k;
    // Raising Lsiz by 3 makes the segment length disagree with what the component count implies.
    lengthLies[kLength + 1] = char(lengthLies[kLength + 1] + 3);
    std::string subsampled = j2k;
    // The first component's horizontal sub-sampling becomes 2.
    subsampled[42 + 1] = 2;
    std::string noCodestream = jp2;
    // The box keeps its length but loses its "jp2c" type, so no codestream box is found.
    noCodestream.replace(inJp2 - 4, 4, "junk");
    std::string boxPastEnd = jp2;
    // 0x0C is the first byte after the 12-byte signature box; a length near 2^31 runs far past the
    // end of the file.
    PutBE32(boxPastEnd, 0x0C, 0x7FFFFFF0);  // the box after the signature
    // The two cut files end inside the SIZ segment. The last entry is the 12-byte signature box
    // alone, built with an explicit length because it begins with zero bytes.
    for (const std::string& bad : {five, lengthLies, subsampled, noCodestream, boxPastEnd, j2k.substr(0, 40),
                                   jp2.substr(0, inJp2 + 20), std::string("\0\0\0\x0CjP  \r\n\x87\n", 12)}) {
        testkit::LogCapture log;
        EXPECT_FALSE(pf::CheckJpeg2000Header(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
        EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    }
    // A null pointer with size 0 is refused, not dereferenced.
    EXPECT_FALSE(pf::CheckJpeg2000Header(nullptr, 0));

    // Through the loader, a refused file never reaches the decoder: one line, no image.
    pf::ImageLoaderDX loader;
    // A build without the runtime JPEG 2000 codec cannot reach this path through the loader.
    if (!loader.HasJpeg2000()) return;
    std::string tiles = jp2;
    // cases[2] is the "40000 tiles" case, applied here to the JP2 file.
    for (const Edit& e : cases[2].edits) PutBE32(tiles, inJp2 + e.at, e.value);
    testkit::LogCapture log;
    pf::MemorySurface out;
    EXPECT_FALSE(Load(loader, out, tiles));
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("40000 tiles")) << log.Text();
}

TEST(LoaderLimits, FailedSaveKeepsTheOldFileWhole) {
    testkit::TempDir dir;
    pf::ImageLoaderDX loader;
    // Noise, so that the PNG too is far larger than the file size limit below.
    pf::MemorySurface image(128, 128);
    const pf::PixelView view = image.GetView();
    // A linear congruential generator gives repeatable noise that PNG cannot compress, so 65536
    // bytes of pixels stay well above the 4096-byte limit.
    uint32_t seed = 12345;
    for (int i = 0; i < 128 * 128 * 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        view.data[i] = uint8_t(seed >> 16);
    }
    // The file names chosen below show type 2 as PNG and type 3 as DDS.
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        const std::filesystem::path path = dir.Write(type == 3 ? "old.dds" : "old.png", "the old picture");
        testkit::LogCapture log;
        {
            // The limit is scoped so it is lifted before the unlimited save further down.
            const testkit::FileSizeLimit fullDisk(4096);  // the write fails part way
            EXPECT_FALSE(loader.Save(pf::FromUtf8(path.string()).c_str(), type, view));
        }
        EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
        // The file still holds its old content, so the failed write never touched the destination
        // path itself.
        EXPECT_EQ(testkit::ReadFile(path), "the old picture");
        // Without the limit the same save replaces the file, and it loads back.
        ASSERT_TRUE(loader.Save(pf::FromUtf8(path.string()).c_str(), type, view));
        pf::MemorySurface back;
        // Reading back as A8R8G8B8 must give the noise byte for byte, so both formats keep every
        // channel, alpha included.
        ASSERT_TRUE(loader.Load(back, testkit::ReadFile(path).data(), int(std::filesystem::file_size(path)),
                                PixelFormat::A8R8G8B8));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.GetView().data), 128 * 128 * 4),
                  std::string(reinterpret_cast<char*>(view.data), 128 * 128 * 4));
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(LoaderLimits, DdsLayoutsAndBrokenHeaders) {
    pf::ImageLoaderDX loader;
    // A 2 x 1 luminance-and-alpha file (8 + 8 bits), which ImageMagick does not read.
    std::string la = Fixture("rgb.dds").substr(0, 128) + std::string("\x10\x80\xF0\x00", 4);
    // Height at offset 12, width at 16; the pixel format follows: flags at 80, bit count at 88,
    // then the red, green, blue and alpha masks at 92 to 104.
    PutLE32(la, 12, 1);
    PutLE32(la, 16, 2);
    PutLE32(la, 80, 0x20001);  // luminance, alpha
    PutLE32(la, 88, 16);
    PutLE32(la, 92, 0xFF);
    PutLE32(la, 96, 0);
    PutLE32(la, 100, 0);
    PutLE32(la, 104, 0xFF00);
    pf::MemorySurface out;
    ASSERT_TRUE(Load(loader, out, la));
    // Luminance is copied into r, g and b and alpha goes last: 10 10 10 80, then F0 F0 F0 00.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.GetView().data), 8),
              std::string("\x10\x10\x10\x80\xF0\xF0\xF0\x00", 8));

    const std::string dxt1 = Fixture("dxt1.dds");
    auto with = [](std::string s, size_t at, uint32_t v) {
        PutLE32(s, at, v);
        return s;
    };
    // The first six cases break DXT1 fields: caps2 at 112, depth flag and depth at 8 and 24,
    // FourCC at 84, width at 16, both dimensions at 12 and 16, and header size at 4. The next four
    // break the mask fields of the luminance file.
    const std::pair<const char*, std::string> broken[] = {
        {"cube map", with(dxt1, 112, 0x200 | 0xFC00)},
        {"volume", with(with(dxt1, 8, 0x800000 | 0x1007), 24, 4)},
        {"DX10 header", with(dxt1, 84, 0x30315844)},
        {"width 0", with(dxt1, 16, 0)},
        {"huge", with(with(dxt1, 16, 30000), 12, 30000)},
        {"header size", with(dxt1, 4, 100)},
        {"masks not contiguous", with(la, 92, 0x0F0F)},
        {"mask beyond the pixel", with(la, 104, 0xFF0000)},
        {"12 bits a pixel", with(la, 88, 12)},
        {"no format flag", with(la, 80, 0)},
        {"blocks cut short", dxt1.substr(0, dxt1.size() - 1)},
        {"header only", dxt1.substr(0, 128)},
        {"magic only", "DDS "},
    };
    // Every broken file must fail with exactly one log line and leave the surface empty.
    for (const auto& b : broken) {
        SCOPED_TRACE(b.first);
        testkit::LogCapture log;
        pf::MemorySurface refused;
        EXPECT_FALSE(Load(loader, refused, b.second));
        EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
        EXPECT_EQ(refused.GetWidth(), 0);
    }
}

TEST(LoaderLimits, RunLengthBmpEdges) {
    pf::ImageLoaderDX loader;
    const std::string rle8 = Fixture("rle8.bmp");
    std::string badBits = rle8;
    // Offset 28 is the bit count of the 40-byte info header that follows the 14-byte file header.
    badBits[28] = 4;  // RLE8 with 4 bits a pixel
    std::string bigPalette = rle8;
    // Offset 46 is the palette entry count; 257 is more than 8 bits can index.
    PutLE32(bigPalette, 46, 257);
    std::string pixelsPastEnd = rle8;
    // Offset 10 is the pixel data offset; pointing it at the end of the file leaves no pixel
    // bytes.
    PutLE32(pixelsPastEnd, 10, uint32_t(rle8.size()));
    // A huge claim in a few bytes ends early: pixels skipped stay index 0.
    std::string early = rle8;
    // Width at 18 and height at 22 claim 4000 x 4000, while only 8 bytes of pixel data follow.
    PutLE32(early, 18, 4000);
    PutLE32(early, 22, 4000);
    // Reads only the low 16 bits of the pixel data offset, which is enough because the fixture is
    // small.
    const uint32_t at = uint32_t(uint8_t(rle8[10]) | uint8_t(rle8[11]) << 8);
    early = early.substr(0, at) + std::string("\x02\x05\x00\x02\xFF\xFF\x00\x01", 8);
    // Literal runs cut short, and runs that never end the image.
    const std::string cut = rle8.substr(0, at) + std::string("\x00\x20\x01\x02", 4);
    const std::string endless = rle8.substr(0, at) + std::string("\x03\x01\x03\x01", 4);
    // substr(0, 50) ends inside the 54 bytes of file and info header.
    for (const std::string& bad : {badBits, bigPalette, pixelsPastEnd, cut, endless, rle8.substr(0, 50)}) {
        testkit::LogCapture log;
        pf::MemorySurface out;
        EXPECT_FALSE(Load(loader, out, bad));
        EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    }
    pf::MemorySurface out;
    ASSERT_TRUE(Load(loader, out, early));
    ASSERT_EQ(out.GetWidth(), 4000);
    const pf::PixelView v = out.GetView();
    // The palette follows the two headers at 14 + 40 bytes, 4 bytes an entry in b, g, r, reserved
    // order, so byte 2 of an entry is red, the first byte of an A8B8G8R8 pixel.
    const uint8_t* palette = reinterpret_cast<const uint8_t*>(rle8.data()) + 14 + 40;
    // The rows are stored bottom-up, so the first run decoded lands in the last row of the
    // surface, row 3999.
    const uint8_t* bottomLeft = v.data + ptrdiff_t(3999) * v.pitch;
    EXPECT_EQ(bottomLeft[0], palette[4 * 5 + 2]);  // index 5 is the first run's
    EXPECT_EQ(v.data[0], palette[2]);              // the top row was skipped: index 0
}
