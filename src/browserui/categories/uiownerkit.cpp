/* The owners' shared pieces. */

#include "browserui/categories/uiownerkit.h"

#include "browserui/boxes/boxnames.h"

#include <cstring>

#include "app/preferences.h"
#include "app/simpleprefs.h"
#include "browser/categoryowner.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"

namespace zov::browserui {

namespace {

long nullPreview(t_object *, t_object *, void **component)
{
    if (component)
        *component = nullptr;
    return 0;
}

} // namespace

// Each attribute reads and writes its field directly at the offset, with no getter or setter, so
// the type text must match the field's C type.
t_class *newUiOwnerClass(const char *name, method free, long size, const std::vector<OwnerAttribute> &attributes,
                         bool addPreview)
{
    t_class *c = class_new(name, nullptr, free, size, nullptr, ATOM_NOTCALLABLE, 0);
    for (const auto &a : attributes)
        class_addattr(c, attr_offset_new(a.name, gensym(a.type), 0, nullptr, nullptr, a.offset));
    if (addPreview)
        addMethod(c, zov::asMethod(&nullPreview), "createpreviewcomponent");
    return c;
}

void addMethod(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

// The first six offsets are taken in t_categoryowner_common and count from the start of the
// record, so that struct must come first in it. The default resultsClass of -1 leaves out
// "results_classname"; 0 would still count as an offset.
std::vector<OwnerAttribute> commonAttributes(long kind, long multiselect, long resultsClass)
{
    std::vector<OwnerAttribute> a = {
        {"rowheight", "long", offsetof(t_categoryowner_common, rowheight)},
        {"detailsheight", "long", offsetof(t_categoryowner_common, detailsheight)},
        {"label", "symbol", offsetof(t_categoryowner_common, label)},
        {"description", "symbol", offsetof(t_categoryowner_common, description)},
        {"omnistring", "symbol", offsetof(t_categoryowner_common, omnistring)},
        {"prefix", "symbol", offsetof(t_categoryowner_common, prefix)},
        {"kind", "symbol", kind},
        {"multiselect", "char", multiselect},
    };
    if (resultsClass >= 0)
        a.push_back({"results_classname", "symbol", resultsClass});
    return a;
}

namespace {

bool isNumber(const t_atom *a) { return atom_gettype(a) == ATOM_LONG || atom_gettype(a) == ATOM_FLOAT; }

} // namespace

long clearFree(char *mustfree)
{
    if (mustfree)
        *mustfree = 0;
    return 0;
}

void viewLabels(const char *first, t_symbol **one, t_symbol **two)
{
    if (one)
        *one = gensym_tr(first);
    if (two)
        *two = gensym_tr("View by Name");
}

bool inCategory(const char *filename, t_dictionary *extra)
{
    t_symbol *collection = zov::browser::extraCategory(extra);
    // A row without a file name is looked up as the empty symbol, so gensym never gets a null
    // pointer.
    return !collection || categoryowner_isfileincollection(gensym(filename ? filename : ""), collection);
}

std::string fileDetails(t_dictionary *row)
{
    std::string out = "<b>" + zov::browser::markupEscaped(zov::browser::rowFilename(row).c_str()) + "</b> ";
    t_dictionary *metadata = rowMetadata(row);
    if (!metadata)
        return out;
    long count = 0;
    t_atom *dims = nullptr;
    // The count is tested before the atoms, so dims + 1 is read only when there are two.
    // Dimensions 640 and 480 give "(640 x 480)"; floats pass the test too but lose their fraction,
    // 640.5 becoming 640.
    if (dictionary_getatoms(metadata, gensym("dimensions"), &count, &dims) == ZOV_ERR_NONE && count == 2 &&
        isNumber(dims) && isNumber(dims + 1))
        out += "(" + std::to_string(static_cast<long long>(atom_getlong(dims))) + " x " +
               std::to_string(static_cast<long long>(atom_getlong(dims + 1))) + ")";
    if (const char *path = dictionaryText(metadata, "path"))
        out += "<br />" + zov::browser::markupEscaped(path);
    return out;
}

void includeChanged(t_object *checkbox, char *flag, char *preference, t_object *panel, bool tabs)
{
    // A control that gives no value leaves the flag, the preference and the panel as they were.
    // Otherwise any nonzero long is stored as 1 in both places, even when there is no panel to
    // tell.
    const std::vector<t_atom> value = controlValue(checkbox);
    if (value.empty())
        return;
    *flag = *preference = atom_getlong(value.data()) != 0;
    if (!panel)
        return;
    // The tabs are brought up to date before the query is sent, since the preference also decides
    // which collections are shown as tabs.
    if (tabs)
        object_method(panel, gensym("updatefiltertabs"));
    object_method(panel, gensym("sendquery"));
}

// Accepts a null row and answers null, which dictionaryText accepts in turn, so the two calls can
// be nested without a test between them.
t_dictionary *rowMetadata(t_dictionary *row)
{
    t_object *metadata = nullptr;
    if (!row || dictionary_getdictionary(row, gensym("metadata"), &metadata) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(metadata);
}

const char *dictionaryText(t_dictionary *d, const char *key)
{
    if (!d)
        return nullptr;
    const char *text = nullptr;
    // The string form is tried first and the symbol form second. The text is not copied: it
    // belongs to the dictionary or the symbol, so the caller must not free it and should use it
    // while the dictionary lives.
    if (dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text)
        return text;
    t_symbol *s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == ZOV_ERR_NONE && s)
        return s->s_name;
    return nullptr;
}

// The index counts from 0. A short row, a null array and a null column all give "", so callers can
// pass the result on without a null test.
const char *fieldAt(long fieldcount, char **fields, long index)
{
    return fields && index < fieldcount && fields[index] ? fields[index] : "";
}

std::string factoryCondition(bool include)
{
    t_string *s = string_new("");
    categoryowner_setfactorycontentcondition(s, include ? 1 : 0);
    // The text is copied before object_free, because string_getptr points into the string object.
    std::string out = string_getptr(s);
    object_free(s);
    return out;
}

bool resolves(const char *folder, const char *file, short *path, std::string *name)
{
    const std::string full = std::string(folder ? folder : "") + "/" + (file ? file : "");
    // The length must stay below MAX_PATH_CHARS to leave room for the closing null character. The
    // outputs are written only after the path has resolved, so on false the caller's variables
    // keep their values.
    if (full.size() >= MAX_PATH_CHARS)
        return false;
    short p = 0;
    char filename[MAX_PATH_CHARS];
    filename[0] = '\0';
    if (path_frompathname(full.c_str(), &p, filename) != 0)
        return false;
    if (path)
        *path = p;
    if (name)
        *name = filename;
    return true;
}

// Each call makes a new dictionary that nothing here keeps, so it passes to the caller. A null
// path is stored as "".
t_dictionary *pathMetadata(const char *path)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("path"), path ? path : "");
    return d;
}

// With a count of 0 and a null pointer going in, object_getvalueof allocates the atoms itself.
// They are copied into the vector and the block is then freed, even if the call reported an error
// after allocating.
std::vector<t_atom> controlValue(t_object *control)
{
    long ac = 0;
    t_atom *av = nullptr;
    std::vector<t_atom> out;
    if (control && object_getvalueof(control, &ac, &av) == ZOV_ERR_NONE && av)
        out.assign(av, av + ac);
    if (av)
        sysmem_freeptr(av);
    return out;
}

void defineFactoryPreference(const char *name, const char *label, char *flag)
{
    preferences_defineoption(name, label, "interface", flag, nullptr, 1);
}

// The offsets are added to the area's corner. With the values from tabbed_option_layout (3, 22, 4,
// 20) and an area at 10, 50, the checkbox gets the rectangle 13 54 24 20 and the label 32 54 115
// 20.
OptionBoxes makeOptionCheckbox(t_object *patcher, const t_rect *area, double boxdx, double labeldx, double dy,
                               double height, const char *text, t_object *owner)
{
    OptionBoxes boxes;
    if (!patcher || !area)
        return boxes;
    boxes.checkbox = newobject_sprintf(patcher,
                                       "@zovclass %s @itemtype 1 @size 1 @patching_rect %.2f %.2f %.2f %.2f "
                                       "@bgcolor 0 0 0 0 @activecolor 0.8 0.8 0.8 1",
                                       browserBoxClass("radiogroup"), area->x + boxdx, area->y + dy, 24.0, height);
    // The text is translated before mayquote, so that a label of several words still reaches @text
    // as one value.
    boxes.label = newobject_sprintf(patcher,
                                    "@zovclass %s @patching_rect %.2f %.2f %.2f %.2f @fontsize 11 @fontname %s "
                                    "@text %s @textcolor 0.8 0.8 0.8 1",
                                    browserBoxClass("comment"), area->x + labeldx, area->y + dy, 115.0, height, systemfontname(),
                                    mayquote(str_tr(text)));
    // This attachment is what brings the checkbox's "modified" to the owner's notify method.
    if (boxes.checkbox && owner)
        object_attach_byptr_register(owner, boxes.checkbox, gensym("box"));
    return boxes;
}

void setCheckbox(t_object *checkbox, long value)
{
    if (!checkbox)
        return;
    t_atom a;
    atom_setlong(&a, value);
    object_method_typed(checkbox, gensym("set"), 1, &a, nullptr);
}

void freeOptionBoxes(OptionBoxes &boxes)
{
    for (t_object *box : {boxes.checkbox, boxes.label}) {
        if (!box)
            continue;
        // A box that sits in a patcher is deleted through it, so that the patcher does not keep a
        // pointer to freed memory; only a box without one is freed directly.
        if (t_object *patcher = jbox_get_patcher(box))
            jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(patcher), box);
        else
            object_free(box);
    }
    // Clearing both pointers makes a second call harmless. That happens when an owner is closed
    // and then freed, as tabbed_close and tabbedFree both come here.
    boxes = {};
}

t_symbol *storedResultsClass(const char *key)
{
    t_symbol *s = nullptr;
    t_dictionary *prefs = simpleprefs_dictionary();
    // An entry that exists but is empty counts as absent and also gives "photogrid".
    if (prefs && dictionary_getsym(prefs, gensym(key), &s) == ZOV_ERR_NONE && s && s->s_name[0])
        return s;
    return gensym("photogrid");
}

void storeResultsClass(const char *key, t_symbol *classname)
{
    if (t_dictionary *prefs = simpleprefs_dictionary())
        dictionary_appendsym(prefs, gensym(key), classname ? classname : gensym("photogrid"));
}

void CollectionTabs::make()
{
    user = linklist_new();
    all = linklist_new();
    // The lists hold symbols, which they do not own. The data flag keeps linklist_clear and
    // object_free from trying to free the items as objects.
    linklist_flags(user, OBJ_FLAG_DATA);
    linklist_flags(all, OBJ_FLAG_DATA);
}

void CollectionTabs::free()
{
    object_free(user);
    object_free(all);
    user = all = nullptr;
}

void CollectionTabs::add(t_object *owner, long n, t_symbol *filename)
{
    // The number of the base query picks the list: a row of query 0 goes to user, one of query 1
    // to all, and other numbers add nothing.
    if (n == 0 || n == 1)
        categoryowner_testcollectionmembership(owner, filename, n == 0 ? user : all);
}

void CollectionTabs::sort()
{
    categoryowner_sortcollectionlist(user);
    categoryowner_sortcollectionlist(all);
}

void CollectionTabs::clear()
{
    linklist_clear(user);
    linklist_clear(all);
}

std::vector<t_symbol *> CollectionTabs::names(bool includeBuiltIn) const
{
    // Before make() and after free() the list is null, and the result is then empty.
    t_linklist *list = includeBuiltIn ? all : user;
    std::vector<t_symbol *> out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        out.push_back(static_cast<t_symbol *>(linklist_getindex(list, i)));
    return out;
}

namespace {

// Does nothing unless the base query has finished. Otherwise it empties both lists and clears
// basedone, so that the base query may run again and fill them anew.
void teardown(PanelLife &life, CollectionTabs &tabs)
{
    if (!life.basedone)
        return;
    tabs.clear();
    life.basedone = 0;
}

} // namespace

// With the panel open the change is only noted, so the tabs on show keep their names until
// panelClosed runs the teardown.
void collectionChanged(PanelLife &life, CollectionTabs &tabs)
{
    if (life.closed)
        teardown(life, tabs);
    else
        life.pendingTeardown = 1;
}

void panelClosed(PanelLife &life, CollectionTabs &tabs)
{
    life.closed = 1;
    if (life.pendingTeardown)
        teardown(life, tabs);
    life.pendingTeardown = 0;
}

void attachToCollectionManager(t_object *owner)
{
    // The manager is found through the object bound to this symbol. Without one the owner is not
    // attached and gets no collection changes from it.
    if (auto *manager = static_cast<t_object *>(gensym("##collectionmanager##")->s_thing))
        object_attach_byptr_register(owner, manager, gensym("nobox"));
}

} // namespace zov::browserui
