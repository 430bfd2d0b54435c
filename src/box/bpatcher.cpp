/* The subpatcher box. Its object is the shown patcher, or the box itself (a placeholder) while
   it shows none. Showing a patcher hands it the box ("imbed"), so the box takes the patcher's
   inlet and outlet boxes' ports; the cords on the box are kept across a change of patcher
   where the new one has the ports.

   "#BP" is bound to the newest live embedded box: the pushed boxes are a stack from which a
   freed box leaves wherever it stands, and "pop" restores the newest live one.

   A file is tagged "bpatcher" in the file database the first time its name is loaded in a run,
   and a file found only through the default folder gets a warning that the search path does
   not hold it. A name too long for the lookup's buffer finds no file rather than a cut one.

   The views it shows its patcher in, its window views, context menu and transform are in
   bpatcherviews.cpp, with the settings those views follow ("offset", "border" ...). */
#include "box/bpatcher.h"
#include "box/boxview.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "box/boxinternal.h"
#include "data/dictionaryattributes.h"
#include "files/fileformats.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "kernel/atomarray.h"
#include "kernel/atomtext.h"
#include "patcher/controllerseam.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchline.h"

using namespace zov::box;
using zov::asMethod;

namespace {

constexpr long kBpatcherClassFlags = 0x800000;
constexpr long kBpatcherBoxFlags = 0x20042;
constexpr uint32_t kJson = 0x4A534F4E;  // 'JSON'
constexpr uint32_t kDevice = 0x617A7664; // 'azvd'
// Size of every file name buffer here, the closing zero included, so the longest name that can be
// looked up has 2047 characters.
constexpr size_t kNameMax = 2048;

// Set as the last step of jbpatcher_initclass. Until then jbpatcher_new makes no box, and once it
// is set a second jbpatcher_initclass does nothing.
t_class *g_bpatcher = nullptr;

// Symbols are unique per text, so the code compares these pointers rather than strings.
struct BpNames {
    t_symbol *none = gensym("<none>");
    t_symbol *name = gensym("name");
    t_symbol *args = gensym("args");
    t_symbol *embed = gensym("embed");
    t_symbol *bgcolor = gensym("bgcolor");
    t_symbol *bgmode = gensym("bgmode");
    t_symbol *extract = gensym("extract");
    t_symbol *patcher = gensym("patcher");
    t_symbol *jpatcher = gensym("jpatcher");
    t_symbol *boxtext = gensym("boxtext");
    t_symbol *arguments = gensym("arguments");
    t_symbol *attr_modified = gensym("attr_modified");
    t_symbol *getname = gensym("getname");
    t_symbol *viewvisibility = gensym("viewvisibility");
    t_symbol *poundBP = gensym("#BP");
    t_symbol *bpatcher = gensym("bpatcher");
    t_symbol *dictionary = gensym("dictionary");
    t_symbol *clickthrough = gensym("clickthrough");
};

// The names are made on the first call and not while static objects are being constructed, so
// gensym is not called before the program has started up.
const BpNames &bn()
{
    static const BpNames n;
    return n;
}

t_jpatcher *parentOf(t_jbpatcher *x) { return patcherOf(&x->b_box); }
bool named(t_symbol *s) { return s && s != bn().none && s != names().empty; }

/* The pushed embedded boxes, oldest first, and what "#BP" held before the first push. */
struct Pushed {
    std::mutex lock; // guards boxes
    std::vector<t_jbpatcher *> boxes;
};

Pushed &pushed()
{
    static Pushed p;
    return p;
}

// Each box remembers what it covered. If "#BP" holds P, pushing A stores P in A, and pushing B
// stores A in B and leaves "#BP" at B.
void push(t_jbpatcher *x)
{
    std::lock_guard<std::mutex> hold(pushed().lock);
    x->b_previousbinding = static_cast<t_object *>(bn().poundBP->s_thing);
    pushed().boxes.push_back(x);
    bn().poundBP->s_thing = x;
}

/* Takes the box off the stack and binds "#BP" to the newest box left, or to what the oldest
   box found there. */
void unpush(t_jbpatcher *x)
{
    std::lock_guard<std::mutex> hold(pushed().lock);
    std::vector<t_jbpatcher *> &boxes = pushed().boxes;
    auto at = std::find(boxes.begin(), boxes.end(), x);
    // A box that was never pushed, or was popped before it is freed, is not on the stack and
    // changes nothing.
    if (at == boxes.end())
        return;
    // When a box leaves from the middle, the next newer one inherits what it covered. With P, A,
    // B, freeing A makes B remember P; otherwise B would later bind "#BP" to the freed A.
    if (at + 1 != boxes.end())
        (*(at + 1))->b_previousbinding = x->b_previousbinding;
    // This is worked out before the erase, which invalidates the iterator.
    const bool newest = at + 1 == boxes.end();
    boxes.erase(at);
    if (newest)
        bn().poundBP->s_thing = x->b_previousbinding;
}

/* A cord on the box, by the other box and the two port numbers. */
struct BaggedLine {
    t_object *other;
    long otherPort, myPort;
    bool intoMe;
};

// Copies the cords into plain values, because the line objects do not outlive the ports they hang
// on. A cord from another box's outlet 1 into this box's inlet 0 is kept as other port 1, own port
// 0, intoMe true.
std::vector<BaggedLine> bagLines(t_jbpatcher *x)
{
    std::vector<BaggedLine> bag;
    t_jpatcher *p = parentOf(x);
    if (!p)
        return bag;
    for (t_jpatchline *line : zov::patcher::linesOfBox(p, &x->b_box.b_ob)) {
        if (line->box2 == &x->b_box && line->box1)
            bag.push_back({&line->box1->b_ob, static_cast<long>(line->outletnum), static_cast<long>(line->inletnum), true});
        else if (line->box1 == &x->b_box && line->box2)
            bag.push_back({&line->box2->b_ob, static_cast<long>(line->inletnum), static_cast<long>(line->outletnum), false});
    }
    return bag;
}

// Draws the bagged cords again on the newly shown patcher's ports. Call it after jbox_setinlet,
// since the port counts it checks are those of the new patcher.
void restoreLines(t_jbpatcher *x, const std::vector<BaggedLine> &bag)
{
    t_jpatcher *p = parentOf(x);
    for (const BaggedLine &l : bag) {
        // The far box must still be found in the parent under its id as the same object, or the
        // cord is left out.
        if (!p || jpatcher_getboxfromid(p, asBox(l.other)->b_id) != l.other)
            continue;
        const long mine = l.intoMe ? jbox_numinlets(&x->b_box) : jbox_numoutlets(&x->b_box);
        // Drops a cord whose port the new patcher lacks: with two inlets, cords to inlets 0 and 1
        // return and one to inlet 2 does not. A cord that already exists is skipped, so none is
        // doubled.
        if (l.myPort >= mine || (l.intoMe ? jpatcher_getpatchline(p, l.other, l.otherPort, &x->b_box.b_ob, l.myPort)
                                          : jpatcher_getpatchline(p, &x->b_box.b_ob, l.myPort, l.other, l.otherPort)))
            continue;
        if (l.intoMe)
            jpatcher_connectobj(p, l.other, l.otherPort, &x->b_box.b_ob, l.myPort, 0, 0, 0);
        else
            jpatcher_connectobj(p, &x->b_box.b_ob, l.myPort, l.other, l.otherPort, 0, 0, 0);
    }
}

// The message reaches the views through the parent patcher; a box without a parent has nobody to
// tell.
void tellViews(t_jbpatcher *x, const char *what)
{
    t_jpatcher *p = parentOf(x);
    if (p)
        jpatcher_boxnotify(p, &x->b_box.b_ob, gensym(what));
}

/* The views drop the patcher view they show inside the box (each asks the box to free it)
   while the patcher is still shown; any the views did not ask for go too. */
void dropContainedViews(t_jbpatcher *x)
{
    tellViews(x, "freecontainedview");
    bpatcherFreeContainedViews(x);
}

/* The box becomes its own object again and the shown patcher (and the outer one that held
   it) is freed. The patcher still knows the box while its inlet and outlet boxes go, so that the
   cords on their ports go with them. */
void dropShown(t_jbpatcher *x)
{
    if (!x->b_shown)
        return;
    // This comes first, while b_shown still points to the patcher that the contained views show.
    dropContainedViews(x);
    // An extracted patcher was detached from the outer one: each is freed once.
    t_object *shown = x->b_shown;
    t_object *outer = x->b_extractedouter;
    // The fields are cleared and the box is made its own object before anything is freed, so code
    // that runs during the free finds a placeholder and not a pointer to a dying patcher.
    x->b_shown = nullptr;
    x->b_extractedouter = nullptr;
    x->b_haspatcher = 0;
    jbox_setinlet(&x->b_box, &x->b_box.b_ob);
    x->b_box.b_bogus = 1;
    object_free(shown);
    if (outer)
        object_free(outer);
}

/* Inside an edit of the parent, the shown patcher goes into the undo record before a load
   replaces it. The controller reads "patcherdictionary" itself and owns the dictionary. */
void recordShownForUndo(t_jbpatcher *x, long undoable)
{
    t_jpatcher *p = parentOf(x);
    t_object *controller = undoable && p ? jpatcher_get_controller(p) : nullptr;
    // Nothing is recorded unless the caller asked for undo, the parent has a controller and a
    // transaction is open.
    if (!controller || !jpatchercontroller_insidetransaction(controller))
        return;
    t_atom box = zov::objectAtom(&x->b_box.b_ob);
    jpatchercontroller_saveattr(controller, 0, 1, &box, gensym("patcherdictionary"));
}

/* The second word of an object box's text ("bpatcher foo ..."), or null. */
t_symbol *nameFromText(t_dictionary *d)
{
    const char *text = nullptr;
    if (dictionary_getstring(d, bn().boxtext, &text) != ZOV_ERR_NONE || !text)
        return nullptr;
    const char *space = std::strchr(text, ' ');
    if (!space)
        return nullptr;
    // Any run of spaces is skipped. "bpatcher  foo 1 2" gives "foo", while "bpatcher" alone or
    // followed only by spaces gives null.
    while (*space == ' ')
        ++space;
    const char *end = space;
    while (*end && *end != ' ')
        ++end;
    return end > space ? gensym(std::string(space, end).c_str()) : nullptr;
}

/* The box's arguments as the loaded patcher gets them: a single empty atom counts as none. */
long usableArgs(t_jbpatcher *x)
{
    if (x->b_argc == 1 && atom_gettype(x->b_args) == ATOM_NONE)
        return 0;
    return static_cast<long>(x->b_argc);
}

// Turns the lookup's zero for success into true. The buffer must be writable and hold kNameMax
// characters, and callers go on using the name in it after the call.
bool locate(char *file, short *path, uint32_t *type, long flags = 0)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    return (flags ? locatefile_extended_flags(file, path, type, types, count, flags)
                  : locatefile_extended(file, path, type, types, count)) == 0;
}

/* A file found only through the default folder (where the loading patcher lies) is not found
   again when the patcher is opened from elsewhere: the user is told. */
void warnOutsideSearchPath(t_jbpatcher *x, const char *file, short path)
{
    t_jpatcher *parent = parentOf(x);
    // A file that lies in the parent patcher's own folder gets no warning.
    if (parent && parent->vol == path)
        return;
    // The search runs on a copy, so the name printed in the warning stays the one that was loaded.
    char again[kNameMax];
    std::snprintf(again, sizeof again, "%s", file);
    short foundPath = 0;
    uint32_t foundType = 0;
    if (!locate(again, &foundPath, &foundType, LOCATEFILE_SKIP_DEFAULT))
        object_warn(&x->b_box.b_ob, "%s: patcher is not in the search path", file);
}

/* The file database learns once a run that a name is used as a subpatcher box's patcher. */
void tagOnce(const char *file)
{
    static std::mutex lock;
    static std::unordered_set<t_symbol *> tagged; // guarded by lock
    char suffix[kNameMax], base[kNameMax];
    // The suffix is taken off first, so a name loaded with and without it is tagged once.
    fileformat_divide(file, suffix, base);
    t_symbol *name = gensym(base);
    {
        // The lock covers only the set; it is released before the database is called.
        std::lock_guard<std::mutex> hold(lock);
        if (!tagged.insert(name).second)
            return;
    }
    boxServices().databaseTag(name, "patcher", bn().bpatcher);
}

t_zov_err setArgs(t_jbpatcher *x, void *, long argc, t_atom *argv)
{
    if (argc < 0 || (argc > 0 && !argv))
        return ZOV_ERR_GENERIC;
    // Arguments past JBPATCHER_MAX_ARGS are dropped without an error. A bad count or a null array
    // is refused above, before the stored arguments are touched.
    const long n = std::min<long>(argc, JBPATCHER_MAX_ARGS);
    for (long i = 0; i < n; ++i)
        x->b_args[i] = argv[i];
    x->b_argc = n;
    return ZOV_ERR_NONE;
}

t_zov_err getArgs(t_jbpatcher *x, void *, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    // At least one atom is asked for even when there are no arguments, so the caller gets an array
    // together with a count of 0.
    char allocated = 0;
    if (atom_alloc_array(static_cast<long>(std::max<t_atom_long>(x->b_argc, 1)), argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    *argc = static_cast<long>(x->b_argc);
    for (long i = 0; i < *argc; ++i)
        (*argv)[i] = x->b_args[i];
    return ZOV_ERR_NONE;
}

// The value is given as text and parsed as the given type, which is why labels with a space carry
// quotes of their own.
void addAttrAttr(t_class *c, const char *attr, const char *key, const char *type, const char *value)
{
    class_attr_addattr_parse(c, attr, key, gensym(type), 0, value);
}

void addAttributes(t_class *c)
{
    // The name has no setter: the value goes straight into b_name, and the file is loaded when
    // jbpatcher_notify hears that the attribute changed.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jbpatcher, b_name))));
    addAttrAttr(c, "name", "default", "symbol", "<none>");
    addAttrAttr(c, "name", "save", "long", "1");
    addAttrAttr(c, "name", "order", "long", "1");
    addAttrAttr(c, "name", "style", "symbol", "patcher");
    addAttrAttr(c, "name", "label", "symbol", "\"Patcher File\"");
    addAttrAttr(c, "name", "basic", "long", "1");
    class_addattr(c, attr_offset_array_new("args", gensym("atom"), JBPATCHER_MAX_ARGS, 0, asMethod(&getArgs),
                                           asMethod(&setArgs), static_cast<long>(offsetof(t_jbpatcher, b_argc)),
                                           static_cast<long>(offsetof(t_jbpatcher, b_args))));
    addAttrAttr(c, "args", "order", "long", "2");
    addAttrAttr(c, "args", "save", "long", "1");
    addAttrAttr(c, "args", "style", "symbol", "text_large");
    addAttrAttr(c, "args", "label", "symbol", "Argument(s)");
    class_addattr(c, attr_offset_new("embed", gensym("char"), 0, nullptr, asMethod(&jbpatcher_attrsetembed),
                                     static_cast<long>(offsetof(t_jbpatcher, b_embed))));
    addAttrAttr(c, "embed", "order", "long", "3");
    addAttrAttr(c, "embed", "basic", "long", "1");
    addAttrAttr(c, "embed", "default", "long", "0");
    addAttrAttr(c, "embed", "save", "long", "1");
    addAttrAttr(c, "embed", "style", "symbol", "onoff");
    addAttrAttr(c, "embed", "label", "symbol", "\"Embed Patcher in Parent\"");
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<long>(offsetof(t_jbpatcher, b_bgcolor))));
    addAttrAttr(c, "bgcolor", "paint", "long", "1");
    addAttrAttr(c, "bgcolor", "default", "atom", "1. 1. 1. 1.");
    addAttrAttr(c, "bgcolor", "save", "long", "1");
    addAttrAttr(c, "bgcolor", "style", "symbol", "rgba");
    addAttrAttr(c, "bgcolor", "label", "symbol", "\"Background Color\"");
    // There is no field behind this attribute. The getter writes the shown patcher into a new
    // dictionary, and the setter builds a patcher from the one it is given.
    class_addattr(c, attr_offset_new("patcherdictionary", gensym("object"), 0,
                                     asMethod(&jbpatcher_attrgetpatcherdictionary),
                                     asMethod(&jbpatcher_attrsetpatcherdictionary), 0));
    addAttrAttr(c, "patcherdictionary", "invisible", "long", "1");
    class_addattr(c, attr_offset_new("extract", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jbpatcher, b_extract))));
    addAttrAttr(c, "extract", "invisible", "long", "1");
    addAttrAttr(c, "extract", "default", "long", "0");
    addAttrAttr(c, "extract", "save", "long", "1");
    for (const char *a : {"name", "args", "embed", "patcherdictionary", "extract"})
        addAttrAttr(c, a, "category", "symbol", "Patcher");
    addAttrAttr(c, "bgcolor", "category", "symbol", "Color");
    // This attribute is not added here, so jbox_initclass must have run before addAttributes. A
    // new box is 128 by 128.
    addAttrAttr(c, "patching_rect", "default", "atom", "0. 0. 128. 128.");
}

// Shared by the yes-or-no questions whose answer is yes for every box of this class.
long answerOne(t_jbpatcher *) { return 1; }

void addMessages(t_class *c)
{
    class_addmethod(c, asMethod(&jbpatcher_stdargs), "stdargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_pop), "pop", ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&jbpatcher_jsave), "jsave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_replace), "replace", ATOM_SYMBOL, 0);
    class_addmethod(c, asMethod(&jbpatcher_pupdate), "pupdate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_setpatcher), "setpatcher", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_name), "pname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_updatepath), "updatepath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_getfilesquery), "getfilesquery", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_dragtarget), "dragtarget", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_acceptsdrag_unlocked), "acceptsdrag_unlocked", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_drag_replace), "drag_replace", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_editobject), "editobject", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_candisplayview), "candisplayview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_getboxview), "getboxview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_getmenuclassname), "getmenuclassname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&answerOne), "hideobjecttransforms", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbpatcher_hittest), "hittest", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&answerOne), "defaultvisibility", ATOM_NOTCALLABLE, 0);
    // The patcher layer asks this when it looks for the view that shows a patcher.
    class_addmethod(c, asMethod(&answerOne), "isbpatcher", ATOM_NOTCALLABLE, 0);
    addViewMessages(c);
}

} // namespace

extern "C" {

void jbpatcher_initclass(void)
{
    // A second call must not register the class again.
    if (g_bpatcher)
        return;
    t_class *c = class_new("bpatcher", asMethod(&jbpatcher_new), asMethod(&jbpatcher_free), sizeof(t_jbpatcher),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    c->c_noinlet = 1;
    // The common box attributes and messages go in first; addAttributes changes the default of one
    // of them.
    jbox_initclass(c, kBpatcherClassFlags);
    addAttributes(c);
    addMessages(c);
    (void)bn();
    class_register(names().box, c);
    g_bpatcher = c;
}

void *jbpatcher_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = argc > 0 ? dictionaryAtom(argv) : nullptr;
    // A box is made only from a dictionary that has the "#P" entry; any other arguments give null.
    if (!d || !dictionary_hasentry(d, names().poundP) || !g_bpatcher)
        return nullptr;
    auto *x = static_cast<t_jbpatcher *>(object_alloc(g_bpatcher));
    if (!x)
        return nullptr;
    // The fields are set before jbox_new can fail, because object_free then runs jbpatcher_free,
    // which reads b_shown. They also have to be valid before the attribute setters run.
    x->b_name = bn().none;
    x->b_argc = 0;
    x->b_shown = x->b_previousbinding = x->b_extractedouter = nullptr;
    x->b_fromfile = x->b_embed = x->b_haspatcher = x->b_ready = x->b_extract = 0;
    x->b_filetype = 0;
    x->b_bgcolor = {1, 1, 1, 1};
    t_symbol *fromText = nameFromText(d);
    if (jbox_new(&x->b_box, kBpatcherBoxFlags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    t_jpatcher *parent = parentOf(x);
    // Until a file is found, the box's path is the parent patcher's folder, or 0 without a parent.
    x->b_path = static_cast<short>(parent ? parent->vol : 0);
    x->b_box.b_firstin = &x->b_box.b_ob;
    // The box starts as a placeholder, in the same state dropShown leaves it in.
    x->b_box.b_bogus = 1;
    x->b_box.b_useimagebuffer = 0;
    if (jboxview_can_display_containingview(&x->b_box)) {
        object_attr_setchar(x, bn().viewvisibility, 1);
        jboxview_enable_containedviewattrs(&x->b_box, 1);
    }
    t_atom_long extract = 0;
    dictionary_getlong(d, bn().extract, &extract);
    x->b_extract = extract ? 1 : 0;
    // b_ready is still 0 here, so the embed setter only stores its flag and jbpatcher_notify
    // ignores name and args. The saved attributes can then arrive in any order without starting a
    // load for each.
    attr_dictionary_process(x, d);
    // A name among the saved attributes wins over the one typed in the box text.
    if (x->b_name == bn().none && fromText)
        x->b_name = fromText;
    x->b_ready = 1;
    // One source is used, in this order: a patcher stored in the box's dictionary, then the named
    // file, then an empty patcher if the box is embedded. A box with none of these stays a
    // placeholder.
    if (dictionary_entryisdictionary(d, bn().patcher))
        jbpatcher_fromdictionary(x, d);
    else if (named(x->b_name))
        jbpatcher_doreplace(x, x->b_name, 0);
    else if (x->b_embed)
        jbpatcher_fromdictionary(x, nullptr);
    jbox_ready(&x->b_box);
    // The push comes after the box's own patcher is made, so "#BP" keeps its earlier binding while
    // that patcher is being built.
    if (x->b_embed)
        push(x);
    return x;
}

void jbpatcher_free(t_jbpatcher *x)
{
    if (!x)
        return;
    // The box leaves the stack first, so that "#BP" is not left on a box being freed. The shown
    // patcher goes next, while the box still has its parent and views to work with, and jbox_free
    // comes last.
    unpush(x);
    dropShown(x);
    jbox_free(&x->b_box);
}

void jbpatcher_fromdictionary(t_jbpatcher *x, t_dictionary *d)
{
    if (!x)
        return;
    t_dictionary *inner = d;
    t_object *sub = nullptr;
    // The dictionary may be a box's, holding the patcher under "patcher", or the patcher's own. A
    // null one makes an empty patcher.
    if (d && dictionary_entryisdictionary(d, bn().patcher) && dictionary_getdictionary(d, bn().patcher, &sub) == ZOV_ERR_NONE)
        inner = reinterpret_cast<t_dictionary *>(sub);
    t_object *made = nullptr;
    {
        // "#P" is bound to the parent while the new patcher is built, and gets its old value back
        // at the end of this block, before the box shows the patcher.
        zov::patcher::ScopedBinding bindP(names().poundP, parentOf(x));
        if (inner) {
            t_atom padded[10];
            short count = 0;
            // At most nine arguments are passed on, within the ten atoms of the array.
            argpad(static_cast<short>(std::min<long>(usableArgs(x), 9)), x->b_args, &count, padded);
            // The arguments are in the dictionary only for the time of the call. An older entry is
            // removed so that there is just one, and the new one is deleted afterwards so that the
            // caller's dictionary does not keep it.
            dictionary_deleteentry(inner, bn().arguments);
            dictionary_appendatoms(inner, bn().arguments, count, padded);
            t_atom a = zov::objectAtom(inner);
            made = static_cast<t_object *>(object_new_typed(names().nobox, bn().jpatcher, 1, &a));
            dictionary_deleteentry(inner, bn().arguments);
        } else {
            made = static_cast<t_object *>(object_new_typed(names().nobox, bn().jpatcher, 0, nullptr));
        }
    }
    x->b_fromfile = 0;
    jbpatcher_setpatcher(x, made);
}

// Loads a file and returns its patcher, or null, without showing it; the callers pass the result
// to jbpatcher_setpatcher. With b_extract set, the result may be a patcher taken from inside the
// file.
t_object *jbpatcher_load(t_jbpatcher *x, const char *name, short path, uint32_t type, long argc, t_atom *argv)
{
    if (!x || !name)
        return nullptr;
    tagOnce(name);
    t_atom padded[10];
    short count = 0;
    argpad(static_cast<short>(std::clamp<long>(argc, 0, 9)), argv, &count, padded);
    t_object *loaded = nullptr;
    {
        zov::patcher::ScopedBinding bindP(names().poundP, parentOf(x));
        loaded = static_cast<t_object *>(lowload_type(name, path, type, count, padded, 0));
    }
    if (loaded && x->b_extract)
        loaded = jbpatcher_extract(x, loaded);
    return loaded;
}

// Looks for the first embedded subpatcher box in the loaded patcher that shows a patcher, and
// returns that inner patcher. If there is none, the loaded patcher comes back unchanged.
t_object *jbpatcher_extract(t_jbpatcher *x, t_object *loaded)
{
    if (!x || !loaded || !jpatcher_is_patcher(loaded))
        return loaded;
    t_linklist *boxes = reinterpret_cast<t_jpatcher *>(loaded)->boxes;
    const t_atom_long count = boxes ? linklist_getsize(boxes) : 0;
    for (t_atom_long i = 0; i < count; ++i) {
        auto *box = static_cast<t_object *>(linklist_getindex(boxes, i));
        if (object_classname(box) != bn().bpatcher)
            continue;
        auto *other = reinterpret_cast<t_jbpatcher *>(box);
        if (!other->b_embed || !other->b_shown)
            continue;
        // The box keeps its position and takes the inner box's size, in both rectangles. A box at
        // (10, 20) of 128 by 128 around an inner one of 300 by 200 becomes (10, 20, 300, 200).
        const t_rect r = other->b_box.b_patching_rect;
        const t_rect mine = x->b_box.b_patching_rect;
        jbox_setrect(&x->b_box, names().patching_rect, mine.x, mine.y, r.width, r.height);
        const t_rect shown = x->b_box.b_presentation_rect;
        jbox_setrect(&x->b_box, names().presentation_rect, shown.x, shown.y, r.width, r.height);
        // The inner patcher leaves its box before this box owns it.
        t_object *inner = other->b_shown;
        // With b_shown null the inner box no longer frees this patcher when the outer one goes.
        other->b_shown = nullptr;
        other->b_haspatcher = 0;
        jbox_setinlet(&other->b_box, &other->b_box.b_ob);
        reinterpret_cast<t_jpatcher *>(inner)->box = nullptr;
        x->b_extractedouter = loaded;
        return inner;
    }
    return loaded;
}

void jbpatcher_doreplace(t_jbpatcher *x, t_symbol *name, long undoable)
{
    if (!x)
        return;
    // The views are dropped and the undo record written while the old patcher is still shown,
    // before any lookup or load.
    if (x->b_shown) {
        dropContainedViews(x);
        recordShownForUndo(x, undoable);
    }
    if (!named(name)) {
        if (x->b_name != bn().none)
            object_attr_setsym(x, bn().name, bn().none);
        x->b_name = bn().none;
        jbpatcher_setpatcher(x, nullptr);
        return;
    }
    char file[kNameMax];
    short path = 0;
    uint32_t type = 0;
    // A name the lookup buffer would cut could find another file: it finds none.
    const bool fits = std::strlen(name->s_name) < sizeof file;
    std::snprintf(file, sizeof file, "%s", fits ? name->s_name : "");
    bool found = fits && locate(file, &path, &type);
    // The second try is made without the suffix: "foo.pat" is looked up as "foo". A name that is
    // nothing but a suffix leaves an empty base and is not searched for.
    if (!found && fits) {
        char suffix[kNameMax], base[kNameMax];
        fileformat_divide(name->s_name, suffix, base);
        std::snprintf(file, sizeof file, "%s", base);
        found = base[0] && locate(file, &path, &type);
    }
    // The box becomes a placeholder but b_name is left as it is.
    if (!found) {
        object_error(&x->b_box.b_ob, "bpatcher: error loading patcher %s", name->s_name);
        jbpatcher_setpatcher(x, nullptr);
        return;
    }
    // For a file of another type, a ".zovpat" file with the same base name is preferred when it
    // lies in the same folder: "foo.pat" gives way to "foo.zovpat" beside it. One found in a
    // different folder is ignored.
    if (type != kJson && type != kDevice) {
        char suffix[kNameMax], base[kNameMax];
        fileformat_divide(file, suffix, base);
        std::string modern = std::string(base) + ".zovpat";
        char other[kNameMax];
        std::snprintf(other, sizeof other, "%s", modern.c_str());
        short otherPath = 0;
        uint32_t otherType = 0;
        if (modern.size() < kNameMax && locate(other, &otherPath, &otherType) && otherPath == path) {
            std::snprintf(file, sizeof file, "%s", other);
            type = kJson;
        }
    }
    t_object *loaded = jbpatcher_load(x, file, path, type, usableArgs(x), x->b_args);
    if (!loaded)
        object_error(&x->b_box.b_ob, "bpatcher: error loading patcher %s", file);
    // Name, path and type are stored before jbpatcher_setpatcher, which hands the name and path on
    // to the patcher. They are kept even if the load failed, and the null patcher then empties the
    // box.
    x->b_name = gensym(file);
    x->b_path = path;
    x->b_filetype = type;
    jbpatcher_setpatcher(x, loaded);
    warnOutsideSearchPath(x, file, path);
}

// Takes over the patcher: it becomes the shown one, or is freed here if it is not a patcher. Null
// empties the box, and passing the patcher already shown does nothing.
void jbpatcher_setpatcher(t_jbpatcher *x, t_object *patcher)
{
    if (!x || (patcher && patcher == x->b_shown))
        return;
    if (!patcher || !jpatcher_is_patcher(patcher)) {
        dropShown(x);
        if (patcher) {
            object_error(&x->b_box.b_ob, "what was loaded is not a patcher!");
            object_free(patcher);
        }
        return;
    }
    // The cords are copied before dropShown, because freeing the old patcher takes its ports and
    // the cords on them away.
    const std::vector<BaggedLine> bag = bagLines(x);
    dropShown(x);
    x->b_shown = patcher;
    x->b_haspatcher = 1;
    x->b_box.b_bogus = 0;
    jbox_setinlet(&x->b_box, patcher);
    if (x->b_embed)
        object_attr_setsym(patcher, bn().name, bn().bpatcher);
    // The views rebuild after b_shown is set, as jbpatcher_getboxview makes its view from that
    // field.
    tellViews(x, "rebuildcontainedview");
    if (!x->b_embed) {
        x->b_fromfile = 1;
        // Optional messages are sent only if the patcher has a method for them.
        if (zgetfn(patcher, gensym("setclass")))
            object_method(patcher, gensym("setclass"));
    } else {
        x->b_fromfile = 0;
    }
    // An embedded patcher gets path 0, since its contents do not come from a folder. The path is
    // widened to pointer size because object_method takes untyped arguments.
    if (named(x->b_name) && zgetfn(patcher, gensym("filename")))
        object_method(patcher, gensym("filename"), x->b_name, reinterpret_cast<void *>(static_cast<t_ptr_int>(x->b_embed ? 0 : x->b_path)));
    restoreLines(x, bag);
}

void jbpatcher_jsave(t_jbpatcher *x, t_dictionary *d)
{
    // Only an embedded patcher is written into the parent's file. Otherwise the name attribute is
    // saved, and the file is loaded again on opening.
    if (x && d && x->b_embed && x->b_shown)
        jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(x->b_shown), d);
}

void jbpatcher_replace(t_jbpatcher *x, t_symbol *name) { jbpatcher_doreplace(x, name, 0); }

void jbpatcher_pupdate(t_jbpatcher *x, void *, void *)
{
    if (!x || x->b_embed || !named(x->b_name))
        return;
    // Reloads with the stored name, path and type, without a new search. The new patcher is loaded
    // before the old one is dropped; if the load fails, the box is left empty.
    t_object *loaded = jbpatcher_load(x, x->b_name->s_name, x->b_path, x->b_filetype, usableArgs(x), x->b_args);
    if (!loaded)
        object_error(&x->b_box.b_ob, "bpatcher: error loading patcher %s", x->b_name->s_name);
    dropContainedViews(x);
    jbpatcher_setpatcher(x, loaded);
}

void jbpatcher_updatepath(t_jbpatcher *x)
{
    if (!x || !x->b_fromfile || x->b_embed || !named(x->b_name) || std::strlen(x->b_name->s_name) >= kNameMax)
        return;
    char file[kNameMax];
    std::snprintf(file, sizeof file, "%s", x->b_name->s_name);
    short path = 0;
    uint32_t type = 0;
    // Only the stored path changes here; nothing is reloaded. The next jbpatcher_pupdate reads
    // from the new folder.
    if (locate(file, &path, &type) && path != x->b_path)
        x->b_path = path;
}

void jbpatcher_getfilesquery(t_jbpatcher *x, t_linklist **list)
{
    if (!x || !list)
        return;
    *list = linklist_new();
    // "replace" is the message by which this box takes a new file name.
    t_atom pair[2] = {zov::symbolAtom(gensym("bpatchers")), zov::symbolAtom(gensym("replace"))};
    if (*list)
        linklist_append(*list, atomarray_new(2, pair));
}

// A box without a file name answers with the name of its class.
t_symbol *jbpatcher_name(t_jbpatcher *x) { return x && named(x->b_name) ? x->b_name : bn().bpatcher; }

void *jbpatcher_dragtarget(t_jbpatcher *x, long patcher) { return patcher && x->b_shown ? static_cast<void *>(x->b_shown) : x; }

long jbpatcher_candisplayview(t_jbpatcher *) { return 1; }

t_object *jbpatcher_getboxview(t_jbpatcher *x)
{
    if (!x || !x->b_shown)
        return nullptr;
    t_atom a[2] = {zov::objectAtom(x->b_shown), zov::symbolAtom(names().empty)};
    return static_cast<t_object *>(object_new_typed(names().nobox, gensym("patcherview"), 2, a));
}

void jbpatcher_getmenuclassname(t_jbpatcher *x, t_symbol **name)
{
    if (x && name)
        *name = object_classname(x);
}

long jbpatcher_hittest(t_jbpatcher *x, t_object *, t_pt)
{
    if (!x)
        return 0;
    // A box that shows a patcher takes every hit. Only an empty one follows "clickthrough", which
    // lets the hit pass.
    if (x->b_shown)
        return 1;
    return object_attr_getlong(x, bn().clickthrough) ? 0 : 1;
}

void jbpatcher_pop(t_jbpatcher *x, long)
{
    if (!x)
        return;
    {
        // The lock is held in a block of its own because unpush takes the same mutex, and locking
        // it twice on one thread would hang. A box that is not on the stack leaves g_zov_newest
        // alone.
        std::lock_guard<std::mutex> hold(pushed().lock);
        std::vector<t_jbpatcher *> &boxes = pushed().boxes;
        if (std::find(boxes.begin(), boxes.end(), x) == boxes.end())
            return;
    }
    if (x->b_shown)
        g_zov_newest = x->b_shown;
    unpush(x);
}

t_zov_err jbpatcher_attrsetembed(t_jbpatcher *x, void *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const char on = atom_getlong(argv) ? 1 : 0;
    if (on == x->b_embed)
        return ZOV_ERR_NONE;
    x->b_embed = on;
    // An embedded box has no file to name, so the name cannot be edited until embedding is turned
    // off.
    object_attr_setdisabled(&x->b_box.b_ob, bn().name, on);
    // While jbpatcher_new reads the saved attributes only the flag is stored; jbpatcher_new makes
    // the patcher itself.
    if (!x->b_ready)
        return ZOV_ERR_NONE;
    // Turning embedding on keeps the shown patcher and cuts its tie to the file by clearing its
    // class and setting "vol" to 0. An empty box gets a new empty patcher.
    if (on) {
        if (!x->b_shown)
            jbpatcher_fromdictionary(x, nullptr);
        x->b_fromfile = 0;
        if (x->b_shown) {
            if (zgetfn(x->b_shown, gensym("clearclass")))
                object_method(x->b_shown, gensym("clearclass"));
            object_attr_setlong(x->b_shown, gensym("vol"), 0);
        }
    } else {
        // Turning it off replaces the embedded contents with the named file, or with nothing if
        // there is no name. Undo is asked for, because those contents are in no file of their own.
        jbpatcher_doreplace(x, x->b_name, 1);
    }
    return ZOV_ERR_NONE;
}

t_zov_err jbpatcher_attrgetpatcherdictionary(t_jbpatcher *x, void *, long *argc, t_atom **argv)
{
    if (!x || !argc || !argv)
        return ZOV_ERR_GENERIC;
    // Each read makes a new dictionary, which stays empty when no patcher is shown. It belongs to
    // the reader; here it is freed only when the atom cannot be allocated.
    t_dictionary *d = dictionary_new();
    if (!d)
        return ZOV_ERR_GENERIC;
    if (x->b_shown)
        jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(x->b_shown), d);
    char allocated = 0;
    if (atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE) {
        object_free(d);
        return ZOV_ERR_GENERIC;
    }
    atom_setobj(*argv, d);
    return ZOV_ERR_NONE;
}

t_zov_err jbpatcher_attrsetpatcherdictionary(t_jbpatcher *x, void *, long argc, t_atom *argv)
{
    // Exactly one atom holding a dictionary object is accepted; anything else leaves the shown
    // patcher alone.
    if (!x || argc != 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv) ||
        object_classname(atom_getobj(argv)) != bn().dictionary)
        return ZOV_ERR_GENERIC;
    jbpatcher_fromdictionary(x, static_cast<t_dictionary *>(atom_getobj(argv)));
    return ZOV_ERR_NONE;
}

t_zov_err jbpatcher_notify(t_jbpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    if (x->b_ready && msg == bn().attr_modified && data) {
        auto *attrname = static_cast<t_symbol *>(object_method(data, bn().getname));
        if (sender == x) {
            const bool edited = x->b_shown && reinterpret_cast<t_jpatcher *>(x->b_shown)->editedabstraction;
            if (attrname == bn().name) {
                // Undo is asked for when the patcher has contents that reloading a file would not
                // bring back: an embedded one, or an abstraction with edits.
                jbpatcher_doreplace(x, x->b_name, x->b_embed || edited);
            } else if (attrname == bn().args) {
                // New arguments take effect by reloading, which would throw away embedded or
                // edited contents, so those are kept and the user is told.
                if (x->b_embed || edited)
                    object_error(&x->b_box.b_ob, "args will be updated when patcher is reloaded");
                else
                    jbpatcher_doreplace(x, x->b_name, 0);
            } else if (attrname == bn().viewvisibility) {
                // This change ends here and is not passed on to jbox_notify.
                return ZOV_ERR_NONE;
            } else if (attrname == bn().bgcolor) {
                object_attr_touch(&x->b_box.b_ob, bn().bgmode);
            }
        } else if (attrname == gensym("dirty")) {
            // The state is read from the shown patcher and not from the sender. While it has
            // unsaved changes, name and args are disabled, as changing either would reload the
            // file over them.
            const long dirty = x->b_shown ? jpatcher_get_dirty(x->b_shown) : 0;
            object_attr_setdisabled(&x->b_box.b_ob, bn().args, dirty);
            object_attr_setdisabled(&x->b_box.b_ob, bn().name, dirty);
        }
    }
    return jbox_notify(&x->b_box, s, msg, sender, data);
}

// Turns a plain argument list into dictionary entries. "10 20 300 200 0 0 foo 3 a b" gives the
// rectangle (10, 20, 300, 200), offset (0, 0), name "foo", flags 3 (border 1, embed 1, noscroll 0)
// and the arguments a and b.
void jbpatcher_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv)
{
    if (!d || argc < 6 || !argv)
        return;
    // All six leading numbers are checked before anything is written, so a bad list leaves the
    // dictionary unchanged.
    for (long i = 0; i < 6; ++i)
        if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT)
            return;
    t_atom rect[4], offset[2];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, atom_getfloat(argv + i));
    atom_setfloat(offset, atom_getfloat(argv + 4));
    atom_setfloat(offset + 1, atom_getfloat(argv + 5));
    dictionary_appendatoms(d, names().patching_rect, 4, rect);
    dictionary_appendatoms(d, gensym("offset"), 2, offset);
    // The name and the flags are optional and known by type alone: a symbol in seventh place is
    // the name, and an integer next is the flags. What follows becomes the arguments, cut at
    // JBPATCHER_MAX_ARGS.
    long i = 6;
    if (i < argc && atom_gettype(argv + i) == ATOM_SYMBOL)
        dictionary_appendsym(d, bn().name, atom_getsym(argv + i++));
    if (i < argc && atom_gettype(argv + i) == ATOM_LONG) {
        const t_atom_long flags = atom_getlong(argv + i++);
        dictionary_appendlong(d, gensym("border"), flags & 1);
        dictionary_appendlong(d, bn().embed, (flags >> 1) & 1);
        dictionary_appendlong(d, gensym("noscroll"), (flags >> 2) & 1);
    }
    if (i < argc)
        dictionary_appendatoms(d, bn().args, std::min<long>(argc - i, JBPATCHER_MAX_ARGS), argv + i);
}

} // extern "C"

namespace zov::box {

bool valueIsMadeForReader(t_object *o, t_symbol *attr)
{
    // True only for "patcherdictionary" on a box of this class, whose getter makes a new
    // dictionary at each read. Before the class is registered the answer is false.
    return o && g_bpatcher && object_class(o) == g_bpatcher && attr == gensym("patcherdictionary");
}

} // namespace zov::box
