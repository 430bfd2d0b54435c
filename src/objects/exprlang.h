/* The expression language of the "expr" and "if" boxes: the two-word record that serves as
   token, compiled node and value, the expr object that owns a compiled expression, the
   compiler (text to a prefix list of nodes) and the evaluator (a walk of that list). */
#ifndef ZOV_OBJECTS_EXPRLANG_H
#define ZOV_OBJECTS_EXPRLANG_H

#include <cstdint>

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "kernel/memory.h"
#include "object/classes.h"
#include "zov/exprlang.h"

/* Node kinds. The codes appear in console messages, so they are fixed. */
enum {
    ET_END = 0,
    ET_INT = 1,
    ET_FLT = 2,
    ET_OP = 3,
    ET_NAME = 4,   /* token only: a handle holding the name's text */
    ET_TBL = 5,    /* the table's name */
    ET_FUNC = 6,   /* the entry of g_ex_funcs */
    ET_SYM = 7,
    ET_VSYM = 8,   /* "$sN" inside quotes: the symbol held in slot N-1 */
    ET_LP = 9,     /* token only: a parenthesis group, pointing to its ")" */
    ET_LB = 16,    /* token only: a bracket group, pointing to its "]" */
    ET_II = 17,    /* $iN */
    ET_FI = 18,    /* $fN */
    ET_SI = 19,    /* $sN, the name of a table */
    ET_TILDE = 20  /* $~N: compiled, refused by evaluation */
};

/* Operator words: precedence level * 65536 + operator code; lower levels bind more loosely. */
enum : long {
    OP_SEMI = 0x10001,
    OP_COMMA = 0x20002,
    OP_LOR = 0x30003,
    OP_LAND = 0x40004,
    OP_OR = 0x50005,
    OP_XOR = 0x60006,
    OP_AND = 0x70007,
    OP_NE = 0x80008,
    OP_EQ = 0x80009,
    OP_GE = 0x9000A,
    OP_GT = 0x9000B,
    OP_LE = 0x9000C,
    OP_LT = 0x9000D,
    OP_SR = 0xA000E,
    OP_SL = 0xA000F,
    OP_SUB = 0xB0010,
    OP_ADD = 0xB0011,
    OP_MOD = 0xC0012,
    OP_DIV = 0xC0013,
    OP_MUL = 0xC0014,
    OP_NEG = 0xD0015,
    OP_NOT = 0xD0016, /* "~" */
    OP_LNOT = 0xD0017, /* "!" */
    OP_RB = 0xE0018,
    OP_LB = 0xE0019,
    OP_RP = 0xE001A,
    OP_LP = 0xE001B
};

struct ex_ex;
struct t_expr;

/* An entry of the function table: name, routine, number of arguments. */
struct ex_funcs {
    const char *f_name;
    void (*f_func)(long argc, struct ex_ex *argv, struct ex_ex *result, struct t_expr *x);
    long f_argc;
};

/* Token, compiled node and value: a value word and a kind word. */
typedef struct ex_ex {
    union {
        t_atom_long v_int;
        double v_flt;
        t_symbol *v_sym;
        const struct ex_funcs *v_func;
        struct ex_ex *v_ptr;
        long v_op;
        char **v_name;
    } ex_cont;
    uint64_t ex_type;
} exnode;

enum { EXPR_SLOTS = 9, EXPR_TEXT_MAX = 256, EXPR_MAX_NESTING = 256, EXPR_MAX_ARGS = 10 };

/* The expr object. Objects made by expr_new have no outlet. */
struct t_expr {
    t_object exp_ob;
    t_outlet *exp_outlet;
    exnode *exp_stack;           /* the compiled expression, or null */
    exnode exp_var[EXPR_SLOTS];  /* kind: 0 free, or the variable kind the compiler met */
    exnode exp_res;              /* the last evaluation's value */
};

extern "C" {

extern const struct ex_funcs g_ex_funcs[];

/* Compilation. Errors are posted for x; the text cursor is per thread, so two threads may
   compile at once. */
int ex_new(struct t_expr *x, const char *text);
t_handle ex_lex(struct t_expr *x, long *count);
int getoken(struct t_expr *x, exnode *token);
const char *atoif(const char *text, exnode *token, uint64_t *kind);
exnode *ex_match(struct t_expr *x, exnode *tokens, long closer);
const struct ex_funcs *find_func(const char *name);
int ex_getsym(const char *name, t_symbol **symbol);
exnode *ex_parse(struct t_expr *x, exnode *tokens, exnode *out, long *argc);
void ex_print(exnode *tokens);

/* Evaluation: the value of the subtree at node, and the node after it; null on failure. */
exnode *ex_eval(struct t_expr *x, exnode *node, exnode *result);
exnode *eval_func(struct t_expr *x, exnode *node, exnode *result);
exnode *eval_tab(struct t_expr *x, exnode *node, exnode *result);
void run_err(struct t_expr *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* The expr class and the exported interface to external code. */
void expr_initclass(void);
t_class *expr_getclass(void);
void *c_expr_new(t_symbol *s, long argc, t_atom *argv);
void expr_free(struct t_expr *x);
void expr_bang(struct t_expr *x);
void expr_assist(struct t_expr *x, void *box, long which, long index, char *text);
void argstostr(long argc, t_atom *argv, char *text, long size);

/* The if class. */
void ifthen_initclass(void);
void *ifthen_new(t_symbol *s, long argc, t_atom *argv);
long isdollarsym(const t_atom *a, char *letter);
}

#endif
