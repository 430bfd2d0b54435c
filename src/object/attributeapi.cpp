/* The everyday attribute API on top of the object side of attributes (objectattributes.cpp):
   typed values in and out, the dirty mark, and "@" creation arguments. */
#include "object/attributeapi.h"

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::object::names;

namespace {

/* Array setters convert through a buffer of this many atoms; longer arrays go to the heap. */
constexpr long CONVERSION_ATOMS = 256;

/* Reads the first atom of an attribute's value into *out without allocating. False when the
   read fails or yields no value. */
bool readFirstAtom(void *x, t_symbol *s, t_atom *out)
{
    if (!x || !s)
        return false;
    // A count of 1 and the address of out offer the getter the caller's own atom as a one-place
    // array, which is how the read avoids an allocation.
    long count = 1;
    t_atom *atoms = out;
    if (object_attr_getvalueof(x, s, &count, &atoms) != ZOV_ERR_NONE)
        return false;
    /* A getter that ignores the caller's array hands back one of its own. */
    if (atoms != out) {
        if (atoms && count > 0)
            *out = atoms[0];
        sysmem_freeptr(atoms);
    }
    return count > 0;
}

// Works on a copy because the setter takes a pointer to atoms it may change, while the value here
// is const.
t_zov_err setOneAtom(void *x, t_symbol *s, const t_atom &value)
{
    if (!x || !s)
        return ZOV_ERR_GENERIC;
    t_atom copy = value;
    return object_attr_setvalueof(x, s, 1, &copy);
}

/* Reads the whole value and copies at most max of its atoms, converted, into vals; answers
   how many atoms the attribute yielded. */
template <typename T, typename Convert>
long getArray(void *x, t_symbol *s, long max, T *vals, Convert convert)
{
    if (!x || !s || !vals)
        return 0;
    // Starting from 0 and null asks the getter to allocate, so the whole value arrives whatever
    // its length and has to be freed here.
    long count = 0;
    t_atom *atoms = nullptr;
    if (object_attr_getvalueof(x, s, &count, &atoms) != ZOV_ERR_NONE) {
        sysmem_freeptr(atoms);
        return 0;
    }
    if (!atoms)
        count = 0;
    // With 5 atoms in the attribute and a max of 3, three are written but 5 is returned. A caller
    // must therefore not take the result as the number of filled places without comparing it to
    // max.
    for (long i = 0; i < count && i < max; ++i)
        vals[i] = convert(&atoms[i]);
    sysmem_freeptr(atoms);
    return count;
}

template <typename T, typename Store>
t_zov_err setArray(void *x, t_symbol *s, long count, const T *vals, Store store)
{
    // A count of 0 is let through and sets the attribute to an empty list, but vals must be
    // non-null even then.
    if (!x || !s || !vals || count < 0)
        return ZOV_ERR_GENERIC;
    t_atom buffer[CONVERSION_ATOMS]{};
    t_atom *atoms = atom_dynamic_start(buffer, CONVERSION_ATOMS, count);
    if (!atoms)
        return ZOV_ERR_OUT_OF_MEM;
    for (long i = 0; i < count; ++i)
        store(&atoms[i], vals[i]);
    t_zov_err result = object_attr_setvalueof(x, s, count, atoms);
    // Needs both pointers to tell the stack buffer from a heap block. It comes after the set call,
    // as the atoms are read there, and the result is kept aside so that it runs on failure too.
    atom_dynamic_end(buffer, atoms);
    return result;
}

bool isAttributeArgument(const t_atom &a)
{
    return a.a_type == ATOM_SYMBOL && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

// The index of the first "@" symbol at or after from, or ac when there is none, so the result also
// serves as the end of the values before it.
long nextAttributeArgument(long from, long ac, const t_atom *av)
{
    long i = from;
    while (i < ac && !isAttributeArgument(av[i]))
        ++i;
    return i;
}

void applyAttributeArgument(void *x, t_symbol *name, long count, t_atom *values)
{
    // An attribute the user may set is set by sending the object a message of that name with the
    // values, not through object_attr_setvalueof. Others are reported to the console and skipped,
    // and the remaining arguments are still processed.
    auto *o = static_cast<t_object *>(x);
    if (object_attr_usercanset(o, name)) {
        // The count travels as a pointer-sized argument, since object_method passes its arguments
        // in that form.
        object_method(o, name, reinterpret_cast<void *>(count), values);
        return;
    }
    t_symbol *classname = object_classname(o);
    error("%s: \"%s\" is not a valid attribute argument", classname ? classname->s_name : "", name->s_name);
}

t_atom_long flagsOf(t_object *attr)
{
    // The flags come back in the pointer-sized result of the message, so the cast recovers a
    // number and not an address.
    return reinterpret_cast<t_atom_long>(object_method(attr, names().getflags));
}

} // namespace

extern "C" {

t_atom_long object_attr_getlong(void *x, t_symbol *s)
{
    t_atom a{};
    // A missing attribute and a stored 0 give the same answer, so the result alone does not show
    // whether the read worked.
    return readFirstAtom(x, s, &a) ? atom_getlong(&a) : 0;
}

t_zov_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c)
{
    t_atom a{};
    atom_setlong(&a, c);
    return setOneAtom(x, s, a);
}

t_atom_float object_attr_getfloat(void *x, t_symbol *s)
{
    t_atom a{};
    return readFirstAtom(x, s, &a) ? atom_getfloat(&a) : 0.0;
}

t_zov_err object_attr_setfloat(void *x, t_symbol *s, t_atom_float c)
{
    t_atom a{};
    atom_setfloat(&a, c);
    return setOneAtom(x, s, a);
}

t_symbol *object_attr_getsym(void *x, t_symbol *s)
{
    t_atom a{};
    return readFirstAtom(x, s, &a) ? atom_getsym(&a) : nullptr;
}

t_zov_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c)
{
    t_atom a{};
    atom_setsym(&a, c);
    return setOneAtom(x, s, a);
}

t_object *object_attr_getobj(void *x, t_symbol *s)
{
    t_atom a{};
    return readFirstAtom(x, s, &a) ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
}

t_zov_err object_attr_setobj(void *x, t_symbol *s, t_object *o)
{
    t_atom a{};
    atom_setobj(&a, o);
    return setOneAtom(x, s, a);
}

char object_attr_getchar(void *x, t_symbol *s)
{
    t_atom a{};
    // Going through signed char gives the same bits whether plain char is signed or not on the
    // platform: a stored 200 comes back as the char with value -56 where char is signed.
    return readFirstAtom(x, s, &a) ? static_cast<char>(static_cast<signed char>(atom_getlong(&a))) : 0;
}

t_zov_err object_attr_setchar(void *x, t_symbol *s, char c)
{
    t_atom a{};
    // Whether plain char is signed depends on the platform, and this makes the byte 200 be stored
    // as -56 on all of them. The array setter takes unsigned char and stores 200.
    atom_setlong(&a, static_cast<signed char>(c));
    return setOneAtom(x, s, a);
}

long object_attr_getlong_array(void *x, t_symbol *s, long max, t_atom_long *vals)
{
    return getArray(x, s, max, vals, [](const t_atom *a) { return atom_getlong(a); });
}

t_zov_err object_attr_setlong_array(void *x, t_symbol *s, long count, t_atom_long *vals)
{
    return setArray(x, s, count, vals, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
}

long object_attr_getchar_array(void *x, t_symbol *s, long max, unsigned char *vals)
{
    return getArray(x, s, max, vals, [](const t_atom *a) { return static_cast<unsigned char>(atom_getlong(a)); });
}

t_zov_err object_attr_setchar_array(void *x, t_symbol *s, long count, const unsigned char *vals)
{
    return setArray(x, s, count, vals, [](t_atom *a, unsigned char v) { atom_setlong(a, v); });
}

long object_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals)
{
    return getArray(x, s, max, vals, [](const t_atom *a) { return static_cast<float>(atom_getfloat(a)); });
}

t_zov_err object_attr_setfloat_array(void *x, t_symbol *s, long count, float *vals)
{
    return setArray(x, s, count, vals, [](t_atom *a, float v) { atom_setfloat(a, v); });
}

long object_attr_getdouble_array(void *x, t_symbol *s, long max, double *vals)
{
    return getArray(x, s, max, vals, [](const t_atom *a) { return atom_getfloat(a); });
}

t_zov_err object_attr_setdouble_array(void *x, t_symbol *s, long count, double *vals)
{
    return setArray(x, s, count, vals, [](t_atom *a, double v) { atom_setfloat(a, v); });
}

long object_attr_getsym_array(void *x, t_symbol *s, long max, t_symbol **vals)
{
    return getArray(x, s, max, vals, [](const t_atom *a) { return atom_getsym(a); });
}

t_zov_err object_attr_setsym_array(void *x, t_symbol *s, long count, t_symbol **vals)
{
    return setArray(x, s, count, vals, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
}

long attr_args_offset(short ac, t_atom *av)
{
    // Null atoms or an empty list give back ac itself, the same answer as for a list without "@"
    // names.
    if (!av || ac < 1)
        return ac;
    // For the arguments 1 2 @size 3 this gives 2, the number of ordinary arguments ahead of the
    // first attribute.
    return nextAttributeArgument(0, ac, av);
}

void attr_args_process(void *x, short ac, t_atom *av)
{
    if (!x || !av || ac < 1)
        return;
    long at = nextAttributeArgument(0, ac, av);
    while (at < ac) {
        // The name without its "@", which is how the attribute itself is called.
        t_symbol *name = gensym(av[at].a_w.w_sym->s_name + 1);
        long next = nextAttributeArgument(at + 1, ac, av);
        // For @color 1 0 0 @size 5 the first turn has at 0 and next 4, so count is 3; the second
        // has at 4 and next 6, so count is 1.
        long count = next - at - 1;
        /* A last "@" name with nothing after it is left alone; one followed directly by
           another "@" name is set with no values. */
        if (count > 0 || next < ac)
            applyAttributeArgument(x, name, count, av + at + 1);
        at = next;
    }
}

long object_attr_getdirty(t_object *x, t_symbol *attrname)
{
    t_object *attr = object_attr_get(x, attrname);
    // The dirty bit itself is returned, not 1, so callers should test it against 0. An unknown
    // attribute counts as not dirty.
    return attr ? static_cast<long>(flagsOf(attr) & ATTR_DIRTY) : 0;
}

void object_attr_cleanall(t_object *x)
{
    long count = 0;
    t_symbol **attrnames = nullptr;
    if (object_attr_getnames(x, &count, &attrnames) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        // The flags are read, stripped of the dirty bit alone and written back, so the others
        // survive. The mask is widened to t_atom_long before it is inverted, which keeps its upper
        // bits set.
        if (t_object *attr = object_attr_get(x, attrnames[i]))
            object_method(attr, names().setflags, reinterpret_cast<void *>(flagsOf(attr) & ~t_atom_long{ATTR_DIRTY}));
    }
    // Only the array is freed; the symbols it lists are shared and stay.
    sysmem_freeptr(attrnames);
}

} // extern "C"
