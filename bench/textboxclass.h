/* A box class with a text field and nothing else (the object as its inlet, and as many outlets
   as asked), for the benchmarks that paint or measure many boxes' texts. */
#ifndef ZOV_BENCH_TEXTBOXCLASS_H
#define ZOV_BENCH_TEXTBOXCLASS_H

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "object/atomaccessors.h"
#include "patcher/patcher.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zovbench {

struct TextBox {
    t_jbox box;
};

inline t_class *&textBoxClass()
{
    static t_class *c = nullptr;
    return c;
}

inline int &textBoxOutlets()
{
    static int n = 0;
    return n;
}

inline void *textBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<TextBox *>(object_alloc(textBoxClass()));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN | JBOX_TEXTFIELD, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    for (int i = 0; i < textBoxOutlets(); ++i)
        outlet_append(&x->box.b_ob, nullptr, nullptr);
    jbox_ready(&x->box);
    return x;
}

inline void textBoxFree(TextBox *x) { jbox_free(&x->box); }

/* Makes the class under the name (once); paint, when given, becomes its "paint" method; its
   boxes have the given number of outlets. Registered in "box". */
inline t_class *makeTextBoxClass(const char *name, method paint = nullptr, int outlets = 0)
{
    if (textBoxClass())
        return textBoxClass();
    textBoxOutlets() = outlets;
    t_class *c = class_new(name, zov::asMethod(&textBoxNew), zov::asMethod(&textBoxFree), sizeof(TextBox), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_TEXTFIELD);
    if (paint)
        class_addmethod(c, paint, "paint", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    textBoxClass() = c;
    return c;
}

/* A box made in the patcher from its dictionary's JSON text, in Arial 12, showing text. */
inline t_jbox *newTextBox(t_jpatcher *patcher, const char *json, const char *text)
{
    t_dictionary *d = dictionary_fromjson(json);
    t_atom a = zov::objectAtom(d), result{};
    jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
    object_free(d);
    auto *b = static_cast<t_jbox *>(atom_getobj(&result));
    jbox_set_fontname(&b->b_ob, gensym("Arial"));
    jbox_set_fontsize(&b->b_ob, 12);
    object_method(b->b_textfield, gensym("settext"), text);
    return b;
}

} // namespace zovbench

#endif
