/* Key presses and releases reaching a patcher, handed to the "key" and "keyup" objects through
   four ownerless hub outlets per kind (character, platform code, modifiers, portable code), which
   the first such object makes and every later one joins. */
#ifndef ZOV_KEYDISPATCH_H
#define ZOV_KEYDISPATCH_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the hub outlets of the "key" (resp. "keyup") objects exist, else 0; the function bound
   to "##keylistener##" (resp. "##keyuplistener##") is called first either way. */
t_atom_long zov_unicodekeydown(t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                               t_atom_long portable_code);
t_atom_long zov_unicodekeyup(t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                             t_atom_long portable_code);

#ifdef __cplusplus
}
#endif

#endif
