/* The records live in a std::list, so that fileutils_findpathkey's pointer stays put while
   others are added; one lock guards it, as "setdialogpath" may come from any thread that
   loads a text preference file. Keys are blank-padded to four characters; the file writes
   the key's text up to its first blank. */

#include "files/dialogfolders.h"

#include <cstring>
#include <list>
#include <mutex>

#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "files/textpreferences.h"
#include "files/filedialogs.h"
#include "kernel/symbols.h"

namespace {

constexpr const char *kFileName = "zovdialogpaths.txt";
constexpr size_t kNameBytes = 2048;

std::mutex g_lock;                 // guards g_records
std::list<t_dialogpath> g_records; // in the order keys were first used

t_dialogpath *findLocked(uint32_t key)
{
    for (t_dialogpath &r : g_records) {
        if (r.d_key == key)
            return &r;
    }
    return nullptr;
}

/* The key's characters up to the first blank. */
void keyText(uint32_t key, char *text)
{
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((key >> shift) & 0xff);
        if (c == ' ')
            break;
        text[n++] = c;
    }
    text[n] = 0;
}

} // namespace

extern "C" {

void fileutils_init(void)
{
    gensym("dialog_setkey")->s_thing = reinterpret_cast<t_object *>(&dialog_setkey);
    textpreferences_read(kFileName, 0, 0);
}

short fileutils_saveprefs(void)
{
    short folder = 0;
    if (short err = preferences_path(nullptr, 1, &folder))
        return err;
    t_binbuf *b = textpreferences_open();
    for (const t_dialogpath &r : zov::files::dialogFolders())
        fileutils_savepref(&r, b);
    return textpreferences_close(b, kFileName, folder);
}

void fileutils_setdialogpath(const char *key, const char *pathname)
{
    if (!key || !pathname || !pathname[0])
        return;
    const size_t length = std::strlen(key);
    if (length == 0 || length > 4)
        return;
    short path = 0;
    char file[kNameBytes] = "";
    if (path_frompathname(pathname, &path, file) != 0)
        return;
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = code << 8 | static_cast<uint8_t>(i < length ? key[i] : ' ');
    fileutils_savedialogpath(code, path, 0);
}

void fileutils_savedialogpath(uint32_t key, short path, char cancelled)
{
    std::lock_guard<std::mutex> hold(g_lock);
    t_dialogpath *r = findLocked(key);
    if (!r)
        r = &g_records.emplace_back(t_dialogpath{key, 0, 0});
    r->d_path = path;
    r->d_cancelled = cancelled;
}

void fileutils_savepref(const t_dialogpath *record, t_binbuf *b)
{
    if (!record || !b || record->d_cancelled)
        return;
    char name[kNameBytes] = "";
    if (path_topathname(record->d_path, "", name) != 0 || !name[0])
        return;
    char key[5];
    keyText(record->d_key, key);
    textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key), gensym(name));
}

short fileutils_getdialogpath(uint32_t key, short *path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const t_dialogpath *r = findLocked(key);
    if (!r)
        return -1;
    if (path)
        *path = r->d_path;
    return 0;
}

t_dialogpath *fileutils_findpathkey(uint32_t key)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return findLocked(key);
}

} // extern "C"

namespace zov::files {

std::vector<t_dialogpath> dialogFolders()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return {g_records.begin(), g_records.end()};
}

void clearDialogFolders()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_records.clear();
}

} // namespace zov::files
