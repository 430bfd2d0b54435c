#include "toolkit/boxes/boxmaking.h"

#include "object/objects.h"

namespace zov::toolkitboxes {

t_jbox *newWidgetBox(t_class *c, long argc, t_atom *argv, t_dictionary **d)
{
    *d = object_dictionaryarg(argc, argv);
    if (!*d || !c)
        return nullptr;
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    if (!b)
        return nullptr;
    if (jbox_new(b, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH, argc, argv) != ZOV_ERR_NONE) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    return b;
}

} // namespace zov::toolkitboxes
