/* The objects owner, "browser_objects": the object classes of the file database, one tab per
   package with subcategories from the objects' tags, a "Show Math Operators" option, and
   details of a class's name and digest whose links open its help or reference. Package names
   and tags come from the database: they reach SQL quoted and, inside LIKE, escaped. */

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browserui/categories/objectsowner.h"
#include "browserui/categories/uiownerkit.h"
#include "browserui/categories/uiowners.h"
#include "browserui/explorer/objdata.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "objects/objectsseams.h"
#include "patcher/patchertypes.h"

namespace zov::browserui {

namespace {

using zov::browser::OwnerTexts;

ReferenceOpeners g_openers; /* set before any panel; main thread */
t_class *g_objectsClass = nullptr;

// One package and its subcategory menu. The map is filled by addTag as tag rows arrive; sorted is
// filled from its keys in objects_finalize, and menu positions index sorted, so the two must hold
// the same names.
struct Package {
    t_symbol *name;
    std::map<std::string, std::string> subcategories; /* display name -> full tag */
    std::vector<t_symbol *> sorted;
};

// The attributes at the head of the object, kept in a struct of their own. It is the first member
// of ObjectsOwner, so an offset taken in ObjectsLead is also the right offset in the whole owner.
struct ObjectsLead {
    t_object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    t_symbol *label;
    t_symbol *description;
    t_symbol *omnistring;
};

// The containers are held by pointer, created in objects_new and deleted in objects_free.
// objects_new does not set current, tabs, panel, basedone or operators, yet later code tests them,
// so it counts on object_alloc giving zeroed memory.
struct ObjectsOwner {
    ObjectsLead lead;
    t_symbol *current;
    t_symbol *kind;
    t_dictionary *tabs;
    std::vector<Package> *packages;
    std::vector<t_symbol *> *gathered; /* the package query's names until "finalize" */
    t_object *panel;
    t_symbol *rolename;
    OptionBoxes *option;
    char basedone;
    char operators;
    char multiselect;
    OwnerTexts *texts;
};

// The label doubles as the value meaning "no restriction". objects_query compares symbols by
// pointer, so the menus, the extra dictionary and the query all have to take it from here.
t_symbol *allLabel() { return gensym(str_tr("All")); }

t_object *objects_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<ObjectsOwner *>(object_alloc(g_objectsClass));
    if (!x)
        return nullptr;
    x->lead.rowheight = 22;
    x->lead.detailsheight = 60;
    x->lead.label = gensym_tr("Objects");
    x->lead.description = gensym_tr("objects");
    x->lead.omnistring = gensym("kind:object factory:true");
    x->kind = gensym("object");
    x->rolename = gensym("object");
    x->packages = new std::vector<Package>;
    x->gathered = new std::vector<t_symbol *>;
    x->option = new OptionBoxes;
    x->texts = new OwnerTexts;
    return &x->lead.ob;
}

// The boxes are freed before the OptionBoxes that refers to them is deleted.
void objects_free(ObjectsOwner *x)
{
    cpost("objects_categoryowner_free\n");
    freeOptionBoxes(*x->option);
    if (x->tabs)
        object_free(x->tabs);
    delete x->packages;
    delete x->gathered;
    delete x->option;
    delete x->texts;
}

// The base is read in steps: query 0 lists the packages, then query n asks for the tags of
// gathered[n - 1]. With three packages, n 1 to 3 give a statement and n 4 leaves *sql null. The
// rows of query 0 must therefore have been delivered before query 1 is asked for.
long objects_basequery(ObjectsOwner *x, long n, char **sql)
{
    if (!sql)
        return 0;
    *sql = nullptr;
    if (x->basedone)
        return 0;
    if (n == 0)
        return zov::browser::handOut(x->texts->sql,
                                     "SELECT DISTINCT _package FROM _things WHERE _status = '' AND _kind = 'object' "
                                     "GROUP BY LOWER(_package)",
                                     sql);
    if (n < 1 || static_cast<size_t>(n) > x->gathered->size())
        return 0;
    return zov::browser::handOut(x->texts->sql,
                                 "SELECT _tags FROM _things WHERE _status = '' AND _kind = 'object' AND _package = '" +
                                     zov::browser::quotedLiteral((*x->gathered)[static_cast<size_t>(n - 1)]->s_name) + "'",
                                 sql);
}

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

/* One tag of package P, as the subcategory menu takes it. */
void addTag(Package &p, std::string tag)
{
    // A tag equal to the package's name would only repeat the tab, so it makes no subcategory.
    const std::string name = p.name->s_name;
    if (name == "Zov for Uvra" || tag == name)
        return;
    // A tag that mentions one of these three names counts only in the package called exactly that.
    if ((name != "Sivo" && contains(tag, "Sivo")) || (name != "Zov" && contains(tag, "Zov")) ||
        (name != "Vorlen" && contains(tag, "Vorlen")))
        return;
    // The display name is what follows the package name in the tag. In package "Vorlen", the tag
    // "Vorlen geometry" is found at 0, start moves to 6 and past the space to 7, and the menu
    // shows "Geometry". A tag without the package name is shown whole.
    size_t start = 0;
    const size_t at = name.empty() ? std::string::npos : tag.find(name);
    if (at != std::string::npos) {
        start = at + name.size();
        while (start < tag.size() && tag[start] == ' ')
            ++start;
    }
    // Nothing is left when the tag is empty or ends with the package name and spaces. The test
    // also keeps tag[start] below within the string.
    if (start >= tag.size())
        return;
    tag[start] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[start])));
    // emplace keeps the first full tag when two tags shorten to the same display name. The capital
    // was written into the tag itself, so the stored full tag carries it too.
    p.subcategories.emplace(tag.substr(start), tag);
}

// Takes the rows of objects_basequery, with n meaning the same query as there: names for n 0, a
// comma-separated tag list for the others.
long objects_baseresult(ObjectsOwner *x, long n, long, long fieldcount, char **fields)
{
    const char *field = fieldAt(fieldcount, fields, 0);
    if (n == 0) {
        // The order of gathered fixes the numbering of the later queries and of the tabs, so a
        // name left out here gets neither.
        if (*field && std::strcmp(field, "testpackage"))
            x->gathered->push_back(gensym(field));
        return 0;
    }
    // The first tag row proves that the package list is complete, so the packages are made here,
    // in the order of gathered. objects_finalize does the same when no tag row came.
    if (x->packages->empty())
        for (t_symbol *name : *x->gathered)
            x->packages->push_back({name, {}, {}});
    if (n < 1 || static_cast<size_t>(n) > x->packages->size())
        return 0;
    Package &p = (*x->packages)[static_cast<size_t>(n - 1)];
    const std::string tags = field;
    // Splits at commas without trimming: "a,b" gives "a" and then "b". An empty field still makes
    // one pass with an empty tag, which addTag drops.
    for (size_t begin = 0;;) {
        const size_t comma = tags.find(',', begin);
        addTag(p, tags.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    return 0;
}

t_dictionary *labelTab(t_symbol *label)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("label"), label);
    return d;
}

// Turns the gathered packages into the tab dictionary that objects_filtertab copies out. It runs
// once for an owner, since basedone stops a second pass.
long objects_finalize(ObjectsOwner *x)
{
    if (x->basedone)
        return 0;
    if (x->packages->empty())
        for (t_symbol *name : *x->gathered)
            x->packages->push_back({name, {}, {}});
    // Slot 0 is the "All" tab, so package i sits at tab i + 1; two packages make three tabs. Each
    // subcategory list is shifted by one in the same way, and objects_ouc_dictionary takes the
    // shift off again.
    std::vector<t_atom> tabs(x->packages->size() + 1);
    atom_setobj(&tabs[0], labelTab(allLabel()));
    for (size_t i = 0; i < x->packages->size(); ++i) {
        Package &p = (*x->packages)[i];
        for (const auto &entry : p.subcategories) // a map: already in byte order
            p.sorted.push_back(gensym(entry.first.c_str()));
        t_dictionary *tab = labelTab(p.name);
        std::vector<t_atom> subs(p.sorted.size() + 1);
        atom_setsym(&subs[0], allLabel());
        for (size_t k = 0; k < p.sorted.size(); ++k)
            atom_setsym(&subs[k + 1], p.sorted[k]);
        dictionary_appendatoms(tab, gensym("subcategories"), static_cast<long>(subs.size()), subs.data());
        atom_setobj(&tabs[i + 1], tab);
    }
    x->tabs = dictionary_new();
    dictionary_appendatoms(x->tabs, gensym("tabs"), static_cast<long>(tabs.size()), tabs.data());
    dictionary_appendlong(x->tabs, gensym("defaultvalue"), 0);
    // The packages hold the names from here on, so the gathered list can go. Setting basedone
    // makes objects_basequery hand out no more statements.
    x->gathered->clear();
    x->basedone = 1;
    return 0;
}

long objects_filtertab(ObjectsOwner *x, t_dictionary **tabs)
{
    // The caller frees what it is given, as every owner's tabs: a copy of the kept ones.
    if (tabs)
        *tabs = x->tabs ? dictionary_clone(x->tabs) : nullptr;
    return 0;
}

// Turns a menu position into the names objects_query reads. Tab 2 with subtab 3 gives packages[1]
// and its sorted[2]. Tab 0 or one past the end gives "All", and subtab 0 or one past the end gives
// the "All" subcategory. The caller receives a new dictionary on each call.
long objects_ouc_dictionary(ObjectsOwner *x, long tab, long subtab, t_dictionary **extra)
{
    if (!extra)
        return 0;
    *extra = dictionary_new();
    if (tab <= 0 || static_cast<size_t>(tab) > x->packages->size()) {
        dictionary_appendsym(*extra, gensym("category"), allLabel());
        return 0;
    }
    const Package &p = (*x->packages)[static_cast<size_t>(tab - 1)];
    dictionary_appendsym(*extra, gensym("category"), p.name);
    t_symbol *sub = subtab > 0 && static_cast<size_t>(subtab) <= p.sorted.size() ? p.sorted[static_cast<size_t>(subtab - 1)]
                                                                                : allLabel();
    dictionary_appendsym(*extra, gensym("subcategory"), sub);
    return 0;
}

// Counts the subcategories without the leading "All" that objects_finalize puts in the menu: a
// menu of five entries gives 4. The "All" tab and a tab out of range give 0.
long objects_submenucount(ObjectsOwner *x, long tab, long *count)
{
    if (count)
        *count = tab > 0 && static_cast<size_t>(tab) <= x->packages->size()
                     ? static_cast<long>((*x->packages)[static_cast<size_t>(tab - 1)].sorted.size())
                     : 0;
    return 0;
}

// A missing key reads as "All". The "All" tab's dictionary has no "subcategory" key, so this is
// what leaves its query unrestricted.
t_symbol *extraSymbol(t_dictionary *extra, const char *key)
{
    const char *text = dictionaryText(extra, key);
    return text ? gensym(text) : allLabel();
}

// Joins optional conditions behind a fixed WHERE. The package, tag and operators parts are either
// empty or begin with AND, so any of them can drop out and leave the statement well formed.
long objects_query(ObjectsOwner *x, t_symbol *text, t_dictionary *extra, char **sql)
{
    using zov::browser::likeEscapeClause;
    using zov::browser::likeLiteral;
    t_symbol *category = extraSymbol(extra, "category");
    t_symbol *subcategory = extraSymbol(extra, "subcategory");
    const std::string name = zov::browser::filterCondition("_name", text ? text->s_name : "", 1);
    std::string package, tag, operators;
    if (category != allLabel())
        package = "AND _package='" + zov::browser::quotedLiteral(category->s_name) + "'";
    if (subcategory != allLabel()) {
        // The dictionary carries the display name, so the full tag has to be looked up in its
        // package's map. If the package or the name is not found, tag stays empty and the
        // subcategory restricts nothing.
        for (const Package &p : *x->packages) {
            if (p.name != category)
                continue;
            const auto found = p.subcategories.find(subcategory->s_name);
            if (found == p.subcategories.end())
                break;
            const std::string like = likeLiteral(found->second.c_str());
            const std::string escape = likeEscapeClause(found->second.c_str());
            // Tags are one comma-separated text, so a tag stands either at its start or after a
            // comma. For "Vorlen Geometry" the patterns are "Vorlen Geometry%" and "%,Vorlen
            // Geometry%". Both match by prefix, so a longer tag with the same beginning is found
            // as well.
            tag = "AND (_tags LIKE '" + like + "%'" + escape + " OR _tags LIKE '%," + like + "%'" + escape + ")";
            break;
        }
    }
    // The same two positions are excluded for tags beginning with "Operator" or "Math", unless the
    // option is on.
    if (!x->operators)
        operators = "AND (_tags NOT LIKE 'Operator%' AND _tags NOT LIKE '%,Operator%' AND _tags NOT LIKE 'Math%' AND "
                    "_tags NOT LIKE '%,Math%')";
    return zov::browser::handOut(x->texts->sql,
                                 "SELECT _name FROM _things WHERE _kind = 'object' AND _status = '' " + package + " " +
                                     name + " " + tag + " " + operators + " ORDER BY _name",
                                 sql);
}

// Keeps each row it is given: the conditions are all in the SQL, so skip is left alone. Metadata
// is set to null because these rows have none.
long objects_filter(ObjectsOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display, char *,
                    t_dictionary **metadata, t_symbol **kind)
{
    zov::browser::handOut(x->texts->display, fieldAt(fieldcount, fields, 0), display);
    if (kind)
        *kind = gensym("object");
    if (metadata)
        *metadata = nullptr;
    return 0;
}

// Besides making the text, this records the class in current, which objects_help and objects_ref
// open. The links therefore act on the row described last.
long objects_makedetails(ObjectsOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    const std::string name = zov::browser::rowFilename(row);
    x->current = gensym(name.c_str());
    const char *digest = dictionaryText(object_refpage_get_class_info_fromclassname_ex(gensym("box"), x->current),
                                        "digest");
    if (!digest) /* without reference information, the categories store's one-line description */
        digest = dictionaryText(zov::browserui::objdataRecord(x->current), "digest");
    // Name and digest are escaped because they are placed inside markup. The single | lets
    // clearFree run whatever handOut returns.
    return zov::browser::handOut(x->texts->details,
                                 "<b>" + zov::browser::markupEscaped(name.c_str()) + "</b> - " + zov::browser::markupEscaped(digest ? digest : ""), text) |
           clearFree(mustfree);
}

// Does nothing before a row has been described or while no opener is set.
long objects_help(ObjectsOwner *x, t_symbol *, long, t_atom *)
{
    if (x->current && g_openers.help)
        g_openers.help(x->current->s_name);
    return 0;
}

long objects_ref(ObjectsOwner *x, t_symbol *, long, t_atom *)
{
    if (x->current && g_openers.reference)
        g_openers.reference(x->current->s_name);
    return 0;
}

// The panel is remembered so that objects_notify can ask it for a new query. An existing checkbox
// is reused, and its state is set from operators on each layout, so a newly made one also shows
// the current choice.
long objects_option_layout(ObjectsOwner *x, t_object *panel, t_object *patcher, t_object *, t_rect *area)
{
    x->panel = panel;
    if (!x->option->checkbox)
        *x->option = makeOptionCheckbox(patcher, area, 5, 23, 2, 24, "Show Math Operators", &x->lead.ob);
    setCheckbox(x->option->checkbox, x->operators);
    return 0;
}

// Only a "modified" message from the owner's own checkbox counts. The flag has to be stored before
// "sendquery", because objects_query reads it to build the new statement.
long objects_notify(ObjectsOwner *x, t_symbol *, t_symbol *message, t_object *sender, void *)
{
    if (message != gensym("modified") || !sender || sender != x->option->checkbox)
        return 0;
    const std::vector<t_atom> value = controlValue(sender);
    if (value.empty())
        return 0;
    x->operators = atom_getlong(value.data()) != 0;
    if (x->panel)
        object_method(x->panel, gensym("sendquery"));
    return 0;
}

long objects_close(ObjectsOwner *x)
{
    freeOptionBoxes(*x->option);
    return 0;
}

// Reads the object layer's opener at each call, so one that is set after registration is still
// found.
void openHelpThroughObjects(const char *classname)
{
    if (zov::objects::objectsSeams().openHelp)
        zov::objects::objectsSeams().openHelp(classname);
}

} // namespace

void setReferenceOpeners(const ReferenceOpeners &openers) { g_openers = openers; }

const ReferenceOpeners &referenceOpeners() { return g_openers; }

void objectsowner_initclass()
{
    if (g_objectsClass)
        return;
    // The fallback fills only an empty slot, so an opener installed before registration is kept.
    if (!g_openers.help)
        g_openers.help = &openHelpThroughObjects;
    t_class *c = newUiOwnerClass("objects_categoryowner", zov::asMethod(&objects_free), sizeof(ObjectsOwner),
                                 {{"rowheight", "long", offsetof(ObjectsLead, rowheight)},
                                  {"detailsheight", "long", offsetof(ObjectsLead, detailsheight)},
                                  {"label", "symbol", offsetof(ObjectsLead, label)},
                                  {"description", "symbol", offsetof(ObjectsLead, description)},
                                  {"omnistring", "symbol", offsetof(ObjectsLead, omnistring)},
                                  {"kind", "symbol", offsetof(ObjectsOwner, kind)},
                                  {"rolename", "symbol", offsetof(ObjectsOwner, rolename)},
                                  {"operators", "char", offsetof(ObjectsOwner, operators)},
                                  {"multiselect", "char", offsetof(ObjectsOwner, multiselect)}});
    addMethod(c, zov::asMethod(&objects_basequery), "basequery");
    addMethod(c, zov::asMethod(&objects_baseresult), "baseresult");
    addMethod(c, zov::asMethod(&objects_finalize), "finalize");
    addMethod(c, zov::asMethod(&objects_filtertab), "filtertab");
    addMethod(c, zov::asMethod(&objects_ouc_dictionary), "ouc_dictionary");
    addMethod(c, zov::asMethod(&objects_submenucount), "submenucount");
    addMethod(c, zov::asMethod(&objects_query), "query");
    addMethod(c, zov::asMethod(&objects_filter), "filter");
    addMethod(c, zov::asMethod(&objects_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&objects_help), "help");
    addMethod(c, zov::asMethod(&objects_ref), "ref");
    addMethod(c, zov::asMethod(&objects_option_layout), "option_layout");
    addMethod(c, zov::asMethod(&objects_notify), "notify");
    addMethod(c, zov::asMethod(&objects_close), "close");
    class_register(gensym("nobox"), c);
    // Set before the owner is registered, because objects_new allocates from it.
    g_objectsClass = c;
    categoryowner_register(gensym("browser_objects"), &objects_new);
}

} // namespace zov::browserui
