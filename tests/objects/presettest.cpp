/*
 * Gives the preset suites their recording objects, the JSON that places them in patchers, and the
 * fixture that joins the two. A test makes a patcher from text, sends the preset box messages as
 * text and compares the log with what it expects. The dials, numbers, actors, the fake storage and
 * the outlet listeners write to that one log through note(), under a mutex, because a recall may
 * run on another thread. The hooks and the storage's answers are globals outside that mutex, which
 * SetUp() resets for each test. SetUpTestSuite() registers the classes before a test makes its
 * first patcher.
 */
#include "presettest.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/presetinternal.h"
#include "patcher/patcherboxes.h"

namespace zovtest {

namespace {

using zov::asMethod;

std::mutex g_logLock;
std::vector<std::string> g_log; /* guarded by g_logLock */

// Lines from two threads stay whole and stand in the order in which the threads got the lock.
void note(const std::string &line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log.push_back(line);
}

std::string idOf(t_object *box)
{
    // A box without an id logs as "?", since a string can't be built from a null name.
    t_symbol *id = jbox_get_id(box);
    return id && id->s_name ? id->s_name : "?";
}

/* The box holding an ordinary object, found through its "#B" entry. */
std::string holderId(t_object *o)
{
    // An object outside a box has no such entry and logs as "?" too.
    t_object *box = nullptr;
    return object_obex_lookup(o, gensym("#B"), &box) == ZOV_ERR_NONE && box ? idOf(box) : "?";
}

struct Dial {
    t_jbox box;
    t_atom_long value;
    t_symbol *realclass;
};

void *dialNew(t_symbol *, long argc, t_atom *argv)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym("presettest_dial"));
    t_dictionary *d = object_dictionaryarg(argc, argv);
    auto *x = d ? static_cast<Dial *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    // The defaults are set before attr_dictionary_process(), which overwrites them with the keys
    // the dictionary has: dialBox("d1", 4) ends with 4, a dial without a "value" key keeps 0.
    x->value = 0;
    x->realclass = gensym("");
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    // The dial is its own object, so a recall's message reaches the dial's methods directly.
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void dialFree(Dial *x) { jbox_free(&x->box); }

/* A recall on a scheduler thread may set a dial while the main thread's store collects it, as
   with any object messaged from two threads: the value is read and written whole. */
void setDial(Dial *x, t_atom_long n) { std::atomic_ref<t_atom_long>(x->value).store(n, std::memory_order_relaxed); }

void dialInt(Dial *x, t_atom_long n)
{
    setDial(x, n);
    note(idOf(&x->box.b_ob) + " int " + std::to_string(n));
}

// Differs from "int" only in the logged word, which shows a test which selector a recall sent.
void dialSet(Dial *x, t_atom_long n)
{
    setDial(x, n);
    note(idOf(&x->box.b_ob) + " set " + std::to_string(n));
}

/* Like "int" without the log, for counting allocations. */
void dialTick(Dial *x, t_atom_long n) { setDial(x, n); }

// Called while a store collects its targets. Relaxed order is enough on both sides, because no
// other data are published through this value.
void dialPreset(Dial *x)
{
    preset_int(&x->box.b_ob, std::atomic_ref<t_atom_long>(x->value).load(std::memory_order_relaxed));
}

void registerDial()
{
    t_class *c = class_new("presettest_dial", asMethod(&dialNew), asMethod(&dialFree), sizeof(Dial), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, asMethod(&dialInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&dialSet), "set", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&dialTick), "tick", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&dialPreset), "preset", 0);
    // The attribute writes the field itself, so a value set from the dictionary or by attribute
    // leaves no line in the log.
    class_addattr(c, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(Dial, value)));
    class_addattr(c, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr, offsetof(Dial, realclass)));
    class_register(gensym("box"), c);
}

// Starts with a plain t_object and not a box, so it has no id of its own; its log lines carry the
// id of the box that holds it.
struct Num {
    t_object ob;
    t_atom_long value;
};

void *numNew(t_symbol *, long argc, t_atom *argv)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym("presettest_num"));
    auto *x = static_cast<Num *>(object_alloc(c));
    // The first argument is the starting value: "presettest_num 7" begins at 7, and without
    // arguments it is 0.
    if (x)
        x->value = argc > 0 ? atom_getlong(argv) : 0;
    return x;
}

void numInt(Num *x, t_atom_long n)
{
    x->value = n;
    note(holderId(&x->ob) + " int " + std::to_string(n));
}

// The format has one letter for each argument after it: the object, its class name, the selector
// to send on recall, and the value as an integer. Letters and arguments have to be changed
// together.
void numPreset(Num *x) { preset_store("ossl", &x->ob, object_classname(&x->ob), gensym("int"), static_cast<int>(x->value)); }

void registerNum()
{
    t_class *c = class_new("presettest_num", asMethod(&numNew), nullptr, sizeof(Num), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&numInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&numPreset), "preset", 0);
    class_register(gensym("box"), c);
}

// Not guarded by the log's mutex: a test sets it before the message that leads to "go" and not
// while another thread may run it.
std::function<void(t_object *)> g_action;

void *actorNew(t_symbol *, long, t_atom *)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym("presettest_actor"));
    return object_alloc(c);
}

// The line is logged before the action runs, so it stands ahead of whatever the action itself
// causes. The action runs inside the sender's call, which lets a test look at the preset box in
// the middle of a recall.
void actorGo(t_object *x, t_symbol *, long, t_atom *)
{
    note(holderId(x) + " go");
    // Calling an empty std::function would throw, so an actor without an action only logs.
    if (g_action)
        g_action(x);
}

void registerActor()
{
    t_class *c = class_new("presettest_actor", asMethod(&actorNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&actorGo), "go", ATOM_VARLIST, 0);
    class_register(gensym("box"), c);
}

// Has no state of its own. Its answers come from the globals below, so a test can change them
// before or after the storage is made.
struct Storage {
    t_object ob;
};

StorageAnswer g_used;
std::vector<t_atom_long> g_named;
std::function<void(const char *)> g_storageHeard;

void *storageNew(t_symbol *, long, t_atom *)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym("pattrstorage"));
    return object_alloc(c);
}

void storageAnything(Storage *, t_symbol *s, long argc, t_atom *argv)
{
    // Logged before the hook is called, so lines the hook causes come after the message that set
    // it off.
    note("storage " + messageLogText(s, argc, argv));
    if (g_storageHeard)
        g_storageHeard(s->s_name);
}

// Wraps the number in an atom, so that an "int" is logged and reported to the hook like the other
// messages.
void storageInt(Storage *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    storageAnything(x, gensym("int"), 1, &a);
}

t_ptr_int storageUsed(Storage *, long *count, t_atom **atoms)
{
    // The hook runs before the answer is read, so a test can change usedSlots() from inside it and
    // this same query already sees the change.
    if (g_storageHeard)
        g_storageHeard("usedslotlist");
    // A failing answer returns non-zero and leaves both outputs untouched.
    if (g_used.count < 0)
        return 1;
    *count = g_used.count;
    *atoms = nullptr;
    // Without an array the caller gets a count and a null pointer. With one, count must not exceed
    // slots.size(), because only that many atoms are filled in. The extra atom in the allocation
    // keeps its size above zero for an empty list. Nothing here frees the array; it is handed to
    // the caller.
    if (g_used.withArray) {
        *atoms = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(sizeof(t_atom) * (g_used.slots.size() + 1))));
        for (size_t i = 0; i < g_used.slots.size(); ++i)
            (*atoms)[i] = zov::longAtom(g_used.slots[i]);
    }
    return 0;
}

// With 3 in namedSlots(), slot 3 answers "name3"; a slot not listed there gets the empty symbol,
// not null.
t_symbol *storageSlotName(Storage *, t_atom_long n)
{
    for (t_atom_long named : g_named)
        if (named == n)
            return gensym(("name" + std::to_string(n)).c_str());
    return gensym("");
}

void registerStorage()
{
    t_class *c = class_new("pattrstorage", asMethod(&storageNew), nullptr, sizeof(Storage), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&storageInt), "int", ATOM_LONG, 0);
    // There is no "anything" method, so of the messages sent to the storage just "int" and these
    // four are logged.
    for (const char *m : {"store", "delete", "read", "write"})
        class_addmethod(c, asMethod(&storageAnything), m, ATOM_VARLIST, 0);
    // These two take or return C pointers and values, so they are marked as not callable from a
    // patcher's messages.
    class_addmethod(c, asMethod(&storageUsed), "usedslotlist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&storageSlotName), "slotname_get", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
}

// The label is a pointer because object_alloc() gives raw memory and runs no constructors; a
// std::string member would never be constructed. listenerFree() deletes it.
struct Listener {
    t_object ob;
    std::string *label;
};

void listenerInt(Listener *x, t_atom_long n) { note(*x->label + " int " + std::to_string(n)); }
void listenerFree(Listener *x) { delete x->label; }

// The class is made on first use. It has no constructor: listen() allocates the object and must
// set the label before a message can arrive.
t_class *listenerClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("presettest_listener", nullptr, asMethod(&listenerFree), sizeof(Listener), nullptr, 0);
        class_addmethod(k, asMethod(&listenerInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

void registerPresetTestClasses()
{
    // Each suite's SetUpTestSuite() comes through here, but a class may be registered only once in
    // the process.
    static std::once_flag once;
    std::call_once(once, [] {
        registerDial();
        registerNum();
        registerStorage();
        registerActor();
    });
}

std::function<void(t_object *)> &actorAction() { return g_action; }

// The id goes into the JSON unescaped, here and in the builders below, so it must hold no quote or
// backslash.
std::string dialBox(const char *id, long value)
{
    return std::string(R"({"box": {"zovclass": "presettest_dial", "id": ")") + id +
           R"(", "patching_rect": [0, 0, 20, 20], "value": )" + std::to_string(value) + "}}";
}

std::string presetBox(const char *id, const std::string &more)
{
    // The added text lands right after the last key, so it has to bring its own leading comma.
    return std::string(R"({"box": {"zovclass": "preset", "id": ")") + id + R"(", "patching_rect": [0, 0, 100, 40])" +
           more + "}}";
}

std::string objectBox(const char *id, const char *text)
{
    return std::string(R"({"box": {"zovclass": "newobj", "id": ")") + id +
           R"(", "patching_rect": [0, 0, 60, 22], "text": ")" + text + "\"}}";
}

std::string cord(const char *from, long outlet, const char *to, long inlet)
{
    return std::string(R"({"patchline": {"source": [")") + from + "\", " + std::to_string(outlet) +
           R"(], "destination": [")" + to + "\", " + std::to_string(inlet) + "]}}";
}

bool lockFreeElsewhere(t_jpreset *x)
{
    // The copy shares ownership, so the mutex lives until the other thread is done with it.
    std::shared_ptr<std::recursive_mutex> lock = x->p_private->lock;
    bool free = false;
    // The try has to come from another thread: the mutex is recursive, so a thread that already
    // holds it would succeed and the answer would be true by mistake.
    std::thread([&] {
        if (lock->try_lock()) {
            free = true;
            lock->unlock();
        }
    }).join();
    return free;
}

// A plain, unsynchronised read through an unchecked cast: the object must be a dial, and no other
// thread should be setting it.
t_atom_long dialValue(t_object *dial) { return reinterpret_cast<Dial *>(dial)->value; }

void PresetTest::SetUpTestSuite()
{
    PatcherObjectsTest::SetUpTestSuite();
    registerPresetTestClasses();
}

void PresetTest::SetUp()
{
    PatcherObjectsTest::SetUp();
    // Throws away lines left from before this test.
    log();
    g_used = StorageAnswer{};
    g_named.clear();
    g_action = nullptr;
    g_storageHeard = nullptr;
}

void PresetTest::TearDown()
{
    // The hook may capture locals of the test body, which are gone by now, so it is dropped before
    // the tear-down can send anything to a storage.
    g_storageHeard = nullptr;
    PatcherObjectsTest::TearDown();
    // Freed only after the base's tear-down, since the outlets connected in listen() point at
    // these objects.
    for (t_object *l : listeners_)
        object_free(l);
    listeners_.clear();
    g_action = nullptr;
    log();
}

t_jpatcher *PresetTest::patcherOf(const std::string &boxes, const std::string &lines)
{
    // With no cords the "lines" array is empty. The fixture keeps each patcher it could make, so a
    // test does not free it.
    t_jpatcher *p = patcherFromJson(R"({"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}");
    if (p)
        patchers_.push_back(p);
    return p;
}

t_object *PresetTest::boxOf(t_jpatcher *p, const char *id) { return jpatcher_getboxfromid(p, gensym(id)); }

t_object *PresetTest::objectOf(t_jpatcher *p, const char *id)
{
    t_object *box = boxOf(p, id);
    return box ? jbox_get_object(box) : nullptr;
}

// The class is not checked: the id has to be that of a preset box.
t_jpreset *PresetTest::presetOf(t_jpatcher *p, const char *id) { return reinterpret_cast<t_jpreset *>(boxOf(p, id)); }

void PresetTest::listen(t_jpreset *x, long outlet, const std::string &label)
{
    auto *l = static_cast<Listener *>(object_alloc(listenerClass()));
    l->label = new std::string(label);
    listeners_.push_back(&l->ob);
    outlet_add(outlet_nth(&x->p_box.b_ob, outlet), &l->ob);
}

std::vector<std::string> PresetTest::log()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    std::vector<std::string> out;
    // Taking and emptying happen under one lock, so a line from another thread lands in this
    // result or in the next one and is not lost.
    out.swap(g_log);
    return out;
}

void PresetTest::send(t_jpreset *x, const std::string &message)
{
    std::vector<t_atom> atoms = atomsFromText(message);
    if (atoms.empty())
        return;
    // A leading symbol is the selector and the rest its arguments: "store 1" sends "store" with
    // one atom. A leading number picks "int" or "float" and goes alone, so "1 2" would send just
    // 1.
    if (atoms[0].a_type == ATOM_SYMBOL)
        object_method_typed(x, atoms[0].a_w.w_sym, static_cast<long>(atoms.size()) - 1, atoms.data() + 1, nullptr);
    else
        object_method_typed(x, atoms[0].a_type == ATOM_LONG ? gensym("int") : gensym("float"), 1, atoms.data(), nullptr);
}

std::string PresetTest::savedJson(t_jpreset *x)
{
    t_dictionary *d = dictionary_new();
    object_method(x, gensym("appendtodictionary"), d);
    t_jsonwriter *writer = jsonwriter_new();
    jsonwriter_writedictionary(writer, d);
    t_handle out = nullptr;
    std::string text;
    // The text is copied while the writer still exists; no output gives an empty string.
    if (jsonwriter_getoutput(writer, &out) == ZOV_ERR_NONE && out && *out)
        text = *out;
    object_free(writer);
    object_free(d);
    return text;
}

StorageAnswer &PresetTest::usedSlots() { return g_used; }

std::function<void(const char *)> &PresetTest::storageHeard() { return g_storageHeard; }
std::vector<t_atom_long> &PresetTest::namedSlots() { return g_named; }

void PresetTest::storageModified(t_jpatcher *p, const char *id)
{
    object_notify(boxOf(p, id), gensym("slot_modified"), nullptr);
}

} // namespace zovtest
