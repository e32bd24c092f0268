// The real game on the packed sample content, run as a player's machine runs it and
// against set-ups a player may have: saved window sizes no display can use, a log that is
// a link, a file-size limit, a script error raised every frame. Every wait is for a
// condition (a window, a log line, the process's end), each with a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Oracle.h"
#include "common/TestSupport.h"
#include "game/ArchivePassword.h"
#include "shell/platform/LostDisplay.h"
#include "shell/platform/MessageBuses.h"

extern char** environ;

namespace {

using testkit::Trimmed;

using testkit::Count;

// A local socket listening at `path` that takes connections into its backlog and never
// answers them; -1 when it cannot listen there.
int ListenAt(const std::string& path, int backlog = 16) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, backlog) == 0)
        return listener;
    if (listener >= 0) close(listener);
    return -1;
}

// A bus address on a socket that takes connections and never answers them, as a stale
// address may be; or, `full`, one that takes no more of them: its backlog is full, as a
// daemon's is that has not accepted for long, and a connect to it waits.
class SilentBus {
public:
    explicit SilentBus(const std::string& path, bool full = false)
        : listener_(ListenAt(path, full ? 0 : 16)), address_("unix:path=" + path) {
        if (!full || listener_ < 0) return;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        for (;;) {
            const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (waiting < 0) break;
            if (connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                const bool isFull = errno == EAGAIN;
                close(waiting);
                if (!isFull) {
                    close(listener_);
                    listener_ = -1;
                }
                break;
            }
            waiting_.push_back(waiting);
        }
    }
    ~SilentBus() {
        for (int fd : waiting_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;
    // Empty when it does not listen.
    std::string Address() const { return listener_ >= 0 ? address_ : ""; }

private:
    int listener_;
    std::string address_;
    std::vector<int> waiting_;  // the connections that fill the backlog
};

// A message bus of the test's own: a real dbus-daemon on a private socket under `folder`,
// with nothing to start on demand. Stopped (SIGSTOP) when asked, as a hung daemon is; ended
// by its id whatever happens.
class OwnBus {
public:
    OwnBus(const std::filesystem::path& folder, const std::string& name) {
        const std::string socket = (folder / (name + ".sock")).string();
        const std::string config = (folder / (name + ".conf")).string();
        const std::string printed = (folder / (name + ".address")).string();
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << socket
                              << "</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "<allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 3, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string configOption = "--config-file=" + config;
        // Killed along with the test's process too, should that end without its destructors
        // (a sanitizer's abort, a timeout's kill): a stopped daemon would stay for ever.
        const char* argv[] = {"setpriv",    "--pdeathsig", "KILL", "dbus-daemon", configOption.c_str(),
                              "--nofork", "--print-address=3", nullptr};
        if (posix_spawnp(&pid_, "setpriv", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // It prints its address once it listens.
        if (pid_ > 0 && testkit::WaitUntil([&] { return !testkit::ReadFile(printed).empty(); }))
            address_ = "unix:path=" + socket;
    }
    ~OwnBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        testkit::WaitForChild(pid_);
    }
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;
    // Empty when the daemon did not start.
    const std::string& Address() const { return address_; }
    void Stop() { kill(pid_, SIGSTOP); }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// An X display whose socket listens and never answers, as a stopped or hung server's does.
// Its number is one no server uses: the lock file that X servers and xvfb-run check keeps
// them off it meanwhile.
class SilentDisplay {
public:
    SilentDisplay() {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 600; n < 700 && number_ < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0) continue;
            char pid[16];
            std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
            const bool written = write(fd, pid, 11) == 11;
            close(fd);
            listener_ = written ? ListenAt(path) : -1;
            if (listener_ >= 0) {
                number_ = n;
                lock_ = lock;
                path_ = path;
                return;
            }
            unlink(lock.c_str());
        }
    }
    ~SilentDisplay() {
        if (number_ < 0) return;
        close(listener_);
        unlink(path_.c_str());
        unlink(lock_.c_str());
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    int Number() const { return number_; }

protected:
    int Listener() const { return listener_; }

private:
    int number_ = -1;
    int listener_ = -1;
    std::string lock_, path_;
};

// What an X server sends one client, told apart message by message: the setup reply, then
// replies, events and errors (32 bytes, and a reply's or a generic event's length beyond).
class ServerMessages {
public:
    // How many of `size` bytes belong to the first `limit` messages the server sent (all of
    // them when `limit` is negative); counts the messages it has sent so far.
    size_t Within(const char* bytes, size_t size, long limit) {
        size_t taken = 0;
        while (taken < size && (limit < 0 || whole_ < limit)) {
            const size_t step = std::min(left_ > 0 ? left_ : HeadSize() - head_.size(), size - taken);
            if (left_ > 0)
                left_ -= step;
            else
                head_.append(bytes + taken, step);
            taken += step;
            if (left_ == 0 && head_.size() == HeadSize()) {
                left_ = Beyond();
                head_.clear();
            }
            if (left_ == 0 && head_.empty()) ++whole_;
        }
        return taken;
    }

private:
    size_t HeadSize() const { return whole_ == 0 ? 8 : 32; }
    // The length the head gives, in 4-byte units, least significant byte first (the order
    // the game's connections ask for on the machines it runs on).
    size_t Beyond() const {
        const auto byte = [this](size_t i) { return static_cast<unsigned char>(head_[i]); };
        if (whole_ == 0) return 4 * size_t(uint16_t(byte(6) | byte(7) << 8));
        if (byte(0) != 1 && (byte(0) & 0x7f) != 35) return 0;
        return 4 * size_t(uint32_t(byte(4) | byte(5) << 8 | byte(6) << 16 | uint32_t(byte(7)) << 24));
    }
    std::string head_;
    size_t left_ = 0;
    long whole_ = 0;
};

// An X display that answers some connections and not others: a thread of its own takes
// each connection and serves it by its order, as `serve` says for the first ones and
// `rest` for every later one. What the real server sends a connection passed on reaches
// its client `delay` seconds late, as over a slow link.
class PartlyAnsweringDisplay : public SilentDisplay {
public:
    enum class Serve {
        PassOn,            // to the real X server at `server` (a socket's path), both ways
        SilentAfterSetup,  // passed on, but the server's setup reply is the last that comes back
        SilentMidWay,      // passed on, but nothing comes back after the server's 60th message
                           // (of the 150-odd the window's start takes)
        Hold,              // open, never answered
        Close,             // closed at once
        Garbage,           // bytes that are no X reply, then closed
        HalfReply,         // the first bytes of a reply (a success whose body never comes), then nothing
    };
    PartlyAnsweringDisplay(std::vector<Serve> serve, Serve rest, std::string server = "", double delay = 0)
        : serve_(std::move(serve)), rest_(rest), server_(std::move(server)),
          delay_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay))) {
        if (Number() < 0 || pipe2(wake_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([this] { Run(); });
    }
    ~PartlyAnsweringDisplay() {
        if (thread_.joinable()) {
            (void)!write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0) close(fd);
    }

private:
    using Clock = std::chrono::steady_clock;
    // A connection passed on to the real server.
    struct Link {
        int client = -1, server = -1;
        long answers = -1;  // how many of the server's messages reach the client; -1: all
        ServerMessages sent;
        std::deque<std::pair<Clock::time_point, std::string>> late;  // on their way to the client
    };

    int ConnectToServer() const {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server_.c_str(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    // To a socket whose reader may be gone: no SIGPIPE for the test.
    static bool WriteAll(int fd, const char* bytes, size_t size) {
        while (size > 0) {
            const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    void Take(int connection, Serve how, std::vector<int>& held, std::vector<Link>& links) {
        static const char kGarbage[] = "GARBAGE, NOT X\r\n";
        // Success, protocol 11.0, and 256 bytes of setup to follow that never do.
        static const char kHalfReply[] = {1, 0, 11, 0, 0, 0, 64, 0};
        switch (how) {
            case Serve::PassOn:
            case Serve::SilentAfterSetup:
            case Serve::SilentMidWay: {
                const int server = ConnectToServer();
                if (server >= 0) {
                    Link link;
                    link.client = connection;
                    link.server = server;
                    link.answers = how == Serve::SilentAfterSetup ? 1 : how == Serve::SilentMidWay ? 60 : -1;
                    links.push_back(std::move(link));
                    return;
                }
                break;
            }
            case Serve::Hold: held.push_back(connection); return;
            case Serve::Close: break;
            case Serve::Garbage: WriteAll(connection, kGarbage, sizeof kGarbage - 1); break;
            case Serve::HalfReply:
                WriteAll(connection, kHalfReply, sizeof kHalfReply);
                held.push_back(connection);
                return;
        }
        close(connection);
    }
    // Moves what one side of the link sent on: the client's requests at once, the server's
    // messages (those the link lets through) to wait for their time. False when a side closed.
    bool Pass(Link& link, bool fromServer) {
        char buffer[65536];
        const ssize_t n = read(fromServer ? link.server : link.client, buffer, sizeof buffer);
        if (n <= 0) return false;
        if (!fromServer) return WriteAll(link.server, buffer, static_cast<size_t>(n));
        const size_t through = link.sent.Within(buffer, static_cast<size_t>(n), link.answers);
        if (through > 0) link.late.emplace_back(Clock::now() + delay_, std::string(buffer, through));
        return true;
    }
    void Run() {
        std::vector<int> held;
        std::vector<Link> links;
        size_t taken = 0;
        for (;;) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {Listener(), POLLIN, 0}};
            int timeout = -1;
            for (const Link& link : links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
                if (link.late.empty()) continue;
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(link.late.front().first - Clock::now());
                const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            if (poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents) break;
            // When either side closes, both are closed.
            std::vector<Link> open;
            for (size_t i = 0; i < links.size(); ++i) {
                Link& link = links[i];
                bool closed = false;
                for (int side = 0; side < 2 && !closed; ++side)
                    if (fds[2 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR)) closed = !Pass(link, side == 1);
                while (!closed && !link.late.empty() && link.late.front().first <= Clock::now()) {
                    closed = !WriteAll(link.client, link.late.front().second.data(), link.late.front().second.size());
                    link.late.pop_front();
                }
                if (closed) {
                    close(link.client);
                    close(link.server);
                } else {
                    open.push_back(std::move(link));
                }
            }
            links = std::move(open);
            if (fds[1].revents & POLLIN) {
                const int connection = accept4(Listener(), nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    const Serve how = taken < serve_.size() ? serve_[taken] : rest_;
                    ++taken;
                    Take(connection, how, held, links);
                }
            }
        }
        for (int fd : held) close(fd);
        for (const Link& link : links) {
            close(link.client);
            close(link.server);
        }
    }

    std::vector<Serve> serve_;
    Serve rest_;
    std::string server_;
    Clock::duration delay_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// A folder to run the game in: the sample archive, a user folder with windowed options.
class PlayerMachine : public ::testing::Test {
protected:
    void SetUp() override {
        RUV3_REQUIRE_DISPLAY();
        RUV3_REQUIRE_PROGRAM("xdotool");
        RUV3_REQUIRE_PROGRAM("zip");
        std::filesystem::create_directories(run);
        std::filesystem::copy_file(TESSMAR_DATA_ZIP, run / "data.zip");
        Options("[main]\nfullScreen=false\n");
        std::filesystem::create_directories(dir.Path() / "runtime");
    }
    void Options(const std::string& text) { dir.Write("home/Tarn/Tessmar5/options.cfg", text); }
    std::string UserFile(const std::string& name) { return testkit::ReadFile(user / name); }
    std::string Log() { return UserFile("log.txt"); }
    // Removes the last run's log, so that waiting for a line waits for the next run's.
    void ForgetLog() { std::filesystem::remove(user / "log.txt"); }

    // Packs a start-up module over the sample one.
    void StartupScript(const std::string& source) {
        const std::string pyc = testkit::CompilePython(source, "ruv3_init");
        ASSERT_FALSE(pyc.empty());
        dir.Write("script/pyc/ruv3_init.pyc", pyc);
        ASSERT_EQ(testkit::RunCommand("cd '" + d + "/script' && zip -q -D -P '" TM5_ARCHIVE_PASSWORD "' '" +
                                      run.string() + "/data.zip' pyc/ruv3_init.pyc"),
                  0);
    }

    // Starts the game (after the shell lines in `before`), runs `commands` (with $pid and,
    // when `window`, $wid set) and waits for the game to end. `waitfor CONDITION` in the
    // commands polls a shell condition for up to a minute. Answers the exit status.
    std::string Play(const std::string& commands, bool window = true, const std::string& before = "") {
        const std::string script =
            "waitfor() { i=0; while ! eval \"$1\"; do i=$((i+1)); [ $i -gt 600 ] && return 1; sleep 0.1; done; }\n"
            "cd '" + runFolder + "' && export XDG_DATA_HOME='" + dataHome + "' XDG_RUNTIME_DIR='" + d +
            "/runtime' LSAN_OPTIONS=suppressions='" GAME_LSAN_SUPPRESSIONS "'\n" + before +
            (launch.empty() ? "timeout -k 10 120 '" TESSMAR_EXE "' >'" + d + "/out.txt' 2>&1 & pid=$!\n" : launch) +
            (window ? "wid=$(timeout 60 xdotool search --sync --name '^Tessmar Nightwake$' | head -n 1)\n"
                      "if [ -z \"$wid\" ]; then kill $pid; fi\n"
                    : "") +
            commands + "wait $pid; echo $? >'" + d + "/exit.txt'\n";
        const std::filesystem::path scriptPath = dir.Write("play.sh", script);
        testkit::RunCommand("sh '" + scriptPath.string() + "'");
        return Trimmed(testkit::ReadFile(dir.Path() / "exit.txt"));
    }
    std::string Output() { return testkit::ReadFile(dir.Path() / "out.txt"); }
    // An X server of the test's own, started here for the whole test (without access
    // control, so that a connection passed on to it needs no key): answers the path of its
    // socket, empty when it did not start.
    std::string OwnServer() {
        const std::string number = d + "/own.display";
        testkit::RunCommand("Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>'" + number +
                            "' >/dev/null 2>&1 & echo $! >'" + d + "/own.pid'");
        testkit::WaitUntil([&] { return !Trimmed(testkit::ReadFile(number)).empty(); });
        const std::string n = Trimmed(testkit::ReadFile(number));
        return n.empty() ? "" : "/tmp/.X11-unix/X" + n;
    }
    void TearDown() override {
        if (std::filesystem::exists(dir.Path() / "own.pid")) testkit::RunCommand("kill $(cat '" + d + "/own.pid')");
    }
    // Shell lines for Play's `before`: an X server of the test's own on a free display
    // number, which the game and xdotool then use ($xpid: the server, ended with the script).
    // It keeps what a client sets (a key map) when that client disconnects.
    std::string PrivateServer(const std::string& name) {
        const std::string number = d + "/" + name + ".display";
        return "rm -f '" + number + "'\n"
               "Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>'" + number + "' >/dev/null 2>&1 & xpid=$!\n"
               "trap 'kill $xpid 2>/dev/null' EXIT\n"
               "waitfor \"[ -s '" + number + "' ]\"\n"
               "export DISPLAY=:$(cat '" + number + "')\n";
    }

    testkit::TempDir dir;
    const std::filesystem::path run = dir.Path() / "run";
    const std::filesystem::path user = dir.Path() / "home/Tarn/Tessmar5";
    const std::string d = dir.Path().string();
    const std::string logFile = d + "/home/Tarn/Tessmar5/log.txt";
    const std::string escape = "timeout 10 xdotool key --window \"$wid\" Escape\n";
    const std::string started =
        "waitfor \"grep -q 'completed TM5Game::loadingThread' '" + logFile + "' 2>/dev/null\"\n";
    // The line of a start that the display's bound ended (in the log and on standard error).
    const std::string displayBoundPassed =
        "left the game without an answer for 10 s while its window came up (its X server is stopped, or answers "
        "only some of its connections): display initialization failed; the game ends with exit status 1";
    // The line of a process whose message box found the X server silent (in the log).
    const std::string boxServerSilent = "did not answer within 10 s: no message box shows on it";
    // Shell lines that start the game in Play's stead and set $pid (empty: Play's own).
    std::string launch;
    // Where Play starts the game and what it gives as $XDG_DATA_HOME.
    std::string runFolder = run.string();
    std::string dataHome = d + "/home";
};

}  // namespace

// A saved window size no display can use (none, negative, not a number, beyond the
// monitor) gives the default 800 x 600 with one log line, and the game runs.
TEST_F(PlayerMachine, UnusableSavedWindowSizesFallBackToTheDefault) {
    const char* sizes[][2] = {{"0", "600"},         {"-800", "-600"},  {"wide", "tall"},
                              {"99999", "600"},     {"800", "70000"},
                              // Outside int: read as int they would wrap to 640 x 600.
                              {"4294967936", "600"}, {"800", "-4294966696"}};
    for (const auto& size : sizes) {
        Options(std::string("[main]\nfullScreen=false\nappWidth=") + size[0] + "\nappHeight=" + size[1] + "\n");
        const std::string exitStatus =
            Play("waitfor \"grep -q 'CreateDevice succeeded' '" + logFile + "'\"\n"
                 "timeout 10 xdotool getwindowgeometry \"$wid\" >'" + d + "/geometry.txt'\n" + escape);
        EXPECT_EQ(exitStatus, "0") << size[0] << "x" << size[1] << "\n" << Output();
        const std::string log = Log();
        EXPECT_EQ(Count(log, "does not fit the monitor"), 1u) << log;
        EXPECT_NE(testkit::ReadFile(dir.Path() / "geometry.txt").find("Geometry: 800x600"), std::string::npos)
            << testkit::ReadFile(dir.Path() / "geometry.txt");
        EXPECT_EQ(Count(log, "Direct3D functionality not available"), 0u) << log;
    }
}

// A log name that is a link to another file, symbolic or hard: the link is replaced by the
// log, the file it pointed to stays as it was.
TEST_F(PlayerMachine, ALogThatIsALinkIsNotFollowed) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const std::filesystem::path victim = dir.Write("victim.txt", "the player's own file\n");
        std::filesystem::remove(user / "log.txt");
        if (hard)
            std::filesystem::create_hard_link(victim, user / "log.txt");
        else
            std::filesystem::create_symlink(victim, user / "log.txt");
        EXPECT_EQ(Play("waitfor \"grep -q 'CreateDevice succeeded' '" + logFile + "'\"\n" + escape), "0") << Output();
        EXPECT_EQ(testkit::ReadFile(victim), "the player's own file\n");
        EXPECT_FALSE(std::filesystem::is_symlink(user / "log.txt"));
        EXPECT_EQ(std::filesystem::hard_link_count(user / "log.txt"), 1u);
        EXPECT_NE(Log().find("CreateDevice succeeded"), std::string::npos);
    }
}

// An options file of 64 GB (a real sparse file) is refused with a log line: the game
// starts on the default options, and the file stays as it was.
TEST_F(PlayerMachine, AnOptionsFileOf64GBIsRefusedAndTheGameStarts) {
    ASSERT_EQ(testkit::RunCommand("truncate -s 64G '" + (user / "options.cfg").string() + "'"), 0);
    EXPECT_EQ(Play("waitfor \"grep -q 'CreateDevice succeeded' '" + logFile + "'\"\n" + escape), "0") << Output();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "'options.cfg' is larger than 4 MB: it is not read"), 1u) << log.substr(0, 4000);
    EXPECT_EQ(std::filesystem::file_size(user / "options.cfg"), uint64_t(64) << 30);
}

// A working folder and a data home whose names are not UTF-8 are used as they are: a
// loose start-up module of the working folder runs, and what it writes lands in the user
// folder under that data home.
TEST_F(PlayerMachine, FoldersWhoseNamesAreNotUtf8AreUsedAsTheyAre) {
    const std::string odd = d + "/caf\xe9-\xff";
    runFolder = odd + "/run";
    dataHome = odd + "/home";
    const std::string pyc = testkit::CompilePython(
        "import ruv3\n"
        "app = ruv3.Application.GetInstance()\n"
        "app.GetFileSystem().writeUtf8String2UserFile(u'marker.txt', False, u'loose module ran')\n"
        "app.QuitAfterCycle()\n"
        "def postCycleCall():\n    pass\n",
        "ruv3_init");
    ASSERT_FALSE(pyc.empty());
    const std::filesystem::path staged = dir.Write("ruv3_init.pyc", pyc);
    // The archive's own module goes, so the loose one is the one found.
    ASSERT_EQ(testkit::RunCommand("mkdir -p '" + runFolder + "/pyc' '" + dataHome + "' && cp '" + run.string() +
                                  "/data.zip' '" + runFolder + "/' && cp '" + staged.string() + "' '" + runFolder +
                                  "/pyc/' && zip -q -d '" + runFolder + "/data.zip' pyc/ruv3_init.pyc"),
              0);
    EXPECT_EQ(Play("", false), "0") << Output();
    EXPECT_EQ(testkit::ReadFile(dataHome + "/Tarn/Tessmar5/marker.txt"), "loose module ran") << Output();
    EXPECT_FALSE(testkit::ReadFile(dataHome + "/Tarn/Tessmar5/log.txt").empty());
}

// Under a file-size limit a save that would pass it fails and says so; the game lives
// on, the old file stays whole and no temporary file is left.
TEST_F(PlayerMachine, ASaveBeyondTheFileSizeLimitFailsAndTheGameRunsOn) {
    StartupScript(
        "import ruv3\n"
        "app = ruv3.Application.GetInstance()\n"
        "options = app.GetOptions()\n"
        "options.set(u'padding', u'x' * 300000)\n"
        "saved = options.save()\n"
        "app.GetFileSystem().writeUtf8String2UserFile(u'saved.txt', False, u'%s' % saved)\n"
        "app.QuitAfterCycle()\n"
        "def postCycleCall():\n    pass\n");
    // dash counts the limit in blocks of 512 bytes: 128 KB.
    EXPECT_EQ(Play("", false, "ulimit -f 256\n"), "0") << Output();
    EXPECT_EQ(UserFile("saved.txt"), "False");
    EXPECT_EQ(UserFile("options.cfg"), "[main]\nfullScreen=false\n");
    for (const auto& entry : std::filesystem::directory_iterator(user))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_NE(Log().find("can't write the file 'options.cfg'"), std::string::npos) << Log();
}

// Content that saves an option of 5 MB is told the save failed (the options file could
// never be read again past its 4 MB bound), with one log line: the player's options stay
// as they were and the next start reads them, no "larger than 4 MB" refusal.
TEST_F(PlayerMachine, AnOptionTooLargeToReadBackIsNotSaved) {
    StartupScript(
        "import ruv3\n"
        "app = ruv3.Application.GetInstance()\n"
        "options = app.GetOptions()\n"
        "options.set(u'padding', u'x' * (5 << 20))\n"
        "saved = options.save()\n"
        "app.GetFileSystem().writeUtf8String2UserFile(u'saved.txt', False, u'%s' % saved)\n"
        "app.QuitAfterCycle()\n"
        "def postCycleCall():\n    pass\n");
    Options("[main]\nfullScreen=false\nappWidth=640\nappHeight=480\n");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        ForgetLog();
        EXPECT_EQ(Play("", false), "0") << Output();
        EXPECT_EQ(UserFile("saved.txt"), "False");
        const std::string options = UserFile("options.cfg");
        EXPECT_TRUE(options == "[main]\nfullScreen=false\nappWidth=640\nappHeight=480\n")
            << options.size() << " bytes: " << options.substr(0, 300);
        const std::string log = Log();
        EXPECT_EQ(Count(log, "config: 'options.cfg' is not saved: "), 1u) << log.substr(0, 4000);
        EXPECT_EQ(Count(log, "larger than 4 MB: it is not read"), 0u) << log.substr(0, 4000);
    }
}

// The game in a PID namespace, as desktop sandboxes run it, has the same process id at
// every start. Runs killed during a save of 20 MB leave their temporary files; once those
// are old, the next save removes them, with the last version's leftovers of earlier runs
// under that id, and succeeds the first time, outside the namespace or inside it. A
// player's files that merely end like a temporary stay.
TEST_F(PlayerMachine, LeftoversOfRunsKilledInAPidNamespaceGoAtTheNextSave) {
    RUV3_REQUIRE_PROGRAM("unshare");
    RUV3_REQUIRE_PROGRAM("pgrep");
    std::string unshare;
    for (const char* command : {"unshare --pid --fork --mount-proc", "unshare -r --pid --fork --mount-proc"}) {
        if (testkit::RunCommand(std::string(command) + " true >/dev/null 2>&1") == 0) {
            unshare = command;
            break;
        }
    }
    if (unshare.empty())
        GTEST_SKIP() << "no PID namespace to run the game in: unshare needs root or user namespaces, and here it "
                        "says: "
                     << testkit::CommandOutput("unshare -r --pid --fork --mount-proc true 2>&1");
    // The game as the second process of a namespace of its own (the shell is the first),
    // $pid its timeout.
    const std::string inNamespace = "timeout -k 10 120 " + unshare + " sh -c \"'" TESSMAR_EXE "' & wait\" >'" + d +
                                    "/out.txt' 2>&1 & pid=$!\n";
    const std::string u = user.string();
    const std::string namespacePids = d + "/namespace-pids.txt";
    // Notes the game's id in its namespace, waits for a temporary file beyond those already
    // there (a save under way), stops the game and kills it when that file is still there
    // (not yet renamed over big.txt); else lets it go on to its next save.
    const std::string killDuringASave =
        "temps() { ls -A '" + u + "' | grep -c '^\\.tmp-'; }\n"
        "child() { pgrep -P \"$1\" | head -n 1; }\n"
        "n=$(temps)\n"
        "waitfor 'a=$(child $pid) && b=$(child \"$a\") && game=$(child \"$b\") && [ -n \"$game\" ]'\n"
        "awk '/^NSpid:/ { print $NF }' /proc/$game/status >>'" + namespacePids + "'\n"
        "while waitfor '[ $(temps) -gt $n ]'; do\n"
        "  kill -STOP $game\n"
        "  [ $(temps) -gt $n ] && break\n"
        "  kill -CONT $game\n"
        "done\n"
        "kill -KILL $game\n";
    const std::string saveForever =
        "import ruv3\n"
        "files = ruv3.Application.GetInstance().GetFileSystem()\n"
        "big = u'x' * (20 << 20)\n"
        "while True:\n"
        "    files.writeUtf8String2UserFile(u'big.txt', False, big)\n";
    const std::string saveOnce =
        "import ruv3\n"
        "app = ruv3.Application.GetInstance()\n"
        "saved = app.GetFileSystem().writeUtf8String2UserFile(u'big.txt', False, u'saved')\n"
        "app.GetFileSystem().writeUtf8String2UserFile(u'saved.txt', False, u'%s' % saved)\n"
        "app.QuitAfterCycle()\n"
        "def postCycleCall():\n    pass\n";
    const char* players[] = {"notes.tmp-999999-0", "players.xml.tmp-5-0"};
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "saved inside the namespace" : "saved outside it");
        StartupScript(saveForever);
        launch = inNamespace;
        std::filesystem::remove(namespacePids);
        for (int run = 0; run < 2; ++run) Play(killDuringASave, false);
        // Every run had the same id.
        EXPECT_EQ(testkit::ReadFile(namespacePids), "2\n2\n");
        std::string leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(user)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".tmp-", 0) == 0) leftovers += name + " ";
        }
        EXPECT_EQ(Count(leftovers, ".tmp-"), 2u) << leftovers << Output();
        for (const char* name : players) dir.Write("home/Tarn/Tessmar5/" + std::string(name), "the player's own");
        const std::string aging = "touch -c -d '2 hours ago' '" + u + "'/.tmp-* '" + u + "'/*.tmp-*\n";
        // The last version's leftovers of earlier runs with that id, under every name its
        // first save would have tried: they go too, inside the namespace and outside it,
        // where a live process has that id.
        for (int n = 0; n < 16; ++n) dir.Write("home/Tarn/Tessmar5/.tmp-2-" + std::to_string(n), "old");
        StartupScript(saveOnce);
        std::filesystem::remove(user / "saved.txt");
        launch = inside ? inNamespace : "";
        EXPECT_EQ(Play("", false, aging), "0") << Output();
        EXPECT_EQ(UserFile("saved.txt"), "True") << Log();
        EXPECT_EQ(UserFile("big.txt"), "saved");
        for (const auto& entry : std::filesystem::directory_iterator(user))
            EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << entry.path();
        for (const char* name : players) EXPECT_EQ(UserFile(name), "the player's own") << name;
    }
}

// Content that ends the game with sys.exit, in a frame or while the start-up module is
// imported: the game quits through its shutdown, and a code other than 0 (a number, however
// large, or a message as Python gives it) is an error that the exit status says, as a
// launcher tells a failed start from a quit. A code that only its low bits tell from 0
// (2**32, -2**32, 2**64) is not taken for 0.
TEST_F(PlayerMachine, AScriptsSystemExitCodeIsTheGamesExitStatus) {
    const std::string inFrame = "def postCycleCall():\n    ";
    const std::string unreadable = "class Unreadable(SystemExit):\n    code = property(lambda self: 1 / 0)\n";
    const struct {
        std::string where;  // what comes before sys.exit(...)
        std::string code;
        const char* status;
        std::string logged;  // the code as the log line names it, when it is checked
    } cases[] = {
        {inFrame, "", "0", "None"},
        {inFrame, "0", "0", "0"},
        {inFrame, "3", "1", "3"},
        {inFrame, "'the data is missing'", "1", "'the data is missing'"},
        {inFrame, "2**32", "1", "4294967296"},
        {inFrame, "-2**32", "1", "-4294967296"},
        {inFrame, "2**64", "1", ""},
        {inFrame, "()", "1", "()"},  // as the interpreter reads it: the code is the tuple
        {unreadable + inFrame, "Unreadable(0)", "1", ""},
        {"", "0", "0", ""},
        {"", "2**32", "1", ""},
        {"", "-2**32", "1", ""},
        {"", "(0,)", "1", "(0,)"},
        {"", "'donn\u00e9es manquantes\\nfausse ligne'", "1", "'donn\u00e9es manquantes\\nfausse ligne'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.where.empty() ? "at import: sys.exit(" : "in a frame: sys.exit(") + c.code + ")");
        StartupScript("import sys\n" + c.where + "sys.exit(" + c.code + ")\n");
        ForgetLog();
        EXPECT_EQ(Play("", false), c.status) << Output();
        const std::string log = Log();
        EXPECT_GE(Count(log, "): the game quits after this cycle"), 1u) << log.substr(0, 4000);
        EXPECT_EQ(Count(log, "the game quits after this cycle, as failed") > 0, c.status == std::string("1"))
            << log.substr(0, 4000);
        if (!c.logged.empty()) {
            EXPECT_GE(Count(log, "script: SystemExit(" + c.logged + "): the game quits"), 1u) << log.substr(0, 4000);
        }
    }
}

// sys.exit where the game does not call the script, in a thread a script started (which
// it ends) or in a finaliser run at shutdown (which reports it and goes on), leaves the exit
// status as the game's own end made it: 0 after a quit, 1 after a frame's failing sys.exit.
TEST_F(PlayerMachine, SysExitInAScriptsOwnWorkerOrAFinaliserLeavesTheStatusAsItIs) {
    const std::string quit = "ruv3.Application.GetInstance().QuitAfterCycle()\ndef postCycleCall():\n    pass\n";
    auto finaliser = [](const char* code) {
        return std::string("class Finaliser:\n    def __del__(self):\n        sys.exit(") + code +
               ")\nkept = Finaliser()\n";
    };
    const struct {
        const char* what;
        std::string script;  // after `import sys, ruv3`
        const char* status;
        std::string output;  // on standard error
    } cases[] = {
        {"a worker's sys.exit(3), then a quit",
         "import threading\n"
         "def work():\n"
         "    ruv3.Application.GetInstance().GetFileSystem().writeUtf8String2UserFile(u'exited.txt', False, u'yes')\n"
         "    sys.exit(3)\n"
         "worker = threading.Thread(target=work)\n"
         "worker.start()\n"
         "worker.join()\n" + quit,
         "0", ""},
        {"a quit, then a finaliser's sys.exit(3)", finaliser("3") + quit, "0", "SystemExit: 3"},
        {"a frame's sys.exit(5), then a finaliser's sys.exit(0)",
         finaliser("0") + "def postCycleCall():\n    sys.exit(5)\n", "1", "SystemExit: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartupScript("import sys, ruv3\n" + c.script);
        ForgetLog();
        EXPECT_EQ(Play("", false), c.status) << Output();
        if (c.output.empty()) {
            EXPECT_EQ(UserFile("exited.txt"), "yes") << "the worker did not reach sys.exit";
        } else {
            const std::string output = Output();
            EXPECT_NE(output.find("Exception ignored in: <function Finaliser.__del__"), std::string::npos) << output;
            EXPECT_NE(output.find(c.output), std::string::npos) << output;
        }
    }
}

// Script errors raised every frame, one error or two taking turns, are each printed once
// and then counted: the log does not grow by a traceback a frame.
TEST_F(PlayerMachine, ErrorsEveryFrameArePrintedOnceThenCounted) {
    struct Case {
        const char* raise;                  // the end of postCycleCall
        std::vector<std::string> printed;   // once each
        std::vector<std::string> counted;
    } cases[] = {
        {"    raise RuntimeError('broken every frame')\n",
         {"RuntimeError: broken every frame"},
         {"the same error again (256 repeats): RuntimeError at File"}},
        {"    if frames[0] % 2:\n"
         "        raise RuntimeError('odd frame')\n"
         "    raise ValueError('even frame')\n",
         {"RuntimeError: odd frame", "ValueError: even frame"},
         {"the same error again (128 repeats): RuntimeError at File",
          "the same error again (128 repeats): ValueError at File"}},
    };
    for (const Case& c : cases) {
        StartupScript(std::string("import ruv3\n"
                                  "frames = [0]\n"
                                  "def postCycleCall():\n"
                                  "    frames[0] += 1\n"
                                  "    if frames[0] >= 300:\n"
                                  "        ruv3.Application.GetInstance().QuitAfterCycle()\n"
                                  "        return\n") +
                      c.raise);
        EXPECT_EQ(Play("", false), "0") << Output();
        const std::string log = Log();
        for (const std::string& line : c.printed) EXPECT_EQ(Count(log, line), 1u) << log.substr(0, 4000);
        for (const std::string& line : c.counted) EXPECT_NE(log.find(line), std::string::npos) << log.substr(0, 4000);
        EXPECT_LT(log.size(), 16000u) << log.substr(0, 4000);
    }
}

// The X server goes away under the running game (a desktop session that ends): the game
// ends at once with one log line and its files as they were, and the next start, on
// another X server, runs.
TEST_F(PlayerMachine, LosingTheXServerEndsTheGameAndTheNextStartRuns) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    ForgetLog();
    const std::string lost =
        Play(started + "kill -9 $xpid\nwaitfor '! kill -0 $pid 2>/dev/null'\n", true, PrivateServer("lost"));
    EXPECT_EQ(lost, "1") << Output();
    EXPECT_EQ(Count(Log(), "the connection to the X server was lost"), 1u) << Log();
    EXPECT_EQ(UserFile("options.cfg"), "[main]\nfullScreen=false\n");

    ForgetLog();
    EXPECT_EQ(Play(started + escape, true, PrivateServer("next")), "0") << Output();
    EXPECT_EQ(Count(Log(), "Only one game instance"), 0u) << Log();
}

// With no X server to open (none named, or one that is not there) the display fails as it
// says, on standard error where no box can be shown, and the game ends with the exit
// status of an error and frees its lock. A video driver the environment names is still
// used, even one that shows nothing.
TEST_F(PlayerMachine, WithoutADisplayTheGameSaysSoAndEnds) {
    for (const char* display : {"unset DISPLAY", "export DISPLAY=:65123"}) {
        EXPECT_EQ(Play("", false, std::string("unset WAYLAND_DISPLAY SDL_VIDEODRIVER; ") + display + "\n"), "1")
            << display << "\n" << Output();
        EXPECT_NE(Output().find("[error] error : 'display initialization failed'"), std::string::npos) << Output();
        EXPECT_NE(Log().find("exception: error : 'display initialization failed'"), std::string::npos) << Log();
    }
    ForgetLog();
    EXPECT_EQ(Play(started + escape), "0") << Output();

    ForgetLog();
    EXPECT_EQ(Play(started + "kill $pid\n", false, "unset DISPLAY WAYLAND_DISPLAY; export SDL_VIDEODRIVER=offscreen\n"),
              "0")
        << Output();
    EXPECT_EQ(Count(Log(), "display initialization failed"), 0u) << Log();
}

// Hundreds of keys, text among them, typed into the window after start-up, with the
// player's locale set or not, and with content that switches the process's locale to the
// player's at start (the usual idiom of scripts): the game takes them all, its content gets
// the typed text as typed (accented letters, dead keys and letters beyond Latin-1 included)
// and it quits cleanly.
// (xdotool reads its text in a UTF-8 locale of its own.)
TEST_F(PlayerMachine, KeysTypedIntoTheWindowAfterStartUpAreSafe) {
    // Content that keeps the characters it is given and writes them out on Escape; the
    // locale switch, when asked for, comes first, and what the script sees of its locale at
    // the end is written out too.
    const std::string recorder =
        "import ruv3\n"
        "typed = []\n"
        "class Recorder(ruv3.Item):\n"
        "    def __init__(self):\n"
        "        ruv3.Item.__init__(self)\n"
        "        self.pythonOverloads = True\n"
        "    def HandleEvent(self, treeState, event):\n"
        "        if event.type == ruv3.EventType.KeyChar:\n"
        "            typed.append(event.char)\n"
        "        elif event.type == ruv3.EventType.KeyDown and event.char == u'\\x1b':\n"
        "            app = ruv3.Application.GetInstance()\n"
        "            app.GetFileSystem().writeUtf8String2UserFile(u'typed.txt', False, u''.join(typed))\n"
        "            import locale\n"
        "            app.GetFileSystem().writeUtf8String2UserFile(u'locale.txt', False, u'%s %s' % (\n"
        "                locale.setlocale(locale.LC_CTYPE), locale.getlocale()[1]))\n"
        "            app.QuitAfterCycle()\n"
        "        return False\n"
        "root = ruv3.RootItem()\n"
        "root.AddItem(Recorder())\n"
        "ruv3.SetRootItem(root)\n"
        "def postCycleCall():\n    pass\n";
    const std::string alive = d + "/alive.txt";
    const std::string typing =
        started +
        "timeout 10 xdotool mousemove --window \"$wid\" 400 300 windowfocus --sync \"$wid\"\n"
        "for round in 1 2 3; do\n"
        "  LC_ALL=C.UTF-8 timeout 60 xdotool type --delay 2 'The quick brown fox jumps over the lazy dog 0123456789 ,.;[]-=/ Gr\u00fc\u00dfe \u00e0\u00e9\u00ee\u00f5 \u20ac\u0141\u0436'\n"
        "  timeout 60 xdotool key --delay 2 Return BackSpace Tab Left Right Up Down Home End shift+a ctrl+b space\n"
        "  timeout 60 xdotool key --delay 2 dead_acute e dead_diaeresis u dead_circumflex o space\n"
        "done\n"
        "if kill -0 $pid; then echo alive >'" + alive + "'; fi\n" + escape;
    // The accented letters get keys of their own on the test's own server: for a letter
    // the key map lacks, xdotool maps a spare key for a moment and maps it back, and a
    // window that reads the map after that moment sees another letter.
    RUV3_REQUIRE_PROGRAM("Xvfb");
    RUV3_REQUIRE_PROGRAM("xkbcomp");
    dir.Write("keys.xkb",
              "xkb_keymap {\n"
              "  xkb_keycodes { include \"evdev\" };\n"
              "  xkb_types { include \"complete\" };\n"
              "  xkb_compat { include \"complete\" };\n"
              "  xkb_symbols { include \"pc+us\"\n"
              "    key <FK13> { [ udiaeresis ] }; key <FK14> { [ ssharp ] }; key <FK15> { [ agrave ] };\n"
              "    key <FK16> { [ eacute ] }; key <FK17> { [ icircumflex ] }; key <FK18> { [ otilde ] };\n"
              "    key <FK19> { [ dead_acute ] }; key <FK20> { [ dead_diaeresis ] }; key <FK21> { [ dead_circumflex ] };\n"
              "    key <FK22> { [ EuroSign ] }; key <FK23> { [ Lstroke ] }; key <FK24> { [ Cyrillic_zhe ] };\n"
              "  };\n"
              "  xkb_geometry { include \"pc(pc105)\" };\n"
              "};\n");
    const std::string server = PrivateServer("keys") + "xkbcomp -w 0 '" + d + "/keys.xkb' \"$DISPLAY\" 2>/dev/null\n";
    // The script's switch, of every category or of the character type alone, comes first.
    const struct {
        const char* environment;
        const char* switchLocale;  // the category, or null
    } cases[] = {{"export LANG=C.UTF-8", nullptr},
                 {"unset LANG", nullptr},
                 {"export LANG=C.UTF-8", "LC_ALL"},
                 {"export LANG=C.UTF-8", "LC_CTYPE"}};
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.environment) + (c.switchLocale ? std::string(", the script sets ") + c.switchLocale : "");
        const std::string switchLocale =
            c.switchLocale ? std::string("import locale\nlocale.setlocale(locale.") + c.switchLocale + ", '')\n" : "";
        StartupScript("# -*- coding: utf-8 -*-\nimport ruv3\n" + switchLocale + recorder);
        std::filesystem::remove(alive);
        std::filesystem::remove(user / "typed.txt");
        ForgetLog();
        EXPECT_EQ(Play(typing, true, server + "unset LC_ALL LC_CTYPE LANGUAGE; " + c.environment + "\n"), "0")
            << what << "\n" << Output();
        EXPECT_EQ(Trimmed(testkit::ReadFile(alive)), "alive") << what;
        EXPECT_EQ(Count(Output(), "AddressSanitizer"), 0u) << Output();
        const std::string typed = UserFile("typed.txt");
        EXPECT_EQ(Count(typed, "The quick brown fox jumps over the lazy dog 0123456789 ,.;[]-=/ Gr\u00fc\u00dfe "
                               "\u00e0\u00e9\u00ee\u00f5 \u20ac\u0141\u0436"),
                  3u)
            << what << "\n" << typed;
        // The dead keys compose with the letters after them, as the system composes them.
        EXPECT_EQ(Count(typed, " \u00e9\u00fc\u00f4 "), 3u) << what << "\n" << typed;
        // At the end the script still sees the locale it set, or the C locale the game keeps.
        EXPECT_EQ(UserFile("locale.txt"), c.switchLocale ? "C.UTF-8 UTF-8" : "C None") << what;
    }
}

// Content that ignores Close: a first SIGTERM or SIGINT arrives as Close and the game runs
// on; a second one ends it through the normal shutdown (exit status 0).
TEST_F(PlayerMachine, ASecondStopSignalEndsAGameThatIgnoresClose) {
    StartupScript(
        "import ruv3\n"
        "CLOSE = 9\n"
        "def write(name, text):\n"
        "    ruv3.Application.GetInstance().GetFileSystem().writeUtf8String2UserFile(name, False, text)\n"
        "class Stubborn(ruv3.Item):\n"
        "    def __init__(self):\n"
        "        ruv3.Item.__init__(self)\n"
        "        self.pythonOverloads = True\n"
        "    def HandleEvent(self, treeState, event):\n"
        "        if event.type != CLOSE:\n"
        "            return False\n"
        "        closes[0] += 1\n"
        "        write(u'closes.txt', u'%d' % closes[0])\n"
        "        return True\n"
        "closes = [0]\n"
        "framesAfter = [0]\n"
        "root = ruv3.RootItem()\n"
        "root.AddItem(Stubborn())\n"
        "ruv3.SetRootItem(root)\n"
        "def postCycleCall():\n"
        "    if closes[0]:\n"
        "        framesAfter[0] += 1\n"
        "        if framesAfter[0] == 30:\n"
        "            write(u'ran-on.txt', u'yes')\n");
    const char* pairs[][2] = {{"TERM", "TERM"}, {"INT", "INT"}, {"TERM", "INT"}};
    for (const auto& signals : pairs) {
        std::filesystem::remove(user / "closes.txt");
        std::filesystem::remove(user / "ran-on.txt");
        ForgetLog();
        const std::string exitStatus =
            Play(started +
                 "waitfor 'game=$(pgrep -P $pid); [ -n \"$game\" ]'\n"
                 "kill -" + signals[0] + " $game\n"
                 "waitfor \"[ -s '" + (user / "ran-on.txt").string() + "' ]\"\n"
                 "kill -" + signals[1] + " $game\n");
        EXPECT_EQ(exitStatus, "0") << signals[0] << " then " << signals[1] << "\n" << Output();
        EXPECT_EQ(UserFile("ran-on.txt"), "yes");
        EXPECT_EQ(UserFile("closes.txt"), "1");
    }
}

// A repeated stop ends the game whatever its main thread is doing: a script that never
// returns (looping in the interpreter, waiting in C code, or holding the interpreter's lock
// in C code), a message box waiting for a click, an X server that froze. The first signal
// still arrives as Close (which nothing takes meanwhile); after the second the game has a
// few seconds to end by itself, then it ends on the spot with 128 + the signal's number and
// one log line, its options as they were, no temporary file left and no box left behind.
// (Its name keeps it out of the ThreadSanitizer run: that runtime holds a signal's handler
// back until the thread calls into the C library, which a script looping in the
// interpreter never does.)
TEST_F(PlayerMachine, ARepeatedStopEndsTheGameWhateverItIsBusyWith) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    RUV3_REQUIRE_PROGRAM("pgrep");
    RUV3_REQUIRE_PROGRAM("ps");
    const std::string hanging = (user / "hanging.txt").string();
    // Content whose first frame writes hanging.txt and then runs `hang` on the main thread.
    auto hangsInAFrame = [this](const std::string& hang) {
        return [this, hang] {
            StartupScript(
                "import re, threading, ruv3\n"
                "def postCycleCall():\n"
                "    ruv3.Application.GetInstance().GetFileSystem().writeUtf8String2UserFile(u'hanging.txt', False, "
                "u'yes')\n"
                "    " + hang + "\n");
        };
    };
    // The box: the X server's own where it has the fonts for one; else SDL asks zenity,
    // here a stand-in that notes its process and waits as a box waits for its click.
    const std::string boxPid = d + "/box.pid";
    dir.Write("bin/zenity", "#!/bin/sh\necho $$ >'" + boxPid + "'\nexec sleep 600\n");
    std::filesystem::permissions(dir.Path() / "bin/zenity", std::filesystem::perms::owner_all);
    const std::string boxUp =
        "waitfor \"[ -s '" + boxPid + "' ] || timeout 5 xdotool search --name '^Ruv3 Python$' >/dev/null\"\n";
    const std::string gone = " && echo gone >'" + d + "/box-gone.txt'";
    const std::string boxGone =
        "if [ -s '" + boxPid + "' ]; then box=$(cat '" + boxPid + "')\n"
        "  waitfor \"! ps -o stat= -p $box | grep -qv Z\"" + gone + "; kill $box 2>/dev/null\n"
        "else waitfor \"! timeout 5 xdotool search --name '^Ruv3 Python$' >/dev/null\"" + gone + "; fi\n";
    struct Case {
        const char* what;
        const char* signal;
        const char* status;
        std::function<void()> prepare;
        std::string before, ready, after;
    } cases[] = {
        {"an X server that froze", "TERM", "143", [] {}, PrivateServer("frozen"), started + "kill -STOP $xpid\n",
         "kill -CONT $xpid\n"},
        {"a script that never returns", "INT", "130",
         [&] {
             StartupScript(
                 "import ruv3\n"
                 "ruv3.Application.GetInstance().GetFileSystem().writeUtf8String2UserFile(u'hanging.txt', False, u'yes')\n"
                 "while True:\n"
                 "    pass\n");
         },
         "", "waitfor \"[ -s '" + hanging + "' ]\"\n", ""},
        {"a script waiting in C code", "TERM", "143", hangsInAFrame("threading.Event().wait()"), "",
         "waitfor \"[ -s '" + hanging + "' ]\"\n", ""},
        {"a script holding the interpreter's lock in C code", "INT", "130",
         hangsInAFrame("re.match(r'(a+)+$', 'a' * 64 + 'b')"), "", "waitfor \"[ -s '" + hanging + "' ]\"\n", ""},
        {"a message box waiting for a click", "TERM", "143", hangsInAFrame("ruv3.messageBoxAssert(u'waiting')"),
         "unset CI RUV3_NO_MESSAGE_BOX\nexport PATH='" + d + "/bin':\"$PATH\"\n", boxUp, boxGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        ForgetLog();
        std::filesystem::remove(hanging);
        std::filesystem::remove(boxPid);
        const std::string kill = std::string("kill -") + c.signal + " $game\n";
        const std::string exitStatus =
            Play(c.ready +
                     "waitfor 'game=$(pgrep -P $pid); [ -n \"$game\" ]'\n" + kill +
                     // The first one was taken (signals of a kind still pending would merge).
                     "waitfor \"grep -q '^ShdPnd:[[:space:]]*0*$' /proc/$game/status\"\n" + kill +
                     "waitfor '! kill -0 $game 2>/dev/null'\n" + c.after,
                 false, c.before);
        EXPECT_EQ(exitStatus, c.status) << Output();
        EXPECT_EQ(Count(Log(), std::string("stop: the game did not end within 5 s of a second stop signal; the game "
                                           "ends now with exit status ") +
                                   c.status),
                  1u)
            << Log();
        EXPECT_EQ(UserFile("options.cfg"), "[main]\nfullScreen=false\n");
        for (const auto& entry : std::filesystem::directory_iterator(user))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        if (c.after == boxGone) {
            EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "box-gone.txt")), "gone") << "the box outlived the game";
        }
    }
}

// Standard error piped into a program that ended (`tessmar 2>&1 | head -c 1`, a closed
// terminal): later log lines fail to reach it and the game runs on. A Close handler that
// logs before it saves still saves, and the game quits with exit status 0.
TEST_F(PlayerMachine, StandardErrorsReaderGoingAwayDoesNotEndTheGame) {
    StartupScript(
        "import ruv3\n"
        "CLOSE = 9\n"
        "class Closer(ruv3.Item):\n"
        "    def __init__(self):\n"
        "        ruv3.Item.__init__(self)\n"
        "        self.pythonOverloads = True\n"
        "    def HandleEvent(self, treeState, event):\n"
        "        if event.type != CLOSE:\n"
        "            return False\n"
        "        print('closing: the game is saved')\n"
        "        app = ruv3.Application.GetInstance()\n"
        "        app.GetFileSystem().writeUtf8String2UserFile(u'saved.txt', False, u'saved')\n"
        "        app.QuitAfterCycle()\n"
        "        return True\n"
        "root = ruv3.RootItem()\n"
        "root.AddItem(Closer())\n"
        "ruv3.SetRootItem(root)\n"
        "def postCycleCall():\n    pass\n");
    const std::string status = d + "/status.txt";
    // The reader takes one byte and ends; $pid is the game's timeout.
    launch = "( timeout -k 10 120 '" TESSMAR_EXE "' 2>&1 & echo $! >'" + d + "/pid.txt'; wait $!; echo $? >'" + status +
             "' ) | head -c 1 >'" + d + "/out.txt' &\n"
             "waitfor \"[ -s '" + d + "/pid.txt' ]\"\npid=$(cat '" + d + "/pid.txt')\n";
    Play("waitfor \"[ -s '" + d + "/out.txt' ]\"\n"
         "waitfor \"grep -q 'completed TM5Game::loadingThread' '" + logFile + "' 2>/dev/null || [ -s '" + status + "' ]\"\n"
         "game=$(pgrep -P $pid) && kill -TERM $game\n"
         "waitfor \"[ -s '" + status + "' ]\"\n",
         false);
    EXPECT_EQ(Trimmed(testkit::ReadFile(status)), "0");
    EXPECT_EQ(UserFile("saved.txt"), "saved");
    EXPECT_EQ(Count(Log(), "closing: the game is saved"), 1u) << Log();
}

// Started with its standard streams closed (`tessmar <&- >&- 2>&-`, a launcher that closes
// them), the game runs and quits as usual, and what it prints on standard error goes
// nowhere: not into the files it opens next (its single-instance lock, its archive, its log).
TEST_F(PlayerMachine, StandardStreamsClosedAtTheStartTakeNoFileOfTheGame) {
    const std::string lock = dataHome + "/Tessmar5.lock";
    for (const char* closed : {"2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closed);
        ForgetLog();
        std::filesystem::remove(lock);
        launch = std::string("timeout -k 10 120 '" TESSMAR_EXE "' ") + closed + " & pid=$!\n";
        EXPECT_EQ(Play(started + escape), "0");
        EXPECT_EQ(testkit::ReadFile(lock), "");
        const std::string log = Log();
        EXPECT_EQ(Count(log, "CreateDevice succeeded"), 1u) << log.substr(0, 2000);
    }
}

// An X server that never answers (stopped, or a socket nobody serves): the start ends by
// itself within its bound, says so (in the log and on standard error: a box would wait for
// the same server) and ends with the exit status of an error, freeing the single-instance
// lock; the next start, on a working display, runs.
TEST_F(PlayerMachine, ADisplayThatNeverAnswersEndsTheStartWithAMessage) {
    SilentDisplay silent;
    ASSERT_GE(silent.Number(), 0) << "no free display number for the silent listener";
    ForgetLog();
    EXPECT_EQ(Play("", false,
                   "unset WAYLAND_DISPLAY SDL_VIDEODRIVER CI RUV3_NO_MESSAGE_BOX\nexport DISPLAY=:" +
                       std::to_string(silent.Number()) + "\n"),
              "1")
        << Output();
    EXPECT_EQ(Count(Log(), displayBoundPassed), 1u) << Log();
    EXPECT_EQ(Count(Output(), displayBoundPassed), 1u) << Output();

    ForgetLog();
    EXPECT_EQ(Play(started + escape), "0") << Output();
    EXPECT_EQ(Count(Log(), "Only one game instance"), 0u) << Log();
}

// A message box the running game asks for, on a display that passes the game's own
// connections on and holds every later one: the box's connection would wait for ever, so
// the box is left out after its probe (its text goes to standard error and the log), and
// the game runs on: its window still takes keys, and Escape quits it. (The probe connects
// on a thread of its own, sharing nothing the game's own connection waits for.)
TEST_F(PlayerMachine, AMessageBoxOnAServerThatHoldsItsConnectionIsLeftOutAndTheGameRunsOn) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    const std::string server = OwnServer();
    ASSERT_FALSE(server.empty()) << "the test's own X server did not start";
    using Serve = PartlyAnsweringDisplay::Serve;
    PartlyAnsweringDisplay display({Serve::PassOn, Serve::PassOn}, Serve::Hold, server);
    ASSERT_GE(display.Number(), 0) << "no free display number for the proxy";
    const std::string boxed = d + "/boxed.txt";
    StartupScript("import ruv3\n"
                  "frames = [0]\n"
                  "def postCycleCall():\n"
                  "    frames[0] += 1\n"
                  "    if frames[0] == 30:\n"
                  "        ruv3.messageBoxAssert(u'a box nobody sees')\n"
                  "        open('" + boxed + "', 'w').close()\n");
    ForgetLog();
    // The game on the proxy; xdotool straight on the server behind it.
    launch = "DISPLAY=:" + std::to_string(display.Number()) + " timeout -k 10 120 '" TESSMAR_EXE "' >'" + d +
             "/out.txt' 2>&1 & pid=$!\n";
    const std::string status = Play("waitfor \"[ -e '" + boxed + "' ]\"\n" + escape, true,
                                    "unset CI RUV3_NO_MESSAGE_BOX\nexport DISPLAY=:" +
                                        server.substr(server.rfind('X') + 1) + "\n");
    EXPECT_EQ(status, "0") << Output();
    EXPECT_EQ(Count(Log(), boxServerSilent), 1u) << Log();
    EXPECT_EQ(Count(Output(), "a box nobody sees"), 1u) << Output();
}

// A display whose X server does not answer, answers only some connections or stops
// answering part of the way (a stopped server; a proxy that passes only the first
// connection on; a listener that closes, garbles or half-answers them; a slow link that
// falls silent after the setup, mid-way through the window's own connection while the
// others are answered, or on the next connection while the window's is idle; a silent
// server beside a session bus that never answers, which is left out first): the start
// ends by its bound all the same, says why on standard error and in the log, and ends with
// the exit status of an error, its single-instance lock freed. A start made meanwhile on a
// working display (a second click on the game) does not report a hand-over to a game that
// never shows: it waits, and once the first start has ended it runs the game itself. (The
// cases and that start run side by side: the bound is waited out once.)
TEST_F(PlayerMachine, ADisplayThatDoesNotAnswerEndsTheStartInTimeAndAStartMeanwhileRunsTheGame) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    RUV3_REQUIRE_PROGRAM("flock");
    const std::string server = OwnServer();
    ASSERT_FALSE(server.empty()) << "the test's own X server did not start";
    using Serve = PartlyAnsweringDisplay::Serve;
    const std::string& bound = displayBoundPassed;
    SilentBus silentBus(d + "/silent-bus.sock");
    ASSERT_FALSE(silentBus.Address().empty());
    const std::string box = "[error] error : 'display initialization failed'";
    const std::string failed = "exception: error : 'display initialization failed'";
    const struct {
        const char* what;
        std::vector<Serve> serve;
        Serve rest;
        std::string output, log;  // a line on standard error, and in the log
        bool withoutData = false;  // started in a folder without the game's data
        double delay = 0;  // how late the real server's answers come, in seconds
        std::string environment = {};  // shell assignments for the start
    } cases[] = {
        {"holds every connection unanswered", {}, Serve::Hold, bound, bound},
        // The bus is left out first; then the X server's silence ends the start as before.
        {"holds every connection unanswered, and the session bus never answers either", {}, Serve::Hold, bound,
         bound, false, 0, "DBUS_SESSION_BUS_ADDRESS='" + silentBus.Address() + "' "},
        {"passes the first connection on to a real X server, holds every later one", {Serve::PassOn}, Serve::Hold,
         bound, bound},
        {"half-answers every connection", {}, Serve::HalfReply, bound, bound},
        // SDL's own first connection fails at once: the start fails as without a display,
        // and says so on standard error, not in a box on the same server.
        {"closes the first connection, holds every later one", {Serve::Close}, Serve::Hold, box, failed},
        {"garbles the first connection, half-answers every later one", {Serve::Garbage}, Serve::HalfReply, box,
         failed},
        // SDL's own two connections pass and the window comes up; then the start fails
        // (no data) and its error box would open a connection of its own, which is held: it
        // is not shown, and the start ends all the same.
        {"passes the first two connections on, holds every later one; the error comes after the window is up",
         {Serve::PassOn, Serve::PassOn},
         Serve::Hold,
         "[error] error : 'no start-up script",
         boxServerSilent,
         true},
        // Each answer 150 ms late, and then none: the start's wait has no end.
        {"answers late, and nothing after the setup replies", {}, Serve::SilentAfterSetup, bound, bound, false, 0.15},
        {"answers late, and nothing more on the window's connection mid-way while every other one is answered",
         {Serve::SilentMidWay}, Serve::PassOn, bound, bound, false, 0.15},
        {"answers the window's connection late, and nothing after the setup reply on the next one",
         {Serve::PassOn}, Serve::SilentAfterSetup, bound, bound, false, 0.15},
    };
    // The first case plays in the fixture's own user folder (where the start made meanwhile
    // plays too), the others in folders of their own.
    auto home = [&](size_t i) { return i == 0 ? dataHome : d + "/case" + std::to_string(i); };
    std::vector<std::unique_ptr<PartlyAnsweringDisplay>> displays;
    std::string script =
        "cd '" + run.string() + "' && export XDG_RUNTIME_DIR='" + d + "/runtime' LSAN_OPTIONS=suppressions='" +
        GAME_LSAN_SUPPRESSIONS + "'\nunset WAYLAND_DISPLAY SDL_VIDEODRIVER CI RUV3_NO_MESSAGE_BOX\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        displays.push_back(
            std::make_unique<PartlyAnsweringDisplay>(cases[i].serve, cases[i].rest, server, cases[i].delay));
        ASSERT_GE(displays.back()->Number(), 0) << "no free display number for " << cases[i].what;
        if (i > 0) dir.Write("case" + std::to_string(i) + "/Tarn/Tessmar5/options.cfg", "[main]\nfullScreen=false\n");
        const std::string h = home(i);
        if (cases[i].withoutData) std::filesystem::create_directories(h + "/bare");
        script += std::string("( ") + (cases[i].withoutData ? "cd '" + h + "/bare' && " : "") + "export " +
                  cases[i].environment + "DISPLAY=:" + std::to_string(displays.back()->Number()) + " XDG_DATA_HOME='" + h +
                  "'; started=$(date +%s); timeout -k 5 90 '" TESSMAR_EXE "' >'" + h + "/out.txt' 2>&1; echo $? >'" +
                  h + "/exit.tmp'; echo $(( $(date +%s) - started )) >'" + h + "/seconds.txt'; mv '" + h +
                  "/exit.tmp' '" + h + "/exit.txt' ) &\n";
    }
    ForgetLog();
    testkit::RunCommand("sh '" + dir.Write("hostile.sh", script).string() + "'");

    // Meanwhile a start on the working display, once the first case's start holds the lock
    // (its log is open).
    const std::string firstExit = home(0) + "/exit.txt";
    launch = "waitfor \"[ -e '" + logFile + "' ]\"\n"
             "timeout -k 10 120 '" TESSMAR_EXE "' >'" + d + "/out.txt' 2>&1 & pid=$!\n";
    const std::string meanwhile =
        Play("if [ -s '" + firstExit + "' ]; then echo yes >'" + d + "/first-had-ended.txt'; fi\n" + started + escape);
    EXPECT_EQ(meanwhile, "0") << Output();
    EXPECT_EQ(Count(Output(), "this start runs the game"), 1u) << Output();
    EXPECT_EQ(Count(Output(), "Only one game instance"), 0u) << Output();
    EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "first-had-ended.txt")), "yes")
        << "the window showed while the first start held the lock";
    EXPECT_EQ(Count(Log(), "CreateDevice succeeded"), 1u) << Log();

    // Each start ends within its own run's time limit (90 s), if not by its bound.
    testkit::WaitUntil(
        [&] {
            for (size_t i = 0; i < std::size(cases); ++i)
                if (!std::filesystem::exists(home(i) + "/exit.txt")) return false;
            return true;
        },
        90);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::filesystem::path h = home(i);
        const std::string output = testkit::ReadFile(h / "out.txt");
        EXPECT_EQ(Trimmed(testkit::ReadFile(h / "exit.txt")), "1")
            << "after " << Trimmed(testkit::ReadFile(h / "seconds.txt")) << " s\n" << output;
        std::printf("[ figure   ] %s: ended after %s s\n", cases[i].what,
                    Trimmed(testkit::ReadFile(h / "seconds.txt")).c_str());
        EXPECT_EQ(Count(output, cases[i].output), 1u) << output;
        // The start made meanwhile has replaced the first case's log by its own.
        if (i > 0) {
            const std::string log = testkit::ReadFile(h / "Tarn/Tessmar5/log.txt");
            EXPECT_EQ(Count(log, cases[i].log), 1u) << log;
        }
        // Nothing holds the lock any more (a box's process, say).
        EXPECT_EQ(testkit::RunCommand("flock -n '" + (h / "Tessmar5.lock").string() + "' true"), 0);
    }
}

// A display whose every answer comes 150 ms late, as over a slow link (a remote desktop
// session across a wide-area network): its hundred-odd round trips make the start take
// longer than the X server may leave the game without an answer, and the game comes up all
// the same, runs, and quits with exit status 0.
TEST_F(PlayerMachine, ADisplayThatAnswersSlowlyBringsTheGameUp) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    const std::string server = OwnServer();
    ASSERT_FALSE(server.empty()) << "the test's own X server did not start";
    PartlyAnsweringDisplay display({}, PartlyAnsweringDisplay::Serve::PassOn, server, 0.15);
    ASSERT_GE(display.Number(), 0) << "no free display number for the proxy";
    ForgetLog();
    // The game on the proxy; xdotool straight on the server behind it.
    launch = "began=$(date +%s)\nDISPLAY=:" + std::to_string(display.Number()) + " timeout -k 10 180 '" TESSMAR_EXE
             "' >'" + d + "/out.txt' 2>&1 & pid=$!\n";
    const std::string seconds = d + "/seconds.txt";
    const std::string status = Play("echo $(( $(date +%s) - began )) >'" + seconds + "'\n" + started + escape, true,
                                    "export DISPLAY=:" + server.substr(server.rfind('X') + 1) + "\n");
    EXPECT_EQ(status, "0") << Output();
    EXPECT_EQ(Count(Log(), "CreateDevice succeeded"), 1u) << Log();
    EXPECT_EQ(Count(Log(), "Display - "), 0u) << Log();
    // Else the case shows nothing: a bound on the whole start would have let it through.
    EXPECT_GT(std::atoi(testkit::ReadFile(seconds).c_str()), pf::kDisplayAnswerSeconds)
        << "seconds until the window was up";
}

// A message bus that does not answer (its daemon stopped, or a stale address on a socket
// that takes connections and never answers), as the session bus or as the system bus: the
// game leaves it out after a second, says so once, and plays: its window comes up well
// before the display's bound on silence would have ended the start, and Escape quits it with
// exit status 0. A bus that answers is used as before: the game holds a connection on it
// while it runs (and on the system bus only along with the session bus).
TEST_F(PlayerMachine, AMessageBusThatDoesNotAnswerIsLeftOutAndTheGamePlays) {
    RUV3_REQUIRE_PROGRAM("dbus-daemon");
    RUV3_REQUIRE_PROGRAM("dbus-send");
    RUV3_REQUIRE_PROGRAM("setpriv");
    RUV3_REQUIRE_PROGRAM("pgrep");
    OwnBus session(dir.Path(), "session"), system(dir.Path(), "system"), stopped(dir.Path(), "stopped");
    SilentBus silent(d + "/silent.sock"), full(d + "/full.sock", true);
    ASSERT_FALSE(session.Address().empty() || system.Address().empty() || stopped.Address().empty())
        << "a test bus did not start";
    ASSERT_FALSE(silent.Address().empty() || full.Address().empty());
    // Whether the game is asked whether it is on the bus at `address`: only a bus that answers can tell.
    const auto answers = [&](const std::string& address) {
        return address == session.Address() || address == system.Address();
    };
    stopped.Stop();
    const struct {
        const char* what;
        std::string session, system;
        const char* leftOut;  // the bus the log names as not answering, or null
        bool onSession, onSystem;  // whether the game is on those buses (asked only of those that answer)
    } cases[] = {
        {"the session bus's daemon is stopped", stopped.Address(), system.Address(), "session", false, false},
        {"the session bus never answers", silent.Address(), system.Address(), "session", false, false},
        {"the session bus takes no more connections", full.Address(), system.Address(), "session", false, false},
        {"the system bus never answers", session.Address(), silent.Address(), "system", true, false},
        {"both buses answer", session.Address(), system.Address(), nullptr, true, true},
    };
    // Whether the game ($game) holds a connection on the bus at $1.
    const std::string onBus =
        "onbus() {\n"
        "  ask() { timeout 10 dbus-send --bus=\"$1\" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.$2; }\n"
        "  for name in $(ask \"$1\" ListNames | grep -o '\":[0-9.]*\"' | tr -d '\"'); do\n"
        "    ask \"$1\" \"GetConnectionUnixProcessID string:$name\" | grep -q \"uint32 $game$\" && return 0\n"
        "  done\n"
        "  return 1\n"
        "}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetLog();
        std::string asks;
        for (const auto& [address, name] : {std::pair{c.session, "session"}, std::pair{c.system, "system"}}) {
            const std::string file = d + "/on-" + name + ".txt";
            std::filesystem::remove(file);
            if (answers(address))
                asks += "if onbus '" + address + "'; then echo yes; else echo no; fi >'" + file + "'\n";
        }
        const std::string status =
            Play("echo $(( ($(date +%s%N) - began) / 1000000 )) >'" + d + "/up-ms.txt'\n" + started +
                     "waitfor 'game=$(pgrep -P $pid); [ -n \"$game\" ]'\n" + onBus + asks + escape,
                 true,
                 "export DBUS_SESSION_BUS_ADDRESS='" + c.session + "' DBUS_SYSTEM_BUS_ADDRESS='" + c.system +
                     "'\nbegan=$(date +%s%N)\n");
        EXPECT_EQ(status, "0") << Output();
        const std::string log = Log();
        const int upMs = std::atoi(testkit::ReadFile(d + "/up-ms.txt").c_str());
        EXPECT_GT(upMs, 0);
        EXPECT_LT(upMs, pf::kDisplayAnswerSeconds * 1000) << "ms until the window was up";
        std::printf("[ figure   ] %s: the window up after %d ms\n", c.what, upMs);
        EXPECT_EQ(Count(log, "MessageBuses - "), c.leftOut ? 1u : 0u) << log.substr(0, 4000);
        if (c.leftOut) {
            const std::string& address = std::string(c.leftOut) == "session" ? c.session : c.system;
            EXPECT_EQ(Count(log, "MessageBuses - the " + std::string(c.leftOut) + " bus ('" + address +
                                     "') did not answer within " + std::to_string(pf::kBusAnswerMs) +
                                     " ms: the game runs without it ("),
                      1u)
                << log.substr(0, 4000);
        }
        EXPECT_EQ(Count(log, "Display - "), 0u) << log.substr(0, 4000);
        if (answers(c.session)) {
            EXPECT_EQ(Trimmed(testkit::ReadFile(d + "/on-session.txt")), c.onSession ? "yes" : "no");
        }
        if (answers(c.system)) {
            EXPECT_EQ(Trimmed(testkit::ReadFile(d + "/on-system.txt")), c.onSystem ? "yes" : "no");
        }
    }
}

// A font read that takes 12 s while the window comes up (a slow disk: the open of the
// overlay's face delayed by a preloaded shim) is no silence of the X server: the start waits
// for it, and the game comes up and plays instead of ending after 10 s with a line that
// blames the X server.
TEST_F(PlayerMachine, ASlowFontReadWhileTheWindowComesUpDoesNotEndTheStart) {
    ForgetLog();
    launch = "began=$(date +%s)\n"
             "LD_PRELOAD='" SLOW_OPEN_SHIM "' SLOW_OPEN_SUFFIX=/DejaVuSans.ttf SLOW_OPEN_SECONDS=12 "
             "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" timeout -k 10 120 '" TESSMAR_EXE "' >'" +
             d + "/out.txt' 2>&1 & pid=$!\n";
    const std::string seconds = d + "/seconds.txt";
    EXPECT_EQ(Play("echo $(( $(date +%s) - began )) >'" + seconds + "'\n" + started + escape), "0") << Output();
    EXPECT_EQ(Count(Log(), "CreateDevice succeeded"), 1u) << Log();
    EXPECT_EQ(Count(Log(), "Display - "), 0u) << Log();
    // Else the case shows nothing: the read did not outlast the bound on silence.
    EXPECT_GT(std::atoi(testkit::ReadFile(seconds).c_str()), pf::kDisplayAnswerSeconds)
        << "seconds until the window was up";
}

// A second start hands over to a game that runs, as before: it ends with exit status 0 and
// the game comes to the front, over a window that covered it. A second start made while
// the first is still starting hands over once its window is up. One made while the game's
// frames stall (a script busy in a frame; a message box up) hands over at once, and the
// game comes to the front once its frames run again. The user folder lies deep enough that
// the path of the socket beside the lock is longer than a socket's address takes.
TEST_F(PlayerMachine, ASecondStartHandsOverToTheRunningGameAndRaisesIt) {
    RUV3_REQUIRE_PROGRAM("display");
    RUV3_REQUIRE_PROGRAM("import");
    const std::string deep = d + "/" + std::string(50, 'u') + "/" + std::string(50, 'v');
    std::filesystem::create_directories(deep);
    std::filesystem::rename(d + "/home", deep + "/home");
    std::filesystem::create_directory_symlink(deep + "/home", d + "/home");
    dataHome = deep + "/home";
    ASSERT_GT(dataHome.size() + std::strlen("/Tessmar5.sock"), 108u);
    // A frame stalls while the file "stall" is there, until "resume" is (a minute at most).
    StartupScript(
        "import os, time, ruv3\n"
        "class Stage(ruv3.Item):\n"
        "    def __init__(self):\n"
        "        ruv3.Item.__init__(self)\n"
        "        self.pythonOverloads = True\n"
        "    def HandleEvent(self, treeState, event):\n"
        "        if event.type == 2 and event.GetInt(3) == 27:\n"
        "            ruv3.Application.GetInstance().QuitAfterCycle()\n"
        "            return True\n"
        "        return False\n"
        "root = ruv3.RootItem()\n"
        "root.AddItem(Stage())\n"
        "ruv3.SetRootItem(root)\n"
        "def postCycleCall():\n"
        "    if not os.path.exists('" + d + "/stall'):\n"
        "        return\n"
        "    os.remove('" + d + "/stall')\n"
        "    open('" + d + "/stalled', 'w').close()\n"
        "    end = time.time() + 60\n"
        "    while not os.path.exists('" + d + "/resume') and time.time() < end:\n"
        "        time.sleep(0.05)\n");
    ForgetLog();
    const std::string second = "timeout -k 10 120 '" TESSMAR_EXE "'";
    launch = "timeout -k 10 120 '" TESSMAR_EXE "' >'" + d + "/out.txt' 2>&1 & pid=$!\n"
             "waitfor \"[ -e '" + logFile + "' ]\"\n" +
             second + " >'" + d + "/second.txt' 2>&1; echo $? >'" + d + "/second-exit.txt'\n"
             "grep -c 'CreateDevice succeeded' '" + logFile + "' >'" + d + "/up-at-hand-over.txt'\n";
    // Red over the whole screen, until the game comes in front of it.
    const std::string commands =
        started +
        "eval $(timeout 10 xdotool getwindowgeometry --shell \"$wid\")\n"
        "covered() { import -window root -crop 1x1+$((X + 5))+$((Y + 5)) -depth 8 txt:- 2>/dev/null | grep -q '#FF0000'; }\n"
        "display -geometry 1280x1024+0+0 -size 1280x1024 xc:red & cover=$!\n"
        "waitfor covered && echo yes >'" + d + "/covered.txt'\n"
        "touch '" + d + "/stall'\n"
        "waitfor \"[ -e '" + d + "/stalled' ]\"\n" +
        second + " >'" + d + "/third.txt' 2>&1; echo $? >'" + d + "/third-exit.txt'\n"
        "covered && echo yes >'" + d + "/covered-while-stalled.txt'\n"
        "touch '" + d + "/resume'\n"
        "waitfor '! covered' && echo yes >'" + d + "/raised.txt'\n"
        "kill $cover\n" + escape;
    EXPECT_EQ(Play(commands), "0") << Output();
    for (const char* start : {"second", "third"}) {
        SCOPED_TRACE(start);
        const std::string output = testkit::ReadFile(dir.Path() / (std::string(start) + ".txt"));
        EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / (std::string(start) + "-exit.txt"))), "0") << output;
        EXPECT_EQ(Count(output, "exception: quit : 'Only one game instance can be launched at the same time!'"), 1u)
            << output;
        EXPECT_EQ(Count(output, "SingleInstance - "), 0u) << output;
    }
    EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "up-at-hand-over.txt")), "1")
        << "the second start handed over before the game's window was up";
    EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "covered.txt")), "yes");
    EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "covered-while-stalled.txt")), "yes")
        << "the game came to the front while its frames stalled";
    EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "raised.txt")), "yes");
}

// A process that holds the lock and takes requests without answering them (an older
// version of the game, another program on the socket): a second start asks it once, hands
// over to it (exit status 0) with one line saying so, and does not ask again. (The cases
// run side by side.)
TEST_F(PlayerMachine, ASecondStartAsksAHolderThatDoesNotAnswerOnceAndHandsOver) {
    RUV3_REQUIRE_PROGRAM("python3.11");
    // <lock> <socket> <how> <count file>: holds the lock, listens beside it, takes each
    // request and serves it as <how> says, counting them, for up to a minute.
    const std::filesystem::path holder = dir.Write(
        "holder.py",
        "import fcntl, os, socket, sys\n"
        "lock_path, socket_path, how, count_path = sys.argv[1:5]\n"
        "lock = open(lock_path, 'w')\n"
        "fcntl.flock(lock, fcntl.LOCK_EX)\n"
        "listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
        "listener.bind(socket_path)\n"
        "os.chmod(socket_path, 0o600)\n"
        "listener.listen(4)\n"
        "listener.settimeout(60)\n"
        "open(count_path + '.ready', 'w').close()\n"
        "taken = 0\n"
        "while True:\n"
        "    try:\n"
        "        caller, _ = listener.accept()\n"
        "    except socket.timeout:\n"
        "        break\n"
        "    taken += 1\n"
        "    with open(count_path, 'w') as count:\n"
        "        count.write(str(taken))\n"
        "    try:\n"
        "        if how == 'read':\n"
        "            caller.recv(64)\n"
        "        elif how == 'answer':\n"
        "            caller.sendall(b'runningX\\n')\n"
        "    except OSError:\n"
        "        pass\n"
        "    caller.close()\n");
    const struct {
        const char* what;
        const char* how;
    } cases[] = {
        {"closes each request unanswered", "close"},
        {"reads each request, then closes it", "read"},
        {"answers something else", "answer"},
    };
    std::string script = "waitfor() { i=0; while ! eval \"$1\"; do i=$((i+1)); [ $i -gt 600 ] && return 1; sleep 0.1; "
                         "done; }\ncd '" + run.string() + "' && export XDG_RUNTIME_DIR='" + d +
                         "/runtime' LSAN_OPTIONS=suppressions='" GAME_LSAN_SUPPRESSIONS "'\nholders=; starts=\n";
    auto home = [&](size_t i) { return d + "/holder" + std::to_string(i); };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string h = home(i);
        std::filesystem::create_directories(h);
        script += "python3.11 '" + holder.string() + "' '" + h + "/Tessmar5.lock' '" + h + "/Tessmar5.sock' " +
                  cases[i].how + " '" + h + "/taken.txt' & holders=\"$holders $!\"\n"
                  "waitfor \"[ -e '" + h + "/taken.txt.ready' ]\"\n"
                  "( XDG_DATA_HOME='" + h + "' timeout -k 5 60 '" TESSMAR_EXE "' >'" + h +
                  "/out.txt' 2>&1; echo $? >'" + h + "/exit.txt' ) & starts=\"$starts $!\"\n";
    }
    script += "wait $starts\nkill $holders\n";
    testkit::RunCommand("sh '" + dir.Write("holders.sh", script).string() + "'");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string output = testkit::ReadFile(home(i) + "/out.txt");
        EXPECT_EQ(Trimmed(testkit::ReadFile(home(i) + "/exit.txt")), "0") << output;
        EXPECT_EQ(Count(output, "exception: quit : 'Only one game instance can be launched at the same time!'"), 1u)
            << output;
        EXPECT_EQ(Count(output, "took the request without answering"), 1u) << output;
        EXPECT_EQ(Trimmed(testkit::ReadFile(home(i) + "/taken.txt")), "1") << "requests taken";
    }
}

// A game that holds the lock and is stopped (SIGSTOP), its X server with it: second starts
// made meanwhile all end alike, however many there are: with a message and exit status 1
// once the hand-over's bound has passed. The message shows on standard error, not in a box
// (the X server does not answer the box's connection), and nothing waits for ever.
TEST_F(PlayerMachine, SecondStartsOnAStoppedGameAllEndWithAMessage) {
    RUV3_REQUIRE_PROGRAM("Xvfb");
    const int starts = 8;
    std::string commands = started +
                           "game=$(pgrep -P $pid)\n"
                           "kill -STOP $game $xpid\n"
                           "unset CI RUV3_NO_MESSAGE_BOX\n"
                           "starts=\n";
    for (int i = 0; i < starts; ++i) {
        const std::string out = d + "/start" + std::to_string(i);
        commands += "( timeout -k 5 90 '" TESSMAR_EXE "' >'" + out + ".txt' 2>&1; echo $? >'" + out +
                    "-exit.txt' ) & starts=\"$starts $!\"\n";
    }
    commands += "wait $starts\nkill -CONT $xpid $game\n" + escape;
    ForgetLog();
    EXPECT_EQ(Play(commands, true, PrivateServer("stopped")), "0") << Output();
    for (int i = 0; i < starts; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        const std::string out = d + "/start" + std::to_string(i);
        const std::string output = testkit::ReadFile(out + ".txt");
        EXPECT_EQ(Trimmed(testkit::ReadFile(out + "-exit.txt")), "1") << output;
        EXPECT_EQ(Count(output, "[error] error : 'Another start of the game holds its lock but did not answer within "
                                "20 s (it is still starting, or stopped); try again once its window shows'"),
                  1u)
            << output;
        EXPECT_EQ(Count(output, boxServerSilent), 1u) << output;
    }
}
