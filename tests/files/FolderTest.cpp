// The file system over the resource and user folders: scrambled files, case-insensitive
// lookups, writes that never lose the old file, folder creation and deletion.
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "FilesFixture.h"
#include "shell/platform/AtomicWrite.h"

namespace filestest {
namespace {

class FolderTest : public FilesTest {
protected:
    std::string ReadUser(const std::wstring& path, bool allowScrambled, bool* ok = nullptr) {
        pf::FileBuffer buffer;
        bool read = fs.ReadUserFile(buffer, path, allowScrambled);
        if (ok) *ok = read;
        if (read) {
            EXPECT_EQ(buffer.back(), 0);
        }
        return AsString(buffer);
    }

    // Opens, writes and closes a file; the result of Close.
    bool WriteFile(const std::wstring& path, const std::string& bytes, int flags = 0, bool scramble = false) {
        pf::FileImpl* file = nullptr;
        if (!fs.OpenFileForWrite(file, path, flags, scramble)) return false;
        bool ok = file->Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        ok = file->Close() && ok;
        pf::SafeDelete(file);
        return ok;
    }

    static std::string Scrambled(std::string s) {
        for (char& c : s) c = static_cast<char>(c ^ 1);
        return s;
    }
};

TEST_F(FolderTest, FoldersEndWithSlashAndNullUserPathCopiesResource) {
    wchar_t buffer[512];
    fs.GetResourcePath(buffer, 512);
    EXPECT_EQ(std::wstring(buffer), pf::FromUtf8(Res().string()) + L"/");
    fs.GetUserPath(buffer, 4);  // too small: ""
    EXPECT_EQ(std::wstring(buffer), L"");
    fs.SetUserPath(nullptr);
    fs.GetUserPath(buffer, 512);
    EXPECT_EQ(std::wstring(buffer), pf::FromUtf8(Res().string()) + L"/");
}

TEST_F(FolderTest, ScrambledNameIsReadFirstAndUnscrambled) {
    dir.Write("res/a.txt", "plain");
    dir.Write("res/a.txte", Scrambled("secret"));
    EXPECT_EQ(ReadResource(L"a.txt"), "secret");
    int size = 0;
    EXPECT_TRUE(fs.GetResourceFileSize(L"a.txt", size));
    EXPECT_EQ(size, 6);

    dir.Write("user/u.txt", "plain user");
    dir.Write("user/u.txte", Scrambled("scrambled user"));
    EXPECT_EQ(ReadUser(L"u.txt", true), "scrambled user");
    EXPECT_EQ(ReadUser(L"u.txt", false), "plain user");  // never looks at the "e" name
    std::filesystem::remove(User() / "u.txt");
    bool ok = true;
    ReadUser(L"u.txt", false, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(FolderTest, EveryReadEndsWithAZeroByteAlsoForEmptyFiles) {
    dir.Write("res/empty.txt", "");
    pf::FileBuffer buffer;
    ASSERT_TRUE(fs.ReadResourceFile(buffer, L"empty.txt"));
    EXPECT_EQ(buffer, pf::FileBuffer{0});
    dir.Write("user/abc", "abc");
    ASSERT_TRUE(fs.ReadUserFile(buffer, L"abc", true));
    EXPECT_EQ(buffer, (pf::FileBuffer{'a', 'b', 'c', 0}));
    EXPECT_FALSE(fs.ReadUserFile(buffer, L"missing", true));
    EXPECT_TRUE(buffer.empty());
    std::filesystem::create_directories(User() / "folder");
    EXPECT_FALSE(fs.ReadUserFile(buffer, L"folder", true));  // a folder is not a file
    // Nor is a pipe, and reading one must not wait for a writer.
    ASSERT_EQ(::mkfifo((User() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(fs.ReadUserFile(buffer, L"pipe", true));
    EXPECT_TRUE(buffer.empty());
}

TEST_F(FolderTest, ComponentsMatchIgnoringCaseAndBackslashes) {
    dir.Write("res/cfg/vendor.cfg", "vendor");
    for (const wchar_t* path : {L"CFG/vendor.cfg", L"cfg/VENDOR.CFG", L"Cfg\\Vendor.cfg", L"cfg//vendor.cfg"}) {
        EXPECT_EQ(ReadResource(path), "vendor") << pf::ToUtf8(path);
    }
    // Writing under another spelling replaces the existing file instead of adding one.
    dir.Write("user/cfg/vendor.cfg", "old");
    EXPECT_TRUE(WriteFile(L"CFG\\Vendor.CFG", "new"));
    EXPECT_EQ(testkit::ReadFile(User() / "cfg/vendor.cfg"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(User() / "cfg"), {}), 1);
    // A write that would leave the folder is refused.
    EXPECT_FALSE(WriteFile(L"..\\res\\CFG\\Vendor.CFG", "new"));
    EXPECT_EQ(testkit::ReadFile(Res() / "cfg/vendor.cfg"), "vendor");
}

TEST_F(FolderTest, WritesArePlainUnlessScramblingIsOn) {
    EXPECT_TRUE(WriteFile(L"plain.txt", "hello", 0, true));  // scrambling off: plain name and bytes
    EXPECT_EQ(testkit::ReadFile(User() / "plain.txt"), "hello");
    EXPECT_FALSE(std::filesystem::exists(User() / "plain.txte"));

    fs.SetScrambling(true);
    EXPECT_TRUE(WriteFile(L"s.txt", "hello", 0, true));
    EXPECT_EQ(testkit::ReadFile(User() / "s.txte"), Scrambled("hello"));
    EXPECT_EQ(ReadUser(L"s.txt", true), "hello");
    EXPECT_TRUE(fs.DeleteUserFile(L"s.txt"));  // the "e" name while scrambling
    EXPECT_FALSE(std::filesystem::exists(User() / "s.txte"));

    EXPECT_TRUE(WriteFile(L"r.txt", "res", pf::kFileInResourceFolder, true));
    EXPECT_EQ(ReadResource(L"r.txt"), "res");
    fs.SetScrambling(false);
    EXPECT_TRUE(WriteFile(L"r.txt", "plain res", pf::kFileInResourceFolder));
    EXPECT_EQ(testkit::ReadFile(Res() / "r.txt"), "plain res");
}

TEST_F(FolderTest, FailedWriteKeepsTheOldFile) {
    dir.Write("user/keep.txt", "old content");
    pf::FileImpl* file = nullptr;
    ASSERT_TRUE(fs.OpenFileForWrite(file, L"keep.txt", 0, false));
    EXPECT_FALSE(file->Write(nullptr, 0));  // size 0: false, nothing written
    // Until closed, the old file is untouched.
    EXPECT_TRUE(file->Write(reinterpret_cast<const uint8_t*>("new"), 3));
    EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), "old content");
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->Close());
    pf::SafeDelete(file);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), "new");

    // A write that fails part way (the file size limit stands in for a full disk): the
    // old file stays whole and no temporary file is left.
    {
        struct rlimit old;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = WriteFile(L"keep.txt", std::string(100000, 'z'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written);
        EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), "new");
    }
    // A folder that takes no new files: opening fails, the old file stays.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(User().c_str(), 0555), 0);
        EXPECT_FALSE(WriteFile(L"keep.txt", "lost?"));
        ::chmod(User().c_str(), 0755);
        EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), "new");
    }
    // A file the user made read-only is left as it is, for root too; one kept private
    // stays private when replaced.
    for (const mode_t mode : {0444, 0600}) {
        ASSERT_EQ(::chmod((User() / "keep.txt").c_str(), mode), 0);
        EXPECT_EQ(WriteFile(L"keep.txt", "changed"), mode == 0600) << std::oct << mode;
        EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), mode == 0600 ? "changed" : "new") << std::oct << mode;
        struct stat info {};
        ASSERT_EQ(::stat((User() / "keep.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    }
    ASSERT_EQ(::chmod((User() / "keep.txt").c_str(), 0644), 0);
    // Destroying an open file keeps what was written, as closing it would.
    ASSERT_TRUE(fs.OpenFileForWrite(file, L"keep.txt", 0, false));
    file->Write(reinterpret_cast<const uint8_t*>("by delete"), 9);
    pf::SafeDelete(file);
    EXPECT_EQ(testkit::ReadFile(User() / "keep.txt"), "by delete");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(User()), {}), 1);
}

// A link under the name of the file being saved is replaced by the new file, never
// followed: whatever it points to (a private file, a read-only one, nothing) stays as it
// was, and the new file gets the permissions a new file gets.
TEST_F(FolderTest, ASaveReplacesALinkWithoutLookingAtItsTarget) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct Case {
        const char* what;
        mode_t targetMode;  // 0: the link points to nothing
        bool scramble;
    } cases[] = {
        {"link to a private file", 0600, false},
        {"link to a read-only file", 0444, false},
        {"link to a file no one may read", 0000, false},
        {"link to nothing", 0, false},
        {"scrambled name that is a link to a private file", 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(User());
        std::filesystem::remove_all(dir.Path() / "elsewhere");
        std::filesystem::create_directories(User());
        const std::filesystem::path target = dir.Path() / "elsewhere/options.cfg";
        dir.Write("elsewhere/options.cfg", "the target's own text");
        if (c.targetMode == 0)
            std::filesystem::remove(target);
        else
            ASSERT_EQ(::chmod(target.c_str(), c.targetMode), 0);
        const char* name = c.scramble ? "options.cfge" : "options.cfg";
        ASSERT_EQ(::symlink(target.c_str(), (User() / name).c_str()), 0);
        fs.SetScrambling(c.scramble);
        EXPECT_TRUE(WriteFile(L"options.cfg", "[main]\n", 0, c.scramble));
        fs.SetScrambling(false);
        EXPECT_FALSE(std::filesystem::is_symlink(User() / name));
        struct stat info {};
        ASSERT_EQ(::lstat((User() / name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(testkit::ReadFile(User() / name), c.scramble ? Scrambled("[main]\n") : "[main]\n");
        if (c.targetMode != 0) {
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.targetMode);
            ::chmod(target.c_str(), 0600);
            EXPECT_EQ(testkit::ReadFile(target), "the target's own text");
        }
    }
}

// Sets a file's (or a link's own) times to two hours ago, past the age below which a
// temporary file is never taken for a leftover.
void AgeTwoHours(const std::filesystem::path& path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 2 * 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The names of the temporary files in a folder.
std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tmp-", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// A process killed during a save leaves its temporary file; the next write to the folder
// removes it once it is some minutes old (a writer on another machine sharing the folder,
// whose locks may not reach this one, may be at work on a recent one). The last version's
// leftovers go by their age alone: their process id says nothing across PID namespaces.
// Only the names the writer makes go: a player's or a script's file that merely ends like
// one stays, as does anything that is not a plain file of this user.
TEST_F(FolderTest, OnlyTheWritersOwnLeftoversAreRemovedWhenTheFolderIsNextWritten) {
    const std::string dead = "4242", self = std::to_string(::getpid());
    const struct {
        std::string name;
        bool aged, removed;
        const char* what;
    } cases[] = {
        {".tmp-0123456789abcdef", true, true, "the writer's own, its lock free"},
        {".tmp-" + dead + "-3", true, true, "the last version's"},
        {".tmp-" + self + "-7", true, true, "the last version's, of a run that had this process's id"},
        {".tmp-1-0", true, true, "the last version's, of an id a live process has"},
        {".tmp-fedcba9876543210", false, false, "written moments ago"},
        {".tmp-" + dead + "-4", false, false, "the last version's, written moments ago"},
        {"notes.tmp-999999-0", true, false, "a player's file"},
        {"players.xml.tmp-" + dead + "-0", true, false, "a name that merely ends like the last version's"},
        {"options.cfg.tmp-" + dead + "-17", true, false, "a name that merely ends like the last version's"},
        {".tmp-0123456789ABCDEF", true, false, "upper-case digits"},
        {".tmp-0123456789abcde", true, false, "15 digits"},
        {".tmp-0123456789abcdef0", true, false, "17 digits"},
        {"x.tmp-0123456789abcdef", true, false, "something in front"},
        {".tmp-0123456789abcdef.txt", true, false, "something after"},
        {".tmp-" + dead + "-x", true, false, "no counter"},
        {".tmp-" + dead, true, false, "no counter"},
        {".tmp-" + dead + "-1.txt", true, false, "something after"},
        {".tmp-0" + dead + "-1", true, false, "a leading zero"},
        {".tmp-" + dead + "-01", true, false, "a leading zero"},
        {".tmp-+" + dead + "-1", true, false, "a sign"},
    };
    for (const auto& c : cases) {
        dir.Write("user/" + c.name, "partial");
        if (c.aged) AgeTwoHours(User() / c.name);
    }
    // Writer-shaped names that are no plain file of this user.
    const std::filesystem::path folder = User() / ".tmp-aaaaaaaaaaaaaaaa";
    const std::filesystem::path link = User() / ".tmp-bbbbbbbbbbbbbbbb";
    const std::filesystem::path elsewhere = dir.Write("elsewhere.txt", "the player's own file");
    const std::filesystem::path foreign = dir.Write("user/.tmp-cccccccccccccccc", "another user's");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    const bool chowned = ::chown(foreign.c_str(), 65534, 65534) == 0;  // as root only
    for (const auto& path : {folder, link, foreign}) AgeTwoHours(path);

    ASSERT_TRUE(WriteFile(L"other.txt", "x"));
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(User() / c.name)), !c.removed)
            << c.name << ": " << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testkit::ReadFile(elsewhere), "the player's own file");
    EXPECT_EQ(std::filesystem::exists(foreign), chowned);
    EXPECT_EQ(testkit::ReadFile(User() / "other.txt"), "x");
}

// A temporary file stays while a writer holds it, in this process or another, however old
// its time, and that writer's save then completes; once a writer is killed, its file goes
// at the next write to the folder, whatever became of its process id.
TEST_F(FolderTest, ATemporaryStaysWhileItsWriterLivesAndGoesOnceItIsKilled) {
    const std::string target = (User() / "save.dat").string();
    {
        pf::AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(target) && writer.Write("this process's", 14));
        const std::vector<std::string> temporaries = Temporaries(User());
        ASSERT_EQ(temporaries.size(), 1u);
        AgeTwoHours(User() / temporaries[0]);
        ASSERT_TRUE(WriteFile(L"other.txt", "x"));
        EXPECT_EQ(Temporaries(User()), temporaries) << "a live writer's file was removed";
        EXPECT_TRUE(writer.Commit());
        EXPECT_EQ(testkit::ReadFile(target), "this process's");
    }
    // A child process that opens the writer and writes, says so on `ready`, commits once
    // `go` gives a byte and exits 0 when the commit succeeded. However the test ends, no
    // child is left waiting on it.
    struct Children {
        int ready[2] = {-1, -1}, go[2] = {-1, -1};
        std::vector<pid_t> running;
        ~Children() {
            for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
            for (const pid_t pid : running) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        pid_t Start(const std::string& target) {
            const pid_t pid = testkit::ForkWhenThreadsWait();
            if (pid > 0) running.push_back(pid);
            if (pid != 0) return pid;
            ::close(ready[0]);
            ::close(go[1]);
            pf::AtomicFileWriter writer;
            const bool opened = writer.Open(target) && writer.Write("saved whole", 11);
            char byte = opened ? 'y' : 'n';
            if (::write(ready[1], &byte, 1) != 1 || !opened) ::_exit(2);
            if (::read(go[0], &byte, 1) != 1) ::_exit(3);
            ::_exit(writer.Commit() ? 0 : 1);
        }
        bool Ready() {
            pollfd said = {ready[0], POLLIN, 0};
            char byte = 0;
            return ::poll(&said, 1, testkit::kWaitSeconds * 1000) == 1 && ::read(ready[0], &byte, 1) == 1 &&
                   byte == 'y';
        }
        int Wait(pid_t pid) {
            const int status = testkit::WaitForChild(pid);  // reaped either way
            running.erase(std::find(running.begin(), running.end(), pid));
            return status;
        }
    } children;
    ASSERT_EQ(::pipe(children.ready), 0);
    ASSERT_EQ(::pipe(children.go), 0);

    const pid_t saving = children.Start(target);
    ASSERT_GT(saving, 0);
    ASSERT_TRUE(children.Ready());
    std::vector<std::string> temporaries = Temporaries(User());
    ASSERT_EQ(temporaries.size(), 1u);
    AgeTwoHours(User() / temporaries[0]);
    ASSERT_TRUE(WriteFile(L"other.txt", "x"));
    EXPECT_EQ(Temporaries(User()), temporaries) << "a live writer's file was removed";
    ASSERT_EQ(::write(children.go[1], "g", 1), 1);
    const int status = children.Wait(saving);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testkit::ReadFile(target), "saved whole");
    EXPECT_TRUE(Temporaries(User()).empty());

    const pid_t killed = children.Start(target);
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(children.Ready());
    temporaries = Temporaries(User());
    ASSERT_EQ(temporaries.size(), 1u);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    children.Wait(killed);
    // The name says nothing of the process: a later one with the same id changes nothing.
    EXPECT_EQ(temporaries[0].find(std::to_string(killed)), std::string::npos) << temporaries[0];
    AgeTwoHours(User() / temporaries[0]);
    ASSERT_TRUE(WriteFile(L"other.txt", "y"));
    EXPECT_TRUE(Temporaries(User()).empty());
    EXPECT_EQ(testkit::ReadFile(target), "saved whole");
}

TEST_F(FolderTest, CreateFolderReportsAndLogsFailure) {
    testkit::LogCapture log;
    EXPECT_TRUE(fs.CreateFolder(L"saves", 0));
    EXPECT_TRUE(std::filesystem::is_directory(User() / "saves"));
    EXPECT_TRUE(fs.CreateFolder(L"cache", pf::kFileInResourceFolder));
    EXPECT_TRUE(std::filesystem::is_directory(Res() / "cache"));
    EXPECT_FALSE(fs.CreateFolder(L"SAVES", 0));  // exists under another spelling
    EXPECT_FALSE(fs.CreateFolder(L"no/such/parent", 0));
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("can't Create Dir: '"));
}

TEST_F(FolderTest, DeleteFolderRemovesTheTreeButNeverFollowsLinks) {
    dir.Write("user/tree/a.txt", "a");
    dir.Write("user/tree/sub/b.txt", "b");
    dir.Write("user/tree/sub/deeper/c.txt", "c");
    dir.Write("outside/precious.txt", "keep me");
    ASSERT_EQ(::symlink((dir.Path() / "outside").c_str(), (User() / "tree/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir.Path() / "outside/precious.txt").c_str(), (User() / "tree/filelink").c_str()), 0);
    EXPECT_TRUE(fs.DeleteFolder(L"Tree"));
    EXPECT_FALSE(std::filesystem::exists(User() / "tree"));
    EXPECT_EQ(testkit::ReadFile(dir.Path() / "outside/precious.txt"), "keep me");

    testkit::LogCapture log;
    EXPECT_FALSE(fs.DeleteFolder(L"missing"));  // reports failure
    EXPECT_TRUE(log.Contains("Can't delete dir: "));
    ASSERT_EQ(::symlink((dir.Path() / "outside").c_str(), (User() / "dirlink").c_str()), 0);
    EXPECT_FALSE(fs.DeleteFolder(L"dirlink"));  // a link to a folder is not entered
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "outside/precious.txt"));
}

// Every file and its bytes below a folder (links listed, not followed).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
        const std::string name = std::filesystem::relative(it->path(), root).string();
        files[name] = it->is_symlink() ? "link" : it->is_directory() ? "folder" : testkit::ReadFile(it->path());
    }
    return files;
}

// A link planted anywhere in a path (not only as its last part) is never followed by a
// write, a delete or a folder creation: what the link points at, outside the folder,
// stays as it was.
TEST_F(FolderTest, LinksInTheMiddleOfAPathAreNeverFollowed) {
    struct Case {
        const char* what;
        std::function<bool(pf::FileSystemWin32&)> act;
    };
    auto write = [this](const std::wstring& path, int flags, bool scramble) {
        return [this, path, flags, scramble](pf::FileSystemWin32&) { return WriteFile(path, "planted", flags, scramble); };
    };
    const Case cases[] = {
        {"delete the folder behind a link through '.'", [](pf::FileSystemWin32& f) { return f.DeleteFolder(L"dirlink/."); }},
        {"delete a folder below a link", [](pf::FileSystemWin32& f) { return f.DeleteFolder(L"dirlink/inner"); }},
        {"delete a folder below a link deeper down", [](pf::FileSystemWin32& f) { return f.DeleteFolder(L"real/deeplink/inner"); }},
        {"delete a file below a link", [](pf::FileSystemWin32& f) { return f.DeleteUserFile(L"dirlink/precious.txt"); }},
        {"delete a file below a link, any case", [](pf::FileSystemWin32& f) { return f.DeleteUserFile(L"DIRLINK/Inner/deep.txt"); }},
        {"create a folder below a link", [](pf::FileSystemWin32& f) { return f.CreateFolder(L"dirlink/made", 0); }},
        {"create a folder in the resource folder below a link",
         [](pf::FileSystemWin32& f) { return f.CreateFolder(L"reslink/made", pf::kFileInResourceFolder); }},
        {"write a new file below a link", write(L"dirlink/new.txt", 0, false)},
        {"replace a file below a link", write(L"dirlink/precious.txt", 0, false)},
        {"replace a file below a link deeper down", write(L"real/deeplink/inner/deep.txt", 0, false)},
        {"write a scrambled file below a link",
         [this](pf::FileSystemWin32& f) {
             f.SetScrambling(true);
             return WriteFile(L"dirlink/precious.txt", "planted", 0, true);
         }},
        {"write in the resource folder below a link", write(L"reslink/precious.txt", pf::kFileInResourceFolder, false)},
        {"write through WriteUserFile", [](pf::FileSystemWin32& f) { return pf::WriteUserFile(f, L"dirlink/x.txt", "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path outside = dir.Path() / "outside";
        std::filesystem::remove_all(outside);
        std::filesystem::remove_all(User());
        std::filesystem::remove_all(Res() / "reslink");
        dir.Write("outside/precious.txt", "keep me");
        dir.Write("outside/inner/deep.txt", "keep me too");
        dir.Write("user/real/own.txt", "mine");
        ASSERT_EQ(::symlink(outside.c_str(), (User() / "dirlink").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), (User() / "real/deeplink").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), (Res() / "reslink").c_str()), 0);
        const auto before = Snapshot(outside);
        fs.SetScrambling(false);
        testkit::LogCapture log;
        EXPECT_FALSE(c.act(fs));
        EXPECT_EQ(Snapshot(outside), before);
        EXPECT_TRUE(std::filesystem::is_symlink(User() / "dirlink"));
        EXPECT_EQ(testkit::ReadFile(User() / "real/own.txt"), "mine");
    }
    std::filesystem::remove(Res() / "reslink");
}

// A folder on the way swapped for a link while the game writes, deletes and makes folders
// below it: each operation acts in the folder it opened or fails, never through the link.
TEST_F(FolderTest, AFolderSwappedForALinkMeanwhileIsNeverFollowed) {
    const std::filesystem::path outside = dir.Path() / "outside";
    dir.Write("outside/x.txt", "keep me");
    dir.Write("user/sub/x.txt", "mine");
    ASSERT_EQ(::symlink(outside.c_str(), (User() / "alt").c_str()), 0);
    const auto before = Snapshot(outside);
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string sub = (User() / "sub").string(), alt = (User() / "alt").string();
        while (!done.load()) {
            if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, alt.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    testkit::LogCapture log;
    // Until the swapper has swapped often while operations ran (a bound on rounds too).
    for (int round = 0; round < 20000 && (round < 200 || swaps.load() < 200); ++round) {
        pf::WriteUserFile(fs, L"sub/x.txt", "planted");
        fs.CreateFolder(L"sub/made", 0);
        fs.DeleteFolder(L"sub/made");
        fs.DeleteUserFile(L"sub/x.txt");
    }
    done = true;
    swapper.join();
    EXPECT_GE(swaps.load(), 200);
    EXPECT_EQ(Snapshot(outside), before);
}

// The escapes that carry a system folder's odd bytes in wide text are not honoured in a
// path from data or a script: no name with a byte that is not UTF-8 is ever made.
TEST_F(FolderTest, EscapedBytesInAPathFromDataMakeNoOddName) {
    const std::wstring odd = std::wstring(L"odd") + wchar_t(0xDCFF) + wchar_t(0xDC80);
    testkit::LogCapture log;
    fs.CreateFolder(odd, 0);
    fs.CreateFolder(odd, pf::kFileInResourceFolder);
    pf::WriteUserFile(fs, odd + L".txt", "x");
    for (const auto& root : {User(), Res()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(pf::ToUtf8(pf::FromUtf8(name)), name) << "a name that is not UTF-8 was made";
        }
    }
}

// Names up to the system's bound of 255 bytes are written (the temporary file beside
// them has a short name of its own), read back and deleted; a longer one, or one that
// scrambling would make longer, is refused at once with one log line.
TEST_F(FolderTest, NamesUpToTheSystemsBoundAreWrittenReadAndDeleted) {
    struct Case {
        size_t length;
        bool scramble;
        bool written;
    } cases[] = {
        {200, false, true}, {244, false, true}, {250, false, true}, {255, false, true},
        {254, true, true},  {255, true, false}, {256, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.scramble ? " scrambled" : ""));
        const std::string name(c.length, 'n');
        fs.SetScrambling(c.scramble);
        testkit::LogCapture log;
        EXPECT_EQ(pf::WriteUserFile(fs, pf::FromUtf8(name), "long name"), c.written);
        if (c.written) {
            bool read = false;
            EXPECT_EQ(ReadUser(pf::FromUtf8(name), true, &read), "long name");
            EXPECT_TRUE(read);
            EXPECT_TRUE(fs.DeleteUserFile(pf::FromUtf8(name)));
            EXPECT_TRUE(log.Lines().empty()) << log.Text();
        } else {
            ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
            EXPECT_TRUE(log.Contains("': its name or its path is too long to be read back")) << log.Text();
        }
        fs.SetScrambling(false);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(User()), {}), 0);
    }
}

// Folders may be made below a path longer than the system opens files by (4,095 bytes),
// but a file is written only where it can be read back: one whose path would be longer
// is refused at once with one log line, and nothing is left of it.
TEST_F(FolderTest, FilesAreWrittenOnlyWhereTheyCanBeReadBack) {
    // Folders of 200-byte names, made one below the other, to a depth past the bound.
    const std::string userRoot = User().string() + "/";
    std::wstring folder;
    while (userRoot.size() + folder.size() < 4300) {
        folder += std::wstring(200, L'f') + L"/";
        ASSERT_TRUE(fs.CreateFolder(folder, 0)) << folder.size();
    }
    // A file in one of those folders, with a name that makes its path `total` bytes long.
    auto pathOf = [&](size_t total) {
        const size_t below = total - userRoot.size(), folders = (below - 1) / 201;
        return folder.substr(0, folders * 201) + std::wstring(below - folders * 201, L'h');
    };
    struct Case {
        size_t total;  // bytes in the file's OS path
        bool scramble;
        bool written;
    } cases[] = {{4000, false, true}, {4095, false, true}, {4094, true, true}, {4095, true, false},
                 {4096, false, false}, {4200, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + (c.scramble ? " scrambled" : ""));
        const std::wstring path = pathOf(c.total);
        ASSERT_EQ(userRoot.size() + pf::ToUtf8(path).size(), c.total);
        fs.SetScrambling(c.scramble);
        testkit::LogCapture log;
        EXPECT_EQ(pf::WriteUserFile(fs, path, "deep"), c.written);
        bool read = false;
        EXPECT_EQ(ReadUser(path, true, &read), c.written ? "deep" : "");
        EXPECT_EQ(read, c.written);
        if (c.written) {
            EXPECT_TRUE(log.Lines().empty()) << log.Text();
            EXPECT_TRUE(fs.DeleteUserFile(path));
        } else {
            ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
            EXPECT_TRUE(log.Contains("': its name or its path is too long to be read back")) << log.Text();
        }
        fs.SetScrambling(false);
    }
    EXPECT_TRUE(fs.DeleteFolder(folder.substr(0, 200)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(User()), {}), 0);
}

// A tree deeper than the process may open descriptors (1,100 levels under a limit of
// 1,024) is deleted whole, by the game's DeleteFolder and by DeleteTree, links in it
// removed and not followed.
TEST_F(FolderTest, TreesDeeperThanTheDescriptorLimitAreDeleted) {
    constexpr int kDepth = 1100;
    dir.Write("outside/precious.txt", "keep me");
    struct Case {
        const char* what;
        std::function<bool(const std::filesystem::path&)> remove;
    } cases[] = {
        {"DeleteFolder", [this](const std::filesystem::path&) { return fs.DeleteFolder(L"Deep"); }},
        {"DeleteTree", [](const std::filesystem::path& top) { return pf::FileSystemWin32::DeleteTree(pf::FromUtf8(top.string())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path top = User() / "deep";
        // Made with one descriptor at a time: a file, a link out and a sibling folder
        // every hundred levels.
        int fd = ::open(User().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < kDepth && fd >= 0; ++level) {
            const char* name = level == 0 ? "deep" : "d";
            ASSERT_EQ(::mkdirat(fd, name, 0755), 0) << level;
            const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            if (level % 100 == 0) {
                const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
                ::close(file);
                ASSERT_EQ(::symlinkat((dir.Path() / "outside").c_str(), fd, "out"), 0);
                ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
            }
        }
        ASSERT_GE(fd, 0);
        ::close(fd);
        struct rlimit old;
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        struct rlimit limited = old;
        limited.rlim_cur = std::min<rlim_t>(old.rlim_cur, 1024);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
        testkit::LogCapture log;
        const bool removed = c.remove(top);
        ::setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_TRUE(removed);
        EXPECT_TRUE(log.Lines().empty()) << log.Text().substr(0, 2000);
        EXPECT_FALSE(std::filesystem::exists(top));
        EXPECT_EQ(testkit::ReadFile(dir.Path() / "outside/precious.txt"), "keep me");
        if (std::filesystem::exists(top)) testkit::RunCommand("rm -rf " + Quote(top.string()));
    }
}

TEST_F(FolderTest, DeleteUserFile) {
    dir.Write("user/Gone.txt", "x");
    EXPECT_TRUE(fs.DeleteUserFile(L"gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(User() / "Gone.txt"));
    EXPECT_FALSE(fs.DeleteUserFile(L"gone.txt"));
}

}  // namespace
}  // namespace filestest
