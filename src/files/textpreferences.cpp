/* Lines are built in a scratch buffer by binbuf_valistinsert, so the format letters mean what
   they mean there, and copied behind their leading atoms. The file is written through the
   atomic replacement: a failed write (a full disk) keeps the old preferences and answers the
   error, where cutting the file first would lose them and report success. Reading loads the
   file with the current tokenizer rules, not the older ones the loader may pick for text. */

#include "files/textpreferences.h"

#include <cstdarg>
#include <vector>

#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "files/preferencesfolder.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

constexpr uint32_t kTextType = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';
constexpr const char *kUnsupported = "textprefernces_default: not longer supported";

/* The atoms the format makes, without the closing semicolon. */
std::vector<t_atom> formatAtoms(const char *fmt, va_list args)
{
    std::vector<t_atom> atoms;
    t_binbuf *scratch = binbuf_new();
    if (!scratch)
        return atoms;
    binbuf_valistinsert(scratch, fmt, args);
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    while (binbuf_getatom(scratch, &typeIndex, &valueOffset, &a) == 0) {
        if (a.a_type != ATOM_SEMICOLON)
            atoms.push_back(a);
    }
    object_free(scratch);
    return atoms;
}

void appendLine(t_binbuf *b, std::vector<t_atom> lead, const std::vector<t_atom> &rest)
{
    if (!b)
        return;
    lead.insert(lead.end(), rest.begin(), rest.end());
    if (lead.empty())
        return;
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    lead.push_back(semicolon);
    binbuf_insq(b, static_cast<long>(lead.size()), lead.data(), 1, 0);
}

t_atom symbolAtom(const char *name)
{
    t_atom a{};
    atom_setsym(&a, gensym(name));
    return a;
}

t_atom longAtom(long value)
{
    t_atom a{};
    atom_setlong(&a, value);
    return a;
}

} // namespace

extern "C" {

t_binbuf *textpreferences_open(void)
{
    return binbuf_new();
}

void textpreferences_add(t_binbuf *b, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vector<t_atom> rest = formatAtoms(fmt, args);
    va_end(args);
    appendLine(b, {symbolAtom("zov")}, rest);
}

void textpreferences_addoption(t_binbuf *b, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vector<t_atom> rest = formatAtoms(fmt, args);
    va_end(args);
    appendLine(b, {symbolAtom("zov"), symbolAtom("setoption")}, rest);
}

void textpreferences_addrect(t_binbuf *b, const char *name, long left, long top, long right, long bottom)
{
    if (!name)
        return;
    appendLine(b, {symbolAtom("zov"), symbolAtom(name)},
               {longAtom(left), longAtom(top), longAtom(right), longAtom(bottom)});
}

void textpreferences_addraw(t_binbuf *b, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vector<t_atom> rest = formatAtoms(fmt, args);
    va_end(args);
    appendLine(b, {}, rest);
}

short textpreferences_close(t_binbuf *b, const char *name, short path)
{
    if (!b)
        return -2;
    t_handle text = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    const long failed = text ? binbuf_totext(b, text, &size) : 1;
    object_free(b);
    if (failed || !name) {
        if (text)
            sysmem_freehandle(text);
        return failed ? -4 : -2;
    }
    const short err = zov::files::writeTextFileAtomically(path, name, kTextType, text, TEXT_LB_NATIVE);
    sysmem_freehandle(text);
    if (err)
        error("error %d writing %s", static_cast<int>(err), name);
    return err;
}

short textpreferences_read(const char *name, short path, short report)
{
    if (path != 0)
        return 0;
    short prefs = 0;
    if (short err = preferences_path(nullptr, 1, &prefs)) {
        if (!report)
            return err;
        bug("%s", kUnsupported);
        return -1;
    }
    t_fileinfo info{};
    if (!name || path_fileinfo(name, prefs, &info) != 0) {
        if (report)
            bug("%s", kUnsupported);
        return -1;
    }
    const short previousDefault = path_getdefault();
    const long previousRules = loader_setdisablesetoldreadatom(1);
    primload(name, prefs);
    loader_setdisablesetoldreadatom(previousRules);
    path_setdefault(previousDefault, 0);
    return 0;
}

short textpreferences_default(void *)
{
    bug("%s", kUnsupported);
    return -1;
}

} // extern "C"
