/* Small object-system utilities: symbol ordering and quotes, the store's purge flags,
   touching attributes and the typed-method attribute setter. */
#include "object/objectutilities.h"

#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"

using zov::object::names;

namespace {

/* object_attr_touch_parse parses into a buffer of this many atoms. */
constexpr long TOUCH_NAMES = 256;

// A null symbol and a null text both read as empty text, so they compare equal and sort before any
// text that has characters.
const char *textOf(const t_symbol *s) { return s && s->s_name ? s->s_name : ""; }

long compareElements(void *a, void *b)
{
    return symbol_compare(static_cast<t_symbol *>(a), static_cast<t_symbol *>(b));
}

// Each change is one atomic operation on a single bit. A separate load and store could lose
// another flag set by a different thread in between.
void setFlag(zov::store::ObexRecord *record, t_atom_long flag, long on)
{
    if (on)
        record->flags.fetch_or(flag);
    else
        record->flags.fetch_and(~flag);
}

t_zov_err setFlagMakingStore(void *x, t_atom_long flag, long on)
{
    zov::store::ObexRecord *record = zov::store::recordEnforced(x);
    if (!record)
        return ZOV_ERR_GENERIC;
    setFlag(record, flag, on);
    return ZOV_ERR_NONE;
}

/* The method object held by an attribute's "typedfun" attribute, or null. */
t_method_object *typedMethodOf(t_object *attr)
{
    t_object *held = object_attr_getobj(attr, gensym("typedfun"));
    // The live-object test comes before the class name is asked for, so that a pointer left behind
    // by a freed object is turned away before anything reads through it. The cast below relies on
    // the class name having matched.
    if (!held || !zov::live_object_contains(held) || object_classname(held) != gensym("method_object"))
        return nullptr;
    return reinterpret_cast<t_method_object *>(held);
}

} // namespace

extern "C" {

long symbol_compare(t_symbol *a, t_symbol *b) { return std::strcmp(textOf(a), textOf(b)) <= 0; }

t_zov_err symbolarray_sort(long ac, t_symbol **av)
{
    if (ac <= 0)
        return ZOV_ERR_NONE;
    if (!av)
        return ZOV_ERR_INVALID_PTR;
    // av is written only after the sort, so when no list can be had the caller's order stays as it
    // was.
    t_linklist *list = linklist_new();
    if (!list)
        return ZOV_ERR_GENERIC;
    // The items are symbols, not objects: the list has to treat them as plain data.
    linklist_flags(list, OBJ_FLAG_DATA);
    for (long i = 0; i < ac; ++i)
        linklist_append(list, av[i]);
    linklist_sort(list, &compareElements);
    for (long i = 0; i < ac; ++i)
        av[i] = static_cast<t_symbol *>(linklist_getindex(list, i));
    // The list goes, the symbols stay: av still points to them.
    linklist_chuck(list);
    return ZOV_ERR_NONE;
}

t_symbol *symbol_stripquotes(t_symbol *s)
{
    if (!s || !s->s_name)
        return s;
    size_t length = std::strlen(s->s_name);
    // Length 0 is tested first, since length - 1 would wrap round for it.
    if (length == 0 || s->s_name[0] != '"' || s->s_name[length - 1] != '"')
        return s;
    // A text of one double quote passes the test above, as its first and last characters are the
    // same one. Without this case length - 2 would wrap round to a huge count.
    if (length == 1)
        return names().empty;
    // For the four characters "ab" with its quotes, the copy starts at index 1 and takes 2
    // characters, giving ab. The symbol passed in is not changed.
    std::string inner(s->s_name + 1, length - 2);
    return gensym(inner.c_str());
}

t_atom_long object_obex_flags_get(void *x)
{
    zov::store::ObexRecord *record = zov::store::recordOf(x);
    return record ? record->flags.load() : 0;
}

t_zov_err object_obex_needsschedpurge_set(void *x, long on)
{
    return setFlagMakingStore(x, OBEX_FLAG_PURGE_CLOCKS, on);
}

t_zov_err object_obex_needsqueuepurge_set(void *x, long on)
{
    return setFlagMakingStore(x, OBEX_FLAG_PURGE_QELEMS, on);
}

t_zov_err object_obex_needsconsolepurge_set(void *x, long on)
{
    zov::store::ObexRecord *record = zov::store::recordOf(x);
    if (!record)
        return ZOV_ERR_GENERIC;
    setFlag(record, OBEX_FLAG_PURGE_CONSOLE, on);
    return ZOV_ERR_NONE;
}

long object_obex_needsconsolepurge_get(void *x)
{
    return (object_obex_flags_get(x) & OBEX_FLAG_PURGE_CONSOLE) ? 1 : 0;
}

t_zov_err object_attr_touch(t_object *x, t_symbol *attrname)
{
    t_object *attr = object_attr_get(x, attrname);
    if (!attr)
        return ZOV_ERR_GENERIC;
    // The attribute object travels with the message, so that a listener can tell which attribute
    // is meant.
    return object_notify(x, names().attr_modified, attr);
}

t_zov_err object_attr_touch_parse(t_object *x, const char *attrnames)
{
    if (!attrnames)
        return ZOV_ERR_GENERIC;
    t_atom buffer[TOUCH_NAMES];
    long count = TOUCH_NAMES;
    t_atom *atoms = buffer;
    atom_setparse(&count, &atoms, attrnames);
    for (long i = 0; i < count; ++i)
        object_attr_touch(x, atom_getsym(&atoms[i]));
    // A pointer that no longer equals buffer means the atoms were put in memory of their own,
    // which has to be freed here; the stack buffer must not be.
    if (atoms != buffer)
        sysmem_freeptr(atoms);
    return ZOV_ERR_GENERIC;
}

t_zov_err attr_typedfun_set(void *x, t_object *attr, long argc, t_atom *argv)
{
    if (!attr)
        return ZOV_ERR_INVALID_PTR;
    t_method_object *typed = typedMethodOf(attr);
    if (!typed) {
        object_error(static_cast<t_object *>(x), "attr_typedfun_set: no method object");
        return ZOV_ERR_NONE;
    }
    t_messlist *record = method_object_getmesslist(typed);
    object_method_typedfun(x, record, record->m_sym, argc, argv, nullptr);
    return ZOV_ERR_NONE;
}

void object_obex_quickref(void *, ...) { warn("object_obex_quickref obsolete"); }

} // extern "C"
