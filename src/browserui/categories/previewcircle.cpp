/*
 * Switches the ring between idle (0) and playing (1), setting the state before the owner is sent
 * "resume" or "pause".
 */
#include "browserui/categories/previewcircle.h"

#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::browserui {

void PreviewCircle::reset()
{
    setState(0);
    setProgress(0.0);
}

void PreviewCircle::toggle()
{
    if (!owner || !file)
        return;
    if (getState() == 0) {
        setState(1);
        object_method(owner, gensym("resume"), file, this);
    } else {
        setState(0);
        object_method(owner, gensym("pause"));
    }
}

} // namespace zov::browserui
