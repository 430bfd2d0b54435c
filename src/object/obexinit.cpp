/*
 * Brings up the object system in one pass through obex_init: it fills the special message records,
 * interns the shared names, hands callbacks to the kernel layer, makes the first classes and
 * tables, and then runs the registration steps sorted by place. Other subsystems join by adding a
 * step; one added before the pass waits for it, one added later runs at once. The records and the
 * two registration tables are file-wide state, handed out by small accessor functions.
 * start_object_system wraps the pass, with the kernel base before it and the object maker after
 * it.
 */
#include "object/obexinit.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "kernel/atomarray.h"
#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/linklist.h"
#include "kernel/objectfree.h"
#include "kernel/objectmaker.h"
#include "kernel/random.h"
#include "kernel/startup.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/eventcontext.h"
#include "object/neighbourservices.h"
#include "object/obextester.h"
#include "object/notify.h"
#include "object/objectreference.h"
#include "object/registration.h"
#include "object/objectseams.h"
#include "object/objects.h"

using zov::object::function_cast;

namespace {

enum { POINTER_MAP_SLOTS = 3499 };

struct PlacedStep {
    zov::ObexStep place;
    zov::ObexRegistrationStep step;
};

/* Guarded by being used on the main thread at start-up only. */
std::vector<PlacedStep> &registrationSteps()
{
    // The order written here is not the running order: sorted by place, both Attributes steps (30)
    // run before Registration (50). Those two share a place, so attributes_startup has to stay
    // above installAttributeAttributes. As a local static the list is built on the first call, so
    // a step can be added even before main runs.
    static std::vector<PlacedStep> steps{
        {zov::ObexStep::MethodObjects, &method_object_initclass},
        {zov::ObexStep::AtomArrays, &atomarray_init},
        {zov::ObexStep::Registration, &zov::registration::registration_startup},
        {zov::ObexStep::ObjectReferences, &object_reference_init},
        {zov::ObexStep::TestClasses, &obex_tester_init},
        {zov::ObexStep::ReferencePages, &object_refpage_init},
        {zov::ObexStep::Parameters, &parameter_init},
        {zov::ObexStep::Attributes, &zov::attributes_startup},
        {zov::ObexStep::Attributes, &zov::attributes::installAttributeAttributes},
    };
    return steps;
}

bool g_started = false;
t_hashtab *g_registrationNamespaces = nullptr;
t_hashtab *g_pointerMap = nullptr;

// Static storage zeroes these records, and fillRecord writes only the first type entry, so the
// rest of m_type stays zero.
t_messlist g_nonmethod{};
t_messlist g_free{};
t_messlist g_attrGetdump{};
t_messlist g_attrSetvalueof{};

void fillRecord(t_messlist &record, const char *name, method fn, char type)
{
    record.m_sym = gensym(name);
    record.m_fun = fn;
    record.m_type[0] = type;
}

/* The container layer keeps its classes to itself; an instance tells them. */
t_class *classOfSample(t_object *sample)
{
    // The class is read before the sample is freed, because afterwards there is no object left to
    // ask.
    t_class *c = object_class(sample);
    object_free(sample);
    return c;
}

void registerContainerClasses()
{
    t_symbol *nobox = zov::object::names().nobox;
    t_class *list = classOfSample(reinterpret_cast<t_object *>(linklist_new()));
    t_class *table = classOfSample(reinterpret_cast<t_object *>(hashtab_new(0)));
    t_class *entry = classOfSample(reinterpret_cast<t_object *>(hashtab_entry_new(gensym(""), nullptr)));
    /* They got their first methods before the table class existed to keep method objects in. */
    for (t_class *c : {zov::object::methodObjectClass(), list, table, entry}) {
        if (c)
            zov::object::fillMissingMethodObjects(c);
    }
    // The method object class is filled in above but left out of this registration.
    for (t_class *c : {list, table, entry}) {
        if (c)
            class_register(nobox, c);
    }
}

void installFreeHooks()
{
    // Starts from the hooks already in place and writes the whole set back, so a hook held in a
    // field not assigned here keeps its value.
    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    hooks.notify = [](t_object *x, t_symbol *message) { object_notify(x, message, nullptr); };
    hooks.classOf = [](t_object *x) -> void * { return object_class(x); };
    hooks.classIsBox = [](void *c) { return class_is_box(static_cast<t_class *>(c)) != 0; };
    hooks.classFreeFunction = [](void *c) { return static_cast<t_class *>(c)->c_freefun; };
    hooks.superclassOf = [](void *c) -> void * { return static_cast<t_class *>(c)->c_superclass; };
    hooks.headerKind = [](void *c) -> long { return static_cast<t_class *>(c)->c_tiny; };
    hooks.forgetObject = [](t_object *x) { zov::live_object_remove(x); };
    zov::setFreeObjectHooks(hooks);
}

bool makeRegistrationTables()
{
    g_registrationNamespaces = hashtab_new(0);
    g_pointerMap = hashtab_new(POINTER_MAP_SLOTS);
    return g_registrationNamespaces && g_pointerMap;
}

void runRegistrationSteps()
{
    // Works on a copy: a step may itself call obex_add_registration_step, whose push_back could
    // move the shared list while this loop walks it. Such a late step is not in the copy and runs
    // at once instead, because the system already counts as started. The sort is stable, which
    // keeps steps of one place in the order they were added.
    std::vector<PlacedStep> steps = registrationSteps();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const PlacedStep &a, const PlacedStep &b) { return a.place < b.place; });
    for (const PlacedStep &placed : steps)
        placed.step();
}

} // namespace

namespace zov::object {

const Names &names()
{
    // The symbols are matched to the members of Names by position alone. A new name has to go in
    // at the same position here and in the struct; as the entries are all symbols, a shifted list
    // would still compile and give members the wrong text.
    static const Names n{
        gensym(""), gensym("classname"), gensym("free"), gensym("anything"), gensym("list"),
        gensym("box"), gensym("nobox"), gensym("#P"), gensym("#B"), gensym("#D"), gensym("#N"),
        gensym("methods"), gensym("typedwrapper"), gensym("sticky_attr"), gensym("sticky_method"),
        gensym("adornments"),
        gensym("namespace"), gensym("filevolume"), gensym("file"), gensym("all"), gensym("style"),
        gensym("parameter_enable"),
        gensym("patcher"), gensym("p"), gensym("sendbox"), gensym("decorator"), gensym("postname"),
        gensym("dictionary"), gensym("new"),
        gensym("getvalueof"), gensym("setvalueof"), gensym("getvalueof_ext"), gensym("setvalueof_ext"),
        gensym("getname"), gensym("getmethod"), gensym("get"), gensym("set"), gensym("usercanget"),
        gensym("usercanset"), gensym("getflags"), gensym("setflags"),
        gensym("attributes"), gensym("attr_get"), gensym("attr_gettarget"), gensym("attr_getnames"),
        gensym("attr_modified"), gensym("attr_added"), gensym("attr_deleted"), gensym("dumpout"),
        gensym("object_clone"),
    };
    return n;
}

bool started() { return g_started; }

void markStarted() { g_started = true; }

void fillSpecialRecords()
{
    fillRecord(g_nonmethod, "nonmethod", function_cast<method>(&method_false), 0);
    fillRecord(g_free, "free", function_cast<method>(&object_free), 0);
    fillRecord(g_attrGetdump, "g_mess_attr_getdump", function_cast<method>(&object_attr_getdump), ATOM_VARLIST);
    fillRecord(g_attrSetvalueof, "g_mess_attr_setvalueof", function_cast<method>(&object_attr_setvalueof),
               ATOM_VARLIST);
}

t_symbol *symbolFromFormat(const char *fmt, const char *text)
{
    // The format takes one string argument: "get%s" with "attrint" gives the symbol "getattrint".
    // Text beyond 2,047 characters is cut off, so two very long names that differ only after that
    // point give the same symbol.
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, fmt, text);
    return gensym(buffer);
}

} // namespace zov::object

namespace zov {

/* "postname" answers through a pointer to a symbol, as the console's rows ask it. */
t_symbol *consoleName(t_object *x)
{
    if (!x || !x->o_messlist)
        return nullptr;
    if (method postname = objectSeams().functionOf(x, object::names().postname)) {
        // Stays null when the method writes nothing; that case and an empty answer both fall
        // through to the class name.
        t_symbol *name = nullptr;
        reinterpret_cast<void (*)(t_object *, t_symbol **)>(reinterpret_cast<void (*)()>(postname))(x, &name);
        if (name && name->s_name[0])
            return name;
    }
    t_class *c = object_class(x);
    return c ? c->c_sym : nullptr;
}

t_messlist *nonmethod_record() { return &g_nonmethod; }
t_messlist *free_record() { return &g_free; }
t_messlist *attr_getdump_record() { return &g_attrGetdump; }
t_messlist *attr_setvalueof_record() { return &g_attrSetvalueof; }

void obex_add_registration_step(ObexStep place, ObexRegistrationStep step)
{
    std::vector<PlacedStep> &steps = registrationSteps();
    // Steps are told apart by function only, so adding a known function again under another place
    // changes nothing and does not run it again.
    for (const PlacedStep &placed : steps) {
        if (placed.step == step)
            return;
    }
    // Recorded even when it runs right away, so that a second add of the same step is recognised.
    steps.push_back({place, step});
    if (object::started())
        step();
}

void start_object_system()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished. Code run from inside
    // it, such as a registration step, must not call start_object_system, since a nested call on
    // the same flag can deadlock.
    std::call_once(once, [] {
        startKernelBase();
        eventcontext_startup();
        classic_install_startup();
        obex_init();
        objectmaker_init();
    });
}

t_hashtab *registration_namespaces() { return g_registrationNamespaces; }

t_hashtab *registration_pointer_map() { return g_pointerMap; }

} // namespace zov

extern "C" t_zov_err obex_init(void)
{
    using namespace zov::object;
    if (started())
        return ZOV_ERR_NONE;
    // Set before the work and not at its end: a nested obex_init then returns at once, and a step
    // added by a running step is carried out immediately instead of waiting for a pass that has
    // already copied its list.
    markStarted();
    rand_setseed(0);
    rerand();
    fillSpecialRecords();
    names();
    for (const char *name : {"default", "object_clone", "methods", "stdargs", "all", "time", "#S"})
        gensym(name);
    installFreeHooks();
    zov::ConsoleSink::instance().setNameLookup(&zov::consoleName);

    methodObjectClass();
    linklist_initclass();
    hashtab_initclass();
    // The namespaces come before registerContainerClasses, which registers its classes under
    // "nobox".
    if (!makeClassNamespaces()) {
        error("couldn't make class namespace");
        return ZOV_ERR_GENERIC;
    }
    registerContainerClasses();
    // Both tables are made before the first step runs, so registration_namespaces and
    // registration_pointer_map give real tables inside every step.
    if (!makeRegistrationTables()) {
        error("couldn't make registered object namespace");
        return ZOV_ERR_GENERIC;
    }
    runRegistrationSteps();
    return ZOV_ERR_NONE;
}

extern "C" t_zov_err obex_shutdown(void)
{
    // The background tasks are ended first, before the tables and services below go away. The
    // started mark stays set, so a later obex_init does nothing and does not bring these services
    // back.
    const zov::ObjectSeams &seams = zov::objectSeams();
    seams.terminateBackgroundTasks();
    object_refpage_free();
    parameter_free();
    return seams.shutdownProjects();
}

extern "C" long zov_debug_is_debugger_attached(void) { return 0; }

extern "C" void zovprivatefonts_init(void) {}

extern "C" void sparkle_checkforupdates(void) {}
