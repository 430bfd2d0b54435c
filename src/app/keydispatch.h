/* Key presses and releases reaching a patcher, handed to the "key" and "keyup" objects through
   four ownerless hub outlets per kind (character, platform code, modifiers, portable code),
   which the first such object makes and every later one joins. */
#ifndef ZOV_APP_KEYDISPATCH_H
#define ZOV_APP_KEYDISPATCH_H

#include "kernel/types.h"
#include "zov/keydispatch.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends right to left: portable code, classic modifiers, platform code (unless -1), character
   (unless 0); nothing at all when modifier bit 512 is set. A null outlet is skipped. */
void zov_dounicodekey(void *keyout, void *codeout, void *modout, void *portableout, t_atom_long character,
                      t_atom_long platform_code, t_atom_long modifiers, t_atom_long portable_code);

#ifdef __cplusplus
}

#include <array>

namespace zov::app {

/* The hub outlets of one kind: character, platform code, modifiers, portable code. The key
   objects keep them (objects/events.h) and fill them when the first one is made; all null
   until then. */
using KeyHubs = std::array<void *, 4>;
KeyHubs &keyHubs(bool keyUp);

/* The program's modifier bits (1 command, 2 shift, 4 control, 8 option, 256 caps lock) as the
   classic event modifier bits the key objects send. */
t_atom_long classicModifiers(t_atom_long modifiers);

/* The function a listener binds to "##keylistener##" or "##keyuplistener##". */
using KeyListener = void (*)(t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                             t_atom_long portable_code);

} // namespace zov::app
#endif

#endif
