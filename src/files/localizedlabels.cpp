/* Element labels by class. The class table maps a class name to an element table (a hashtab
   that does not free its values) from element identifier to the translated label symbol.
   Filled at start-up on the main thread; lookups go through the tables' own locking. */
#include "files/localizedlabels.h"

#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/searchpath.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/translationlookup.h"

namespace zov::files {

namespace {

// Keeps translated labels in two levels of hash tables, class name first and element identifier
// second. Loading runs from the file to its array of class dictionaries, and each of these becomes
// one element table. Lookups only read; when either level misses, they fall back to the
// identifier's own name. The class table is made on demand, so a class can also be loaded without
// localize_init having run.
t_hashtab *g_classes = nullptr; /* written at start-up on the main thread */

using zov::sym;

bool isDictionary(const t_atom *a)
{
    // The order of the tests matters: the atom must hold an object, and not null, before its class
    // name is asked.
    return atom_gettype(a) == ATOM_OBJECT && atom_getobj(a) && object_classname(atom_getobj(a)) == sym("dictionary");
}

void ensureClassTable()
{
    if (!g_classes)
        g_classes = hashtab_new(0);
}

} // namespace

void forgetLocalizedLabels()
{
    if (g_classes)
        object_free(g_classes);
    // Null makes lookups miss and lets ensureClassTable start a new table.
    g_classes = nullptr;
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

t_zov_err localize_init(void)
{
    short interfaces = 0;
    // Without the folder the function ends here, before a class table is made.
    if (short err = path_sysnameinpath("interfaces", &interfaces))
        return err;
    ensureClassTable();
    return localize_interface_fromfile("zovelements.json", interfaces);
}

t_zov_err localize_interface_fromfile(const char *filename, short path)
{
    t_fileinfo info;
    // Asking for the file first gives a missing file the plain answer -1, without a read being
    // tried.
    if (!filename || path_fileinfo(filename, path, &info) != 0)
        return -1;
    return localize_interface_fromjsonfile(filename, path);
}

t_zov_err localize_interface_fromjsonfile(const char *filename, short path)
{
    t_dictionary *file = nullptr;
    t_zov_err err = dictionary_read(filename, path, &file);
    if (!file)
        return err;
    long count = 0;
    t_atom *classes = nullptr;
    if (dictionary_entryisatomarray(file, sym("zovelements")) &&
        dictionary_getatoms(file, sym("zovelements"), &count, &classes) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            // Entries that are not dictionaries are passed over, and a class that cannot be used
            // does not stop the ones after it.
            if (isDictionary(classes + i))
                localize_class_fromdictionary(static_cast<t_dictionary *>(atom_getobj(classes + i)));
        }
    }
    // Freed only after the loop, because the class dictionaries are reached through it.
    object_free(file);
    return err;
}

t_zov_err localize_class_fromdictionary(t_dictionary *d)
{
    t_symbol *classname = nullptr;
    // An entry without a class name is skipped and still answers 0.
    if (!d || dictionary_getsym(d, sym("class"), &classname) != ZOV_ERR_NONE || !classname)
        return 0;
    ensureClassTable();
    t_hashtab *elements = hashtab_new(0);
    if (!elements)
        return 0;
    // The values are symbols, which belong to the symbol table, so the hashtab must be told not to
    // free them before it receives any.
    hashtab_flags(elements, 2);
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_entryisatomarray(d, sym("elements")) &&
        dictionary_getatoms(d, sym("elements"), &count, &atoms) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            if (!isDictionary(atoms + i))
                continue;
            auto *element = static_cast<t_dictionary *>(atom_getobj(atoms + i));
            t_symbol *id = nullptr;
            // Without an identifier there is no key to store under, so the element is left out.
            if (dictionary_getsym(element, sym("id"), &id) != ZOV_ERR_NONE || !id)
                continue;
            t_symbol *label = nullptr;
            if (dictionary_getsym(element, sym("label"), &label) != ZOV_ERR_NONE)
                label = nullptr;
            // Translated now, not at lookup, which is why the translation table has to be loaded
            // earlier. An element without a label is stored with what symbol_tr answers for null.
            hashtab_store(elements, id, reinterpret_cast<t_object *>(symbol_tr(label)));
        }
    }
    // Stored once it is filled, so a lookup finds either the old labels of the class or the
    // complete new ones.
    hashtab_store(g_classes, classname, reinterpret_cast<t_object *>(elements));
    return 0;
}

t_zov_err localize_lookupstring(t_symbol *classname, t_symbol *elementid, const char **text)
{
    t_object *elements = nullptr;
    t_object *label = nullptr;
    // Each step runs only when the one before succeeded. A stored null label counts as not found.
    bool found = g_classes && classname && elementid &&
                 hashtab_lookup(g_classes, classname, &elements) == ZOV_ERR_NONE && elements &&
                 hashtab_lookup(reinterpret_cast<t_hashtab *>(elements), elementid, &label) == ZOV_ERR_NONE &&
                 label;
    // The text is set on failure too: an unknown element "gain" gives "gain", and a null
    // identifier gives an empty string, so the caller always has something to show.
    if (text)
        *text = found ? reinterpret_cast<t_symbol *>(label)->s_name : (elementid ? elementid->s_name : "");
    return found ? 0 : -1;
}

} // extern "C"
