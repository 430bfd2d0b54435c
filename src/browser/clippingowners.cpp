/* The package-clipping owners, "browsekvel" and "browselantic": one tab per clipping folder
   name (the last part of the folder paths the base query finds), rows from SQL. Folder names
   come from the database, so they are escaped in the folder condition as search text is. */

#include <algorithm>
#include <cstring>
#include <set>

#include "browser/ownerkit.h"
#include "files/fileformats.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::browser {

namespace {

// State of one owner of either package; kvel selects the SQL, the row handling and the details
// format. Folder names gather in folders while base rows arrive, finalize copies them to tabs, and
// the tab callbacks read tabs after that. The containers are held by pointer because object_alloc
// hands out raw object memory and runs no C++ constructors for them.
struct ClippingOwner {
    t_categoryowner_common common;
    t_symbol **tabnames;
    t_symbol *kind;
    t_atom_long tabcount;
    char basedone;
    char multiselect;
    std::set<t_symbol *> *folders;
    std::vector<t_symbol *> *tabs;
    OwnerTexts *texts;
    bool kvel;
};

t_class *g_kvel = nullptr;
t_class *g_lantic = nullptr;

const char *const kKvelBase = "SELECT _path FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = "
                              "'KVEL' AND _filename LIKE 'kv.%'";
const char *const kLanticBase =
    "SELECT _path FROM _things WHERE _status = '' AND  _kind IS 'clipping' AND _package = 'lantic'";

t_object *newOwner(t_class *c, bool kvel, const OwnerDefaults &defaults)
{
    auto *x = static_cast<ClippingOwner *>(object_alloc(c));
    if (!x)
        return nullptr;
    setCommonDefaults(&x->common, defaults);
    x->kind = gensym("patcher");
    x->multiselect = 1;
    x->folders = new std::set<t_symbol *>;
    x->tabs = new std::vector<t_symbol *>;
    x->texts = new OwnerTexts;
    x->kvel = kvel;
    return &x->common.ob;
}

t_object *kvel_new(t_symbol *, t_symbol *)
{
    return newOwner(g_kvel, true, {20, 60, "KVEL", "KVEL files", "package:kvel", ".kv"});
}

t_object *lantic_new(t_symbol *, t_symbol *)
{
    return newOwner(g_lantic, false, {20, 60, "Lantic", "lantic", "package:lantic", ""});
}

void clipping_free(ClippingOwner *x)
{
    delete x->folders;
    delete x->tabs;
    delete x->texts;
}

// Hands out one base query, for n == 0 while basedone is clear, and null for every other call. The
// const_cast only serves the char ** signature: the SQL is a string literal and must not be
// written to.
long clipping_basequery(ClippingOwner *x, long n, char **sql)
{
    if (sql)
        *sql = n == 0 && !x->basedone ? const_cast<char *>(x->kvel ? kKvelBase : kLanticBase) : nullptr;
    return 0;
}

long clipping_baseresult(ClippingOwner *x, long, long, long fieldcount, char **fields)
{
    if (fieldcount < 1 || !fields || !fields[0])
        return 0;
    // Keeps what follows the last slash, so a path ending in "/Clippings/Drums" adds "Drums".
    // Equal names under different parents are one symbol and so one tab; a path without a slash
    // adds nothing.
    const char *slash = std::strrchr(fields[0], '/');
    if (slash)
        x->folders->insert(gensym(slash + 1));
    return 0;
}

long clipping_finalize(ClippingOwner *x)
{
    // The set orders symbols by address, so the copied order need not be alphabetical. assign
    // replaces the earlier tabs, so a repeated call does not append them twice.
    x->tabs->assign(x->folders->begin(), x->folders->end());
    publishTabs(*x->tabs, &x->tabnames, &x->tabcount, &x->basedone);
    return 0;
}

long clipping_filtertab(ClippingOwner *x, t_dictionary **tabs)
{
    if (tabs)
        *tabs = tabDictionary(*x->tabs);
    return 0;
}

long clipping_ouc_dictionary(ClippingOwner *x, long tab, long, t_dictionary **extra)
{
    if (extra)
        *extra = categoryDictionary(*x->tabs, tab);
    return 0;
}

long clipping_query(ClippingOwner *x, t_symbol *text, t_dictionary *extra, char **sql)
{
    const std::string search = filterCondition("_filename", text ? text->s_name : "", 0);
    const std::string folder = folderCondition(extraCategory(extra));
    const char *package = x->kvel ? "KVEL" : "lantic";
    return handOut(x->texts->sql,
                   std::string("SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' "
                               "AND _package = '") +
                       package + "' " + search + " " + folder +
                       (x->kvel ? " ORDER BY _filename ASC" : " ORDER BY _filename"),
                   sql);
}

long clipping_filter(ClippingOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display,
                     char *skip, t_dictionary **metadata, t_symbol **kind)
{
    const char *filename = fieldcount > 0 && fields && fields[0] ? fields[0] : "";
    // clipping_query does not test for "kv.", so other KVEL rows are dropped here, before display,
    // kind or metadata is set.
    if (x->kvel && !std::strstr(filename, "kv.")) {
        if (skip)
            *skip = 1;
        return 0;
    }
    // A KVEL name loses its first three characters: "kv.bass.zovpat" gives "bass.zovpat", which is
    // then cut to "bass" for display.
    const char *shown = x->kvel ? filename + std::min<size_t>(3, std::strlen(filename)) : filename;
    x->texts->display = beforeFirst(shown, ".zovpat");
    // The pointer leads into the owner's own string, so it holds only until the next row is
    // filtered.
    if (display)
        *display = x->texts->display.data();
    if (kind)
        *kind = gensym("clipping");
    if (metadata) {
        *metadata = dictionary_new();
        categoryowner_append_description(fieldcount > 1 && fields ? fields[1] : nullptr, *metadata);
    }
    return 0;
}

long clipping_makedetails(ClippingOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    std::string filename = rowFilename(row);
    const char *description = rowDescription(row);
    std::string &details = x->texts->details;
    if (x->kvel) {
        // For KVEL the description stands alone and the bold file name is the fallback; lantic
        // always starts with the bold name and appends the description. Both are escaped because
        // the result is markup.
        details = description ? markupEscaped(description) : "<b>" + markupEscaped(filename.c_str()) + "</b><br />";
    } else {
        // Packs the four letters into one type code, 0x4A534F4E. The suffix is stripped in place,
        // hence the writable, null-terminated copy of the name.
        const uint32_t json = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';
        std::vector<char> name(filename.begin(), filename.end());
        name.push_back('\0');
        fileformat_stripsuffix(name.data(), &json, 1);
        details = "<b>" + markupEscaped(name.data()) + "</b>";
        if (description)
            details += " - " + markupEscaped(description);
    }
    if (text)
        *text = details.data();
    // The text stays in x->texts, so the caller must not free it.
    if (mustfree)
        *mustfree = 0;
    return 0;
}

t_class *clippingClass(const char *name)
{
    t_class *c = newOwnerClass(name, zov::asMethod(&clipping_free), sizeof(ClippingOwner),
                               offsetof(ClippingOwner, kind), offsetof(ClippingOwner, multiselect));
    addOwnerMethod(c, zov::asMethod(&clipping_basequery), "basequery");
    addOwnerMethod(c, zov::asMethod(&clipping_baseresult), "baseresult");
    addOwnerMethod(c, zov::asMethod(&clipping_finalize), "finalize");
    addOwnerMethod(c, zov::asMethod(&clipping_filtertab), "filtertab");
    addOwnerMethod(c, zov::asMethod(&clipping_ouc_dictionary), "ouc_dictionary");
    addOwnerMethod(c, zov::asMethod(&clipping_query), "query");
    addOwnerMethod(c, zov::asMethod(&clipping_filter), "filter");
    addOwnerMethod(c, zov::asMethod(&clipping_makedetails), "makedetails");
    class_register(gensym("nobox"), c);
    return c;
}

} // namespace

void clippingowners_initclass()
{
    // The class pointer doubles as the done flag, so a repeated call registers nothing again. It
    // is set before the constructor is registered because lantic_new reads it.
    if (!g_lantic) {
        g_lantic = clippingClass("lantic_categoryowner");
        categoryowner_register(gensym("browselantic"), &lantic_new);
    }
    if (!g_kvel) {
        g_kvel = clippingClass("kvel_categoryowner");
        categoryowner_register(gensym("browsekvel"), &kvel_new);
    }
}

} // namespace zov::browser
