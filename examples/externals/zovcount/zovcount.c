/* zovcount: counts the bangs it receives and sends the count from its outlet. "int n" sets the
   count without sending it, "reset" sets it to 0; every tenth bang is posted. Built from the
   public headers alone. */
#include <zov/zov.h>

typedef struct {
    t_object ob;
    t_atom_long count;
    t_outlet *out;
} t_zovcount;

static t_class *zovcount_class;

static void *zovcount_new(t_symbol *s, long argc, t_atom *argv)
{
    t_zovcount *x = (t_zovcount *)object_alloc(zovcount_class);
    (void)s;
    if (!x)
        return 0;
    x->count = argc > 0 && argv[0].a_type == ATOM_LONG ? argv[0].a_w.w_long : 0;
    x->out = intout(x);
    object_post(&x->ob, "counting from %lld", (long long)x->count);
    return x;
}

static void zovcount_bang(t_zovcount *x)
{
    ++x->count;
    if (x->count % 10 == 0)
        object_post(&x->ob, "%lld bangs", (long long)x->count);
    outlet_int(x->out, x->count);
}

static void zovcount_int(t_zovcount *x, t_atom_long n) { x->count = n; }

static void zovcount_reset(t_zovcount *x) { x->count = 0; }

void ext_main(void *bundle)
{
    t_class *c = class_new("zovcount", (method)zovcount_new, 0, sizeof(t_zovcount), 0, ATOM_VARLIST, 0);
    (void)bundle;
    class_addmethod(c, (method)zovcount_bang, "bang", 0);
    class_addmethod(c, (method)zovcount_int, "int", ATOM_LONG, 0);
    class_addmethod(c, (method)zovcount_reset, "reset", 0);
    class_register(gensym("box"), c);
    zovcount_class = c;
    post("zovcount: ready");
}
