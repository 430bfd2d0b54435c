/* What the classic objects share: the conversions every method applies, the sending of a
   message's arguments as their own message, assistance texts, and the marks some methods
   carry in their class's method table. */
#ifndef ZOV_OBJECTS_OBJECTKIT_H
#define ZOV_OBJECTS_OBJECTKIT_H

#include <climits>
#include <initializer_list>

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "object/classes.h"

namespace zov::objects {

/* The message argument "assist" gets: which side the asked port is on. */
enum { ASSIST_INLET = 1, ASSIST_OUTLET = 2 };

/* Whether a remembered pointer is still a live object: the registry is asked before the
   validity word is read. */
bool liveObject(const t_object *o);

/* A float as an integer, truncated toward zero and saturating (NaN gives 0). */
t_atom_long truncated(double f);

/* The absolute value of an integer; INT64_MIN, which has none, gives INT64_MAX. */
t_atom_long magnitude(t_atom_long n);

/* A message's atom count as the outlet calls take it (at most 32,767). */
inline short shortCount(long argc)
{
    if (argc < 0)
        return 0;
    return argc > SHRT_MAX ? SHRT_MAX : static_cast<short>(argc);
}

/* Sends atoms as their own message: bang when there are none; one number as "int" or
   "float"; several starting with a number as "list"; a symbol first as the selector of the
   rest. A first atom of another kind sends nothing. */
void sendArguments(t_outlet *out, long argc, t_atom *argv);

/* The object named by the first argument of a "send" message, looked up with
   symbol_bound_object: null when nothing live is bound to the name. Arguments that do not start
   with a name post "missing or incorrect arguments to send" for x and clear *named (when given). */
t_object *sendTarget(t_object *x, long argc, t_atom *argv, bool *named = nullptr);

/* Formats into the assistance buffer (ASSIST_STRING_MAX bytes). */
void assistText(char *dst, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* One atom's text as the descriptions show it ("%s" of a route or select argument). */
const char *atomText(const t_atom *a);

/* Adds an attribute-attribute to a method's entry in the class's method table (after
   class_register, which makes the entries). */
void markMethod(t_class *c, const char *method, const char *attr, t_symbol *type, t_atom value);

/* Proxies for the inlets 1 to count, made right to left, in a block the owner releases with
   freeProxies when it is freed. Null when memory ran out (nothing is left made). */
void **makeProxies(t_object *owner, long count, long *inletField);
void freeProxies(void **proxies, long count);

/* "inletinfo" of objects whose leftmost inlet only controls and whose other inlets pass
   messages straight through: the leftmost is cold. */
void leftInletCold(t_object *x, void *box, long index, char *cold);

/* Registers a class in "box" with its aliases, and answers it. */
t_class *registerBoxClass(t_class *c, std::initializer_list<const char *> aliases = {});

} // namespace zov::objects

#endif
