/*
 * Tests the animation resource that decodes one image and cuts it into a grid of cels: columns
 * come from the cel count and rows from the loop count. Each test runs it through the ContentTest
 * fixture's real loader and file system and its recording display. Image builds the ResID a
 * resource list entry would give, and tests pass it to Init directly or load through the resource
 * manager. The cases cover cel geometry and index wrapping, the 256x256 fallback image for missing
 * or broken files, and pixel formats, alpha masks and memory surfaces. They also cover deferred
 * loading on first use, reloading when a file's time changes, and archive reads that skip PNG
 * chunk CRCs.
 */
#include <thread>

#include "ContentFixture.h"
#include "shell/display/OverlayFont.h"

using contenttest::ContentTest;
using contenttest::PixelAt;

namespace {

// Cels and loops are passed as text, as a list file holds them, so values such as "0" or "-2" go
// through the same parsing.
ResID Image(const std::wstring& id, const std::wstring& path, const std::wstring& cels = L"1",
            const std::wstring& loops = L"1") {
    ResID d;
    d.type = L"IMAGE";
    d.id = id;
    d.path = path;
    d.params[kImageCels] = cels;
    d.params[kImageLoops] = loops;
    return d;
}

}  // namespace

TEST_F(ContentTest, CelsAreCutFromOneSurface) {
    CopyFixture("grid.png", "grid.png");
    struct Case {
        const wchar_t* cels;
        const wchar_t* loops;
        int celCount, loopCount, width, height;
    };
    // grid.png is 300x200. With 3 cels and 2 loops each cel is 300/3 by 200/2, that is 100x100.
    // With 7 cels each is 300/7 = 42 wide, and 7 * 42 = 294 leaves 6 columns over.
    const Case cases[] = {
        {L"3", L"2", 3, 2, 100, 100},
        {L"7", L"1", 7, 1, 42, 200},  // the last 6 columns belong to no cel
        {L"0", L"0", 1, 1, 300, 200},
        {L"100000", L"1", 300, 1, 1, 200},  // never more cels than pixels
        {L"-2", L"1", -2, 1, 0, 0},         // no cels at all
    };
    for (const Case& c : cases) {
        my_intrusive_ptr<ResAnim> anim(new ResAnim);
        const ResID d = Image(L"g", L"grid.png", c.cels, c.loops);
        ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
        EXPECT_EQ(anim->GetNumCels(), c.celCount) << pf::ToString(c.cels);
        EXPECT_EQ(anim->GetNumLoops(), c.loopCount);
        EXPECT_EQ(anim->GetWidth(), c.width);
        EXPECT_EQ(anim->GetHeight(), c.height);
    }
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    const ResID d = Image(L"g", L"grid.png", L"3", L"2");
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
    // Pixel (99, 99) is the last pixel of the first cel, and cel 1 starts at x = 100, so the two
    // colours check that the cut falls on the grid's cell edges.
    EXPECT_EQ(PixelAt(anim->getCel(0, 0), 99, 99), pf::Color(255, 0, 0, 255));
    EXPECT_EQ(PixelAt(anim->getCel(0, 1), 0, 0), pf::Color(0, 0, 255, 255));
    // Indexes wrap, negative ones too.
    EXPECT_EQ(anim->getCel(1, 2), anim->getCel(0, 5));
    // All four checks agree with a flat index of loop * 3 + cel taken modulo 6. (1, 2) and (0, 5)
    // are both 5. (2, 0) is 6, which wraps to 0. (0, -1) is -1, which wraps to 5. (-1, 0) is -3,
    // which wraps to 3.
    EXPECT_EQ(anim->getCel(2, 0), anim->getCel(0, 0));
    EXPECT_EQ(anim->getCel(0, -1), anim->getCel(1, 2));
    EXPECT_EQ(anim->getCel(-1, 0), anim->getCel(1, 0));
    // INT32_MIN has no positive counterpart, so this index is the extreme case of the wrap.
    EXPECT_NE(anim->getCel(INT32_MIN, INT32_MIN), nullptr);
    // A default-constructed ResAnim has no cels and answers null.
    EXPECT_EQ(ResAnim().getCel(0, 0), nullptr);
}

TEST_F(ContentTest, MissingImageShowsTheStandIn) {
    testkit::LogCapture log;
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    const ResID d = Image(L"lost", L"no/such.png");
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
    // Init still succeeds for a missing file, with a 256x256 fallback image, so the rest of a list
    // can load.
    EXPECT_EQ(anim->GetWidth(), 256);
    EXPECT_EQ(anim->GetHeight(), 256);
    EXPECT_TRUE(log.Contains("ERROR: can't load or find animation:"));
    EXPECT_TRUE(log.Contains("id: 'lost' path: 'no/such.png"));
    // The text is light over mid-grey noise.
    pf::PixelView view = pf::LockView(anim->GetSurface().get(), nullptr, true, false);
    ASSERT_TRUE(view.data);
    int light = 0, opaque = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            // Reads 4 bytes per pixel with alpha in byte 3; a pixel whose channels 0 to 2 are all
            // 230 or more counts as text.
            const uint8_t* p = view.data + y * view.pitch + x * 4;
            light += p[0] >= 230 && p[1] >= 230 && p[2] >= 230;
            opaque += p[3] == 255;
        }
    anim->GetSurface()->Unlock();
    EXPECT_EQ(opaque, 256 * 256);
    // The text is drawn only when OverlayFont finds a font file, so the light count is checked
    // only then.
    if (!pf::OverlayFont::FindFontFile().empty()) {
        EXPECT_GT(light, 200);
    }

    // A truncated file is logged and shown as the stand-in too.
    const std::string png = testkit::ReadFile(contenttest::Fixture("grid.png"));
    // Half the file keeps the PNG signature and header but loses the image data, so decoding fails
    // part way.
    Write("cut.png", png.substr(0, png.size() / 2));
    const ResID cut = Image(L"cut", L"cut.png");
    anim = new ResAnim;
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &cut, false, 0, 0));
    EXPECT_EQ(anim->GetWidth(), 256);
    EXPECT_TRUE(log.Contains("id: 'cut' path: 'cut.png"));
}

TEST_F(ContentTest, FormatsMasksAndMemoryImages) {
    const std::pair<const wchar_t*, pf::PixelFormat> names[] = {
        {L"8888", pf::PixelFormat::A8R8G8B8}, {L"888", pf::PixelFormat::B8G8R8},
        {L"565", pf::PixelFormat::R5G6B5},    {L"4444", pf::PixelFormat::A4R4G4B4},
        {L"1555", pf::PixelFormat::A1R5G5B5}, {L"abc", pf::PixelFormat::A8R8G8B8},
        {L"", pf::PixelFormat::Default},
    };
    // An unknown name such as "abc" gives A8R8G8B8, while an empty one gives Default.
    for (const auto& [name, format] : names) EXPECT_EQ(PixelFormatFromName(name), format) << pf::ToString(name);

    CopyFixture("small.png", "small.png");
    CopyFixture("mask.png", "mask.png");
    CopyFixture("other.png", "other.png");
    ResID d = Image(L"masked", L"small.png");
    // mask.png supplies the alpha channel, and "ram" keeps the surface in memory, so IsHardware is
    // false.
    d.params[kImageAlphaSrc] = L"mask.png";
    d.params[kImageMemory] = L"ram";
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
    EXPECT_FALSE(anim->GetSurface()->IsHardware());
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 0, 0).a, 128);
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 39, 0).a, 0);
    // A mask of another size is ignored.
    d.params[kImageAlphaSrc] = L"other.png";
    anim = new ResAnim;
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 0, 0).a, 255);
    // A failed texture fails the load.
    display.failAfter = int(display.created.size());
    anim = new ResAnim;
    testkit::LogCapture log;
    d = Image(L"t", L"small.png");
    EXPECT_FALSE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
    EXPECT_TRUE(log.Contains("Could not load file small.png"));
}

TEST_F(ContentTest, DeferredAnimLifecycle) {
    CopyFixture("grid.png", "grid.png");
    const ResID d = Image(L"later", L"grid.png", L"3", L"2");
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    // The declared 300x200 gives 100-wide cels before any decode, so no texture exists yet.
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, true, 300, 200));
    anim->SetId(L"later");
    EXPECT_FALSE(anim->IsLoaded());
    EXPECT_EQ(anim->GetWidth(), 100);
    EXPECT_TRUE(display.created.empty());
    {
        testkit::LogCapture log;
        // The first draw of a cel of the unloaded anim loads it and logs the warning; the second
        // finds it loaded.
        pf::Surface* cel = anim->getCel(0, 0);
        const pf::Rect dest(0, 0, 100, 100);
        cel->Draw(&display, nullptr, &dest);
        cel->Draw(&display, nullptr, &dest);
        EXPECT_TRUE(anim->IsLoaded());
        EXPECT_EQ(display.draws.size(), 2u);
        const std::string text = log.Text();
        const std::string warning = "warning! ResAnim was not preloaded, id: later";
        EXPECT_NE(text.find(warning), std::string::npos);
        // find and rfind agree only when the warning occurs exactly once.
        EXPECT_EQ(text.find(warning), text.rfind(warning));  // once
    }
    EXPECT_EQ(PixelAt(anim->getCel(0, 0), 5, 5), pf::Color(255, 0, 0, 255));
    // unload frees the pixels but keeps the cels usable; the next use reloads them.
    anim->unload();
    EXPECT_FALSE(anim->IsLoaded());
    EXPECT_EQ(PixelAt(anim->getCel(1, 2), 5, 5), pf::Color(0, 0, 255, 255));  // reloads on use
    EXPECT_TRUE(anim->IsLoaded());

    // Once the anim is gone its cels draw nothing and say why.
    pf::SurfacePtr cel = anim->getCel(0, 0);
    // The SurfacePtr keeps the cel after the anim is released; drawing it then logs the warning
    // and draws nothing.
    anim.reset();
    testkit::LogCapture log;
    display.draws.clear();
    const pf::Rect dest(0, 0, 10, 10);
    cel->Draw(&display, nullptr, &dest);
    EXPECT_TRUE(display.draws.empty());
    EXPECT_TRUE(log.Contains("warning! ProxySurface can't be restored, because ResAnim was deleted"));
}

TEST_F(ContentTest, DeclaredSizeLargerThanTheImageNeverReachesOutside) {
    CopyFixture("small.png", "small.png");  // 40 x 30
    const ResID d = Image(L"s", L"small.png", L"2", L"1");
    my_intrusive_ptr<ResAnim> anim(new ResAnim);
    // A declared 400x300 with 2 cels gives 200x300 cels, both beyond the real 40x30 image.
    ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, true, 400, 300));
    testkit::LogCapture log;
    anim->Load(&loader, &fs, &display);
    EXPECT_TRUE(log.Contains("the image is 40x30, its list declares 400x300"));
    const pf::Rect dest(0, 0, 10, 10);
    for (int c = 0; c < 2; ++c) {
        anim->getCel(0, c)->Draw(&display, nullptr, &dest);
        pf::PixelView view = pf::LockView(anim->getCel(0, c), nullptr, true, false);
        // A cel whose rectangle lies outside the real image locks with no data and draws nothing.
        EXPECT_EQ(view.data, nullptr);
        anim->getCel(0, c)->Unlock();
    }
    EXPECT_TRUE(display.draws.empty());
    // Every lock the display recorded stays within the 40x30 image.
    for (const auto& lock : display.locks) EXPECT_TRUE(pf::RectInside(lock.rect, 40, 30));
}

TEST_F(ContentTest, ReloadIfChangedKeepsTheSizeItHas) {
    CopyFixture("small.png", "img.png");
    ResAnim* anim = manager->LoadAnimFromFile(L"img.png", L"", 1, 1, L"img", L"", L"");
    ASSERT_TRUE(anim);
    EXPECT_NE(anim->GetFileTime(), 0);
    // convert may write within the same second, so the time is moved 5 s on to make the change
    // visible.
    const auto bump = [&] {
        const auto when = std::filesystem::last_write_time(Res() / "img.png");
        std::filesystem::last_write_time(Res() / "img.png", when + std::chrono::seconds(5));
    };
    manager->ReloadChangedAnims();  // unchanged: nothing happens
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 0, 0), pf::Color(255, 255, 0, 255));

    ASSERT_EQ(testkit::RunCommand("convert -size 40x30 xc:cyan PNG32:'" + (Res() / "img.png").string() + "'"), 0);
    bump();
    manager->ReloadChangedAnims();
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 0, 0), pf::Color(0, 255, 255, 255));

    // other.png differs in size, so the reload keeps width 40 and the cyan pixels already there.
    std::filesystem::copy_file(contenttest::Fixture("other.png"), Res() / "img.png",
                               std::filesystem::copy_options::overwrite_existing);
    bump();
    manager->ReloadChangedAnims();
    EXPECT_EQ(anim->GetWidth(), 40);
    EXPECT_EQ(PixelAt(anim->GetSurface().get(), 0, 0), pf::Color(0, 255, 255, 255));
}

TEST_F(ContentTest, AnimsLoadFromAnEncryptedArchive) {
    CopyFixture("grid.png", "grid.png");
    // PackArchive removes the loose copy, so the read has to come from data.zip.
    PackArchive("grid.png");
    ResAnim* anim = manager->LoadAnimFromFile(L"grid.png", L"", 3, 2, L"g", L"", L"");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->GetWidth(), 100);
    EXPECT_EQ(anim->GetFileTime(), 0);  // archive entries carry no time
    // The rectangle runs past the 300x200 image and is cut to 300 - 250 by 200 - 150, that is
    // 50x50.
    my_intrusive_ptr<ResAnim> part(anim->CreateFromRect(&display, pf::Rect(250, 150, 100, 100)));
    EXPECT_EQ(part->GetWidth(), 50);
    EXPECT_EQ(part->GetHeight(), 50);
    EXPECT_EQ(PixelAt(part->getCel(0, 0), 0, 0), pf::Color(0, 0, 255, 255));
}

// An image from the archive has passed the entry's CRC-32, so the PNG decoder does not sum
// its chunk CRCs again; a loose file has passed nothing and keeps every check. The same
// bytes with a wrong chunk CRC (the end chunk's, the last four bytes) therefore load from
// the archive and are refused from the folder, with the stand-in shown and the error logged.
// Changed bytes inside the archive are the entry CRC's to catch (ArchiveTest).
TEST_F(ContentTest, OnlyArchiveImagesSkipThePngChecksums) {
    std::string png = testkit::ReadFile(contenttest::Fixture("grid.png"));
    ASSERT_GT(png.size(), 12u);
    // Flipping the low bit of the last byte spoils only the end chunk's CRC; the pixel data stays
    // intact.
    png[png.size() - 1] = char(png[png.size() - 1] ^ 0x01);
    // locked.png is in the archive under another password: the read falls back to its
    // loose copy, which is checked.
    Write("locked.png", png);
    // Runs before PackArchive, so both entries end up in the same data.zip, each under its own
    // password.
    const std::string command = "cd '" + Res().string() + "' && zip -q -P other data.zip locked.png";
    ASSERT_EQ(testkit::RunCommand(command), 0) << command;
    Write("packed.png", png);
    PackArchive("packed.png");
    Write("loose.png", png);
    std::string scrambled = png;
    for (char& c : scrambled) c = char(c ^ 1);
    Write("scrambled.pnge", scrambled);
    const struct {
        const wchar_t* path;
        bool loads;
    } cases[] = {{L"packed.png", true}, {L"loose.png", false}, {L"scrambled.png", false}, {L"locked.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(pf::ToUtf8(c.path));
        testkit::LogCapture log;
        my_intrusive_ptr<ResAnim> anim(new ResAnim);
        const ResID d = Image(L"g", c.path);
        ASSERT_TRUE(anim->Init(&loader, &fs, &display, &d, false, 0, 0));
        // 300 is grid.png's width when the decode succeeds; 256 is the fallback image's width.
        EXPECT_EQ(anim->GetWidth(), c.loads ? 300 : 256);
        EXPECT_EQ(log.Contains("ERROR: can't load or find animation:"), !c.loads) << log.Text();
        if (c.loads) {
            EXPECT_EQ(PixelAt(anim->GetSurface().get(), 99, 99), pf::Color(255, 0, 0, 255));
        }
    }
}
