/* "jweb", the web-view box, as far as this program goes: it keeps its address and its two
   display switches and saves them with its patcher, so a patcher holding one loads, saves and
   shows its box; it renders no page (there is no web view here). */

#include <cstddef>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "patcher/patcherseams.h"

namespace {

struct t_jweb {
    t_jbox w_box;
    t_symbol *w_url;
    char w_scrollbars;
    char w_autosize;
};

t_class *g_jweb = nullptr;

void *jweb_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_jweb)
        return nullptr;
    auto *x = static_cast<t_jweb *>(object_alloc(g_jweb));
    if (!x)
        return nullptr;
    if (jbox_new(&x->w_box, 0, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->w_box.b_firstin = &x->w_box.b_ob;
    x->w_url = gensym("");
    x->w_scrollbars = 1;
    attr_dictionary_process(x, d);
    jbox_ready(&x->w_box);
    return x;
}

void jweb_free(t_jweb *x) { jbox_free(&x->w_box); }

void addSaved(t_class *c, const char *name, const char *type, std::size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

void jweb_initclass()
{
    if (g_jweb)
        return;
    t_class *c = class_new("jweb", zov::asMethod(&jweb_new), zov::asMethod(&jweb_free), sizeof(t_jweb), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    addSaved(c, "url", "symbol", offsetof(t_jweb, w_url));
    addSaved(c, "scrollbars", "char", offsetof(t_jweb, w_scrollbars));
    addSaved(c, "autosize", "char", offsetof(t_jweb, w_autosize));
    class_register(gensym("box"), c);
    g_jweb = c;
}

} // namespace

namespace zov::objects {

void installWebBox() { zov::patcher::addBoxClassSetup(&jweb_initclass); }

} // namespace zov::objects
