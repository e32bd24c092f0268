#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppFakes.h"
#include "common/TestSupport.h"
#include "shell/app/Application.h"
#include "shell/foundation/Log.h"
#include "shell/platform/MessageQueue.h"
#include "shell/platform/NativeWindow.h"
#include "shell/platform/SingleInstance.h"
#include "shell/threads/Clock.h"

namespace {

const char* kQuitLine = "exception: quit : 'Only one game instance can be launched at the same time!'\n";

// An application over a headless window that starts minimised and behind other windows,
// stepped frame by frame: it took the lock of that name, and its window is up.
struct FirstInstance {
    pf::MessageQueue queue;
    pf::ApplicationWin32 app{queue};
    apptest::FakeDisplay display;
    std::unique_ptr<pf::NativeWindow> window =
        pf::NativeWindow::CreateHeadless(pf::ApplicationWin32::kWindowClass, 320, 200);

    explicit FirstInstance(const std::string& name) {
        app.SetDisplayObjects(apptest::DummyDisplay(), nullptr);
        display.window = window.get();
        app.SetDisplayPort(&display);
        app.CheckSingleInstance(name.c_str());
        app.InitDisplay(320, 200, false, false);
        Hide();
    }
    ~FirstInstance() { pf::GetSingleInstanceLock().StopAnswering(); }
    void Hide() {
        window->SimulateMinimised(true);
        window->SimulateForeground(false);
    }
    bool Raised() const { return !window->IsMinimised() && window->IsForeground(); }
    void Frame() {
        int lastTick = 0, sleepMs = 0;
        app.RunFrame(false, lastTick, sleepMs);
    }
};

// Runs the second start in a process of its own (its environment changed by `env`, a
// prefix of "NAME=value " words) while `holder` runs over and over (the first start's
// frames); answers the second start's log. A second start that does not end within the
// tests' deadline is ended, and fails the test.
std::string RunSecondStart(const testkit::TempDir& dir, const std::string& name, const std::function<void()>& holder,
                           const std::string& env = "") {
    std::string log = (dir.Path() / "second.txt").string();
    std::string command = "timeout -k 5 " + std::to_string(testkit::kWaitSeconds) + " env " + env + "'" +
                          RUV3_SECOND_INSTANCE + "' '" + log + "' '" + name + "' >/dev/null 2>&1";
    std::atomic<bool> ended{false};
    int status = -1;
    std::thread second([&] {
        status = testkit::RunCommand(command);
        ended.store(true);
    });
    while (!ended.load()) {
        holder();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    second.join();
    EXPECT_EQ(status, 0);
    return testkit::ReadFile(log);
}

// A user-data root of the test's own, where the lock lives.
struct RuntimeFolder {
    testkit::TempDir dir;
    explicit RuntimeFolder(const std::string& below = "") {
        const std::filesystem::path root = dir.Path() / below;
        std::filesystem::create_directories(root);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    ~RuntimeFolder() { unsetenv("XDG_DATA_HOME"); }
};

// The lock service's own answers stop with the test, whatever it asserted.
// (A raise the test left untaken goes with them.)
struct Answering {
    Answering() { pf::GetSingleInstanceLock().AnswerHandOvers(); }
    ~Answering() {
        pf::GetSingleInstanceLock().StopAnswering();
        pf::GetSingleInstanceLock().TakeRaiseRequest();
    }
};

// The engine's clock, moved on only by its sleeps: a wait of seconds takes none.
struct FakeClock {
    static inline int now = 1000;
    FakeClock() {
        pf::SetNowMsSource([] { return now; });
        pf::SetSleepMsSink([](int ms) { now += ms; });
    }
    ~FakeClock() {
        pf::SetNowMsSource(nullptr);
        pf::SetSleepMsSink(nullptr);
    }
};

// A lock service whose answers the test sets. The holder gives `answers` to the requests
// in turn (the last one again when they run out); its lock is free once it was tried
// `heldFor` times.
struct FakeLock : pf::SingleInstanceLock {
    std::vector<pf::HolderAnswer> answers{pf::HolderAnswer::Running};
    int heldFor = 0;
    bool answering = false;
    bool requestPending = false;
    int polls = 0;
    std::vector<std::string> asked;
    std::vector<int> deadlinesMs;  // on the engine's clock
    FakeLock() { pf::SetSingleInstanceLock(this); }
    ~FakeLock() override { pf::SetSingleInstanceLock(nullptr); }
    bool Acquire(const std::string&) override {
        if (heldFor == 0) return true;
        --heldFor;
        return false;
    }
    pf::HolderAnswer AskHolderToRaise(const std::string& name, Deadline deadline) override {
        asked.push_back(name);
        const auto left = deadline - std::chrono::steady_clock::now();
        deadlinesMs.push_back(pf::NowMs() +
                              static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        return answers[std::min(asked.size(), answers.size()) - 1];
    }
    // Whether another process takes the lock after the first request (once).
    bool newHolder = false;
    bool HolderChangedSinceAsked(const std::string&) override { return std::exchange(newHolder, false); }
    void AnswerHandOvers() override { answering = true; }
    void StopAnswering() override { answering = false; }
    bool TakeRaiseRequest() override {
        ++polls;
        bool pending = requestPending;
        requestPending = false;
        return pending;
    }
};

// A listener on a lock's socket that is not the game's: it takes each request and serves
// it as the test says, on a thread of its own.
class ForeignListener {
public:
    enum class Serve { CloseUnanswered, ReadThenClose, Answer, Hold };
    ForeignListener(const std::string& path, Serve serve, std::string answer = "")
        : serve_(serve), answer_(std::move(answer)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
            return;
        thread_ = std::thread([this] {
            const int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller < 0) return;
            char request[16];
            if (serve_ == Serve::ReadThenClose) (void)!read(caller, request, sizeof request);
            if (serve_ == Serve::Answer) (void)!send(caller, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            // Held until the caller gives up.
            if (serve_ == Serve::Hold)
                while (read(caller, request, sizeof request) > 0) {
                }
            close(caller);
        });
    }
    ~ForeignListener() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    bool Listens() const { return thread_.joinable(); }

private:
    Serve serve_;
    std::string answer_;
    int listener_ = -1;
    std::thread thread_;
};

}  // namespace

// A real second process: it logs the quit line, shows no box, runs no Start, and the first
// instance's window comes to the front at its next frame.
TEST(SingleInstanceThread, ASecondProcessQuitsAndTheFirstComesToTheFront) {
    RuntimeFolder runtime;
    std::string name = "Tessmar5-test-" + std::to_string(getpid());
    EXPECT_TRUE(pf::GetSingleInstanceLock().Acquire(name));
    EXPECT_TRUE(pf::GetSingleInstanceLock().Acquire(name));  // this process holds it already
    FirstInstance first(name);
    first.Frame();
    EXPECT_FALSE(first.Raised()) << "nobody asked yet";

    bool raised = false;
    std::string text = RunSecondStart(runtime.dir, name, [&] {
        first.Frame();
        raised = raised || first.Raised();
    });
    EXPECT_NE(text.find(kQuitLine), std::string::npos) << text;
    EXPECT_NE(text.find("calls: Init Shutdown Release boxes: 0"), std::string::npos) << text;
    EXPECT_TRUE(raised);
    first.Hide();
    first.Frame();
    EXPECT_FALSE(first.Raised()) << "one request raises once";

    // Another name is free: the child runs through Start.
    text = RunSecondStart(runtime.dir, name + "-other", [] {});
    EXPECT_NE(text.find("calls: Init Start Shutdown Release boxes: 0"), std::string::npos) << text;
}

// Through the seam: the holder answers second starts from the moment its window is up
// until its game ends, and raises its window at the next frame after a request; an
// application that never took the lock neither answers nor listens.
TEST(SingleInstance, TheHolderAnswersWhileItsWindowIsUpAndRaisesAtItsNextFrame) {
    FakeLock lock;
    {
        pf::MessageQueue queue;
        pf::ApplicationWin32 app(queue);
        apptest::FakeGame game;
        apptest::FakeDisplay display;
        std::unique_ptr<pf::NativeWindow> window =
            pf::NativeWindow::CreateHeadless(pf::ApplicationWin32::kWindowClass, 320, 200);
        app.SetDisplayObjects(apptest::DummyDisplay(), nullptr);
        display.window = window.get();
        app.SetDisplayPort(&display);
        auto frame = [&] {
            int lastTick = 0, sleepMs = 0;
            app.RunFrame(false, lastTick, sleepMs);
            return !window->IsMinimised() && window->IsForeground();
        };
        game.onInit = [&] {
            app.CheckSingleInstance("Tessmar5");
            EXPECT_FALSE(lock.answering) << "before its window is up";
            app.InitDisplay(320, 200, false, false);
            EXPECT_TRUE(lock.answering);
        };
        game.onStart = [&] {
            window->SimulateMinimised(true);
            window->SimulateForeground(false);
            EXPECT_FALSE(frame());
            lock.requestPending = true;
            EXPECT_TRUE(frame());
            app.Quit();
        };
        app.Run(&game, nullptr);
        EXPECT_FALSE(lock.answering) << "after its game ended";
        EXPECT_TRUE(lock.asked.empty());
    }

    lock.polls = 0;
    pf::MessageQueue queue;
    pf::ApplicationWin32 unlocked(queue);
    apptest::FakeDisplay display;
    unlocked.SetDisplayPort(&display);
    unlocked.InitDisplay(320, 200, false, false);
    EXPECT_FALSE(lock.answering);
    int lastTick = 0, sleepMs = 0;
    unlocked.RunFrame(false, lastTick, sleepMs);
    EXPECT_EQ(lock.polls, 0);
}

// A second start hands over to a holder that answers that its window is up. A holder that
// ends first (its display never let its window up, say) leaves the game to this start; one
// that closes the request unanswered and lives on (an older version of the game) is not
// asked again, and is handed over to; one that takes the request and does not answer in
// time ends this start with an error, not with a hand-over; a holder no socket reaches is
// handed over to once it has held the lock past the bound. One bound covers the whole
// wait, however many requests.
TEST(SingleInstance, ASecondStartHandsOverOnlyToAHolderThatRuns) {
    using Answer = pf::HolderAnswer;
    const std::string silent = "exception: error : 'Another start of the game holds its lock but did not answer "
                               "within " + std::to_string(pf::kHandOverSeconds) +
                               " s (it is still starting, or stopped); try again once its window shows'";
    const std::string runsItself = "the game that held the lock ended before it answered; this start runs the game";
    const std::string unanswered = "took the request without answering (an older version of the game, or another "
                                   "program on its socket) and still holds the lock: it runs";
    const std::string noSocket = "no socket beside the lock takes the request, and the game holding the lock has "
                                 "held it for " + std::to_string(pf::kHandOverSeconds) + " s";
    const int never = std::numeric_limits<int>::max();
    const char* quits = "Init Shutdown Release";
    const char* runs = "Init Start Shutdown Release";
    const struct {
        const char* what;
        std::vector<Answer> answers;
        int heldFor;  // tries of the lock before it is free
        const char* calls;  // the second start's game's
        int exitStatus;
        std::vector<std::string> lines;
        size_t boxes;
        size_t asked;  // 0: more than one
        bool newHolder = false;  // another start takes the lock after the first request
    } cases[] = {
        {"the holder's window is up", {Answer::Running}, never, quits, 0, {kQuitLine}, 0, 1},
        {"the holder ended unanswered", {Answer::Closed}, 1, runs, 0, {runsItself}, 0, 1},
        {"the holder closed the request and ended a moment later", {Answer::Closed}, 20, runs, 0, {runsItself}, 0, 1},
        {"the holder closed the request and lives on", {Answer::Closed}, never, quits, 0, {unanswered, kQuitLine}, 0, 1},
        {"the holder closed the request and ended, and another start took the lock: that one is asked",
         {Answer::Closed, Answer::Running}, never, quits, 0, {kQuitLine}, 0, 2, true},
        {"no socket took the request, then the holder ended", {Answer::Unreachable}, 3, runs, 0, {runsItself}, 0, 0},
        {"no socket takes any request", {Answer::Unreachable}, never, quits, 0, {noSocket, kQuitLine}, 0, 0},
        {"the holder did not answer by the deadline", {Answer::Silent}, never, quits, 1, {silent}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FakeLock lock;
        lock.answers = c.answers;
        lock.heldFor = c.heldFor;
        lock.newHolder = c.newHolder;
        testkit::LogCapture log;
        apptest::RecordingBox box;
        pf::MessageQueue queue;
        pf::ApplicationWin32 app(queue);
        apptest::FakeGame game;
        apptest::FakeDisplay display;
        app.SetDisplayObjects(apptest::DummyDisplay(), nullptr);
        app.SetDisplayPort(&display);
        game.onInit = [&] { app.CheckSingleInstance("Tessmar5"); };
        game.onStart = [&] { app.Quit(); };
        const int before = FakeClock::now;
        app.Run(&game, nullptr);

        std::string calls;
        for (const std::string& call : game.calls) calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(app.ExitStatus(), c.exitStatus);
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        EXPECT_EQ(box.shown.size(), c.boxes);
        if (c.asked > 0)
            EXPECT_EQ(lock.asked.size(), c.asked);
        else
            EXPECT_GT(lock.asked.size(), 1u);
        const int bound = before + pf::kHandOverSeconds * 1000;
        for (int deadline : lock.deadlinesMs) EXPECT_NEAR(deadline, bound, 500);
        EXPECT_LE(FakeClock::now, bound + 2500) << "the whole wait";
    }
}

// Through real sockets in this process: the holder answers only once its window is up, on
// a thread of its own, whatever its frames do (here they never run); the requests since the
// last frame raise the window once; once its game ends, requests wait again.
TEST(SingleInstanceThread, AHolderAnswersOnItsOwnThreadOnceItsWindowIsUp) {
    RuntimeFolder runtime;
    const std::string name = "Tessmar5-answer-" + std::to_string(getpid());
    pf::SingleInstanceLock& lock = pf::GetSingleInstanceLock();
    ASSERT_TRUE(lock.Acquire(name));
    auto in = [](int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); };
    EXPECT_EQ(lock.AskHolderToRaise(name, in(300)), pf::HolderAnswer::Silent) << "before its window is up";
    {
        Answering answering;
        EXPECT_EQ(lock.AskHolderToRaise(name, in(testkit::kWaitSeconds * 1000)), pf::HolderAnswer::Running);
        EXPECT_TRUE(lock.TakeRaiseRequest());
        EXPECT_FALSE(lock.TakeRaiseRequest()) << "a raise is taken once";

        // Many at once: every one is answered, and the window is raised once.
        std::vector<std::thread> callers;
        std::atomic<int> running{0};
        for (int i = 0; i < 24; ++i)
            callers.emplace_back([&] {
                if (lock.AskHolderToRaise(name, in(testkit::kWaitSeconds * 1000)) == pf::HolderAnswer::Running)
                    ++running;
            });
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(running.load(), 24);
        EXPECT_TRUE(lock.TakeRaiseRequest());
        EXPECT_FALSE(lock.TakeRaiseRequest());
    }
    EXPECT_EQ(lock.AskHolderToRaise(name, in(300)), pf::HolderAnswer::Silent) << "after its game ended";
}

// A user-data root whose path is longer than a socket's address takes: the socket beside
// the lock is bound and reached all the same.
TEST(SingleInstanceThread, AHolderInADeepUserDataRootIsAnswered) {
    RuntimeFolder runtime(std::string(60, 'd') + "/" + std::string(60, 'e'));
    const std::string name = "Tessmar5-deep-" + std::to_string(getpid());
    pf::SingleInstanceLock& lock = pf::GetSingleInstanceLock();
    ASSERT_GT(pf::LockFolder().size(), sizeof(sockaddr_un::sun_path));
    ASSERT_TRUE(lock.Acquire(name));
    EXPECT_TRUE(std::filesystem::is_socket(pf::LockFolder() + name + ".sock"));
    Answering answering;
    const std::string text = RunSecondStart(runtime.dir, name, [] {});
    EXPECT_NE(text.find(kQuitLine), std::string::npos) << text;
    EXPECT_EQ(text.find("no socket"), std::string::npos) << text;
    EXPECT_TRUE(lock.TakeRaiseRequest());
}

// Whatever else is on the socket (an older version of the game, another program): an
// answer other than the holder's, or none before the request is closed, reads as closed
// unanswered; a request taken and held waits until its deadline.
TEST(SingleInstanceThread, AnswersOtherThanTheHoldersReadAsClosed) {
    using Serve = ForeignListener::Serve;
    const struct {
        const char* what;
        Serve serve;
        const char* answer;
        pf::HolderAnswer heard;
    } cases[] = {
        {"closes the request unanswered", Serve::CloseUnanswered, "", pf::HolderAnswer::Closed},
        {"reads the request, then closes it", Serve::ReadThenClose, "", pf::HolderAnswer::Closed},
        {"answers something else", Serve::Answer, "runningX\n", pf::HolderAnswer::Closed},
        {"answers a few bytes and closes", Serve::Answer, "ok", pf::HolderAnswer::Closed},
        {"holds the request", Serve::Hold, "", pf::HolderAnswer::Silent},
        {"answers as the game does", Serve::Answer, "running\n", pf::HolderAnswer::Running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RuntimeFolder runtime;
        const std::string name = "Tessmar5-foreign";
        ForeignListener listener(pf::LockFolder() + name + ".sock", c.serve, c.answer);
        ASSERT_TRUE(listener.Listens());
        const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        EXPECT_EQ(pf::GetSingleInstanceLock().AskHolderToRaise(name, soon), c.heard);
    }
}

// A holder that takes no request (still starting, or stopped) and whose queue of requests
// is full: a second start waits it out like a request taken and not answered, whatever
// else, and does not read it as nobody listening.
TEST(SingleInstance, AFullQueueOfRequestsIsWaitedOutLikeAnUnansweredOne) {
    RuntimeFolder runtime;
    const std::string name = "Tessmar5-full-" + std::to_string(getpid());
    pf::SingleInstanceLock& lock = pf::GetSingleInstanceLock();
    ASSERT_TRUE(lock.Acquire(name));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (pf::LockFolder() + name + ".sock").c_str(), sizeof address.sun_path - 1);
    std::vector<int> queued;
    bool full = false;
    while (!full && queued.size() < 1000) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        queued.push_back(fd);
        full = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN;
    }
    EXPECT_TRUE(full);
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    EXPECT_EQ(lock.AskHolderToRaise(name, soon), pf::HolderAnswer::Silent);
    for (int fd : queued) close(fd);
}

// A socket file left by a holder that ended without removing it is replaced by the next
// holder, which then takes requests.
TEST(SingleInstance, AStaleSocketFromAnEarlierHolderIsReplaced) {
    RuntimeFolder runtime;
    std::string name = "Tessmar5-stale-" + std::to_string(getpid());
    std::string path = (runtime.dir.Path() / (name + ".sock")).string();
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);  // the file stays, nobody listens

    pf::SingleInstanceLock& lock = pf::GetSingleInstanceLock();
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(lock.AskHolderToRaise(name, now), pf::HolderAnswer::Unreachable);
    ASSERT_TRUE(lock.Acquire(name));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Asked without waiting: a request taken and not answered yet (the holder's window is
    // not up) is Silent.
    EXPECT_EQ(lock.AskHolderToRaise(name, now), pf::HolderAnswer::Silent);
    EXPECT_FALSE(lock.TakeRaiseRequest());
}

// The lock protects the user folder: starts on one user-data root meet at one lock
// whatever their runtime or temp folders (a file planted in a shared temp folder plays no
// part), and a start on another root runs.
TEST(SingleInstanceThread, TheLockFollowsTheUserFolder) {
    RuntimeFolder runtime;
    testkit::TempDir other, tmp;
    std::string name = "Tessmar5-root-" + std::to_string(getpid());
    tmp.Write(name + ".lock", "planted");
    tmp.Write(name + "-" + std::to_string(getuid()) + ".lock", "planted");
    std::filesystem::permissions(tmp.Path() / (name + "-" + std::to_string(getuid()) + ".lock"),
                                 std::filesystem::perms::none);
    ASSERT_TRUE(pf::GetSingleInstanceLock().Acquire(name));
    EXPECT_TRUE(std::filesystem::exists(runtime.dir.Path() / (name + ".lock")));
    Answering answering;

    const char* quits = "calls: Init Shutdown Release";
    EXPECT_NE(RunSecondStart(other, name, [] {}, "XDG_RUNTIME_DIR='" + other.Path().string() + "' ")
                  .find(quits),
              std::string::npos);
    EXPECT_NE(RunSecondStart(other, name, [] {}, "-u XDG_RUNTIME_DIR TMPDIR='" + tmp.Path().string() + "' ")
                  .find(quits),
              std::string::npos);
    EXPECT_NE(RunSecondStart(other, name, [] {}, "XDG_DATA_HOME='" + other.Path().string() + "' ")
                  .find("calls: Init Start Shutdown Release"),
              std::string::npos);
}

// A user-data root whose name is not UTF-8 holds the lock under its own name, not under a
// look-alike with the odd bytes replaced.
TEST(SingleInstance, TheLockIsMadeInARootWhoseNameIsNotUtf8) {
    testkit::TempDir dir;
    const std::string odd = dir.Path().string() + "/caf\xe9-\xff";
    setenv("XDG_DATA_HOME", odd.c_str(), 1);
    const std::string name = "Tessmar5-odd-" + std::to_string(getpid());
    const bool acquired = pf::GetSingleInstanceLock().Acquire(name);
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(acquired);
    EXPECT_TRUE(std::filesystem::exists(odd + "/" + name + ".lock"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// A child made by fork without exec (as the message box makes one to show its window)
// does not hold the lock on, nor its socket: once the holder is gone, nothing takes a
// request and the next start takes the lock, though the child still runs.
TEST(SingleInstance, AForkedChildDoesNotKeepTheLock) {
    RuntimeFolder runtime;
    std::string name = "Tessmar5-fork-" + std::to_string(getpid());
    int pipeFds[2], ready[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = testkit::ForkWhenThreadsWait();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        if (!pf::GetSingleInstanceLock().Acquire(name)) _exit(3);
        const pid_t box = fork();
        if (box == 0) {
            close(pipeFds[1]);
            char c = 'r';
            (void)write(ready[1], &c, 1);    // running: fork has returned here
            (void)read(pipeFds[0], &c, 1);  // until the test closes its end
            _exit(0);
        }
        char c;
        _exit(box > 0 && read(ready[0], &c, 1) == 1 ? 0 : 4);
    }
    close(pipeFds[0]);
    close(ready[0]);
    close(ready[1]);
    const int status = testkit::WaitForChild(holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pf::GetSingleInstanceLock().AskHolderToRaise(name, std::chrono::steady_clock::now()),
              pf::HolderAnswer::Unreachable)
        << "the forked child kept the socket taking requests";
    EXPECT_TRUE(pf::GetSingleInstanceLock().Acquire(name)) << "the forked child kept the lock";
    close(pipeFds[1]);
}

// A child made by fork without exec that ends as a process does, its exit handlers run (a
// script's own fork, say), ends cleanly and leaves its parent's socket as it was, before the
// parent's window is up and while the parent answers second starts on its thread. (The
// child is made while that thread waits for a caller: made while it allocates, the child's
// leak check at exit would wait for ever for the sanitizers' allocator.)
TEST(SingleInstance, AForkedChildThatExitsLeavesTheHoldersSocket) {
    for (const bool answering : {false, true}) {
        SCOPED_TRACE(answering ? "while the holder answers" : "before the holder answers");
        RuntimeFolder runtime;
        const std::string name = "Tessmar5-exit-" + std::to_string(getpid()) + (answering ? "-answering" : "");
        ASSERT_TRUE(pf::GetSingleInstanceLock().Acquire(name));
        std::optional<Answering> answers;
        if (answering) answers.emplace();
        const pid_t child = testkit::ForkWhenThreadsWait();
        ASSERT_GE(child, 0);
        if (child == 0) std::exit(0);
        const int status = testkit::WaitForChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
        EXPECT_TRUE(std::filesystem::is_socket(runtime.dir.Path() / (name + ".sock")));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answering ? 60000 : 0);
        EXPECT_EQ(pf::GetSingleInstanceLock().AskHolderToRaise(name, deadline),
                  answering ? pf::HolderAnswer::Running : pf::HolderAnswer::Silent);
    }
}

// A link under the lock file's name is replaced by the lock file, never followed; a file
// of another user (even one held locked) does not stop the game.
TEST(SingleInstanceThread, PlantedLockFilesNeitherRedirectNorBlock) {
    RuntimeFolder runtime;
    testkit::LogCapture log;
    std::string name = "Tessmar5-planted-" + std::to_string(getpid());
    std::filesystem::path target = runtime.dir.Path() / "victim.txt";
    std::filesystem::create_symlink(target, runtime.dir.Path() / (name + ".lock"));
    EXPECT_TRUE(pf::GetSingleInstanceLock().Acquire(name));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::is_symlink(runtime.dir.Path() / (name + ".lock")));
    Answering answering;
    EXPECT_NE(RunSecondStart(runtime.dir, name, [] {}).find("calls: Init Shutdown Release"),
              std::string::npos);

    if (geteuid() == 0) {
        std::string foreign = name + "-foreign";
        std::string path = (runtime.dir.Path() / (foreign + ".lock")).string();
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // held by "the other user"
        EXPECT_TRUE(pf::GetSingleInstanceLock().Acquire(foreign));
        EXPECT_TRUE(log.Contains("belongs to another user")) << log.Text();
        close(fd);
    }
}
