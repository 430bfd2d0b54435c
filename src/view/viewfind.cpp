/* The find protocol between a view, its patcher and the window's find bar. The bar belongs to
   the frame of the window's root view (the window's "assoc" view, else the view itself); a
   view that is not the root reaches it through the root's frame. Searching runs as a queued
   task, so that a burst of typed characters makes one search, and only in an unlocked view;
   a locked view searches only through a find master that agrees to show the bar. The matches
   are the patcher's own boxes (by id, so a box deleted meanwhile is simply skipped when
   selected) and, per subpatcher with matches, its box's id and count. Main thread only. */
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patcherviewrows.h"
#include "zov/jbox.h"
#include "zov/mainqueue.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewframe.h"

namespace zov::view {

// One view's search results and flags, made on first need by stateOf and kept in the slot that
// findStateSlot gives until freeFindState deletes them.
struct ViewFindState {
    // Two flags, one for each lock state. setActive writes the one that fits the view's lock at
    // that moment, and the other keeps its value until the lock changes back.
    char active = 0, activeWhenLocked = 0;
    std::vector<t_symbol *> matches;                    /* ids of the patcher's own boxes */
    std::vector<std::pair<t_symbol *, long>> subpatchers; /* subpatcher box id, its matches */
    // Index into matches of the last one stepped to; -1 after a new search, so that the next step
    // starts at an end of the list.
    long current = -1;
    bool tingeAfterSearch = false;
    // Queue element that runs searchTask with the view as its argument; setting it again while it
    // is pending still gives one run.
    t_qelem *search = nullptr;
};

namespace {

using zov::sym;

void searchTask(t_object *view);

// Readers pass make as false, so that asking about a search does not create state. The result can
// be null even with make true, when the view has no slot.
ViewFindState *stateOf(t_object *view, bool make)
{
    ViewFindState **slot = findStateSlot(view);
    if (!slot)
        return nullptr;
    if (!*slot && make) {
        *slot = new ViewFindState;
        (*slot)->search = qelem_new(view, asMethod(&searchTask));
    }
    return *slot;
}

t_object *rootViewOf(t_object *view)
{
    t_object *window = nullptr;
    // The window comes back through the pointer. It stays null if nothing fills it in, and the
    // view then counts as its own root.
    object_method(view, sym("getholder"), &window);
    if (window)
        if (t_object *assoc = object_attr_getobj(window, sym("assoc")))
            return assoc;
    return view;
}

ViewFrame *rootFrameOf(t_object *view) { return frameOf(rootViewOf(view)); }

ViewFindBar *barOf(t_object *view)
{
    ViewFrame *f = rootFrameOf(view);
    return f ? f->findBar() : nullptr;
}

bool locked(t_object *view) { return patcherview_get_locked(view) != 0; }

t_jpatcher *patcherOf(t_object *view) { return reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view)); }

void scheduleSearch(t_object *view)
{
    // Makes the state if needed, since the queue element lives in it; the first request of a view
    // can therefore be queued directly.
    if (ViewFindState *s = stateOf(view, true); s && s->search)
        qelem_set(s->search);
}

void setActive(t_object *view, char flag)
{
    ViewFindState *s = stateOf(view, true);
    if (!s)
        return;
    if (locked(view))
        s->activeWhenLocked = flag;
    else
        s->active = flag;
}

/* Opens the bar for the view; false when there is no frame or a locked view's find master
   does not take the search. */
bool openFind(t_object *view)
{
    ViewFrame *f = rootFrameOf(view);
    ViewFindBar *bar = f ? f->findBar() : nullptr;
    if (!bar)
        return false;
    t_object *target = view;
    // A locked view needs a master that answers showfind with a nonzero value. That master then
    // replaces the view as the bar's target, so later clicks and typing go to it.
    if (locked(view)) {
        t_object *master = object_attr_getobj(view, sym("findmaster"));
        if (!master)
            return false;
        t_atom_long shown = 0;
        object_method(master, sym("showfind"), &shown);
        if (!shown)
            return false;
        target = master;
    }
    // The answer is read as a pointer: non-null shows the "Select All" control. A view's own
    // handler returns 1, which passes this test.
    const bool selectAll = object_method(target, sym("find_enableselectall")) != nullptr;
    f->setFindVisible(true, selectAll);
    setActive(view, 1);
    bar->setFindMaster(target);
    return true;
}

// Sends one tinge message per match with the id wrapped in an atom. The atom is a local of the
// loop, so its address holds only during the call.
void tingeMatches(t_object *view, const ViewFindState &s)
{
    for (t_symbol *id : s.matches) {
        t_atom box;
        atom_setsym(&box, id);
        object_method(view, sym("tinge"), reinterpret_cast<void *>(1L), &box, nullptr, nullptr, nullptr, nullptr);
    }
}

void searchTask(t_object *view)
{
    ViewFindState *s = stateOf(view, true);
    ViewFindBar *bar = barOf(view);
    // The task runs later than the request, so the bar and the lock are tested again here. Leaving
    // at this point keeps the former matches, and a pending tinge request waits for the next
    // search that gets through.
    if (!s || !bar || locked(view))
        return;
    const std::string text = bar->findText();
    // Old results go before the new ones arrive, and current returns to -1 because an index into
    // the old list would mean nothing in the new one.
    s->matches.clear();
    s->subpatchers.clear();
    s->current = -1;
    long count = 0, patcherCount = 0;
    t_atom *ids = nullptr, *pairs = nullptr;
    // The text and flags are read from the bar now, not when the search was requested, so the last
    // state of a burst of typing is what counts. Both arrays come back to this function, which
    // frees them after copying.
    jpatcher_find(patcherOf(view), text.c_str(), static_cast<long>(bar->findFlags()), &count, &ids, &patcherCount,
                  &pairs);
    for (long i = 0; i < count; ++i)
        s->matches.push_back(atom_getsym(ids + i));
    // The pairs lie flat in one array, the id at 2 * i and its count at 2 * i + 1. Two subpatchers
    // therefore take four atoms, with the second pair at positions 2 and 3.
    for (long i = 0; i < patcherCount; ++i)
        s->subpatchers.emplace_back(atom_getsym(pairs + 2 * i), static_cast<long>(atom_getlong(pairs + 2 * i + 1)));
    sysmem_freeptr(ids);
    sysmem_freeptr(pairs);

    // Depends on the patcher's own matches alone. Hits found just in subpatchers leave this off,
    // because stepping and selecting work on matches, which is then empty.
    bar->setFindEnablement(count > 0);
    char line[256];
    std::snprintf(line, sizeof line, "%ld %s", count, str_tr(count == 1 ? "match" : "matches"));
    bar->setFindResult1Text(line);
    // Emptied so that a search without subpatcher hits wipes the second result left by an earlier
    // one.
    line[0] = 0;
    // The number changes meaning between the two texts: for a single subpatcher it is the matches
    // inside it, for several it is how many subpatchers have matches. With pairs of 3 and 4
    // matches the line says 2, not 7.
    if (patcherCount == 1)
        zov::snprintf_tr(line, sizeof line, "(%lld in a subpatcher)",
                         static_cast<long long>(s->subpatchers.front().second));
    else if (patcherCount > 1)
        zov::snprintf_tr(line, sizeof line, "(%ld subpatchers have matches)", patcherCount);
    bar->setFindResult2Text(line);
    // The request is used up by one search; it is cleared first, so later searches from typing do
    // not tinge again.
    if (s->tingeAfterSearch) {
        s->tingeAfterSearch = false;
        tingeMatches(view, *s);
    }
}

/* The chosen match (-1: all of them) becomes the selection, shown, the canvas taking keys. */
void selectMatches(t_object *view, long which)
{
    // Without state or matches this returns early, leaving the present selection as it is instead
    // of clearing it.
    ViewFindState *s = stateOf(view, false);
    if (!s || s->matches.empty())
        return;
    std::vector<t_atom> chosen;
    // Ids are collected in match order. A negative which takes the whole list; otherwise the one
    // entry at that index is taken.
    for (size_t i = 0; i < s->matches.size(); ++i)
        if (which < 0 || static_cast<long>(i) == which) {
            t_atom a;
            atom_setsym(&a, s->matches[i]);
            chosen.push_back(a);
        }
    object_attr_setvalueof(view, sym("selectedboxes"), static_cast<long>(chosen.size()), chosen.data());
    if (PatcherComponent *c = canvasOf(view)) {
        c->scrollSelectedObjectsIntoView(true);
        c->grabKeyboardFocus();
    }
}

void findNext(t_object *view)
{
    ViewFindState *s = stateOf(view, false);
    if (!s || s->matches.empty())
        return;
    const long n = static_cast<long>(s->matches.size());
    // Wraps at the end. With three matches current goes -1, 0, 1, 2 and then 0 again.
    s->current = s->current + 1 >= n ? 0 : s->current + 1;
    selectMatches(view, s->current);
}

void findPrevious(t_object *view)
{
    ViewFindState *s = stateOf(view, false);
    if (!s || s->matches.empty())
        return;
    const long n = static_cast<long>(s->matches.size());
    // Both -1 and 0 lead to the last match, so with three matches the first step back after a
    // search lands on index 2, then 1, then 0.
    s->current = s->current <= 0 ? n - 1 : s->current - 1;
    selectMatches(view, s->current);
}

/* ---- messages ---- */

void findMessage(t_object *view)
{
    // On a locked view whose master agreed, the search is still queued, but searchTask stops at
    // its lock test; finding is then up to the master.
    if (openFind(view))
        scheduleSearch(view);
}

// Being nonzero is what matters: openFind takes the result as a yes when the view itself is the
// bar's target.
t_atom_long enableSelectAllMessage(t_object *) { return 1; }

t_atom_long findActiveMessage(t_object *view)
{
    // Answers 0 for a view that has not searched yet, without making state for it.
    ViewFindState *s = stateOf(view, false);
    return s ? (locked(view) ? s->activeWhenLocked : s->active) : 0;
}

void findDoneMessage(t_object *view)
{
    // Clears the flag of the present lock state and hides the bar. The matches stay, so the next
    // and previous commands can go on stepping through them with the bar hidden.
    setActive(view, 0);
    if (ViewFrame *f = rootFrameOf(view))
        f->setFindVisible(false, false);
}

void updateFindMessage(t_object *view) { scheduleSearch(view); }

void findReturnMessage(t_object *view)
{
    // Set before the search is queued. If one is already waiting from typing, that same run picks
    // up the flag and tinges its matches.
    if (ViewFindState *s = stateOf(view, true))
        s->tingeAfterSearch = true;
    scheduleSearch(view);
}

void executeFindMessage(t_object *view, t_symbol *text)
{
    // The lock is tested first because openFind can succeed on a locked view through its master,
    // whereas this message is meant to search the view itself.
    if (locked(view) || !openFind(view))
        return;
    if (ViewFindBar *bar = barOf(view))
        bar->setFindText(text ? text->s_name : "");
    // The text just set is not passed along; searchTask reads it back from the bar when it runs.
    scheduleSearch(view);
}

void findNextMessage(t_object *view) { findNext(view); }
void findPrevMessage(t_object *view) { findPrevious(view); }
void findSelectAllMessage(t_object *view) { selectMatches(view, -1); }
void findResults1Message(t_object *) {}

/* The subpatcher of the chosen pair opened (its tab when this window shows it, else its own
   window) and searched with this bar's text, unlocked. */
void openSubpatcherMatch(t_object *view, t_symbol *boxId)
{
    // The id may name a box deleted since the search. A null box or an object without a subpatcher
    // ends the function before anything is opened.
    t_object *box = jpatcher_getboxfromid(patcherOf(view), boxId);
    t_object *sub = box ? static_cast<t_object *>(object_method(jbox_get_object(box), sym("subpatcher"),
                                                                reinterpret_cast<void *>(0L), nullptr))
                        : nullptr;
    if (!sub)
        return;
    t_object *shown = nullptr;
    // A tab is tried only when this view is the root of its window, since the frame asked for the
    // tab is the view's own. When showTabOf refuses, shown stays null and the window path below is
    // taken.
    if (ViewFrame *f = frameOf(view); f && rootViewOf(view) == view) {
        t_object *subView = jpatcher_getnthview(reinterpret_cast<t_jpatcher *>(sub), 0);
        if (subView && f->showTabOf(subView))
            shown = subView;
    }
    if (!shown) {
        // The first view is asked for again after vis, because a subpatcher that was not open may
        // have had none before.
        object_method(sub, sym("vis"));
        shown = jpatcher_getnthview(reinterpret_cast<t_jpatcher *>(sub), 0);
    }
    ViewFindBar *bar = barOf(view);
    if (!shown || !bar)
        return;
    // Must come before executefind, which does nothing on a locked view.
    patcherview_set_locked(shown, 0);
    object_method(shown, sym("executefind"), gensym(bar->findText().c_str()));
}

void findResults2Message(t_object *view, double x, double y)
{
    ViewFindState *s = stateOf(view, false);
    if (!s || s->subpatchers.empty())
        return;
    // Copied: opening a subpatcher searches again, which replaces the list.
    const std::vector<std::pair<t_symbol *, long>> found = s->subpatchers;
    // With a single subpatcher there is nothing to choose, so it opens without a menu.
    if (found.size() == 1) {
        openSubpatcherMatch(view, found.front().first);
        return;
    }
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 0, 0, 11.5);
    t_jpatcher *patcher = patcherOf(view);
    for (size_t k = 0; k < found.size(); ++k) {
        t_object *box = jpatcher_getboxfromid(patcher, found[k].first);
        t_object *sub = box ? static_cast<t_object *>(object_method(jbox_get_object(box), sym("subpatcher"),
                                                                    reinterpret_cast<void *>(0L), nullptr))
                            : nullptr;
        char description[512] = "";
        if (sub)
            jpatcher_getdescription(reinterpret_cast<t_jpatcher *>(sub), description, sizeof description);
        // The id stands in as the label when the box is gone, holds no subpatcher or has an empty
        // description, so the item still has a name.
        std::string item = description[0] ? description : found[k].first->s_name;
        char count[64];
        std::snprintf(count, sizeof count, " (%lld match%s)", static_cast<long long>(found[k].second),
                      found[k].second == 1 ? "" : "es");
        item += count;
        // Item numbers start at 1, leaving 0 free to mean no choice.
        jpopupmenu_additem(menu, static_cast<int>(k + 1), item.c_str(), nullptr, 0, 0, nullptr);
    }
    const int chosen = jpopupmenu_popup(menu, t_pt{x, y}, 1);
    jpopupmenu_destroy(menu);
    // The range test comes before the subtraction: a result of 0 would otherwise wrap to a huge
    // index. Choice 3 opens found[2].
    if (chosen >= 1 && static_cast<size_t>(chosen) <= found.size())
        openSubpatcherMatch(view, found[static_cast<size_t>(chosen) - 1].first);
}

/* ---- the bar's accessors ---- */

void getFindTextMessage(t_object *view, char **out)
{
    // The result is set to null before the bar is looked up, so a caller reads null when there is
    // no bar or no memory.
    if (!out)
        return;
    *out = nullptr;
    if (ViewFindBar *bar = barOf(view)) {
        // The text is copied into a fresh block with room for the closing zero, so a
        // five-character text takes six bytes. The block passes to the caller, who must release it
        // with sysmem_freeptr.
        const std::string text = bar->findText();
        *out = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1)));
        if (*out)
            std::snprintf(*out, text.size() + 1, "%s", text.c_str());
    }
}

void setFindTextMessage(t_object *view, t_symbol *text)
{
    // A null symbol empties the field. No search is queued here, unlike in executeFindMessage.
    if (ViewFindBar *bar = barOf(view))
        bar->setFindText(text ? text->s_name : "");
}

void getFindFlagsMessage(t_object *view, t_atom_long *out)
{
    if (!out)
        return;
    // Without a bar the caller's variable is left as it was, so it should hold a sensible value
    // before the call.
    if (ViewFindBar *bar = barOf(view))
        *out = static_cast<t_atom_long>(bar->findFlags());
}

void setFindFlagsMessage(t_object *view, t_atom_long flags)
{
    if (ViewFindBar *bar = barOf(view))
        bar->setFindFlags(static_cast<unsigned>(flags));
}

void setResult1Message(t_object *view, t_symbol *text)
{
    if (ViewFindBar *bar = barOf(view))
        bar->setFindResult1Text(text ? text->s_name : "");
}

void setResult2Message(t_object *view, t_symbol *text)
{
    if (ViewFindBar *bar = barOf(view))
        bar->setFindResult2Text(text ? text->s_name : "");
}

void setEnablementMessage(t_object *view, t_atom_long enabled)
{
    // Sets the same control that searchTask sets, so the next completed search overwrites the
    // value given here.
    if (ViewFindBar *bar = barOf(view))
        bar->setFindEnablement(enabled != 0);
}

} // namespace

void freeFindState(t_object *view)
{
    ViewFindState **slot = findStateSlot(view);
    if (!slot || !*slot)
        return;
    // The queue element goes first, because it refers to the view and its task would make the
    // state anew through stateOf. Clearing the slot afterwards makes a second call return at the
    // test above.
    if ((*slot)->search)
        qelem_free((*slot)->search);
    delete *slot;
    *slot = nullptr;
}

void findOnActivation(t_object *view)
{
    ViewFrame *f = rootFrameOf(view);
    // When the window's bar is already open, the newly active view takes it over: openFind points
    // the bar at this view or its master, and the queued search replaces the results shown. A
    // hidden bar stays hidden.
    if (f && f->isFindVisible() && openFind(view))
        scheduleSearch(view);
}

void runFindCommand(t_object *view, t_symbol *command)
{
    // Symbols are unique per text, so comparing pointers is enough. Commands other than these
    // three are ignored.
    if (command == sym("find"))
        findMessage(view);
    else if (command == sym("findnext"))
        findNext(view);
    else if (command == sym("findprev"))
        findPrevious(view);
}

bool findCommandEnabled(t_object *view, t_symbol *command)
{
    if (!barOf(view))
        return false;
    // For a locked view the presence of a master is enough here. Whether it agrees is asked only
    // in openFind, so an enabled command may still open nothing.
    if (command == sym("find"))
        return !locked(view) || object_attr_getobj(view, sym("findmaster")) != nullptr;
    const ViewFindState *s = stateOf(view, false);
    // Any command other than find is judged by the matches, so it stays disabled until a search
    // has found boxes in this patcher.
    return s && !s->matches.empty();
}

void addFindRows(t_class *c)
{
    struct Row {
        const char *name;
        method m;
    };
    // The names are the messages under which the bar, its master and other views reach these
    // functions. Typing and an explicit update share one handler, since both just queue a search.
    const Row rows[] = {
        {"find_enableselectall", asMethod(&enableSelectAllMessage)},
        {"find_active", asMethod(&findActiveMessage)},
        {"finddoneclicked", asMethod(&findDoneMessage)},
        {"updatefind", asMethod(&updateFindMessage)},
        {"findtextchanged", asMethod(&updateFindMessage)},
        {"findreturnkeypressed", asMethod(&findReturnMessage)},
        {"executefind", asMethod(&executeFindMessage)},
        {"findnextclicked", asMethod(&findNextMessage)},
        {"findprevclicked", asMethod(&findPrevMessage)},
        {"findselectallclicked", asMethod(&findSelectAllMessage)},
        {"findresults1clicked", asMethod(&findResults1Message)},
        {"findresults2clicked", asMethod(&findResults2Message)},
        {"getfindtext", asMethod(&getFindTextMessage)},
        {"setfindtext", asMethod(&setFindTextMessage)},
        {"getfindflags", asMethod(&getFindFlagsMessage)},
        {"setfindflags", asMethod(&setFindFlagsMessage)},
        {"setfindresult1text", asMethod(&setResult1Message)},
        {"setfindresult2text", asMethod(&setResult2Message)},
        {"setfindenablement", asMethod(&setEnablementMessage)},
    };
    // No argument types are given to the class, so callers must pass exactly what the C signature
    // takes, such as two doubles for findresults2clicked or a pointer to the result for
    // getfindtext.
    for (const Row &r : rows)
        class_addmethod(c, r.m, r.name, ATOM_NOTCALLABLE, 0);
}

} // namespace zov::view
