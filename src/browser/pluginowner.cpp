/* The plug-in owner, "browser_plugin": one tab per plug-in type description found by its base
   query. A description is data from the database, so it goes into the type condition with
   its single quotes doubled. */

#include <cstring>
#include <map>

#include "browser/ownerkit.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::browser {

namespace {

// Lists plug-ins for the browser, with one tab per plug-in type description. Rows of the base
// query are gathered in a map, finalize turns its keys into sorted tabs, and the tab handlers and
// the search query work from those tabs, so the base query round has to finish first. A chosen tab
// travels as "category" in the extra dictionary, from plugin_ouc_dictionary to plugin_query. The
// map, the tab list and the texts are heap objects that last as long as the owner.
struct PluginOwner {
    // Has to stay first: plugin_new answers the address of its ob, and the methods take that same
    // pointer as a PluginOwner.
    t_categoryowner_common common;
    t_symbol *kind;
    t_symbol **tabnames;
    t_atom_long tabcount;
    char basedone;
    char multiselect;
    std::map<t_symbol *, t_symbol *> *types; // type description -> type
    std::vector<t_symbol *> *tabs;
    OwnerTexts *texts;
};

t_class *g_class = nullptr;

const char *const kBase = "SELECT _filename, _kind, _type, _typedesc FROM _things WHERE (_kind IS 'audioplugin' OR "
                          "_kind IS 'zovforuvra') AND _status = '' ";

t_object *plugin_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<PluginOwner *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    setCommonDefaults(&x->common, {20, 40, "Plug-ins", "Plug-in files", "kind:audioplugin", ""});
    x->kind = gensym("");
    x->types = new std::map<t_symbol *, t_symbol *>;
    x->tabs = new std::vector<t_symbol *>;
    x->texts = new OwnerTexts;
    return &x->common.ob;
}

void plugin_free(PluginOwner *x)
{
    delete x->types;
    delete x->tabs;
    delete x->texts;
}

long plugin_basequery(PluginOwner *x, long n, char **sql)
{
    // There is a single base query, at n = 0. Another n, or an owner whose basedone is already
    // set, gets null.
    if (sql)
        *sql = n == 0 && !x->basedone ? const_cast<char *>(kBase) : nullptr;
    return 0;
}

long plugin_baseresult(PluginOwner *x, long, long, long fieldcount, char **fields)
{
    // Columns follow kBase: 2 is _type, 3 is _typedesc. A row without a description gives no tab,
    // while a missing type is stored as the empty symbol.
    if (fieldcount < 4 || !fields || !fields[3])
        return 0;
    // emplace keeps the first entry for a description, so twenty plug-ins that share one still
    // give one tab.
    x->types->emplace(gensym(fields[3]), gensym(fields[2] ? fields[2] : ""));
    return 0;
}

long plugin_finalize(PluginOwner *x)
{
    // Cleared first, so that a second finalize does not list the tabs twice.
    x->tabs->clear();
    // The map is ordered by symbol address, not by name, so the tabs need the sorting done in
    // publishTabs.
    for (const auto &entry : *x->types)
        x->tabs->push_back(entry.first);
    publishTabs(*x->tabs, &x->tabnames, &x->tabcount, &x->basedone);
    return 0;
}

long plugin_filtertab(PluginOwner *x, t_dictionary **tabs)
{
    if (tabs)
        *tabs = tabDictionary(*x->tabs);
    return 0;
}

long plugin_ouc_dictionary(PluginOwner *x, long tab, long, t_dictionary **extra)
{
    if (extra)
        *extra = categoryDictionary(*x->tabs, tab);
    return 0;
}

long plugin_query(PluginOwner *x, t_symbol *text, t_dictionary *extra, char **sql)
{
    const std::string search = filterCondition("_filename", text ? text->s_name : "", 0);
    t_symbol *category = extraCategory(extra);
    // For the category Bob's this gives AND _typedesc IS 'Bob''s'. Without a category it is empty
    // and the types are not narrowed.
    const std::string type = category ? "AND _typedesc IS '" + quotedLiteral(category->s_name) + "'" : "";
    return handOut(x->texts->sql,
                   "SELECT _filename, _kind, _typedesc FROM _things WHERE (_kind IS 'audioplugin' OR _filename LIKE "
                   "'%.azvd') " +
                       search + " " + type + " AND _status = '' ORDER BY _filename",
                   sql);
}

long plugin_filter(PluginOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display, char *,
                   t_dictionary **metadata, t_symbol **kind)
{
    // Column 1 of the SELECT in plugin_query is _kind, so each row reports its own kind.
    return filterByName(x->texts, fieldcount, fields, display, metadata, kind,
                        gensym(fieldcount > 1 && fields && fields[1] ? fields[1] : ""));
}

long plugin_makedetails(PluginOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    x->texts->details = "<b>" + markupEscaped(rowFilename(row).c_str()) + "</b><br />";
    if (text)
        *text = x->texts->details.data();
    // The text stays in the owner's details slot, so the caller must not free it.
    if (mustfree)
        *mustfree = 0;
    return 0;
}

} // namespace

void pluginowner_initclass()
{
    if (g_class)
        return;
    t_class *c = newOwnerClass("plugin_categoryowner", zov::asMethod(&plugin_free), sizeof(PluginOwner),
                               offsetof(PluginOwner, kind), offsetof(PluginOwner, multiselect));
    addOwnerMethod(c, zov::asMethod(&plugin_basequery), "basequery");
    addOwnerMethod(c, zov::asMethod(&plugin_baseresult), "baseresult");
    addOwnerMethod(c, zov::asMethod(&plugin_finalize), "finalize");
    addOwnerMethod(c, zov::asMethod(&plugin_filtertab), "filtertab");
    addOwnerMethod(c, zov::asMethod(&plugin_ouc_dictionary), "ouc_dictionary");
    addOwnerMethod(c, zov::asMethod(&plugin_query), "query");
    addOwnerMethod(c, zov::asMethod(&plugin_filter), "filter");
    addOwnerMethod(c, zov::asMethod(&plugin_makedetails), "makedetails");
    class_register(gensym("nobox"), c);
    // Set before the owner is registered, because plugin_new allocates from g_class.
    g_class = c;
    categoryowner_register(gensym("browser_plugin"), &plugin_new);
}

} // namespace zov::browser
