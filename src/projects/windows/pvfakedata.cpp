/* "pv_fakedata": the model a project view shows when it is given none, four categories of
   made-up items that answer every model message, so the view can be tried without a project.
   It belongs to the box that made it and tells that box to refresh after a change. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/filekinds.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "projects/windows/projectview.h"
#include "toolkit/dragobject.h"
#include "zov/jdrag.h"

namespace {

// One row of a category; names and kinds are interned symbols, so they are compared by pointer.
struct FakeItem {
    t_symbol *name;
    t_symbol *kind;
    bool isExplicit;
    bool local;
};

struct FakeCategory {
    t_symbol *reference; /* also the header's name */
    t_symbol *kind;      /* the drag role it takes */
    std::vector<FakeItem> items;
};

// The object as object_alloc makes it: plain memory with the object header first, so the C++
// vector is held by pointer and made and deleted by hand.
struct t_pvfakedata {
    t_object ob;
    // The box told to refresh; not owned, and null when the object was made without one.
    t_object *owner;
    std::vector<FakeCategory> *categories;
};

t_class *g_fakeClass = nullptr;

// Both strings go through gensym, which gives equal text the same symbol; the pointer comparisons
// below depend on that.
FakeItem fake(const char *name, const char *kind, bool isExplicit = false, bool local = false)
{
    return {gensym(name), gensym(kind), isExplicit, local};
}

// Builds a fresh set for each object, so edits made in one view do not show in another.
std::vector<FakeCategory> fakeCategories()
{
    return {
        {gensym("PATCHERS"),
         gensym("patcher"),
         {fake("toplevel.zovpat", "patcher"), fake("subpatcher1.zovpat", "patcher", false, true),
          fake("utility.zovpat", "patcher", true)}},
        {gensym("MEDIA"),
         gensym("audiofile"),
         {fake("scream.aiff", "audiofile", true), fake("bball.mov", "moviefile"), fake("dogbark.wav", "audiofile"),
          fake("sweater.png", "imagefile")}},
        {gensym("CODE"),
         gensym("javascript"),
         {fake("manipulator.js", "javascript"), fake("celery.js", "javascript"),
          fake("argon.js", "javascript", false, true), fake("grub.js", "javascript", false, true),
          fake("shell.js", "javascript")}},
        {gensym("SETTINGS"),
         gensym("nothing-can-be-dragged-here"),
         {fake("Open Actions", "file"), fake("Search Paths", "file"), fake("Preview Image", "imagefile")}},
    };
}

// Finds the category whose symbol is the given reference. The reference is only compared and never
// dereferenced, so an unknown or null one simply gives null.
FakeCategory *fakeCategory(t_pvfakedata *x, void *reference)
{
    for (FakeCategory &c : *x->categories)
        if (static_cast<void *>(c.reference) == reference)
            return &c;
    return nullptr;
}

// The pointer leads into the category's vector and is good only until an item is inserted or
// erased there. An index outside the list, such as -1, gives null.
FakeItem *fakeItem(t_pvfakedata *x, void *reference, long index)
{
    FakeCategory *c = fakeCategory(x, reference);
    if (!c || index < 0 || index >= static_cast<long>(c->items.size()))
        return nullptr;
    return &c->items[static_cast<std::size_t>(index)];
}

bool isSettings(void *reference) { return reference == static_cast<void *>(gensym("SETTINGS")); }

// Without an owner the change is still made, but nothing is redrawn from here.
void fakeRefreshOwner(t_pvfakedata *x)
{
    if (x->owner)
        object_method(x->owner, gensym("refresh"));
}

long fakeNumCategories(t_pvfakedata *x) { return static_cast<long>(x->categories->size()); }

// The reference handed out is the category's name symbol, which the other messages take back to
// find the category again.
void *fakeCategoryReference(t_pvfakedata *x, long index)
{
    if (index < 0 || index >= static_cast<long>(x->categories->size()))
        return nullptr;
    return (*x->categories)[static_cast<std::size_t>(index)].reference;
}

long fakeNumItems(t_pvfakedata *x, void *reference)
{
    FakeCategory *c = fakeCategory(x, reference);
    return c ? static_cast<long>(c->items.size()) : 0;
}

// Each output may be null and is then skipped; for an unknown item none of them is written.
void fakeItemInCategory(t_pvfakedata *x, void *reference, long index, t_symbol **name, t_symbol **kind, long *flags)
{
    FakeItem *item = fakeItem(x, reference, index);
    if (!item)
        return;
    if (name)
        *name = item->name;
    if (kind)
        *kind = item->kind;
    // Local wins over explicit: an item with both marks shows bold and upright and does not get
    // the explicit flag.
    if (flags)
        *flags = item->local ? zov::projectwindows::kItemBold | zov::projectwindows::kItemUpright
                 : item->isExplicit ? zov::projectwindows::kItemExplicit
                                    : 0;
}

// The text buffer must hold 256 bytes, the limit given to snprintf, which cuts a longer name and
// still ends it. An unknown category gives empty text.
void fakeHeaderName(t_pvfakedata *x, void *reference, char *text)
{
    FakeCategory *c = fakeCategory(x, reference);
    if (text)
        std::snprintf(text, 256, "%s", c ? c->reference->s_name : "");
}

void fakeClicked(t_pvfakedata *x, void *reference, long index)
{
    if (FakeCategory *c = fakeCategory(x, reference))
        object_post(&x->ob, "click on %s item index %ld", c->reference->s_name, index);
}

void fakeDoubleClicked(t_pvfakedata *x, void *reference, long index)
{
    if (FakeCategory *c = fakeCategory(x, reference))
        object_post(&x->ob, "double-click on %s item index %ld", c->reference->s_name, index);
}

// Answers the menu as an array of symbols from sysmem_newptr, which is not freed here. Count and
// array are cleared first, so an unknown item or a failed allocation leaves an empty menu.
void fakeMenu(t_pvfakedata *x, void *reference, long index, long *count, t_symbol ***texts)
{
    *count = 0;
    *texts = nullptr;
    FakeItem *item = fakeItem(x, reference, index);
    if (!item)
        return;
    // The positions are what fakeMenuResult tests: 0 opens, 2 removes, 3 switches the revision. A
    // new entry placed before these would shift them and must be matched there.
    std::vector<const char *> menu{"Open", "", "Remove From Project"};
    if (!isSettings(reference))
        menu.push_back(item->local ? "Use Global Revision" : "Create Local Revision");
    *texts = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(menu.size() * sizeof(t_symbol *))));
    if (!*texts)
        return;
    for (std::size_t i = 0; i < menu.size(); ++i)
        (*texts)[i] = gensym(menu[i]);
    *count = static_cast<long>(menu.size());
}

// Acts on the position chosen in fakeMenu's list; position 1 and anything else unlisted does
// nothing.
void fakeMenuResult(t_pvfakedata *x, void *reference, long index, long chosen)
{
    FakeItem *item = fakeItem(x, reference, index);
    if (!item)
        return;
    if (chosen == 0) {
        object_post(&x->ob, "opening the item %s", item->name->s_name);
    } else if (chosen == 2) {
        // The index was checked by fakeItem above. After the erase the item pointer no longer
        // refers to the removed item and must not be used.
        auto &items = fakeCategory(x, reference)->items;
        items.erase(items.begin() + index);
        fakeRefreshOwner(x);
    } else if (chosen == 3 && !isSettings(reference)) {
        // Toggling the mark also changes the fourth menu text the next time the menu is built.
        item->local = !item->local;
        fakeRefreshOwner(x);
    }
}

// Settings items cannot be dragged: the answer is 0 and the outputs stay untouched, as for an
// unknown item.
long fakeDragDescription(t_pvfakedata *x, void *reference, long index, t_symbol **name, t_symbol **role)
{
    FakeItem *item = fakeItem(x, reference, index);
    if (!item || isSettings(reference))
        return 0;
    *name = item->name;
    *role = item->kind;
    return 1;
}

// The row is ignored: a category takes or refuses a drag as a whole, by its own kind.
long fakeAcceptsDrag(t_pvfakedata *x, void *reference, long, t_object *drag)
{
    FakeCategory *c = fakeCategory(x, reference);
    return c && drag && jdrag_matchdragrole(drag, c->kind, 0) ? 1 : 0;
}

// Handles both a move within this view and an arrival from elsewhere. It changes the list without
// telling the owner to refresh, unlike the menu actions.
long fakeDragDrop(t_pvfakedata *x, void *reference, long index, t_object *drag)
{
    FakeCategory *c = fakeCategory(x, reference);
    t_symbol *name = drag ? zov::toolkit::dragItemName(drag, 0) : nullptr;
    if (!c || !name)
        return 0;
    auto &items = c->items;
    // Only a drag that started in the owning box can be a move; the same name dragged from another
    // object is added as a new item.
    const bool fromHere = x->owner && zov::toolkit::dragItemObject(drag, 0) == x->owner;
    // The search covers the target category only, so an item from another category of the same box
    // counts as an arrival and stays where it was.
    auto found = std::find_if(items.begin(), items.end(), [name](const FakeItem &i) { return i.name == name; });
    // An arrival is explicit and takes the category's kind, whatever kind it had before.
    FakeItem moved = fake(name->s_name, c->kind->s_name, true);
    if (fromHere && found != items.end()) {
        // A move keeps the item's kind and marks. The copy must come before the erase, which makes
        // the iterator invalid.
        moved = *found;
        const long from = static_cast<long>(found - items.begin());
        items.erase(found);
        // Erasing an earlier row shifts the target up by one. Moving row 0 to row 2 of A B C D
        // leaves B C D, the index becomes 1, and the result is B A C D.
        if (from < index)
            --index;
    } else {
        // An arrival goes after the row it was dropped on; an index of -1 becomes 0, the front of
        // the list.
        ++index;
    }
    // Keeps the insertion inside the list; an index equal to the size appends.
    index = std::clamp<long>(index, 0, static_cast<long>(items.size()));
    items.insert(items.begin() + index, moved);
    return 1;
}

// Looks the kind up from the last part of the path. A failed lookup, or one that yields no kind,
// gives "file".
t_symbol *fakeKindOf(t_symbol *path)
{
    t_symbol *kind = nullptr;
    const char *slash = std::strrchr(path->s_name, '/');
    if (filekind_getname_fromfilename(slash ? slash + 1 : path->s_name, 0, &kind) != 0 || !kind)
        kind = gensym("file");
    return kind;
}

// All or nothing: one atom that is not a symbol, or one file of another kind, refuses the whole
// set.
long fakeCanDropFiles(t_pvfakedata *x, void *reference, long, long count, t_atom *atoms)
{
    FakeCategory *c = fakeCategory(x, reference);
    if (!c || count < 1 || !atoms)
        return 0;
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) != ATOM_SYMBOL || fakeKindOf(atom_getsym(atoms + i)) != c->kind)
            return 0;
    return 1;
}

long fakeDropFiles(t_pvfakedata *x, void *reference, long index, long count, t_atom *atoms)
{
    // Checked again here, so the code below can rely on the category being found and every atom
    // being a symbol.
    if (!fakeCanDropFiles(x, reference, index, count, atoms))
        return 0;
    auto &items = fakeCategory(x, reference)->items;
    // Files go after the row they were dropped on; -1 gives the front and an index past the end
    // appends.
    long at = std::clamp<long>(index + 1, 0, static_cast<long>(items.size()));
    for (long i = 0; i < count; ++i) {
        t_symbol *path = atom_getsym(atoms + i);
        const char *slash = std::strrchr(path->s_name, '/');
        // Advancing the position with each insert keeps the files in the order given: two files
        // dropped on row 0 become rows 1 and 2. Only the file name is kept, not its folder.
        items.insert(items.begin() + at++, FakeItem{gensym(slash ? slash + 1 : path->s_name), fakeKindOf(path), true,
                                                    false});
    }
    return 1;
}

void *fakeNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_pvfakedata *>(object_alloc(g_fakeClass));
    if (!x)
        return nullptr;
    // The first argument is the owning box when it is an object; anything else leaves the model
    // without an owner.
    x->owner = argc > 0 && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    x->categories = new std::vector<FakeCategory>(fakeCategories());
    return x;
}

void fakeFree(t_pvfakedata *x)
{
    // Frees the vector made in fakeNew; the owner is left alone because it is only referred to.
    delete x->categories;
    x->categories = nullptr;
}

} // namespace

// A second call returns at once. If class_new fails the global stays null, so a later call tries
// again.
extern "C" void pv_fakedata_initclass(void)
{
    if (g_fakeClass)
        return;
    t_class *c = class_new("pv_fakedata", zov::asMethod(&fakeNew), zov::asMethod(&fakeFree), sizeof(t_pvfakedata),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    // Message names and their handlers. The handlers have different signatures, so a caller must
    // pass exactly the arguments its handler declares.
    const std::pair<const char *, method> direct[] = {
        {"getnumcategories", zov::asMethod(&fakeNumCategories)},
        {"getcategoryreference", zov::asMethod(&fakeCategoryReference)},
        {"getnumitemsforcategory", zov::asMethod(&fakeNumItems)},
        {"getitemincategory", zov::asMethod(&fakeItemInCategory)},
        {"getcategoryheadername", zov::asMethod(&fakeHeaderName)},
        {"categoryitemclicked", zov::asMethod(&fakeClicked)},
        {"categoryitemdoubleclicked", zov::asMethod(&fakeDoubleClicked)},
        {"getcontextualmenu", zov::asMethod(&fakeMenu)},
        {"contextualmenuresult", zov::asMethod(&fakeMenuResult)},
        {"getdragdescription", zov::asMethod(&fakeDragDescription)},
        {"item_acceptsdrag", zov::asMethod(&fakeAcceptsDrag)},
        {"item_dragdrop", zov::asMethod(&fakeDragDrop)},
        {"candropfiles", zov::asMethod(&fakeCanDropFiles)},
        {"dropfiles", zov::asMethod(&fakeDropFiles)},
    };
    for (const auto &[name, fn] : direct)
        class_addmethod(c, fn, name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set last, once the methods are added and the class is registered, because fakeNew allocates
    // from it.
    g_fakeClass = c;
}
