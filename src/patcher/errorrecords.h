/* Error records: errors about objects of a patcher shown in its window, one record per text,
   dismissed one by one or all at once (each owner told), and the click on a record's link. */
#ifndef ZOV_PATCHER_ERRORRECORDS_H
#define ZOV_PATCHER_ERRORRECORDS_H

#include "data/dictionary.h"
#include "kernel/types.h"

struct t_jpatcher;

extern "C" {

void jpatcher_error_obtrusive_owner(t_jpatcher *x, t_object *obj, const char *text, t_object *owner, long param,
                                    const char *linktext, const char *hyperlink, t_symbol *dontshowid);
void jpatcher_error_obtrusive(t_jpatcher *x, t_object *obj, const char *text, const char *linktext,
                              const char *hyperlink, t_symbol *dontshowid);
/* Always -1: callers read the outputs (null outputs are skipped). */
long jpatcher_get_obtrusiveerror(t_jpatcher *x, long index, t_object **obj, char **text, t_object **owner,
                                 long *param, char **linktext, char **hyperlink, t_symbol **dontshowid);
long jpatcher_clear_obtrusiveerror(t_jpatcher *x, long index);
void jpatcher_clearall_obtrusiveerrors(t_jpatcher *x);
long jpatcher_match_obstrusive_cb(t_dictionary *record, const char *text);
long jpatcher_obtrusiveerror_linkclicked(t_jpatcher *x, const char *linktext, const char *url);
}

namespace zov::patcher {

/* The most records a patcher keeps; later errors go to the console. */
constexpr long kMaxErrorRecords = 10000;

/* Routes the kernel's obtrusive errors (object_error_obtrusive, the stack guard) here. */
void installErrorRecords();

} // namespace zov::patcher

#endif
