/* Helpers of the interface and preferences tests: a fresh folder on disk as a path id, the
   kept interface entries dropped, and dictionaries made from JSON text. */
#ifndef ZOV_TESTS_APP_INTERFACETEST_H
#define ZOV_TESTS_APP_INTERFACETEST_H

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/interface.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/pathnames.h"
#include "object/objects.h"

namespace apptest {

/* A folder of its own under the temporary folder, removed with the object. */
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        static std::atomic<int> serial{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zov-apptest-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

    /* The folder's path id (0 when it cannot be had). */
    short id() const
    {
        short id = 0;
        char name[MAX_PATH_CHARS] = "";
        return path_frompathname(path_.c_str(), &id, name) == 0 ? id : 0;
    }

    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream out(path_ / name, std::ios::binary);
        out << text;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* Frees the interface entries kept for builders not made yet: a case that builds an interface
   leaves none for the next. */
inline void dropKeptInterfaceEntries()
{
    for (auto &[kind, entry] : zov::app::takeKeptInterfaceEntries())
        object_free(entry);
}

/* A dictionary from JSON text, freed with the holder. */
struct JsonDictionary {
    explicit JsonDictionary(const std::string &text) : d(dictionary_fromjson(text.c_str())) {}
    ~JsonDictionary()
    {
        if (d)
            object_free(d);
    }
    JsonDictionary(const JsonDictionary &) = delete;
    JsonDictionary &operator=(const JsonDictionary &) = delete;
    t_dictionary *d;
};

} // namespace apptest

#endif
