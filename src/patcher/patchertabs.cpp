/* Tab entries and the tab lists of host patchers (patchertabs.h). An entry listens to its tab
   patcher's box so that a move of the box reorders its host's tabs; the host's own entry (it
   shows the host itself, which has no box in that list) always comes first. A host's list
   lives from its first tab until only its own entry would remain. */
#include "patcher/patchertabs.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "box/boxaccessors.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviewrows.h"

namespace zov::patcher {

namespace {

using TabList = std::vector<t_patchertabimpl *>;

// Null while the host has no tabs. jpatcher_addtab allocates the list; jpatcher_removetab and
// releaseTabs delete it, so a pointer from here must not be kept across a call to either.
TabList *listOf(t_jpatcher *host) { return host ? static_cast<TabList *>(host->tabs) : nullptr; }

t_jpatcher *tabPatcher(const t_patchertabimpl *x) { return x ? reinterpret_cast<t_jpatcher *>(x->tabpatcher) : nullptr; }

// The box is read from the tab patcher at each call, whereas x->box is the one the entry is
// attached to.
t_object *boxOf(const t_patchertabimpl *x)
{
    t_jpatcher *p = tabPatcher(x);
    return p ? reinterpret_cast<t_object *>(p->box) : nullptr;
}

void tabsChanged(t_jpatcher *host) { jpatcher_patchernotify(host, gensym("tabschanged")); }

// Builds the text on each read. The entry that shows its own host gets a suffix, so a root titled
// "Mixer" reads "Mixer (root)"; an empty or missing title reads "unnamed". Text beyond 2047 bytes
// is cut.
t_zov_err getTabName(t_patchertabimpl *x, void *, long *ac, t_atom **av)
{
    t_jpatcher *p = tabPatcher(x);
    long isTitle = 0;
    t_symbol *title = p ? jpatcher_get_windowtitle(p, &isTitle) : nullptr;
    const char *name = title && title->s_name[0] ? title->s_name : "unnamed";
    char text[2048];
    if (x->host && p == x->host)
        std::snprintf(text, sizeof text, "%s (root)", name);
    else
        std::snprintf(text, sizeof text, "%s", name);
    if (t_zov_err e = zov::attr::prepareResult(1, ac, av))
        return e;
    atom_setsym(*av, gensym(text));
    return ZOV_ERR_NONE;
}

/* "attr_modified" of the box for "patching_rect": the host's order may have changed. */
t_zov_err tabNotify(t_patchertabimpl *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // An entry stays attached to its box after it leaves a list, so x->host can be null here;
    // jpatcher_resorttabs then does nothing.
    if (msg == gensym("attr_modified") && sender == x->box && data &&
        static_cast<t_symbol *>(object_method(data, gensym("getname"))) == gensym("patching_rect"))
        jpatcher_resorttabs(x->host);
    return ZOV_ERR_NONE;
}

void detachBox(t_patchertabimpl *x)
{
    if (x->box)
        object_detach_byptr(x, x->box);
    x->box = nullptr;
}

void tabFree(t_patchertabimpl *x)
{
    // Leaving the list comes first, or the host would keep a pointer to freed memory. Code that
    // has already unlinked the entry clears host, which skips this step.
    if (x->host)
        jpatcher_removetab(x->host, x);
    detachBox(x);
}

t_class *g_tabClass = nullptr;

t_class *tabClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("patchertabimpl", nullptr, zov::asMethod(&tabFree), sizeof(t_patchertabimpl), nullptr, 0);
        class_addattr(c, attr_offset_new("tabpatcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(t_patchertabimpl, tabpatcher)));
        class_addattr(c, attribute_new("tabname", gensym("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                       zov::asMethod(&getTabName), nullptr));
        class_addmethod(c, zov::asMethod(&tabNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_tabClass = c;
    });
    return g_tabClass;
}

// Finds the entry whose tab patcher is the host itself. It is not kept in tabentry, which holds a
// patcher's entry in the list of the patcher around it.
t_patchertabimpl *ownEntry(t_jpatcher *host)
{
    if (TabList *list = listOf(host))
        for (t_patchertabimpl *e : *list)
            if (tabPatcher(e) == host)
                return e;
    return nullptr;
}

bool sortedIn(const TabList &list)
{
    // Only neighbours are compared, each with the one before it; a tie counts as sorted.
    for (size_t i = 1; i < list.size(); ++i)
        if (jpatcher_addtab_cmpfun(list[i], list[i - 1]))
            return false;
    return true;
}

} // namespace

// Returns a copy, so a caller can add or remove tabs while going through it. The entries
// themselves are not copied.
std::vector<t_patchertabimpl *> patcherTabs(t_jpatcher *host)
{
    TabList *list = listOf(host);
    return list ? *list : TabList{};
}

void showOnTabChanged(t_jpatcher *x)
{
    if (!x || !x->box)
        return;
    auto *host = reinterpret_cast<t_jpatcher *>(jbox_get_patcher(reinterpret_cast<t_object *>(x->box)));
    if (!host || host == x)
        return;
    // The entry is made the first time the patcher asks for a tab, then kept when the tab is
    // hidden and used again.
    if (!x->tabentry) {
        if (!x->showontab)
            return;
        x->tabentry = patchertabimpl_new(&x->ob);
    }
    x->tabentry->showontab = x->showontab;
    // Also handles hiding: the call takes the entry out of its present list and puts it back only
    // if the flag just copied is set.
    patchertabimpl_addtab(x->tabentry, host);
}

void tabTitleChanged(t_jpatcher *x)
{
    if (!x)
        return;
    // A title can appear in two lists: the surrounding host's, through tabentry, and the patcher's
    // own, through its root entry.
    if (x->tabentry)
        patchertabimpl_updatename(x->tabentry);
    if (t_patchertabimpl *own = ownEntry(x))
        patchertabimpl_updatename(own);
}

void releaseTabs(t_jpatcher *x)
{
    if (!x)
        return;
    if (t_patchertabimpl *entry = x->tabentry) {
        // Cleared before the free, whose tabFree takes the entry out of the surrounding host's
        // list and sends notices.
        x->tabentry = nullptr;
        object_free(entry);
    }
    if (TabList *list = listOf(x)) {
        // Entries of subpatchers are theirs to free; here they only lose their host.
        TabList entries = *list;
        for (t_patchertabimpl *e : entries) {
            // With host null, tabFree does not call jpatcher_removetab, which could delete the
            // list that is still in use here.
            e->host = nullptr;
            if (tabPatcher(e) == x)
                object_free(e);
        }
        delete list;
        x->tabs = nullptr;
    }
}

} // namespace zov::patcher

using namespace zov::patcher;

extern "C" {

t_patchertabimpl *patchertabimpl_new(t_object *tabpatcher)
{
    auto *x = static_cast<t_patchertabimpl *>(object_alloc(tabClass()));
    if (!x)
        return nullptr;
    x->showontab = 1;
    x->host = nullptr;
    x->tabpatcher = tabpatcher;
    x->box = nullptr;
    return x;
}

// Nonzero when a goes before b: left to right, then top to bottom. A box at (10, 50) precedes one
// at (20, 0), and (10, 5) precedes (10, 9). An entry without a box precedes one with a box; equal
// entries give 0 both ways, as std::stable_sort requires.
long jpatcher_addtab_cmpfun(t_patchertabimpl *a, t_patchertabimpl *b)
{
    t_object *ba = boxOf(a), *bb = boxOf(b);
    if (!ba)
        return bb ? 1 : 0;
    if (!bb)
        return 0;
    t_rect ra{}, rb{};
    jbox_get_patching_rect(ba, &ra);
    jbox_get_patching_rect(bb, &rb);
    if (ra.x != rb.x)
        return ra.x < rb.x;
    return ra.y < rb.y;
}

void jpatcher_addtab(t_jpatcher *host, t_patchertabimpl *entry)
{
    if (!host || !entry)
        return;
    if (!host->tabs) {
        host->tabs = new TabList;
        // Passing the flag its own value looks idle, but the setter makes the root entry only once
        // a list exists, so this must follow the allocation.
        jpatcher_set_showrootpatcherontab(host, host->showrootpatcherontab);
        host->showontab = 0;
    }
    TabList &list = *listOf(host);
    if (std::find(list.begin(), list.end(), entry) != list.end())
        return;
    // Inserts before the first entry that the new one precedes, so it lands after those at an
    // equal position.
    auto at = std::find_if(list.begin(), list.end(), [&](t_patchertabimpl *e) { return jpatcher_addtab_cmpfun(entry, e); });
    list.insert(at, entry);
    tabsChanged(host);
}

void jpatcher_removetab(t_jpatcher *host, t_patchertabimpl *entry)
{
    TabList *list = listOf(host);
    if (!list || !entry)
        return;
    std::erase(*list, entry);
    if (entry->host == host)
        entry->host = nullptr;
    // Looked up after the erase, so when the root entry is the one being removed this is null and
    // its caller remains responsible for freeing it.
    t_patchertabimpl *own = ownEntry(host);
    if (list->empty() || (own && list->size() == 1)) {
        delete list;
        host->tabs = nullptr;
        if (own && own != entry) {
            // Cleared first so that tabFree does not come back into this function for a list
            // already deleted.
            own->host = nullptr;
            object_free(own);
        }
    }
    tabsChanged(host);
}

void jpatcher_resorttabs(t_jpatcher *host)
{
    TabList *list = listOf(host);
    // An unchanged order sends no notice, so moving a box without passing another tab's box stays
    // quiet.
    if (!list || sortedIn(*list))
        return;
    std::stable_sort(list->begin(), list->end(),
                     [](t_patchertabimpl *a, t_patchertabimpl *b) { return jpatcher_addtab_cmpfun(a, b) != 0; });
    tabsChanged(host);
}

void patchertabimpl_addtab(t_patchertabimpl *x, t_jpatcher *host)
{
    if (!x)
        return;
    // Done even when the host is the same, so the entry is placed anew by its box's current
    // position. If it was the last tab, the list is deleted here and made again below.
    if (x->host)
        jpatcher_removetab(x->host, x);
    if (!x->showontab || !host)
        return;
    if (!x->box) {
        if (t_object *box = boxOf(x)) {
            object_attach_byptr_register(x, box, gensym("box"));
            x->box = box;
        }
    }
    x->host = host;
    jpatcher_addtab(host, x);
}

void patchertabimpl_setshowontab(t_patchertabimpl *x, long show)
{
    if (!x || (x->showontab != 0) == (show != 0))
        return;
    // Saved before the call, since removal clears x->host. An entry without a host only records
    // the flag.
    t_jpatcher *host = x->host;
    x->showontab = show != 0;
    if (host)
        patchertabimpl_addtab(x, host);
}

void patchertabimpl_updatename(t_patchertabimpl *x)
{
    if (x && x->host)
        tabsChanged(x->host);
}

void jpatcher_set_showrootpatcherontab(t_jpatcher *x, long show)
{
    if (!x)
        return;
    x->showrootpatcherontab = show != 0;
    // Without tabs only the flag is stored; jpatcher_addtab applies it when the first tab arrives.
    if (!x->tabs)
        return;
    t_patchertabimpl *own = ownEntry(x);
    if (!own) {
        if (!show)
            return;
        own = patchertabimpl_new(&x->ob);
        if (!own)
            return;
        own->host = x;
        TabList &list = *listOf(x);
        // Put at the front directly, without comparing positions.
        list.insert(list.begin(), own);
        tabsChanged(x);
        return;
    }
    if (!show) {
        // Removal clears own->host, so the free that follows does not remove the entry a second
        // time.
        jpatcher_removetab(x, own);
        object_free(own);
    }
}

} // extern "C"
