/* operatorbox: stands in for an operator box of the code-generation extension, which is
   outside the program: a click on it opens the help popover of the operator "+" under it, as
   the extension's boxes do. Painted orange, so that a journey finds it. Loaded, it binds the
   operators of the namespace "dsp.ulk" by category to that namespace's symbol, as the
   extension does for the reference sidebar. A box whose dictionary names a "codepatcher"
   opens that patcher on a click instead. Built from the public headers alone. */
#include <zov/zov.h>

typedef struct {
    t_jbox box;
    t_symbol *codepatcher;
} t_operatorbox;

static t_class *operatorbox_class;

enum { operatorbox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *operatorbox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_operatorbox *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_operatorbox *)object_alloc(operatorbox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, operatorbox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->codepatcher = 0;
    dictionary_getsym(object_dictionaryarg(argc, argv), gensym("codepatcher"), &x->codepatcher);
    jbox_ready(&x->box);
    return x;
}

static void operatorbox_free(t_operatorbox *x) { jbox_free(&x->box); }

static void operatorbox_paint(t_operatorbox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    jgraphics_set_source_rgba(g, 1.0, 0.5, 0.0, 1.0);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

/* The code patcher a box names (its dictionary's "codepatcher"): opened in the namespace
   "dsp.ulk" and marked a help patcher, as the extension opens an operator's help. */
static void operatorbox_opencodepatcher(t_symbol *file)
{
    char name[512];
    short path = 0;
    uint32_t type = 0;
    t_object *patcher;
    strncpy_zero(name, file->s_name, sizeof name);
    if (locatefile_extended(name, &path, &type, 0, 0) != 0)
        return;
    patcher = jpatcher_load_namespace(name, path, 0, 0, gensym("dsp.ulk"));
    if (!patcher)
        return;
    object_attr_setchar(patcher, gensym("ishelpfile"), 1);
    object_method(patcher, gensym("vis"));
}

static void operatorbox_mousedown(t_operatorbox *x, t_object *view, t_pt pt, long modifiers)
{
    t_object *popover;
    (void)pt;
    (void)modifiers;
    if (x->codepatcher && x->codepatcher->s_name[0]) {
        operatorbox_opencodepatcher(x->codepatcher);
        return;
    }
    popover = (t_object *)object_new(gensym("nobox"), gensym("helpover"), view, gensym("dsp.ulk"), &x->box.b_ob,
                                     gensym("+"), "Adds two signals");
    if (popover)
        object_method(popover, gensym("vis"));
}

static void operatorbox_bindoperators(void)
{
    static const char *const operators[][3] = {
        {"Math", "+", "Adds two signals"},
        {"Math", "-", "Subtracts the right signal from the left"},
        {"Math", "*", "Multiplies two signals"},
        {"Filter", "slide", "Smooths a signal logarithmically"},
        {"Filter", "onepole", "Filters a signal with a one-pole lowpass"},
    };
    t_dictionary *bound = dictionary_new();
    size_t i;
    if (!bound)
        return;
    for (i = 0; i < sizeof operators / sizeof operators[0]; ++i) {
        t_symbol *category = gensym(operators[i][0]);
        t_dictionary *section = 0, *entry = dictionary_new();
        if (!entry)
            continue;
        dictionary_appendsym(entry, gensym("digest"), gensym(operators[i][2]));
        if (dictionary_getdictionary(bound, category, (t_object **)&section) != ZOV_ERR_NONE || !section) {
            section = dictionary_new();
            dictionary_appenddictionary(bound, category, (t_object *)section);
        }
        dictionary_appenddictionary(section, gensym(operators[i][1]), (t_object *)entry);
    }
    gensym("dsp.ulk")->s_thing = (t_object *)bound;
}

void ext_main(void *bundle)
{
    t_class *c = class_new("operatorbox", (method)(void (*)(void))operatorbox_new,
                           (method)(void (*)(void))operatorbox_free, sizeof(t_operatorbox), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, operatorbox_boxflags);
    class_addmethod(c, (method)(void (*)(void))operatorbox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)(void (*)(void))operatorbox_mousedown, "mousedown", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    operatorbox_class = c;
    operatorbox_bindoperators();
}
