/* The fuzz targets' entry when no fuzzer drives them (any compiler; CI builds them with GCC):
   the target's start-up, then each input once, as the fuzzer would begin: the empty input,
   then every file under the folders named on the command line, in path order. A failed check
   aborts the program as it does under the fuzzer, so a target that crashes or fails on one of
   its seeds ends with a failure here. Every target here defines both entry points. */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

/* Every regular file under the folder (or the file itself), sorted, so that a failure names
   the same input on every run. */
bool collectInputs(const std::filesystem::path &root, std::vector<std::filesystem::path> &inputs)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(root, error)) {
        inputs.push_back(root);
        return true;
    }
    if (!std::filesystem::is_directory(root, error))
        return false;
    std::vector<std::filesystem::path> found;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error))
            found.push_back(it->path());
    if (error)
        return false;
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

bool readInput(const std::filesystem::path &path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (!collectInputs(argv[i], inputs)) {
            std::fprintf(stderr, "%s: no seed folder or file %s\n", argv[0], argv[i]);
            return 2;
        }
    LLVMFuzzerInitialize(&argc, &argv);

    static const uint8_t empty[1] = {0};
    LLVMFuzzerTestOneInput(empty, 0);
    std::string bytes;
    for (const auto &path : inputs) {
        if (!readInput(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            return 2;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", argv[0], inputs.size() + 1);
    return 0;
}
