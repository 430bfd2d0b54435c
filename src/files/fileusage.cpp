/* Names are prepared in the full 2,048-byte name buffer and copied with their length
   checked, so a long name is never cut or written past. */

#include "files/fileusage.h"

#include <cstring>

#include "files/fileformats.h"
#include "files/searchpath.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/registration.h"

namespace {

// The size includes the terminator, so the longest name that fits has 2,047 characters.
constexpr size_t kNameBytes = 2048;

t_symbol *collector() { return gensym("#CX"); }

/* Copies text into out (kNameBytes), or empties it when it does not fit. */
void copyName(const char *text, char *out)
{
    const size_t n = std::strlen(text);
    if (n >= kNameBytes) {
        out[0] = 0;
        return;
    }
    // One byte more than the length brings the terminator along: 2,047 characters fill the buffer
    // exactly.
    std::memcpy(out, text, n + 1);
}

// The "l" items of binbuf_vinsert are passed as int throughout this code. A short path id is
// promoted to int by the variadic call, but a long must be narrowed explicitly.
int asInt(long value) { return static_cast<int>(value); }

} // namespace

extern "C" {

void fileusage_preparefilename(const char *name, short *path, char *out)
{
    if (!out)
        return;
    // Emptied first, so the early return for a null name or path still leaves a terminated string.
    out[0] = 0;
    if (!name || !path)
        return;
    if (*path == 0) {
        copyName(name, out);
        // The search works on the copy in out, and the id is stored only on success. A file not
        // found keeps id 0.
        short found = 0;
        uint32_t type = 0;
        if (out[0] && locatefile_extended(out, &found, &type, nullptr, 0) == 0)
            *path = found;
        return;
    }
    // With a folder id given, only the last component is kept: /a/b/c.txt gives c.txt, and a name
    // ending in a slash gives an empty string.
    const char *slash = std::strrchr(name, '/');
    copyName(slash ? slash + 1 : name, out);
}

void fileusage_addfile(void *buffer, long flags, const char *name, short path)
{
    if (!buffer || !name)
        return;
    char prepared[kNameBytes];
    // Path is this function's own copy, so an id found by the search goes into the record below
    // while the caller's variable stays unchanged.
    fileusage_preparefilename(name, &path, prepared);
    binbuf_vinsert(buffer, "sslsl", collector(), gensym("addfile"), asInt(flags), gensym(prepared), path);
}

void fileusage_addfiletype(void *buffer, long flags, const char *name, short path, uint32_t type)
{
    if (!buffer || !name)
        return;
    char prepared[kNameBytes];
    fileusage_preparefilename(name, &path, prepared);
    // Starts null so that a type for which no symbol is set is written as the empty symbol.
    t_symbol *typeName = nullptr;
    fileformat_filetypetosym(type, &typeName);
    binbuf_vinsert(buffer, "sslsls", collector(), gensym("addfiletype"), asInt(flags), gensym(prepared), path,
                   typeName ? typeName : gensym(""));
}

void fileusage_addfilename(void *buffer, long flags, const char *name)
{
    // The name goes in as given, with no search and no folder id.
    if (buffer && name)
        binbuf_vinsert(buffer, "ssls", collector(), gensym("addfilename"), asInt(flags), gensym(name));
}

void fileusage_addpathname(void *buffer, long flags, const char *name)
{
    if (buffer && name)
        binbuf_vinsert(buffer, "ssls", collector(), gensym("addpathname"), asInt(flags), gensym(name));
}

void fileusage_addpackage(void *buffer, const char *name)
{
    // The fresh symbol at the end makes each of these records differ, even for the same package
    // name.
    if (buffer && name)
        binbuf_vinsert(buffer, "ssss", collector(), gensym("addpackage"), gensym(name), symbol_unique());
}

void fileusage_copyfolder(void *buffer, const char *name, long flags)
{
    // Here the name precedes the flags, unlike the add records that carry flags.
    if (buffer && name)
        binbuf_vinsert(buffer, "sssl", collector(), gensym("copyfolder"), gensym(name), asInt(flags));
}

void fileusage_makefolder(void *buffer, const char *name)
{
    if (buffer && name)
        binbuf_vinsert(buffer, "sss", collector(), gensym("makefolder"), gensym(name));
}

} // extern "C"
