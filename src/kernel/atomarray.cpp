/* The atom array class and its functions. The block is replaced before the old one is let go,
   so that atoms taken from the array itself can be set or appended back into it. */
#include "kernel/atomarray.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

// Null until atomarray_init has registered the class; until then atomarray_new answers null.
t_class *g_atomarrayClass = nullptr;

using AtomFunction = void *(*)(t_atom *, void *);

// The most atoms whose size in bytes still fits in size_t, so the multiplication in newBlock
// cannot wrap round to a small block.
constexpr t_atom_long largestCount = static_cast<t_atom_long>(SIZE_MAX / sizeof(t_atom));

// Null for a count below 1 or above largestCount as well as when memory runs out; callers treat
// these alike. The atoms are not filled in.
t_atom *newBlock(t_atom_long count)
{
    if (count < 1 || count > largestCount)
        return nullptr;
    return reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(t_atom)));
}

void copyInto(t_atom *destination, const t_atom *source, t_atom_long count)
{
    // memmove, because source and destination may overlap, as when an array is set from its own
    // atoms or closes up after a removal.
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count) * sizeof(t_atom));
}

bool validIndex(const t_atomarray *x, t_atom_long index)
{
    return index >= 0 && index < x->ac;
}

// Resets pointer and count together, which keeps the rule that av is null when ac is 0. Objects
// held by the atoms are not freed here.
void freeBlock(t_atomarray *x)
{
    sysmem_freeptr(x->av);
    x->av = nullptr;
    x->ac = 0;
}

t_zov_err setAtoms(t_atomarray *x, t_atom_long ac, t_atom *av)
{
    if (!x || (ac > 0 && !av))
        return ZOV_ERR_GENERIC;
    // A zero or negative count empties the array, whatever av is.
    if (ac <= 0) {
        freeBlock(x);
        return ZOV_ERR_NONE;
    }
    // Same count: the block is reused and its address stays the same, so pointers handed out by
    // getAtoms remain good. With any other count the block is replaced and they dangle.
    if (ac == x->ac) {
        copyInto(x->av, av, ac);
        return ZOV_ERR_NONE;
    }
    t_atom *block = newBlock(ac);
    if (!block)
        return ZOV_ERR_GENERIC;
    // av may point into the old block, so it is copied before that block is freed. For example,
    // setting an array of 5 to its own atoms 1 to 3 works.
    copyInto(block, av, ac);
    sysmem_freeptr(x->av);
    x->av = block;
    x->ac = ac;
    return ZOV_ERR_NONE;
}

t_zov_err getAtoms(t_atomarray *x, t_atom_long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_GENERIC;
    *ac = x->ac;
    *av = x->av;
    return ZOV_ERR_NONE;
}

/* The clone of one held object, or null (keeping the object type) with a line on the debug
   output when the object has none. */
void cloneHeldObject(t_atom &atom)
{
    // A null object is also reported, with "<NULL>" as its class. The atom gets a null pointer in
    // place of the source's object, so that the clone never shares an object with the source.
    t_object *source = atom.a_w.w_obj;
    t_object *clone = source ? static_cast<t_object *>(object_clone(source)) : nullptr;
    atom.a_w.w_obj = clone;
    if (clone)
        return;
    t_symbol *classname = source ? object_classname(source) : nullptr;
    cpost("atomarray_clone: non-clonable entity; class is %s",
          classname && classname->s_name ? classname->s_name : "<NULL>");
}

} // namespace

extern "C" {

void atomarray_init(void)
{
    // Makes a second call harmless. As the pointer is set only at the end, a call after a failed
    // class_new tries again.
    if (g_atomarrayClass)
        return;
    t_class *c = class_new("atomarray", zov::asMethod(&atomarray_new), zov::asMethod(&atomarray_free),
                           sizeof(t_atomarray), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    struct Message {
        const char *name;
        method fun;
    };
    // The value messages are aliases: "setvalueof" is setatoms, and "getvalueof" is copyatoms
    // rather than getatoms, so whoever reads the value gets a copy and not the array's own block.
    const Message messages[] = {
        {"setatoms", zov::asMethod(&atomarray_setatoms)},
        {"setvalueof", zov::asMethod(&atomarray_setatoms)},
        {"getatoms", zov::asMethod(&atomarray_getatoms)},
        {"setatoms64", zov::asMethod(&atomarray_setatoms64)},
        {"getatoms64", zov::asMethod(&atomarray_getatoms64)},
        {"copyatoms", zov::asMethod(&atomarray_copyatoms)},
        {"getvalueof", zov::asMethod(&atomarray_copyatoms)},
        {"getindex", zov::asMethod(&atomarray_getindex)},
        {"setindex", zov::asMethod(&atomarray_setindex)},
        {"duplicate", zov::asMethod(&atomarray_duplicate)},
        {"getsize", zov::asMethod(&atomarray_getsize)},
        {"object_clone", zov::asMethod(&atomarray_clone)},
        {"append", zov::asMethod(&atomarray_appendatom)},
        {"appendatoms", zov::asMethod(&atomarray_appendatoms)},
        {"chuckindex", zov::asMethod(&atomarray_chuckindex)},
        {"clear", zov::asMethod(&atomarray_clear)},
        {"funall", zov::asMethod(&atomarray_funall)},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_atomarrayClass = c;
}

t_atomarray *atomarray_new(long ac, t_atom *av)
{
    if (!g_atomarrayClass)
        return nullptr;
    auto *x = static_cast<t_atomarray *>(object_alloc(g_atomarrayClass));
    if (!x)
        return nullptr;
    x->ac = 0;
    x->av = nullptr;
    x->flags = 0;
    // The result is not looked at: if the atoms cannot be stored, the caller gets an empty array
    // and not null. The fields are cleared first because setAtoms reads the old count and block.
    setAtoms(x, ac, av);
    return x;
}

void atomarray_free(t_atomarray *x)
{
    if (!x)
        return;
    // Held objects go before the block, as their pointers are read from it. Null objects, which a
    // clone can hold, are skipped.
    if (x->flags & ATOMARRAY_FLAG_FREECHILDREN) {
        for (t_atom_long i = 0; i < x->ac; ++i) {
            if (x->av[i].a_type == ATOM_OBJECT && x->av[i].a_w.w_obj)
                zov::freeOwnedObject(x->av[i].a_w.w_obj);
        }
    }
    freeBlock(x);
}

t_zov_err atomarray_setatoms(t_atomarray *x, long ac, t_atom *av) { return setAtoms(x, ac, av); }

t_zov_err atomarray_setatoms64(t_atomarray *x, t_atom_long ac, t_atom *av) { return setAtoms(x, ac, av); }

t_zov_err atomarray_getatoms(t_atomarray *x, long *ac, t_atom **av)
{
    t_atom_long count = 0;
    // A null ac is passed on as null so that getAtoms refuses it; the caller's count is written
    // only on success.
    t_zov_err err = getAtoms(x, ac ? &count : nullptr, av);
    if (err == ZOV_ERR_NONE)
        *ac = static_cast<long>(count);
    return err;
}

t_zov_err atomarray_getatoms64(t_atomarray *x, t_atom_long *ac, t_atom **av) { return getAtoms(x, ac, av); }

t_zov_err atomarray_copyatoms(t_atomarray *x, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_GENERIC;
    // Worked out before anything is written, since *ac is both the caller's room on entry and the
    // count on return.
    bool intoCallers = *ac > 0 && *av;
    if (x->ac == 0) {
        *ac = 0;
        return intoCallers ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
    }
    // Any failure of copyatoms is folded into the one generic error.
    return copyatoms(static_cast<long>(x->ac), x->av, ac, av) == ZOV_ERR_NONE ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_atom_long atomarray_getsize(t_atomarray *x) { return x ? x->ac : 0; }

t_zov_err atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av)
{
    if (!x || !av || !validIndex(x, index))
        return ZOV_ERR_GENERIC;
    *av = x->av[index];
    return ZOV_ERR_NONE;
}

t_zov_err atomarray_setindex(t_atomarray *x, t_atom_long index, t_atom *av)
{
    if (!x || !av || !validIndex(x, index))
        return ZOV_ERR_GENERIC;
    // Only the atom is overwritten; an object the old atom held is not freed, even when the array
    // owns its objects.
    x->av[index] = *av;
    return ZOV_ERR_NONE;
}

t_zov_err atomarray_appendatom(t_atomarray *x, t_atom *a) { return atomarray_appendatoms(x, 1, a); }

t_zov_err atomarray_appendatoms(t_atomarray *x, t_atom_long ac, t_atom *av)
{
    if (!x || ac < 0 || (ac > 0 && !av))
        return ZOV_ERR_GENERIC;
    if (ac == 0)
        return ZOV_ERR_NONE;
    // setAtoms refuses only null arguments, ruled out above, or a block it cannot make, so a
    // failure here means memory.
    if (x->ac == 0)
        return setAtoms(x, ac, av) == ZOV_ERR_NONE ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
    // Written as a subtraction so that the sum is never formed before it is known to fit.
    if (ac > largestCount - x->ac)
        return ZOV_ERR_OUT_OF_MEM;
    t_atom_long count = x->ac + ac;
    /* Appending one atom at a time must not copy the whole array each time: the block keeps
       room to grow (its allocated size tells how much), and atoms land in place while they fit. */
    const auto room = static_cast<t_atom_long>(sysmem_ptrsize(x->av) / sizeof(t_atom));
    if (room >= count) {
        copyInto(x->av + x->ac, av, ac);
        x->ac = count;
        return ZOV_ERR_NONE;
    }
    /* A new block rather than an in-place resize: the old atoms stay until the copy is made,
       so a failure leaves the array whole and atoms taken from the array itself stay valid. */
    const t_atom_long grown = x->ac > largestCount / 2 ? largestCount : std::max(count, x->ac * 2);
    // Doubles the room: a full block of 4 atoms asked to take 1 more gets room for 8, so the next
    // 3 land in place. If the doubled block cannot be had, one of exactly the needed size is tried
    // before giving up.
    t_atom *block = newBlock(grown);
    if (!block && grown > count)
        block = newBlock(count);
    if (!block)
        return ZOV_ERR_OUT_OF_MEM;
    // Both copies come before the free, since av may point into the old block.
    copyInto(block, x->av, x->ac);
    copyInto(block + x->ac, av, ac);
    sysmem_freeptr(x->av);
    x->av = block;
    x->ac = count;
    return ZOV_ERR_NONE;
}

void atomarray_chuckindex(t_atomarray *x, t_atom_long index)
{
    if (!x || !validIndex(x, index))
        return;
    if (x->ac == 1) {
        freeBlock(x);
        return;
    }
    t_atom_long count = x->ac - 1;
    t_atom *block = newBlock(count);
    if (!block) {
        /* Without a smaller block the atoms close up in the old one. */
        copyInto(x->av + index, x->av + index + 1, count - index);
        x->ac = count;
        return;
    }
    // Copies the atoms on either side of the gap: removing index 1 of 4 copies 1 atom, then 2
    // atoms to place 1. The new block is asked for at the exact size, so spare room from appending
    // is given up. The removed atom's object is not freed.
    copyInto(block, x->av, index);
    copyInto(block + index, x->av + index + 1, count - index);
    sysmem_freeptr(x->av);
    x->av = block;
    x->ac = count;
}

void atomarray_clear(t_atomarray *x)
{
    if (x)
        freeBlock(x);
}

t_atomarray *atomarray_duplicate(t_atomarray *x)
{
    if (!x)
        return nullptr;
    // The copy shares the held objects with x and starts with flags 0, so freeing it does not free
    // them.
    return atomarray_new(static_cast<long>(x->ac), x->av);
}

t_atomarray *atomarray_clone(t_atomarray *x)
{
    t_atomarray *clone = atomarray_duplicate(x);
    if (!clone)
        return nullptr;
    // A clone of an owning array owns its objects too. That works because the loop below replaces
    // each shared object by a clone or null, so the two arrays never free the same one.
    clone->flags = x->flags;
    for (t_atom_long i = 0; i < clone->ac; ++i) {
        if (clone->av[i].a_type == ATOM_OBJECT)
            cloneHeldObject(clone->av[i]);
    }
    return clone;
}

void atomarray_funall(t_atomarray *x, method fun, void *arg)
{
    if (!x || !fun)
        return;
    // The function must really take (t_atom *, void *) and return a pointer. Its result is
    // ignored.
    auto call = reinterpret_cast<AtomFunction>(reinterpret_cast<void (*)()>(fun));
    // Count and block are read again for each atom, so the function may change atoms in place or
    // resize the array, but it must not free it.
    for (t_atom_long i = 0; i < x->ac; ++i)
        call(x->av + i, arg);
}

void atomarray_flags(t_atomarray *x, long flags)
{
    if (x)
        x->flags = flags;
}

long atomarray_getflags(t_atomarray *x) { return x ? x->flags : 0; }

} // extern "C"
