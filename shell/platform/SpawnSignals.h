// The signal dispositions of the programs the platform layer starts (the desktop's opener,
// the wallpaper tools). Only code of shell/platform/ includes this: its interface is the
// system's own spawn attributes.
#pragma once

#include <spawn.h>

namespace pf {

// The signals IgnoreWriteFailureSignals (CrashSignals.h) ignores are set back to their
// default action in the child (an ignored signal stays ignored across exec). Fills
// attributes made with posix_spawnattr_init.
void DefaultSignalsInChild(posix_spawnattr_t& attributes);

}  // namespace pf
