/* Sound-file headers, file objects and the sound-file object. soundfile_info on a 100 MB and a
   1 KB WAVE beside libsndfile's sf_open + sf_close of the same files (neither reads samples);
   obfile "readint32" of 1,000,000 big-endian values through object_method_typed with a return
   atom beside fread, a byte swap and filling a std::vector<t_atom>; obfile "readline" over 10 MB
   of 80-byte CRLF lines beside std::getline + gensym; "jsoundfile" "open" and "readfloats" of
   every frame of a 100 MB WAVE (16-bit stereo at 48 kHz, and 32-bit float) and of the 16-bit
   one's FLAC into one interleaved buffer, beside libsndfile's sf_readf_float into the same
   buffer. */
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchhome.h"
#include "files/filesstartup.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/soundfileheader.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "sound/soundfile.h"

namespace {

// At four bytes each, ints.bin is 4,000,000 bytes long.
constexpr int kValues = 1000000;
constexpr int kLines = 131072; // 80 bytes each: 10 MB

// The same folder in two forms: a path for the C, C++ and libsndfile calls, and a path number for
// the calls that take a folder with a name.
struct World {
    std::string root;
    short folder = 0;
};

// Writes a 44-byte header and then datasize bytes of silence. Bytes 4 to 7 and 40 to 43 of the
// header depend on the size and are filled in below.
void writeWave(const std::string &path, uint32_t datasize)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1,   0,   2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                           'd', 'a', 't', 'a'};
    // The RIFF size leaves out its own first 8 bytes, so it is the data plus 44 - 8 = 36. For 980
    // data bytes that is 1016, stored low byte first as F8 03 00 00.
    const uint32_t riff = datasize + 36;
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = uint8_t(riff >> (8 * i));
        h[40 + i] = uint8_t(datasize >> (8 * i));
    }
    std::fwrite(h, 1, sizeof h, f);
    std::vector<char> zeros(1 << 20);
    // Writing in pieces of at most 1 MB avoids holding 100 MB in memory; the last piece is
    // whatever is left, so a small file takes a single write.
    for (uint32_t left = datasize; left;) {
        const uint32_t n = left < zeros.size() ? left : uint32_t(zeros.size());
        std::fwrite(zeros.data(), 1, n, f);
        left -= n;
    }
    std::fclose(f);
}

World &world()
{
    static World *w = [] {
        auto *made = new World;
        // The file services must be started before the folder can be turned into a path number
        // below.
        made->root = zovbench::startFilesInTemporaryHome();
        t_fsref ref;
        zov::files::fsrefFromRealPath(made->root, true, &ref);
        made->folder = path_fromfsref(&ref);
        writeWave(made->root + "/big.wav", 100u * 1024 * 1024);
        // The header's 44 bytes are taken off so that the whole file is exactly 1024 bytes.
        writeWave(made->root + "/small.wav", 1024 - 44);
        std::vector<unsigned char> ints(4 * kValues);
        // The multiplication wraps at 32 bits and spreads the values over the whole range,
        // negative ones included. The highest byte is stored first: value 1 is 0x9E3779B1, written
        // 9E 37 79 B1.
        for (int i = 0; i < kValues; ++i)
            for (int b = 0; b < 4; ++b)
                ints[4 * i + b] = uint8_t(uint32_t(i * 2654435761u) >> (24 - 8 * b));
        std::ofstream(made->root + "/ints.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(ints.data()), std::streamsize(ints.size()));
        std::ofstream lines(made->root + "/lines.txt", std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            std::string line = "line " + std::to_string(i) + " ";
            // Padding to 78 characters plus CR and LF gives 80 bytes whatever the number's length,
            // and the number makes each line a different symbol. The stream closes when the lambda
            // returns, before a benchmark can read the file.
            line.resize(78, 'x');
            lines << line << "\r\n";
        }
        return made;
    }();
    return *w;
}

// The benchmark argument just picks the file: 1024 is not above the limit and gives small.wav, 100
// << 20 gives big.wav.
const char *waveName(int64_t size) { return size > 1024 ? "big.wav" : "small.wav"; }

void BM_SoundfileInfo(benchmark::State &state)
{
    World &w = world();
    const char *name = waveName(state.range(0));
    for (auto _ : state) {
        t_soundfileinfo info{};
        if (soundfile_info(name, w.folder, 0x57415645 /* 'WAVE' */, &info) != 0)
            state.SkipWithError("soundfile_info failed");
        benchmark::DoNotOptimize(info.frames);
    }
}
BENCHMARK(BM_SoundfileInfo)->Arg(1024)->Arg(100 << 20);

void BM_LibsndfileOpen(benchmark::State &state)
{
    World &w = world();
    // The path is put together before the loop, so the string work is not timed.
    const std::string path = w.root + "/" + waveName(state.range(0));
    for (auto _ : state) {
        // A fresh, zeroed SF_INFO each pass, because libsndfile expects the format field to be
        // zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f)
            state.SkipWithError("sf_open failed");
        benchmark::DoNotOptimize(info.frames);
        sf_close(f);
    }
}
BENCHMARK(BM_LibsndfileOpen)->Arg(1024)->Arg(100 << 20);

// Makes an obfile on a file in the benchmark folder. The caller owns the object and ends it with
// object_free.
t_object *openObfile(const char *name)
{
    World &w = world();
    t_atom a;
    // The search path does not hold the folder: name it by its full path.
    char full[MAX_PATH_CHARS];
    path_topathname(w.folder, name, full);
    atom_setsym(&a, gensym(full));
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("obfile"), 1, &a));
}

void BM_ObfileReadInt32(benchmark::State &state)
{
    t_object *x = openObfile("ints.bin");
    // ints.bin is written with the highest byte first, so the object must be told to read it that
    // way.
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    t_atom count;
    atom_setlong(&count, kValues);
    for (auto _ : state) {
        // The object stays open over the passes, so each one must go back to the start of the
        // file.
        object_attr_setlong(x, gensym("position"), 0);
        t_atom rv{};
        object_method_typed(x, gensym("readint32"), 1, &count, &rv);
        // The values come back as one object in the return atom. It is freed inside the loop so
        // that results do not pile up, and its release counts in the time.
        if (rv.a_type != ATOM_OBJECT)
            state.SkipWithError("no values");
        else
            object_free(rv.a_w.w_obj);
    }
    object_free(x);
}
BENCHMARK(BM_ObfileReadInt32)->Unit(benchmark::kMillisecond);

void BM_FreadSwapAtoms(benchmark::State &state)
{
    const std::string path = world().root + "/ints.bin";
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        // Both vectors are made anew each pass, so the time includes their allocation as well as
        // opening and closing the file.
        std::vector<uint32_t> raw(kValues);
        const std::size_t got = std::fread(raw.data(), 4, kValues, f);
        std::fclose(f);
        std::vector<t_atom> atoms(got);
        // On a little-endian machine 9E 37 79 B1 is read as 0xB179379E and swapped back to
        // 0x9E3779B1. The cast to int32_t keeps the sign, so the atom gets -1640531535 and not
        // 2654435761.
        for (std::size_t i = 0; i < got; ++i)
            atom_setlong(&atoms[i], int32_t(__builtin_bswap32(raw[i])));
        benchmark::DoNotOptimize(atoms.data());
    }
}
BENCHMARK(BM_FreadSwapAtoms)->Unit(benchmark::kMillisecond);

void BM_ObfileReadline(benchmark::State &state)
{
    t_object *x = openObfile("lines.txt");
    for (auto _ : state) {
        object_attr_setlong(x, gensym("position"), 0);
        long lines = 0;
        for (;;) {
            t_atom rv{};
            object_method_typed(x, gensym("readline"), 0, nullptr, &rv);
            // A result that is not a symbol ends the pass. The line count below then tells the end
            // of the file from a read that stopped early.
            if (rv.a_type != ATOM_SYMBOL)
                break;
            ++lines;
        }
        if (lines != kLines)
            state.SkipWithError("wrong line count");
    }
    object_free(x);
}
BENCHMARK(BM_ObfileReadline)->Unit(benchmark::kMillisecond);

void BM_GetlineGensym(benchmark::State &state)
{
    const std::string path = world().root + "/lines.txt";
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        long lines = 0;
        while (std::getline(in, line)) {
            // getline takes off the LF but leaves the CR, which must not become part of the
            // symbol. back() may not be called on an empty string, hence the first test.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            benchmark::DoNotOptimize(gensym(line.c_str()));
            ++lines;
        }
        if (lines != kLines)
            state.SkipWithError("wrong line count");
    }
}
BENCHMARK(BM_GetlineGensym)->Unit(benchmark::kMillisecond);

/* The sound files, written with libsndfile: a signal (not silence, which FLAC would shrink to
   nothing) of 100 MB as 16-bit stereo at 48 kHz and as 32-bit floats, and the first's FLAC. */
const char *const kSoundFiles[] = {"s16.wav", "float.wav", "s16.flac"};

void writeSignal(const std::string &path, int format, int64_t bytesPerFrame)
{
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    // Four bytes a frame give 26,214,400 frames and eight give 13,107,200. The FLAC is also
    // written with four, so it holds as many frames as s16.wav though its size on disk differs.
    const int64_t frames = (100ll << 20) / bytesPerFrame;
    std::vector<float> block(2 * 65536);
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min<int64_t>(65536, frames - done);
        for (int64_t i = 0; i < n; ++i) {
            // Time counts from the start of the file, not of the block, so the waves run on
            // without a jump between blocks. Their peaks stay within 0.5 and 0.4, so nothing clips
            // in 16 bits.
            const double t = double(done + i);
            block[size_t(2 * i)] = float(0.5 * std::sin(t * 0.0577));
            block[size_t(2 * i + 1)] = float(0.3 * std::sin(t * 0.0131) + 0.1 * std::sin(t * 0.91));
        }
        // This call counts in frames, so n frames take 2 * n floats from the block.
        sf_writef_float(f, block.data(), n);
        done += n;
    }
    sf_close(f);
}

/* One buffer for every frame of the largest file, made and touched before any timing, so that
   neither side pays for fresh pages. */
float *interleaved(int64_t frames)
{
    // Sized for the 16-bit files, which have the most frames: 26,214,400 times two channels is
    // 52,428,800 floats, or 200 MB.
    static std::vector<float> buffer(size_t((100ll << 20) / 4) * 2, 1.0f);
    return size_t(frames) * 2 <= buffer.size() ? buffer.data() : nullptr;
}

const std::string &soundFolder()
{
    static const std::string folder = [] {
        const std::string root = world().root;
        // The class must be registered before BM_JsoundfileReadAll makes an object of it.
        jsoundfile_initclass();
        writeSignal(root + "/s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4);
        writeSignal(root + "/float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8);
        writeSignal(root + "/s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4);
        // Asking for no frames just builds the buffer here, ahead of the timing loops.
        interleaved(0);
        return root;
    }();
    return folder;
}

void BM_JsoundfileReadAll(benchmark::State &state)
{
    const char *name = kSoundFiles[state.range(0)];
    // Called for its effect: the files and the class must exist before the object is made.
    soundFolder();
    t_object *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsoundfile")));
    for (auto _ : state) {
        // Here a null result means success and any other value is an error.
        if (object_method(x, gensym("open"), reinterpret_cast<void *>(intptr_t(world().folder)),
                          const_cast<char *>(name), nullptr, nullptr) != nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        const auto frames = reinterpret_cast<intptr_t>(object_method(x, gensym("getlength")));
        float *buffer = interleaved(frames);
        if (!buffer) {
            state.SkipWithError("longer than the buffer");
            break;
        }
        // object_method passes its arguments as pointers, so the numbers are cast to pointer size.
        object_method(x, gensym("readfloats"), buffer, nullptr, reinterpret_cast<void *>(frames),
                      reinterpret_cast<void *>(2));
        benchmark::DoNotOptimize(buffer);
        // Closing each pass makes the next one open the file again, as the libsndfile side does.
        object_method(x, gensym("close"));
    }
    object_free(x);
    state.SetLabel(name);
}
// The arguments 0, 1 and 2 are places in kSoundFiles; the label set above shows the file's name
// beside the number.
BENCHMARK(BM_JsoundfileReadAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_LibsndfileReadAll(benchmark::State &state)
{
    const char *name = kSoundFiles[state.range(0)];
    const std::string path = soundFolder() + "/" + name;
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) {
            state.SkipWithError("sf_open failed");
            break;
        }
        float *buffer = interleaved(info.frames);
        if (!buffer) {
            state.SkipWithError("longer than the buffer");
            break;
        }
        // Asks for frames, not samples, and fills the same buffer as the object's "readfloats", so
        // the two sides differ in the reading and not in the memory they write to.
        benchmark::DoNotOptimize(sf_readf_float(f, buffer, info.frames));
        sf_close(f);
    }
    state.SetLabel(name);
}
BENCHMARK(BM_LibsndfileReadAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
