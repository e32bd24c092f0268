/*
 * Implements the sound test helpers: a global test environment that points OpenAL Soft's config
 * lookups at an empty temporary folder before any test runs, loopback device opening and rendering
 * through extension functions fetched by name, Ogg files made by running sox, and an RMS loudness
 * measure. LoopbackSound opens the system on a loopback device in SetUp and caches the render
 * function, which Render and RenderServiced then call. MakeOgg numbers its files with `made`, so
 * each call writes a new file.
 */
#include "sound/SoundTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace soundtest {
namespace {

// OpenAL Soft reads config files from the system and the user's folders: point every
// place it looks at an empty folder, once, before its first call. The tests render from a
// loopback device and never open the default one.
class QuietConfig : public ::testing::Environment {
public:
    // Runs once before the first test, so OpenAL Soft's first call already sees these variables;
    // the empty temporary folder lives as long as the environment.
    void SetUp() override {
        const std::string path = dir_.Path().string();
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", path.c_str(), 1);
        setenv("ALSOFT_CONF", (path + "/none.conf").c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        // Nor on a sound server running or not: OpenAL Soft looks for one when it starts.
        setenv("PULSE_SERVER", "unix:/nonexistent/ruv3-tests/pulse/native", 1);
    }

private:
    testkit::TempDir dir_;
};

// Registered during static initialisation; gtest takes ownership of the environment and runs its
// SetUp before any test.
[[maybe_unused]] ::testing::Environment* const quietConfig = ::testing::AddGlobalTestEnvironment(new QuietConfig);

}  // namespace

// Name/value pairs ended by 0: stereo channels, float samples, kMixRate Hz.
const int kLoopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                   ALC_FREQUENCY, kMixRate, 0};

SoundDevice* OpenLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? AsSoundDevice(open(nullptr)) : nullptr;
}

std::vector<float> RenderFrom(SoundDevice* device, int frames) {
    // Two floats per frame, interleaved left then right; the size is widened to size_t before
    // multiplying.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(AlDevice(device), "alcRenderSamplesSOFT"));
    // Without the entry point the answer is frames × 2 zeros.
    if (render) render(AlDevice(device), out.data(), frames);
    return out;
}

std::string MakeOggIn(const std::filesystem::path& folder, int index, double seconds, int rate, int channels,
                      const std::string& synth) {
    if (!testkit::HaveProgram("sox")) {
        ADD_FAILURE() << "sox is missing: run ./deps.sh";
        return {};
    }
    const std::string path = (folder / ("s" + std::to_string(index) + ".ogg")).string();
    // For example, index 2, 0.5 s, 8000 Hz, 1 channel and "sine 550" run sox -n -r 8000 -c 1
    // '<folder>/s2.ogg' synth 0.500000 sine 550. A failing command is reported, but the file is
    // still read.
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " '" +
                                path + "' synth " + std::to_string(seconds) + " " + synth + " 2>/dev/null";
    EXPECT_EQ(testkit::RunCommand(command), 0) << command;
    return testkit::ReadFile(path);
}

void LoopbackSound::SetUp() {
    ASSERT_TRUE(alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"));
    ASSERT_TRUE(system.Open(&OpenLoopback, kLoopbackAttributes));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(AlDevice(system.Device()), "alcRenderSamplesSOFT"));
    ASSERT_NE(render, nullptr);
}

std::vector<float> LoopbackSound::Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    render(AlDevice(system.Device()), out.data(), frames);
    return out;
}

std::vector<float> LoopbackSound::RenderServiced(int frames, int step) {
    std::vector<float> all;
    // The last step is cut to what remains: 1000 frames in steps of 300 render 300, 300, 300 and
    // 100, with an Update after each.
    for (int done = 0; done < frames; done += step) {
        std::vector<float> part = Render(std::min(step, frames - done));
        all.insert(all.end(), part.begin(), part.end());
        system.Update();
    }
    return all;
}

std::string LoopbackSound::MakeOgg(double seconds, int rate, int channels, const std::string& synth) {
    return MakeOggIn(dir.Path(), made++, seconds, rate, channels, synth);
}

double Rms(const std::vector<float>& samples, size_t from, size_t to) {
    // `to` is clamped to the size, so the default npos means the whole vector, and an empty range
    // answers 0. For example, {0.5, −0.5} gives √(0.5/2) = 0.5.
    to = std::min(to, samples.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace soundtest
