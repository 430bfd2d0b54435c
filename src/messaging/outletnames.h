/* The names the outlet files look up, interned once. */
#ifndef ZOV_MESSAGING_OUTLETNAMES_H
#define ZOV_MESSAGING_OUTLETNAMES_H

#include "kernel/types.h"

namespace zov::outlets {

struct Names {
    t_symbol *bang;
    t_symbol *int_;
    t_symbol *float_;
    t_symbol *list;
    t_symbol *anything;
    t_symbol *checkin;
    t_symbol *monitor;
    t_symbol *userconnect;
    t_symbol *freelinesconnectedto;
    t_symbol *patcherKey; /* "#P" */
    t_symbol *boxKey;     /* "#B" */
};

/* Filled when the outlet class is made, so before any outlet can send; sends read it
   directly. */
extern Names g_names;
const Names &names();

} // namespace zov::outlets

#endif
