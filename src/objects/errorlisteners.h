/* The error listeners: objects that get every error posted on the console as the message
   "error", with the posting object's console name and a colon first, then the error's words;
   and the error object, which sends those messages out of its outlet. */
#ifndef ZOV_OBJECTS_ERRORLISTENERS_H
#define ZOV_OBJECTS_ERRORLISTENERS_H

#include "kernel/types.h"
#include "zov/errorlisteners.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One listener; the newest is first. */
struct _errorlistener {
    t_object *el_object;
    struct _errorlistener *el_next;
};

void error_initclass(void);
void *error_new(long on);

#ifdef __cplusplus
}

namespace zov::objects {

/* The most atoms a dispatched error carries after the posting object's name. */
constexpr long ERROR_DISPATCH_ATOMS = 255;

/* Subscribed listeners now. */
long errorListenerCount();

} // namespace zov::objects
#endif

#endif
