/* Typed method calls from other forms of arguments. Each exported function pairs one way of
   building the atoms with one way of sending them; single values and arrays of up to
   STACK_ATOMS elements are built on the stack, since this is the common path for numbers sent
   by code, and everything else is freed as soon as the message returns. */
#include "object/methodforms.h"

#include <array>
#include <cstdarg>
#include <cstdint>

#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::object::function_cast;

namespace {

using zov::floatAtom;
using zov::objectAtom;
using zov::symbolAtom;

using ResultMethod = t_zov_err (*)(void *, t_symbol *, long, t_atom *, t_atom *);

/* Arrays up to this many elements are built on the stack (32 KiB), larger ones on the heap. */
constexpr long STACK_ATOMS = 2048;

/* ---- Where the atoms go ---- */

auto toObject(void *x, t_symbol *s, t_atom *rv)
{
    // Captured by value because the closure runs after this function has returned. Nothing is
    // checked about the receiver here: object_method_typed sees it only once the atoms are built,
    // so a message that it refuses has already paid for its conversion.
    return [x, s, rv](long ac, t_atom *av) { return object_method_typed(x, s, ac, av, rv); };
}

// Has the same (count, atoms) shape as the other senders, so the templates below need not know
// whether a message goes through object_method_typed or straight to a function.
auto toFunction(method m, void *x, t_symbol *s, t_atom *rv)
{
    return [m, x, s, rv](long ac, t_atom *av) -> t_zov_err {
        // Tested at send time, not when the closure is made, so a null function takes the same
        // path as a method that answers an error, and the temporary atoms are still released
        // afterwards.
        if (!m)
            return ZOV_ERR_INVALID_PTR;
        // The function must really have the ResultMethod signature; calling one with other
        // parameters or another result type through this cast is undefined. The return atom is
        // handed on untouched, null included.
        return function_cast<ResultMethod>(m)(x, s, ac, av, rv);
    };
}

auto toNewObject(t_symbol *name_space, t_symbol *classname)
{
    // Answers the new object where the other senders answer an error code; the auto return type of
    // sendConverted lets either pass through unchanged.
    return [name_space, classname](long ac, t_atom *av) { return object_new_typed(name_space, classname, ac, av); };
}

auto toAttribute(void *x, t_symbol *attrname)
{
    // A conversion that gave nothing still reaches the setter, with 0 atoms, so the setter decides
    // what an empty value means for the attribute.
    return [x, attrname](long ac, t_atom *av) { return object_attr_setvalueof(x, attrname, ac, av); };
}

/* ---- Single values and plain arrays ---- */

template <typename Send>
auto sendOne(const t_atom &a, Send send)
{
    // Senders take a writable atom, so the method gets a copy and whatever it writes there is
    // lost. The copy lives until send returns; a method that wants the value later must copy the
    // atom, not keep the pointer.
    t_atom copy = a;
    return send(1, &copy);
}

t_atom byteAtom(char v)
{
    // Plain char may be signed, so the value goes through unsigned char first: the byte 0xE9,
    // which is -23 as a signed char, is sent as 233. The result is in 0..255, the same range as
    // the unsigned char array form.
    return zov::longAtom(static_cast<unsigned char>(v));
}

/* A null array or a negative count has no values to send: the message goes out without
   atoms rather than with atoms nobody wrote. */
template <typename T, typename Build, typename Send>
auto sendArray(long count, T *values, Build build, Send send)
{
    if (count < 0 || !values)
        count = 0;
    // This frame space is taken on each call, even for a count of 0 or an array that goes to the
    // heap. A method that sends another array message from inside this one adds a further 32 KiB
    // to the stack.
    std::array<t_atom, STACK_ATOMS> onStack;
    // With a count of 0 the method still gets this non-null pointer, unlike sendConverted, which
    // passes null when there are no atoms. Methods must go by the count, not by the pointer.
    t_atom *atoms = onStack.data();
    /* A count whose byte size would not fit is an allocation that fails. */
    if (count > STACK_ATOMS)
        atoms = count <= PTRDIFF_MAX / static_cast<long>(sizeof(t_atom))
                    ? reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(t_atom)))
                    : nullptr;
    // Keeps the builder from writing through a null pointer when the heap array could not be had;
    // the count is not lowered. The builder gets the count twice, once for the atoms and once for
    // the values.
    if (atoms)
        build(count, atoms, count, values);
    // Kept in a variable because the atoms must outlive the call and yet be released before this
    // function returns.
    auto result = send(count, atoms);
    // The address tells who owns the array: the stack buffer must never reach sysmem_freeptr.
    if (atoms != onStack.data())
        sysmem_freeptr(atoms);
    return result;
}

/* ---- Forms the atom formats convert ---- */

/* The converted list: the converters allocate it, as they are handed no array. */
using ConvertedAtoms = zov::OwnedAtoms;

/* A converter that fails (a missing attribute, an object without value) leaves no atoms, and
   the message is sent without any: the method decides. */
template <typename Convert, typename Send>
auto sendConverted(Convert convert, Send send)
{
    // Declared outside the send expressions so that it is destroyed only after send has produced
    // its result; the method can read the atoms for the whole call.
    ConvertedAtoms list;
    // No error code comes back, since the converter closures drop it. Success is judged by the
    // count and pointer alone.
    convert(&list.count, &list.atoms);
    // Both are tested, so a positive count without an array, or an array with a count of 0, also
    // becomes a plain message without atoms.
    if (list.count < 1 || !list.atoms)
        return send(0, nullptr);
    return send(list.count, list.atoms);
}

auto parsed(const char *text)
{
    // Holds only the pointer. The closure is used up within the caller's own expression, so the
    // text need not last longer than the exported call.
    return [text](long *ac, t_atom **av) { atom_setparse(ac, av, text); };
}

auto bufferAtoms(void *buf)
{
    // The buffer is given to the converter as it is, null included; nothing here checks or frees
    // it.
    return [buf](long *ac, t_atom **av) { atom_setbinbuf(ac, av, buf); };
}

auto attributeValue(t_symbol *attrname, t_object *obj)
{
    // The attribute is read when sendConverted runs the closure, before the message goes out, so a
    // method that changes the attribute does not alter the atoms it was given.
    return [attrname, obj](long *ac, t_atom **av) { atom_setattrval(ac, av, attrname, obj); };
}

auto objectValue(t_object *obj)
{
    return [obj](long *ac, t_atom **av) { atom_setobjval(ac, av, obj); };
}

/* The arguments list is read once, inside the call that captures it. */
auto formatted(const char *fmt, va_list &args)
{
    // By reference because va_list is an array type on some platforms and could not be handed
    // around by value there. After the converter has read it, the caller may do nothing with it
    // but va_end.
    return [fmt, &args](long *ac, t_atom **av) { atom_setformat_va(ac, av, fmt, args); };
}

} // namespace

extern "C" {

/* ---- object_method_<form> ---- */

t_zov_err object_method_parse(void *x, t_symbol *s, const char *parsestr, t_atom *rv)
{
    return sendConverted(parsed(parsestr), toObject(x, s, rv));
}

t_zov_err object_method_binbuf(void *x, t_symbol *s, void *buf, t_atom *rv)
{
    return sendConverted(bufferAtoms(buf), toObject(x, s, rv));
}

t_zov_err object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *obj, t_atom *rv)
{
    // The attribute is read from obj and the message goes to x; the two may be the same object.
    return sendConverted(attributeValue(attrname, obj), toObject(x, s, rv));
}

t_zov_err object_method_objval(void *x, t_symbol *s, t_object *obj, t_atom *rv)
{
    return sendConverted(objectValue(obj), toObject(x, s, rv));
}

// The return atom stands before the format, unlike in the other forms, because the variable
// arguments have to come last.
t_zov_err object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The whole send, method included, runs between va_start and va_end; the result is held so
    // that va_end is reached before returning.
    t_zov_err result = sendConverted(formatted(fmt, args), toObject(x, s, rv));
    va_end(args);
    return result;
}

t_zov_err object_method_char(void *x, t_symbol *s, char v, t_atom *rv)
{
    return sendOne(byteAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_long(void *x, t_symbol *s, t_atom_long v, t_atom *rv)
{
    return sendOne(zov::longAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_float(void *x, t_symbol *s, float v, t_atom *rv)
{
    return sendOne(floatAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_double(void *x, t_symbol *s, double v, t_atom *rv)
{
    return sendOne(floatAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv)
{
    return sendOne(symbolAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_obj(void *x, t_symbol *s, t_object *v, t_atom *rv)
{
    // Only the pointer travels in the atom. Nothing here retains or frees the object, so it must
    // stay alive for the length of the message.
    return sendOne(objectAtom(v), toObject(x, s, rv));
}

t_zov_err object_method_char_array(void *x, t_symbol *s, long ac, unsigned char *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setchar_array, toObject(x, s, rv));
}

t_zov_err object_method_long_array(void *x, t_symbol *s, long ac, t_atom_long *av, t_atom *rv)
{
    // With ac = 3 the atoms are built on the stack; with ac = 3000, above the limit of 2048, they
    // take a heap block that is freed after the method returns.
    return sendArray(ac, av, &atom_setlong_array, toObject(x, s, rv));
}

t_zov_err object_method_float_array(void *x, t_symbol *s, long ac, float *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setfloat_array, toObject(x, s, rv));
}

t_zov_err object_method_double_array(void *x, t_symbol *s, long ac, double *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setdouble_array, toObject(x, s, rv));
}

t_zov_err object_method_sym_array(void *x, t_symbol *s, long ac, t_symbol **av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setsym_array, toObject(x, s, rv));
}

t_zov_err object_method_obj_array(void *x, t_symbol *s, long ac, t_object **av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setobj_array, toObject(x, s, rv));
}

/* ---- call_method_<form> ---- */

t_zov_err call_method_typed(method m, void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    // The one form without a conversion: the function works on the caller's own atoms, so anything
    // it writes there stays visible to the caller. Going through toFunction keeps the null check
    // in one place.
    return toFunction(m, x, s, rv)(ac, av);
}

t_zov_err call_method_parse(method m, void *x, t_symbol *s, const char *parsestr, t_atom *rv)
{
    return sendConverted(parsed(parsestr), toFunction(m, x, s, rv));
}

t_zov_err call_method_binbuf(method m, void *x, t_symbol *s, void *buf, t_atom *rv)
{
    return sendConverted(bufferAtoms(buf), toFunction(m, x, s, rv));
}

t_zov_err call_method_attrval(method m, void *x, t_symbol *s, t_symbol *attrname, t_object *obj, t_atom *rv)
{
    return sendConverted(attributeValue(attrname, obj), toFunction(m, x, s, rv));
}

t_zov_err call_method_objval(method m, void *x, t_symbol *s, t_object *obj, t_atom *rv)
{
    return sendConverted(objectValue(obj), toFunction(m, x, s, rv));
}

t_zov_err call_method_format(method m, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // A null function is noticed only after the format has been converted, so the arguments must
    // match the format even then.
    t_zov_err result = sendConverted(formatted(fmt, args), toFunction(m, x, s, rv));
    va_end(args);
    return result;
}

t_zov_err call_method_char(method m, void *x, t_symbol *s, char v, t_atom *rv)
{
    return sendOne(byteAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_long(method m, void *x, t_symbol *s, t_atom_long v, t_atom *rv)
{
    return sendOne(zov::longAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_float(method m, void *x, t_symbol *s, float v, t_atom *rv)
{
    return sendOne(floatAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_double(method m, void *x, t_symbol *s, double v, t_atom *rv)
{
    return sendOne(floatAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_sym(method m, void *x, t_symbol *s, t_symbol *v, t_atom *rv)
{
    return sendOne(symbolAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_obj(method m, void *x, t_symbol *s, t_object *v, t_atom *rv)
{
    return sendOne(objectAtom(v), toFunction(m, x, s, rv));
}

t_zov_err call_method_char_array(method m, void *x, t_symbol *s, long ac, unsigned char *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setchar_array, toFunction(m, x, s, rv));
}

t_zov_err call_method_long_array(method m, void *x, t_symbol *s, long ac, t_atom_long *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setlong_array, toFunction(m, x, s, rv));
}

t_zov_err call_method_float_array(method m, void *x, t_symbol *s, long ac, float *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setfloat_array, toFunction(m, x, s, rv));
}

t_zov_err call_method_double_array(method m, void *x, t_symbol *s, long ac, double *av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setdouble_array, toFunction(m, x, s, rv));
}

t_zov_err call_method_sym_array(method m, void *x, t_symbol *s, long ac, t_symbol **av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setsym_array, toFunction(m, x, s, rv));
}

t_zov_err call_method_obj_array(method m, void *x, t_symbol *s, long ac, t_object **av, t_atom *rv)
{
    return sendArray(ac, av, &atom_setobj_array, toFunction(m, x, s, rv));
}

/* ---- object_new_<form> ---- */

void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *parsestr)
{
    // Text that yields no atoms does not stop the creation: the class is still asked for an
    // object, with no arguments.
    return sendConverted(parsed(parsestr), toNewObject(name_space, classname));
}

void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, void *buf)
{
    return sendConverted(bufferAtoms(buf), toNewObject(name_space, classname));
}

void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, t_object *obj)
{
    return sendConverted(attributeValue(attrname, obj), toNewObject(name_space, classname));
}

void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *obj)
{
    return sendConverted(objectValue(obj), toNewObject(name_space, classname));
}

void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Answers whatever object_new_typed gives, so the caller has to be ready for whatever that
    // reports on failure.
    void *made = sendConverted(formatted(fmt, args), toNewObject(name_space, classname));
    va_end(args);
    return made;
}

/* ---- object_attr_set<form> ---- */

t_zov_err object_attr_setparse(void *x, t_symbol *attrname, const char *parsestr)
{
    return sendConverted(parsed(parsestr), toAttribute(x, attrname));
}

t_zov_err object_attr_setbinbuf(void *x, t_symbol *attrname, void *buf)
{
    return sendConverted(bufferAtoms(buf), toAttribute(x, attrname));
}

t_zov_err object_attr_setattrval(void *x, t_symbol *attrname, t_symbol *srcattrname, t_object *srcobj)
{
    // Two names are at work: srcattrname is read on srcobj, attrname is set on x. The value passes
    // through a temporary list, so later changes to the source do not follow.
    return sendConverted(attributeValue(srcattrname, srcobj), toAttribute(x, attrname));
}

t_zov_err object_attr_setobjval(void *x, t_symbol *attrname, t_object *srcobj)
{
    return sendConverted(objectValue(srcobj), toAttribute(x, attrname));
}

t_zov_err object_attr_setformat(void *x, t_symbol *attrname, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The setter has finished with the atoms when this returns; only its error code is left to
    // carry past va_end.
    t_zov_err result = sendConverted(formatted(fmt, args), toAttribute(x, attrname));
    va_end(args);
    return result;
}

} // extern "C"
