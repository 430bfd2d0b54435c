/*
 * Builds the temporary world the suites run in, and the helpers that act on it. prepareTestWorld
 * must run first: it stores the root that real() puts before boot paths, and until then that
 * prefix is empty. It then points the environment, the boot volume, the mount table and the bundle
 * path inside that root. The file helpers take real paths, so callers pass boot paths through
 * real() first.
 */
#include "filestest.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/fileformats.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "platform/bundle.h"
#include "platform/volumes.h"

namespace zovtest {
namespace {

std::string &rootStorage()
{
    // Made on first use, so it is ready even for a caller that runs during static initialisation.
    static std::string root;
    return root;
}

} // namespace

const std::string &worldRoot()
{
    return rootStorage();
}

std::string real(const std::string &bootPath)
{
    return worldRoot() + bootPath;
}

void makeFolders(const std::string &realPath)
{
    std::filesystem::create_directories(realPath);
}

void writeFile(const std::string &realPath, const std::string &contents)
{
    // Truncating rewrites an existing file in place, so it keeps its inode.
    std::ofstream out(realPath, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string typeText(uint32_t type)
{
    char text[5];
    fileformat_typetostring(type, text);
    return text;
}

short folderId(const std::string &realFolder)
{
    t_fsref ref{};
    const bool found = zov::files::fsrefFromRealPath(realFolder, true, &ref);
    EXPECT_TRUE(found) << realFolder;
    // A missing folder fails the test that asked, instead of handing an unset reference on.
    return found ? path_fromfsref(&ref) : 0;
}

std::string readFile(const std::string &realPath)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(realPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void setMounts(const std::vector<std::string> &mountPoints)
{
    std::string table;
    for (const std::string &point : mountPoints)
        table += "/dev/test " + point + " ext4 rw 0 0\n";
    writeFile(worldRoot() + "/mounts", table);
}

void prepareTestWorld()
{
    // A stored root marks the world as made, so later calls change nothing.
    if (!rootStorage().empty())
        return;
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/zovfiles.XXXXXX";
    const char *made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    // Symbolic links are resolved first, so that paths built on the root are already in canonical
    // form.
    rootStorage() = std::filesystem::canonical(made).string();
    const std::string home = real("/Users/someone");
    setenv("USER", "someone", 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    for (const char *folder : {"/Users/someone/Desktop", "/Users/someone/Documents", "/Users/someone/Music",
                               "/Users/someone/.config", "/Users/someone/.local/share", "/Users/someone/.cache",
                               "/Applications/Zov 7/examples", "/Applications/Zov 7/Zov.app/Contents/Resources/OST",
                               "/media/someone/Data/songs"})
        makeFolders(real(folder));
    zov::platform::setBootVolumeForTests("Macintosh HD", worldRoot());
    zov::platform::setMountTableForTests(worldRoot() + "/mounts");
    setMounts({real("/media/someone/Data")});
    zov::platform::setBundlePathForTests(real("/Applications/Zov 7/Zov.app"));
}

} // namespace zovtest
