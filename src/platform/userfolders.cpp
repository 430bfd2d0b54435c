/*
 * Finds the user's folders as path strings, looked up afresh on each call. An absolute environment
 * variable or a user-dirs.dirs entry wins; otherwise a fixed name is put under the home folder. An
 * empty string means that no folder could be worked out, and nothing here checks that a folder
 * exists or creates it.
 */
#include "platform/userfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace zov::platform {
namespace {

std::string absoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string underHome(const char *relative)
{
    std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/" + relative;
}

/* One entry of user-dirs.dirs: KEY="$HOME/Folder" or KEY="/absolute"; empty when missing. */
std::string userDir(const char *key)
{
    std::string config = configHome();
    if (config.empty())
        return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        // The key must start the line, so comment lines and indented entries are passed over. The
        // first matching line decides.
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        std::size_t quote = value.find('"');
        if (quote == std::string::npos)
            return {};
        value.resize(quote);
        // $HOME must be the whole value or end at a slash, so "$HOMEX/a" does not count. With the
        // home /home/ann, "$HOME/Docs" becomes /home/ann/Docs.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            return homeFolder() + value.substr(5);
        // An empty value has a null at index 0 and so gives an empty string, which sends the
        // caller to its default folder.
        return value[0] == '/' ? value : std::string();
    }
    return {};
}

} // namespace

std::string homeFolder()
{
    std::string home = absoluteVariable("HOME");
    if (!home.empty())
        return home;
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    // The call also answers 0 when the user has no entry, leaving found null. The strings lie in
    // buffer, so the path is copied into the result before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string desktopFolder()
{
    std::string dir = userDir("XDG_DESKTOP_DIR");
    return dir.empty() ? underHome("Desktop") : dir;
}

std::string documentsFolder()
{
    std::string dir = userDir("XDG_DOCUMENTS_DIR");
    return dir.empty() ? underHome("Documents") : dir;
}

std::string configHome()
{
    std::string dir = absoluteVariable("XDG_CONFIG_HOME");
    return dir.empty() ? underHome(".config") : dir;
}

std::string dataHome()
{
    std::string dir = absoluteVariable("XDG_DATA_HOME");
    return dir.empty() ? underHome(".local/share") : dir;
}

std::string cacheHome()
{
    std::string dir = absoluteVariable("XDG_CACHE_HOME");
    return dir.empty() ? underHome(".cache") : dir;
}

} // namespace zov::platform
