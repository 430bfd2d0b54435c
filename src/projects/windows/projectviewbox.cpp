/* The "projectview" box class: its messages, its attributes and its life beside the component
   the view owns. */
#include <cmath>
#include <cstddef>
#include <new>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "zov/atomtext.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "projects/windows/projectview.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/boxes.h"

using zov::projectwindows::ProjectCategoryHeaderItem;
using zov::projectwindows::ProjectItem;
using zov::projectwindows::ProjectViewComponent;

namespace {

// Set as the last step of projectview_initclass, so it stays null until the class is complete and
// registered; pvNew makes its boxes from it.
t_class *g_projectview = nullptr;

// Null before a view has made its component and again once that component is deleted, so each
// caller tests the result.
ProjectViewComponent *pvComponent(t_projectview *x) { return x->pv_component.getComponent(); }

void pvForgetModel(t_projectview *x)
{
    // The field is cleared before the detach, so a notification arriving meanwhile no longer
    // matches pv_model in pvNotify.
    if (t_object *m = x->pv_model) {
        x->pv_model = nullptr;
        object_detach_byptr(x, m);
    }
}

void pvUseModel(t_projectview *x, t_object *model)
{
    // Setting the current model again neither attaches twice nor rebuilds the tree, and null on
    // null also ends here.
    if (model == x->pv_model)
        return;
    pvForgetModel(x);
    if (model) {
        x->pv_model = model;
        // Attaching is what brings the model's "free" to pvNotify; the plain attach is the
        // fallback when registering and attaching in one call reports an error.
        if (object_attach_byptr_register(x, model, gensym("nobox")) != ZOV_ERR_NONE)
            object_attach_byptr(x, model);
    }
    // Called from pvNew there is no component yet, so only the pointer and the attachment change.
    if (ProjectViewComponent *c = pvComponent(x))
        c->regenerateTree();
}

/* An object atom, or an integer taken as an object's address only when it is the header of a
   live object; anything else is refused. */
t_zov_err pvSetModel(t_projectview *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    t_object *model = nullptr;
    if (atom_gettype(argv) == ATOM_OBJECT)
        model = static_cast<t_object *>(atom_getobj(argv));
    else if (atom_gettype(argv) == ATOM_LONG)
        model = reinterpret_cast<t_object *>(static_cast<t_ptr_int>(atom_getlong(argv)));
    else
        return ZOV_ERR_GENERIC;
    // The address is looked up among live objects before anything reads through it. An integer
    // such as 1 is refused with the old model kept, and 0 is refused too, so this setter cannot
    // clear the model.
    if (!model || !zov::live_object_contains(model))
        return ZOV_ERR_GENERIC;
    pvUseModel(x, model);
    return ZOV_ERR_NONE;
}

t_zov_err pvGetModel(t_projectview *x, t_object *, long *argc, t_atom **argv)
{
    if (atom_alloc(argc, argv, nullptr) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setobj(*argv, x->pv_model);
    return ZOV_ERR_NONE;
}

// Handles the death of the view or the model, then passes the rest to the box's own notify,
// including other messages from the model.
t_zov_err pvNotify(t_projectview *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    zov::toolkitboxes::forgetFreedView(&x->pv_view, sender, msg);
    // The null test matters because pv_model may itself be null, and a message without a sender
    // must not match it.
    if (sender && sender == x->pv_model && (msg == gensym("free") || msg == gensym("willfree"))) {
        x->pv_model = nullptr; /* going now: not detached from here */
        // A test model freed elsewhere is forgotten here as well, or pvFree would free it a second
        // time.
        if (sender == x->pv_fakedata)
            x->pv_fakedata = nullptr;
        // Rebuilt only after pv_model is null, so the tree asks nothing of the model that is
        // going.
        if (ProjectViewComponent *c = pvComponent(x))
            c->regenerateTree();
        return ZOV_ERR_NONE;
    }
    return jbox_notify(&x->pv_box, s, msg, sender, data);
}

void pvVis(t_projectview *x, t_object *view) { zov::toolkitboxes::attachToView(&x->pv_box.b_ob, &x->pv_view, view); }

void pvInvis(t_projectview *x, t_object *view)
{
    zov::toolkitboxes::detachFromView(&x->pv_box.b_ob, &x->pv_view, view);
}

void pvNewView(t_projectview *x, t_object *view)
{
    auto *c = new ProjectViewComponent(x, view);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // Having a parent is the sign that the view took the component. Without one it still belongs
    // to this function, which deletes it and leaves the box's fields as they were.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    // The safe pointer turns null by itself when the view deletes the component; pv_root is a
    // plain pointer and does not, so it is valid only while pv_component is.
    x->pv_component = c;
    x->pv_root = c->root();
}

// Nothing to release here, since the component belongs to the view and not to the box.
void pvNothing(t_projectview *, t_object *) {}

void pvSize(t_projectview *x, double height)
{
    // The height is shared by every project view, so a NaN or an infinity is dropped before it
    // reaches the shared setting.
    if (!std::isfinite(height))
        return;
    zov::projectwindows::setItemHeight(height);
    jbox_redraw(&x->pv_box);
}

void pvRefresh(t_projectview *x)
{
    if (ProjectViewComponent *c = pvComponent(x))
        c->regenerateTree();
    jbox_redraw(&x->pv_box);
}

t_symbol *pvGetName(t_projectview *x) { return x->pv_name; }

// Null is stored as the empty symbol, so "getname" does not return null.
void pvSetName(t_projectview *x, t_symbol *name) { x->pv_name = name ? name : gensym(""); }

// Reports the first selected row if it is an item. With no component, no selection or a category
// header selected, both outputs are left untouched, so the caller must preset them; either pointer
// may be null.
void pvGetSelection(t_projectview *x, void **reference, long *index)
{
    ProjectViewComponent *c = pvComponent(x);
    auto *item = c ? dynamic_cast<ProjectItem *>(c->tree().getSelectedItem(0)) : nullptr;
    if (!item)
        return;
    if (reference)
        *reference = item->reference();
    if (index)
        *index = item->index();
}

// Takes the pair pvGetSelection gives. The reference is only compared with those of the headers,
// not read through, so a stale one simply finds no match.
void pvRestoreSelection(t_projectview *x, void *reference, long index)
{
    ProjectViewComponent *c = pvComponent(x);
    if (!c || !reference || index < 0)
        return;
    ProjectCategoryHeaderItem *root = c->root();
    for (int h = 0; h < root->getNumSubItems(); ++h) {
        auto *header = dynamic_cast<ProjectCategoryHeaderItem *>(root->getSubItem(h));
        if (!header || header->reference() != reference)
            continue;
        // With three items, index 2 selects the last and index 3 selects nothing. Selecting also
        // deselects the other rows, and the search ends at the first matching header either way.
        if (index < header->getNumSubItems())
            header->getSubItem(static_cast<int>(index))->setSelected(true, true);
        return;
    }
}

void pvDeselect(t_projectview *x)
{
    if (ProjectViewComponent *c = pvComponent(x))
        c->tree().clearSelectedItems();
}

void *pvNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_projectview *>(zov::toolkitboxes::newWidgetBox(g_projectview, argc, argv, &d, 67));
    if (!x)
        return nullptr;
    x->pv_root = nullptr;
    // The box is not made by a C++ new expression, so the safe pointer is constructed in place;
    // this must come before pvUseModel, which reads it. pvFree runs the matching destructor.
    new (&x->pv_component) juce::Component::SafePointer<ProjectViewComponent>();
    x->pv_model = nullptr;
    x->pv_fakedata = nullptr;
    x->pv_dragrole = gensym("");
    x->pv_name = gensym("");
    x->pv_view = nullptr;
    pv_fakedata_initclass();
    t_atom owner;
    atom_setobj(&owner, x);
    x->pv_fakedata = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("pv_fakedata"), 1, &owner));
    pvUseModel(x, x->pv_fakedata);
    // Runs after the test model is in place, so a model given as an attribute replaces it through
    // pvSetModel; the test model stays owned by the box until pvFree.
    attr_dictionary_process(x, d);
    jbox_ready(&x->pv_box);
    return x;
}

void pvFree(t_projectview *x)
{
    // The component may outlive the box, so its way back is cut first, while the safe pointer can
    // still be read.
    if (ProjectViewComponent *c = pvComponent(x))
        c->box = nullptr;
    x->pv_component.~SafePointer();
    if (t_object *view = x->pv_view)
        zov::toolkitboxes::detachFromView(&x->pv_box.b_ob, &x->pv_view, view);
    // Detached before the test model is freed, so that freeing it does not notify a
    // half-dismantled box.
    pvForgetModel(x);
    // Freed even when another model has long replaced it, because the box still owns it.
    if (t_object *fake = x->pv_fakedata) {
        x->pv_fakedata = nullptr;
        object_free(fake);
    }
    jbox_free(&x->pv_box);
}

} // namespace

extern "C" void projectview_initclass(void)
{
    // Repeated calls do nothing once the class exists; after a failed creation the pointer is
    // still null and a later call tries again.
    if (g_projectview)
        return;
    pv_fakedata_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("projectview", zov::asMethod(&pvNew), zov::asMethod(&pvFree),
                                                   sizeof(t_projectview), 0);
    if (!c)
        return;
    // ATOM_NOTCALLABLE methods take raw C arguments and are reached from code only; "size",
    // "refresh" and "deselect" can also be sent as ordinary messages.
    class_addmethod(c, zov::asMethod(&pvNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvVis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvInvis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvNothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvSize), "size", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&pvRefresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&pvGetName), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvSetName), "setname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvGetSelection), "getselection", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvRestoreSelection), "restoreselection", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pvDeselect), "deselect", 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_projectview, pv_dragrole))));
    // Goes through accessors, unlike "dragrole", because writing the field directly would skip the
    // live check, the detach and attach, and the rebuild.
    class_addattr(c, attr_offset_new("model", gensym("object"), 0, zov::asMethod(&pvGetModel),
                                     zov::asMethod(&pvSetModel), static_cast<long>(offsetof(t_projectview, pv_model))));
    class_attr_addattr_parse(c, "model", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_projectview = c;
}
