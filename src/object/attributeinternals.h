/* What the attribute record files share: the value types and their conversions to and from
   atoms, the arrays getters answer in, the selectors records and filters are sent, and the
   steps every record class takes when it is cloned or freed. */
#ifndef ZOV_OBJECT_ATTRIBUTEINTERNALS_H
#define ZOV_OBJECT_ATTRIBUTEINTERNALS_H

#include <cstddef>

#include "object/attributes.h"
#include "object/classes.h"

namespace zov::attr {

/* The type symbols, interned once. */
struct TypeSymbols {
    t_symbol *char_, *long_, *int32, *atom_long, *float32, *float64, *symbol, *object, *pointer, *atom, *filepath;
};
const TypeSymbols &typeSymbols();

/* Selectors records and filters are sent. */
struct Selectors {
    t_symbol *empty, *nobox, *get, *set, *gettype, *getsize, *get_default, *set_default, *filter, *filterget,
        *filterset, *type, *scale, *min, *max, *usescale, *usemin, *usemax, *setproc;
};
const Selectors &selectors();

enum class ValueKind { Char, Long, Int32, AtomLong, Float32, Float64, Symbol, Object, Pointer, Atom, FilePath, Unknown };

ValueKind valueKind(t_symbol *type);
/* For the stores that keep no path ids (own storage, offset arrays). */
ValueKind valueKindWithoutFilepath(t_symbol *type);
/* Bytes one value takes; 0 for Unknown. */
size_t valueWidth(ValueKind kind);

/* Conversions by the type table. Fields may sit at any byte offset. Unknown reads as the
   integer 0 and stores nothing. */
void readValue(ValueKind kind, const char *field, t_atom *out);
void writeValue(ValueKind kind, char *field, const t_atom *in);
/* Clears a value to zero; atoms, path ids and unknown types are left as they are. */
void clearValue(ValueKind kind, char *field);

/* Where a getter writes n values: the caller's array when it passes one (non-zero count and
   non-null array), the count becoming the smaller of the two; otherwise a new array of n atoms
   (none for n 0, with count 0 and a null array). -4, with count 0, when it cannot be made. */
t_zov_err prepareResult(long n, long *ac, t_atom **av);

/* Generic record clone: the body and the per-object attributes, then clones of both filters
   (a filter that cannot be cloned is left off the clone). Null when the copy fails. */
t_attr *cloneRecord(t_attr *x);
/* Frees both filters. */
void freeFilters(t_attr *x);

/* Stores a new type; a record with its own storage widens its block under its mutex so
   that `size` values of the new type fit. */
void storeType(t_attr *x, t_symbol *type);

/* The record classes, null before attr_init. */
t_class *attributeClass();
t_class *attributeThreadspecificClass();
t_class *attrOffsetClass();
t_class *attrOffsetArrayClass();

} // namespace zov::attr

#endif
