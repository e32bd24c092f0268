// Process entry: fixes the locale, seeds the random generator with the time, creates the
// game and runs it on the one application object. The exit status says how the game ended:
// 0 for a quit (and for a second start that handed over to the running game), 1 when it
// ended because of an error (no display, no data, an error in its start or a frame, memory
// running out, the X server lost); a repeated stop signal the game did not answer in time
// ends it with 128 + the signal's number (shell/platform/StopSignals.h).
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

#include "game/TM5Game.h"
#include "shell/app/Application.h"
#include "shell/app/Game.h"
#include "shell/foundation/Log.h"
#include "shell/threads/Random.h"
#include "shell/platform/CrashSignals.h"
#include "shell/platform/EndNow.h"
#include "shell/platform/MessageBox.h"
#include "shell/platform/SdlMessageBox.h"
#include "sound/SoundSystemOAL.h"

int main(int argc, char** argv) {
    // The C locale, for the whole run: the window system's keyboard state is built for the
    // locale it starts in and a switch under it corrupts that state. The interpreter is
    // started so that it keeps it; a script may still switch it, and the window then reads
    // its input in the locale it was opened in (NativeWindow). Text that leaves the process
    // is UTF-8 by the engine's own conversions and the interpreter's UTF-8 mode, whatever
    // the player's locale.
    std::setlocale(LC_ALL, "C");
    // Changes the environment, which is safe only while this is the only thread.
    SoundSystemOAL::QuietLibrariesUnlessAsked();
    pf::KeepStandardStreamsOpen();
    pf::IgnoreWriteFailureSignals();
    pf::SeedRand(static_cast<uint32_t>(std::time(nullptr)));
    static pf::SdlMessageBox messageBox;
    pf::SetMessageBoxService(&messageBox);

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    pf::Game* game = CreateGame();
    pf::ApplicationWin32& app = pf::Application2::GetInstance();
    app.Run(game, commandLine.c_str());
    pf::SetMessageBoxService(nullptr);
    // A sound device still closing on its thread (a sound server that does not answer) is
    // left to it, and the process ends without the exit handlers: the sound library's own
    // would pull its backends away under that thread, which may wake at any moment. All is
    // saved and logged by now.
    if (SoundSystemOAL::Global().LeftClosing()) {
        std::fflush(nullptr);
        pf::EndNow("", app.ExitStatus());
    }
    return app.ExitStatus();
}
