/* Thin handlers: the state lives in the file layer (filedialogs, dialogfolders, fontmap). */

#include "app/zovfilemessages.h"

#include "files/dialogfolders.h"
#include "files/filedialogs.h"
#include "files/fontmap.h"
#include "files/menuservices.h"
#include "files/nametable.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"

extern "C" {

// These handlers unpack the message and call the file layer. They answer ZOV_ERR_NONE even when
// the input is ignored, so a sender cannot learn from the result that nothing was done.
t_zov_err zov_setdialogpath(t_object *, t_symbol *, long argc, t_atom *argv)
{
    zov::files::setDialogPathFromAtoms(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err zov_objectfile(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || argc > 3 || !argv)
        return ZOV_ERR_NONE;
    // Every atom is checked before the table is touched, so a number in third place records
    // nothing at all rather than an entry without its help name.
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_SYMBOL)
            return ZOV_ERR_NONE;
    }
    // With two words the third argument is the empty symbol, never null.
    nametab_add(atom_getsym(argv), atom_getsym(argv + 1), argc == 3 ? atom_getsym(argv + 2) : gensym(""));
    return ZOV_ERR_NONE;
}

t_zov_err zov_refreshmenu(t_object *, t_symbol *which)
{
    zov::files::refreshMenu(which);
    return ZOV_ERR_NONE;
}

t_zov_err zov_setdlgtofilepath(t_object *, t_atom_long on)
{
    zov::files::setDialogToFilePath(on != 0);
    return ZOV_ERR_NONE;
}

t_zov_err zov_getsetdlgtofilepath(t_object *, t_symbol *receiver)
{
    if (!receiver || !receiver->s_thing)
        return ZOV_ERR_NONE;
    auto *to = static_cast<t_object *>(receiver->s_thing);
    // s_thing is a bare pointer, so it is looked up among the live objects before typedmess may
    // follow it.
    if (!zov::live_object_contains(to))
        return ZOV_ERR_NONE;
    t_atom a;
    atom_setlong(&a, zov::files::dialogToFilePath() ? 1 : 0);
    typedmess(to, gensym("int"), 1, &a);
    return ZOV_ERR_NONE;
}

t_zov_err zov_testing_dialogsuppress(t_object *, t_atom_long value)
{
    // The number is passed on as it came, not reduced to on or off as in zov_setdlgtofilepath.
    zov::files::setDialogSuppress(static_cast<long>(value));
    return ZOV_ERR_NONE;
}

// This and the next three handlers differ only in the fontmap function they call.
t_zov_err zov_fontmap(t_object *x, t_symbol *font, t_symbol *replacement)
{
    fontmap_add(x, font, replacement);
    return ZOV_ERR_NONE;
}

t_zov_err zov_genericfontmap(t_object *x, t_symbol *font, t_symbol *replacement)
{
    fontmap_addgeneric(x, font, replacement);
    return ZOV_ERR_NONE;
}

t_zov_err zov_savefontmap(t_object *x, t_symbol *font, t_symbol *replacement)
{
    fontmap_addsave(x, font, replacement);
    return ZOV_ERR_NONE;
}

t_zov_err zov_genericsavefontmap(t_object *x, t_symbol *font, t_symbol *replacement)
{
    fontmap_addsavegeneric(x, font, replacement);
    return ZOV_ERR_NONE;
}

} // extern "C"
