/* The twelve named queries. Query 1 selects the rows whose _kind is the query's name; the
   others have fixed texts. "execute" answers interned names (and kinds) in arrays the caller
   frees, or a count of 0 with nothing allocated. A query made by name alone (no function)
   takes one of the query lists' thirteen sections, over the rows' kinds or, for the
   abstraction sections, their tags; "get" answers like "execute". */

#include "browser/querykind.h"

#include <cstring>

#include "browser/filedatabase.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"

namespace {

// Runs canned SELECTs over the file database and answers the file names and kinds they find as
// arrays of symbols. A query object pairs a name with a run function, taken from the caller or
// else looked up by name in the section table. querykind_execute calls that function, copies the
// rows out and frees the database result. querykind_init builds the standard list from a second
// table, and the class is registered on first need, so no start-up call has to come before either
// constructor path.
t_class *g_class = nullptr;

// The condition is joined to the SELECT as adjacent string literals, so it must itself be a
// literal. The whole text is a format for db_query, hence the doubled percent signs: '%%midi%%'
// reaches the database as '%midi%'. Column 0 must stay _filename and column 1 _kind, which is how
// querykind_execute reads them.
#define FIXED_QUERY(fn, where)                                                                                      \
    long fn(t_querykind *, t_db_result **result)                                                                   \
    {                                                                                                               \
        return db_query(zovdb_getdb(), result,                                                                      \
                        "SELECT DISTINCT _filename, _kind FROM _things WHERE _status = '' AND " where);             \
    }

// Takes the wanted _kind from the object's own name, so one function could serve several kinds.
// Without an open database it answers -1 and leaves the result alone.
long runKind(t_querykind *x, t_db_result **result)
{
    t_object *db = zovdb_getdb();
    if (!db)
        return -1;
    return db_query(db, result,
                    "SELECT DISTINCT _filename, _kind FROM _things WHERE _status = '' AND _kind = '%s' ORDER BY _name ASC",
                    x->name->s_name);
}

// LIKE with a percent sign on both sides finds the word anywhere in _tags, whatever other tags
// stand around it. Conditions on two tags are joined with AND, so their order in the column does
// not matter.
FIXED_QUERY(runBpatchers, "_kind = 'patcher' AND _tags LIKE '%%bpatcher%%' ORDER BY _filename ASC")
FIXED_QUERY(runAbstractions, "_kind = 'patcher' AND _tags LIKE '%%abstraction%%' ORDER BY _filename ASC")
FIXED_QUERY(runPfft, "_kind = 'patcher' AND _tags LIKE '%%pfft%%' ORDER BY _filename ASC")
FIXED_QUERY(runPoly, "_kind = 'patcher' AND _tags LIKE '%%poly%%' ORDER BY _filename ASC")
FIXED_QUERY(runMidi, "_kind = 'patcher' AND _tags LIKE '%%midi%%' ORDER BY _filename ASC")
FIXED_QUERY(runSivo, "_kind = 'patcher' AND _tags LIKE '%%sivo%%' ORDER BY _filename ASC")
FIXED_QUERY(runVor, "_kind = 'patcher' AND _tags LIKE '%%vorlen%%' ORDER BY _filename ASC")
FIXED_QUERY(runDspUlk, "_kind = 'patcher' AND _tags LIKE '%%dsp%%' AND _tags LIKE '%%ulk%%' ORDER BY _filename ASC")
FIXED_QUERY(runVorUlk,
            "_kind = 'patcher' AND _tags LIKE '%%vorlen%%' AND _tags LIKE '%%ulk%%' ORDER BY _filename ASC")
FIXED_QUERY(runImages, "_kind IS 'imagefile' AND _path NOT LIKE 'OST:/%%' AND _path NOT LIKE '%%patches/picts%%' "
                       "AND _path NOT LIKE '%%lantic%%' AND _path NOT LIKE '%%synths%%' ORDER BY _filename ASC")
FIXED_QUERY(runAzvd, "_kind IS 'zovforuvra' ORDER BY _filename ASC")

FIXED_QUERY(runObjects, "_kind = 'object' ORDER BY _name ASC")
FIXED_QUERY(runVorAbstractions,
            "_kind = 'patcher' AND _tags LIKE '%%vorlen%%' AND _tags LIKE '%%abstraction%%' ORDER BY _filename ASC")
FIXED_QUERY(runSivoAbstractions,
            "_kind = 'patcher' AND _tags LIKE '%%sivo%%' AND _tags LIKE '%%abstraction%%' ORDER BY _filename ASC")
FIXED_QUERY(runClippings, "_kind IS 'clipping' ORDER BY _filename ASC")
FIXED_QUERY(runPatchers, "_kind = 'patcher' ORDER BY _filename ASC")
FIXED_QUERY(runDevices, "_kind IS 'zovforuvra' ORDER BY _filename ASC")
FIXED_QUERY(runMidiFiles, "_kind IS 'midifile' ORDER BY _filename ASC")
FIXED_QUERY(runAudioFiles, "_kind IS 'audiofile' ORDER BY _filename ASC")
FIXED_QUERY(runDspCode, "_kind IS 'ulkdsp' ORDER BY _filename ASC")
FIXED_QUERY(runVorCode, "_kind IS 'ulkvor' ORDER BY _filename ASC")

#undef FIXED_QUERY

struct Section {
    // Compared exactly, case included, with the name given to querykind_new.
    const char *name;
    t_querykind_run run;
};

// The pfft, poly and plain abstraction sections share their functions with kQueries. "midi" does
// not: here it selects rows of kind 'midifile', while "midi_abstractions" in kQueries selects
// patchers by tag.
const Section kSections[] = {
    {"objects", &runObjects},
    {"abstractions", &runAbstractions},
    {"dsp code generator", &runDspCode},
    {"vorlen code generator", &runVorCode},
    {"vorlen abstractions", &runVorAbstractions},
    {"sivo abstractions", &runSivoAbstractions},
    {"poly abstractions", &runPoly},
    {"pfft abstractions", &runPfft},
    {"clippings", &runClippings},
    {"patchers", &runPatchers},
    {"uvra", &runDevices},
    {"midi", &runMidiFiles},
    {"audio", &runAudioFiles},
};

// A null or unknown name gives null, which querykind_new stores as it is.
t_querykind_run sectionQuery(t_symbol *name)
{
    for (const Section &s : kSections)
        if (name && std::strcmp(name->s_name, s.name) == 0)
            return s.run;
    return nullptr;
}

struct Entry {
    const char *name;
    // Kept untranslated here; querykind_init translates it when it builds the list.
    const char *label;
    t_querykind_run run;
};

// Only "patcher" goes through runKind, so its name must equal a _kind value in the database. The
// other names are mere identifiers, and their order here is the order of the list.
const Entry kQueries[] = {
    {"patcher", "Patchers", &runKind},
    {"bpatchers", "Bpatchers", &runBpatchers},
    {"abstractions", "Abstractions", &runAbstractions},
    {"pfft_abstractions", "pfft~ Abstractions", &runPfft},
    {"poly_abstractions", "poly~ Abstractions", &runPoly},
    {"midi_abstractions", "MIDI Abstractions", &runMidi},
    {"sivo_abstractions", "Audio Abstractions", &runSivo},
    {"vor_abstractions", "Vorlen Abstractions", &runVor},
    {"dsp_ulk", "ulk~ Patchers", &runDspUlk},
    {"vor_ulk", "vor.ulk Patchers", &runVorUlk},
    {"imagefile", "Images", &runImages},
    {"azvd", "Zov for Uvra devices", &runAzvd},
};

long querykind_execute(t_querykind *x, long *count, t_symbol ***names, t_symbol ***kinds)
{
    if (!count)
        return -1;
    *count = 0;
    t_db_result *result = nullptr;
    // Without an object or a function the code is -1, and the count stays at the 0 set above.
    const long code = x && x->run ? x->run(x, &result) : -1;
    if (code == 0 && result) {
        const long records = db_result_numrecords(result);
        // The arrays are written only when there are rows, so a caller must look at the count
        // before touching them. A caller that passes no names gets a count of 0 even if rows were
        // found.
        if (records > 0 && names) {
            // Both arrays have one slot per row: three rows give three names and, if asked for,
            // three kinds, with names[i] and kinds[i] from the same row.
            auto **n = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * records));
            t_symbol **k = kinds ? reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * records)) : nullptr;
            for (long i = 0; n && i < records; ++i) {
                const char *name = db_result_string(result, i, 0);
                // A null field becomes the empty symbol instead of being skipped, which keeps the
                // two arrays in step. The symbols are interned, so they outlive the result freed
                // below.
                n[i] = gensym(name ? name : "");
                if (k) {
                    const char *kind = db_result_string(result, i, 1);
                    k[i] = gensym(kind ? kind : "");
                }
            }
            *names = n;
            if (kinds)
                *kinds = k;
            *count = n ? records : 0;
        }
    }
    if (result)
        object_free(result);
    return code;
}

long querykind_getlabel(t_querykind *x, t_symbol **label)
{
    if (label)
        *label = x ? x->label : nullptr;
    return 0;
}

// Nothing to release: the name and label are interned symbols and run is a plain function pointer.
void querykind_free(t_querykind *) {}

} // namespace

extern "C" {

void querykind_initclass(void)
{
    if (g_class)
        return;
    t_class *c = class_new("querykind", zov::asMethod(&querykind_new), zov::asMethod(&querykind_free),
                           sizeof(t_querykind), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&querykind_execute), "execute", ATOM_NOTCALLABLE, 0);
    // "get" is bound to the same function as "execute", so a change to one changes both.
    class_addmethod(c, zov::asMethod(&querykind_execute), "get", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&querykind_getlabel), "getlabel", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}

t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_run run, void *)
{
    if (!g_class)
        querykind_initclass();
    auto *x = static_cast<t_querykind *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->name = name ? name : gensym("");
    x->label = label ? label : gensym("");
    // Uses the name stored above, so a null name is already the empty symbol here. For example,
    // "midi" without a function gets runMidiFiles.
    x->run = run ? run : sectionQuery(x->name);
    return x;
}

void querykind_init(t_linklist **list)
{
    if (!list)
        return;
    if (!g_class)
        querykind_initclass();
    *list = linklist_new();
    // Checked after the list is made, so the caller receives a list even without a database.
    if (!zovdb_getdb())
        return;
    for (const Entry &e : kQueries)
        linklist_append(*list, querykind_new(gensym(e.name), gensym_tr(e.label), e.run, nullptr));
}

} // extern "C"
