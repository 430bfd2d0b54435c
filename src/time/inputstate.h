/* Queries of the keyboard and mouse state, and a strictly increasing tick count.
   Key mapping on this platform: the command key is Ctrl, option is Alt, control is the Super
   key; the cancel key is Ctrl+period. Key codes are the toolkit's key codes. */
#ifndef ZOV_TIME_INPUTSTATE_H
#define ZOV_TIME_INPUTSTATE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/inputstate.h"

#ifdef __cplusplus
extern "C" {
#endif

short CmdPeriodDown(void);
short IsLeftMouseButtonDown(void);
uint32_t UniqueTickCount(void);

#ifdef __cplusplus
}

namespace zov::time {

/* Where the queries read the state: the toolkit's real-time state unless a test installs its
   own. modifiers answers the bits above; mouse positions are screen pixels. */
struct InputSource {
    long (*modifiers)();
    bool (*keyDown)(long keycode);
    bool (*leftMouseDown)();
    bool (*appInFront)();
    void (*moveMouse)(int x, int y);
};
InputSource toolkitInputSource();
/* Installs a source (null members keep the toolkit's); answers the one replaced. */
InputSource setInputSource(const InputSource &source);

} // namespace zov::time
#endif

#endif
