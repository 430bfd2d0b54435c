/* A journey's stand-in for the sequencer that embeds a device, loaded by the program as an
   external: the object box "journeyhost <window> <file> <eight device rectangles>" loads the
   patcher file at that full path once its own patcher has loaded, makes it a view whose window
   is the host device window, gives that window the native X window the journey made (as a host
   does, by code: no patcher message may set it) and the device rectangles, and shows it. It
   writes "journeyhost: shown" or why it could not to the console. */
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "zov/deferred.h"
#include "zov/patcherload.h"
#include "zov/pathnames.h"

namespace {

struct JourneyHost {
    t_object ob;
    t_atom_long window;
    t_symbol *file;
    long nrects;
    t_atom_long rects[8];
    t_object *device; /* the loaded patcher; its view goes with it */
};

t_class *g_hostClass = nullptr;

void *hostNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<JourneyHost *>(object_alloc(g_hostClass));
    x->window = argc >= 1 ? atom_getlong(argv) : 0;
    x->file = argc >= 2 && atom_gettype(argv + 1) == ATOM_SYMBOL ? atom_getsym(argv + 1) : gensym("");
    x->nrects = 0;
    for (long i = 2; i < argc && x->nrects < 8; ++i)
        x->rects[x->nrects++] = atom_getlong(argv + i);
    x->device = nullptr;
    return x;
}

void hostFree(JourneyHost *x)
{
    if (x->device)
        object_free(x->device);
}

void hostShow(JourneyHost *x, t_symbol *, long, t_atom *)
{
    char name[512] = "";
    short path = 0;
    if (path_frompathname(x->file->s_name, &path, name) || !(x->device = jpatcher_load(name, path, 0, nullptr))) {
        post("journeyhost: %s not loaded", x->file->s_name);
        return;
    }
    loadbang_patcher(x->device); /* as a file opened tells its boxes: the device's witness speaks then */
    t_atom args[2];
    atom_setobj(args, x->device);
    atom_setsym(args + 1, gensym("uvrawind"));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    t_object *window = nullptr;
    if (view)
        object_method(view, gensym("getwind"), &window);
    if (!window || window == view) {
        post("journeyhost: no host device window");
        return;
    }
    object_attr_setlong(window, gensym("windowhandle"), x->window);
    object_attr_setlong_array(window, gensym("devicerects"), x->nrects, x->rects);
    object_method(view, gensym("vis"));
    post("journeyhost: shown");
}

void hostLoadbang(JourneyHost *x) { defer_low(x, zov::asMethod(&hostShow), nullptr, 0, nullptr); }

} // namespace

extern "C" void ext_main(void *)
{
    g_hostClass = class_new("journeyhost", zov::asMethod(&hostNew), zov::asMethod(&hostFree), sizeof(JourneyHost),
                            nullptr, ATOM_VARLIST, 0);
    class_addmethod(g_hostClass, zov::asMethod(&hostLoadbang), "loadbang", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), g_hostClass);
}
