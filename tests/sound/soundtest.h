/* What the sound suites share: the file layers and the patcher layer's class set-up started in
   a test world, a fresh folder per test, "jsoundfile" objects made by name, and libsndfile as
   the oracle that makes inputs and reads back what the object writes. */
#ifndef ZOV_TESTS_SOUND_SOUNDTEST_H
#define ZOV_TESTS_SOUND_SOUNDTEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/filestest.h"
#include "sound/soundfile.h"

namespace zovtest {

/* Each test gets an empty folder of its own (real path and path id) and a clean console. */
class SoundTest : public FilesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder;
    short pathId = 0;

    std::string at(const std::string &name) const { return folder + "/" + name; }
};

/* The four-character code of a text of four characters. */
inline uint32_t codeOf(const char *text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

/* A new "jsoundfile", made by name in "nobox"; freed with object_free. */
t_jsoundfile *newSoundFile();

/* A SoundTest with a new "jsoundfile" `x`, freed after the test. */
class SoundFileTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        x = newSoundFile();
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override;

    t_jsoundfile *x = nullptr;
};

/* Interleaved float samples as libsndfile reads them, with the file's description. */
struct SoundData {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int format = 0; // libsndfile's format word
    std::vector<float> samples;
};

/* Writes interleaved floats with libsndfile (format: its format word); false on failure. */
bool writeWithSndfile(const std::string &path, int format, int channels, int rate, const std::vector<float> &samples);
/* Reads a whole file with libsndfile; frames 0 and channels 0 when it cannot. */
SoundData readWithSndfile(const std::string &path);

/* A ramp of distinct values in (-1, 1) for `frames` x `channels` interleaved samples. */
std::vector<float> ramp(int64_t frames, int channels);

/* The object's messages through object_method, as external code calls them. */
long callLong(t_jsoundfile *x, const char *message, void *a = nullptr, void *b = nullptr, void *c = nullptr,
              void *d = nullptr, void *e = nullptr);

} // namespace zovtest

#endif
