/* Typed message dispatch: finding the method that answers a selector, checking and
   converting a message's atoms against the method's declared argument types and calling it;
   the evaluation of stored messages with dollar arguments; the function lookups. */
#ifndef ZOV_KERNEL_DISPATCH_H
#define ZOV_KERNEL_DISPATCH_H

#include "kernel/types.h"
#include "zov/dispatch.h"

#ifdef __cplusplus
extern "C" {
#endif

struct messlist;

enum {
    DISPATCH_MAX_ARGS = 8,       /* room a converted argument list needs (type codes of a record) */
    DISPATCH_EVAL_STACK = 4096,  /* atoms of the message stack eval uses */
    DISPATCH_AEVAL_LOCAL = 257   /* atoms aeval keeps on the caller's stack before allocating */
};

/* Results of typedmess_checkandconverttypes. */
enum {
    DISPATCH_ARGS_OK = 0,
    DISPATCH_ARGS_BAD = -1,
    DISPATCH_ARGS_EXTRA = -2,
    DISPATCH_ARGS_MISSING = -3
};

/* What eval reads of a message buffer: its type bytes, one per atom and ended by 0, and its
   value area, the 8-byte values of the atoms that carry one (all but semicolons and commas)
   in order. */
typedef struct evalstorage {
    const unsigned char *types;
    const char *values;
} t_evalstorage;

/* The last object made through the object maker on the calling thread, the result of every
   method call dispatch makes on it there. Each thread has its own, so that a thread making
   objects never changes what another reads back as its newest; the symbol "g_zov_newest"
   names the cell of the thread that starts the object system (objectmaker.h). */
extern constinit thread_local void *g_zov_newest __attribute__((tls_model("initial-exec")));

struct messlist *typedmess_lookup(t_object *x, t_symbol *s, long exact);
void *typedmess_fun(t_object *x, struct messlist *m, t_symbol *s, long argc, t_atom *argv);
/* outv needs room for DISPATCH_MAX_ARGS atoms. */
long typedmess_checkandconverttypes(struct messlist *m, long argc, t_atom *argv, long *outc, t_atom *outv);

method getfn_shared(t_object *x, t_symbol *s);
struct messlist *getml(void *holder, t_symbol *s);

/* argv[0] is the "$0" value, argv[1..argc] the arguments. */
void *eval(const t_evalstorage *storage, long argc, t_atom *argv, t_object *receiver);
void *eval_internal(const t_evalstorage *storage, long argc, t_atom *argv, t_object *receiver, t_atom *stack,
                    long stacksize);
void *aeval(long count, t_atom *atoms, long argc, t_atom *argv, t_object *receiver);

long ispound(t_atom *a);

#ifdef __cplusplus
}

namespace zov {

/* While it lives, tells its callback of each object made by a message to the object maker
   ("#N") in the next evaluation this thread begins: only that evaluation's own messages, not
   those of evaluations nested inside them (a box's text, saved messages, a file a box loads),
   whose objects their evaluators own. A reader of old text needs this to know which objects
   its lines made and nothing has taken yet. Scopes nest. */
class MadeObjectScope {
public:
    using Callback = void (*)(void *context, t_object *made);
    MadeObjectScope(Callback callback, void *context);
    ~MadeObjectScope();
    MadeObjectScope(const MadeObjectScope &) = delete;
    MadeObjectScope &operator=(const MadeObjectScope &) = delete;

    Callback callback;
    void *context;
    long depth;
    MadeObjectScope *outer;
};

} // namespace zov
#endif

#endif
