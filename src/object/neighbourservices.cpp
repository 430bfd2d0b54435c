#include "object/neighbourservices.h"

#include <atomic>

#include "kernel/console.h"
#include "kernel/seamdefaults.h"

namespace zov {

namespace {

NeighbourServices makeDefaults()
{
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
    /* Without the external-binding subsystem the video extension is never bound. */
    services.bindVideoDispatch = [](VideoDispatch *) { return false; };
    return services;
}

NeighbourServices g_services = makeDefaults();
VideoDispatch g_video{};
std::atomic<bool> g_videoBound{false};

} // namespace

NeighbourServices defaultNeighbourServices() { return makeDefaults(); }

void setNeighbourServices(const NeighbourServices &services)
{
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
    keepDefaultWhenNull(installed.bindVideoDispatch, fallback.bindVideoDispatch);
    g_services = installed;
}

const VideoDispatch *videoDispatch() { return g_videoBound.load() ? &g_video : nullptr; }

} // namespace zov

extern "C" {

void class_parameter_init(t_class *c) { zov::g_services.classParameterInit(c); }

void object_parameter_alloc(t_object *x) { zov::g_services.objectParameterAlloc(x); }

void parameter_init(void) { zov::g_services.parameterInit(); }

void parameter_free(void) { zov::g_services.parameterFree(); }

void lesson_open(const char *name, short path, long show)
{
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

long obex_vor_init(void)
{
    if (zov::g_videoBound.load())
        return 1;
    zov::VideoDispatch dispatch{};
    if (!zov::g_services.bindVideoDispatch(&dispatch) || !dispatch.call || !dispatch.getMethod)
        return 0;
    zov::g_video = dispatch;
    zov::g_videoBound.store(true);
    return 1;
}

} // extern "C"
