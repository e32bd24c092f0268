// The real game against a real sound server that stops answering, is killed and is
// started again: a PulseAudio of the test's own on a private socket with a null sink, the
// game pointed at it by PULSE_SERVER, SIGSTOP standing for a wedged server. What the game
// plays is read from the sink's monitor (parec), never taken from the game's word; its
// start and its end from its log and its exit status. Every wait is for a condition, each
// with a deadline; every server and recorder is ended by its process id whatever happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "common/Oracle.h"
#include "common/TestSupport.h"
#include "game/ArchivePassword.h"

namespace {

using testkit::Count;
using testkit::Trimmed;

// Whether the last fifth of a second a recorder wrote (16-bit stereo at 44100 Hz) is loud
// in the channel given (0 left, 1 right): a root mean square above 1000 of 32767.
const char kAudible[] =
    "import array, sys\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "data = data[len(data) % 4:][-44100 // 5 * 4:]\n"
    "samples = array.array('h', data)[int(sys.argv[2])::2]\n"
    "loud = len(samples) >= 4410 and (sum(s * s for s in samples) / len(samples)) ** 0.5 > 1000\n"
    "sys.exit(0 if loud else 1)\n";

// Content that plays two sounds for ever from its start: a looping two-second tone in
// the left channel (decoded whole) and a looping twenty-second one in the right (long
// enough to be streamed). It installs no scene: Close and Escape quit by the game's own
// rule.
const char kPlayingScript[] =
    "import ruv3\n"
    "player = ruv3.SoundPlayer.Instance()\n"
    "sounds = [ruv3.createResSound(id, u'sounds/%s.ogg' % id) for id in (u'loop', u'stream')]\n"
    "for sound in sounds:\n"
    "    player.play(ruv3.SoundInstance(), sound, True, 0, 0, 1.0, False)\n"
    "def postCycleCall():\n"
    "    pass\n";

class SoundServerMachine : public ::testing::Test {
protected:
    void SetUp() override {
        RUV3_REQUIRE_DISPLAY();
        for (const char* program : {"xdotool", "zip", "sox", "pulseaudio", "parec", "pactl", "pgrep", "ps", "python3"})
            RUV3_REQUIRE_PROGRAM(program);
        std::filesystem::create_directories(run / "sounds");
        std::filesystem::create_directories(dir.Path() / "runtime");
        std::filesystem::create_directories(dir.Path() / "pids");
        std::filesystem::copy_file(TESSMAR_DATA_ZIP, run / "data.zip");
        dir.Write("home/Tarn/Tessmar5/options.cfg", kOptions);
        dir.Write("second/Tarn/Tessmar5/options.cfg", kOptions);
        dir.Write("audible.py", kAudible);
        ASSERT_EQ(testkit::RunCommand("sox -n -r 44100 -c 2 '" + run.string() +
                                      "/sounds/loop.ogg' synth 2 sine 440 sine 440 remix 1 0 vol 0.5"),
                  0);
        ASSERT_EQ(testkit::RunCommand("sox -n -r 44100 -c 2 '" + run.string() +
                                      "/sounds/stream.ogg' synth 20 sine 660 sine 660 remix 0 2 vol 0.5"),
                  0);
        const std::string pyc = testkit::CompilePython(kPlayingScript, "ruv3_init");
        ASSERT_FALSE(pyc.empty());
        dir.Write("script/pyc/ruv3_init.pyc", pyc);
        ASSERT_EQ(testkit::RunCommand("cd '" + d + "/script' && zip -q -D -P '" TM5_ARCHIVE_PASSWORD "' '" +
                                      run.string() + "/data.zip' pyc/ruv3_init.pyc"),
                  0);
    }
    // Every server and recorder a run started, stopped or not, ends with the test.
    void TearDown() override {
        testkit::RunCommand("for f in '" + d + "'/pids/*; do [ -e \"$f\" ] && kill -KILL $(cat \"$f\") 2>/dev/null; "
                            "done; true");
    }

    // Runs `commands` in a shell that knows:
    //   waitfor CONDITION [SECONDS]  polls a shell condition (a minute unless told);
    //   server                       starts a sound server on the test's socket ($server) and
    //                                a recorder of its sink's monitor ($recording);
    //   audible 0|1                  the recording is loud on the left (the loop) or right
    //                                (the stream) now;
    //   start                        starts the game ($pid: its `timeout`), $game its process;
    //   up                           the game's start-up script has run (a log line);
    //   ended                        the game's process is gone;
    //   now NAME                     notes the time in NAME.time.
    // Answers the game's exit status.
    std::string Play(const std::string& commands) {
        const std::string pulse = d + "/pulse";
        const std::string script =
            "waitfor() { i=0; n=$((${2:-60}*10)); while ! eval \"$1\"; do i=$((i+1)); [ $i -gt $n ] && return 1; "
            "sleep 0.1; done; }\n"
            "runs=0\n"
            "server() {\n"
            "  runs=$((runs+1)); rm -f '" + pulse + "/native'; mkdir -p '" + pulse + "/home' '" + pulse + "/state'\n"
            "  printf 'load-module module-native-protocol-unix socket=%s auth-anonymous=1\\n"
            "load-module module-null-sink sink_name=out\\n' '" + pulse + "/native' >'" + pulse + "/server.pa'\n"
            "  (unset DISPLAY; export HOME='" + pulse + "/home' XDG_RUNTIME_DIR='" + pulse + "' PULSE_RUNTIME_PATH='" +
            pulse + "' PULSE_STATE_PATH='" + pulse + "/state' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent\n"
            "   exec pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit "
            "--log-target=stderr -F '" + pulse + "/server.pa') >'" + d + "/server-$runs.txt' 2>&1 & server=$!\n"
            "  echo $server >'" + d + "/pids/server-'$runs\n"
            "  waitfor 'timeout 5 pactl info >/dev/null 2>&1' || return 1\n"
            "  recording='" + d + "/recording-'$runs.raw\n"
            "  parec -d out.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >\"$recording\" &\n"
            "  echo $! >'" + d + "/pids/recorder-'$runs\n"
            "}\n"
            "audible() { python3 '" + d + "/audible.py' \"$recording\" $1; }\n"
            "start() {\n"
            "  timeout -k 10 120 '" TESSMAR_EXE "' >'" + d + "/out.txt' 2>&1 & pid=$!\n"
            "  waitfor 'game=$(pgrep -P $pid); [ -n \"$game\" ]'\n"
            "}\n"
            "up() { grep -q 'completed TM5Game::loadingThread' '" + logFile + "' 2>/dev/null; }\n"
            "ended() { ! kill -0 $game 2>/dev/null; }\n"
            "now() { date +%s.%N >'" + d + "/'$1.time; }\n"
            "escape() { timeout 10 xdotool key --window \"$(timeout 30 xdotool search --sync --name "
            "'^Tessmar Nightwake$' | head -n 1)\" Escape; }\n"
            // The script reaps what it started, so that none is left as a zombie.
            "trap 'for f in \"" + d + "\"/pids/*; do kill -CONT $(cat \"$f\"); kill -KILL $(cat \"$f\"); done "
            "2>/dev/null; wait' EXIT\n"
            "cd '" + run.string() + "' && export XDG_DATA_HOME='" + d + "/home' XDG_RUNTIME_DIR='" + d +
            "/runtime' HOME='" + d + "/home' PULSE_SERVER=unix:'" + pulse + "/native' LSAN_OPTIONS=suppressions='"
            GAME_LSAN_SUPPRESSIONS "'\n" +
            commands + "wait $pid; echo $? >'" + d + "/exit.txt'\n";
        dir.Write("play.sh", script);
        testkit::RunCommand("bash '" + d + "/play.sh' >'" + d + "/play.txt' 2>&1");
        return Trimmed(testkit::ReadFile(dir.Path() / "exit.txt"));
    }
    // Whether the shell noted `flag` (written by `echo yes >flag`).
    bool Noted(const std::string& flag) { return Trimmed(testkit::ReadFile(dir.Path() / flag)) == "yes"; }
    // Seconds from one noted time to another (negative when either is missing).
    double Seconds(const std::string& from, const std::string& to) {
        const std::string a = Trimmed(testkit::ReadFile(dir.Path() / (from + ".time")));
        const std::string b = Trimmed(testkit::ReadFile(dir.Path() / (to + ".time")));
        return a.empty() || b.empty() ? -1.0 : std::stod(b) - std::stod(a);
    }
    std::string Flag(const std::string& name) { return " && echo yes >'" + d + "/" + name + "'\n"; }
    std::string Log() { return testkit::ReadFile(logFile); }
    std::string Output() { return testkit::ReadFile(dir.Path() / "out.txt") + testkit::ReadFile(dir.Path() / "play.txt"); }
    // No server or recorder of the test is left running.
    bool NothingLeft() {
        return testkit::RunCommand("for f in '" + d + "'/pids/*; do ps -o stat= -p $(cat \"$f\") | grep -q '^[^Z]' "
                                   "&& exit 1; done; exit 0") == 0;
    }

    static constexpr const char* kOptions = "[main]\nfullScreen=false\n";
    static constexpr const char* kLost = "sound: the sound device was lost";
    static constexpr const char* kBack = "sound: sound is back";
    testkit::TempDir dir;
    const std::filesystem::path run = dir.Path() / "run";
    const std::string d = dir.Path().string();
    const std::string logFile = d + "/home/Tarn/Tessmar5/log.txt";
};

}  // namespace

// A server that stops answering holds neither the start nor the end. Stopped before the
// start, it leaves the game to come up silent (while it is still stopped: libpulse alone
// would wait 30 s for it), and once it answers again the looping sound and the stream
// play, with no restart; so do they with a server that is started only after the game. Stopped in play, the loss is logged once, and Escape or a first
// stop signal ends the game while it is still stopped, with exit status 0 and the options
// whole; a second start made meanwhile hands over or starts the game as usual.
TEST_F(SoundServerMachine, AWedgedServerHoldsNeitherTheStartNorTheEnd) {
    const std::string wedgedAtEnd =
        "waitfor 'audible 0 && audible 1'" + Flag("sounded") + "kill -STOP $server\n"
        "waitfor \"grep -q '" + std::string(kLost) + "' '" + logFile + "'\"\n";
    const std::string endsWhileWedged = "waitfor ended 20" + Flag("ended-while-wedged") + "kill -CONT $server\n";
    const struct {
        const char* what;
        std::string commands;
        bool lost;    // the server stopped in play: the loss is logged
        bool second;  // a second start is made while the game ends
    } cases[] = {
        {"stopped before the start",
         "server; kill -STOP $server; now start; start\n"
         "waitfor up 25" + Flag("up-while-wedged") + "now up; kill -CONT $server\n"
         "waitfor 'audible 0 && audible 1'" + Flag("sounded") + "escape\n",
         false, false},
        // No server answers at the first try, so the sound library goes by ALSA: the server
        // started later is still found.
        {"missing at the start, started later",
         "now start; start\n"
         "waitfor up 25" + Flag("up-while-wedged") + "now up; server\n"
         "waitfor 'audible 0 && audible 1'" + Flag("sounded") + "escape\n",
         false, false},
        {"stopped in play, then Escape and a second start",
         "server; start; waitfor up\n" + wedgedAtEnd + "now escape; escape\n"
         // The second start has a user folder of its own (its log), the same lock.
         "XDG_DATA_HOME='" + d + "/second' timeout -k 10 120 '" TESSMAR_EXE "' >'" + d + "/second.txt' 2>&1 & "
         "second=$!\n" + endsWhileWedged + "now ended\n"
         "if waitfor \"grep -q 'completed TM5Game::loadingThread' '" + d + "/second/Tarn/Tessmar5/log.txt' "
         "2>/dev/null || ! kill -0 $second 2>/dev/null\" && kill -0 $second 2>/dev/null; then escape; fi\n"
         "wait $second; echo $? >'" + d + "/second-exit.txt'\n",
         true, true},
        {"stopped in play, then a stop signal",
         "server; start; waitfor up\n" + wedgedAtEnd + "kill -TERM $game\n" + endsWhileWedged, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"sounded", "up-while-wedged", "ended-while-wedged", "second-exit.txt"})
            std::filesystem::remove(dir.Path() / file);
        std::filesystem::remove(logFile);
        EXPECT_EQ(Play(c.commands), "0") << Output() << Log();
        EXPECT_TRUE(Noted("sounded")) << "the loop and the stream were not heard\n" << Output() << Log();
        if (c.lost) {
            EXPECT_TRUE(Noted("ended-while-wedged")) << Log();
        } else {
            EXPECT_TRUE(Noted("up-while-wedged")) << Log();
            std::cout << "[ figure ] first frame, server " << c.what << ": " << Seconds("start", "up") << " s\n";
        }
        if (c.second) {
            EXPECT_EQ(Trimmed(testkit::ReadFile(dir.Path() / "second-exit.txt")), "0")
                << testkit::ReadFile(dir.Path() / "second.txt");
            std::cout << "[ figure ] quit with the server stopped: " << Seconds("escape", "ended") << " s\n";
        }
        const std::string log = Log();
        EXPECT_EQ(Count(log, kLost), c.lost ? 1u : 0u) << log;
        EXPECT_EQ(testkit::ReadFile(dir.Path() / "home/Tarn/Tessmar5/options.cfg"), kOptions);
        EXPECT_TRUE(NothingLeft());
    }
}

// A server killed in play and started again on the same socket: the loss and the return
// are logged once each, and the looping sound and the stream play again on the new server
// with no restart of the game.
TEST_F(SoundServerMachine, SoundComesBackWhenTheServerIsStartedAgain) {
    const std::string exitStatus =
        Play("server; start; waitfor up\n"
             "waitfor 'audible 0 && audible 1'" + Flag("sounded") +
             "kill -KILL $server\n"
             "waitfor \"grep -q '" + std::string(kLost) + "' '" + logFile + "'\"" + Flag("lost") +
             "server; now restarted\n"
             "waitfor 'audible 0 && audible 1'" + Flag("sounded-again") + "now back\n"
             "waitfor \"grep -q '" + std::string(kBack) + "' '" + logFile + "'\"\n"
             "escape\n");
    EXPECT_EQ(exitStatus, "0") << Output() << Log();
    EXPECT_TRUE(Noted("sounded")) << Output() << Log();
    EXPECT_TRUE(Noted("lost")) << Log();
    EXPECT_TRUE(Noted("sounded-again")) << "no sound from the new server\n" << Output() << Log();
    std::cout << "[ figure ] sound back after the server's restart: " << Seconds("restarted", "back") << " s\n";
    const std::string log = Log();
    EXPECT_EQ(Count(log, kLost), 1u) << log;
    EXPECT_EQ(Count(log, kBack), 1u) << log;
    EXPECT_EQ(testkit::ReadFile(dir.Path() / "home/Tarn/Tessmar5/options.cfg"), kOptions);
    EXPECT_TRUE(NothingLeft());
}
