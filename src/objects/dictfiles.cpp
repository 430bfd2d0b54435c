/* What the dict and dictwrap objects do on the main thread: reading and writing JSON and YAML
   files, exchanging rows with a "coll", and the JSON editor window.

   The coll class is not part of this system. Its data object is found by the name it is bound
   to (symbol_bound_object) and must be of the class "colldata": an object header, its rows (a
   linklist) first, and its bound name as its sixth field. A row holds its atom count, flags
   (1 integer key, 2 symbol key), the integer key, the symbol key, then the atoms. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/dictionaryfiles.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/objectsseams.h"
#include "time/deferred.h"

namespace {

using namespace zov::objects;

// Size of the name buffers, terminator included: the longest name accepted is 2047 characters, and
// import and export refuse longer ones before copying.
constexpr long NAME_SIZE = 2048;
constexpr uint32_t TYPE_JSON = 0x4A534F4E; // 'JSON'
constexpr uint32_t TYPE_YAML = 0x59414D4C; // 'YAML'
constexpr uint32_t TYPE_DICT = 0x44494354; // 'DICT'

using zov::sym;

// Overlays memory that the coll class laid out, so the order and types of the fields must stay as
// they are. The atoms run on past the declared single element; count says how many there are.
struct CollRow {
    t_atom_long count;
    int32_t flags;
    t_atom_long ikey;
    t_symbol *skey;
    t_atom atoms[1];
};

// The four unnamed fields are there to put name at the sixth place after the header: rows is the
// first, fields the second to fifth.
struct CollData {
    t_object ob;
    t_linklist *rows;
    void *fields[4];
    t_symbol *name;
};

/* The coll data bound to a name, or null after the error that says why. */
CollData *collNamed(t_dictobj *x, t_symbol *name)
{
    // A null name ends here without a console line; the two failures below report on the object.
    if (!name)
        return nullptr;
    t_object *bound = zov::symbol_bound_object(name);
    if (!bound) {
        object_error(&x->ob, "%s is not an object reference", name->s_name);
        return nullptr;
    }
    auto *data = reinterpret_cast<CollData *>(bound);
    // The class is compared first, and the || stops there on a mismatch, so name is read just from
    // memory known to have the CollData layout. The name comparison then refuses data that is
    // bound to this symbol but carries another name.
    if (object_classname(bound) != sym("colldata") || data->name != name) {
        object_error(&x->ob, "%s is not a valid coll reference", name->s_name);
        return nullptr;
    }
    return data;
}

// Answers a symbol even when the argument is missing or of another type, so the deferred coll
// steps do not receive null from here.
t_symbol *firstSymbol(long argc, t_atom *argv)
{
    return argc >= 1 && argv && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym : sym("");
}

void pullFromColl(t_dictobj *x, t_symbol *name)
{
    CollData *data = collNamed(x, name);
    if (!data || !x->dictionary)
        return;
    // Coll data without a row list counts as having no rows; the modification is still announced
    // at the end.
    const t_atom_long rows = data->rows ? linklist_getsize(data->rows) : 0;
    for (t_atom_long i = 0; i < rows; ++i) {
        auto *row = static_cast<CollRow *>(linklist_getindex(data->rows, i));
        if (!row)
            continue;
        t_symbol *key = nullptr;
        // The symbol key wins when both flags are set. An integer key becomes its decimal text, so
        // row 12 lands under the key "12"; a row with neither flag is skipped.
        if (row->flags & 2) {
            key = row->skey;
        } else if (row->flags & 1) {
            char text[32];
            std::snprintf(text, sizeof text, "%i", static_cast<int>(row->ikey));
            key = gensym(text);
        }
        if (!key)
            continue;
        // The old entry goes before the row's atoms are added, so a row replaces what the key
        // held, and of two rows with the same key the later one stays. Keys that the coll lacks
        // keep their values.
        dictionary_deleteentry(x->dictionary, key);
        dictionary_appendatoms(x->dictionary, key, static_cast<long>(row->count), row->atoms);
    }
    dictobj_modify(&x->ob, nullptr);
}

void pushToColl(t_dictobj *x, t_symbol *name)
{
    if (!x->dictionary)
        return;
    // Rows are written through a temporary coll object made with the given name, by its "store"
    // message, and not into CollData directly. That object is freed at the end, and so is the key
    // array.
    t_atom args[2] = {zov::symbolAtom(name), zov::longAtom(1)};
    auto *coll = static_cast<t_object *>(object_new_typed(sym("box"), sym("coll"), 2, args));
    if (!coll)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(x->dictionary, &count, &keys);
    for (long k = 0; k < count; ++k) {
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(x->dictionary, keys[k], &ac, &av) != ZOV_ERR_NONE || ac < 1 || !av)
            continue;
        // One message per key, the key first and then its values: key a holding 1 2 is sent as
        // store a 1 2. Keys without atoms were skipped above.
        std::vector<t_atom> message{zov::symbolAtom(keys[k])};
        for (long i = 0; i < ac; ++i) {
            // A nested dictionary cannot go out as a pointer, so the word "dictionary" and its
            // registered name stand in for it. An unregistered one leaves just the word.
            t_dictionary *d = dictionaryOf(av[i]);
            if (!d) {
                message.push_back(av[i]);
                continue;
            }
            message.push_back(zov::symbolAtom(sym("dictionary")));
            t_symbol *registered = dictobj_namefromptr(d);
            if (registered && registered != sym(""))
                message.push_back(zov::symbolAtom(registered));
        }
        object_method_typed(coll, sym("store"), static_cast<long>(message.size()), message.data(), nullptr);
    }
    if (keys)
        dictionary_freekeys(x->dictionary, count, keys);
    object_free(coll);
}

// Runs when the deferred call is served. The selector carried along decides the direction:
// pull_from_coll reads, anything else pushes.
void deferredColl(t_dictobj *x, t_symbol *s, long argc, t_atom *argv)
{
    if (s == sym("pull_from_coll"))
        pullFromColl(x, firstSymbol(argc, argv));
    else
        pushToColl(x, firstSymbol(argc, argv));
}

void deferredExport(t_dictobj *x, t_symbol *name, long, t_atom *) { dictobj_doexport(&x->ob, name); }

void deferredWclose(t_dictobj *x)
{
    // Tested when the deferred call runs and not when it is queued, because the window may have
    // closed in between.
    if (x->editor)
        object_method(x->editor, sym("wclose"));
}

bool endsWith(const char *name, const char *suffix)
{
    // Compares from the last dot on, so the suffix must begin with its only dot. "a.b.json"
    // matches ".json", "a.json.txt" does not, and letter case counts.
    const char *dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot, suffix) == 0;
}

void appendSuffix(char *name, long size, const char *suffix)
{
    const size_t used = std::strlen(name);
    // The strict comparison keeps a byte for the terminator: with 2048 bytes, ".json" fits a name
    // of up to 2042 characters. A longer name stays unchanged, and the caller is not told.
    if (used + std::strlen(suffix) < static_cast<size_t>(size))
        std::strcat(name, suffix);
}

} // namespace

namespace zov::objects {

// Copies the text out before the writer is freed. The caller owns the copy and frees it with
// sysmem_freeptr; null means no dictionary, or a failure to write or allocate.
char *dictobjJsonText(t_dictionary *d)
{
    t_jsonwriter *w = d ? jsonwriter_new() : nullptr;
    if (!w)
        return nullptr;
    char *text = nullptr;
    t_handle out = nullptr;
    if (jsonwriter_writedictionary(w, d) == ZOV_ERR_NONE && jsonwriter_getoutput(w, &out) == ZOV_ERR_NONE && out &&
        *out) {
        const size_t length = std::strlen(*out);
        if ((text = sysmem_newptr(length + 1)))
            std::memcpy(text, *out, length + 1);
    }
    object_free(w);
    return text;
}

void dictobjDeferRead(t_dictobj *x, t_symbol *s, long argc, t_atom *argv)
{
    // At most the first argument travels with the deferred call. The selector goes too, since
    // dictobj_doimport treats "readany" differently.
    defer_medium(x, zov::asMethod(&dictobj_doimport), s, static_cast<short>(argc > 1 ? 1 : argc), argv);
}

void dictobjDeferWrite(t_dictobj *x, t_symbol *name)
{
    defer_medium(x, zov::asMethod(&deferredExport), name ? name : sym(""), 0, nullptr);
}

void dictobjDeferColl(t_dictobj *x, t_symbol *s, long argc, t_atom *argv)
{
    defer(x, zov::asMethod(&deferredColl), s, static_cast<short>(argc > 1 ? 1 : argc), argv);
}

void dictobjEdit(t_dictobj *x)
{
    char *text = dictobjJsonText(x->dictionary);
    // Just a newly made editor is given the text. A window already open is merely made visible, so
    // edits in progress are not overwritten. The pointer stays in x->editor until dictobjEdclose
    // clears it.
    if (!x->editor) {
        t_atom owner = zov::objectAtom(x);
        x->editor = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jed"), 1, &owner));
        if (x->editor) {
            object_attr_setsym(x->editor, sym("title"), sym("Dictionary Editor"));
            object_attr_setlong(x->editor, sym("scratch"), 1);
            if (text)
                object_method(x->editor, sym("settext"), text, sym("utf-8"));
        }
    } else {
        object_attr_setlong(x->editor, sym("visible"), 1);
    }
    if (text)
        sysmem_freeptr(text);
}

// Takes the edited text back when the window is about to close. Text that parses replaces the
// content and gives code 3; text that does not gives 4 when the user goes back to fix it, or 3
// with the old content kept. Empty text leaves both dictionary and code alone. The change is
// announced later, by dictobjEdclose.
void dictobjOkclose(t_dictobj *x, char *, short *code)
{
    if (!x->editor)
        return;
    char *text = nullptr;
    long size = 0;
    object_method(x->editor, sym("gettext"), &size, &text);
    if (!text || !text[0]) {
        if (text)
            sysmem_freeptr(text);
        return;
    }
    t_dictionary *d = nullptr;
    char failure[JSONREADER_ERRORSTRING_SIZE] = "";
    dictobj_dictionaryfromstring(&d, text, 1, failure);
    if (d) {
        if (code)
            *code = 3;
        // Copies into the existing dictionary instead of swapping the pointer, so those who hold
        // the pointer see the new content.
        if (x->dictionary)
            dictionary_clone_to_existing(d, x->dictionary);
        object_free(d);
    } else {
        t_object *window = object_attr_getobj(x->editor, sym("wind"));
        const long answer = objectsSeams().windAdviseExplain(window, "Cannot Parse JSON: Please Fix The Errors", failure,
                                                             "Stop and Fix Problem", "Discard Changes and Continue",
                                                             nullptr);
        if (answer == 1) {
            if (code)
                *code = 4;
        } else {
            if (code)
                *code = 3;
            object_error(&x->ob, "unable to parse dictionary from the editor window");
        }
    }
    sysmem_freeptr(text);
}

void dictobjEdclose(t_dictobj *x)
{
    // Cleared before the notification, so that a dictobjEdit call made in response opens a new
    // window instead of using the closing one.
    x->editor = nullptr;
    object_notify(x, sym("editor_closed"), x->name);
    dictobj_modify(&x->ob, nullptr);
}

void dictobjWclose(t_dictobj *x) { defer(x, zov::asMethod(&deferredWclose), nullptr, 0, nullptr); }

} // namespace zov::objects

extern "C" {

void dictobj_enforce_filesuffix(char *name, long size, uint32_t *type)
{
    if (!name || !type)
        return;
    // With type 0 the name decides: "a.yml" gives YAML unchanged, "notes" becomes "notes.json",
    // and "a.txt" becomes "a.txt.json". With a type already set the name follows it, so "a.yaml"
    // as JSON becomes "a.yaml.json". Other types, such as TYPE_DICT, change nothing.
    const bool json = endsWith(name, ".json");
    const bool yaml = endsWith(name, ".yaml") || endsWith(name, ".yml");
    if (*type == TYPE_JSON) {
        if (!json)
            appendSuffix(name, size, ".json");
    } else if (*type == TYPE_YAML) {
        if (!yaml)
            appendSuffix(name, size, ".yaml");
    } else if (*type == 0) {
        if (yaml) {
            *type = TYPE_YAML;
        } else {
            *type = TYPE_JSON;
            if (!json)
                appendSuffix(name, size, ".json");
        }
    }
}

void dictobj_doimport(t_object *ox, t_symbol *s, long argc, t_atom *argv)
{
    auto *x = reinterpret_cast<t_dictobj *>(ox);
    char name[NAME_SIZE] = "";
    short path = 0;
    uint32_t type = 0;
    if (argc >= 1 && argv) {
        const char *given = argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym ? argv[0].a_w.w_sym->s_name : "";
        if (std::strlen(given) >= static_cast<size_t>(NAME_SIZE)) {
            object_error(ox, "file not found: %s", given);
            return;
        }
        std::strcpy(name, given);
        if (s != sym("readany"))
            dictobj_enforce_filesuffix(name, NAME_SIZE, &type);
        // Drops the type that the suffix step wrote, so that the choice of reader below does not
        // rest on the guess made from the name.
        type = 0;
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
            object_error(ox, "file not found: %s", given);
            return;
        }
    } else if (open_dialog(name, &path, &type, nullptr, -1) != 0) {
        return;
    }
    t_dictionary *read = nullptr;
    // Anything not typed as YAML goes to the JSON reader.
    const t_zov_err err = type == TYPE_YAML ? dictionary_read_yaml(name, path, &read) : dictionary_read(name, path, &read);
    if (err == ZOV_ERR_NONE && read) {
        if (x->dictionary)
            dictionary_clone_to_existing(read, x->dictionary);
        object_free(read);
        dictobj_modify(ox, nullptr);
        return;
    }
    // A reader may hand over a dictionary along with an error; it is freed here and the held
    // content stays untouched.
    if (read)
        object_free(read);
    object_error(ox, "cannot read dictionary: %ld", static_cast<long>(err));
}

t_zov_err dictobj_doexport(t_object *ox, t_symbol *given)
{
    auto *x = reinterpret_cast<t_dictobj *>(ox);
    char name[NAME_SIZE] = "";
    short path = 0;
    uint32_t type = 0;
    // A null or empty name opens the save dialog. If that answers nonzero, its answer is returned,
    // nothing is written and lastfile keeps its value.
    if (given && given->s_name[0]) {
        if (std::strlen(given->s_name) >= static_cast<size_t>(NAME_SIZE)) {
            object_error(ox, "file not found: %s", given->s_name);
            return ZOV_ERR_GENERIC;
        }
        std::strcpy(name, given->s_name);
    } else {
        saveas_promptset("Export as file...");
        uint32_t types[3] = {TYPE_DICT, TYPE_JSON, TYPE_YAML};
        const short answer = saveasdialog_extended(name, &path, &type, types, 3);
        if (answer != 0)
            return answer;
    }
    dictobj_enforce_filesuffix(name, NAME_SIZE, &type);
    t_zov_err err = type == TYPE_YAML ? dictionary_write_yaml(x->dictionary, name, path)
                                      : dictionary_write(x->dictionary, name, path);
    // lastfile is what "writeagain" uses, so it holds the absolute path of the last export that
    // succeeded. A failed write, or a path that cannot be made absolute, clears it and is returned
    // as an error.
    char absolute[NAME_SIZE] = "";
    if (err == ZOV_ERR_NONE && path_toabsolutesystempath(path, name, absolute) == 0) {
        x->lastfile = gensym(absolute);
    } else {
        x->lastfile = nullptr;
        if (err == ZOV_ERR_NONE)
            err = ZOV_ERR_GENERIC;
    }
    return err;
}

} // extern "C"
