/* Construction steps of a top-level patcher that runs inside a plug-in host, a mixer or a
   loading device: its scheduler's plug context, the device project it embeds, and the naming
   of a loaded device after the device with its files unfrozen later.

   "pluginterface" and "uvraowner" are classes of the hosts, outside this program: the
   interface is made by name only when its class exists, and both are otherwise only looked up
   in the prototype table their host binds. The deferred unfreeze carries the patcher's id, not
   its address, so a device freed before it runs is skipped. */
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "files/devicefiles.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "time/deferred.h"
#include "time/scheduler.h"

using namespace zov::patcher;

namespace {

constexpr short collectiveVol = 32767;

t_object *tableEntry(t_hashtab *table, const char *key)
{
    t_object *value = nullptr;
    if (!table || hashtab_lookup(table, gensym(key), &value) != ZOV_ERR_NONE)
        return nullptr;
    return value;
}

t_symbol *deviceName()
{
    t_symbol *name = nullptr;
    t_dictionary *info = fileutils_get_azvd_info();
    if (!info || dictionary_getsym(info, gensym("name"), &name) != ZOV_ERR_NONE)
        return nullptr;
    return name;
}

/* The "project" dictionary inside the loading dictionary's "patcher", else at its top. */
t_dictionary *projectDictionary(t_dictionary *loading)
{
    t_object *inner = nullptr;
    t_object *project = nullptr;
    if (dictionary_getdictionary(loading, gensym("patcher"), &inner) == ZOV_ERR_NONE && inner &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(inner), gensym("project"), &project) ==
            ZOV_ERR_NONE &&
        project)
        return reinterpret_cast<t_dictionary *>(project);
    if (dictionary_getdictionary(loading, gensym("project"), &project) == ZOV_ERR_NONE && project)
        return reinterpret_cast<t_dictionary *>(project);
    return nullptr;
}

void unfreezeNow(void *, t_symbol *id, long, t_atom *)
{
    if (t_jpatcher *x = patcherForId(id))
        jpatcher_unfreeze_orask(x);
}

} // namespace

namespace zov::patcher {

PlugSetup preparePlugInterface(t_jpatcher *x)
{
    PlugSetup setup;
    setup.table = static_cast<t_hashtab *>(gensym("##nextobexprototype##")->s_thing);
    setup.mixer = gensym("##mixerengineinstance##")->s_thing != nullptr;
    if (!setup.mixer)
        return setup;
    if (!setup.table) {
        setup.table = hashtab_new(0);
        setup.madeTable = true;
    }
    if (tableEntry(setup.table, "##pluginterface##") || !class_findbyname(gensym("nobox"), gensym("pluginterface")))
        return setup;
    auto *plug = static_cast<t_object *>(object_new(gensym("nobox"), gensym("pluginterface")));
    if (!plug)
        return setup;
    object_attr_setlong(plug, gensym("plugcontext"), 2);
    if (fileutils_is_lowload_azvd())
        if (t_symbol *name = deviceName())
            object_method(plug, gensym("setname"), name);
    object_method(plug, gensym("setupnextobexprototype"), setup.table);
    object_obex_storeflags(x, gensym("pluginterface_to_delete"), plug, OBJ_FLAG_OBJ);
    return setup;
}

void runSchedulerInPlugContext(PlugSetup &setup, t_scheduler *s)
{
    t_object *plug = tableEntry(setup.table, "##pluginterface##");
    if (plug) {
        object_obex_storeflags(plug, gensym("#S"), reinterpret_cast<t_object *>(s), OBJ_FLAG_REF);
        setup.plugContext = static_cast<long>(object_attr_getlong(plug, gensym("plugcontext")));
    } else {
        setup.plugContext = setup.mixer ? 2 : 1;
    }
    if (t_object *device = tableEntry(setup.table, "##plugdevice##"); device && object_classname(device) == gensym("uvraowner"))
        scheduler_is_run_by_pluginterface(s);
    // Only a plug interface runs a scheduler of its own (from its audio thread); without one, a
    // scheduler left unchained would be run by nobody and no clock of the patcher would fire.
    if (setup.plugContext != 1 || !plug)
        scheduler_chaintoglobal(s, 1);
}

void releasePlugSetup(PlugSetup &setup)
{
    if (setup.madeTable && setup.table)
        hashtab_chuck(setup.table);
    setup.table = nullptr;
    setup.madeTable = false;
}

t_object *constructionProject(t_jpatcher *x, t_dictionary *loading, bool beganContext)
{
    const bool device = fileutils_is_lowload_azvd() != 0;
    t_object *project = nullptr;
    if (device || patcherSeams().inHostSequencer(&x->ob)) {
        object_obex_storeflags(x, gensym("##azvd##"), nullptr, OBJ_FLAG_REF);
        t_dictionary *d = loading ? projectDictionary(loading) : nullptr;
        if (d)
            project = patcherSeams().projectFromDictionary(&x->ob, d);
        else if (loading && device)
            project = patcherSeams().projectFromDevice(deviceName(), &x->ob);
        if (project && x->project == project)
            x->projectembedded = 1;
    }
    if (!project && beganContext)
        project = event_getproject();
    return project;
}

void nameLoadedDevice(t_jpatcher *x, t_object *project)
{
    t_dictionary *info = fileutils_get_azvd_info();
    if (!project || !info)
        return;
    t_atom_long type = 0;
    dictionary_getlong(info, gensym("azvdtype"), &type);
    object_method(project, gensym("setazvdtype"), reinterpret_cast<void *>(static_cast<t_ptr_int>(type)));
    char folder[MAX_PATH_CHARS] = "";
    object_method(project, gensym("getfoldername"), folder);
    t_symbol *name = deviceName();
    if (x->collective)
        object_method(x->collective, gensym("renameentry"), nullptr,
                      folder[0] ? gensym(folder) : name);
    object_attr_setsym(x, gensym("title"), gensym(""));
    short vol = collectiveVol;
    if (!x->collective) {
        t_object *stored = nullptr;
        if (object_obex_lookup(x, gensym("#pluginvol"), &stored) == ZOV_ERR_NONE && stored)
            vol = static_cast<short>(reinterpret_cast<t_ptr_int>(stored));
    }
    if (name)
        jpatcher_filename(x, name->s_name, vol);
    jpatcher_deferunfreeze(x);
}

} // namespace zov::patcher

extern "C" void jpatcher_deferunfreeze(t_jpatcher *x)
{
    if (x)
        defer_low(nullptr, zov::asMethod(&unfreezeNow), x->patcherid, 0, nullptr);
}
