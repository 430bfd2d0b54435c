/* The controller's box messages: rectangles (set, move, fit, line up, align, distribute),
   z-order, making, replacing and removing boxes, and typing into a box. */
#include <algorithm>
#include <cmath>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "box/boxzorder.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "editing/controllerinternal.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/patcherrecord.h"

using namespace zov::editing;

namespace {

using zov::sym;

// Integers are accepted beside floats, so a distance may be typed as 10 or 10.0.
bool isNumber(const t_atom *a) { return atom_gettype(a) == ATOM_FLOAT || atom_gettype(a) == ATOM_LONG; }

} // namespace

namespace zov::editing {

/* A leading integer of a message's atoms, taken off them; fallback when there is none. */
long takeLeadingLong(long &argc, t_atom *&argv, long fallback)
{
    // Works on the caller's argc and argv. From "0 box box" it returns 0 and leaves two atoms;
    // from "box box" it returns the fallback and leaves both. A float is not taken.
    if (argc < 1 || atom_gettype(argv) != ATOM_LONG)
        return fallback;
    const long value = static_cast<long>(atom_getlong(argv));
    ++argv;
    --argc;
    return value;
}

t_rect rectOf(t_object *box, t_symbol *kind)
{
    // Zeroed first, so a kind of rectangle the box does not fill in reads as an empty one at the
    // origin.
    t_rect r = {0, 0, 0, 0};
    jbox_get_rect_for_sym(box, kind, &r);
    return r;
}

// Sends the rectangle with flag 1, so the change records its own undo. Callers moving several
// boxes open a transaction around the calls.
void setRect(t_jpatchercontroller *x, t_object *box, t_symbol *kind, t_rect r)
{
    t_atom a = zov::objectAtom(box);
    jpatchercontroller_setboxrect(&x->ob, 1, &a, kind, &r);
}

// Keeps the order of the list, which distributeMessage relies on after sorting and the z-order
// code for its saves.
std::vector<t_atom> atomsOf(const std::vector<t_object *> &objects)
{
    std::vector<t_atom> v;
    for (t_object *o : objects)
        v.push_back(zov::objectAtom(o));
    return v;
}

/* The box's rectangle of a kind with its span: the union over the boxes. */
t_rect spanOf(const std::vector<t_object *> &boxes, t_symbol *kind)
{
    // Starting from infinities lets the first box set all four edges. Boxes at x 10, width 20 and
    // x 50, width 30 give left 10, right 80 and so a width of 70.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (t_object *b : boxes) {
        const t_rect r = rectOf(b, kind);
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    // Without this test an empty list would return infinite numbers.
    if (boxes.empty())
        return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

} // namespace zov::editing

namespace {

// Layout: kind, flags, box, x, y, width, height. Flag 1 saves the old rectangle in a transaction
// opened here; flag 2 scales the font size along with the box. Without flag 1 the new rectangle is
// still recorded if a transaction is already open, as in a drag whose start has saved the old one.
long setboxrectMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // A drag sends this for every box at every step.
    static t_symbol *const setboxrect = sym("setboxrect");
    static t_symbol *const boxtextinfo = sym("boxtextinfo");
    if (argc < 7 || !argv)
        return -1;
    t_symbol *kind = atom_getsym(argv);
    const long flags = static_cast<long>(atom_getlong(argv + 1));
    t_object *box = jpatcher_boxfromatom(x->patcher, argv + 2);
    // Undo needs the rectangle from before the change, so it is saved here, ahead of the setter at
    // the end.
    const bool began = !replaying(x) && (flags & 1);
    if (began) {
        beginLocalized(x, setboxrect);
        if (box)
            saveRectsInto(x, x->open, 0, kind, &box, 1);
    }
    long result = -1;
    if (box) {
        object_deleteattr(box, boxtextinfo);
        t_rect r = {atom_getfloat(argv + 3), atom_getfloat(argv + 4), atom_getfloat(argv + 5), atom_getfloat(argv + 6)};
        const std::string key = rectKey(kind, box);
        // The key joins kind and box. A new redo entry is made only when coalesceRect could not
        // use one already in the open command, so a long drag does not add an entry for each step.
        if (!replaying(x) && x->open && !coalesceRect(x->open, 1, key, flags, r)) {
            t_atom *v = newAtoms(7, argv);
            if (v) {
                // The log gets a moniker rather than the box itself, since the box may have been
                // removed and made again by the time of redo. The four coordinates are stored as
                // floats even if they came as integers.
                v[2] = monikerAtom(x, box);
                for (int i = 3; i < 7; ++i)
                    v[i] = zov::floatAtom(atom_getfloat(argv + i));
                record(x, 1, setboxrect, 7, v, key);
            }
        }
        result = (flags & 2) ? jbox_setrect_scalefontsize(reinterpret_cast<t_jbox *>(box), kind, &r)
                             : jbox_set_rect_for_sym(box, kind, &r);
    }
    // Reached also when the box was not found, so a transaction opened above is closed on that
    // path too.
    if (began)
        endTransaction(x);
    return result;
}

// Layout: kind, dx, dy, boxes. Only the form is checked here; the patcher does the moving, and no
// transaction is opened at this level.
long moveboxesMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 4 || atom_gettype(argv) != ATOM_SYMBOL || !isNumber(argv + 1) || !isNumber(argv + 2))
        return -1;
    return jpatcher_moveboxes(x->patcher, sym("moveboxes"), argc, argv);
}

// The first atom is either a view or the symbol of a rectangle kind, and the boxes follow. A view
// decides the kind by whether it is in presentation mode.
long fixwidthMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2)
        return -1;
    t_object *view = atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    t_symbol *kind = atom_getsym(argv);
    if (view) {
        kind = object_attr_getlong(view, sym("presentation")) ? sym("presentation_rect") : sym("patching_rect");
    }
    std::vector<t_object *> boxes = boxesOf(x, argc - 1, argv + 1);
    const bool rec = !replaying(x);
    if (rec) {
        // The boxes work out their widths themselves, so the result is not known in advance:
        // rectangles are saved once before and once after the loop.
        jpatchercontroller_begintransaction_command(&x->ob, sym("fixwidth"));
        saveRectsInto(x, x->open, 0, kind, boxes);
    }
    for (t_object *box : boxes) {
        // Boxes without a "bfixwidth" method have no width to fit and are left alone.
        if (!zgetfn(box, sym("bfixwidth")))
            continue;
        t_atom a = view ? zov::objectAtom(view) : zov::symbolAtom(sym("patching_rect"));
        object_method_typed(box, sym("bfixwidth"), 1, &a, nullptr);
        // Without a view to choose between them, a box that is also in the presentation has both
        // of its rectangles fitted.
        if (!view && reinterpret_cast<t_jbox *>(box)->b_presentation) {
            t_atom p = zov::symbolAtom(sym("presentation_rect"));
            object_method_typed(box, sym("bfixwidth"), 1, &p, nullptr);
        }
    }
    if (rec) {
        saveRectsInto(x, x->open, 1, kind, boxes);
        endTransaction(x);
    }
    return 0;
}

// Lines boxes up in a row or a column, whichever they already resemble. Origins (10,10), (100,14)
// and (200,8) spread 190 across and 6 down, so they form a row, and all take y 10 from the
// leftmost box.
long alignboxesMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 3)
        return -1;
    t_symbol *kind = atom_getsym(argv);
    std::vector<t_object *> boxes = boxesOf(x, argc - 1, argv + 1);
    if (boxes.size() < 2)
        return -1;
    double minx = HUGE_VAL, maxx = -HUGE_VAL, miny = HUGE_VAL, maxy = -HUGE_VAL;
    for (t_object *b : boxes) {
        const t_rect r = rectOf(b, kind);
        minx = std::min(minx, r.x);
        maxx = std::max(maxx, r.x);
        miny = std::min(miny, r.y);
        maxy = std::max(maxy, r.y);
    }
    // An equal spread counts as a column, because the comparison is strict.
    const bool horizontal = maxx - minx > maxy - miny;
    t_object *anchor = nullptr;
    // Comparing floating-point numbers for equality works here, as the minimum is a copy of one of
    // the values being read again. Among equals the first box in the list becomes the anchor.
    for (t_object *b : boxes)
        if ((horizontal ? rectOf(b, kind).x : rectOf(b, kind).y) == (horizontal ? minx : miny)) {
            anchor = b;
            break;
        }
    const t_rect a = rectOf(anchor, kind);
    jpatchercontroller_begintransaction_command(&x->ob, sym("lineup"));
    for (t_object *b : boxes) {
        t_rect r = rectOf(b, kind);
        // Only the coordinate across the line changes; the spacing along it stays.
        if (horizontal)
            r.y = a.y;
        else
            r.x = a.x;
        setRect(x, b, kind, r);
    }
    endTransaction(x);
    return 0;
}

// Layout: kind, which edge or centre, boxes. Aligning needs something to align with, hence at
// least two boxes.
long alignSpecificMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 4)
        return -1;
    t_symbol *kind = atom_getsym(argv), *how = atom_getsym(argv + 1);
    std::vector<t_object *> boxes = boxesOf(x, argc - 2, argv + 2);
    if (boxes.size() < 2)
        return -1;
    // The common bounds are measured before any box moves, so each box is placed against the same
    // edges and their order does not matter.
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (t_object *b : boxes) {
        const t_rect r = rectOf(b, kind);
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.width);
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    jpatchercontroller_begintransaction_submenu_command(&x->ob, sym("alignmenu"), how);
    for (t_object *b : boxes) {
        t_rect r = rectOf(b, kind);
        if (how == sym("align_left"))
            r.x = left;
        else if (how == sym("align_center"))
            r.x = (left + right) / 2 - r.width / 2;
        else if (how == sym("align_right"))
            r.x = right - r.width;
        else if (how == sym("align_top"))
            r.y = top;
        else if (how == sym("align_middle"))
            r.y = (top + bottom) / 2 - r.height / 2;
        else if (how == sym("align_bottom"))
            r.y = bottom - r.height;
        setRect(x, b, kind, r);
    }
    endTransaction(x);
    return 0;
}

// Evens out the gaps between three or more boxes. At x 0, 30 and 90 with widths 10, 20 and 10, the
// extent is 100 and the sizes add up to 40, so the gap is 60 / 2 = 30 and the boxes go to 0, 40
// and 90.
long distributeMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 5)
        return -1;
    t_symbol *kind = atom_getsym(argv), *direction = atom_getsym(argv + 1);
    const bool horizontal = direction == sym("distribute_horizontally");
    if (!horizontal && direction != sym("distribute_vertically"))
        return -1;
    std::vector<t_atom> atoms = atomsOf(boxesOf(x, argc - 2, argv + 2));
    const long n = static_cast<long>(atoms.size());
    if (n < 3)
        return -1;
    // Sorted in place by position, because the loop below lays the boxes out one after another in
    // this order.
    if (horizontal)
        jpatcher_sortboxes_byxpos_sym(x->patcher, kind, 1, n, atoms.data());
    else
        jpatcher_sortboxes_byypos_sym(x->patcher, kind, 1, n, atoms.data());
    double low = HUGE_VAL, high = -HUGE_VAL, sizes = 0;
    for (const t_atom &a : atoms) {
        const t_rect r = rectOf(static_cast<t_object *>(atom_getobj(&a)), kind);
        const double pos = horizontal ? r.x : r.y, size = horizontal ? r.width : r.height;
        low = std::min(low, pos);
        high = std::max(high, pos + size);
        sizes += size;
    }
    // n is at least 3, so the divisor is at least 2. When the boxes are wider together than their
    // extent, the gap is held at 0 and they are put edge to edge: three of width 50 at 0, 20 and
    // 40 end at 0, 50 and 100.
    const double gap = std::max(0.0, (high - low - sizes) / static_cast<double>(n - 1));
    jpatchercontroller_begintransaction_submenu_command(&x->ob, sym("distributemenu"), direction);
    const t_rect first = rectOf(static_cast<t_object *>(atom_getobj(&atoms[0])), kind);
    // The first box is the fixed point and is not moved, so the loop starts with the second.
    double at = (horizontal ? first.x + first.width : first.y + first.height) + gap;
    for (long i = 1; i < n; ++i) {
        auto *b = static_cast<t_object *>(atom_getobj(&atoms[static_cast<size_t>(i)]));
        t_rect r = rectOf(b, kind);
        (horizontal ? r.x : r.y) = at;
        at += (horizontal ? r.width : r.height) + gap;
        setRect(x, b, kind, r);
    }
    endTransaction(x);
    return 0;
}

/* Restores an order of the box list. Pairs from a damaged log may contradict each other and
   never settle: at most one pass more than there are pairs. */
long setzorderMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // The atoms are pairs: a box, and the one that should come directly after it.
    if (argc % 2 != 0)
        return -1;
    const long pairs = argc / 2;
    // Several passes are needed because moving one box can break a pair already settled. With
    // pairs A-B and B-C and the list C A B, the first pass gives B C A, the second A B C, and the
    // third finds nothing to change: three passes for two pairs.
    for (long pass = 0; pass <= pairs; ++pass) {
        bool changed = false;
        for (long i = 0; i + 1 < argc; i += 2) {
            t_object *box = jpatcher_boxfromatom(x->patcher, argv + i);
            if (!box)
                continue;
            t_object *following = atom_gettype(argv + i + 1) == ATOM_SYMBOL && atom_getsym(argv + i + 1) == sym("")
                                      ? nullptr
                                      : jpatcher_boxfromatom(x->patcher, argv + i + 1);
            // Starts as null so that a box at the end of the list compares equal to a missing
            // follower.
            void *next = nullptr;
            linklist_next(x->patcher->boxes, box, &next);
            // Skips pairs already in order, and a box paired with itself, which could not be put
            // before itself.
            if (next == following || box == following)
                continue;
            jbox_orderbefore(reinterpret_cast<t_jbox *>(box), reinterpret_cast<t_jbox *>(following));
            changed = true;
        }
        // A pass without a change means that each pair that could be resolved is in order.
        if (!changed)
            break;
    }
    return 0;
}

// The undo command goes by a different name than the message for four of the six; "includebg" and
// "excludebg" pass through unchanged.
t_symbol *zorderCommand(t_symbol *s)
{
    if (s == sym("bringtofront"))
        return sym("bfront");
    if (s == sym("sendtoback"))
        return sym("back");
    if (s == sym("bringforward"))
        return sym("forward");
    if (s == sym("sendbackward"))
        return sym("backward");
    return s;
}

// Serves all six z-order messages: s is at once the patcher's method, the redo message and the
// source of the command name.
long zorderMessage(t_jpatchercontroller *x, t_symbol *s, long argc, t_atom *argv)
{
    // The patcher alone does the work on replay, and its atoms may be monikers from the log.
    if (replaying(x))
        return sendPatcher(x, s->s_name, argc, argv);
    std::vector<t_object *> boxes = boxesOf(x, argc, argv);
    std::vector<t_atom> boxAtoms = atomsOf(boxes);
    jpatchercontroller_begintransaction_command(&x->ob, zorderCommand(s));
    // The old order must be saved before the patcher changes it. Redo needs no saved order, since
    // it sends the same message again.
    jpatchercontroller_savezorders(&x->ob, 0, static_cast<long>(boxAtoms.size()), boxAtoms.data());
    std::vector<t_atom> monikers;
    // Two parallel lists of the same boxes: live objects for the calls made now, monikers for the
    // log.
    for (t_object *b : boxes)
        monikers.push_back(monikerAtom(x, b));
    if (t_atom *v = newAtoms(static_cast<long>(monikers.size()), monikers.data()))
        record(x, 1, s, static_cast<long>(monikers.size()), v);
    // These two also change the "background" attribute, which restoring the order alone would not
    // bring back. Only the undo side is saved, as redo repeats the message.
    if (s == sym("includebg") || s == sym("excludebg"))
        jpatchercontroller_saveattr(&x->ob, 0, static_cast<long>(boxAtoms.size()), boxAtoms.data(), sym("background"));
    const long result = sendPatcher(x, s->s_name, static_cast<long>(boxAtoms.size()), boxAtoms.data());
    endTransaction(x);
    return result;
}

long removeobjectsMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // The optional leading integer says whether a replay should save the boxes again before they
    // go; it defaults to 1. Undo of a replacement sends 0.
    const long refresh = takeLeadingLong(argc, argv, 1);
    std::vector<t_object *> boxes = boxesOf(x, argc, argv);
    // Tested after the integer is taken off, so a message holding nothing else is refused.
    if (argc < 1 || boxes.empty())
        return -1;
    const std::string name = localized(sym(boxes.size() == 1 ? "removeobject" : "removeobjects"));
    // All boxes are checked before any is touched, so one that is on the message stack stops the
    // whole removal instead of leaving it half done. A box without an object of its own is checked
    // by itself.
    for (t_object *box : boxes) {
        t_object *o = jbox_get_object(box);
        if (msg_stack_contains_object(o ? o : box)) {
            object_error(o ? o : box, "%s: object in use by debugger", name.c_str());
            return 0;
        }
    }
    std::vector<t_atom> boxAtoms = atomsOf(boxes);
    const long n = static_cast<long>(boxAtoms.size());
    const bool rec = !replaying(x);
    if (rec) {
        beginNamed(x, name);
        // Redo is the removal, undo the making of the boxes again, so the boxes must be written
        // out while they still exist. If that fails the transaction is closed and nothing is
        // removed.
        jpatchercontroller_saveboxremoval(&x->ob, 1, n, boxAtoms.data());
        const long err = saveBoxesInto(x, x->open, 0, 16, boxes, true, false);
        if (err) {
            endTransaction(x);
            return err;
        }
    } else if (refresh) {
        // Keep the replayed command's records of these boxes at their latest state.
        t_undoable_command *current = undomanager_currentcommand(x->manager);
        // The state goes to the side that will make the boxes again: while undoing, that is redo
        // (1); while redoing, it is undo (0).
        saveBoxesInto(x, current, undomanager_insideundo(x->manager) ? 1 : 0, 0, boxes, false, true);
    }
    sendPatcher(x, "remove", n, boxAtoms.data());
    if (rec)
        endTransaction(x);
    return 0;
}

// Goes through the C function, so moves made while placing new boxes are handled like any other
// move.
void moveAll(t_jpatchercontroller *x, std::vector<t_atom> &boxes, t_symbol *kind, double dx, double dy)
{
    jpatchercontroller_moveboxes(&x->ob, static_cast<long>(boxes.size()), boxes.data(), kind, dx, dy);
}

long newobjectsMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1)
        return -1;
    // The first atom is the place of the flags even if it is not an integer; it then counts as 0
    // and the dictionaries still start at atom 1.
    const long flags = atom_gettype(argv) == ATOM_LONG ? static_cast<long>(atom_getlong(argv)) : 0;
    const long dicts = argc - 1;
    // The selection has to be taken before anything is made, because the new boxes may become the
    // selection themselves. It is dropped again once they are processed.
    if (flags & 1024)
        takeViewSelection(x, x->view);
    const bool began = !replaying(x);
    if (began)
        beginLocalized(x, sym(dicts == 1 ? "insertobject" : "insertobjects"));
    // From here the patcher logs what it makes. jpatchercontroller_processnewobjects reads that
    // log, so it has to run before the log is ended.
    jpatcher_beginlognewobjects(x->patcher);
    for (long i = 1; i < argc; ++i) {
        // Anything that is not a dictionary object is skipped; the others are still made.
        if (atom_gettype(argv + i) != ATOM_OBJECT || !atom_getobj(argv + i) ||
            object_classname(atom_getobj(argv + i)) != sym("dictionary"))
            continue;
        t_atom rv;
        object_method_typed(x->patcher, sym("newobject"), 1, argv + i, &rv);
    }
    jpatchercontroller_processnewobjects(&x->ob, x->view, flags);
    dropViewSelection(x);
    // jpatchercontroller_createobject sets keepnewobjects to read the log after this returns, and
    // ends it itself.
    if (!x->keepnewobjects)
        jpatcher_endlognewobjects(x->patcher);
    if (began)
        endTransaction(x);
    return 0;
}

/* "replace" [flags] dictionary boxes: each box is replaced by the dictionary's box, which keeps
   its id, name, place and cords. The caller's transaction names the step (no transaction of its
   own): undo removes the new boxes by their ids and makes the old ones again with their cords;
   redo replaces them again. */
long replaceMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    const long flags = takeLeadingLong(argc, argv, 0);
    if (argc < 2 || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv) ||
        object_classname(atom_getobj(argv)) != sym("dictionary"))
        return -1;
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    std::vector<t_object *> boxes = boxesOf(x, argc - 1, argv + 1);
    if (boxes.empty())
        return -1;
    // Without an open transaction the replacement is carried out but not recorded.
    if (!replaying(x) && x->open) {
        // The dictionary is cloned because the log entry has to outlive the caller's copy.
        std::vector<t_atom> redo{zov::longAtom(flags), zov::objectAtom(dictionary_clone(d))};
        // The leading 0 switches off the refresh in removeobjectsMessage: redo replaces the boxes
        // again and has no use for a saved state of the new ones.
        std::vector<t_atom> removal{zov::longAtom(0)};
        for (t_object *box : boxes) {
            redo.push_back(monikerAtom(x, box));
            removal.push_back(monikerAtom(x, box));
        }
        record(x, 1, sym("replace"), static_cast<long>(redo.size()), newAtoms(static_cast<long>(redo.size()), redo.data()));
        // The undo list grows at its front: the old boxes first, so that their removal leads.
        saveBoxesInto(x, x->open, 0, flags, boxes, true, false);
        record(x, 0, sym("removeobjects"), static_cast<long>(removal.size()),
               newAtoms(static_cast<long>(removal.size()), removal.data()));
    }
    std::vector<t_atom> args{zov::objectAtom(d)};
    for (t_object *box : boxes)
        args.push_back(zov::objectAtom(box));
    jpatcher_beginlognewobjects(x->patcher);
    const long result = sendPatcher(x, "replace", static_cast<long>(args.size()), args.data());
    // Bit 512 keeps processnewobjects from recording, as both directions are already recorded
    // above. It is added rather than combined, so flags must come without it: 512 + 512 would turn
    // into 1024, a different flag.
    jpatchercontroller_processnewobjects(&x->ob, x->view, flags + 512);
    jpatcher_endlognewobjects(x->patcher);
    return result;
}

// Layout: box, whether to fit the width, and optionally the text. Finishing an edit may change the
// box in place or put a new box in its stead, and the log of new objects tells the two apart.
long entertextMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *box = argc >= 2 ? jpatcher_boxfromatom(x->patcher, argv) : nullptr;
    if (!box)
        return -1;
    const bool rec = !replaying(x);
    if (rec)
        jpatcher_beginlognewobjects(x->patcher);
    // Taken before the edit, since the box pointer may be dead afterwards. The moniker finds
    // whichever box has the id then.
    t_object *moniker = jpatcher_monikerforobject(x->patcher, box);
    if (argc >= 3) {
        // Text may come as a symbol or as a string object. With anything else it stays null and
        // the box enters what it already holds.
        const char *text = nullptr;
        if (atom_gettype(argv + 2) == ATOM_SYMBOL)
            text = atom_getsym(argv + 2)->s_name;
        else if (t_string *s = zov::data::stringInAtom(argv + 2))
            text = string_getptr(s);
        if (text)
            object_method(box, sym("settext"), text);
    }
    object_method(box, sym("enter"));
    // Looked up again rather than reused; null means no box is left under that id, and the steps
    // below are skipped.
    box = jpatcher_objectformoniker(x->patcher, moniker);
    if (box && atom_getlong(argv + 1)) {
        t_atom a[2] = {zov::symbolAtom(sym("patching_rect")), zov::objectAtom(box)};
        if (x->view)
            a[0] = zov::objectAtom(x->view);
        fixwidthMessage(x, sym("fixwidth"), 2, a);
    }
    // A replay needs no records, but the moniker is still owned here and has to be freed.
    if (!rec) {
        object_free(moniker);
        return 0;
    }
    // Joins a transaction that is already open, so a caller can make the typing part of a larger
    // step.
    const bool began = !x->open;
    if (began)
        beginLocalized(x, sym("typing"));
    t_atom monikerArg = zov::objectAtom(moniker);
    if (box && jpatcher_getnewobjectssize(x->patcher) > 0) {
        // Replaced by a new box with the same id: undo removes it and re-creates the old one.
        jpatchercontroller_saveboxremoval(&x->ob, 1, 1, &monikerArg);
        // Redo first removes the old box, then makes the new one. The old box cannot be read any
        // more, so its undo comes from the copy in savebox, which
        // jpatchercontroller_beginentertext took before the edit.
        saveBoxesInto(x, x->open, 1, 16, {box}, true, false);
        if (x->savebox)
            undoable_command_append_command_undo_invocations(x->open, x->savebox);
        // Added after the saved box because the undo list grows at its front: undo then removes
        // the new box before making the old one.
        jpatchercontroller_saveboxremoval(&x->ob, 0, 1, &monikerArg);
    } else if (box) {
        // The same box is still there, so its text and both rectangles are enough. The new state
        // is read now; the old one comes from savetext.
        saveTextInto(x, x->open, 1, box);
        saveRectsInto(x, x->open, 1, sym("patching_rect"), {box});
        saveRectsInto(x, x->open, 1, sym("presentation_rect"), {box});
        if (x->savetext)
            undoable_command_append_command_undo_invocations(x->open, x->savetext);
    }
    object_free(moniker);
    if (began)
        endTransaction(x);
    // Ended only here, because the count of new objects above is read from this log.
    jpatcher_endlognewobjects(x->patcher);
    return 0;
}

} // namespace

namespace zov::editing {

void addBoxMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&setboxrectMessage), "setboxrect", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&moveboxesMessage), "moveboxes", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&fixwidthMessage), "fixwidth", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&alignboxesMessage), "alignboxes", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&alignSpecificMessage), "alignboxes_specific", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&distributeMessage), "distribute", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&setzorderMessage), "setzorder", ATOM_VARLIST, 0);
    // Six names share one handler, which acts on the selector it is given.
    for (const char *name : {"bringtofront", "sendtoback", "bringforward", "sendbackward", "includebg", "excludebg"})
        class_addmethod(c, zov::asMethod(&zorderMessage), name, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&newobjectsMessage), "newobjects", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&removeobjectsMessage), "removeobjects", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&entertextMessage), "entertext", ATOM_VARLIST, 0);
    // Registered because the undo log sends it on redo; other code calls
    // jpatchercontroller_replaceboxes.
    class_addmethod(c, zov::asMethod(&replaceMessage), "replace", ATOM_VARLIST, 0);
}

} // namespace zov::editing

extern "C" {

// As with the attribute messages, these entry points turn a null controller into -1 before a
// handler uses it.
long jpatchercontroller_setboxrect_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setboxrectMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_moveboxes_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? moveboxesMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_fixwidth(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? fixwidthMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_alignboxes(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? alignboxesMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_alignboxes_specific(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? alignSpecificMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_distribute(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? distributeMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_setzorder(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setzorderMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_zorder(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    // The symbol is tested as well, because zorderMessage reads its name.
    return c && s ? zorderMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_newobjects_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? newobjectsMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_removeobjects_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? removeobjectsMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_entertext_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? entertextMessage(asController(c), s, argc, argv) : -1;
}

// Builds the seven atoms that setboxrectMessage expects. The box may be given in any form
// jpatcher_boxfromatom can resolve, and the rectangle is only read.
long jpatchercontroller_setboxrect(t_object *c, long flags, t_atom *box, t_symbol *kind, t_rect *r)
{
    if (!c || !box || !kind || !r)
        return -1;
    t_atom a[7] = {zov::symbolAtom(kind), zov::longAtom(flags), *box, zov::floatAtom(r->x), zov::floatAtom(r->y),
                   zov::floatAtom(r->width), zov::floatAtom(r->height)};
    return setboxrectMessage(asController(c), sym("setboxrect"), 7, a);
}

// The distances are packed as floats, which satisfies the number test in moveboxesMessage.
long jpatchercontroller_moveboxes(t_object *c, long count, t_atom *boxes, t_symbol *kind, double dx, double dy)
{
    if (!c || count < 1 || !boxes || !kind)
        return -1;
    std::vector<t_atom> v{zov::symbolAtom(kind), zov::floatAtom(dx), zov::floatAtom(dy)};
    v.insert(v.end(), boxes, boxes + count);
    return moveboxesMessage(asController(c), sym("moveboxes"), static_cast<long>(v.size()), v.data());
}

// The array is read as the message's atoms, so an integer in first place would be taken as the
// refresh flag and not as a box.
long jpatchercontroller_removeobjects(t_object *c, long count, t_atom *boxes)
{
    return c ? removeobjectsMessage(asController(c), sym("removeobjects"), count, boxes) : -1;
}

// A count of 0 is accepted and leaves a message with only the flags.
long jpatchercontroller_newobjects(t_object *c, long flags, long count, t_atom *dictionaries)
{
    if (!c || count < 0)
        return -1;
    std::vector<t_atom> v{zov::longAtom(flags)};
    if (count > 0 && dictionaries)
        v.insert(v.end(), dictionaries, dictionaries + count);
    return newobjectsMessage(asController(c), sym("newobjects"), static_cast<long>(v.size()), v.data());
}

// The flags go in front, where takeLeadingLong expects them.
long jpatchercontroller_replaceboxes(t_object *c, t_dictionary *d, long count, t_atom *boxes, long flags)
{
    if (!c || !d || count < 1 || !boxes)
        return -1;
    std::vector<t_atom> args{zov::longAtom(flags), zov::objectAtom(d)};
    args.insert(args.end(), boxes, boxes + count);
    return replaceMessage(asController(c), sym("replace"), static_cast<long>(args.size()), args.data());
}

// Makes one box and returns it, or null if none came out. It borrows the log of new objects from
// newobjectsMessage, reads the first entry and then ends the log.
t_object *jpatchercontroller_createobject(t_object *c, t_dictionary *box, long flags)
{
    if (!c || !box)
        return nullptr;
    t_jpatchercontroller *x = asController(c);
    t_dictionary *outer = dictionary_new();
    if (!outer)
        return nullptr;
    // The description is wrapped under the key "box". It is a clone, so freeing the wrapper leaves
    // the caller's dictionary alone.
    dictionary_appenddictionary(outer, sym("box"), reinterpret_cast<t_object *>(dictionary_clone(box)));
    // Saved and put back rather than cleared, so a call made while the flag is already set leaves
    // it set.
    const t_atom_long keep = x->keepnewobjects;
    x->keepnewobjects = 1;
    t_atom a = zov::objectAtom(outer);
    jpatchercontroller_newobjects(c, flags, 1, &a);
    x->keepnewobjects = keep;
    object_free(outer);
    long count = 0;
    t_atom *made = nullptr;
    t_object *first = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &count, &made) == 0 && count > 0)
        first = static_cast<t_object *>(atom_getobj(made));
    sysmem_freeptr(made);
    jpatcher_endlognewobjects(x->patcher);
    return first;
}

// Finishes boxes just made, reading them from the patcher's log. Flags: 1 to the front, 2 scroll
// to them, 4 move to the patcher's offset, 8 fit widths, 16 select, 32 avoid collisions, 64 bring
// into the visible area, 512 do not record, 1024 connect. The order matters: sizes first, then
// places, then the record.
long jpatchercontroller_processnewobjects(t_object *c, t_object *view, long flags)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    long count = 0;
    t_atom *made = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &count, &made) != 0 || count <= 0)
        return -1;
    std::vector<t_atom> boxes(made, made + count);
    sysmem_freeptr(made);
    t_undoable_command *command = (flags & 512) ? nullptr : x->open;
    const bool replay = replaying(x);
    bool editBox = false;
    // Editing starts by itself only for a single new box of one of these three text classes, and
    // only when it was asked for through editnextbox.
    if (x->editnextbox && count == 1) {
        t_symbol *cls = object_classname(atom_getobj(&boxes[0]));
        editBox = cls == sym("newobj") || cls == sym("message") || cls == sym("comment");
    }
    const bool presentation = view && object_attr_getlong(view, sym("presentation"));
    if (view) {
        // A view in presentation mode shows the presentation, so the new boxes are added to it. A
        // replay leaves this out.
        if (!replay && presentation) {
            t_atom on = zov::longAtom(1);
            jpatchercontroller_setattr(c, count, boxes.data(), sym("presentation"), -1, 1, &on);
        }
        // A locked view gets no selection, nor does loading from a log file, and a box about to be
        // edited is not selected first.
        if ((flags & 16) && !undomanager_inside_loadfromlogfile(x->manager) && !object_attr_getlong(view, sym("locked")) &&
            !editBox)
            object_attr_setvalueof(view, sym("selectedboxes"), count, boxes.data());
    }
    // Sent straight to the patcher, past zorderMessage, so it makes no undo entry of its own.
    if ((flags & 1) && !replay)
        sendPatcher(x, "bringtofront", count, boxes.data());
    // Comes before the span is measured, since fitting changes the widths.
    if (flags & 8)
        for (const t_atom &b : boxes) {
            t_atom kind = zov::symbolAtom(sym("patching_rect"));
            if (zgetfn(static_cast<t_object *>(atom_getobj(&b)), sym("bfixwidth")))
                object_method_typed(atom_getobj(&b), sym("bfixwidth"), 1, &kind, nullptr);
        }
    std::vector<t_object *> objects;
    for (const t_atom &b : boxes)
        objects.push_back(static_cast<t_object *>(atom_getobj(&b)));
    // A replay enters even without these flags, so that the view scrolls to what came back.
    if (view && ((flags & (4 | 64 | 2)) || replay)) {
        t_symbol *kind = presentation ? sym("presentation_rect") : sym("patching_rect");
        t_rect span = spanOf(objects, kind);
        if (flags & 64) {
            long n = 0;
            t_atom *v = nullptr;
            if (object_attr_getvalueof(view, sym("visiblecanvasrect"), &n, &v) == ZOV_ERR_NONE && n >= 4) {
                const t_rect visible = {atom_getfloat(v), atom_getfloat(v + 1), atom_getfloat(v + 2), atom_getfloat(v + 3)};
                // The paste offset starts over at 15, 15 once either coordinate is within 50 of
                // the far edge, or past it.
                if (x->pasteoffset[0] > visible.x + visible.width - 50 || x->pasteoffset[1] > visible.y + visible.height - 50)
                    x->pasteoffset[0] = x->pasteoffset[1] = 15;
                // Strict comparisons: boxes that only touch the edge of the visible area count as
                // outside. A span that overlaps it at all stays where it is.
                const bool meets = span.x < visible.x + visible.width && span.x + span.width > visible.x &&
                                   span.y < visible.y + visible.height && span.y + span.height > visible.y;
                if (!meets) {
                    // One shift for all boxes keeps their arrangement. With the visible area at x
                    // 1000, an offset of 15 and the span at 100, dx is 915 and the span lands at
                    // 1015.
                    const double dx = x->pasteoffset[0] + visible.x - span.x, dy = x->pasteoffset[1] + visible.y - span.y;
                    moveAll(x, boxes, kind, dx, dy);
                    // The span is moved along by hand, so the steps below work with the new place
                    // without measuring again.
                    span.x += dx;
                    span.y += dy;
                }
            }
            sysmem_freeptr(v);
        }
        // If flags 64 and 4 are both set, this move comes later and decides the final place.
        if (flags & 4) {
            const double dx = x->patcher->offset[0] - span.x, dy = x->patcher->offset[1] - span.y;
            moveAll(x, boxes, kind, dx, dy);
            span.x += dx;
            span.y += dy;
        }
        // Scrolling comes after both moves, so the view goes to where the boxes ended up.
        if ((flags & 2) || replay) {
            t_atom a[5] = {zov::floatAtom(span.x), zov::floatAtom(span.y), zov::floatAtom(span.width),
                           zov::floatAtom(span.height), zov::longAtom(1)};
            object_method_typed(view, sym("scrollviewtoshow"), 5, a, nullptr);
        }
    }
    if ((flags & 32) && !replay)
        avoidCollisions(x, presentation ? sym("presentation_rect") : sym("patching_rect"), objects);
    // Comes after placing. Flag 1024 also made newobjectsMessage take the view's selection before
    // the boxes existed.
    if ((flags & 1024) && !replay)
        connectAutomatically(x, view, objects);
    // Recorded last, so that redo makes the boxes with their final places and attributes. Undo
    // sends "removeobjects" without a leading integer, which leaves the refresh at its default of
    // 1.
    if (command) {
        std::vector<t_atom> monikers;
        for (t_object *o : objects)
            monikers.push_back(monikerAtom(x, o));
        if (t_atom *v = newAtoms(count, monikers.data()))
            recordInto(x, command, 0, sym("removeobjects"), count, v);
        // Bit 4 is taken out because the saved boxes have already been moved to the offset.
        saveBoxesInto(x, command, 1, flags & ~4L, objects, true, false);
    }
    if (editBox && view)
        object_method_typed(view, sym("begineditbox"), count, boxes.data(), nullptr);
    // The request holds for one batch of new boxes only.
    x->editnextbox = 0;
    return 0;
}

// Takes a picture of the box before typing starts, in two forms, since it is not yet known how the
// edit will end: the whole box in savebox, in case it is replaced, and its text and rectangles in
// savetext, in case it only changes. entertextMessage later uses one of them.
long jpatchercontroller_beginentertext(t_object *c, t_atom *box)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    t_object *b = x && box ? jpatcher_boxfromatom(x->patcher, box) : nullptr;
    if (!b)
        return -1;
    // Frees what an earlier edit left behind, so the controller holds one picture at a time.
    if (x->savebox)
        object_free(x->savebox);
    if (x->savetext)
        object_free(x->savetext);
    x->savebox = undoable_command_new("savebox");
    x->savetext = undoable_command_new("savetext");
    saveBoxesInto(x, x->savebox, 0, 16, {b}, true, false);
    saveTextInto(x, x->savetext, 0, b);
    saveRectsInto(x, x->savetext, 0, sym("patching_rect"), {b});
    saveRectsInto(x, x->savetext, 0, sym("presentation_rect"), {b});
    return -1;
}

// A null text sends two atoms instead of three, so the handler does not look at the empty third
// and keeps the box's present text. The event context is open only for the duration of the call.
long jpatchercontroller_entertext(t_object *c, t_atom *box, long fixwidth, t_object *text)
{
    if (!c || !box)
        return -1;
    t_atom a[3] = {*box, zov::longAtom(fixwidth), zov::objectAtom(text)};
    eventcontext_begin(2, 769, 0, nullptr);
    const long result = entertextMessage(asController(c), sym("entertext"), text ? 3 : 2, a);
    eventcontext_end();
    return result;
}

} // extern "C"
