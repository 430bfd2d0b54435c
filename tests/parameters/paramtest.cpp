/*
 * Supplies the doubles and the fixture for the parameter tests. An owner double holds a value and
 * a parameter and counts how often the value is set; a device double logs the calls it gets as
 * lines of text and gives preset answers; a remote double records index and relink messages.
 * startParameterLayers must run before any of them is made, which the fixture does once per suite.
 * The fixture also puts its patchers on a scheduler whose time the test controls, and takes
 * everything down in a fixed order.
 */
#include "paramtest.h"

#include <cstdio>
#include <map>

#include "kernel/atomtext.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/zovpcre.h"
#include "parameters/paramhub.h"
#include "parameters/parameters.h"
#include "patcher/patcher.h"

using zov::asMethod;

namespace zovtest {

namespace {

// Set by registerOwnerClass; ownerNew allocates from it, so registration comes first.
t_class *g_ownerClass = nullptr;

void *ownerNew()
{
    // object_alloc runs no C++ constructors, so the atomic counter lives behind a pointer that is
    // created here and deleted in ownerFree.
    auto *x = static_cast<TestOwner *>(object_alloc(g_ownerClass));
    x->sets = new std::atomic<long>(0);
    return x;
}

void ownerFree(TestOwner *x)
{
    // The owner frees its parameter unless a test has cleared the pointer to let the parameter
    // live on.
    if (x->param)
        object_free(x->param);
    delete x->sets;
}

// Every set is counted, even one that repeats the value. With echo on, the value goes back to the
// parameter from within the set, which lets a test see how the parameter copes with re-entry.
void ownerSetvalueof(TestOwner *x, double v)
{
    x->value = v;
    x->sets->fetch_add(1);
    if (x->echo && x->param)
        param_object_parameter_lval_setter(x->param, v);
}

/* The value attribute's setter of a parameter-enabled object: it ends the parameter's
   hand-over context, then runs "setvalueof" under its own. */
t_zov_err ownerValueofSet(TestOwner *x, void *, long ac, t_atom *av)
{
    // An empty list is accepted, but changes neither the value nor the count.
    if (ac < 1)
        return ZOV_ERR_NONE;
    t_param_object *p = x->param;
    t_eventcontext *ec = eventcontext_get();
    // Ends the context only when it is the output context of this very parameter. Ending one that
    // belongs to another object would upset that object's begin and end pair.
    if (p && ec && ec->ec_class == EVENTCONTEXT_CLASS_PARAMETER && ec->ec_variant == PARAM_CONTEXT_OUTPUT &&
        ec->ec_object == reinterpret_cast<t_object *>(p))
        eventcontext_end();
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_SETVALUEOF, 0, reinterpret_cast<t_object *>(p));
    // Reset to null by a value that isn't an object, so it always tells about the latest set.
    x->lastObject = atom_gettype(av) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    ownerSetvalueof(x, atom_getfloat(av));
    eventcontext_end();
    return ZOV_ERR_NONE;
}

t_zov_err ownerValueofGet(TestOwner *x, void *, long *ac, t_atom **av)
{
    // atom_alloc provides room for one atom if the caller brought none; the caller then frees it.
    char alloced = 0;
    if (atom_alloc(ac, av, &alloced) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, x->value);
    return ZOV_ERR_NONE;
}

void registerOwnerClass()
{
    t_class *c = class_new("paramtestowner", asMethod(&ownerNew), asMethod(&ownerFree), sizeof(TestOwner), nullptr, 0, 0);
    // Only "valueof" has accessors of its own, so setting it runs ownerValueofSet with its context
    // handling; the other attributes are plain fields read and written at their offsets.
    class_addattr(c, attr_offset_new("valueof", gensym("float64"), 0, asMethod(&ownerValueofGet),
                                     asMethod(&ownerValueofSet), offsetof(TestOwner, value)));
    class_addattr(c, attr_offset_new("parameter_enable", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, parameter_enable)));
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(TestOwner, bgcolor)));
    // Refers to "bgcolor" by name, so that attribute has to be added first.
    class_attr_addattr_parse(c, "bgcolor", "defaultname", gensym("float64"), 0, "0.2 0.2 0.2 1.");
    class_register(gensym("nobox"), c);
    g_ownerClass = c;
}

/* Device doubles. */
struct Device {
    // Must stay the first member: the helpers below cast between t_object and Device pointers.
    t_object ob;
    // Created by newDevice and deleted by deviceFree; the logging methods use it without a check.
    std::vector<std::string> *calls;
    long state;
    long learning;
    t_object *output;   /* an interface's automation output */
    t_object *buffer;   /* an interface's audio buffer */
    long writeAnswer;   /* an output's answer to "write" */
    double schedtime;   /* a buffer's scheduled time */
};

// Classes already registered, by name, so that several devices of one name share a class.
std::map<std::string, t_class *> g_deviceClasses;

void *deviceNew()
{
    return nullptr;
}

void deviceFree(Device *x) { delete x->calls; }

t_zov_err deviceGetparameterstate(Device *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    // An argument of 3 logs "getparameterstate 3"; without arguments the line ends in the space.
    x->calls->push_back("getparameterstate " + (ac > 0 ? std::to_string(atom_getlong(av)) : std::string()));
    atom_setlong(rv, x->state);
    return ZOV_ERR_NONE;
}

t_zov_err deviceGetdevicestate(Device *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    x->calls->push_back("getdevicestate");
    atom_setlong(rv, x->state);
    return ZOV_ERR_NONE;
}

// The colour is optional, but the mode is written unconditionally, so callers must pass a place
// for it.
void deviceGetlearningcolor(Device *x, double *colour, int32_t *mode)
{
    x->calls->push_back("getlearningcolor");
    if (colour)
        colour[0] = colour[1] = colour[2] = colour[3] = 0.5;
    *mode = static_cast<int32_t>(x->learning);
}

void deviceRecord(Device *x, t_symbol *s, long ac, t_atom *av)
{
    std::string line = s->s_name;
    for (long i = 0; i < ac; ++i) {
        line += ' ';
        if (av[i].a_type == ATOM_SYMBOL)
            line += atom_getsym(av + i)->s_name;
        else
            line += num(atom_getfloat(av + i));
    }
    x->calls->push_back(line);
}

void *deviceAutomationOutput(Device *x) { return x->output; }

void *deviceAudioBuffer(Device *x) { return x->buffer; }

void deviceSchedTime(Device *x, double *out)
{
    if (out)
        *out = x->schedtime;
}

/* An automation output: records the flags and the 40-byte record it is handed. */
void *deviceWrite(Device *x, void *a, void *b, const t_param_host_automation *record)
{
    // Flags 1 and 0 without a record log "write 1 0"; with time 2.5, index 3, value 0.5 and zero
    // reserved fields the line is "write 1 0 2.5 3 0.5 0 0".
    std::string line = "write " + std::to_string(reinterpret_cast<long>(a)) + " " +
                       std::to_string(reinterpret_cast<long>(b));
    if (record)
        line += " " + num(record->time) + " " + std::to_string(record->index) + " " + num(record->value) + " " +
                num(record->reserved[0]) + " " + num(record->reserved[1]);
    x->calls->push_back(line);
    // Untyped methods return a pointer, so the preset number travels as one.
    return reinterpret_cast<void *>(x->writeAnswer);
}

// Answers with the device itself as the items and 3 as the result, fixed values a test can
// recognise on the other side.
void *deviceContextMenuItems(Device *x, void *index, void **items, void *a, void *b, void *c)
{
    x->calls->push_back("contextmenu_items " + std::to_string(reinterpret_cast<long>(index)) + " " +
                        std::to_string(reinterpret_cast<long>(a)) + " " + std::to_string(reinterpret_cast<long>(b)) +
                        " " + std::to_string(reinterpret_cast<long>(c)));
    if (items)
        *items = x;
    return reinterpret_cast<void *>(3);
}

// Wraps deviceRecord in the signature of a method with a result atom; the result is left unset.
t_zov_err deviceTypedRecord(Device *x, t_symbol *s, long ac, t_atom *av, t_atom *)
{
    deviceRecord(x, s, ac, av);
    return ZOV_ERR_NONE;
}

t_class *deviceClass(const char *name)
{
    auto found = g_deviceClasses.find(name);
    if (found != g_deviceClasses.end())
        return found->second;
    t_class *c = class_new(name, nullptr, asMethod(&deviceFree), sizeof(Device), nullptr, 0, 0);
    // The type given here must match the function's signature: ATOM_VARLIST_RESULT methods get
    // selector, count, atoms and a result atom, ATOM_NOTCALLABLE ones the raw arguments of
    // object_method.
    class_addmethod(c, asMethod(&deviceGetparameterstate), "getparameterstate", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&deviceGetdevicestate), "getdevicestate", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&deviceGetlearningcolor), "getlearningcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&deviceAutomationOutput), "automationoutput", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&deviceAudioBuffer), "audiobuffer", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&deviceSchedTime), "server_getschedtime", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&deviceWrite), "write", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&deviceContextMenuItems), "contextmenu_items", ATOM_NOTCALLABLE, 0);
    // One recorder can serve these messages because it logs the selector it is called with.
    for (const char *m : {"focus", "deviceselected", "blob_changed", "contextmenu_action", "begingesture"})
        class_addmethod(c, asMethod(&deviceRecord), m, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&deviceTypedRecord), "fileref_changed", ATOM_VARLIST_RESULT, 0);
    class_addattr(c, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr, offsetof(Device, state)));
    class_register(gensym("nobox"), c);
    g_deviceClasses[name] = c;
    return c;
}

/* The remote double. */
struct Remote {
    t_object ob;
    t_atom_long lastindex;
    // The full history of "index" messages, while lastindex holds just the newest.
    std::vector<long> *indices;
    long relinks;
    t_symbol *key; /* its key in the holder's "_remote_hash" */
};

t_class *g_remoteClass = nullptr;

// Finds the table of remotes kept in the holder, creating it only if make is set. A null holder
// gives null, so callers needn't check for a remote outside a patcher.
t_hashtab *remoteTable(t_object *holder, bool make)
{
    t_object *found = nullptr;
    if (!holder)
        return nullptr;
    if (object_obex_lookup(holder, gensym("_remote_hash"), &found) == ZOV_ERR_NONE && found)
        return reinterpret_cast<t_hashtab *>(found);
    if (!make)
        return nullptr;
    t_hashtab *table = hashtab_new(0);
    // The table only refers to the remotes; clearing or freeing it must not free them.
    hashtab_flags(table, OBJ_FLAG_REF);
    object_obex_store(holder, gensym("_remote_hash"), reinterpret_cast<t_object *>(table));
    return table;
}

// Gives null when the object has no "#P" entry; otherwise the patcher is asked for the object that
// holds its hub.
t_object *holderOf(t_object *x)
{
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    return patcher ? jpatcher_get_hubholder(patcher) : nullptr;
}

void *remoteNew(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<Remote *>(object_alloc(g_remoteClass));
    if (!x)
        return nullptr;
    x->lastindex = ac > 0 ? atom_getlong(av) : -1;
    x->indices = new std::vector<long>();
    // Built from the address, so no two living remotes share a key in the table.
    char key[64];
    std::snprintf(key, sizeof key, "remote-%p", static_cast<void *>(x));
    x->key = gensym(key);
    // Looks up the patcher during construction, which is why newRemote binds "#P" before creating
    // the object.
    if (t_hashtab *table = remoteTable(holderOf(&x->ob), true))
        hashtab_store(table, x->key, &x->ob);
    return x;
}

void remoteFree(Remote *x)
{
    // Passing false keeps a dying remote from creating a table just to remove its key. The patcher
    // must still be alive, since holderOf asks it for the holder.
    if (t_hashtab *table = remoteTable(holderOf(&x->ob), false))
        hashtab_chuckkey(table, x->key);
    delete x->indices;
}

void remoteIndex(Remote *x, t_symbol *, long ac, t_atom *av)
{
    // A message without arguments is ignored and leaves no trace in the history.
    if (ac > 0) {
        x->indices->push_back(static_cast<long>(atom_getlong(av)));
        x->lastindex = atom_getlong(av);
    }
}

void remoteRelink(Remote *x, t_symbol *, long, t_atom *) { ++x->relinks; }

void registerRemoteClass()
{
    t_class *c = class_new("uvra.remote~", asMethod(&remoteNew), asMethod(&remoteFree), sizeof(Remote), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&remoteIndex), "index", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&remoteRelink), "relink", ATOM_VARLIST, 0);
    class_addattr(c, attr_offset_new("lastindex", gensym("long"), 0, nullptr, nullptr, offsetof(Remote, lastindex)));
    // Registered among the boxes, unlike the owner and the devices, so newRemote has to create it
    // from there.
    class_register(gensym("box"), c);
    g_remoteClass = c;
}

} // namespace

t_object *newRemote(t_object *patcher, long lastindex)
{
    t_symbol *poundP = gensym("#P");
    // The old binding is put back after the creation, so objects made later don't pick up this
    // patcher.
    void *previous = poundP->s_thing;
    poundP->s_thing = patcher;
    t_atom a = zov::longAtom(lastindex);
    auto *r = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("uvra.remote~"), 1, &a));
    poundP->s_thing = previous;
    return r;
}

// Returns the remote's own vector: a test may clear it between steps, but the reference dies with
// the remote.
std::vector<long> &remoteIndices(t_object *remote) { return *reinterpret_cast<Remote *>(remote)->indices; }

long remoteRelinks(t_object *remote) { return reinterpret_cast<Remote *>(remote)->relinks; }

// Uses %g, so trailing zeros vanish and six digits are kept: 3.0 gives "3", 0.5 gives "0.5",
// 1234567 gives "1.23457e+06". Expected log lines must be written that way.
std::string num(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void startParameterLayers()
{
    // Suites share one process, and the classes may be registered only once, so later calls return
    // at once.
    static bool started = false;
    if (started)
        return;
    started = true;
    zov::parameters::install();
    startPatcherLayers();
    zovpcre_init();
    registerOwnerClass();
    registerRemoteClass();
    (void)deviceNew;
}

// Builds an owner with its parameter already enabled and wired by hand. Patcher and box are
// optional and are stored before the parameter is created, so it can find them through the owner
// it is given.
TestOwner *newOwner(t_object *patcher, t_object *box)
{
    auto *o = static_cast<TestOwner *>(object_new(gensym("nobox"), gensym("paramtestowner")));
    if (patcher)
        object_obex_store(o, gensym("#P"), patcher);
    if (box)
        object_obex_store(o, gensym("#B"), box);
    o->parameter_enable = 1;
    o->param = static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), o));
    if (o->param) {
        o->param->enabled = 1;
        // Ties the parameter to the owner's "valueof" attribute, and so to ownerValueofSet and
        // ownerValueofGet.
        o->param->valueattr = object_attr_get(&o->ob, gensym("valueof"));
        // Stored as a reference because ownerFree already frees the parameter; an owning entry
        // would free it twice.
        object_obex_storeflags(o, gensym("_parameter"), reinterpret_cast<t_object *>(o->param), OBJ_FLAG_REF);
    }
    return o;
}

long setCount(TestOwner *o) { return o->sets->load(); }

// The classes have no constructor, so this is where the call log is made; devices must come from
// here for their methods to work.
t_object *newDevice(const char *cls)
{
    auto *d = static_cast<Device *>(object_alloc(deviceClass(cls)));
    d->calls = new std::vector<std::string>();
    return &d->ob;
}

t_object *newInterface()
{
    t_object *i = newDevice("zovtest_pluginterface");
    // State 1 is the answer to both state queries and the value of "plugcontext", until
    // setDeviceAnswers changes it.
    reinterpret_cast<Device *>(i)->state = 1;
    return i;
}

std::vector<std::string> &deviceCalls(t_object *device) { return *reinterpret_cast<Device *>(device)->calls; }

void setDeviceAnswers(t_object *device, long state, long learning)
{
    reinterpret_cast<Device *>(device)->state = state;
    reinterpret_cast<Device *>(device)->learning = learning;
}

// Both objects are only borrowed: the interface doesn't free them, so they must outlive its use of
// them.
void setHostOutput(t_object *interface, t_object *output, t_object *buffer)
{
    reinterpret_cast<Device *>(interface)->output = output;
    reinterpret_cast<Device *>(interface)->buffer = buffer;
}

void setWriteAnswer(t_object *output, long answer) { reinterpret_cast<Device *>(output)->writeAnswer = answer; }

void setSchedTime(t_object *buffer, double time) { reinterpret_cast<Device *>(buffer)->schedtime = time; }

void attachDevice(t_object *patcher, t_object *device)
{
    // A reference only: the test frees the device itself and should first remove this entry if the
    // patcher lives on.
    object_obex_storeflags(patcher, gensym("##plugdevice##"), device, OBJ_FLAG_REF);
}

void ParamTest::SetUpTestSuite() { startParameterLayers(); }

void ParamTest::SetUp()
{
    PatcherTest::SetUp();
    scheduler = scheduler_new();
    // The host's time: it moves only when the test sets it.
    scheduler_is_run_by_pluginterface(scheduler);
    scheduler_settime(scheduler, 0);
}

// Frees in order of dependence: the made objects, newest first, then the patchers, then the
// scheduler they ran on. Tests that free a made object themselves must take it off made_ first.
void ParamTest::TearDown()
{
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        object_free(*it);
    made_.clear();
    for (size_t i = 0; i < patchers_.size(); ++i) {
        // The patcher frees the scheduler it made when that is the one it runs on again.
        object_obex_store(patchers_[i], gensym("#S"), ownSchedulers_[i]);
        object_free(patchers_[i]);
    }
    patchers_.clear();
    ownSchedulers_.clear();
    // Runs what the frees left in the queues while the scheduler still exists.
    runQueues();
    if (scheduler)
        object_free(scheduler);
    scheduler = nullptr;
}

void ParamTest::loadbang(t_object *patcher) { object_notify(patcher, gensym("loadbang_parameter"), nullptr); }

TestOwner *ParamTest::owner(t_object *patcher, t_object *box)
{
    TestOwner *o = newOwner(patcher, box);
    made_.push_back(&o->ob);
    return o;
}

t_object *ParamTest::patcher()
{
    t_object *p = &newPatcher()->ob;
    t_object *own = nullptr;
    // Looked up before the entry is replaced below. TearDown puts it back by position, so
    // patchers_ and ownSchedulers_ must always grow together.
    object_obex_lookup(p, gensym("#S"), &own);
    // In the host, whose interface runs the patcher's own scheduler too: off the global list,
    // as the boxes that looked up the host's scheduler meanwhile are.
    scheduler_chaintoglobal(reinterpret_cast<t_scheduler *>(own), 0);
    object_obex_store(p, gensym("#S"), reinterpret_cast<t_object *>(scheduler));
    patchers_.push_back(p);
    ownSchedulers_.push_back(own);
    return p;
}

// Makes an owner in the state it has after its patcher was loaded. A null longname skips the
// naming but still runs the load function.
TestOwner *ParamTest::loadedOwner(t_object *patcher, const char *longname)
{
    TestOwner *o = owner(patcher);
    if (longname) {
        t_atom a = zov::symbolAtom(gensym(longname));
        // The name is set inside a loading context, as when a patcher file is read, and before the
        // load function, so that this already finds it.
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
        object_attr_setvalueof(o->param, gensym("parameter_longname"), 1, &a);
        eventcontext_end();
    }
    param_object_loadfn(o->param);
    return o;
}

} // namespace zovtest
