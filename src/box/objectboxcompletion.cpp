/* The object box's answers to its text entry while a class name is typed.

   Completions come from the patcher's own class namespace when it has one, else from the file
   database and the user history, both reached through the box seams. The database queries are
   built entry by entry rather than parsed from a text with the typed text in it: a quote, a
   space or an "@" in what the user typed then stays inside one value and cannot add, cut or
   change the query's other entries. For ordinary text the dictionaries hold what the query
   formats give, the values with the typed text in them as strings (a symbol would cut a long
   text and keep every typed text for the rest of the run). Every match is returned (no fixed table), and texts of any length are handled
   without fixed buffers.

   Class information comes from the documentation layer's reference lookup; the records handed
   out keep their texts in the same block, so the caller frees one pointer. */
#include "box/objectboxcompletion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "box/boxinternal.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "files/filekinds.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"

using namespace zov::box;
using zov::asMethod;

namespace {

using zov::sym;

const char *orEmpty(const char *text) { return text ? text : ""; }

bool beginsWith(const char *name, const char *text, size_t length) { return std::strncmp(name, text, length) == 0; }

/* Classes that refuse to be made from typed text (made only by their own windows): offering
   them would leave a box that fails to make its object. */
std::mutex &hiddenLock()
{
    static std::mutex m;
    return m;
}

std::unordered_set<t_symbol *> &hiddenClasses() // guarded by hiddenLock()
{
    static std::unordered_set<t_symbol *> names;
    return names;
}

bool hiddenFromCompletion(t_symbol *name)
{
    std::lock_guard<std::mutex> hold(hiddenLock());
    return hiddenClasses().count(name) != 0;
}

char *copyText(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    char *copy = sysmem_newptr(static_cast<t_ptr_uint>(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

/* A text entry of a class-information dictionary (string or symbol), else "". */
const char *textIn(t_dictionary *d, const char *key)
{
    const char *v = nullptr;
    if (!d || dictionary_getstring(d, sym(key), &v) != ZOV_ERR_NONE || !v)
        return "";
    return v;
}

t_atom_long longIn(t_dictionary *d, const char *key)
{
    t_atom_long v = 0;
    return d && dictionary_getlong(d, sym(key), &v) == ZOV_ERR_NONE ? v : 0;
}

t_dictionary *subDictionary(t_dictionary *d, t_symbol *key)
{
    t_object *o = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &o) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

t_dictionary *classInfo(t_symbol *name_space, t_symbol *classname)
{
    return classname ? object_refpage_get_class_info_fromclassname_ex(name_space, classname) : nullptr;
}

/* The results handed out: two parallel arrays the caller owns. */
void handOut(const std::vector<t_symbol *> &found, const std::vector<t_symbol *> &foundKinds, long *count,
             t_symbol ***names, t_symbol ***kinds)
{
    if (found.empty())
        return;
    const auto bytes = static_cast<t_ptr_uint>(found.size() * sizeof(t_symbol *));
    auto **n = reinterpret_cast<t_symbol **>(sysmem_newptr(bytes));
    auto **k = reinterpret_cast<t_symbol **>(sysmem_newptr(bytes));
    if (!n || !k) {
        sysmem_freeptr(n);
        sysmem_freeptr(k);
        return;
    }
    std::memcpy(n, found.data(), bytes);
    std::memcpy(k, foundKinds.data(), bytes);
    *names = n;
    *kinds = k;
    *count = static_cast<long>(found.size());
}

void clearResult(long *count, t_symbol ***names, t_symbol ***kinds, t_hashtab **history)
{
    if (count)
        *count = 0;
    if (names)
        *names = nullptr;
    if (kinds)
        *kinds = nullptr;
    if (history)
        *history = nullptr;
}

/* One database query, entry by entry. */
class Query {
public:
    Query() : d_(dictionary_new()) {}
    /* A pattern holding the typed text: a string, which keeps a text of any length whole. */
    Query &pattern(const char *key, const std::string &v)
    {
        dictionary_appendstring(d_, sym(key), v.c_str());
        return *this;
    }
    Query &value(const char *key, const char *v)
    {
        dictionary_appendsym(d_, sym(key), sym(v));
        return *this;
    }
    /* The tags of an abstraction that match the text: the pattern, then the abstraction tag. */
    Query &abstractionTags(const std::string &t)
    {
        t_atom two[2];
        t_string *s = string_new(("%" + t + "%").c_str());
        if (!s)
            return *this;
        atom_setobj(two, s);
        atom_setsym(two + 1, sym("%abstraction%"));
        dictionary_appendatoms(d_, sym("_tags"), 2, two);
        return *this;
    }
    Query &kind(const char *k) { return value("_kind", k).value("_status", ""); }
    /* The columns an object query by name or tags asks for. */
    Query &nameAndKind()
    {
        t_atom two[2];
        atom_setsym(two, sym("_name"));
        atom_setsym(two + 1, sym("_kind"));
        dictionary_appendatoms(d_, sym("select"), 2, two);
        dictionary_appendlong(d_, sym("distinct"), 1);
        return *this;
    }
    Query &abstraction() { return value("_tags", "%abstraction%"); }
    t_dictionary *take()
    {
        t_dictionary *d = d_;
        d_ = nullptr;
        return d;
    }
    ~Query()
    {
        if (d_)
            object_free(d_);
    }

private:
    t_dictionary *d_;
};

t_dictionary *objectsByName(const std::string &p) { return Query().pattern("_name", p).kind("object").nameAndKind().take(); }
t_dictionary *abstractionsByName(const std::string &p)
{
    return Query().pattern("_name", p).kind("patcher").abstraction().take();
}
t_dictionary *objectsByDescription(const std::string &t)
{
    return Query().pattern("_desc", "%" + t + "%").kind("object").take();
}
t_dictionary *abstractionsByDescription(const std::string &t)
{
    return Query().pattern("_desc", "%" + t + "%").kind("patcher").abstraction().take();
}
t_dictionary *objectsByTags(const std::string &t)
{
    return Query().pattern("_tags", "%" + t + "%").kind("object").nameAndKind().take();
}
t_dictionary *abstractionsByTags(const std::string &t) { return Query().abstractionTags(t).kind("patcher").take(); }

/* The queries of a mode over the escaped text, searched together. */
std::vector<t_dictionary *> queriesFor(long mode, const std::string &t)
{
    switch (mode) {
    case 0:
        return {objectsByName(t + "%"), abstractionsByName(t + "%")};
    case 1:
        return {objectsByName("%." + t + "%")};
    case 2:
        return {objectsByName("%." + t + "%"), objectsByName("%" + t + "%"), objectsByDescription(t),
                abstractionsByDescription(t),  objectsByTags(t),             abstractionsByTags(t)};
    case 3: {
        const std::string pattern = t.size() >= 2 ? "%" + t + "%" : t + "%";
        std::vector<t_dictionary *> q{objectsByName(pattern), abstractionsByName(pattern)};
        if (t.size() >= 3)
            q.insert(q.end(), {objectsByTags(t), abstractionsByTags(t), objectsByDescription(t),
                               abstractionsByDescription(t)});
        return q;
    }
    default:
        return {};
    }
}

/* The found results in order; after mode 0, names it offered already are left out. */
void readResults(t_dictionary *result, long mode, const char *text, std::vector<t_symbol *> *found,
                 std::vector<t_symbol *> *kinds)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(result, sym("results"), &argc, &argv) != ZOV_ERR_NONE)
        return;
    const size_t length = std::strlen(text);
    for (long i = 0; i < argc; ++i) {
        auto *row = atom_gettype(argv + i) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv + i)) : nullptr;
        if (!row || object_classname(row) != sym("dictionary"))
            continue;
        auto *d = reinterpret_cast<t_dictionary *>(row);
        const char *name = nullptr;
        if (dictionary_getstring(d, sym("_name"), &name) != ZOV_ERR_NONE || !name)
            continue;
        if (mode != 0 && beginsWith(name, text, length))
            continue;
        if (hiddenFromCompletion(gensym(name)))
            continue;
        found->push_back(gensym(name));
        kinds->push_back(gensym(textIn(d, "_kind")));
    }
}

/* Lays records and their texts out in one block: the texts follow the records. */
template <typename Record, size_t N>
Record *packRecords(const std::vector<Record> &records, const std::vector<std::array<const char *, N>> &texts,
                    const std::array<char *Record::*, N> &fields)
{
    size_t bytes = records.size() * sizeof(Record);
    for (const auto &t : texts)
        for (const char *s : t)
            bytes += std::strlen(s) + 1;
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_uint>(bytes)));
    if (!block)
        return nullptr;
    auto *out = reinterpret_cast<Record *>(block);
    char *cursor = block + records.size() * sizeof(Record);
    for (size_t i = 0; i < records.size(); ++i) {
        out[i] = records[i];
        for (size_t f = 0; f < N; ++f) {
            const size_t n = std::strlen(texts[i][f]) + 1;
            std::memcpy(cursor, texts[i][f], n);
            out[i].*fields[f] = cursor;
            cursor += n;
        }
    }
    return out;
}

/* The keys of a class-information sub-dictionary, in its order. */
struct Keys {
    t_dictionary *d = nullptr;
    long count = 0;
    t_symbol **keys = nullptr;
    explicit Keys(t_dictionary *from) : d(from)
    {
        if (d && dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
            count = 0;
    }
    ~Keys()
    {
        if (keys)
            dictionary_freekeys(d, count, keys);
    }
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
};

/* The class names of a namespace in name order (strcmp, as symbolarray_sort orders them),
   kept from one query to the next while the namespace holds as many classes: classes are only
   ever added to a namespace, so an unchanged count is an unchanged set. Held under its lock
   while a query reads it. */
class SortedNames {
public:
    explicit SortedNames(t_symbol *ns) : hold_(lock())
    {
        Entry &e = cache()[ns];
        t_hashtab *table = class_namespace_fromsym(ns);
        const t_atom_long size = table ? hashtab_getsize(table) : 0;
        if (size != e.size || e.names.size() != static_cast<size_t>(size)) {
            long n = 0;
            t_symbol **keys = nullptr;
            e.names.clear();
            if (class_namespace_getclassnames(ns, &n, &keys) == ZOV_ERR_NONE && keys)
                e.names.assign(keys, keys + n);
            sysmem_freeptr(keys);
            std::sort(e.names.begin(), e.names.end(),
                      [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
            e.size = static_cast<t_atom_long>(e.names.size());
        }
        names_ = &e.names;
    }
    const std::vector<t_symbol *> &names() const { return *names_; }

private:
    struct Entry {
        t_atom_long size = -1;
        std::vector<t_symbol *> names;
    };
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::unordered_map<t_symbol *, Entry> &cache() // guarded by lock()
    {
        static std::unordered_map<t_symbol *, Entry> c;
        return c;
    }
    std::lock_guard<std::mutex> hold_;
    const std::vector<t_symbol *> *names_ = nullptr;
};

/* Typed class names the user history holds, most recent first, that are not among the
   database's matches yet. */
struct HistoryNames {
    const char *text;
    size_t length;
    std::vector<t_symbol *> *found, *kinds;
};

void historyNameFound(void *arg, t_symbol *name, t_atom_long)
{
    auto *into = static_cast<HistoryNames *>(arg);
    if (!name || !beginsWith(name->s_name, into->text, into->length) || hiddenFromCompletion(name))
        return;
    if (std::find(into->found->begin(), into->found->end(), name) != into->found->end())
        return;
    into->found->push_back(name);
    into->kinds->push_back(sym("object"));
}

void historyFound(void *arg, t_symbol *text, t_atom_long stamp)
{
    auto **table = static_cast<t_hashtab **>(arg);
    if (!text)
        return;
    if (!*table && !(*table = hashtab_new(0)))
        return;
    hashtab_storelong(*table, text, stamp);
}

} // namespace

extern "C" {

t_symbol *jnewobj_classnamespace(t_jnewobj *x)
{
    t_jpatcher *p = x ? patcherOf(&x->j_box) : nullptr;
    if (p && p->classnamespace && p->classnamespace != names().empty)
        return p->classnamespace;
    return names().box;
}

void jnewobj_autocompletion(t_jnewobj *x, t_object **provider)
{
    if (provider)
        *provider = &x->j_box.b_ob;
}

long jnewobj_tokenmode(t_jnewobj *, const char *text, long cursor, const char **tokenstart)
{
    text = orEmpty(text);
    const char *start = text;
    while (*start == ' ')
        ++start;
    if (tokenstart)
        *tokenstart = start;
    const auto length = static_cast<long>(std::strlen(text));
    cursor = cursor > length ? length : cursor;
    const char *space = std::strchr(start, ' ');
    if (!space || space - text > cursor)
        return 0;
    for (const char *word = space;;) {
        while (*word == ' ')
            ++word;
        if (*word == '@')
            return 2;
        const char *next = std::strchr(word, ' ');
        if (!next)
            return 1;
        word = next;
    }
}

void jnewobj_autocompletion_query(t_jnewobj *x, const char *text, long mode, long *count, t_symbol ***names,
                                  t_symbol ***kinds, t_hashtab **history)
{
    if (jnewobj_classnamespace(x) != zov::box::names().box)
        jnewobj_patcherdomain_autocompletion_query(x, text, mode, count, names, kinds, history);
    else
        jnewobj_boxclass_autocompletion_query(x, text, mode, count, names, kinds, history);
}

void jnewobj_patcherdomain_autocompletion_query(t_jnewobj *x, const char *text, long mode, long *count,
                                                t_symbol ***names, t_symbol ***kinds, t_hashtab **history)
{
    clearResult(count, names, kinds, history);
    if (!count || !names || !kinds)
        return;
    text = orEmpty(text);
    const size_t length = std::strlen(text);
    t_symbol *ns = jnewobj_classnamespace(x);
    std::vector<t_symbol *> found;
    {
        SortedNames sorted(ns);
        const std::vector<t_symbol *> &all = sorted.names();
        if (mode == 0) {
            // In name order the names that begin with the text stand together.
            auto from = std::lower_bound(all.begin(), all.end(), text,
                                         [](t_symbol *s, const char *t) { return std::strcmp(s->s_name, t) < 0; });
            for (auto at = from; at != all.end() && beginsWith((*at)->s_name, text, length); ++at)
                found.push_back(*at);
        } else if ((mode == 1 || mode == 2) && length >= 2) {
            for (t_symbol *name : all) {
                const bool contains = std::strstr(name->s_name, text) != nullptr;
                bool take = false;
                if (mode == 1) {
                    take = contains && !beginsWith(name->s_name, text, length);
                } else if (!contains) {
                    t_dictionary *info = classInfo(ns, name);
                    take = info && std::strstr(textIn(info, "digest"), text);
                }
                if (take)
                    found.push_back(name);
            }
        }
    }
    found.erase(std::remove_if(found.begin(), found.end(), &hiddenFromCompletion), found.end());
    handOut(found, std::vector<t_symbol *>(found.size(), sym("object")), count, names, kinds);
}

void jnewobj_boxclass_autocompletion_query(t_jnewobj *, const char *text, long mode, long *count, t_symbol ***names,
                                           t_symbol ***kinds, t_hashtab **history)
{
    clearResult(count, names, kinds, history);
    if (!count || !names || !kinds)
        return;
    text = orEmpty(text);
    char *escaped = sqlstring_escape(text);
    std::vector<t_dictionary *> queries = escaped ? queriesFor(mode, escaped) : std::vector<t_dictionary *>{};
    sysmem_freeptr(escaped);
    std::vector<t_symbol *> found, foundKinds;
    bool complete = !queries.empty();
    for (t_dictionary *q : queries)
        complete = complete && q;
    t_dictionary *result = complete ? dictionary_new() : nullptr;
    if (result) {
        boxServices().databaseSearch(result, static_cast<long>(queries.size()), queries.data());
        readResults(result, mode, text, &found, &foundKinds);
        object_free(result);
    }
    for (t_dictionary *q : queries)
        if (q)
            object_free(q);
    /* The file database indexes no classes, so the names the user typed before are what a
       class name completes to; they begin with the text and belong to the first query. */
    if (mode == 0 && *text) {
        HistoryNames into{text, std::strlen(text), &found, &foundKinds};
        boxServices().historySearch(sym("newobj"), text, &historyNameFound, &into);
    }
    handOut(found, foundKinds, count, names, kinds);
    if (history)
        *history = jnewobj_searchhistory(text);
}

t_hashtab *jnewobj_searchhistory(const char *text)
{
    t_hashtab *table = nullptr;
    boxServices().historySearch(sym("newobj"), orEmpty(text), &historyFound, &table);
    return table;
}

void jnewobj_getdescription(t_jnewobj *x, t_symbol *classname, void *, char **text)
{
    t_dictionary *info = classInfo(jnewobj_classnamespace(x), classname);
    if (!info || !text)
        return;
    const char *description = textIn(info, "description_xml");
    if (!*description)
        description = textIn(info, "description");
    *text = copyText(description);
}

void jnewobj_getnametextandicon(t_jnewobj *x, t_symbol *classname, t_symbol *kind, char **digest, void **icon)
{
    t_dictionary *info = classInfo(jnewobj_classnamespace(x), classname);
    if (info && digest)
        *digest = copyText(textIn(info, "digest"));
    if (icon)
        *icon = kind ? filekind_nametoicon(kind) : nullptr;
}

void jnewobj_getargumentinfo(t_jnewobj *x, t_symbol *classname, long *count, t_jnewobj_argumentinfo **records)
{
    if (!count || !records)
        return;
    *count = 0;
    *records = nullptr;
    t_symbol *ns = jnewobj_classnamespace(x);
    t_class *c = classname ? class_findbyname(ns, classname) : nullptr;
    if (c && class_is_ui(c))
        return;
    t_dictionary *args = subDictionary(classInfo(ns, classname), sym("objargs"));
    if (!args)
        return;
    Keys keys(args);
    std::vector<t_jnewobj_argumentinfo> made;
    std::vector<std::array<const char *, 4>> texts;
    for (long i = 0; i < keys.count; ++i) {
        t_dictionary *arg = subDictionary(args, keys.keys[i]);
        made.push_back({keys.keys[i], nullptr, nullptr, nullptr, nullptr, arg ? (longIn(arg, "optional") ? 1 : 0) : 1});
        texts.push_back({textIn(arg, "fullname"), textIn(arg, "type"), textIn(arg, "digest"), textIn(arg, "description")});
    }
    if (made.empty())
        return;
    *records = packRecords<t_jnewobj_argumentinfo, 4>(made, texts,
                           {&t_jnewobj_argumentinfo::fullname, &t_jnewobj_argumentinfo::type,
                            &t_jnewobj_argumentinfo::digest, &t_jnewobj_argumentinfo::description});
    if (*records)
        *count = static_cast<long>(made.size());
}

void jnewobj_getattributeinfo(t_jnewobj *x, t_symbol *classname, long *count, t_jnewobj_attributeinfo **records)
{
    if (!count || !records)
        return;
    *count = 0;
    *records = nullptr;
    t_dictionary *attrs = subDictionary(classInfo(jnewobj_classnamespace(x), classname), sym("attributes"));
    if (!attrs)
        return;
    Keys keys(attrs);
    std::vector<t_jnewobj_attributeinfo> made;
    std::vector<std::array<const char *, 3>> texts;
    for (long i = 0; i < keys.count; ++i) {
        t_dictionary *attr = subDictionary(attrs, keys.keys[i]);
        t_atom_long settable = 1;
        if (attr && dictionary_getlong(attr, sym("set"), &settable) == ZOV_ERR_NONE && settable == 0)
            continue;
        made.push_back({keys.keys[i], nullptr, nullptr, nullptr, 0, longIn(attr, "size")});
        texts.push_back({textIn(attr, "type"), textIn(attr, "description"), textIn(attr, "digest")});
    }
    if (made.empty())
        return;
    *records = packRecords<t_jnewobj_attributeinfo, 3>(
        made, texts,
        {&t_jnewobj_attributeinfo::type, &t_jnewobj_attributeinfo::description, &t_jnewobj_attributeinfo::digest});
    if (*records)
        *count = static_cast<long>(made.size());
}

void jnewobj_replacenametext(t_jnewobj *, t_symbol *newname, const char *text, void *, char **newtext, long *selstart,
                             long *selend)
{
    if (!newtext)
        return;
    const char *name = newname ? newname->s_name : "";
    const char *start = orEmpty(text);
    while (*start == ' ')
        ++start;
    const char *rest = std::strchr(start, ' ');
    std::string made(name);
    if (rest)
        made += rest;
    *newtext = copyText(made.c_str());
    const auto length = static_cast<long>(std::strlen(name));
    if (selstart)
        *selstart = length;
    if (selend)
        *selend = length;
}

} // extern "C"

namespace zov::box {

void hideFromCompletion(t_symbol *classname)
{
    if (!classname)
        return;
    std::lock_guard<std::mutex> hold(hiddenLock());
    hiddenClasses().insert(classname);
}

void addCompletionMessages(t_class *c)
{
    class_addmethod(c, asMethod(&jnewobj_autocompletion), "autocompletion", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_autocompletion_query), "autocompletion_query", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_tokenmode), "tokenmode", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_getdescription), "getdescription", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_getnametextandicon), "getnametextandicon", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_getargumentinfo), "getargumentinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_getattributeinfo), "getattributeinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jnewobj_replacenametext), "replacenametext", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::box
