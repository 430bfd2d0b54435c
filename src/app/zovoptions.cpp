/* Each option is also kept by name in the kernel's store, whatever it is, so a start-up script
   may set an option before the layer that reads it exists; the options this program knows
   take their effect here as well. */

#include "app/zovoptions.h"

#include "app/appswitches.h"
#include "app/consolewindow.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"

namespace {

void applyOption(t_object *zov, t_symbol *name, t_atom_long value)
{
    static t_symbol *const usesearchpath = gensym("usesearchpath");
    static t_symbol *const noloadbangdisable = gensym("noloadbangdisable");
    static t_symbol *const searchformissingfiles = gensym("searchformissingfiles");
    static t_symbol *const overdrive = gensym("overdrive");
    static t_symbol *const zovwindowvisible = gensym("zovwindowvisible");
    if (name == usesearchpath) {
        if (value)
            path_addpath(path_getapppath(), 1, -1);
    } else if (name == noloadbangdisable) {
        noloadbangdisable_set(value);
    } else if (name == searchformissingfiles) {
        zov::app::setApplicationOption(gensym("collectiveexclusive"), value == 0 ? 1 : 0);
    } else if (name == overdrive) {
        if (zov)
            object_attr_setlong(zov, overdrive, value);
    } else if (name == zovwindowvisible) {
        zov::app::jzovwindow_setvisibleatstartup(value);
    }
}

} // namespace

extern "C" t_zov_err menu_setoption(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_SYMBOL || !atom_getsym(argv))
        return ZOV_ERR_NONE;
    zov::app::setApplicationOption(atom_getsym(argv), atom_getlong(argv + 1));
    applyOption(x, atom_getsym(argv), atom_getlong(argv + 1));
    return ZOV_ERR_NONE;
}
