/* The patcher's small messages for views, finding, help, the toolbar and the inspector
   (patcherviewrows.h). */
#include "patcher/patcherviewrows.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "files/searchpath.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/boxsearch.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"

using namespace zov::patcher;

namespace {

// A null symbol and the symbol of the empty string count alike, so after a false answer the caller
// can read s_name without a null check.
bool isEmpty(t_symbol *s) { return !s || !s->s_name[0]; }

// The patcher argument is ignored: the flag is one global, so setting it through one patcher
// changes what every other patcher answers.
t_atom_long getDontShow(t_jpatcher *) { return g_dont_show_subpatchers; }
void setDontShow(t_jpatcher *, long flag) { g_dont_show_subpatchers = flag != 0; }

t_object *getBoxView(t_jpatcher *x)
{
    t_atom a[2];
    atom_setobj(a, x);
    // The second argument is the empty symbol, where jpatcher_makeview passes an owner object or
    // leaves the place out.
    atom_setsym(a + 1, gensym(""));
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
}

t_zov_err grabFocus(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    // The type is checked before atom_getobj reads the atom. Atoms after the first are ignored.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT)
        return -1;
    jpatcher_boxnotify(x, static_cast<t_object *>(atom_getobj(argv)), gensym("grabfocus"));
    return 0;
}

long openParent(t_jpatcher *x)
{
    // The answer is 0 whether or not a parent was there to show, so a caller cannot tell the two
    // cases apart.
    if (t_object *parent = jpatcher_getparentpatcher(x))
        object_method(parent, gensym("vis"));
    return 0;
}

long openTopPatcher(t_jpatcher *x)
{
    if (t_object *top = jpatcher_get_toppatcher(x))
        object_method(top, gensym("vis"));
    return 0;
}

void getBoxNames(t_jpatcher *x, long *count, t_symbol ***names)
{
    // With either output missing nothing is written. Otherwise both are cleared first, so a
    // patcher without a name table reports zero names and a null array.
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (x->namedboxes)
        hashtab_getkeys(x->namedboxes, count, names);
}

/* "setclass", "clearclass", "lockdown": a flag on the patcher and every subpatcher. */
template <size_t Offset, char Value>
void setEverywhere(t_jpatcher *x)
{
    // The value is written as one char at a byte offset, so Offset must name a one-byte field. The
    // patcher's own flag is set before the walk over its boxes begins.
    reinterpret_cast<char *>(x)[Offset] = Value;
    BoxWalk walk(x);
    // The loop stops as soon as the walk reports the patcher gone, and a box that comes back null
    // is skipped instead of being asked for its object.
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        t_object *held = box ? heldObject(box) : nullptr;
        if (!held)
            continue;
        // The index is passed by pointer and carried from call to call until the answer is null,
        // so an object that holds several subpatchers has them all visited. The recursion then
        // reaches the patchers nested inside those.
        long index = 0;
        while (auto *sub = static_cast<t_object *>(object_subpatcher(held, &index, nullptr)))
            if (jpatcher_is_patcher(sub))
                setEverywhere<Offset, Value>(asPatcher(sub));
    }
}

void addPvar(t_jpatcher *x, t_object *o)
{
    if (!o)
        return;
    // The list is made when the first object arrives. Until then pvars stays null, which
    // deletePvar tests for.
    if (!x->pvars)
        x->pvars = linklist_new();
    linklist_append(x->pvars, o);
}

void deletePvar(t_jpatcher *x, t_object *o)
{
    if (x->pvars && o)
        linklist_chuckobject(x->pvars, o);
}

void toViews(t_jpatcher *x, t_symbol *message, long argc, t_atom *argv)
{
    // The views are copied out before the message goes to them, because a view's handler may
    // change x->views and shift the positions that a loop over the live list relies on.
    std::vector<t_object *> views;
    for (long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i)
        if (auto *v = static_cast<t_object *>(linklist_getindex(x->views, i)))
            views.push_back(v);
    for (t_object *v : views)
        object_method_typed(v, message, argc, argv, nullptr);
}

void startProgress(t_jpatcher *x, t_object *box, double value)
{
    t_atom a[2];
    atom_setobj(a, box);
    atom_setfloat(a + 1, value);
    toViews(x, gensym("startprogress"), 2, a);
}

void stopProgress(t_jpatcher *x, t_object *box)
{
    t_atom a;
    atom_setobj(&a, box);
    toViews(x, gensym("stopprogress"), 1, &a);
}

void showProject(t_jpatcher *x)
{
    if (x->project)
        object_method(x->project, gensym("vis"));
}

t_object *getProject(t_jpatcher *x)
{
    // The field is read from the top patcher, so a subpatcher answers the project of the tree it
    // sits in.
    auto *top = asPatcher(jpatcher_get_toppatcher(x));
    return top ? top->project : nullptr;
}

void inspectorRect(t_jpatcher *, double *x, double *y, double *w, double *h)
{
    *x = 100, *y = 100, *w = 560, *h = 500;
}

// The components are fractions of 1: 243, 237 and 235 out of 255 come to about 0.953, 0.929 and
// 0.922, at full opacity.
void inspectorColor(t_jpatcher *, double *r, double *g, double *b, double *a)
{
    *r = 243.0 / 255, *g = 237.0 / 255, *b = 235.0 / 255, *a = 1.0;
}

void inspectorTitle(t_jpatcher *x, t_symbol **title)
{
    // The fixed format is translated first and the name put in afterwards, so the translation is
    // looked up without the name. snprintf cuts the result at 2047 bytes.
    char text[2048];
    std::snprintf(text, sizeof text, str_tr("%s inspector"), isEmpty(x->name) ? "" : x->name->s_name);
    *title = gensym(text);
}

void inspectorCustomize(t_jpatcher *, t_object *inspector)
{
    if (inspector)
        object_attr_setlong(inspector, gensym("name_width"), 260);
}

void inspectorFontAttr(t_jpatcher *, t_symbol **name, t_symbol **size, t_symbol **face)
{
    *name = gensym("default_fontname"), *size = gensym("default_fontsize"), *face = gensym("default_fontface");
}

void inspectorToolbarId(t_jpatcher *, t_symbol **id) { *id = gensym("patcherinspector"); }

/* One list of toolbar items, the other its mirror: an item in the other list only leaves it. */
void moveToolbarItem(t_linklist **into, t_linklist **other, t_symbol *item)
{
    if (!item)
        return;
    // Excluding an item that sits among the additions takes it out of them and stops there, so it
    // is then in neither list; excluding it once more puts it among the exclusions. This keeps an
    // item from being in both lists at once.
    if (*other) {
        const t_atom_long at = linklist_objptr2index(*other, item);
        if (at >= 0) {
            linklist_chuckindex(*other, at);
            return;
        }
    }
    if (!*into) {
        *into = linklist_new();
        // The items are shared symbols that do not belong to the list, so it is flagged as holding
        // references.
        linklist_flags(*into, OBJ_FLAG_REF);
    }
    linklist_append(*into, item);
}

/* The name with its patcher-file suffix taken off. */
std::string withoutSuffix(const char *name)
{
    // At most one suffix comes off: "gain.zovhelp" gives "gain" and "gain.pat.json" gives
    // "gain.pat". The size test is strict, so a name that is nothing but a suffix, such as ".pat",
    // is kept whole.
    std::string s = name;
    for (const char *suffix : {".zovpat", ".zovhelp", ".json", ".pat"})
        if (s.size() > std::strlen(suffix) && s.compare(s.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            return s.substr(0, s.size() - std::strlen(suffix));
    return s;
}

bool onSearchPath(const std::string &file)
{
    // The search takes a writable buffer, so the name is copied, cut to 511 bytes if longer. A
    // zero result means the file was found.
    char name[512];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    short path = 0;
    uint32_t type = 0;
    return locatefile_extended(name, &path, &type, nullptr, 0) == 0;
}

} // namespace

namespace zov::patcher {

void addPlainMessages(t_class *c, std::initializer_list<PlainMessage> rows)
{
    // These functions take plain C arguments instead of atoms, hence ATOM_NOTCALLABLE. Nothing
    // here checks the arguments, so each caller must match the function's signature.
    for (const PlainMessage &r : rows)
        class_addmethod(c, r.fn, r.name, ATOM_NOTCALLABLE, 0);
}

void addViewRowMessages(t_class *c)
{
    using zov::asMethod;
    addPlainMessages(c, {
        {"getnthview", asMethod(&jpatcher_getnthview)},
        {"getboxview", asMethod(&getBoxView)},
        {"getdontshowsubpatcher", asMethod(&getDontShow)},
        {"setdontshowsubpatcher", asMethod(&setDontShow)},
        {"openparent", asMethod(&openParent)},
        {"opentoppatcher", asMethod(&openTopPatcher)},
        {"find", asMethod(&jpatcher_find)},
        {"helpname", asMethod(&jpatcher_helpname)},
        {"getboxnames", asMethod(&getBoxNames)},
        {"getnamedbox", asMethod(&jpatcher_getnamedbox)},
        {"setclass", asMethod(&setEverywhere<offsetof(t_jpatcher, abstraction), 1>)},
        {"clearclass", asMethod(&setEverywhere<offsetof(t_jpatcher, abstraction), 0>)},
        {"lockdown", asMethod(&setEverywhere<offsetof(t_jpatcher, noedit), 1>)},
        {"addpvar", asMethod(&addPvar)},
        {"deletepvar", asMethod(&deletePvar)},
        {"showproject", asMethod(&showProject)},
        {"getproject", asMethod(&getProject)},
        {"excludetoolbaritem", asMethod(&jpatcher_excludetoolbaritem)},
        {"includetoolbaritem", asMethod(&jpatcher_includetoolbaritem)},
        {"startprogress", asMethod(&startProgress)},
        {"stopprogress", asMethod(&stopProgress)},
        {"inspector_rect", asMethod(&inspectorRect)},
        {"inspector_color", asMethod(&inspectorColor)},
        {"inspector_title", asMethod(&inspectorTitle)},
        {"inspector_customize", asMethod(&inspectorCustomize)},
        {"inspector_fontattr", asMethod(&inspectorFontAttr)},
        {"inspector_toolbarid", asMethod(&inspectorToolbarId)},
    });
    // This handler receives atoms and returns an error code, so it cannot be a row of the table
    // above.
    class_addmethod(c, zov::asMethod(&grabFocus), "grabfocus", ATOM_VARLIST_RESULT, 0);
}

} // namespace zov::patcher

extern "C" {

t_symbol *jpatcher_get_windowtitle(t_jpatcher *x, long *istitle)
{
    // The flag is optional and is cleared before any return, so it reads 1 only when the title
    // itself is answered.
    if (istitle)
        *istitle = 0;
    if (!x)
        return gensym("");
    if (!isEmpty(x->title)) {
        if (istitle)
            *istitle = 1;
        return x->title;
    }
    return x->name ? x->name : gensym("");
}

t_object *jpatcher_getnthview(t_jpatcher *x, long index)
{
    if (!x || !x->views || index < 0 || index >= linklist_getsize(x->views))
        return nullptr;
    return static_cast<t_object *>(linklist_getindex(x->views, index));
}

long jpatcher_find(t_jpatcher *x, const char *text, long flags, long *count, t_atom **ids, long *patchercount,
                   t_atom **pairs)
{
    // A missing argument gives -1 before any output is touched. An empty text clears the outputs
    // and answers 0 with nothing found.
    if (!x || !text || !count || !ids || !patchercount || !pairs)
        return -1;
    *count = 0, *ids = nullptr, *patchercount = 0, *pairs = nullptr;
    if (!text[0])
        return 0;
    // The text is prepared once, before the walk. The string lives until after the context is
    // freed, so the context may point into it.
    const std::string wanted = searchCandidate(text, (flags & JPATCHER_FIND_CASESENSITIVE) != 0);
    t_jpatcher_findcontext *c = jpatcher_findcontext_new(x, wanted.c_str(), flags);
    if (!c)
        return 0;
    jpatcher_iterate(x, zov::asMethod(&jpatcher_find_cb), c, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES, nullptr);
    // With no matches the array pointer stays null, and the caller has nothing to free.
    if (c->foundcount > 0) {
        *ids = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<t_ptr_uint>(c->foundcount)));
        for (long i = 0; i < c->foundcount; ++i)
            atom_setsym(*ids + i, jbox_get_id(c->found[i]));
        *count = c->foundcount;
    }
    // The pairs lie flat: two subpatchers give four atoms, with box ids at 0 and 2 and match
    // counts at 1 and 3. The count handed back is 2, the number of pairs and not of atoms.
    if (c->othercount > 0) {
        *pairs = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * 2 * static_cast<t_ptr_uint>(c->othercount)));
        for (long i = 0; i < c->othercount; ++i) {
            t_object *box = reinterpret_cast<t_object *>(c->others[i]->box);
            // A patcher without a box still takes its two places, with the empty symbol as id, so
            // the positions of the later pairs hold.
            atom_setsym(*pairs + 2 * i, box ? jbox_get_id(box) : gensym(""));
            atom_setlong(*pairs + 2 * i + 1, c->othermatches[i]);
        }
        *patchercount = c->othercount;
    }
    // Ids and counts have been copied into the caller's arrays by now, so the context can go.
    jpatcher_findcontext_free(c);
    return 0;
}

void jpatcher_helpname(t_jpatcher *x, char *name)
{
    if (!name)
        return;
    // The buffer is emptied before the patcher is checked, so a null patcher leaves an empty
    // string and not the old content.
    name[0] = 0;
    if (!x)
        return;
    std::string s;
    if (!isEmpty(x->name))
        s = withoutSuffix(x->name->s_name);
    else if (!isEmpty(x->title))
        s = x->title->s_name;
    else
        s = "patcher";
    // A patcher held in a box keeps its name only if a help file of that name is on the search
    // path. Otherwise the class of the box stands in, or "patcher" when there is no class or it is
    // "newobj". A patcher without a box skips the file check.
    if (x->box) {
        s = withoutSuffix(s.c_str());
        if (!onSearchPath(s + ".zovhelp") && !onSearchPath(s + ".help")) {
            t_symbol *cls = object_classname(x->box);
            s = !cls || cls == gensym("newobj") ? "patcher" : cls->s_name;
        }
    }
    std::snprintf(name, 512, "%s", s.c_str());
}

void jpatcher_excludetoolbaritem(t_jpatcher *x, t_symbol *item)
{
    // The two lists go in swapped compared with jpatcher_includetoolbaritem. They are passed by
    // address so that moveToolbarItem can create the one it needs.
    if (x)
        moveToolbarItem(&x->toolbarexclusions, &x->toolbaradditions, item);
}

void jpatcher_includetoolbaritem(t_jpatcher *x, t_symbol *item)
{
    if (x)
        moveToolbarItem(&x->toolbaradditions, &x->toolbarexclusions, item);
}

} // extern "C"
