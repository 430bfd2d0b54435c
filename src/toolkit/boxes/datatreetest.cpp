/* "jdatatreetest": the data tree's test owner, showing the folder tree of the default search
   folder with every callback posting its line on the console.

   The folder is read once per view, at once and whole, so the scan keeps to what is safe to
   walk: names beginning with "." are left out, a symbolic link to a folder is shown but never
   followed, a folder already met (by device and inode) is not read again, and nothing deeper
   than 32 levels is read. Each item's record belongs to the box until the item goes; the box
   hears every item's "free" and frees its record then. */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "data/dictionaryattributes.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/objectstore.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/datatree.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace {

// The default folder is depth 0, so folders at depths 0 to 31 are read. A folder at depth 32 still
// gets its row, but its contents aren't looked at and it reports no sub-items.
constexpr int kDataTreeScanDepth = 32;

// The record behind one row. For a file, and for a folder the path table can't resolve, "path"
// stays the id of the folder it lies in.
struct FolderRecord {
    char isFolder;
    short path;
    std::string name;
    std::string full;        /* where the scan reads it */
    bool hasEntries = false; /* a folder read that holds a name not beginning with "." */
};

// "items" holds the items whose records the box still has to free. "home" stays with the box until
// testFree and is never given to an item.
struct DataTreeTest {
    t_jbox box;
    void *outlet;
    t_jdatatree *tree;
    FolderRecord *folder; /* the default folder's, until a root item takes it */
    FolderRecord *home;   /* the same as made, copied for the roots of later views */
    t_object *patcher;
    std::set<t_jdatatreeitem *> *items; /* attached to */
};

t_class *g_datatreetest = nullptr;

const char *itemName(t_jdatatreeitem *item) { return item && item->i_name ? item->i_name->s_name : ""; }

// The cast relies on newItem being the one place that makes this box's items. After forgetItem the
// result is null.
FolderRecord *recordOf(t_jdatatreeitem *item) { return item ? static_cast<FolderRecord *>(item->i_data) : nullptr; }

void testOpenClose(t_jdatatree *tree, t_jdatatreeitem *item, unsigned char open)
{
    object_post(tree->t_owner, "jdatatreetest: openclose callback for %s (%d)", itemName(item), open);
}

void testClick(t_jdatatree *tree, t_jdatatreeitem *item, int x, int y)
{
    object_post(tree->t_owner, "jdatatreetest: click callback for %s (%d %d)", itemName(item), x, y);
}

void testDblclick(t_jdatatree *tree, t_jdatatreeitem *item, int x, int y)
{
    object_post(tree->t_owner, "jdatatreetest: dblclick callback for %s (%d %d)", itemName(item), x, y);
}

void testSelect(t_jdatatree *tree, t_jdatatreeitem *item, unsigned char selected)
{
    object_post(tree->t_owner, "jdatatreetest: select callback for %s (%d)", itemName(item), selected);
}

// Leaves the text pointer null, so paintItem falls back to the row's own name.
void testGetText(t_jdatatree *, t_jdatatreeitem *, char **, long *) {}

// Only the names "child1" and "child2" change the colour, to opaque red and half-transparent blue;
// other rows keep the black that paintItem passes in.
void testGetTextColor(t_jdatatree *tree, t_jdatatreeitem *item, t_jrgba *c)
{
    t_symbol *name = item ? item->i_name : nullptr;
    if (name == gensym("child1"))
        *c = {1, 0, 0, 1};
    else if (name == gensym("child2"))
        *c = {0, 0, 1, 0.5};
    object_post(tree->t_owner, "jdatatreetest: gettextcolor callback for %s (%d)", itemName(item), 0);
}

void testGetTextStyle(t_jdatatree *tree, t_jdatatreeitem *item, DATATREEITEM_STYLE *style, DATATREEITEM_ALIGN *align)
{
    // "root" becomes bold and centred. "child3" gets 6, italic 2 plus underlined 4, and right
    // alignment. Other names keep the defaults, and the line posted then shows 0.
    t_symbol *name = item ? item->i_name : nullptr;
    if (name == gensym("root")) {
        *style = 1;
        *align = 4;
    } else if (name == gensym("child3")) {
        *style = 6;
        *align = 2;
    }
    object_post(tree->t_owner, "jdatatreetest: gettextstyle callback for %s (%d)", itemName(item),
                static_cast<int>(*style));
}

// Answers from what the scan found rather than from the rows. Files, folders that weren't read,
// folders holding only names with a leading ".", and items whose record has gone all give 0.
void testSubItems(t_jdatatree *tree, t_jdatatreeitem *item, unsigned char *has)
{
    const FolderRecord *r = recordOf(item);
    *has = r && r->isFolder && r->hasEntries ? 1 : 0;
    object_post(tree->t_owner, "jdatatreetest: subitem callback for %s", itemName(item));
}

// Takes over the record. If no item can be made it is deleted here, so a caller that gets null
// must not touch it again; otherwise it lives until forgetItem.
t_jdatatreeitem *newItem(DataTreeTest *x, const std::string &name, FolderRecord *record)
{
    t_jdatatreeitem *item = jdatatreeitem_new(gensym(name.c_str()), record);
    if (!item) {
        delete record;
        return nullptr;
    }
    if (object_attach_byptr_register(x, item, gensym("nobox")) != ZOV_ERR_NONE)
        object_attach_byptr(x, item);
    // Membership is what lets testNotify recognise the item's "free", and what lets testFree find
    // a record whose item is still alive.
    x->items->insert(item);
    return item;
}

using Seen = std::set<std::pair<dev_t, ino_t>>;

/* Reads a folder into the item's row: an item per entry not beginning with ".", by name,
   folders read at once below their own. */
void scanFolder(DataTreeTest *x, t_jdatatreeitem *parent, FolderRecord *folder, int depth, Seen &seen)
{
    struct stat st {};
    // The depth is tested first, so a folder too deep isn't even asked about. The insert comes
    // last and reports whether the device and inode pair is new; a folder reached a second time
    // keeps its row but gets none below it.
    if (depth >= kDataTreeScanDepth || stat(folder->full.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
        return;
    struct Entry {
        std::string name, full;
        bool isFolder;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // With an error code given, a folder that can't be opened throws nothing: the loop doesn't
    // start, and a failure midway ends it with the entries gathered so far.
    std::filesystem::directory_iterator it(folder->full, std::filesystem::directory_options::skip_permission_denied,
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        // The link test has to come first, because is_directory follows links and would report a
        // link to a folder as a folder. If the kind can't be found out, the entry becomes a plain
        // row.
        const bool isFolder = !it->is_symlink(kindError) && it->is_directory(kindError);
        entries.push_back({std::move(name), it->path().string(), isFolder});
    }
    // Directory order is unspecified, so sorting makes the tree repeatable. The comparison is by
    // bytes, which puts "B" before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    folder->hasEntries = !entries.empty();
    for (const Entry &e : entries) {
        // Starts with the parent folder's id; a folder's own id replaces it below when the lookup
        // succeeds.
        auto *record = new FolderRecord{static_cast<char>(e.isFolder ? 1 : 0), folder->path, e.name, e.full};
        if (e.isFolder) {
            short id = 0;
            if (path_getpath(folder->path, e.name.c_str(), &id) == 0)
                record->path = id;
        }
        t_jdatatreeitem *item = newItem(x, e.name, record);
        // An item that can't be placed is passed over, but it stays in the box's set, so its
        // record is still freed.
        if (!item || !item->i_component || !parent->i_component)
            continue;
        // From here the parent row owns this one and deletes it with itself.
        parent->i_component->addSubItem(item->i_component);
        if (e.isFolder)
            scanFolder(x, item, record, depth + 1, seen);
    }
}

FolderRecord *defaultFolder()
{
    const short path = path_getdefault();
    char full[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, "", full);
    // A path ending in a separator has an empty last part, so the name is then taken one step up:
    // "/a/b/" gives "" first, then "b" from "/a/b". For "/" both are empty and the name stays
    // empty.
    std::string name = std::filesystem::path(full).filename().string();
    if (name.empty())
        name = std::filesystem::path(full).parent_path().filename().string();
    return new FolderRecord{1, path, name, full};
}

t_jdatatreeitem *populate(t_object *owner)
{
    auto *x = reinterpret_cast<DataTreeTest *>(owner);
    // A record made from "home" starts with hasEntries false, and the scan that follows sets it.
    FolderRecord *folder = x->folder ? x->folder : new FolderRecord{1, x->home->path, x->home->name, x->home->full};
    t_jdatatreeitem *root = newItem(x, folder->name, folder);
    if (!root) {
        // newItem has already deleted the record, so the box's pointer to it is cleared; otherwise
        // testFree would delete it a second time.
        if (folder == x->folder)
            x->folder = nullptr; // freed by newItem
        return nullptr;
    }
    // Made anew for each call, so a later view reads the folders again instead of finding them
    // already met.
    Seen seen;
    scanFolder(x, root, folder, 0, seen);
    return root;
}

// Undoes newItem, except that the item itself stays alive. It must be called while the item can
// still be read, as its record is reached through it.
void forgetItem(DataTreeTest *x, t_jdatatreeitem *item)
{
    object_detach_byptr(x, item);
    x->items->erase(item);
    auto *record = recordOf(item);
    // The first root's record is also the box's "folder", so that pointer goes with it and
    // testFree has nothing left to delete there.
    if (record == x->folder)
        x->folder = nullptr;
    delete record;
    // Rows may still be shown after this; with a null record they count as having no sub-items.
    item->i_data = nullptr;
}

t_zov_err testNotify(DataTreeTest *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    auto *item = static_cast<t_jdatatreeitem *>(sender);
    // The sender can be another object the box follows, so its pointer is looked up in the set
    // before anything is read through it. Whatever isn't a known item's "free" goes on to the
    // box's own handler.
    if (msg == gensym("free") && item && x->items->count(item)) {
        const std::string name = itemName(item);
        forgetItem(x, item);
        object_post(&x->box.b_ob, "jdatatreetest: free called for %s", name.c_str());
        return ZOV_ERR_NONE;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Acts on the component at hand and isn't remembered: without a view the message has no effect,
// and a new view begins with the toolkit's default.
void testShowRoot(DataTreeTest *x, t_atom_long show)
{
    if (auto *c = x->tree ? x->tree->t_component.getComponent() : nullptr)
        c->setRootItemVisible(show != 0);
}

void testPaint(DataTreeTest *, t_object *) {}

void testNewView(DataTreeTest *x, t_object *view) { jdatatree_patchervis(x->tree, view); }

// The tree stops following its root before the view's component goes, so deleting the rows doesn't
// report back to the tree. The box stays attached to the items and frees their records as each
// "free" arrives.
void testFreeView(DataTreeTest *x, t_object *)
{
    if (!x->tree)
        return;
    if (t_jdatatreeitem *root = x->tree->t_root) {
        x->tree->t_root = nullptr;
        object_detach_byptr(x->tree, root);
    }
    x->tree->t_component = nullptr;
}

void *testNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<DataTreeTest *>(zov::toolkitboxes::newWidgetBox(g_datatreetest, argc, argv, &d, 327));
    if (!x)
        return nullptr;
    // The set and both records exist before the tree and before the box is made ready, since
    // notices and new views use them.
    x->items = new std::set<t_jdatatreeitem *>();
    x->folder = defaultFolder();
    x->home = new FolderRecord(*x->folder);
    // Null until the lookup succeeds, so testFree removes the listener only when there is a
    // patcher to remove it from.
    x->patcher = nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->tree = jdatatree_new();
    if (x->tree) {
        x->tree->t_owner = &x->box.b_ob;
        // The order is that of the callback struct. The null is the "paint" slot, which leaves the
        // rows to the default drawing in paintItem.
        x->tree->t_callbacks = {&testOpenClose, &testClick,        &testDblclick, &testSelect,  &testGetText,
                                &testGetTextStyle, &testGetTextColor, nullptr,       &testSubItems};
    }
    if (object_obex_lookup(x, gensym("#P"), &x->patcher) == ZOV_ERR_NONE && x->patcher)
        jpatcher_addboxlistener(reinterpret_cast<t_jpatcher *>(x->patcher), &x->box.b_ob);
    attr_dictionary_process(x, d);
    if (x->tree)
        jbox_ready(&x->box);
    return x;
}

void testFree(DataTreeTest *x)
{
    if (x->patcher)
        jpatcher_removeboxlistener(reinterpret_cast<t_jpatcher *>(x->patcher), &x->box.b_ob);
    // The tree goes first: that empties its component's callbacks before the records those
    // callbacks read are deleted below.
    if (x->tree)
        object_free(x->tree);
    // Rows outlive the box in views still open: their items keep nothing of it.
    while (!x->items->empty())
        forgetItem(x, *x->items->begin());
    delete x->items;
    // Null when a root item took the record, since forgetItem cleared the pointer; otherwise no
    // view ever opened and the record is still the box's.
    delete x->folder;
    delete x->home;
    jbox_free(&x->box);
}

} // namespace

void jdatatreetest_initclass(void)
{
    if (g_datatreetest)
        return;
    // The tree and item classes must exist before a box creates its tree. The call returns at once
    // when they already do.
    jdatatree_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("jdatatreetest", zov::asMethod(&testNew), zov::asMethod(&testFree),
                                                   sizeof(DataTreeTest), JBOX_COLOR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&testNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&testShowRoot), "showroot", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&testPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&testNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&testFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    // The symbol has to equal the class name given above, because jdatatree_patchervis finds the
    // function through the owner's class name.
    zov::toolkitboxes::setDataTreePopulate(gensym("jdatatreetest"), &populate);
    g_datatreetest = c;
}
