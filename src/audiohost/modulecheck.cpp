/*
 * Compares the program headers of 64-bit ELF files with the file's real size. One function finds a
 * plug-in's libraries and the other judges each, stopping at the first that is cut short. What
 * cannot be judged, such as a file whose size cannot be read or a 32-bit library, counts as whole.
 */
#include "audiohost/modulecheck.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zov::audiohost {

namespace fs = std::filesystem;

bool sharedLibraryIsWhole(const std::string &file)
{
    std::error_code failed;
    const auto size = fs::file_size(file, failed);
    if (failed)
        return true;
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return true;
    if (header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    // The offset is tested first so that the subtraction cannot wrap. In a file of 1000 bytes with
    // the table at 64, 17 headers of 56 bytes need 952 but only 936 remain, so it is refused.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > size ||
        uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) > size - header.e_phoff)
        return false;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    in.seekg(std::streamoff(header.e_phoff));
    if (!in.read(reinterpret_cast<char *>(segments.data()), std::streamsize(segments.size() * sizeof(Elf64_Phdr))))
        return false;
    // Only the bytes stored in the file count, since a segment may be larger in memory.
    for (const Elf64_Phdr &s : segments)
        if (s.p_type == PT_LOAD && (s.p_offset > size || s.p_filesz > size - s.p_offset))
            return false;
    return true;
}

bool pluginLibrariesAreWhole(const std::string &path)
{
    std::error_code failed;
    if (fs::is_regular_file(path, failed))
        return sharedLibraryIsWhole(path);
    const fs::path contents = fs::path(path) / "Contents";
    if (!fs::is_directory(contents, failed))
        return true;
    for (const auto &machine : fs::directory_iterator(contents, failed)) {
        const std::string name = machine.path().filename().string();
        // The length test keeps size() - 6 from wrapping on short names; "x86_64-linux" passes.
        if (!machine.is_directory(failed) || name.size() < 6 || name.compare(name.size() - 6, 6, "-linux") != 0)
            continue;
        for (const auto &library : fs::directory_iterator(machine.path(), failed))
            if (library.path().extension() == ".so" && !sharedLibraryIsWhole(library.path().string()))
                return false;
    }
    return true;
}

} // namespace zov::audiohost
