/* The wrappers' methods are direct calls with machine arguments (argument type 9). */
#ifndef ZOV_AUDIOHOST_DIRECTMETHODS_H
#define ZOV_AUDIOHOST_DIRECTMETHODS_H

#include <initializer_list>

#include "object/classes.h"

namespace zov::audiohost {

struct DirectMethod {
    const char *name;
    method fn;
};

inline void addDirectMethods(t_class *c, std::initializer_list<DirectMethod> methods)
{
    for (const DirectMethod &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
}

} // namespace zov::audiohost

#endif
