/* The four attribute record classes, which differ in where the value is kept: in a block the
   record owns (attribute), per thread (attribute_threadspecific), in one field of the owning
   object (attr_offset) or in an array field of it (attr_offset_array). */
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeinternals.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::attr::selectors;
using zov::attr::typeSymbols;
using zov::attr::ValueKind;
using zov::object::function_cast;

namespace {

/* Written once by attr_init on the main thread at start-up, read-only afterwards. */
t_class *g_attributeClass = nullptr;
t_class *g_threadspecificClass = nullptr;
t_class *g_offsetClass = nullptr;
t_class *g_offsetArrayClass = nullptr;

/* A key value no thread-specific key can have: setting under it fails, reading gives null. */
constexpr t_systhread_key kNoKey = static_cast<t_systhread_key>(UINT_MAX) + 1;

// One message of a record class. The init functions list these in braces, and makeRecordClass
// turns each into a class_addmethod call.
struct Method {
    const char *name;
    method fn;
};

// Builds a record class in a fixed order: the messages shared by the record classes, then the
// class's own, then registration, so the class is complete when it becomes known by name. Null
// when class_new fails; the init function then leaves its global null and a later call tries
// again.
t_class *makeRecordClass(const char *name, method mnew, method mfree, long size, std::initializer_list<Method> own)
{
    t_class *c = class_new(name, mnew, mfree, size, nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return nullptr;
    attr_setup_class(c);
    // The types after the name are read up to a 0, so the closing 0 is part of the call and must
    // stay.
    for (const Method &m : own)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
    class_register(selectors().nobox, c);
    return c;
}

/* The head every constructor fills: an interned name, the type, flags and the two methods
   (the class defaults when null); filters start empty. */
void fillHead(t_attr *x, const char *name, t_symbol *type, long flags, method mget, method mset, method dget,
              method dset)
{
    // A null name becomes the empty symbol, which keeps the rule that the name field is never
    // null.
    x->name = gensym(name ? name : "");
    x->type = type;
    x->flags = flags;
    // A caller may replace just one of the two methods; the other still gets the class's default.
    x->get = mget ? mget : dget;
    x->set = mset ? mset : dset;
    x->filterget = nullptr;
    x->filterset = nullptr;
    x->reserved = nullptr;
}

// Null and the empty symbol both become "atom". The attribute and thread-specific constructors use
// this; the two offset classes store the type exactly as it was passed.
t_symbol *typeOrAtom(t_symbol *type) { return type && type != selectors().empty ? type : typeSymbols().atom; }

// Offsets count bytes, so the object pointer has to become a char pointer before the addition.
char *field(void *obj, long offset) { return static_cast<char *>(obj) + offset; }

// Holds a record's mutex until the end of the enclosing scope, so that each early return in the
// methods below releases it too.
class MutexLock {
public:
    explicit MutexLock(t_systhread_mutex m) : m_(m) { systhread_mutex_lock(m_); }
    ~MutexLock() { systhread_mutex_unlock(m_); }
    // A copy would unlock the same mutex a second time when it went out of scope.
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

private:
    t_systhread_mutex m_;
};

/* Bytes of a block for count values of the type; never 0, so that a block exists for every
   count above 0 even for types that store nothing. */
t_ptr_uint blockBytes(t_symbol *type, long count)
{
    // Five values of a type 8 bytes wide need 40 bytes. For a type that attribute_sizeof answers 0
    // for, the product is 0 and the block becomes 1 byte.
    return std::max<t_ptr_uint>(static_cast<t_ptr_uint>(count) * static_cast<t_ptr_uint>(attribute_sizeof(type)), 1);
}

/* Widens the block so that `size` values of the record's type fit; the new part is zeroed.
   Caller holds the mutex. */
void fitBlock(t_attribute *x)
{
    // An empty record has no block to widen and stays empty under its new type.
    if (!x->data || x->size <= 0)
        return;
    t_ptr_uint needed = blockBytes(x->attr.type, x->size);
    // The block grows but does not shrink here: four values going from 1 byte to 8 bytes each need
    // 32 bytes and cause a resize, while the way back keeps the 32. Bytes already stored are not
    // converted; they are simply read as the new type.
    if (sysmem_ptrsize(x->data) >= needed)
        return;
    if (char *grown = sysmem_resizeptrclear(x->data, needed)) {
        x->data = grown;
        return;
    }
    // The old block is too small for the new type, and reading size values from it would run past
    // its end. The record is made empty instead.
    sysmem_freeptr(x->data);
    x->data = nullptr;
    x->size = 0;
}

// Answers kNoKey on failure, so callers test one value and attribute_threadspecific_free can tell
// that there is no key to delete.
t_systhread_key newKey()
{
    t_systhread_key key = kNoKey;
    if (systhread_key_create(&key, nullptr) != 0)
        return kNoKey;
    return key;
}

// The number of elements a read of the array covers. Without a count field it is the fixed size;
// otherwise the long inside the object decides, within limits.
long offsetArrayCount(void *obj, t_attr_offset_array *x)
{
    if (!x->offsetcount)
        return x->size;
    // Copied bytewise, so the offset need not be aligned for a long. With a size of 8, a stored
    // count of 12 is answered as 8 and one of -3 as 0.
    long count;
    std::memcpy(&count, field(obj, x->offsetcount), sizeof count);
    /* A count field out of range must not send reads past the array. */
    return std::clamp(count, 0L, std::max(x->size, 0L));
}

} // namespace

namespace zov::attr {

// These four answer null until the init function of their class has run.
t_class *attributeClass() { return g_attributeClass; }
t_class *attributeThreadspecificClass() { return g_threadspecificClass; }
t_class *attrOffsetClass() { return g_offsetClass; }
t_class *attrOffsetArrayClass() { return g_offsetArrayClass; }

// Changes the type of any record class. Only the attribute class has a block whose length depends
// on the type, so the others just store the symbol.
void storeType(t_attr *x, t_symbol *type)
{
    if (object_class(x) != g_attributeClass) {
        x->type = type;
        return;
    }
    // The cast is valid because the t_attr head is the first member of t_attribute.
    auto *own = reinterpret_cast<t_attribute *>(x);
    // Type and block change under one lock; otherwise a read on another thread could use the wider
    // type on a block that is still too short.
    MutexLock lock(own->mutex);
    x->type = type;
    fitBlock(own);
}

} // namespace zov::attr

extern "C" {

/* attribute */

void attribute_init(void)
{
    // A second call changes nothing, so records made from the existing class keep it.
    if (g_attributeClass)
        return;
    g_attributeClass = makeRecordClass(
        "attribute", function_cast<method>(&attribute_new), function_cast<method>(&attribute_free),
        sizeof(t_attribute),
        {{"getsize", function_cast<method>(&attribute_getsize)},
         {"size", function_cast<method>(&attribute_setsize)},
         {"object_clone", function_cast<method>(&attribute_clone)},
         {"get_default", function_cast<method>(&attribute_get_default)},
         {"set_default", function_cast<method>(&attribute_set_default)}});
}

// Makes a record holding one zeroed value. attribute_init must have run before, since the record
// is allocated from the class it makes.
t_object *attribute_new(const char *name, t_symbol *type, long flags, method mget, method mset)
{
    auto *x = static_cast<t_attribute *>(object_alloc(g_attributeClass));
    if (!x)
        return nullptr;
    // The type is settled before the block is made, because the size of the block is computed from
    // it.
    fillHead(&x->attr, name, typeOrAtom(type), flags, mget, mset, function_cast<method>(&attribute_method_get),
             function_cast<method>(&attribute_method_set));
    x->size = 1;
    x->data = sysmem_newptrclear(blockBytes(x->attr.type, 1));
    // A record needs both its block and its mutex; if either cannot be made, the whole record is
    // given up and the caller gets null.
    if (!x->data || systhread_mutex_new(&x->mutex, 0) != 0) {
        object_free(x);
        return nullptr;
    }
    return &x->attr.ob;
}

// Runs when the record is freed, and also for a clone that was given up halfway, so parts may be
// missing.
void attribute_free(t_attribute *x)
{
    zov::attr::freeFilters(&x->attr);
    sysmem_freeptr(x->data);
    x->data = nullptr;
    // A clone whose block could not be copied arrives here before it has a mutex.
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

// Counts values, not bytes. The lock is needed because a write on another thread may change the
// size together with the block.
long attribute_getsize(t_attribute *x)
{
    if (!x)
        return 0;
    MutexLock lock(x->mutex);
    return x->size;
}

// Resizes the stored value in place. The leading values survive, added ones read as zero, and a
// negative size is refused.
t_zov_err attribute_setsize(t_attribute *x, long size)
{
    if (!x || size < 0)
        return ZOV_ERR_INVALID_PTR;
    MutexLock lock(x->mutex);
    if (size == x->size)
        return ZOV_ERR_NONE;
    // Size 0 means no block at all, the same state that an empty write leaves behind.
    if (size == 0) {
        sysmem_freeptr(x->data);
        x->data = nullptr;
        x->size = 0;
        return ZOV_ERR_NONE;
    }
    t_ptr_uint bytes = blockBytes(x->attr.type, size);
    // Going from 2 to 5 values of an 8-byte type grows the block from 16 to 40 bytes, the last 24
    // of them zero. A record that was empty has nothing to resize and gets a fresh block.
    char *resized = x->data ? sysmem_resizeptrclear(x->data, bytes) : sysmem_newptrclear(bytes);
    // Nothing has been assigned yet, so after a failure the record still has its old block and the
    // size that matches it.
    if (!resized)
        return ZOV_ERR_OUT_OF_MEM;
    x->data = resized;
    x->size = size;
    return ZOV_ERR_NONE;
}

// Copies the record through cloneRecord, then replaces what must not be shared. Answers null, with
// the half-made clone freed, when memory or a mutex cannot be had.
t_attribute *attribute_clone(t_attribute *x)
{
    if (!x)
        return nullptr;
    auto *clone = reinterpret_cast<t_attribute *>(zov::attr::cloneRecord(&x->attr));
    if (!clone)
        return nullptr;
    /* The copied body shares the source's block and mutex; the clone gets its own. */
    clone->data = nullptr;
    // Both pointers are cleared before any step that can fail, since freeing the clone would
    // otherwise release the block and mutex of the source.
    clone->mutex = nullptr;
    {
        // Size and block are copied under the source's lock so that they belong to the same write.
        MutexLock lock(x->mutex);
        clone->size = x->size;
        if (x->data) {
            // Copies the real length of the block, which can exceed count times width after a
            // change to a narrower type.
            t_ptr_uint bytes = sysmem_ptrsize(x->data);
            clone->data = sysmem_newptr(bytes);
            if (clone->data)
                std::memcpy(clone->data, x->data, bytes);
        }
    }
    if ((x->data && !clone->data) || systhread_mutex_new(&clone->mutex, 0) != 0) {
        object_free(clone);
        return nullptr;
    }
    return clone;
}

// The getter fillHead installs when the constructor is given none; the answer does not depend on
// the record.
method attribute_get_default(t_attribute *) { return function_cast<method>(&attribute_method_get); }

method attribute_set_default(t_attribute *) { return function_cast<method>(&attribute_method_set); }

// Answers the stored values as atoms. The object is not used, because the value lives in the
// record and is the same for every object.
t_zov_err attribute_method_get(void *, t_attribute *x, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    // Held to the end: the count, the type and the block must stay in step while the values are
    // read.
    MutexLock lock(x->mutex);
    long stored = x->data ? x->size : 0;
    // The loop below runs to the count left in *ac by this call, so atoms and count agree.
    t_zov_err result = zov::attr::prepareResult(stored, ac, av);
    if (result != ZOV_ERR_NONE)
        return result;
    // Getter and setter must pick the kind with the same function, or values would be read with
    // another width than they were written with.
    ValueKind kind = zov::attr::valueKindWithoutFilepath(x->attr.type);
    size_t width = zov::attr::valueWidth(kind);
    // Values lie side by side without gaps: with a width of 4, value 2 starts at byte 8.
    for (long i = 0; i < *ac; ++i)
        zov::attr::readValue(kind, static_cast<char *>(x->data) + i * width, *av + i);
    return ZOV_ERR_NONE;
}

// Replaces the whole value. The number of atoms becomes the new size, so writing 3 atoms to a
// record of size 1 makes it size 3.
t_zov_err attribute_method_set(void *, t_attribute *x, long ac, t_atom *av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    MutexLock lock(x->mutex);
    // An empty write clears the record, and the getter then finds 0 values.
    if (ac <= 0 || !av) {
        sysmem_freeptr(x->data);
        x->data = nullptr;
        x->size = 0;
        return ZOV_ERR_NONE;
    }
    ValueKind kind = zov::attr::valueKindWithoutFilepath(x->attr.type);
    // With an unchanged count the block is reused; storeType has already kept it wide enough for
    // the type. Otherwise the old block goes first, so when memory runs out the former value is
    // lost and the record is empty.
    if (ac != x->size || !x->data) {
        sysmem_freeptr(x->data);
        x->data = sysmem_newptrclear(blockBytes(x->attr.type, ac));
        x->size = x->data ? ac : 0;
        if (!x->data)
            return ZOV_ERR_OUT_OF_MEM;
    }
    size_t width = zov::attr::valueWidth(kind);
    for (long i = 0; i < ac; ++i)
        zov::attr::writeValue(kind, static_cast<char *>(x->data) + i * width, av + i);
    return ZOV_ERR_NONE;
}

/* attribute_threadspecific */

void attribute_threadspecific_init(void)
{
    if (g_threadspecificClass)
        return;
    g_threadspecificClass = makeRecordClass(
        "attribute_threadspecific", function_cast<method>(&attribute_threadspecific_new),
        function_cast<method>(&attribute_threadspecific_free), sizeof(t_attribute_threadspecific),
        {{"getsize", function_cast<method>(&attribute_threadspecific_getsize)},
         {"size", function_cast<method>(&attribute_threadspecific_setsize)},
         {"object_clone", function_cast<method>(&attribute_threadspecific_clone)},
         {"get_default", function_cast<method>(&attribute_threadspecific_get_default)},
         {"set_default", function_cast<method>(&attribute_threadspecific_set_default)}});
}

// Makes a record whose value starts out unset on every thread. It is given up when either the atom
// array or the key cannot be made.
t_object *attribute_threadspecific_new(const char *name, t_symbol *type, long flags, method mget, method mset)
{
    auto *x = static_cast<t_attribute_threadspecific *>(object_alloc(g_threadspecificClass));
    if (!x)
        return nullptr;
    fillHead(&x->attr, name, typeOrAtom(type), flags, mget, mset,
             function_cast<method>(&attribute_threadspecific_method_get),
             function_cast<method>(&attribute_threadspecific_method_set));
    x->atoms = atomarray_new(0, nullptr);
    x->key = newKey();
    if (!x->atoms || x->key == kNoKey) {
        object_free(x);
        return nullptr;
    }
    return &x->attr.ob;
}

void attribute_threadspecific_free(t_attribute_threadspecific *x)
{
    zov::attr::freeFilters(&x->attr);
    if (x->atoms)
        object_free(x->atoms);
    x->atoms = nullptr;
    // A record whose key could not be created carries kNoKey, and there is nothing to delete for
    // it.
    if (x->key != kNoKey)
        systhread_key_delete(x->key);
    x->key = kNoKey;
}

// Each thread holds exactly one integer, so the size is fixed and the "size" message below accepts
// any number without effect.
long attribute_threadspecific_getsize(t_attribute_threadspecific *) { return 1; }

t_zov_err attribute_threadspecific_setsize(t_attribute_threadspecific *, long) { return ZOV_ERR_NONE; }

t_attribute_threadspecific *attribute_threadspecific_clone(t_attribute_threadspecific *x)
{
    if (!x)
        return nullptr;
    auto *clone = reinterpret_cast<t_attribute_threadspecific *>(zov::attr::cloneRecord(&x->attr));
    if (!clone)
        return nullptr;
    /* A new key: no thread's value is carried over. */
    clone->atoms = x->atoms ? atomarray_duplicate(x->atoms) : nullptr;
    // The copied record still carries the source's key. It is replaced before the check below,
    // because freeing the clone would otherwise delete the key the source is using.
    clone->key = newKey();
    if ((x->atoms && !clone->atoms) || clone->key == kNoKey) {
        object_free(clone);
        return nullptr;
    }
    return clone;
}

method attribute_threadspecific_get_default(t_attribute_threadspecific *)
{
    return function_cast<method>(&attribute_threadspecific_method_get);
}

method attribute_threadspecific_set_default(t_attribute_threadspecific *)
{
    return function_cast<method>(&attribute_threadspecific_method_set);
}

t_zov_err attribute_threadspecific_method_get(void *, t_attribute_threadspecific *x, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    // The integer is stored in the pointer itself, so a thread that has not written yet reads
    // null, which becomes 0.
    auto value = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(systhread_getspecific(x->key)));
    // The record's type is not consulted: whatever type was declared, the answer is one integer.
    return atom_setformat(ac, av, "x", value);
}

t_zov_err attribute_threadspecific_method_set(void *, t_attribute_threadspecific *x, long ac, t_atom *av)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    // Only the first atom counts, and an empty write stores 0.
    t_atom_long value = ac > 0 && av ? atom_getlong(av) : 0;
    // Affects the calling thread alone. Nothing is allocated for the value, so nothing has to be
    // freed when the thread ends.
    systhread_setspecific(x->key, reinterpret_cast<void *>(static_cast<t_ptr_int>(value)));
    return ZOV_ERR_NONE;
}

/* attr_offset */

void attr_offset_init(void)
{
    if (g_offsetClass)
        return;
    g_offsetClass = makeRecordClass(
        "attr_offset", function_cast<method>(&attr_offset_new), function_cast<method>(&attr_offset_free),
        sizeof(t_attr_offset),
        {{"getsize", function_cast<method>(&attr_offset_getsize)},
         {"offset", function_cast<method>(&attr_offset_offset)},
         {"getoffset", function_cast<method>(&attr_offset_getoffset)},
         {"object_clone", function_cast<method>(&attr_offset_clone)},
         {"get_default", function_cast<method>(&attr_offset_get_default)},
         {"set_default", function_cast<method>(&attr_offset_set_default)}});
}

// Makes a record for one field. The offset is stored unchecked and must lie inside the objects the
// attribute will be used with.
t_object *attr_offset_new(const char *name, t_symbol *type, long flags, method mget, method mset, long offset)
{
    auto *x = static_cast<t_attr_offset *>(object_alloc(g_offsetClass));
    if (!x)
        return nullptr;
    fillHead(&x->attr, name, type, flags, mget, mset, function_cast<method>(&attr_offset_get),
             function_cast<method>(&attr_offset_set));
    x->offset = offset;
    return &x->attr.ob;
}

// The value belongs to the target object, so beyond the filters there is nothing to release.
void attr_offset_free(t_attr_offset *x) { zov::attr::freeFilters(&x->attr); }

long attr_offset_getsize(t_attr_offset *) { return 1; }

t_zov_err attr_offset_offset(t_attr_offset *x, long offset)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    x->offset = offset;
    return ZOV_ERR_NONE;
}

long attr_offset_getoffset(t_attr_offset *x) { return x ? x->offset : 0; }

t_attr_offset *attr_offset_clone(t_attr_offset *x)
{
    // Outside the head the record holds only a number, so the copy needs no repair as in
    // attribute_clone.
    return x ? reinterpret_cast<t_attr_offset *>(zov::attr::cloneRecord(&x->attr)) : nullptr;
}

method attr_offset_get_default(t_attr_offset *) { return function_cast<method>(&attr_offset_get); }

method attr_offset_set_default(t_attr_offset *) { return function_cast<method>(&attr_offset_set); }

// Reads the field straight from the object, without a lock, and answers exactly one atom.
t_zov_err attr_offset_get(void *obj, t_attr_offset *x, long *ac, t_atom **av)
{
    if (!x || !obj || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    t_zov_err result = zov::attr::prepareResult(1, ac, av);
    if (result != ZOV_ERR_NONE)
        return result;
    zov::attr::readValue(zov::attr::valueKind(x->attr.type), field(obj, x->offset), *av);
    return ZOV_ERR_NONE;
}

t_zov_err attr_offset_set(void *obj, t_attr_offset *x, long ac, t_atom *av)
{
    // An empty write is refused here, whereas attribute_method_set takes it as a request to clear
    // the value.
    if (!x || !obj || ac <= 0 || !av)
        return ZOV_ERR_INVALID_PTR;
    zov::attr::writeValue(zov::attr::valueKind(x->attr.type), field(obj, x->offset), av);
    return ZOV_ERR_NONE;
}

/* attr_offset_array */

void attr_offset_array_init(void)
{
    if (g_offsetArrayClass)
        return;
    g_offsetArrayClass = makeRecordClass(
        "attr_offset_array", function_cast<method>(&attr_offset_array_new),
        function_cast<method>(&attr_offset_array_free), sizeof(t_attr_offset_array),
        {{"offset", function_cast<method>(&attr_offset_offset)},
         {"getoffset", function_cast<method>(&attr_offset_getoffset)},
         {"offsetcount", function_cast<method>(&attr_offset_array_offsetcount)},
         {"getoffsetcount", function_cast<method>(&attr_offset_array_getoffsetcount)},
         {"size", function_cast<method>(&attr_offset_array_size)},
         {"getsize", function_cast<method>(&attr_offset_array_getsize)},
         {"object_clone", function_cast<method>(&attr_offset_array_clone)},
         {"get_default", function_cast<method>(&attr_offset_array_get_default)},
         {"set_default", function_cast<method>(&attr_offset_array_set_default)}});
}

// The argument order differs from attr_offset_new: size comes before the flags, and the offset of
// the count field before the offset of the array.
t_object *attr_offset_array_new(const char *name, t_symbol *type, long size, long flags, method mget, method mset,
                                long offsetcount, long offset)
{
    auto *x = static_cast<t_attr_offset_array *>(object_alloc(g_offsetArrayClass));
    if (!x)
        return nullptr;
    fillHead(&x->attr, name, type, flags, mget, mset, function_cast<method>(&attr_offset_array_get),
             function_cast<method>(&attr_offset_array_set));
    x->offset = offset;
    x->size = size;
    x->offsetcount = offsetcount;
    return &x->attr.ob;
}

void attr_offset_array_free(t_attr_offset_array *x) { zov::attr::freeFilters(&x->attr); }

t_zov_err attr_offset_array_offsetcount(t_attr_offset_array *x, long offsetcount)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    x->offsetcount = offsetcount;
    return ZOV_ERR_NONE;
}

long attr_offset_array_getoffsetcount(t_attr_offset_array *x) { return x ? x->offsetcount : 0; }

// Changes only the limit that reads and writes go by; the array is part of the object and is not
// resized.
t_zov_err attr_offset_array_size(t_attr_offset_array *x, long size)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    x->size = size;
    return ZOV_ERR_NONE;
}

// Answers the capacity, not the number of elements now in use, which only the object's count field
// knows.
long attr_offset_array_getsize(t_attr_offset_array *x) { return x ? x->size : 0; }

t_attr_offset_array *attr_offset_array_clone(t_attr_offset_array *x)
{
    return x ? reinterpret_cast<t_attr_offset_array *>(zov::attr::cloneRecord(&x->attr)) : nullptr;
}

method attr_offset_array_get_default(t_attr_offset_array *) { return function_cast<method>(&attr_offset_array_get); }

method attr_offset_array_set_default(t_attr_offset_array *) { return function_cast<method>(&attr_offset_array_set); }

t_zov_err attr_offset_array_get(void *obj, t_attr_offset_array *x, long *ac, t_atom **av)
{
    if (!x || !obj || !ac || !av)
        return ZOV_ERR_INVALID_PTR;
    t_zov_err result = zov::attr::prepareResult(offsetArrayCount(obj, x), ac, av);
    if (result != ZOV_ERR_NONE)
        return result;
    ValueKind kind = zov::attr::valueKindWithoutFilepath(x->attr.type);
    size_t width = zov::attr::valueWidth(kind);
    // With an offset of 64 and a width of 4, element 3 is read from byte 76 of the object.
    for (long i = 0; i < *ac; ++i)
        zov::attr::readValue(kind, field(obj, x->offset) + i * width, *av + i);
    return ZOV_ERR_NONE;
}

t_zov_err attr_offset_array_set(void *obj, t_attr_offset_array *x, long ac, t_atom *av)
{
    if (!x || !obj)
        return ZOV_ERR_INVALID_PTR;
    // Atoms beyond the capacity are dropped: 6 atoms for a size of 4 give n = 4. Null atoms give
    // 0, which empties the array.
    long n = av ? std::clamp(ac, 0L, std::max(x->size, 0L)) : 0;
    ValueKind kind = zov::attr::valueKindWithoutFilepath(x->attr.type);
    size_t width = zov::attr::valueWidth(kind);
    char *first = field(obj, x->offset);
    for (long i = 0; i < n; ++i)
        zov::attr::writeValue(kind, first + i * width, av + i);
    // With a count field the elements after n keep their old bytes, since reads stop at the stored
    // count.
    if (x->offsetcount) {
        std::memcpy(field(obj, x->offsetcount), &n, sizeof n);
        return ZOV_ERR_NONE;
    }
    // Without a count field a read covers all elements, so old ones must not show through: 2 atoms
    // written to a size of 4 clear elements 2 and 3.
    for (long i = n; i < x->size; ++i)
        zov::attr::clearValue(kind, first + i * width);
    return ZOV_ERR_NONE;
}

} // extern "C"
