/*
 * Loads resource lists written as XML into Resources and checks what each entry turns into. The
 * fixture copies two images into the resource folder, and Load wraps a body in a resources root,
 * writes it to list.xml and loads it with the fixture's services. The tests cover the cel grid
 * taken from cel attributes, set folders, duplicate ids and failures, deferring images of declared
 * size to a queue, and how much pixel memory a freed list leaves kept.
 */
#include "ContentFixture.h"
#include "content/ResFont.h"
#include "content/Resources.h"
#include "content/ThreadResourcesQueue.h"
#include "shell/pixels/PixelMemory.h"

using contenttest::ContentTest;

namespace {

class ResourcesTest : public ContentTest {
protected:
    // strip.png goes under art/, so only entries after <set path='art'/> reach it, while grid.png
    // stays at the folder's root.
    void SetUp() override {
        ContentTest::SetUp();
        CopyFixture("strip.png", "art/strip.png");
        CopyFixture("grid.png", "grid.png");
    }
    ResourceServices Services() { return ResourceServices{&loader, &fs, &display}; }
    // With no queue every image is loaded during load(), as the last lines of
    // DeclaredSizeDefersOnlyWithAQueue show.
    std::unique_ptr<Resources> Load(const std::string& body, ThreadResourcesQueue* queue = nullptr) {
        Write("list.xml", "<?xml version='1.0'?><!-- list --><resources>" + body + "</resources>");
        auto list = std::make_unique<Resources>(Services());
        // EXPECT rather than ASSERT: the list is returned even when loading fails, with the body
        // in the message.
        EXPECT_TRUE(list->load(L"list.xml", queue)) << body;
        return list;
    }
};

}  // namespace

TEST_F(ResourcesTest, CelGridFromCelSizes) {
    struct Case {
        const char* attributes;
        int columns, rows;
    };
    // strip.png is 256 x 128. cel_width='64' gives 256 / 64 = 4 columns and cel_height='32' gives
    // 128 / 32 = 4 rows. When cel sizes are given they decide the grid whatever cels says, as the
    // 1 x 2 case shows with 256 x 64.
    const Case cases[] = {
        {"", 1, 1},
        {"cels='4' loops='2'", 4, 2},
        {"cel_width='64'", 4, 1},
        {"cel_width='64' cel_height='32'", 4, 4},
        {"cel_height='32'", 1, 4},
        {"cel_width='64' cel_height='0'", 4, 1},  // 0 is missing, not a divisor
        {"cel_width='0' cels='2'", 2, 1},
        {"cels='0' loops='-3'", 1, 1},
        {"cel_width='100000'", 0, 1},  // wider than the image: no cels
        {"cel_height='2' cel_width='1' cels='99999999'", 256, 64},
        {"cel_height='1' cel_width='1'", 1, 1},  // 32768 cels: more than any sheet, drawn as one
    };
    for (const Case& c : cases) {
        // The list is rebuilt for each case, so the set folder comes first every time.
        auto list = Load(std::string("<set path='art'/><image id='s' file='strip.png' ") + c.attributes + "/>");
        ResAnim* anim = list->getAnim(L"s");
        ASSERT_TRUE(anim) << c.attributes;
        EXPECT_EQ(anim->GetNumCels(), c.columns) << c.attributes;
        EXPECT_EQ(anim->GetNumLoops(), c.rows) << c.attributes;
    }
}

TEST_F(ResourcesTest, SetFoldersDuplicatesAndFailures) {
    testkit::LogCapture log;
    auto list = Load("<image id='a' file='grid.png' pos='3,4'/><set path='art'/><image id='b' file='strip.png'/>"
                     "<image id='a' file='strip.png'/><unknown/><font id='f'/><font/><sound id='s' file='x.ogg'/>");
    // The first a, taken from grid.png, stays at index 0, while lookup by id answers the later a.
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->getAnim(L"a")->GetWidth(), 256);  // the later duplicate
    EXPECT_EQ(list->getAnimByIndex(0)->GetWidth(), 300);  // "/grid.png" before any set
    EXPECT_EQ(list->getAnimByIndex(0)->GetPos(), pf::Point(3, 4));
    EXPECT_EQ(list->getAnimByIndex(3), nullptr);
    EXPECT_EQ(list->getAnim(L"b")->GetId(), L"b");
    EXPECT_TRUE(list->getFont(L"f"));  // listed though it did not load
    EXPECT_EQ(list->getSound(L"s"), nullptr);  // no sound support installed
    EXPECT_EQ(list->getXmlFilePath(), L"list.xml");
    // The unknown element, the font without a file, the font without an id and the sound all pass
    // without an error line.
    EXPECT_FALSE(log.Contains("ERROR"));

    // A missing file, malformed XML (the image is never closed) and a root other than resources
    // each make load fail, and nothing is added.
    Resources other(Services());
    EXPECT_FALSE(other.load(L"missing.xml", nullptr));
    Write("bad.xml", "<resources><image id='x'></resources>");
    EXPECT_FALSE(other.load(L"bad.xml", nullptr));
    Write("none.xml", "<list><image id='x' file='grid.png'/></list>");
    EXPECT_FALSE(other.load(L"none.xml", nullptr));
    EXPECT_EQ(other.GetCount(), 0);
}

TEST_F(ResourcesTest, DeclaredSizeDefersOnlyWithAQueue) {
    ThreadResourcesQueue queue(Services());
    // With a queue, d declares its size through rect and is left unloaded. now has no rect and
    // loads at once. huge's size is refused, so it loads at once and 300 / 7 gives 42 columns.
    auto list = Load("<image id='d' file='grid.png' rect='0,0,300,200' cels='3' loops='2'/>"
                     "<image id='now' file='grid.png'/>"
                     "<image id='huge' file='grid.png' rect='0,0,2147483647,2147483647' cel_width='7'/>",
                     &queue);
    EXPECT_FALSE(list->getAnim(L"d")->IsLoaded());
    EXPECT_TRUE(list->getAnim(L"now")->IsLoaded());
    EXPECT_TRUE(list->getAnim(L"huge")->IsLoaded());  // refused as a size: loaded at once
    EXPECT_EQ(list->getAnim(L"huge")->GetNumCels(), 42);
    // With no worker threads, Start does the queued loading itself, so d is loaded when it
    // returns.
    queue.SetThreadsCount(0);
    queue.Start();
    EXPECT_TRUE(list->getAnim(L"d")->IsLoaded());
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(queue.GetLoadedCount(), 2);

    auto plain = Load("<image id='d' file='grid.png' rect='0,0,300,200'/>");
    EXPECT_TRUE(plain->getAnim(L"d")->IsLoaded());
}

// A list whose images take more than the pixel memory kept for the next list gives all of
// it back when it is freed; a smaller one leaves its images' memory for the next.
TEST_F(ResourcesTest, OnlyAListLargerThanTheKeptPixelMemoryGivesItBack) {
    CopyFixture("large.png", "large.png");
    pf::PixelMemory& pixels = pf::PixelMemory::Shared();
    pixels.FreeKept();
    std::string small, large;
    for (int i = 0; i < 4; ++i) small += "<image id='s" + std::to_string(i) + "' file='grid.png'/>";
    for (int i = 0; i < 5; ++i) large += "<image id='l" + std::to_string(i) + "' file='large.png'/>";  // 16 MB each
    // Five 2048 x 2048 x 4 images, 16 MB each, take more than the amount kept for the next list.
    ASSERT_GT(5 * size_t(2048 * 2048 * 4), pf::kPixelMemoryKept);
    // The small list is freed at once, leaving its images' memory kept: at least 4 x 300 x 200 x 4
    // = 960000 bytes.
    Load(small).reset();
    const size_t keptAfterSmall = pixels.Kept();
    EXPECT_GE(keptAfterSmall, 4 * size_t(300 * 200 * 4));
    auto list = Load(large);
    ASSERT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->getAnim(L"l4")->GetWidth(), 2048);
    EXPECT_GE(pixels.Kept(), keptAfterSmall);  // none of its blocks fit these images
    list.reset();
    // Freeing the large list gives back everything, the small list's leftovers included.
    EXPECT_EQ(pixels.Kept(), 0u);
}
