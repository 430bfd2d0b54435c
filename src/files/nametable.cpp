/* Two tables under one lock: object name to entry, and file name to the file's entries. The
   entries live as long as the process (an object name added again points at the newer entry;
   the older one stays in its file's list), so the pointers handed out stay valid. Copies into
   the callers' fixed buffers are cut at a UTF-8 character boundary. */

#include "files/nametable.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "files/fileformats.h"
#include "files/loaderstate.h"
#include "kernel/classicseams.h"
#include "kernel/symbols.h"

namespace {

using zov::files::typeCode;

constexpr size_t kFileNameBytes = 512;
constexpr size_t kHelpNameBytes = 256;

struct FileEntries {
    t_linklist *list = nullptr; // the entries in the order added, for nametab_oblist
    std::vector<t_nametab_entry *> entries;
};

std::recursive_mutex g_nametableLock; // guards the two tables and the entries
std::unordered_map<t_symbol *, t_nametab_entry *> g_byObject;
/* Never destroyed: the files' lists are kernel objects handed out to callers for the process's
   life, and tearing the table down at exit would leave them reachable from nowhere. */
std::unordered_map<t_symbol *, FileEntries> &g_byFile = *new std::unordered_map<t_symbol *, FileEntries>();
std::vector<std::unique_ptr<t_nametab_entry>> g_entries;

thread_local t_class *t_installing = nullptr; // the class makeAliases is called for

/* Copies at most size - 1 bytes, backing off a UTF-8 sequence the cut would split. */
void copyCut(char *out, size_t size, const char *text)
{
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

t_symbol *stripped(const char *filename, bool withPatcherExternal)
{
    const uint32_t types[] = {typeCode("????"), typeCode("iLaF"), typeCode("zovb"), typeCode("TEXT"), typeCode("iLaX"), typeCode("zv64")};
    std::string name(filename ? filename : "");
    name.resize(name.size() + 8);
    fileformat_stripsuffix(name.data(), types, withPatcherExternal ? 6 : 5);
    return gensym(name.c_str());
}

const FileEntries *entriesOf(t_symbol *file)
{
    auto found = g_byFile.find(file);
    return found == g_byFile.end() ? nullptr : &found->second;
}

} // namespace

extern "C" {

t_atom_long nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname)
{
    if (!objectname || !filename)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    auto entry = std::make_unique<t_nametab_entry>();
    entry->n_objectname = objectname;
    entry->n_filename = filename;
    entry->n_helpname = helpname && helpname->s_name[0] ? helpname : filename;
    t_nametab_entry *e = entry.get();
    g_entries.push_back(std::move(entry));
    g_byObject[objectname] = e;
    FileEntries &file = g_byFile[filename];
    if (!file.list)
        file.list = linklist_new();
    file.entries.push_back(e);
    return file.list ? linklist_append(file.list, e) : -1;
}

long nametab_filename(char *filename, t_symbol *objectname)
{
    if (!filename || !objectname)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    auto found = g_byObject.find(objectname);
    const bool known = found != g_byObject.end();
    copyCut(filename, kFileNameBytes, known ? found->second->n_filename->s_name : objectname->s_name);
    return known ? 1 : 0;
}

long nametab_helpname(char *helpname, t_symbol *objectname)
{
    if (!helpname)
        return 0;
    helpname[0] = 0;
    if (!objectname)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    auto found = g_byObject.find(objectname);
    if (found == g_byObject.end())
        return 0;
    copyCut(helpname, kHelpNameBytes, found->second->n_helpname->s_name);
    return 1;
}

t_linklist *nametab_oblist(const char *filename, t_symbol **strippedname)
{
    t_symbol *name = stripped(filename, false);
    if (strippedname)
        *strippedname = name;
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    const FileEntries *file = entriesOf(name);
    return file ? file->list : nullptr;
}

long nametab_objectcount(t_symbol *filename)
{
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    const FileEntries *file = filename ? entriesOf(filename) : nullptr;
    return file ? static_cast<long>(file->entries.size()) + 1 : 1;
}

long nametab_objectname(const char *filename, t_symbol **objectname)
{
    t_symbol *name = stripped(filename, true);
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    const FileEntries *file = entriesOf(name);
    const bool known = file && !file->entries.empty();
    if (objectname)
        *objectname = known ? file->entries.front()->n_objectname : name;
    return known ? 1 : 0;
}

t_class *nametab_makealias(t_nametab_entry *entry)
{
    if (!entry)
        return nullptr;
    if (t_class *existing = class_getifloaded_casefree(gensym("box"), entry->n_objectname))
        return existing;
    if (t_installing)
        class_alias(t_installing, entry->n_objectname);
    return nullptr;
}

long nametab_makealiases(t_symbol *filename)
{
    std::vector<t_nametab_entry *> entries;
    {
        std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
        if (const FileEntries *file = filename ? entriesOf(filename) : nullptr)
            entries = file->entries;
    }
    for (t_nametab_entry *e : entries)
        nametab_makealias(e);
    return 0;
}

} // extern "C"

namespace zov::files {

void installNameTable()
{
    ClassicSeams seams = classicSeams();
    seams.makeAliases = [](t_class *c) {
        if (!c || !c->c_filename)
            return;
        t_class *previous = t_installing;
        t_installing = c;
        nametab_makealiases(c->c_filename);
        t_installing = previous;
    };
    setClassicSeams(seams);
}

void clearNameTable()
{
    std::lock_guard<std::recursive_mutex> hold(g_nametableLock);
    for (auto &[file, entries] : g_byFile) {
        if (entries.list)
            linklist_chuck(entries.list);
    }
    g_byFile.clear();
    g_byObject.clear();
    g_entries.clear();
}

} // namespace zov::files
