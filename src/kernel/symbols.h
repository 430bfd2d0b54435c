/* Interned symbols: the one record per distinct text, compared by address, and the
   context substitution and dollar-symbol evaluation that produce names. */
#ifndef ZOV_KERNEL_SYMBOLS_H
#define ZOV_KERNEL_SYMBOLS_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/symbols.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYMBOLS_STATIC_SLOTS = 1973, /* slots of the index of the built-in names */
    SYMBOLS_CHAINS = 32749,      /* chains in use for names interned at run time */
    SYMBOLS_CHAIN_HEADS = 32768, /* chain heads allocated */
    SYMBOLS_BLOCK_RECORDS = 160, /* run-time records per pool block */
    SYMBOLS_TEXT_BLOCK = 32768,  /* bytes per text pool block; longer names are cut */
    SYMBOLS_DOLLAR_TEXT = 1024   /* room for the text joined by getdollsym, with its NUL */
};

void mess_init(void);
void symbols_init(void);
t_symbol *lookupsym(const char *text, long *chainindex);
uint64_t rawhash(const char *text);
t_atom_long symtab_total(void);

t_symbol *getdollsym(t_symbol *s, long argc, t_atom *argv);

/* Well-known symbols, set by symbols_init to the static records of their names. */
extern t_symbol *sym_int;
extern t_symbol *sym_bang;
extern t_symbol *sym_float;
extern t_symbol *sym_list;
extern t_symbol *sym_set;
extern t_symbol *sym_in1;
extern t_symbol *sym_in2;
extern t_symbol *sym_ft1;
extern t_symbol *sym_ft2;
extern t_symbol *sym_assist;
extern t_symbol *sym_anything;
extern t_symbol *sym_dblclick;
extern t_symbol *sym_click;
extern t_symbol *sym_enable;
extern t_symbol *sym_update;
extern t_symbol *sym_empty;
extern t_symbol *sym_symbol;
extern t_symbol *sym_monitor;

/* The port symbols "a" to "f", set by mess_init. */
extern t_symbol *sym_ports[6];

#ifdef __cplusplus
}

#include <span>

namespace zov {

/* The symbol of a name, for the code that names many symbols. */
inline t_symbol *sym(const char *text) { return gensym(text); }

/* The static records of the built-in names in table order, the empty name last. */
std::span<t_symbol> builtinSymbols();

/* Where the symbol table gets its zeroed blocks (sysmem_newptrclear unless replaced).
   Tests replace it to exercise the out-of-memory paths; answers the previous one. */
using SymbolBlockAllocator = char *(*)(t_ptr_uint size);
SymbolBlockAllocator setSymbolBlockAllocator(SymbolBlockAllocator allocator);

/* The names every creation so far has looked at while making sure its own was new: how the
   work of interning grows with the table, for tests. */
t_atom_long symbolCreationExamined();

} // namespace zov
#endif

#endif
