/* The records live in a std::list, so that fileutils_findpathkey's pointer stays put while
   others are added; one lock guards it, as "setdialogpath" may come from any thread that
   loads a text preference file. Keys are blank-padded to four characters; the file writes
   the key's text up to its first blank.

   A folder name that is not valid UTF-8 would make the whole file read back as Mac Roman (the
   reader's rule for older texts), changing that name and every other name with high bytes.
   Such a name is written URL-encoded with a third word, "urlencoded", and decoded on the way
   in; every other line keeps the two-word form older files hold. */

#include "files/dialogfolders.h"

#include <cstring>
#include <list>
#include <mutex>

#include "files/charset.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "files/textpreferences.h"
#include "files/filedialogs.h"
#include "kernel/symbols.h"

namespace {

constexpr const char *kFileName = "zovdialogpaths.txt";
constexpr size_t kNameBytes = 2048;
constexpr const char *kEncodedMark = "urlencoded";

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

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

namespace zov::files {

bool decodeDialogPathName(const char *encoded, std::string &name)
{
    name.clear();
    for (const char *p = encoded; *p; ++p) {
        if (*p != '%') {
            name += *p;
            continue;
        }
        const int high = hexValue(p[1]);
        const int low = high < 0 ? -1 : hexValue(p[2]);
        if (low < 0 || (high == 0 && low == 0))
            return false;
        name += static_cast<char>(high << 4 | low);
        p += 2;
    }
    return name.size() < kNameBytes;
}

void setDialogPathFromAtoms(long argc, const t_atom *argv)
{
    if (argc < 2 || argc > 3 || !argv)
        return;
    for (long i = 0; i < argc; ++i) {
        if (argv[i].a_type != ATOM_SYMBOL || !argv[i].a_w.w_sym)
            return;
    }
    const char *key = argv[0].a_w.w_sym->s_name;
    const char *pathname = argv[1].a_w.w_sym->s_name;
    if (argc == 2) {
        fileutils_setdialogpath(key, pathname);
        return;
    }
    std::string decoded;
    if (argv[2].a_w.w_sym == gensym(kEncodedMark) && decodeDialogPathName(pathname, decoded))
        fileutils_setdialogpath(key, decoded.c_str());
}

} // namespace zov::files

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
    long ascii = 0;
    if (charset_isvalidutf8(name, -1, &ascii)) {
        textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key), gensym(name));
        return;
    }
    char encoded[kNameBytes * 3];
    charset_urlencode(name, encoded);
    textpreferences_add(b, "ssss", gensym("setdialogpath"), gensym(key), gensym(encoded), gensym(kEncodedMark));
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
