#include "object/neighbourservices.h"

#include <atomic>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"

namespace zov {

namespace {

NeighbourServices makeDefaults()
{
    // Each slot must be set here, since this table is also what null slots are filled from. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    NeighbourServices services;
    /* Without the parameter subsystem no class gets parameter attributes and no instance
       parameter state. */
    services.classParameterInit = [](t_class *) {};
    services.objectParameterAlloc = [](t_object *) {};
    services.parameterInit = [] {};
    services.parameterFree = [] {};
    /* Without the documentation subsystem no lesson can be read and no class has a
       reference page. */
    services.lessonOpen = [](const char *, short, long) { return false; };
    services.refpageClassInfo = [](t_symbol *) -> void * { return nullptr; };
    services.refpageClassInfoEx = [](t_symbol *, t_symbol *) -> struct dictionary * { return nullptr; };
    services.refpageInit = [] {};
    services.refpageFree = [] {};
    return services;
}

// A plain struct without a lock: services are to be installed while no other thread is calling
// through it.
NeighbourServices g_services = makeDefaults();

/* 1 once all twelve entry points are found; never cleared but by tests. */
std::atomic<char> g_vorInited{0};

/* Looks the entry point up in the extension object's class and stores the result, found or
   null: a failed binding overwrites what an earlier one found. */
template <typename Function>
bool bindEntry(t_object *extension, const char *name, std::atomic<Function> &pointer)
{
    method found = zgetfn(extension, gensym(name));
    // Relaxed is enough because the release store of g_vorInited, made later by the same thread,
    // publishes these pointers to whoever reads the flag with acquire.
    pointer.store(zov::object::function_cast<Function>(found), std::memory_order_relaxed);
    return found != nullptr;
}

} // namespace

NeighbourServices defaultNeighbourServices() { return makeDefaults(); }

// Answers a copy. Changing it has no effect until it is passed to setNeighbourServices.
NeighbourServices neighbourServices() { return g_services; }

void setNeighbourServices(const NeighbourServices &services)
{
    // Null slots fall back to these defaults, not to what was installed before. A caller that
    // fills in only lessonOpen therefore resets the other eight; to keep them, it starts from
    // neighbourServices().
    NeighbourServices fallback = makeDefaults();
    NeighbourServices installed = services;
    keepDefaultWhenNull(installed.classParameterInit, fallback.classParameterInit);
    keepDefaultWhenNull(installed.objectParameterAlloc, fallback.objectParameterAlloc);
    keepDefaultWhenNull(installed.parameterInit, fallback.parameterInit);
    keepDefaultWhenNull(installed.parameterFree, fallback.parameterFree);
    keepDefaultWhenNull(installed.lessonOpen, fallback.lessonOpen);
    keepDefaultWhenNull(installed.refpageClassInfo, fallback.refpageClassInfo);
    keepDefaultWhenNull(installed.refpageClassInfoEx, fallback.refpageClassInfoEx);
    keepDefaultWhenNull(installed.refpageInit, fallback.refpageInit);
    keepDefaultWhenNull(installed.refpageFree, fallback.refpageFree);
    // Assigned only once the copy is complete, so the live table never holds a null slot.
    g_services = installed;
}

// Clears only the flag. The twelve pointers keep their values until the next obex_vor_init looks
// the names up again.
void resetVideoBindingForTests() { g_vorInited.store(0, std::memory_order_release); }

} // namespace zov

extern "C" {

void class_parameter_init(t_class *c) { zov::g_services.classParameterInit(c); }

void object_parameter_alloc(t_object *x) { zov::g_services.objectParameterAlloc(x); }

void parameter_init(void) { zov::g_services.parameterInit(); }

void parameter_free(void) { zov::g_services.parameterFree(); }

void lesson_open(const char *name, short path, long show)
{
    // The default service answers false, so until a real one is installed each call posts this
    // error. A null name is printed as empty text, because %s must not be given null.
    if (!zov::g_services.lessonOpen(name, path, show))
        error("lesson %s: can't open", name ? name : "");
}

void *object_refpage_get_class_info_fromclassname(t_symbol *classname)
{
    return zov::g_services.refpageClassInfo(classname);
}

struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname)
{
    return zov::g_services.refpageClassInfoEx(name_space, classname);
}

void object_refpage_init(void) { zov::g_services.refpageInit(); }

void object_refpage_free(void) { zov::g_services.refpageFree(); }

// These start as null by constant initialization, before any code runs. The first four have exact
// signatures; the rest stay generic, so a caller has to cast them before use.
std::atomic<zov::VorObjectMethod> ptr_vor_object_method{nullptr};
std::atomic<zov::VorObjectGetMethod> ptr_vor_object_getmethod{nullptr};
std::atomic<zov::VorFindRegistered> ptr_vor_object_findregistered{nullptr};
std::atomic<zov::VorObGet> ptr_zov_vor_obex_vorob_get{nullptr};
std::atomic<method> ptr_zov_vor_method_is_attr{nullptr};
std::atomic<method> ptr_zov_vor_method_is_undocumented{nullptr};
std::atomic<method> ptr_zov_vor_method_is_groupreference{nullptr};
std::atomic<method> ptr_zov_vor_obex_attrlist_get{nullptr};
std::atomic<method> ptr_vor_mop_ioproc_tosym{nullptr};
std::atomic<method> ptr_zov_vor_classex_get{nullptr};
std::atomic<method> ptr_zov_defer_method{nullptr};
std::atomic<method> ptr_zov_vor_usurp_method{nullptr};

/* No lock: two threads meeting the first binding both look the names up and store the same
   results. All twelve are looked up each time, whether or not an earlier one failed. */
long obex_vor_init(void)
{
    using zov::bindEntry;
    // Pairs with the release store below: a thread that reads 1 here also sees the pointers stored
    // before it.
    if (zov::g_vorInited.load(std::memory_order_acquire))
        return 1;
    // Without the extension nothing is stored and the flag stays 0, so a later call looks again
    // and can succeed once "vorlen" is bound.
    t_object *extension = zov::symbol_bound_object(gensym("vorlen"));
    if (!extension)
        return 0;
    int found = 0;
    found += bindEntry(extension, "exp_vor_object_method", ptr_vor_object_method);
    found += bindEntry(extension, "exp_vor_object_getmethod", ptr_vor_object_getmethod);
    found += bindEntry(extension, "exp_vor_object_findregistered", ptr_vor_object_findregistered);
    found += bindEntry(extension, "exp_zov_vor_obex_vorob_get", ptr_zov_vor_obex_vorob_get);
    found += bindEntry(extension, "exp_zov_vor_method_is_attr", ptr_zov_vor_method_is_attr);
    found += bindEntry(extension, "exp_zov_vor_method_is_undocumented", ptr_zov_vor_method_is_undocumented);
    found += bindEntry(extension, "exp_zov_vor_method_is_groupreference", ptr_zov_vor_method_is_groupreference);
    found += bindEntry(extension, "exp_zov_vor_obex_attrlist_get", ptr_zov_vor_obex_attrlist_get);
    found += bindEntry(extension, "exp_vor_mop_ioproc_tosym", ptr_vor_mop_ioproc_tosym);
    found += bindEntry(extension, "exp_zov_vor_classex_get", ptr_zov_vor_classex_get);
    found += bindEntry(extension, "exp_zov_defer_method", ptr_zov_defer_method);
    found += bindEntry(extension, "exp_zov_vor_usurp_method", ptr_zov_vor_usurp_method);
    // Eleven hits out of twelve leave the flag at 0, although the eleven pointers stay stored;
    // this is why callers must go by the answer and not by a single non-null pointer.
    if (found == 12)
        zov::g_vorInited.store(1, std::memory_order_release);
    // Reads the flag instead of comparing found again, so a call whose own lookups fell short
    // still answers 1 when another thread has completed the binding.
    return zov::g_vorInited.load(std::memory_order_acquire);
}

} // extern "C"
