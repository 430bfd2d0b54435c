/* Collections in the browser search: the condition of a collection:name term, the listing
   of every collection for the browser page, and the collection names that complete what the
   user types.

   A stored search may name collections in turn; a collection that is already being expanded
   (the same name in the same place) gives no condition, and expansions nest at most 32 deep,
   so a search that names itself ends. File names go into the SQL list with "'" doubled. */
#include "browser/collections.h"
#include "browser/search.h"
#include "browser/searchseams.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/pathtable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"

namespace {

// Turns collections into SQL conditions and into listings for the browser. A reference is
// unquoted, split at "@" into name and place, and looked up there; the collection found becomes
// either a file name list or the parsed conditions of its stored search. That parse can lead back
// into the same lookup, which is why the names in progress are kept in a shared stack. The listing
// and completion functions instead gather factory, user and package collections into a dictionary,
// grouped by source.
enum { kExpansionMax = 32 };

/* The collections being expanded, innermost last. Main thread only. */
std::vector<std::string> g_expanding;

// Copies the text with its terminator into a block the caller frees with sysmem_freeptr; null when
// the allocation fails.
char *newBlock(const std::string &text)
{
    char *block = sysmem_newptr(text.size() + 1);
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

std::string lowered(const char *text)
{
    std::string s = text;
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/* The condition text of one collection, built while it is marked as being expanded. */
std::string conditionOf(t_object *collection, t_unibrowser_queryinfo *record)
{
    auto *type = static_cast<t_symbol *>(object_method(collection, gensym("gettype")));
    // Decides both how the contents are turned into text and how that text becomes a condition.
    // Types other than "query" and "filelist" give an empty condition.
    const bool query = type == gensym("query");
    if (!query && type != gensym("filelist"))
        return {};
    auto *contents = static_cast<t_atomarray *>(object_method(collection, gensym("getcontents")));
    long argc = 0;
    t_atom *argv = nullptr;
    char *text = nullptr;
    long size = 0;
    // A file list is written with commas because unibrowser_search_quote_filelist splits at ", ".
    // A stored search is written as plain symbols, so that the tokeniser gets it as search text.
    if (contents && atomarray_getatoms(contents, &argc, &argv) == 0 && argc > 0)
        atom_gettext(argc, argv, &size, &text, query ? ATOM_GETTEXT_PLAIN_SYMBOLS : ATOM_GETTEXT_COMMA_SEPARATED);
    if (contents)
        object_free(contents);
    std::string condition;
    if (text && !query) {
        // The block may move, so text takes the answer, and the single free at the end covers it.
        // The contents a.wav, b.wav end up as (_filename IN ('a.wav','b.wav')).
        text = unibrowser_search_quote_filelist(text);
        if (text)
            condition = std::string(" (_filename IN (") + text + ")) ";
    } else if (text) {
        t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text);
        if (tokens && linklist_getsize(tokens) > 0) {
            // The stored search gets a record of its own, with factory content included, so its
            // conditions do not mix with those already written to the outer record. It does not
            // own the tokens; they are freed separately below.
            t_unibrowser_queryinfo stored(tokens, true);
            unibrowser_search_parse(&stored, nullptr);
            // Runs before querystring, so the condition is built from the record as passto leaves
            // it.
            stored.passto(*record);
            const std::string conditions = stored.querystring();
            if (!conditions.empty())
                condition = " (" + conditions + ") ";
        }
        if (tokens)
            object_free(tokens);
    }
    sysmem_freeptr(text);
    return condition;
}

// A null array leaves the key out, so readers see a missing key, not an empty list. Callers here
// do not free the array after storing it.
void storeMatches(t_dictionary *d, const char *key, t_atomarray *matches)
{
    if (matches)
        dictionary_appendatomarray(d, gensym(key), reinterpret_cast<t_object *>(matches));
}

// Answers a new array the caller frees, or null when the names cannot be read. Only the block of
// pointers is freed here; the symbols in it are interned.
t_atomarray *namesAsArray(short path)
{
    long count = 0;
    t_symbol **names = nullptr;
    if (collection_getnamesinvol(nullptr, path, &count, &names) != 0)
        return nullptr;
    t_atomarray *array = atomarray_new(0, nullptr);
    for (long i = 0; array && i < count; ++i) {
        t_atom a;
        atom_setsym(&a, names[i]);
        atomarray_appendatom(array, &a);
    }
    sysmem_freeptr(names);
    return array;
}

} // namespace

std::string unibrowser_search_do_contents_to_string(const char *name, short path, const char *filename,
                                                    t_unibrowser_queryinfo *record)
{
    if (!path || !name || !record)
        return {};
    // Name, place and file together identify an expansion, so collections of the same name in two
    // folders may still refer to each other. For "drums" in path 12 without a file name the mark
    // is drums, 12 and an empty part, set apart by newlines.
    const std::string mark = std::string(name) + '\n' + std::to_string(path) + '\n' + (filename ? filename : "");
    // With 32 marks on the stack the next expansion gives an empty text. The check comes before
    // the lookup, so a repeated name costs no file access.
    if (g_expanding.size() >= kExpansionMax || std::find(g_expanding.begin(), g_expanding.end(), mark) != g_expanding.end())
        return {};
    t_collection *collection = collection_getnamedinvol(filename, path, gensym(name));
    if (!collection)
        return {};
    // Must be on the stack before conditionOf, whose parse can reach this function again. Nested
    // calls remove their own marks, so the pop below takes off this one.
    g_expanding.push_back(mark);
    const std::string condition = conditionOf(reinterpret_cast<t_object *>(collection), record);
    g_expanding.pop_back();
    object_free(collection);
    return condition;
}

bool unibrowser_search_do_collection_contents_to_string(const char *name, const char *filename, short path,
                                                        char **text, t_unibrowser_queryinfo *record)
{
    const std::string condition = unibrowser_search_do_contents_to_string(name, path, filename, record);
    // False covers a missing collection, an unsupported type, empty contents and a refused
    // expansion alike. The caller's pointer is then left as it was, which lets it try the next
    // place.
    if (condition.empty() || !text)
        return false;
    *text = newBlock(condition);
    return *text != nullptr;
}

char *unibrowser_search_collection_contents_to_string(const char *reference, t_unibrowser_queryinfo *record)
{
    if (!reference)
        return nullptr;
    // unquote strips quotes in place, so it works on a copy and the caller's reference stays
    // intact. Its answer is another new block, freed once the name is taken.
    std::string copy = reference;
    char *bare = unquote(copy.data());
    std::string name = bare ? bare : "";
    sysmem_freeptr(bare);
    std::string owner;
    // The first "@" separates name and place: drums@user gives "drums" and "user". With nothing
    // after the "@" the owner is empty and the search goes through the places in turn.
    if (const size_t at = name.find('@'); at != std::string::npos) {
        owner = name.substr(at + 1);
        name.resize(at);
    }
    using namespace zov::browser;
    char *text = nullptr;
    const char *factoryFile = "factory_content.json";
    // Both helpers write to the same text and tell whether they found something. User collections
    // are looked up without a file name, factory ones in the named file.
    auto inUser = [&] {
        return unibrowser_search_do_collection_contents_to_string(name.c_str(), nullptr, userCollectionsFolder(false),
                                                                  &text, record);
    };
    auto inFactory = [&] {
        return unibrowser_search_do_collection_contents_to_string(name.c_str(), factoryFile,
                                                                  factoryCollectionsFolder(), &text, record);
    };
    // A named place is final: if it gives nothing, text stays null and no other place is tried.
    if (owner == "ostrand") {
        inFactory();
    } else if (owner == "user") {
        inUser();
    } else if (!owner.empty()) {
        // Another owner is taken as a package name, and its collections are read from the
        // "collections" folder inside that package.
        short package = searchSeams().packagePath(owner.c_str());
        short folder = 0;
        if (package && path_getpath(package, "collections", &folder) == 0)
            unibrowser_search_do_collection_contents_to_string(name.c_str(), nullptr, folder, &text, record);
    } else if (!inUser() && !inFactory()) {
        // Reached only when the user's and the factory collections both gave nothing, as the
        // conditions above run those lookups in that order. The first package that yields a
        // condition wins.
        for (const auto &folder : packageCollectionFolders())
            if (unibrowser_search_do_collection_contents_to_string(name.c_str(), nullptr, folder.path, &text, record))
                break;
    }
    return text;
}

extern "C" {

// Works on a block the caller owns and may move it, so the caller must go on with the answer
// instead of the old pointer. The text a.wav, b's.wav becomes 'a.wav','b''s.wav'.
char *unibrowser_search_quote_filelist(char *text)
{
    if (!text)
        return nullptr;
    std::string list;
    const std::string all = text;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(", ", start);
        if (end == std::string::npos)
            end = all.size();
        // Empty pieces are dropped: "a, , b" gives only 'a','b'. This also covers a text that ends
        // with the separator.
        if (end > start) {
            const std::string piece = all.substr(start, end - start);
            list += (list.empty() ? "'" : ",'") + zov::browser::doubled(piece.c_str(), '\'') + "'";
        }
        // Steps over the two characters of the separator. After the last piece this lands beyond
        // the end of the text and stops the loop.
        start = end + 2;
    }
    char *block = sysmem_resizeptr(text, list.size() + 1);
    if (!block)
        return text;
    std::memcpy(block, list.c_str(), list.size() + 1);
    return block;
}

long unibrowser_search_collection_append_to_atomarray(const char *filename, short path, t_atomarray *array)
{
    t_atomarray *found = collection_getatomarrayforvol(filename, path);
    if (!found)
        return -1;
    long argc = 0;
    t_atom *argv = nullptr;
    if (array && atomarray_getatoms(found, &argc, &argv) == 0 && argc > 0) {
        atomarray_appendatoms(array, argc, argv);
        // The objects behind the atoms now belong to the target array as well. Clearing the flags
        // keeps the free below from releasing them along with the source.
        atomarray_flags(found, 0);
    }
    object_free(found);
    return 0;
}

long unibrowser_search_collection_getall(t_dictionary *d)
{
    if (!d)
        return -1;
    t_atomarray *factory = nullptr, *user = nullptr;
    collection_getall(&factory, COLLECTION_SOURCE_FACTORY);
    storeMatches(d, "factory", factory);
    collection_getall(&user, COLLECTION_SOURCE_USER);
    storeMatches(d, "collections", user);
    t_atomarray *packages = atomarray_new(0, nullptr);
    // The entry dictionaries are held only through this array, so it has to free them with itself.
    // The inner contents arrays carry the same flag for the collections moved into them.
    atomarray_flags(packages, ATOMARRAY_FLAG_FREECHILDREN);
    for (const auto &folder : zov::browser::packageCollectionFolders()) {
        t_atomarray *contents = atomarray_new(0, nullptr);
        atomarray_flags(contents, ATOMARRAY_FLAG_FREECHILDREN);
        unibrowser_search_collection_append_to_atomarray(nullptr, folder.path, contents);
        // A package without collections gets no entry, so its unused array is freed here.
        if (atomarray_getsize(contents) == 0) {
            object_free(contents);
            continue;
        }
        t_dictionary *entry = dictionary_new();
        dictionary_appendsym(entry, gensym("name"), gensym(folder.package.c_str()));
        dictionary_appendsym(entry, gensym("type"), gensym("container"));
        dictionary_appendatomarray(entry, gensym("contents"), reinterpret_cast<t_object *>(contents));
        t_atom a;
        atom_setobj(&a, entry);
        atomarray_appendatom(packages, &a);
    }
    storeMatches(d, "packages", packages);
    return -1;
}

// Expects the query in lower case, since only the names are lowered. Answers a new array, or null
// when nothing matches; a null names array is accepted too.
t_atomarray *unibrowser_search_searchcollectionnames(t_atomarray *names, const char *query)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!names || !query || atomarray_getatoms(names, &argc, &argv) != 0)
        return nullptr;
    t_atomarray *matches = nullptr;
    // Matches the start of a later word: "dr" finds "Drum Kit" by its beginning and "My Drums" by
    // the space before it, but not "Hydra".
    const std::string spaced = std::string(" ") + query;
    for (long i = 0; i < argc; ++i) {
        t_symbol *name = atom_getsym(argv + i);
        if (!name || !*name->s_name)
            continue;
        const std::string lower = lowered(name->s_name);
        if (lower.rfind(query, 0) != 0 && lower.find(spaced) == std::string::npos)
            continue;
        if (!matches)
            matches = atomarray_new(0, nullptr);
        // The original atom is copied, so the match keeps the name's own capitals.
        atomarray_appendatom(matches, argv + i);
    }
    return matches;
}

t_atomarray *unibrowser_search_do_autocomplete_collections(const char *query, long which)
{
    t_atomarray *names = nullptr;
    if (collection_getallnames(&names, which) != 0)
        return nullptr;
    t_atomarray *matches = unibrowser_search_searchcollectionnames(names, query);
    object_free(names);
    return matches;
}

long unibrowser_search_autocomplete_collections(char *query, t_dictionary *d)
{
    if (!query || !d)
        return 1;
    t_dictionary *completion = dictionary_new();
    // Changes the caller's buffer: "Drums@User" is left as "drums" after the cut at "@" below. The
    // lowering is what unibrowser_search_searchcollectionnames relies on.
    for (char *p = query; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (char *at = std::strchr(query, '@'))
        *at = '\0';
    storeMatches(completion, "collections", unibrowser_search_do_autocomplete_collections(query, COLLECTION_SOURCE_USER));
    storeMatches(completion, "ostrand", unibrowser_search_do_autocomplete_collections(query, COLLECTION_SOURCE_FACTORY));
    const auto folders = zov::browser::packageCollectionFolders();
    // With package folders present the "packages" key is stored even if no name matched; without
    // them it is left out.
    if (!folders.empty()) {
        t_atomarray *packages = atomarray_new(0, nullptr);
        atomarray_flags(packages, ATOMARRAY_FLAG_FREECHILDREN);
        for (const auto &folder : folders) {
            t_atomarray *names = namesAsArray(folder.path);
            t_atomarray *matches = unibrowser_search_searchcollectionnames(names, query);
            if (names)
                object_free(names);
            if (!matches)
                continue;
            t_dictionary *entry = dictionary_new();
            // Here the package name itself is the key of its matches, unlike the name, type and
            // contents entries of unibrowser_search_collection_getall.
            dictionary_appendatomarray(entry, gensym(folder.package.c_str()), reinterpret_cast<t_object *>(matches));
            t_atom a;
            atom_setobj(&a, entry);
            atomarray_appendatom(packages, &a);
        }
        storeMatches(completion, "packages", packages);
    }
    dictionary_appenddictionary(d, zov::browser::searchWords().sqlresult, reinterpret_cast<t_object *>(completion));
    return 1;
}

} // extern "C"
