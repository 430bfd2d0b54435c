/*
 * Gives the view class its window-side messages and attributes. addWindowRows registers the
 * handlers; each message then reaches a handler that looks up the view's owner, window, frame,
 * canvas or patcher at that moment and falls back to a neutral answer when the one it needs is
 * absent. In the save protocol and for the window rectangle an owner is asked first, so it can
 * replace the patcher's own behaviour. Tabs are resolved through the window's "assoc" view, which
 * the sidebar, the tab lookup and the undo history share. Nothing is remembered here between
 * calls.
 */
#include "view/patcherviewwindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "files/fileformats.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "box/boxaccessors.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherwindows.h"
#include "patcher/controllerseam.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewatoms.h"
#include "view/viewframe.h"

namespace {

using zov::view::PatcherComponent;

using zov::sym;

t_object *ownerOf(t_object *view) { return object_attr_getobj(view, sym("owner")); }

t_object *windowOf(t_object *view)
{
    // "getholder" answers through the pointer, so the null set here is what a view without a
    // window returns.
    t_object *w = nullptr;
    object_method(view, sym("getholder"), &w);
    return w;
}

/* The owner's rectangle method answering nonzero ends the operation. */
bool ownerTakes(t_object *view, const char *message, t_rect *r)
{
    t_object *owner = ownerOf(view);
    if (!owner)
        return false;
    // The lookup comes first so that an owner without the method counts as not taking the
    // operation. The method gets the owner, then the view, then the rectangle, which it may fill
    // or read.
    method m = zgetfn(owner, sym(message));
    return m && m(owner, view, r) != nullptr;
}

t_zov_err getWindowRectAttr(t_object *view, t_object *, long *ac, t_atom **av)
{
    // The rectangle starts at zero and the getter's error is not passed on, so a view without any
    // content answers 0 0 0 0.
    t_rect r{};
    patcherview_getwindowrect(view, &r);
    return zov::view::answerRect(ac, av, r);
}

t_zov_err setWindowRectAttr(t_object *view, t_object *, long argc, t_atom *argv)
{
    // The list is checked before rectFromAtoms reads it, so a refused list leaves the window where
    // it was.
    if (!zov::view::finiteAll(argc, argv, 4))
        return ZOV_ERR_GENERIC;
    t_rect r = zov::view::rectFromAtoms(argv);
    patcherview_setwindowrect(view, &r);
    return ZOV_ERR_NONE;
}

using zov::view::frameOf;

/* Rows that reach the frame: without one they leave their answers as they found them. The
   frame's answer is also the return value, which is how the patcher layer asks for it. */
zov::view::ViewFrame *frameOrAssociatedFrame(t_object *view)
{
    if (zov::view::ViewFrame *f = frameOf(view))
        return f;
    // A view with no frame of its own borrows the one of the view its window is associated with.
    // The view itself is skipped there, as its frame was already looked for above.
    if (t_object *w = windowOf(view))
        if (t_object *assoc = object_attr_getobj(w, sym("assoc")); assoc && assoc != view)
            return frameOf(assoc);
    return nullptr;
}

juce::Component *getFrameComponent(t_object *view, juce::Component **out)
{
    zov::view::ViewFrame *f = frameOrAssociatedFrame(view);
    // With no frame, null is written through the pointer as well as returned, so both ways of
    // asking agree.
    juce::Component *frame = f ? &f->frameComponent() : nullptr;
    if (out)
        *out = frame;
    return frame;
}

t_atom_long getWindowDrawerWidth(t_object *view, t_atom_long *out)
{
    zov::view::ViewFrame *f = frameOf(view);
    // Looks only at the view's own frame, not at the associated view's, and answers 0 without one.
    const t_atom_long width = f ? f->getDrawerWidth() : 0;
    if (out)
        *out = width;
    return width;
}

/* What a popover or a guide points at: the item's place on the screen and the side its bar is
   on (0 bottom, 1 top, 2 left, 3 right). Without a frame or such an item the rectangle is empty
   and the bar left as it was. */
void toolbarItemScreenBoundsAndBar(t_object *view, t_symbol *command, t_rect *r, long *bar)
{
    // A null rectangle ends the call before the bar is touched; callers that want only the bar
    // must still pass a rectangle.
    if (!r)
        return;
    *r = {};
    zov::view::ViewFrame *f = frameOrAssociatedFrame(view);
    int position = 0;
    const juce::Component *item = f && command ? f->toolbarItemFor(command, position) : nullptr;
    if (!item)
        return;
    const juce::Rectangle<int> b = item->getScreenBounds();
    *r = {static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
          static_cast<double>(b.getHeight())};
    if (bar)
        *bar = position;
}

/* The same rectangle in the view's canvas units, its corners each taken through the canvas. */
void toolbarItemCanvasBoundsAndBar(t_object *view, t_symbol *command, t_rect *r, long *bar)
{
    toolbarItemScreenBoundsAndBar(view, command, r, bar);
    // An empty rectangle is how the screen version reports that it found no item, so there is
    // nothing to convert.
    if (!r || r->width <= 0 || r->height <= 0)
        return;
    const PatcherComponent *c = zov::view::canvasOf(view);
    // The bar may already have been written by this point; only the rectangle is emptied when
    // there is no canvas to convert with.
    if (!c) {
        *r = {};
        return;
    }
    // Both corners are converted and the size is taken from their difference, so it follows the
    // canvas's scale. An item at 100, 50 of size 24 by 24 sends (100, 50) and (124, 74); if they
    // come back as (40, 10) and (52, 22), the result is 12 by 12.
    double left = 0, top = 0, right = 0, bottom = 0;
    c->screenToCanvas(static_cast<int>(std::lround(r->x)), static_cast<int>(std::lround(r->y)), left, top);
    c->screenToCanvas(static_cast<int>(std::lround(r->x + r->width)), static_cast<int>(std::lround(r->y + r->height)),
                      right, bottom);
    *r = {left, top, right - left, bottom - top};
}

void toolbarItemScreenBounds(t_object *view, t_symbol *command, t_rect *r)
{
    toolbarItemScreenBoundsAndBar(view, command, r, nullptr);
}

void toolbarItemCanvasBounds(t_object *view, t_symbol *command, t_rect *r)
{
    toolbarItemCanvasBoundsAndBar(view, command, r, nullptr);
}

void nothingToDo(t_object *) {}

void addClickScreen(t_object *view, t_object *target, long left, long top, long right, long bottom)
{
    if (zov::view::ViewFrame *f = frameOf(view))
        f->addClickScreen(target, left, top, right, bottom);
}

void removeClickScreen(t_object *view)
{
    if (zov::view::ViewFrame *f = frameOf(view))
        f->removeClickScreen();
}

void invalidateToolbar(t_object *view)
{
    if (zov::view::ViewFrame *f = frameOf(view))
        f->invalidateToolbar();
}

void refreshToolbars(t_object *view)
{
    // A frame whose view has "toolbarvisible" off is not told; invalidateToolbar makes no such
    // check.
    if (zov::view::ViewFrame *f = frameOf(view); f && object_attr_getchar(view, sym("toolbarvisible")))
        f->toolbarChanged();
}

/* "opendrawerwithpatcherview": the view given (else the drawer's active one) goes into the
   drawer; without either, the controller picks its default tab, which comes back here. */
void openDrawerWithView(t_object *view, t_object *target)
{
    zov::view::ViewFrame *f = frameOf(view);
    if (!f)
        return;
    t_object *controller = object_attr_getobj(view, sym("drawercontroller"));
    // The view now in the drawer serves twice: as the default when no view is given, and as the
    // one to hide when another replaces it.
    t_object *current = controller ? object_attr_getobj(controller, sym("activeview")) : nullptr;
    if (!target)
        target = current;
    if (!target) {
        if (!controller)
            return;
        // A help patcher opens the controller's reference instead of its default tab. Either way
        // this call stops here, and the drawer opens only when the controller sends a view back.
        if (object_attr_getchar(patcherview_get_patcher(view), sym("ishelpfile")))
            object_method(controller, sym("reference"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
        else
            object_method(controller, sym("clicked"), object_method(controller, sym("defaulttab")));
        return;
    }
    // The outgoing view is deactivated and hidden before the new one is shown. When the target is
    // already the active view this is skipped, so it is not hidden just to be shown again.
    if (current && current != target && patcherview_isvisible(current)) {
        object_method(current, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
        object_method(current, sym("invis"));
    }
    object_method(target, sym("makevisible"));
    // The component is asked for after "makevisible" and stays null if the target does not answer;
    // openDrawer is then called with null.
    juce::Component *content = nullptr;
    object_method(target, sym("getcomponent"), &content);
    f->openDrawer(content);
    // Recorded once the drawer has its content, so the next call finds this view as the one to
    // replace. The notification follows, and its listeners already see the new active view.
    if (controller)
        object_attr_setobj(controller, sym("activeview"), target);
    object_notify(view, sym("patcherdraweropen"), nullptr);
}

void deactivateDrawerView(t_object *view)
{
    t_object *controller = object_attr_getobj(view, sym("drawercontroller"));
    if (!controller)
        return;
    t_object *active = object_attr_getobj(controller, sym("activeview"));
    // "activeview" is left set although the view is hidden, so opening the drawer later without
    // naming a view brings the same one back.
    if (active && patcherview_isvisible(active)) {
        object_method(active, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
        object_method(active, sym("invis"));
    }
}

/* Window rows: forwarded to the window when there is one, else their neutral answer. */

void *forwardToWindow(t_object *view, const char *message)
{
    t_object *w = windowOf(view);
    return w ? object_method(w, sym(message)) : nullptr;
}

t_atom_long wclose(t_object *view)
{
    t_object *w = windowOf(view);
    if (!w)
        return 0;
    // A view that is not the window's associated one, such as another tab's, must not close the
    // whole window, so it answers 0. A window without an associated view may be closed by any of
    // its views.
    t_object *assoc = object_attr_getobj(w, sym("assoc"));
    if (assoc && assoc != view)
        return 0;
    return reinterpret_cast<t_atom_long>(object_method(w, sym("close")));
}

t_atom_long forbidClose(t_object *view)
{
    t_object *p = patcherview_get_patcher(view);
    // While the patcher has two or more views, closing this one leaves it another, so the patcher
    // is not asked. With one view left its own answer decides.
    if (!p || object_attr_getlong(p, sym("numviews")) >= 2)
        return 0;
    return jpatcher_forbidclose(reinterpret_cast<t_jpatcher *>(p));
}

t_atom_long refcountOverride(t_object *view)
{
    t_object *p = patcherview_get_patcher(view);
    // Nonzero only for a patcher that is an edited abstraction and has a negative vol; the tests
    // run in this order so that no field is read from a missing patcher.
    return p && object_attr_getchar(p, sym("editedabstraction")) && reinterpret_cast<t_jpatcher *>(p)->vol < 0;
}

void moveIfOffDisplay(t_object *view) { forwardToWindow(view, "moveifoffdisplay"); }

t_atom_long topmost(t_object *view, t_object *o, t_atom_long flag)
{
    t_object *w = windowOf(view);
    // Without a window the caller's flag comes back unchanged, as if the request had been met.
    return w ? reinterpret_cast<t_atom_long>(object_method(w, sym("topmost"), o, reinterpret_cast<void *>(flag)))
             : flag;
}

void *saveWindow(t_object *view, void *binbuf, t_symbol *s)
{
    t_object *w = windowOf(view);
    // Without a window the symbol passed in is handed back; extension does the same with its count
    // when there is no patcher.
    return w ? object_method(w, sym("savewindow"), binbuf, s) : s;
}

t_atom_long extension(t_object *view, char *text, t_atom_long n)
{
    t_object *p = patcherview_get_patcher(view);
    return p ? reinterpret_cast<t_atom_long>(object_method(p, sym("extension"), text, reinterpret_cast<void *>(n)))
             : n;
}

void *getSysWind(t_object *view) { return forwardToWindow(view, "getsyswind"); }

void nativeWindow(t_object *view, void **out)
{
    if (!out)
        return;
    *out = nullptr;
    t_object *w = windowOf(view);
    // The window's own handle is preferred. The canvas's peer is used when the window is absent,
    // lacks the method or answers null, so the result stays null only when neither can give one.
    if (w && zgetfn(w, sym("getsyswind")))
        *out = object_method(w, sym("getsyswind"));
    if (!*out)
        if (PatcherComponent *c = zov::view::canvasOf(view); c && c->getPeer())
            *out = c->getPeer()->getNativeHandle();
}

t_atom_long ownerDrawsResizer(t_object *view)
{
    t_object *owner = ownerOf(view);
    return owner && zgetfn(owner, sym("drawsresizer"))
               ? reinterpret_cast<t_atom_long>(object_method(owner, sym("drawsresizer")))
               : 0;
}

void selectView(t_object *view)
{
    if (PatcherComponent *c = zov::view::canvasOf(view))
        c->grabKeyboardFocus();
}

t_atom_long hasFocus(t_object *view)
{
    PatcherComponent *c = zov::view::canvasOf(view);
    // The true argument counts a focused child too, such as an editor placed inside the canvas.
    return c && (c->hasKeyboardFocus(true));
}

void tellBoxes(t_object *view, t_symbol *message)
{
    t_object *p = patcherview_get_patcher(view);
    // The next box is read after the message has returned, so a handler must not free or unlink
    // the box it is called for.
    for (t_object *b = p ? jpatcher_get_firstobject(p) : nullptr; b; b = jbox_get_nextobject(b))
        object_method(b, message, view);
}

void recreateVis(t_object *view) { tellBoxes(view, sym("recreate_vis")); }
void recreateInvis(t_object *view) { tellBoxes(view, sym("recreate_invis")); }

void *subpatcher(t_object *view, t_atom_long index, void *)
{
    // A view has one patcher, at index 0. Any other index answers null, which ends a caller's loop
    // that counts up from 0.
    return index == 0 ? patcherview_get_patcher(view) : nullptr;
}

void setChildComponent(t_object *view, juce::Component *child)
{
    // JUCE's addAndMakeVisible does not take ownership, so whoever made the child must also delete
    // it.
    if (PatcherComponent *c = zov::view::canvasOf(view); c && child)
        c->addAndMakeVisible(child);
}

/* The view the window shows first (its "assoc"), else this one. */
t_object *rootPatcherView(t_object *view, t_object **out)
{
    t_object *w = windowOf(view);
    t_object *assoc = w ? object_attr_getobj(w, sym("assoc")) : nullptr;
    // The two answers differ: the pointer receives the view itself when there is no associated
    // view, while the return value is then null. Callers that need a usable view read the pointer.
    if (out)
        *out = assoc ? assoc : view;
    return assoc;
}

/* Window > Sidebar: the window's drawer opens as "opendrawerwithpatcherview" without a view
   does (a menu command names no view; a tab's view reaches its window's frame). A view shown
   for an owner (the console's) has no sidebar: its drawer would show the console again. */
void openSidebar(t_object *view)
{
    t_object *root = view;
    rootPatcherView(view, &root);
    if (!ownerOf(root))
        openDrawerWithView(root, nullptr);
}

/* The view of the root view's current tab, else this view. */
void currentTabPatcherView(t_object *view, t_object **out)
{
    t_object *root = nullptr;
    rootPatcherView(view, &root);
    t_object *tab = nullptr;
    // The tab is asked of the root view's frame, not this view's, since the root's frame is the
    // one holding the tabs.
    if (zov::view::ViewFrame *f = frameOf(root))
        tab = f->currentTabView();
    if (out)
        *out = tab ? tab : view;
}

void updateLookAndFeel(t_object *view)
{
    if (t_object *owner = ownerOf(view))
        object_method(owner, sym("updatelookandfeel"));
}

/* The save protocol of the window: the owner answers when it can, else the patcher's type. */

t_jpatcher *patcherOf(t_object *view) { return reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view)); }

t_atom_long getTypeList(t_object *view, long *count, uint32_t **types)
{
    t_object *owner = ownerOf(view);
    // The owner's answer is used before the pointers are checked, so an owner with this method has
    // to cope with null ones itself.
    if (owner && zgetfn(owner, sym("gettypelist")))
        return reinterpret_cast<t_atom_long>(object_method(owner, sym("gettypelist"), count, types));
    if (!count || !types)
        return -1;
    *types = reinterpret_cast<uint32_t *>(sysmem_newptr(sizeof(uint32_t)));
    // The count is written only once the list exists. The one-entry list comes from sysmem_newptr
    // and is not kept here, so it is the caller's to free.
    if (!*types)
        return -1;
    **types = patcherOf(view) ? jpatcher_filetype(patcherOf(view)) : 0;
    *count = 1;
    return 0;
}

void getDefType(t_object *view, uint32_t *type)
{
    t_object *owner = ownerOf(view);
    if (owner && zgetfn(owner, sym("getdeftype")))
        object_method(owner, sym("getdeftype"), type);
    else if (type && patcherOf(view))
        *type = jpatcher_filetype(patcherOf(view));
}

/* Suffixes are short; the caller's buffer is expected to hold at least this many bytes. */
constexpr std::size_t kSuffixBytes = 16;

void getDefExt(t_object *view, char *ext)
{
    t_object *owner = ownerOf(view);
    if (owner && zgetfn(owner, sym("getdefext"))) {
        object_method(owner, sym("getdefext"), ext);
        return;
    }
    if (!ext)
        return;
    t_symbol *suffix = nullptr;
    if (patcherOf(view))
        fileformat_typetofirstsuffix(jpatcher_filetype(patcherOf(view)), &suffix);
    // At most 15 characters and the terminator are written; a longer suffix is cut. The fallback
    // ".zovpat" needs 8 bytes.
    std::snprintf(ext, kSuffixBytes, "%s", suffix && suffix != sym("") ? suffix->s_name : ".zovpat");
}

t_atom_long rawSave(t_object *view, t_atom_long *done)
{
    t_object *owner = ownerOf(view);
    if (!owner || !zgetfn(owner, sym("rawsave")))
        return -1;
    // Preset to 1 before the owner runs, so an owner that does not write the flag leaves it at 1.
    // When no owner can answer, the flag is untouched and the result is -1.
    if (done)
        *done = 1;
    return reinterpret_cast<t_atom_long>(object_method(owner, sym("rawsave"), done));
}

/* "saveto" (name, folder, flag): the patcher writes itself (flag 1: into the file of
   "savefilepath", the nearest up the tree); a failure keeps the window open and dirty. */
t_atom_long saveTo(t_object *view, const char *name, t_atom_long path, t_atom_long flag)
{
    // An owner that writes its own document (the console's text) saves in place of the patcher.
    t_object *owner = ownerOf(view);
    // The owner gets the name and folder but not the flag, and its result is returned as it is,
    // without the dirty update below.
    if (owner && zgetfn(owner, sym("saveto")))
        return reinterpret_cast<t_atom_long>(object_method(owner, sym("saveto"), name, path));
    t_jpatcher *p = patcherOf(view);
    if (!p || !name)
        return -1;
    // Any error becomes -1 and returns before the dirty state is refreshed, which is what keeps
    // the modified mark.
    if (jpatcher_saveto(p, view, name, static_cast<short>(path), static_cast<long>(flag)) != ZOV_ERR_NONE)
        return -1;
    jpatcher_updatedirty(p); // the windows drop their modified mark
    return 0;
}

t_object *controllerOf(t_object *view)
{
    t_object *p = patcherview_get_patcher(view);
    return p ? jpatcher_get_controller(p) : nullptr;
}

t_atom_long askController(t_object *view, const char *message)
{
    t_object *c = controllerOf(view);
    // Having no controller reads as 0, the same as "no", so the "can" questions need no separate
    // check for one.
    return c ? reinterpret_cast<t_atom_long>(object_method(c, sym(message))) : 0;
}

/* "undo" and "redo": one step of the patcher's history, when there is one to take. A text
   being edited is entered first, so that its typing is the step undone. A box a double click
   made for that typing goes with it: left behind it would be an empty box nobody finished.
   Redo brings back the box, then its text. */
t_atom_long undo(t_object *view)
{
    zov::view::PatcherComponent *c = zov::view::canvasOf(view);
    t_atom_long madeAt = 0;
    // Must be asked before the editing ends, because afterwards the canvas has no edited box to
    // report on. madeAt receives the history number at which the box was made.
    const bool halfMade = c && c->editingBoxMadeForTyping(madeAt);
    if (c)
        c->endTextEditing();
    view = zov::view::historyView(view, "canundo");
    if (!askController(view, "canundo"))
        return 0;
    const t_atom_long answer = askController(view, "undo");
    // After the first step the history's top number is compared with madeAt. If the box was made
    // at 12 and its typing became 13, undoing the typing leaves 12 on top, so a second undo
    // removes the box. Any other number means something else is on top, and it is left alone.
    if (halfMade && askController(view, "topserialnumber") == madeAt && askController(view, "canundo"))
        return askController(view, "undo");
    return answer;
}

t_atom_long redo(t_object *view)
{
    if (zov::view::PatcherComponent *c = zov::view::canvasOf(view))
        c->endTextEditing();
    // The history is chosen after the editing has ended, so text just entered counts when deciding
    // whether there is a step to take.
    view = zov::view::historyView(view, "canredo");
    return askController(view, "canredo") ? askController(view, "redo") : 0;
}

/* The patcher's file attributes, which a window reads of its owner. */
t_zov_err patcherSymbol(t_object *view, t_object *attr, long *ac, t_atom **av)
{
    t_object *p = patcherview_get_patcher(view);
    // One getter serves several attributes: the attribute's own name tells which one to read from
    // the patcher.
    auto *name = static_cast<t_symbol *>(object_method(attr, sym("getname")));
    if (!p || !name)
        return ZOV_ERR_GENERIC;
    return object_attr_getvalueof(p, name, ac, av);
}

/* Clearing "dirty" marks the patcher saved as it stands (a "Don't Save" before a close). */
t_zov_err setDirty(t_object *view, t_object *, long argc, t_atom *argv)
{
    t_jpatcher *p = patcherOf(view);
    if (!p || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Only 0 has an effect; any other number is accepted and ignored. The controller's current top
    // serial number becomes the saved one, or 0 without a controller, and the dirty state is then
    // worked out afresh.
    if (atom_getlong(argv) == 0) {
        t_object *c = controllerOf(view);
        zov::patcher::setSavedSerial(p, c ? reinterpret_cast<t_atom_long>(object_method(c, sym("topserialnumber"))) : 0);
        jpatcher_updatedirty(p);
    }
    return ZOV_ERR_NONE;
}

/* The frame when there is one, else the canvas. */
juce::Component *windowContent(t_object *view)
{
    if (zov::view::ViewFrame *f = frameOf(view))
        return &f->frameComponent();
    return zov::view::canvasOf(view);
}

// No argument types are registered, so a handler's signature has to match what its callers pass
// through object_method.
void addWindowMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

namespace zov::view {

t_object *historyView(t_object *view, const char *can)
{
    if (askController(view, can))
        return view;
    t_object *root = view;
    rootPatcherView(view, &root);
    // The root is asked only when it is another view, and the fallback is the original view, so
    // the caller always gets one it can go on with.
    return root != view && askController(root, can) ? root : view;
}

t_atom_long drawerWidthBeside(const t_rect &w)
{
    const double right = w.x + w.width;
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(
        {nearestPixel(right), nearestPixel(w.y)});
    if (!display)
        return 0;
    const double space = display->totalArea.getRight() - (right + 40.0);
    // Truncated towards zero: on a display ending at 1920, a window at 100 of width 800 gives 1920
    // - (900 + 40) = 980. A window whose right edge is at 1900 gives -20, so callers must expect a
    // negative result. The finite test guards the cast to an integer.
    return std::isfinite(space) ? static_cast<t_atom_long>(std::trunc(space)) : 0;
}

method dirtySetter() { return asMethod(&setDirty); }

void addWindowRows(t_class *c)
{
    class_addattr(c, attr_offset_array_new("windowrect", sym("float64"), 4, 0, asMethod(&getWindowRectAttr),
                                           asMethod(&setWindowRectAttr), 0, 0));
    addWindowMessage(c, asMethod(&getFrameComponent), "getframecomponent");
    addWindowMessage(c, asMethod(&getWindowDrawerWidth), "getdrawerwidth");
    addWindowMessage(c, asMethod(&toolbarItemScreenBoundsAndBar), "gettoolbaritemscreenboundsandbar");
    addWindowMessage(c, asMethod(&toolbarItemCanvasBoundsAndBar), "gettoolbaritemcanvasboundsandbar");
    addWindowMessage(c, asMethod(&toolbarItemScreenBounds), "gettoolbaritemscreenbounds");
    addWindowMessage(c, asMethod(&toolbarItemCanvasBounds), "gettoolbaritemcanvasbounds");
    // These names are accepted and do nothing, so a sender finds a method for them.
    for (const char *name : {"updatevisibletoolbarcommands", "atbclick", "toolbarclick"})
        addWindowMessage(c, asMethod(&nothingToDo), name);
    addWindowMessage(c, asMethod(&invalidateToolbar), "invalidatetoolbar");
    addWindowMessage(c, asMethod(&refreshToolbars), "refreshtoolbars");
    addWindowMessage(c, asMethod(&removeClickScreen), "removeclickscreen");
    addWindowMessage(c, asMethod(&addClickScreen), "addclickscreen");
    addWindowMessage(c, asMethod(&openDrawerWithView), "opendrawerwithpatcherview");
    addWindowMessage(c, asMethod(&deactivateDrawerView), "deactivatedrawerview");
    addWindowMessage(c, asMethod(&openSidebar), "sidebar");
    addWindowMessage(c, asMethod(&wclose), "wclose");
    addWindowMessage(c, asMethod(&forbidClose), "forbidclose");
    addWindowMessage(c, asMethod(&refcountOverride), "refcountoverride");
    addWindowMessage(c, asMethod(&moveIfOffDisplay), "moveifoffdisplay");
    addWindowMessage(c, asMethod(&topmost), "topmost");
    addWindowMessage(c, asMethod(&saveWindow), "savewindow");
    addWindowMessage(c, asMethod(&extension), "extension");
    addWindowMessage(c, asMethod(&getSysWind), "getsyswind");
    addWindowMessage(c, asMethod(&nativeWindow), "nativewindow");
    addWindowMessage(c, asMethod(&ownerDrawsResizer), "ownerdrawsresizer");
    addWindowMessage(c, asMethod(&selectView), "select");
    addWindowMessage(c, asMethod(&hasFocus), "hasfocus");
    addWindowMessage(c, asMethod(&recreateVis), "recreate_vis");
    addWindowMessage(c, asMethod(&recreateInvis), "recreate_invis");
    addWindowMessage(c, asMethod(&subpatcher), "subpatcher");
    addWindowMessage(c, asMethod(&setChildComponent), "setchildcomponent");
    addWindowMessage(c, asMethod(&rootPatcherView), "rootpatcherview");
    addWindowMessage(c, asMethod(&currentTabPatcherView), "currenttabpatcherview");
    addWindowMessage(c, asMethod(&updateLookAndFeel), "updatelookandfeel");
    addWindowMessage(c, asMethod(&getTypeList), "gettypelist");
    addWindowMessage(c, asMethod(&getDefType), "getdeftype");
    addWindowMessage(c, asMethod(&getDefExt), "getdefext");
    addWindowMessage(c, asMethod(&rawSave), "rawsave");
    addWindowMessage(c, asMethod(&saveTo), "saveto");
    addWindowMessage(c, asMethod(&undo), "undo");
    addWindowMessage(c, asMethod(&redo), "redo");
    // Read-only attributes: there is no setter, and both opaque flags are given.
    for (const char *name : {"filepath", "filename", "savefilepath", "name"})
        class_addattr(c, attribute_new(name, sym("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                       asMethod(&patcherSymbol), nullptr));
    for (const char *name : {"saveboxprototype", "listprototypes", "listboxprototype", "applyboxprototype",
                             "listboxcontextitems", "boxcontextitems"})
        addWindowMessage(c, asMethod(&nothingToDo), name);
}

} // namespace zov::view

extern "C" {

t_zov_err patcherview_getwindowrect(t_object *view, t_rect *r)
{
    juce::Component *canvas = windowContent(view);
    if (!canvas || !r)
        return ZOV_ERR_GENERIC;
    if (ownerTakes(view, "getwindowrect", r))
        return ZOV_ERR_NONE;
    // The peer's bounds are used when the content is on the desktop; otherwise its own place on
    // the screen stands in.
    const juce::Rectangle<int> b = canvas->getPeer() ? canvas->getPeer()->getBounds() : canvas->getScreenBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return ZOV_ERR_NONE;
}

t_zov_err patcherview_setwindowrect(t_object *view, t_rect *r)
{
    juce::Component *canvas = windowContent(view);
    if (!canvas || !r)
        return ZOV_ERR_GENERIC;
    if (ownerTakes(view, "setwindowrect", r))
        return ZOV_ERR_NONE;
    using zov::view::nearestPixel;
    // The content's peer is moved directly when it exists, and false keeps it out of full screen.
    // Without a peer the rectangle goes unrounded to the window object, if there is one.
    if (juce::ComponentPeer *peer = canvas->getPeer()) {
        peer->setBounds({nearestPixel(r->x), nearestPixel(r->y), nearestPixel(r->width), nearestPixel(r->height)},
                        false);
    } else if (t_object *window = windowOf(view)) {
        object_method(window, sym("setrect"), r);
    }
    return ZOV_ERR_NONE;
}

} // extern "C"
