/*
 * Builds the surroundings of the sound tests and the helpers they use to make, drive and check
 * sound objects. The world is prepared once for the program; after that each test makes its folder
 * in SetUp and removes it in TearDown, and an object made for the test is freed before its folder
 * goes. libsndfile writes and reads files as interleaved floats, so results are judged by code
 * other than the object's own.
 */
#include "soundtest.h"

#include <sndfile.h>

#include <atomic>
#include <filesystem>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patchertest.h"

namespace zovtest {
namespace {

// The world, then every layer up to the patcher layer's class set-up (which registers the
// class); once for the program.
class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        prepareTestWorld();
        startPatcherLayers();
    }
    void TearDown() override { std::filesystem::remove_all(worldRoot()); }
};

// Runs while the program's globals are initialised, so GoogleTest knows the environment before the
// tests start; GoogleTest owns and deletes it.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

} // namespace

void SoundTest::SetUp()
{
    FilesTest::SetUp();
    static std::atomic<int> counter{0};
    folder = real("/Users/someone/sound" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    pathId = folderId(folder);
}

void SoundTest::TearDown() { std::filesystem::remove_all(folder); }

void SoundFileTest::TearDown()
{
    object_free(x);
    SoundTest::TearDown();
}

t_jsoundfile *newSoundFile()
{
    return static_cast<t_jsoundfile *>(object_new(gensym("nobox"), gensym("jsoundfile")));
}

bool writeWithSndfile(const std::string &path, int format, int channels, int rate, const std::vector<float> &samples)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

SoundData readWithSndfile(const std::string &path)
{
    SoundData data;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return data;
    data.channels = info.channels;
    data.rate = info.samplerate;
    data.frames = info.frames;
    data.format = info.format;
    data.samples.resize(size_t(info.frames) * size_t(info.channels));
    // The count actually read replaces the header's, so a short read shows in `frames`, while
    // `samples` keeps its full size.
    data.frames = sf_readf_float(file, data.samples.data(), info.frames);
    sf_close(file);
    return data;
}

std::vector<float> ramp(int64_t frames, int channels)
{
    // Dividing by 1024 is exact in float: index 0 gives -1000/1024 = -0.9765625, index 2000 gives
    // 0.9765625, and index 2001 starts over.
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int(i % 2001) - 1000) / 1024.0f;
    return samples;
}

long callLong(t_jsoundfile *x, const char *message, void *a, void *b, void *c, void *d, void *e)
{
    return long(reinterpret_cast<intptr_t>(object_method(x, gensym(message), a, b, c, d, e)));
}

} // namespace zovtest
