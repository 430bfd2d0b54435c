/* Folders and copies a user waits for: listing a 20,000-entry folder by path_foldernextfile
   (flags 0, and 2 with content sniffing) beside std::filesystem::directory_iterator (with
   is_directory, and a 256-byte read for the sniffing case); path_copyfile of a 256 MiB file
   and path_copyfolder of 5,000 small files into new places beside std::filesystem::copy_file
   and std::filesystem::copy; replacing copies reported apart. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "benchhome.h"
#include "files/fileoperations.h"
#include "files/filesstartup.h"
#include "files/fsref.h"
#include "files/pathnames.h"

namespace fs = std::filesystem;

namespace {

// These sizes both build the test folders and scale the reported item and byte rates, so the two
// stay in step.
constexpr int kEntries = 20000;
constexpr int kSmallFiles = 5000;
constexpr std::size_t kBigFile = 256u << 20;

// The same folders in two forms: real paths for std::filesystem and short ids for the path_
// functions.
struct World {
    std::string root;
    std::string listing, big, small, out;
    short listingId = 0, bigId = 0, smallId = 0, outId = 0;
};

// Turns a real path into the id that the path_ functions take, by way of a file reference. It is
// called once the folder exists.
short idOf(const std::string &real)
{
    t_fsref ref;
    zov::files::fsrefFromRealPath(real, true, &ref);
    return path_fromfsref(&ref);
}

void write(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

World &world()
{
    // The World is allocated and left in place, so the exit handler can still read root after
    // static objects have begun to be destroyed.
    static World *w = [] {
        auto *made = new World;
        made->root = zovbench::startFilesInTemporaryHome();
        made->listing = made->root + "/listing";
        fs::create_directories(made->listing);
        for (int i = 0; i < kEntries; i++) {
            std::string n = std::to_string(i);
            // The folder test comes first, as multiples of 100 are also even. The 20,000 entries
            // come to 200 folders, 10,000 files with a suffix and 9,800 without one, whose names
            // say nothing of their type.
            if (i % 100 == 0)
                fs::create_directory(made->listing + "/folder" + n);
            else if (i % 2)
                write(made->listing + "/patch" + n + ".zovpat", "{ \"patcher\" : {} }\n");
            else
                write(made->listing + "/note" + n, "plain text without a suffix\n");
        }
        made->big = made->root + "/big";
        fs::create_directories(made->big);
        {
            // The inner block closes the stream, so the whole file is written out before anything
            // copies it.
            std::ofstream out(made->big + "/large.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (std::size_t done = 0; done < kBigFile; done += block.size()) {
                // The low byte of a multiple of 1 MiB is 0, so each of the 256 blocks gains one
                // more zero byte than the last, at offsets 0, 729, 461 and so on. No two blocks
                // are alike.
                block[done % 997] = static_cast<char>(done);
                out << block;
            }
        }
        made->small = made->root + "/small";
        fs::create_directories(made->small);
        // Sizes cycle from 200 to 499 bytes: f0 has 200, f299 has 499 and f300 has 200 again.
        for (int i = 0; i < kSmallFiles; i++)
            write(made->small + "/f" + std::to_string(i) + ".txt", std::string(200 + i % 300, 'a'));
        made->out = made->root + "/out";
        fs::create_directories(made->out);
        made->listingId = idOf(made->listing);
        made->bigId = idOf(made->big);
        made->smallId = idOf(made->small);
        made->outId = idOf(made->out);
        // Registered once, with the World; by the time it runs, world() just returns the finished
        // one.
        std::atexit([] { fs::remove_all(world().root); });
        return made;
    }();
    return *w;
}

// Opening and closing the folder are part of the timed pass, as building and ending the iterator
// are in listByStd. The count n is only there to keep a result alive.
void listByPath(benchmark::State &state, short flags)
{
    World &w = world();
    char name[MAX_PATH_CHARS];
    for (auto _ : state) {
        t_folderstate *s = path_openfolder(w.listingId);
        uint32_t type = 0;
        long n = 0;
        while (path_foldernextfile(s, &type, name, flags))
            n++;
        path_closefolder(s);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void listByStd(benchmark::State &state, bool read)
{
    World &w = world();
    char buffer[256];
    for (auto _ : state) {
        long folders = 0;
        for (const fs::directory_entry &e : fs::directory_iterator(w.listing)) {
            if (e.is_directory()) {
                folders++;
                // Folders are counted and left, so only the files are opened in the reading case.
                continue;
            }
            if (read) {
                int fd = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    // The parameter named read hides the system call, hence the leading colons.
                    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
                    close(fd);
                }
            }
        }
        benchmark::DoNotOptimize(folders);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_FolderNextFile_Flags0(benchmark::State &state) { listByPath(state, 0); }
void BM_DirectoryIterator_IsDirectory(benchmark::State &state) { listByStd(state, false); }
void BM_FolderNextFile_Flags2_Sniffing(benchmark::State &state) { listByPath(state, PATH_FOLDER_SNIFF); }
void BM_DirectoryIterator_Read256(benchmark::State &state) { listByStd(state, true); }

// The copy is deleted with the clock stopped, so each pass writes to a name that does not exist
// and the deletion is not counted.
void BM_PathCopyFile_256MiB_New(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(path_copyfile(w.bigId, "large.bin", w.outId, "copy.bin"));
        state.PauseTiming();
        fs::remove(w.out + "/copy.bin");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}

void BM_StdCopyFile_256MiB_New(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        // Without an option copy_file throws if the target exists, so the removal below is needed
        // for the second pass to run at all.
        fs::copy_file(w.big + "/large.bin", w.out + "/copy.bin");
        state.PauseTiming();
        fs::remove(w.out + "/copy.bin");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}

void BM_PathCopyFile_256MiB_Replacing(benchmark::State &state)
{
    World &w = world();
    // This untimed first copy puts the target in place, so even the first timed pass replaces a
    // file.
    path_copyfile(w.bigId, "large.bin", w.outId, "copy.bin");
    for (auto _ : state)
        benchmark::DoNotOptimize(path_copyfile(w.bigId, "large.bin", w.outId, "copy.bin"));
    fs::remove(w.out + "/copy.bin");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}

void BM_StdCopyFile_256MiB_Replacing(benchmark::State &state)
{
    World &w = world();
    fs::copy_file(w.big + "/large.bin", w.out + "/copy.bin");
    // The option is what permits replacing; the plain form would throw here.
    for (auto _ : state)
        fs::copy_file(w.big + "/large.bin", w.out + "/copy.bin", fs::copy_options::overwrite_existing);
    fs::remove(w.out + "/copy.bin");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}

void BM_PathCopyFolder_5000_New(benchmark::State &state)
{
    World &w = world();
    short made = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path_copyfolder(w.smallId, w.outId, "copied", 1, &made));
        state.PauseTiming();
        // The whole copied tree goes between passes, so path_copyfolder creates the folder and its
        // 5,000 files anew each time.
        fs::remove_all(w.out + "/copied");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

void BM_StdCopy_5000_New(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        // As the target folder is missing, copy creates it. Were it left from the pass before, the
        // first file already there would raise an error.
        fs::copy(w.small, w.out + "/copied", fs::copy_options::recursive);
        state.PauseTiming();
        fs::remove_all(w.out + "/copied");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

void BM_PathCopyFolder_5000_Replacing(benchmark::State &state)
{
    World &w = world();
    short made = 0;
    // Fills the target before timing, so the timed passes all meet an existing folder of the same
    // name.
    path_copyfolder(w.smallId, w.outId, "copied", 1, &made);
    for (auto _ : state)
        benchmark::DoNotOptimize(path_copyfolder(w.smallId, w.outId, "copied", 1, &made));
    fs::remove_all(w.out + "/copied");
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

} // namespace

BENCHMARK(BM_FolderNextFile_Flags0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryIterator_IsDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderNextFile_Flags2_Sniffing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryIterator_Read256)->Unit(benchmark::kMillisecond);
// The counts are fixed because a pass is heavy: four copies of 256 MiB move 1 GiB, and five folder
// copies make 25,000 files. Left alone, the framework would choose the count by elapsed time.
BENCHMARK(BM_PathCopyFile_256MiB_New)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_StdCopyFile_256MiB_New)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PathCopyFile_256MiB_Replacing)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_StdCopyFile_256MiB_Replacing)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PathCopyFolder_5000_New)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdCopy_5000_New)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PathCopyFolder_5000_Replacing)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
