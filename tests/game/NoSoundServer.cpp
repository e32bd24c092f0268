// The game the tests start opens the default sound device, which reaches a PulseAudio
// server where one runs (through OpenAL Soft, or ALSA's default device and its PulseAudio
// plugin). The tests must not depend on one running or not, nor start one: every game
// they start looks for its server at an address where none is, and finds none at once.
// The tests of a real server set their own address.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NoSoundServer : public ::testing::Environment {
public:
    void SetUp() override { setenv("PULSE_SERVER", "unix:/nonexistent/ruv3-tests/pulse/native", 1); }
};

[[maybe_unused]] ::testing::Environment* const noSoundServer = ::testing::AddGlobalTestEnvironment(new NoSoundServer);

}  // namespace
