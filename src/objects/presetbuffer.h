/* The classic preset protocol's buffer: the message buffer bound to "_preset" while a preset
   is being stored, into which each object appends the message that restores it. */
#ifndef ZOV_OBJECTS_PRESETBUFFER_H
#define ZOV_OBJECTS_PRESETBUFFER_H

#include "kernel/messagebuffer.h"
#include "kernel/types.h"

namespace zov::objects {

/* The message buffer bound to "_preset"; null when the name holds anything else. */
t_binbuf *presetBuffer();

/* Appends one message, head then atoms, to the preset buffer; nothing without one. */
void appendPresetMessage(const t_atom *head, long headCount, const t_atom *atoms, long count);

} // namespace zov::objects

#endif
