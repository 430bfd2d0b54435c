/* Queries of the keyboard and mouse state, and a strictly increasing tick count. */
#ifndef ZOV_INPUTSTATE_H
#define ZOV_INPUTSTATE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of CurrentOptionKeysDown. */
enum {
    MODIFIER_COMMAND = 256,
    MODIFIER_SHIFT = 512,
    MODIFIER_CAPSLOCK = 1024,
    MODIFIER_OPTION = 2048,
    MODIFIER_CONTROL = 4096
};

short CmdKeyDown(void);
short OptionKeyDown(void);
short ShiftKeyDown(void);
short CtrlKeyDown(void);
short IsKeyDown(long keycode);
short AnyKeyDown(void);
long CurrentOptionKeysDown(void);
void movecursor(long position);

#ifdef __cplusplus
}
#endif

#endif
