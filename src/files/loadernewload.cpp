/* Objects that no loaded class knows: a class in "box", a class loaded for the name, an
   external on the search path, or an abstraction (a patcher file beside the loading patcher,
   then on the search path).

   Start-up installs newload_internal as ClassicSeams::newload. The object-name table maps an
   object name to the file that defines it, which may be a built-in of the object maker. */
#include <cstring>

#include "files/externals.h"
#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/loaderstate.h"
#include "files/nametable.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "files/uistandins.h"
#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"

using namespace zov::files;

namespace {

// Makes an object for a name by asking ever more expensive sources until one answers. The known
// classes come first, then a class loaded on demand, then a method of the object maker, and last a
// file, either an external or an abstraction. newload_internal does the search, extload the step
// from an external file to an object, and installLoaderAsNewload puts the whole behind the classic
// seam. A path forced beforehand replaces the file search for one object, and newload drops it
// afterwards.
constexpr size_t kNewloadNameBytes = 2048;

/* "#P" is restored before every answer: loading an abstraction binds it to new patchers. */
class KeepPatcherBinding {
public:
    KeepPatcherBinding() : s_(gensym("#P")), previous_(s_->s_thing) {}
    ~KeepPatcherBinding() { s_->s_thing = previous_; }
    // A copy would restore the binding a second time, at the wrong moment.
    KeepPatcherBinding(const KeepPatcherBinding &) = delete;
    KeepPatcherBinding &operator=(const KeepPatcherBinding &) = delete;

private:
    // Must stay declared before previous_: members are initialised in order of declaration, and
    // previous_ reads through this pointer.
    t_symbol *s_;
    void *previous_;
};

bool isReferenceFile(const char *name, short path, uint32_t type)
{
    // Only text files are examined for their kind; for other types the file is not asked at all.
    if (type != typeCode("TEXT"))
        return false;
    t_symbol *kind = nullptr;
    return filekind_getname(name, path, &kind) == 0 && kind == gensym("reffile");
}

void reportNoSuchObject(t_symbol *name)
{
    object_error(zov::symbol_bound_object(gensym("#B")), "%s: %s", name->s_name, "No such object");
}

void *newloadSeam(t_symbol *name, long argc, t_atom *argv)
{
    // Held at 32767, the largest short. Without the limit 40000 arguments would become a count of
    // -25536.
    const short count = argc > 0x7fff ? 0x7fff : static_cast<short>(argc);
    return newload(name, count, argv);
}

} // namespace

extern "C" {

void *newload(t_symbol *name, short argc, t_atom *argv)
{
    void *made = newload_internal(name, argc, argv, 1);
    // Done even when a known class answered and the forced path was never used, so that it cannot
    // leak into the next object.
    clearForcedPath();
    return made;
}

void *newload_internal(t_symbol *name, short argc, t_atom *argv, long setclass)
{
    if (!name)
        return nullptr;
    KeepPatcherBinding keep;
    // Checked up front because the name is later copied into a buffer of this same size.
    if (std::strlen(name->s_name) >= kNewloadNameBytes) {
        error("object name too long: %.64s...", name->s_name);
        return nullptr;
    }
    short found = 0;
    void *made = auxtable_search(&found, name, argc, argv);
    // found and made are separate answers: a class that is known but refuses to make an object
    // gives found with null. The search must then end, without looking for a file and without "No
    // such object".
    if (found)
        return made;
    // A successful class_load only makes the class available; the object still comes from asking
    // the table again.
    if (class_load(name) == ZOV_ERR_NONE) {
        made = auxtable_search(&found, name, argc, argv);
        if (found)
            return made;
    }
    char file[kNewloadNameBytes];
    char tableFile[512];
    const bool inTable = nametab_filename(tableFile, name) == 1;
    std::strcpy(file, inTable ? tableFile : name->s_name);
    if (inTable) {
        t_object *maker = zov::symbol_bound_object(gensym("#N"));
        // The table's file name can also be a message of the object maker. Its answer is final,
        // even when it is null.
        if (maker && object_getmethod(maker, gensym(file)))
            return typedmess(maker, gensym(file), argc, argv);
    }
    uint32_t type = forcedType();
    short path = 0;
    bool located = false;
    const bool forced = hasForcedPath();
    // With a forced path nothing is searched: path stays 0 until takeForcedPath fills it below.
    if (!forced) {
        uint32_t types[TYPELIST_MAX];
        short count = 0;
        typelist_make(types, TYPELIST_EXTERNALS | TYPELIST_PATCHERS, &count);
        located = locatefile_extended(file, &path, &type, types, count) == 0;
    }
    if (forced || located) {
        if (located && !inTable && isExternalType(type)) {
            // An external found by search gets a chance to answer under its file name before
            // anything is loaded from disk. Names from the object-name table skip this.
            if ((made = auxtable_checkname(file, argc, argv)))
                return made;
        }
        // Without a forced type or path this leaves the search's results as they are.
        takeForcedPath(&type, &path);
        if (isExternalType(type))
            made = extload(file, path, name, argc, argv);
        else if (!isReferenceFile(file, path, type)) {
            made = intload_type(file, path, type, name, argc, argv, 0);
            // "setclass" goes only to a patcher that understands it. A reference file reaches
            // neither branch, so the name ends as "No such object".
            if (made && setclass && object_classname(made) == gensym("jpatcher") &&
                object_getmethod(made, gensym("setclass")))
                object_method(made, gensym("setclass"));
        }
        if (made)
            return made;
    }
    reportNoSuchObject(name);
    return nullptr;
}

void *extload(const char *filename, short path, t_symbol *objectname, short argc, t_atom *argv)
{
    if (g_zov_memislow || !filename || !objectname)
        return nullptr;
    if (external_load(filename, path, objectname) != 0)
        return nullptr;
    short found = 0;
    if (void *made = auxtable_search(&found, objectname, argc, argv))
        return made;
    // Equal names would only repeat the search just made.
    if (std::strcmp(filename, objectname->s_name) == 0)
        return nullptr;
    char base[kNewloadNameBytes], suffix[256];
    // The external may have registered under its file's name and not the object's, so the name
    // without suffix is tried last.
    fileformat_divide(filename, suffix, base);
    return auxtable_search(&found, gensym(base), argc, argv);
}

} // extern "C"

namespace zov::files {

void installLoaderAsNewload()
{
    jwind_initclass();
    // Called for its effect: the arguments are filled on first use, and this makes that happen at
    // start-up.
    standardArguments();
    // The current seams are copied and one member changed, so the others stay installed.
    ClassicSeams seams = classicSeams();
    seams.newload = &newloadSeam;
    setClassicSeams(seams);
}

} // namespace zov::files
