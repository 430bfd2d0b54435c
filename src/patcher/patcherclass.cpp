/* The class "jpatcher": its attributes, its messages and the registration of the patcher
   layer's classes.

   .json is registered as 'JSON' directly with the file-format registry while no application
   object exists to take the "fileformat" message. */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "object/atomformats.h"
#include "kernel/memory.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/registration.h"
#include "data/dataseams.h"
#include "files/localizedlabels.h"
#include "kernel/appservices.h"
#include "kernel/classicseams.h"
#include "files/fileformats.h"
#include "files/patcherload.h"
#include "box/boxzorder.h"
#include "box/objectdefaults.h"
#include "patcher/patcherseams.h"
#include "patcher/boxsearch.h"
#include "patcher/snapshots.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patcherseams.h"
#include "patcher/patchernames.h"
#include "patcher/patcher.h"
#include "patcher/patchernotify.h"
#include "patcher/dependencies.h"
#include "patcher/workspace.h"
#include "patcher/errorrecords.h"
#include "patcher/patcherwindows.h"
#include "patcher/patcherviewrows.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patchertinges.h"
#include "patcher/standins.h"
#include "sound/soundfile.h"
#include "box/jbox.h"
#include "box/style.h"
#include "box/stylepatcher.h"

using zov::asMethod;
using namespace zov::patcher;

namespace {

/* Messages */
t_symbol *allowEdit(t_jpatcher *x, t_symbol *please)
{
    // Symbols are interned, so one gensym on the first call is enough and the test below can
    // compare pointers.
    static t_symbol *const word = gensym("please");
    // Without the right word nothing is changed and the word itself is returned, so the sender
    // learns what to pass. After a successful traversal the result is null.
    if (please != word)
        return word;
    // Only gives the traversal an address for its result; nothing reads it afterwards.
    long ignored = 0;
    jpatcher_traverse(x, asMethod(&jpatcher_allowedit_fun), nullptr, &ignored);
    return nullptr;
}

// Needs no word, unlike allowEdit: it runs the same kind of traversal at once, with
// jpatcher_noedit_fun as the visitor.
void noEdit(t_jpatcher *x)
{
    long ignored = 0;
    jpatcher_traverse(x, asMethod(&jpatcher_noedit_fun), nullptr, &ignored);
}

// Gives the message a handler of its own shape, one symbol in and nothing returned.
void patcherNotifyMessage(t_jpatcher *x, t_symbol *what) { jpatcher_patchernotify(x, what); }

} // namespace

namespace zov::patcher {

// Runs on a class that is not yet registered. jpatcher_initclass calls markUndocumented
// afterwards, so a message added here or in the helpers called below is marked without further
// work.
void addPatcherMessages(t_class *c)
{
    // The closing 0 ends the list of argument types, so a list of just 0 declares a message
    // without arguments. The type list has to agree with the handler's parameters, because
    // asMethod erases the handler's own type and the compiler cannot check it.
    class_addmethod(c, asMethod(&jpatcher_dirty), "dirty", 0);
    class_addmethod(c, asMethod(&jpatcher_clean), "clean", 0);
    class_addmethod(c, asMethod(&jpatcher_write), "write", 0);
    class_addmethod(c, asMethod(&jpatcher_writeas), "writeas", 0);
    class_addmethod(c, asMethod(&jpatcher_dispose), "dispose", 0);
    class_addmethod(c, asMethod(&jpatcher_getnextloadbang), "getnextloadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setnextloadbang), "setnextloadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setclassnamespace), "setclassnamespace", ATOM_SYMBOL, 0);
    class_addmethod(c, asMethod(&jpatcher_appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_savetohandle), "savetohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_getplugdevice), "getplugdevice", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_saveuvradevicetohandle), "saveuvradevicetohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_buildtohandle), "buildtohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_classupdate), "classupdate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_gethub), "gethub", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_defineattributes), "defineattributes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_saveattributes), "saveattributes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_newobject), "newobject", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&patcherNotifyMessage), "patchernotify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_newpatchline), "newpatchline", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&jpatcher_connect), "connect", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_disconnect), "disconnect", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_remove), "remove", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_replace), "replace", ATOM_VARLIST, 0);
    zov::patcher::addMoveBoxesMessages(c);
    zov::box::addPatcherZOrderMessages(c);
    class_addmethod(c, asMethod(&jpatcher_deleteobj), "deleteobj", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_freelinesconnectedto), "freelinesconnectedto", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_imbed), "imbed", ATOM_NOTCALLABLE, 0);
    // Both spellings share one handler, so "patcher foo" and "p foo" set the name in the same way.
    class_addmethod(c, asMethod(&jpatcher_setname_fromtext), "patcher", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_setname_fromtext), "p", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_loadbang), "loadbang", 0);
    class_addmethod(c, asMethod(&jpatcher_closebang), "closebang", 0);
    const struct {
        const char *name;
        method fn;
    } traversal[] = {
        {"iterate", asMethod(&jpatcher_iterate)},
        {"traverse", asMethod(&jpatcher_traverse)},
        {"traverseunique", asMethod(&jpatcher_traverseunique)},
        {"traverseclear", asMethod(&jpatcher_traverseclear)},
        {"getparent", asMethod(&jpatcher_getparent)},
        {"getvnewobj", asMethod(&jpatcher_getvnewobj)},
        {"getvnewobjparent", asMethod(&jpatcher_getvnewobjparent)},
        {"getfreed", asMethod(&jpatcher_getfreed)},
        {"getlocked", asMethod(&jpatcher_getlocked)},
        {"getcompiledflag", asMethod(&jpatcher_getcompiledflag)},
        {"setcompiledflag", asMethod(&jpatcher_setcompiledflag)},
        {"getdspchain", asMethod(&jpatcher_getdspchain)},
        {"setdspchain", asMethod(&jpatcher_setdspchain)},
        {"subpatcher", asMethod(&jpatcher_subpatcher)},
    };
    // Each row gets the same type list, so a message that needs typed arguments must be added by a
    // call of its own. The table may be local because the names in it are string literals, which
    // outlive it.
    for (const auto &m : traversal)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setcoll), "setcoll", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_unfreeze), "unfreeze", 0);
    class_addmethod(c, asMethod(&jpatcher_embedproject), "embedproject", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_notify), "notify", ATOM_NOTCALLABLE, 0);
    // The remaining messages are added by the modules that handle them, to the same class and
    // before it is registered.
    addOldTextMessages(c);
    addNameMessages(c);
    addWatchingMessages(c);
    addDependencyMessages(c);
    addWorkspaceMessages(c);
    addWindowMessages(c);
    addSnapshotMessages(c);
    addSearchMessages(c);
    addViewRowMessages(c);
    addTingeMessages(c);
    addGeometryQueryMessages(c);
    addCordQueryMessages(c);
    addShowMessages(c);
}

/* Every message of the class but "noedit" and "allowedit" is for code, not for patches. */
void markUndocumented(t_class *c)
{
    // One atom serves as the initial value of each attribute added below, hence the count of 1 in
    // front of its address.
    t_atom one = zov::longAtom(1);
    for (t_atom_long i = 0; i < c->c_messcount; ++i) {
        t_symbol *name = c->c_messlist[i].m_sym;
        // Slots without a name are skipped, since there is nothing to look up by.
        if (!name || name == gensym("noedit") || name == gensym("allowedit"))
            continue;
        // A message without a method object is passed over. One that already has the attribute
        // keeps its value, so a second run over the class adds no duplicates. For example, "dirty"
        // ends with undocumented = 1, while "noedit" is left without the attribute.
        if (t_object *mo = class_getmethod_object(c, name))
            if (!object_attr_get(mo, gensym("undocumented")))
                object_addattr(mo, attribute_new_atoms("undocumented", gensym("long"), 0, 1, &one));
    }
}

} // namespace zov::patcher

extern "C" {

// The returned table is dropped; the call is there to have the shared symbols ready before class
// setup reads entries such as names().nobox.
void jpatcher_syms_init(void) { (void)names(); }

void jpatcher_registerfileformats(void)
{
    // The application object's "fileformat" message would end in this same registry entry;
    // it does not take that message yet, so the registry takes the suffix directly.
    fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym(""), gensym(""));
}

void jpatcher_initclass(void)
{
    t_class *c = class_new("jpatcher", asMethod(&jpatcher_new), asMethod(&jpatcher_free), sizeof(t_jpatcher),
                           nullptr, ATOM_VARLIST, 0);
    // Without a class none of the steps below run, so the global name table and the quit task are
    // left out as well.
    if (!c)
        return;
    // Tells the object library where in a t_jpatcher the obex pointer lies. The offset comes from
    // offsetof, so it follows the struct when fields are moved.
    class_obexoffset_set(c, offsetof(t_jpatcher, obex));
    addPatcherAttributes(c);
    // These two are the names markUndocumented leaves alone; renaming one here means changing it
    // there too.
    class_addmethod(c, asMethod(&noEdit), "noedit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&allowEdit), "allowedit", ATOM_NOTCALLABLE, 0);
    addMorePatcherAttributes(c);
    jpatcher_class_style_init(c);
    addLastPatcherAttributes(c);
    makeGlobalNameTable();
    zov::app::installQuitTask(asMethod(&jpatcher_quittask), nullptr);
    addPatcherMessages(c);
    // Registered under names().nobox, so code that looks the class up by name must use that same
    // namespace.
    class_register(names().nobox, c);
    // Has to follow the last class_addmethod, because it walks the message list as it stands now;
    // a message added later would stay unmarked.
    markUndocumented(c);
}

void jpatcher_api_init(void)
{
    // Repeated calls do nothing, and a thread arriving during the first call waits until it has
    // finished. Nothing run inside the lambda may call jpatcher_api_init again, since that would
    // wait on itself.
    static std::once_flag once;
    std::call_once(once, [] {
        jpatcher_syms_init();
        // Before the first class with named defaults registers its attributes.
        zov::box::installObjectDefaults();
        jpatcher_initclass();
        jpatcher_classfactory_initclass();
        filewatchermanager_initclass();
        filewatcherclient_initclass();
        registerStandInClasses();
        jsoundfile_initclass();
        // Goes through a seam, so its function has to be filled in before jpatcher_api_init runs.
        patcherSeams().audioHostClasses();
        localize_init(); /* after the translation table, before the box classes */
        jbox_api_init();
        installErrorRecords();
        jpatchline_initclass();
        installCordSeams();
        jpatcher_registerfileformats();
        // The current seams are copied, one field is replaced and the whole set is stored back, so
        // fields filled in elsewhere keep their values. The loader and classic seams below are
        // handled the same way.
        zov::data::DataSeams seams = zov::data::dataSeams();
        seams.dictionaryIsModern = [](struct dictionary *d) { return jpatcher_dictionary_modernui(d); };
        zov::data::setDataSeams(seams);
        zov::files::LoaderSeams loader = zov::files::loaderSeams();
        loader.loadbangPatcher = &loadbang_patcher;
        loader.clearLoadbangQueue = &loadbang_clearqueue;
        loader.dequeueLoadbangs = &loadbang_dequeue;
        loader.setObexPrototype = &jpatcher_setobexprototype;
        // The loader passes an untyped pointer and the cast is unchecked, so it must really be a
        // t_binbuf.
        loader.evaluateMessageText = [](void *b, long argc, t_atom *argv) {
            return evaluateOldText(static_cast<t_binbuf *>(b), argc, argv, true);
        };
        // The loader may have made something other than a patcher; the test comes before
        // asPatcher, and such an object is left unnamed.
        loader.nameAfterFile = [](void *made, const char *name, short path) {
            if (jpatcher_is_patcher(made))
                jpatcher_filename(asPatcher(made), name, path);
        };
        zov::files::setLoaderSeams(loader);
        zov::ClassicSeams classic = zov::classicSeams();
        // Narrows each coordinate to long, which has 32 bits on 64-bit Windows, so values must fit
        // that range.
        classic.vpatcherNew = [](t_atom_long l, t_atom_long t, t_atom_long r, t_atom_long b) {
            return vpatcher_new(static_cast<long>(l), static_cast<long>(t), static_cast<long>(r), static_cast<long>(b));
        };
        zov::setClassicSeams(classic);
        installBoxReleaseLock();
        zov::patcher::installFreeDelivery();
        // Comes last, so the box class setups find the patcher classes registered and the seams
        // installed.
        zov::patcher::runBoxClassSetups();
    });
}

} // extern "C"
