#include "app/zovoptions.h"

#include "kernel/appservices.h"
#include "object/atomaccessors.h"

extern "C" t_zov_err menu_setoption(t_object *, t_symbol *, long argc, t_atom *argv)
{
    // Options are kept by name whatever they are: each reader decides what its value means,
    // so a start-up script may set an option before the layer that reads it exists.
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_SYMBOL || !atom_getsym(argv))
        return ZOV_ERR_NONE;
    zov::app::setApplicationOption(atom_getsym(argv), atom_getlong(argv + 1));
    return ZOV_ERR_NONE;
}
