/* The snippet owner, "browser_snippet": snippet files with the user's collections as tabs,
   the code-generation kinds apart from ordinary snippets (by the class namespace), and a
   context item that deletes a snippet file. The file to delete is named by database text, so
   only a ".zovsnip" file inside the user snippet folder is ever deleted. */

#include <cstring>
#include <string>

#include "browser/categoryowner.h"
#include "browserui/categories/snippetfolder.h"
#include "browserui/categories/tabbedowner.h"
#include "browserui/categories/uiowners.h"
#include "files/fileoperations.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"

namespace zov::browserui {

namespace {

t_class *g_snippetClass = nullptr;

// The base comes first, so the object's address also serves as that of a TabbedOwner, which is the
// part handed to tabbedInit and tabbedFree.
struct SnippetOwner {
    TabbedOwner base; /* without the option: the tabs come from the user list alone */
    std::string *namespaceCondition;
};

// Picks the condition that both snippet queries append. A null or other namespace selects the
// snippets without _meta. The namespace's own text never enters the SQL, only one of these fixed
// strings, each beginning with AND to continue the conditions before it.
const char *namespaceCondition(t_symbol *classnamespace)
{
    const char *name = classnamespace ? classnamespace->s_name : "";
    if (!std::strcmp(name, "dsp.ulk"))
        return "AND (_meta LIKE '%: \"ulkaudio\"%') ";
    if (!std::strcmp(name, "vor.ulk"))
        return "AND (_meta LIKE '%: \"ulkvorlen\"%') ";
    return "AND (_meta IS NULL) ";
}

t_object *snippet_new(t_symbol *, t_symbol *classnamespace)
{
    auto *x = static_cast<SnippetOwner *>(object_alloc(g_snippetClass));
    if (!x)
        return nullptr;
    tabbedInit(&x->base, {{20, 60, "Snippets", "snippets", "kind:snippet factory:true", ""},
                          "snippetfile",
                          0,
                          "snippet_categoryowner_resultsclass",
                          nullptr});
    // Fixed when the owner is made, so the tabs and the results are drawn from the same kind of
    // snippet.
    x->namespaceCondition = new std::string(namespaceCondition(classnamespace));
    return &x->base.common.ob;
}

// The object is still read after tabbedFree, so that call may release what the base holds but not
// the object's own memory.
void snippet_free(SnippetOwner *x)
{
    tabbedFree(&x->base);
    delete x->namespaceCondition;
}

// There is a single base query: any n but 0 leaves *sql null. Its first two columns are the file
// name and the path, the order snippet_baseresult expects.
long snippet_basequery(SnippetOwner *x, long n, char **sql)
{
    if (!sql)
        return 0;
    *sql = nullptr;
    if (n != 0 || x->base.life.basedone)
        return 0;
    return zov::browser::handOut(x->base.texts->sql,
                                 "SELECT _filename, _path, _text FROM _things WHERE (_status = '' AND _kind IS "
                                 "'snippetfile' AND _path NOT LIKE 'OST:/snippets/%'  " +
                                     *x->namespaceCondition + ") ",
                                 sql);
}

// A row whose file does not resolve is passed over, so it adds nothing to the tabs. The name added
// is the one resolves gives back, not the database's text.
long snippet_baseresult(SnippetOwner *x, long, long, long fieldcount, char **fields)
{
    std::string name;
    if (resolves(fieldAt(fieldcount, fields, 1), fieldAt(fieldcount, fields, 0), nullptr, &name))
        x->base.tabs->add(&x->base.common.ob, 0, gensym(name.c_str()));
    return 0;
}

// Columns 0 to 2 are the file name, path and description, and snippet_filter reads them by these
// positions.
long snippet_query(SnippetOwner *x, t_symbol *text, t_dictionary *, char **sql)
{
    return zov::browser::handOut(
        x->base.texts->sql,
        "SELECT _filename, _path, _desc, _text FROM _things WHERE (_status = '' AND _kind IS 'snippetfile' " +
            zov::browser::filterCondition("_filename", text ? text->s_name : "", 0) +
            " AND _status = '' AND _path NOT LIKE 'OST:/snippets/%'  " + *x->namespaceCondition + ") ORDER BY _filename",
        sql);
}

// A row outside the chosen category sets skip and returns before any of the other results is
// written.
long snippet_filter(SnippetOwner *x, long, long fieldcount, char **fields, t_dictionary *extra, char **display,
                    char *skip, t_dictionary **metadata, t_symbol **kind)
{
    const char *filename = fieldAt(fieldcount, fields, 0);
    if (!inCategory(filename, extra)) {
        if (skip)
            *skip = 1;
        return 0;
    }
    zov::browser::handOut(x->base.texts->display, zov::browser::beforeLastDot(filename), display);
    if (kind)
        *kind = gensym("snippetfile");
    // The metadata stays with the row: snippet_getname and snippet_contextmenu later read "path"
    // from it to find the file again.
    if (metadata) {
        *metadata = pathMetadata(fieldAt(fieldcount, fields, 1));
        dictionary_appendstring(*metadata, gensym("description"), fieldAt(fieldcount, fields, 2));
    }
    return 0;
}

// The single | runs clearFree whatever handOut returns.
long snippet_makedetails(SnippetOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    return zov::browser::handOut(x->base.texts->details, fileDetails(row), text) | clearFree(mustfree);
}

long snippet_results_customize(SnippetOwner *, t_object *view)
{
    if (!view)
        return 0;
    object_attr_setlong(view, gensym("itemsize"), 120);
    object_attr_setlong(view, gensym("centeringmode"), 0);
    object_attr_setlong(view, gensym("scalingmode"), 1);
    t_atom white[4];
    for (t_atom &a : white)
        atom_setfloat(&a, 1.0);
    object_attr_setvalueof(view, gensym("imagebgcolor"), 4, white);
    return 0;
}

/* The panel's row dictionary for the row, null for none. */
t_dictionary *panelRow(t_object *panel, long row)
{
    // The row number itself travels in the pointer argument; it is not an address.
    return panel ? static_cast<t_dictionary *>(object_method(panel, gensym("getnthresult"), reinterpret_cast<void *>(row)))
                 : nullptr;
}

// The default name is set first and stays when the row has no path. Otherwise the path and file
// name are joined with "/": "lib:/snips" and "a.zovsnip" give "lib:/snips/a.zovsnip".
long snippet_getname(SnippetOwner *, t_object *panel, long row, t_symbol *defaultName, t_symbol **out)
{
    if (!out)
        return 0;
    *out = defaultName;
    t_dictionary *r = panelRow(panel, row);
    if (const char *path = dictionaryText(rowMetadata(r), "path"))
        *out = gensym((std::string(path) + "/" + zov::browser::rowFilename(r)).c_str());
    return 0;
}

long snippet_getresultinfo(SnippetOwner *, long, t_dictionary *, const char **info)
{
    if (info)
        *info = nullptr;
    return 0;
}

// Offers one item, the removal of the row's snippet. If the row or its display name is missing,
// the label is made with an empty name rather than dropped.
long snippet_getcontextmenu(SnippetOwner *, t_object *panel, long row, long *count, t_symbol ***items)
{
    if (!count || !items)
        return 0;
    t_symbol *shown = nullptr;
    t_dictionary *r = panelRow(panel, row);
    if (!r || dictionary_getsym(r, gensym("displayname"), &shown) != ZOV_ERR_NONE || !shown)
        shown = gensym("");
    // The first call only measures the translated text, whose length differs by language; the
    // second writes it. "Remove abc" measures 10, so the buffer gets 11 bytes with the terminator.
    // A negative result still leaves one byte.
    const int size = snprintf_tr(nullptr, 0, "Remove %s", shown->s_name);
    std::string label(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
    snprintf_tr(label.data(), label.size(), "Remove %s", shown->s_name);
    *items = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *)));
    // Without memory for the array the count is 0, so the caller has no item to read from the null
    // list.
    if (!*items) {
        *count = 0;
        return 0;
    }
    (*items)[0] = gensym(label.c_str());
    *count = 1;
    return 0;
}

// Runs the menu's only item, so the item number is not looked at. The row's path and file name are
// resolved again to a path id and a name, and a row that has no path or does not resolve is left
// alone.
long snippet_contextmenu(SnippetOwner *, t_object *panel, long row, long)
{
    t_dictionary *r = panelRow(panel, row);
    const char *folder = dictionaryText(rowMetadata(r), "path");
    const std::string filename = zov::browser::rowFilename(r);
    short path = 0;
    std::string name;
    if (!folder || !resolves(folder, filename.c_str(), &path, &name))
        return 0;
    // The test takes the resolved path and name, the same pair path_deletefile gets below, so the
    // file tested is the file deleted. A refusal is reported on the console.
    if (!removableSnippet(path, name.c_str())) {
        error("snippet: %s is not a snippet of the user's snippet folder", filename.c_str());
        return 0;
    }
    path_deletefile(name.c_str(), path);
    return 0;
}

long snippet_viewcontrol(SnippetOwner *, t_symbol **first, t_symbol **second)
{
    viewLabels("View by Preview", first, second);
    return 0;
}

} // namespace

// TABBED_OWN_BASERESULT goes with the "baseresult" method added here. The free function is
// snippet_free, which calls tabbedFree itself, so the base is released through it.
void snippetowner_initclass()
{
    if (g_snippetClass)
        return;
    t_class *c = tabbedClass("snippet_categoryowner", zov::asMethod(&snippet_free), sizeof(SnippetOwner),
                             TABBED_OWN_BASERESULT);
    addMethod(c, zov::asMethod(&snippet_basequery), "basequery");
    addMethod(c, zov::asMethod(&snippet_baseresult), "baseresult");
    addMethod(c, zov::asMethod(&snippet_query), "query");
    addMethod(c, zov::asMethod(&snippet_filter), "filter");
    addMethod(c, zov::asMethod(&snippet_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&snippet_results_customize), "results_customize");
    addMethod(c, zov::asMethod(&snippet_getname), "getname");
    addMethod(c, zov::asMethod(&snippet_getresultinfo), "getresultinfo");
    addMethod(c, zov::asMethod(&snippet_getcontextmenu), "getcontextmenu");
    addMethod(c, zov::asMethod(&snippet_contextmenu), "contextmenu");
    addMethod(c, zov::asMethod(&snippet_viewcontrol), "viewcontrol");
    class_register(gensym("nobox"), c);
    // snippet_new allocates from this class, so it is set before the owner is registered; it also
    // makes a second call return at once.
    g_snippetClass = c;
    categoryowner_register(gensym("browser_snippet"), &snippet_new);
}

} // namespace zov::browserui
