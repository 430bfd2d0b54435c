/* The records that external code reads directly: numbers, results, symbols, atoms and the
   object header. Their field order and sizes are part of the exported interface. */
#ifndef ZOV_TYPES_H
#define ZOV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t t_atom_long;
typedef double t_atom_float;
typedef intptr_t t_ptr_int;
typedef uintptr_t t_ptr_uint;

/* Results at the exported surface: 0 success, negative codes for the failures. */
typedef t_atom_long t_zov_err;
enum {
    ZOV_ERR_NONE = 0,
    ZOV_ERR_GENERIC = -1,
    ZOV_ERR_INVALID_PTR = -2,
    ZOV_ERR_DUPLICATE = -3,
    ZOV_ERR_OUT_OF_MEM = -4
};

/* The generic function of a method record: called with the receiver and the
   declared arguments. */
typedef void *(*method)(void *, ...);

/* An interned name. Records made at start-up from the built-in table have only
   these two fields; records made at run time are followed by a chain link that
   only the symbol table reads. */
typedef struct symbol {
    char *s_name;  /* the text, owned by the symbol table for the life of the process */
    void *s_thing; /* the object or value bound to the name, null when unbound */
} t_symbol;

struct object;

/* The 8-byte value of an atom. */
union word {
    t_atom_long w_long;
    t_atom_float w_float;
    struct symbol *w_sym;
    struct object *w_obj;
};

/* Type codes of atoms (0..4, 10..13) and of method argument lists (all). */
enum atomtype {
    ATOM_NONE = 0,         /* end of a list */
    ATOM_LONG = 1,         /* 64-bit signed integer */
    ATOM_FLOAT = 2,        /* 64-bit double */
    ATOM_SYMBOL = 3,
    ATOM_OBJECT = 4,
    ATOM_LONG_OPT = 5,     /* method argument: integer, 0 when missing */
    ATOM_FLOAT_OPT = 6,    /* method argument: float, 0.0 when missing */
    ATOM_SYMBOL_OPT = 7,   /* method argument: symbol, the empty symbol when missing */
    ATOM_VARLIST = 8,      /* method argument: selector, count and atoms as they are */
    ATOM_NOTCALLABLE = 9,  /* method argument: reachable only through a typed wrapper */
    ATOM_SEMICOLON = 10,
    ATOM_COMMA = 11,
    ATOM_DOLLAR = 12,      /* value: the argument number */
    ATOM_DOLLARSYM = 13,   /* value: the symbol of the text after the "$" */
    ATOM_VARLIST_RESULT = 14 /* method argument: variable list with a result atom */
};

typedef struct atom {
    short a_type;
    union word a_w;
} t_atom;

struct messlist;
struct inlet;
struct outlet;

/* The validity word of every live object, and the class tag at the head of a
   message list of this object system's classes ("obex"). */
enum {
    OBJECT_VALIDITY = 0x68CEBD9B,
    OBJECT_CLASS_TAG = 0x6F626578
};

/* The header that begins every object. Classes with a short header have only
   the first two words. */
typedef struct object {
    struct messlist *o_messlist; /* record 1 of the class's message list */
    t_ptr_int o_magic;           /* OBJECT_VALIDITY while the object exists */
    struct inlet *o_inlet;       /* first inlet, or the obex container */
    struct outlet *o_outlet;     /* first outlet */
} t_object;

#ifdef __cplusplus
}
#endif

#endif
