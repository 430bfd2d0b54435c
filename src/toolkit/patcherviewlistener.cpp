/*
 * Turns each bracket's type into a kind code and opens an event context with it, which the
 * matching end call closes.
 */
#include "toolkit/patcherviewlistener.h"

#include "object/eventcontext.h"

namespace zov::toolkit {

t_atom_long PatcherviewEventContextListener::kindForType(int type)
{
    static constexpr t_atom_long kinds[] = {EVENTCONTEXT_VARIANT_MOUSE, EVENTCONTEXT_VARIANT_KEYBOARD,
                                            EVENTCONTEXT_VARIANT_COMMAND, EVENTCONTEXT_VARIANT_PAINT,
                                            EVENTCONTEXT_VARIANT_WINDOW};
    // The range is tested before indexing, so -1 or 5 never reads outside the table.
    return type >= 0 && type < 5 ? kinds[type] : 0;
}

void PatcherviewEventContextListener::eventContextBegin(EventContextType type, void *param)
{
    // The cast is unchecked: param has to point to a t_object.
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, kindForType(type), 0, static_cast<t_object *>(param));
}

void PatcherviewEventContextListener::eventContextEnd() { eventcontext_end(); }

} // namespace zov::toolkit
