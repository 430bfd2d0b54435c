/* A stand-in audio engine: from its entry it makes the wrappers by name in "nobox", as the
   real engine does, and records what it got for the test to read. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>

typedef void *(*t_new)(void *, void *, ...);
typedef void *(*t_gensym)(const char *);
typedef void *(*t_method)(void *, void *, ...);
typedef long (*t_free)(void *);

long engine_types = -1;
void *engine_firsttype = 0;
long engine_madewrapper = 0;
long engine_freed = 0;
void *engine_missingplugin = (void *)1;

void z_sysinit(long argument)
{
    (void)argument;
    t_new objectNew = (t_new)dlsym(RTLD_DEFAULT, "object_new");
    t_gensym gensym = (t_gensym)dlsym(RTLD_DEFAULT, "gensym");
    t_method objectMethod = (t_method)dlsym(RTLD_DEFAULT, "object_method");
    t_free objectFree = (t_free)dlsym(RTLD_DEFAULT, "object_free");
    if (!objectNew || !gensym || !objectMethod || !objectFree)
        return;
    void *nobox = gensym("nobox");
    void *list = objectNew(nobox, gensym("jaw_typelist"));
    if (list) {
        void **types = 0;
        long count = 0;
        engine_types = (long)(intptr_t)objectMethod(list, gensym("gettypes"), &types, &count);
        engine_firsttype = count > 0 ? types[0] : 0;
        objectFree(list);
    }
    void *device = objectNew(nobox, gensym("jaudiowrapper"), (void *)0, gensym(""));
    if (device) {
        engine_madewrapper = 1;
        engine_freed = objectFree(device) == 0;
    }
    engine_missingplugin = objectNew(nobox, gensym("jpluginwrapper"), gensym("VST3"), "missing.vst3", (void *)0,
                                     (void *)0, "", (void *)0);
}
