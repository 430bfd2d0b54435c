/* The patcher's "notify" (what it hears from the objects it is attached to): tinting the
   selection of one view in the others, changed object defaults, a freed project; and the
   small services beside it ("notifypreview", "snaptogrid_notify", the background colour a
   subpatcher box overrides). */
#ifndef ZOV_PATCHER_PATCHERTINGES_H
#define ZOV_PATCHER_PATCHERTINGES_H

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"

extern "C" {
/* The data of a "defaultvaluechanged" notification from the object defaults. */
typedef struct _defaultvaluechange {
    t_object *defaults;
    long oldcount;
    t_atom *oldvalue;
    t_symbol *attribute;
    t_symbol *classname;
    long newcount;
    t_atom *newvalue;
    t_symbol *entry;
} t_defaultvaluechange;

/* What a tinge with fade gives (null without fade): per target view, the view and the value
   its "tinge" answered, in view-list order. */
typedef struct _tingelist t_tingelist;
t_tingelist *jpatcher_checktinge(t_jpatcher *x, t_object *source, long fade);
/* Sends each view of the list "fadetinge" with its value, and frees the list. */
void jpatcher_fadetinges(t_tingelist *tinges);
long jpatcher_box_updatedefaultvalue(t_defaultvaluechange *record, t_object *box);
void jpatcher_bgcolor_override(t_jpatcher *x, t_jrgba *colour);
void jpatcher_notifypreview(t_jpatcher *x, void *arg);
void jpatcher_snaptogrid_notify(t_jpatcher *x);
}

namespace zov::patcher {

/* Filled by the object defaults when they land: replaces an attribute's value by the new
   default when it still holds the old one. The default compares and sets the attribute. */
struct DefaultValueSeams {
    void (*setDefaultValue)(t_object *o, t_symbol *attribute, long oldcount, t_atom *oldvalue, long newcount,
                            t_atom *newvalue) = nullptr;
};
void setDefaultValueSeams(const DefaultValueSeams &seams);

/* The patcher hears its views' notifications while they are linked (jpatcher_linkview). */
void attachToView(t_jpatcher *x, t_object *view);
void detachFromView(t_jpatcher *x, t_object *view);

/* Adds "notifypreview" and "snaptogrid_notify" to the patcher class. */
void addTingeMessages(t_class *c);

} // namespace zov::patcher

#endif
