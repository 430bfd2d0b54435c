/* The names the outlet files look up, interned once. */
#ifndef ZOV_MESSAGING_OUTLETNAMES_H
#define ZOV_MESSAGING_OUTLETNAMES_H

#include <atomic>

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
/* Set once g_names is filled. */
extern std::atomic<bool> g_namesReady;
const Names &fillNames();
/* Every classic object reads these per message: after the first fill, one load. */
inline const Names &names()
{
    return g_namesReady.load(std::memory_order_acquire) ? g_names : fillNames();
}

} // namespace zov::outlets

#endif
