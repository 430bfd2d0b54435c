/* Moving and sizing boxes in three phases: a begin records each box's start rectangle on its
   component and opens one transaction of the patcher's controller; every step sets the new
   rectangles through the controller from the total movement since the begin (so a step never
   accumulates rounding); the end forgets the records, closes the transaction and scrolls the
   result into view. Mouse drags, the sizing handles and the arrow keys drive the phases, and
   the whole gesture is one undo step. */
#include <cmath>
#include <cstdio>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "files/localizedlabels.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherviews.h"
#include "platform/x11minimised.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/boxdrag.h"
#include "view/gestureinput.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"

namespace zov::view {

namespace {

// These properties live on each box's component for the length of one gesture, and
// finishMoveOrSizeObjects removes all six. kStartFontSize is the exception in how it is set:
// recordBoxes leaves it out, and sizeOneBox adds it when a Shift drag first scales the font.
const juce::Identifier kStartX("start_x"), kStartY("start_y"), kStartWidth("start_width"),
    kStartHeight("start_height"), kSizingBox("sizing_box"), kStartFontSize("start_fontsize");

t_symbol *shownRect(const PatcherComponent *pc)
{
    return gensym(pc->getPresentation() ? "presentation_rect" : "patching_rect");
}

// A component without the stored properties gives a rectangle of zeros, because a missing property
// reads as an empty var, which converts to 0.
t_rect startRect(const BoxComponent *c)
{
    const juce::NamedValueSet &p = c->getProperties();
    return {p[kStartX], p[kStartY], p[kStartWidth], p[kStartHeight]};
}

/* Each box of the atoms, last to first, whose shown rectangle reads, with its start rectangle
   stored on its component. */
void recordBoxes(PatcherComponent *pc, long n, t_atom *argv)
{
    t_symbol *which = shownRect(pc);
    // Going backwards makes currentBoxes.front() the box of the last usable atom; moveBoxes
    // measures the cords' movement by that box.
    for (long i = n; i-- > 0;) {
        t_object *box = jpatcher_boxfromatom(reinterpret_cast<t_jpatcher *>(pc->patcher), argv + i);
        // A box with no component on this canvas is left out of the gesture, as is an atom that
        // holds no box.
        BoxComponent *c = box ? pc->boxComponentFromBox(box) : nullptr;
        t_rect r{};
        if (!c || jbox_get_rect_for_sym(box, which, &r) != ZOV_ERR_NONE)
            continue;
        juce::NamedValueSet &p = c->getProperties();
        p.set(kStartX, r.x);
        p.set(kStartY, r.y);
        p.set(kStartWidth, r.width);
        p.set(kStartHeight, r.height);
        p.set(kSizingBox, true);
        pc->currentBoxes.push_back(c);
    }
}

// The modes run clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3 right, 4
// bottom right, 5 bottom, 6 bottom left, 7 left. A corner satisfies two of these four tests, a
// side one, and a value such as 9 none, so it moves no edge.
bool sizesLeft(int m) { return m == 0 || m == 6 || m == 7; }
bool sizesRight(int m) { return m == 2 || m == 3 || m == 4; }
bool sizesTop(int m) { return m == 0 || m == 1 || m == 2; }
bool sizesBottom(int m) { return m == 4 || m == 5 || m == 6; }

bool hasFontSize(t_object *box) { return object_attr_get(box, gensym("fontsize")) != nullptr; }

/* One box of a sizing step: the new rectangle from its start and the edge deltas, constrained
   and checked by the box (twice at most: a box that enlarges itself moves the dragged edge,
   so the opposite edge stays), then set through the controller. */
void sizeOneBox(PatcherComponent *pc, BoxComponent *c, t_symbol *which, double left, double top, double right,
                double bottom, bool shift)
{
    auto *b = reinterpret_cast<t_jbox *>(c->box);
    const int m = pc->sizingMode;
    const bool growy = jbox_get_growy(c->box) != 0, growboth = jbox_get_growboth(c->box) != 0;
    const bool widthOnly = !growy && !growboth;
    const bool scalesFont = widthOnly && shift && hasFontSize(c->box);
    // Shift keeps the proportions of whatever box is sized; a box with growy but not growboth
    // keeps them without Shift as well.
    const bool constrain = shift || (growy && !growboth);
    t_rect start = startRect(c), r{};
    // Example in mode 0, start x 100 and width 50: left = 40 asks for a width of 10. If the box
    // insists on 30, dw is 20 and left becomes 20, so the second pass gives L = 120 and width 30,
    // and the right edge is still at 150.
    for (int pass = 0; pass < 2; ++pass) {
        double L = start.x + left, T = start.y + top, R = start.x + start.width + right,
               B = start.y + start.height + bottom;
        if (constrain)
            constrainAspectRatio(m, L, T, R, B, start);
        r = {L, T, R - L, B - T};
        // Font scaling leaves before the height is put back and before the box checks its size, so
        // the proportional rectangle goes to the controller as it is.
        if (scalesFont)
            break;
        // A box that grows only sideways keeps its start y and height, even where the aspect ratio
        // has just moved the top and bottom.
        if (widthOnly)
            r.y = start.y, r.height = start.height;
        // The check works on a copy, so an untouched size compares exactly equal below and ends
        // the loop without a tolerance.
        t_rect checked = r;
        // The flag is cleared before the box is asked to check its size, and it stays cleared
        // afterwards.
        b->b_state &= ~JBOX_STATE_SIZECHECKS_SUSPENDED;
        jbox_checksize(b, which, &checked);
        const double dw = checked.width - r.width, dh = checked.height - r.height;
        if (dw == 0 && dh == 0)
            break;
        // The correction goes to the edge under the mouse. A mode that drags neither left nor
        // right puts a width change on the right edge, and one that drags neither top nor bottom
        // puts a height change on the bottom.
        if (dw != 0)
            (sizesLeft(m) ? left : right) += sizesLeft(m) ? -dw : dw;
        if (dh != 0)
            (sizesTop(m) ? top : bottom) += sizesTop(m) ? -dh : dh;
    }
    t_object *const editor = pc->controller();
    t_atom a = {};
    atom_setobj(&a, c->box);
    // Zero means that no font size has been saved in this gesture. Once one is saved it stays
    // until the end, so pressing Shift a second time scales from the original size and does not
    // save a size that was already scaled.
    const double startFont = c->getProperties().getWithDefault(kStartFontSize, 0.0);
    long flags = 1;
    if (scalesFont) {
        flags = 3;
        // The attribute is saved and the size remembered before the first rectangle with flags 3
        // goes out, since after that the box may no longer have its original font size.
        if (startFont == 0) {
            const double size = jbox_get_fontsize(c->box);
            jpatchercontroller_saveattr(editor, 0, 1, &a, gensym("fontsize"));
            c->getProperties().set(kStartFontSize, size);
        }
    } else if (startFont > 0) {
        jbox_set_fontsize(c->box, startFont);  // Shift was let go during the drag
    }
    jpatchercontroller_setboxrect(editor, flags, &a, which, &r);
}

void openNamedTransaction(PatcherComponent *pc, const char *verb, long n)
{
    // With the English fallback, n = 1 gives "Move box" and n = 0 or 3 gives "Move boxes".
    const char *noun = n == 1 ? "box" : "boxes";
    const char *text = nullptr;
    if (localize_lookupstring(gensym("things"), gensym(noun), &text) != ZOV_ERR_NONE || !text)
        text = noun;
    char name[256];
    std::snprintf(name, sizeof name, "%s %s", verb, text);
    jpatchercontroller_begintransaction(pc->controller(), name);
    pc->transactionOpen = true;
}

/* The selected boxes as atoms, or none (count 0). */
t_atom *selectedAtoms(PatcherComponent *pc, long &count)
{
    count = 0;
    // The array belongs to the caller, which releases it with sysmem_freeptr.
    return pc->getSelectedBoxes().getSelectedObjects(count);
}

} // namespace

void constrainAspectRatio(int m, double &L, double &T, double &R, double &B, const t_rect &start)
{
    const double x = start.x, y = start.y, w = start.width, h = start.height;
    // The negated comparison also returns for a NaN width or height, which a plain <= 0 test would
    // let through.
    if (!(w > 0) || !(h > 0))
        return;  // no ratio to keep: dividing would save a rectangle of NaNs
    switch (m) {
    case 3:
    case 7: {
        // Example with a start of 100 by 50 and the right edge dragged to a width of 120: d = (120
        // * 50 / 100 - 50) / 2 = 5, so the top goes up 5, the bottom goes down 5 and the height is
        // 60.
        const double d = ((R - L) * h / w - h) / 2;
        T = y - d, B = y + h + d;
        return;
    }
    case 1:
    case 5: {
        const double d = ((B - T) * w / h - w) / 2;
        L = x - d, R = x + w + d;
        return;
    }
    case 0:
        // The test compares relative growth without dividing: width drives when (x - L) / w is at
        // least (y - T) / h. Example with a start of 100 by 50 at 0, 0, L = -20 and T = -5: 20 *
        // 50 - 5 * 100 = 500, so width drives and T = 50 - 50 * 120 / 100 = -10. The corner
        // opposite the mouse stays in place.
        if ((x - L) * h + (T - y) * w >= 0)
            T = B - h * (R - L) / w;
        else
            L = R - w * (B - T) / h;
        return;
    case 2:
        // Here T - y - h is minus the new height and R - x is the new width, so whole sizes are
        // compared instead of growth. The outcome is the same, and as in the other corners a tie
        // lets the width drive.
        if ((T - y - h) * w + (R - x) * h >= 0)
            T = B - h * (R - L) / w;
        else
            R = L + w * (B - T) / h;
        return;
    case 4:
        if ((B - y) * w + (x - R) * h <= 0)
            B = T + h * (R - L) / w;
        else
            R = L + w * (B - T) / h;
        return;
    case 6:
        if ((B - y - h) * w - (x - L) * h <= 0)
            B = T + h * (R - L) / w;
        else
            L = R - w * (B - T) / h;
        return;
    default:
        return;
    }
}

t_zov_err PatcherComponent::getCurrentBoxes(long *count, t_atom **argv)
{
    // With *count at 0 this allocates an array that the caller frees with sysmem_freeptr, and
    // writes *count. Otherwise *count is the capacity of the caller's own array, and a capacity
    // below the number of boxes is refused before anything is written.
    const long n = static_cast<long>(currentBoxes.size());
    if (!count || !argv || (*count != 0 && *count < n))
        return ZOV_ERR_GENERIC;
    if (*count == 0) {
        *argv = n ? reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n) * sizeof(t_atom))) : nullptr;
        if (n && !*argv)
            return ZOV_ERR_OUT_OF_MEM;
        *count = n;
    }
    // A component deleted during the gesture keeps its place in the array as an atom with a null
    // object, so the count still matches currentBoxes.
    for (long i = 0; i < n; ++i)
        atom_setobj(*argv + i, currentBoxes[static_cast<size_t>(i)] ? currentBoxes[static_cast<size_t>(i)]->box : nullptr);
    return ZOV_ERR_NONE;
}

void PatcherComponent::beginSizeSelectedBoxes(bool interactive, int mode)
{
    long n = 0;
    // With nothing selected no gesture begins and no transaction opens. The atoms can be freed
    // straight after the begin because only components and their start rectangles are kept.
    if (t_atom *atoms = selectedAtoms(this, n)) {
        beginSizeBoxes(n, atoms, interactive, mode);
        sysmem_freeptr(atoms);
    }
}

void PatcherComponent::beginSizeBoxes(long n, t_atom *argv, bool interactive, int mode)
{
    // Ending the running gesture first removes its records and closes its transaction, so the new
    // gesture gets its own undo step.
    if (sizingBoxes)
        endSizeBoxes();
    // If a transaction is already open the gesture joins it, and finishMoveOrSizeObjects closes it
    // at the end.
    if (!transactionOpen) {
        jpatchercontroller_begintransaction_localized(controller(),
                                                      gensym(n < 2 ? "sizebox" : "sizeboxes"));
        transactionOpen = true;
    }
    recordBoxes(this, n, argv);
    sizingBoxes = true;
    sizingMode = mode;
    // This stays set through all the steps; finishMoveOrSizeObjects clears it just before it
    // updates the bounds or scrolls.
    boundsUpdateSuspended = true;
    tellListeners(&PatcherComponentListener::sizeBoxBegin, interactive);
}

void PatcherComponent::sizeBoxes(double dx, double dy)
{
    if (!sizingBoxes)
        return;
    const int m = sizingMode;
    const double left = sizesLeft(m) ? dx : 0, right = sizesRight(m) ? dx : 0;
    const double top = sizesTop(m) ? dy : 0, bottom = sizesBottom(m) ? dy : 0;
    const bool shift = shiftHeld(gestureModifiers());
    t_symbol *which = shownRect(this);
    // Setting a rectangle or telling listeners can run code that deletes this canvas, so self is
    // tested again before each further use of a member. The loop also reads the list's size afresh
    // on each turn.
    juce::Component::SafePointer<PatcherComponent> self(this);
    for (size_t i = 0; self && i < currentBoxes.size(); ++i) {
        BoxComponent *c = currentBoxes[i].getComponent();
        // A box that refuses to grow is still recorded and stays in currentBoxes, but its
        // rectangle is not touched.
        if (c && !jbox_get_nogrow(c->box))
            sizeOneBox(this, c, which, left, top, right, bottom, shift);
    }
    if (self)
        tellListeners(&PatcherComponentListener::sizedBox);
    if (self)
        updateDragoverFeedback(false);
}

void PatcherComponent::endSizeBoxes()
{
    if (sizingBoxes) {
        juce::Component::SafePointer<PatcherComponent> self(this);
        // Listeners hear of the end while sizingBoxes, sizingMode and the start rectangles are
        // still in place; these are reset only afterwards.
        tellListeners(&PatcherComponentListener::sizeBoxEnd);
        if (!self)
            return;
        sizingBoxes = false;
        // 9 is outside 0 to 7, so no edge counts as dragged.
        sizingMode = 9;
    }
    updateDragoverFeedback(true);
    finishMoveOrSizeObjects();
}

void PatcherComponent::beginMoveSelectedBoxes(bool interactive)
{
    long n = 0;
    if (t_atom *atoms = selectedAtoms(this, n)) {
        beginMoveBoxes(n, atoms, str_tr("Move"), interactive);
        sysmem_freeptr(atoms);
    }
}

void PatcherComponent::beginMoveBoxes(long n, t_atom *argv, const char *verb, bool interactive)
{
    // Unlike beginSizeBoxes, this does not go on to start the new gesture: the atoms passed in are
    // not recorded, and moveBoxes does nothing until another begin.
    if (movingBoxes) {
        endMoveBoxes();  // a second begin ends the running move
        return;
    }
    if (!transactionOpen)
        openNamedTransaction(this, verb ? verb : "Move", n);
    recordBoxes(this, n, argv);
    movingBoxes = true;
    // moveBoxes hands this flag to the controller with the cords and clears it at the end of the
    // step, so the controller can tell the first step of a move from later ones.
    firstMoveStep = true;
    tellListeners(&PatcherComponentListener::moveBoxBegin, interactive);
    if (view)
        object_notify(view, gensym("startmoveboxes"), nullptr);
    boundsUpdateSuspended = true;
}

void PatcherComponent::moveBoxes(double dx, double dy)
{
    if (!movingBoxes || currentBoxes.empty())
        return;
    // Each box and cord moved asks whether the window is minimised: once for the step.
    zov::platform::x11::HeldMinimisedAnswers heldShowing;
    // Normally just the rectangle of the shown mode moves; boxes duplicated by the drag have both
    // their patching and presentation rectangles placed.
    const bool patchingToo = duplicatedByDrag || !getPresentation();
    const bool presentationToo = duplicatedByDrag || getPresentation();
    if (shiftHeld(gestureModifiers())) {
        // The axis locks until the mouse goes 10 units sideways.
        const double ax = std::trunc(std::fabs(dx)), ay = std::trunc(std::fabs(dy));
        // Example: dx = 4.7 and dy = 25 give ax = 4 and ay = 25, so dx becomes 0 and the move is
        // vertical; at dx = 12 both are kept. A tie such as 5 and 5 counts as horizontal and
        // clears dy.
        if (ay > ax) {
            if (ax < 10)
                dx = 0;
        } else if (ay < 10) {
            dy = 0;
        }
    }
    t_object *const editor = controller();
    t_symbol *patching = gensym("patching_rect"), *presentation = gensym("presentation_rect");
    // This is where the first box stands before the step, not at the start of the gesture, because
    // the cords are moved by the difference of each step.
    t_rect reference{};
    BoxComponent *first = currentBoxes.front().getComponent();
    if (patchingToo && first)
        jbox_get_rect_for_sym(first->box, patching, &reference);
    juce::Component::SafePointer<PatcherComponent> self(this);
    for (size_t i = 0; self && i < currentBoxes.size(); ++i) {
        BoxComponent *c = currentBoxes[i].getComponent();
        if (!c)
            continue;
        const t_rect start = startRect(c);
        t_atom a = {};
        atom_setobj(&a, c->box);
        for (t_symbol *which : {patching, presentation}) {
            if ((which == patching && !patchingToo) || (which == presentation && !presentationToo))
                continue;
            t_rect r{};
            // The current rectangle is read for its width and height; its position is replaced by
            // the start plus the total movement.
            jbox_get_rect_for_sym(c->box, which, &r);
            r.x = start.x + dx;
            r.y = start.y + dy;
            jpatchercontroller_setboxrect(editor, 1, &a, which, &r);
        }
    }
    if (!self)
        return;
    tellListeners(&PatcherComponentListener::movedBox);
    if (!self)
        return;
    if (patchingToo && first && currentBoxes.front().getComponent() == first) {
        // The cords follow where the first box actually landed, not the requested dx and dy.
        // Example: a box from x 100 that lands at 130 and then at 145 moves the cords by 30 and
        // then by 15.
        t_rect now{};
        jbox_get_rect_for_sym(first->box, patching, &now);
        long n = 0, lineCount = 0;
        t_atom *boxes = nullptr, *lines = nullptr;
        if (getCurrentBoxes(&n, &boxes) == ZOV_ERR_NONE &&
            jpatcher_getfullyconnectedlines(reinterpret_cast<t_jpatcher *>(patcher), n, boxes, &lineCount, &lines) ==
                0 &&
            lineCount > 0)
            jpatchercontroller_movelines(editor, firstMoveStep, lineCount, lines, now.x - reference.x,
                                         now.y - reference.y);
        sysmem_freeptr(boxes);
        sysmem_freeptr(lines);
    }
    firstMoveStep = false;
    updateDragoverFeedback(false);
}

void PatcherComponent::endMoveBoxes()
{
    if (movingBoxes) {
        juce::Component::SafePointer<PatcherComponent> self(this);
        tellListeners(&PatcherComponentListener::moveBoxEnd);
        if (!self)
            return;
    }
    movingBoxes = false;
    if (view)
        object_notify(view, gensym("endmoveboxes"), nullptr);
    updateDragoverFeedback(true);
    finishMoveOrSizeObjects();
}

void PatcherComponent::finishMoveOrSizeObjects()
{
    t_rect span{};
    long n = 0;
    t_atom *boxes = nullptr;
    // This is remembered now because the list is emptied before the bounds are dealt with. The
    // span too must be measured while the list is still full.
    const bool any = !currentBoxes.empty();
    if (any && getCurrentBoxes(&n, &boxes) == ZOV_ERR_NONE)
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, n, boxes, &span);
    sysmem_freeptr(boxes);
    for (size_t i = currentBoxes.size(); i-- > 0;) {
        if (BoxComponent *c = currentBoxes[i].getComponent()) {
            juce::NamedValueSet &p = c->getProperties();
            for (const juce::Identifier &id : {kSizingBox, kStartX, kStartY, kStartWidth, kStartHeight, kStartFontSize})
                p.remove(id);
            c->repaint();
        }
    }
    currentBoxes.clear();
    if (transactionOpen) {
        // The flag goes down before the controller is called, so code that runs while the
        // transaction closes does not take it for an open one.
        transactionOpen = false;
        jpatchercontroller_endtransaction(controller());
    }
    boundsUpdateSuspended = false;
    if (!any)
        return;
    const t_rect v = visibleCanvasRect();
    // The comparisons are strict, so a span that merely touches the visible edge does not meet it:
    // a span starting at x 500 beside a view that ends at 500 is scrolled to.
    const bool meets = span.x < v.x + v.width && v.x < span.x + span.width && span.y < v.y + v.height &&
                       v.y < span.y + span.height;
    if (meets)
        doUpdateBounds();
    else
        scrollViewportToShow(&span, true);
}

void PatcherComponent::getEffectiveSnapSettings(bool &toGrid, bool &toObjects)
{
    // Without a view both settings are off, so holding Command then turns object snapping on. With
    // grid snapping on and object snapping off, Command turns both off.
    toGrid = view && object_attr_getchar(view, gensym("gridsnap")) != 0;
    toObjects = view && object_attr_getchar(view, gensym("snaptoobjects")) != 0;
    if (!commandHeld(gestureModifiers()))
        return;
    // Command inverts snapping: object snapping where nothing snaps, none where anything does.
    if (!toGrid && !toObjects)
        toObjects = true;
    else
        toGrid = toObjects = false;
}

} // namespace zov::view
