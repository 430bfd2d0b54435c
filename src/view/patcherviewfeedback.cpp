/*
 * Lets messages to a patcher view drive its canvas: disabling it, drag feedback, offsets, and text
 * editing in a box. Which box is being edited is asked of the canvas at each call, so nothing here
 * keeps edit state. Two attributes report objects to the outside, the box in edit and the target
 * of a font change, and both build their answers through one helper. The handlers do nothing, or
 * answer empty, when the view has no canvas.
 */
#include "view/patcherviewfeedback.h"

#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchermonikers.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/overlays.h"
#include "view/tinge.h"

namespace zov::view {

namespace {

// Goes with the null setters passed for both attributes below: their values are worked out at each
// read.
constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

void disableUi(t_object *view, long disabled)
{
    if (PatcherComponent *c = canvasOf(view))
        c->setPatcherDisabled(disabled != 0);
}

// The patcher browser would shrink here too; there is no browser of a view yet.
void dragActive(t_object *view, long active)
{
    // The number goes through as it is, not reduced to yes or no as in disableUi.
    if (PatcherComponent *c = canvasOf(view))
        c->setDragAndDropActive(static_cast<int>(active));
}

void updateOffset(t_object *view, double x, double y)
{
    if (PatcherComponent *c = canvasOf(view))
        c->updateOffset(x, y);
}

// Only the first atom is read. It is resolved against the canvas's own patcher, and one that
// yields no box starts no edit.
void beginEditBoxMessage(t_object *view, t_symbol *, long argc, t_atom *argv)
{
    PatcherComponent *c = canvasOf(view);
    if (!c || argc < 1 || !argv)
        return;
    if (t_object *box = jpatcher_boxfromatom(reinterpret_cast<t_jpatcher *>(c->patcher), argv))
        c->beginEditBox(box, nullptr);
}

// Takes the box itself instead of an atom, and hands the text to the same canvas call that
// begineditbox makes without one.
void insertBoxText(t_object *view, t_object *box, char *text)
{
    if (PatcherComponent *c = canvasOf(view))
        c->beginEditBox(box, text);
}

/* Ends the edit; the box that was edited (made again when its text made a new object), else
   null. */
void *endEditBox(t_object *view, t_symbol *, long, t_atom *)
{
    PatcherComponent *c = canvasOf(view);
    BoxComponent *edited = c ? c->getCurrentEditBox() : nullptr;
    if (!edited)
        return nullptr;
    auto *patcher = reinterpret_cast<t_jpatcher *>(c->patcher);
    // Taken before the edit ends, because ending it can replace the box and leave the old pointer
    // useless. The moniker finds whichever box stands in its place.
    t_object *moniker = jpatcher_monikerforobject(patcher, edited->box);
    // Neither the edited component nor its box may be used after this call.
    c->endTextEditing();
    t_object *box = moniker ? jpatcher_objectformoniker(patcher, moniker) : nullptr;
    // The moniker belongs to this function, so it is freed once the box has been looked up.
    if (moniker)
        object_free(moniker);
    return box;
}

void setEditBoxHighlightedRegion(t_object *view, t_symbol *, long argc, t_atom *argv)
{
    PatcherComponent *c = canvasOf(view);
    BoxComponent *edited = c && argc >= 2 && argv ? c->getCurrentEditBox() : nullptr;
    if (!edited)
        return;
    const auto start = static_cast<int>(atom_getlong(argv)), end = static_cast<int>(atom_getlong(argv + 1));
    // The message gives start and end, the component wants start and length: 4 and 9 become 4 and
    // 5. Any negative end is passed on as a length of -1.
    edited->setTextHighlightedRegion(start, end < 0 ? -1 : end - start);
}

void setEditBoxCaretPosition(t_object *view, t_symbol *, long argc, t_atom *argv)
{
    PatcherComponent *c = canvasOf(view);
    if (BoxComponent *edited = c && argc >= 1 && argv ? c->getCurrentEditBox() : nullptr)
        edited->setTextCaretPosition(static_cast<int>(atom_getlong(argv)));
}

/* The help of the one selected box (the box opens it through the box layer's help seam). */
void viewHelp(t_object *view, t_symbol *, long, t_atom *)
{
    PatcherComponent *c = canvasOf(view);
    SelectedComponentSet *selected = c ? &c->getSelectedBoxes() : nullptr;
    // With no box or several selected, nothing is opened.
    if (selected && selected->getNumSelected() == 1)
        object_method_typed(selected->getSelectedItem(0)->getObject(), gensym("help"), 0, nullptr, nullptr);
}

/* n object atoms (n may be 0) in the attribute protocol's memory. */
t_zov_err answerObjects(long *ac, t_atom **av, const t_atom *objects, long n)
{
    char alloc = 0;
    // Room for at least one atom is requested even when n is 0; the count is set to n further
    // down, so an empty answer has memory but a count of 0.
    if (atom_alloc_array(n > 0 ? n : 1, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < n; ++i)
        (*av)[i] = objects[i];
    *ac = n;
    return ZOV_ERR_NONE;
}

t_zov_err getEditBox(t_object *view, t_object *, long *ac, t_atom **av)
{
    PatcherComponent *c = canvasOf(view);
    BoxComponent *edited = c ? c->getCurrentEditBox() : nullptr;
    t_atom a;
    if (edited)
        atom_setobj(&a, edited->box);
    // With no edit the atom is left unset, which is harmless because a count of 0 means it isn't
    // read.
    return answerObjects(ac, av, &a, edited ? 1 : 0);
}

/* Where a font change goes: the edited box, else the selected boxes, else the patcher. */
t_zov_err getFontTarget(t_object *view, t_object *, long *ac, t_atom **av)
{
    PatcherComponent *c = canvasOf(view);
    if (!c)
        return answerObjects(ac, av, nullptr, 0);
    if (BoxComponent *edited = c->getCurrentEditBox()) {
        t_atom a;
        atom_setobj(&a, edited->box);
        return answerObjects(ac, av, &a, 1);
    }
    long n = 0;
    // The array is this function's to free, which both paths below do; answerObjects has copied
    // the atoms by then.
    t_atom *atoms = c->getSelectedBoxes().getSelectedObjects(n);
    if (n > 0) {
        const t_zov_err err = answerObjects(ac, av, atoms, n);
        sysmem_freeptr(atoms);
        return err;
    }
    sysmem_freeptr(atoms);
    // Reached with no edit and no selection, so the patcher itself is the single answer.
    t_atom p;
    atom_setobj(&p, c->patcher);
    return answerObjects(ac, av, &p, 1);
}

} // namespace

void addFeedbackRows(t_class *c)
{
    class_addmethod(c, asMethod(&disableUi), "disableui", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragActive), "dragactive", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&updateOffset), "updateoffset", ATOM_NOTCALLABLE, 0);
    // Tinge and overlay rows are added from here too, so the class needs just this call for them.
    addTingeRows(c);
    addOverlayRows(c);
}

void addEditRows(t_class *c)
{
    // The variable-list handlers receive a symbol, a count and atoms; insertboxtext differs
    // because it takes a box pointer and a C string directly.
    class_addmethod(c, asMethod(&beginEditBoxMessage), "begineditbox", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&insertBoxText), "insertboxtext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&endEditBox), "endeditbox", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&setEditBoxHighlightedRegion), "seteditboxhighlightedregion", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&setEditBoxCaretPosition), "seteditboxcaretposition", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&viewHelp), "help", ATOM_VARLIST, 0);
    class_addattr(c, attribute_new("editbox", gensym("object"), kReadOnly, asMethod(&getEditBox), nullptr));
    class_addattr(c, attribute_new("fonttarget", gensym("object"), kReadOnly, asMethod(&getFontTarget), nullptr));
}

} // namespace zov::view
