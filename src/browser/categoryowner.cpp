/* The registry of category owners and the functions the owners share.

   Search text reaches SQL only through filterCondition: inside a LIKE pattern "\", "%" and
   "_" are escaped with a backslash (with " ESCAPE '\'" after the pattern) and "'" is doubled,
   so the text matches itself literally and can never end the literal. Text holding none of
   those characters gives the same SQL as plain splicing. The short or long form of the
   condition is chosen by the text's length with "_" and "%" counted as three characters, as
   the bracket escapes of sqlstring_escape would count them.

   The membership testers come from a collection source, which the collections install;
   until then there are no collections. */

#include "browser/categoryowner.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

struct Registry {
    std::map<t_symbol *, t_categoryowner_constructor> creators;
    std::map<t_symbol *, t_object *> instances; // owners live until the program ends
};

/* Main thread only, like every caller of the owners. */
Registry *g_registry = nullptr;

struct Testers {
    bool ready = false;
    std::vector<std::pair<t_symbol *, t_dictionary *>> collections;
};
Testers g_testers;
zov::browser::CollectionSource g_collectionSource = nullptr;

const char *const kFactoryContent =
    "AND (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%' AND _path NOT LIKE '%%examples%%')";

size_t bracketEscapedLength(const char *text)
{
    size_t length = 0;
    for (const char *p = text; *p; ++p)
        length += *p == '_' || *p == '%' ? 3 : 1;
    return length;
}

void freeTesters()
{
    for (auto &entry : g_testers.collections)
        object_free(entry.second);
    g_testers.collections.clear();
    g_testers.ready = false;
}

} // namespace

namespace zov::browser {

std::string likeLiteral(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' || *p == '%' || *p == '_')
            out += '\\';
        else if (*p == '\'')
            out += '\'';
        out += *p;
    }
    return out;
}

std::string likeEscapeClause(const char *text) { return std::strpbrk(text, "\\%_") ? " ESCAPE '\\'" : ""; }

std::string quotedLiteral(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\'')
            out += '\'';
        out += *p;
    }
    return out;
}

std::string filterCondition(const char *column, const char *text, long flags)
{
    if (!text || !*text)
        return {};
    const std::string like = likeLiteral(text);
    const std::string escape = likeEscapeClause(text);
    const std::string col = column ? column : "";
    if (bracketEscapedLength(text) >= 3)
        return "AND ( " + col + " LIKE '" + like + "%'" + escape + " OR " + col + " LIKE '%" + like + "%'" + escape +
               " )";
    if (flags & 1)
        return "AND ( " + col + " LIKE '" + like + "%'" + escape + " OR " + col + " LIKE '%." + like + "%'" + escape +
               " )";
    return "AND " + col + " LIKE '" + like + "%'" + escape;
}

void setCollectionSource(CollectionSource source) { g_collectionSource = source; }

} // namespace zov::browser

extern "C" {

void categoryowner_register(t_symbol *category, t_categoryowner_constructor constructor)
{
    if (!category)
        return;
    if (!g_registry)
        g_registry = new Registry;
    g_registry->creators[category] = constructor;
}

t_zov_err categoryowner_lookup(t_symbol *category, t_symbol *classnamespace, t_object **owner)
{
    if (!owner)
        return ZOV_ERR_GENERIC;
    *owner = nullptr;
    if (!g_testers.ready)
        categoryowner_setupcollections();
    if (!g_registry || !category || !classnamespace)
        return ZOV_ERR_GENERIC;
    t_symbol *key = gensym((std::string(category->s_name) + "_" + classnamespace->s_name).c_str());
    auto found = g_registry->instances.find(key);
    if (found != g_registry->instances.end()) {
        *owner = found->second;
        return ZOV_ERR_NONE;
    }
    auto creator = g_registry->creators.find(category);
    if (creator == g_registry->creators.end() || !creator->second)
        return ZOV_ERR_GENERIC;
    t_object *made = creator->second(category, classnamespace);
    if (!made)
        return ZOV_ERR_GENERIC;
    g_registry->instances[key] = made;
    *owner = made;
    return ZOV_ERR_NONE;
}

void categoryowner_setfiltercondition(t_string *dst, const char *column, t_symbol *text, long flags)
{
    if (dst)
        string_replace(dst, zov::browser::filterCondition(column, text ? text->s_name : "", flags).c_str());
}

void categoryowner_setfactorycontentcondition(t_string *dst, long include)
{
    if (dst)
        string_replace(dst, include ? "" : kFactoryContent);
}

void categoryowner_append_description(const char *text, t_dictionary *d)
{
    if (!text || !d)
        return;
    const char *open = std::strstr(text, "##");
    if (!open)
        return;
    const char *start = open + 2;
    if (*start == ' ')
        ++start;
    const char *end = std::strstr(start, " ##");
    if (!end)
        end = std::strstr(start, "##");
    if (!end)
        return;
    const size_t length = std::min<size_t>(static_cast<size_t>(end - start), 510);
    dictionary_appendstring(d, gensym("description"), std::string(start, length).c_str());
}

void categoryowner_setupcollections(void)
{
    if (g_testers.ready)
        return;
    if (g_collectionSource)
        g_collectionSource(g_testers.collections);
    g_testers.ready = true;
}

void categoryowner_reinitializecollections(void)
{
    if (g_testers.ready)
        freeTesters();
    categoryowner_setupcollections();
}

void categoryowner_testcollectionmembership(t_object *, t_symbol *filename, t_linklist *list)
{
    if (!filename || !list)
        return;
    for (auto &entry : g_testers.collections) {
        if (entry.second && dictionary_hasentry(entry.second, filename))
            linklist_append_unique(list, entry.first);
    }
}

long categoryowner_isfileincollection(t_symbol *filename, t_symbol *collection)
{
    for (auto &entry : g_testers.collections) {
        if (entry.first != collection || !entry.second)
            continue;
        t_atom_long member = 0;
        return dictionary_getlong(entry.second, filename, &member) == ZOV_ERR_NONE && member != 0;
    }
    return 0;
}

void categoryowner_sortcollectionlist(t_linklist *list)
{
    if (!list)
        return;
    linklist_sort(list, [](void *a, void *b) -> long {
        return std::strcmp(static_cast<t_symbol *>(a)->s_name, static_cast<t_symbol *>(b)->s_name) < 0;
    });
}

long categoryowner_handlecollectionnotify(t_object *, t_object *sender, t_symbol *message, void *data)
{
    if (!sender || !data || !object_classname_compare(sender, gensym("collectionmanager")))
        return 0;
    auto *name = static_cast<t_symbol *>(data); // the manager sends the collection's name
    cpost("collections_categoryowner_notify: collection %s: %s\n", name->s_name,
          message ? message->s_name : "");
    categoryowner_reinitializecollections();
    return 1;
}

} // extern "C"
