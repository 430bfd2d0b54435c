/* A journey's witness, loaded by the program as an external: the object box
   "journeynotices <name>" listens to the box of its patcher with that scripting name once the
   patcher has loaded, and writes each notice the box sends (but attribute changes) to the
   console as "<name> told <notice>", where the journey reads it as a person reads the console.
   Made as "journeynotices <name> picker", it also asks that colour well for the system colour
   panel each time the well tells it its popup shows, as a click on the popup's rainbow picture
   will once the program draws pictures. Made as "journeynotices <name> say <message>", it
   sends the box that message once the patcher has loaded, as a message box clicked would (the
   program has no message boxes yet); "journeynotices zov say <message>" in a patcher without a
   box of that name sends it to the application object, as a message box's ";zov" line would.
   Made as "journeynotices <name> error <key>", it raises an
   error about that box in its patcher's window once the window shows: "journey trouble", a link
   "Read more" to https://example.invalid/help and the "Don't show again" key given. */
#include <vector>

#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/errorrecords.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "zov/deferred.h"

namespace {

struct Notices {
    t_object ob;
    t_symbol *name;
    bool picker;
    t_object *patcher;
    t_object *target;
    std::vector<t_atom> *say; /* the message after "say": its selector first */
    t_symbol *errorKey;       /* after "error": the error's "Don't show again" key */
    long errorTries;          /* passes of the main thread's queue spent waiting for the window */
};

t_class *g_class = nullptr;

void *noticesNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<Notices *>(object_alloc(g_class));
    x->name = argc >= 1 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym("");
    x->picker = argc >= 2 && atom_gettype(argv + 1) == ATOM_SYMBOL && atom_getsym(argv + 1) == gensym("picker");
    t_object *p = zov::symbol_bound_object(gensym("#P"));
    x->patcher = p && jpatcher_is_patcher(p) ? p : nullptr;
    x->target = nullptr;
    x->say = new std::vector<t_atom>();
    x->errorTries = 0;
    x->errorKey = argc >= 3 && atom_gettype(argv + 1) == ATOM_SYMBOL && atom_getsym(argv + 1) == gensym("error") &&
                          atom_gettype(argv + 2) == ATOM_SYMBOL
                      ? atom_getsym(argv + 2)
                      : nullptr;
    if (argc >= 3 && atom_gettype(argv + 1) == ATOM_SYMBOL && atom_getsym(argv + 1) == gensym("say") &&
        atom_gettype(argv + 2) == ATOM_SYMBOL)
        x->say->assign(argv + 2, argv + argc);
    return x;
}

void noticesFree(Notices *x)
{
    if (x->target)
        object_detach_byptr(x, x->target);
    delete x->say;
}

/* Raised once the patcher's window shows (a patcher without a window posts its errors): asked
   again at each pass of the main thread's low-priority queue until then. */
void raiseError(Notices *x, t_symbol *, long, t_atom *)
{
    if (!x->target || !x->patcher)
        return;
    if (!object_attr_getlong(jpatcher_get_firstview(x->patcher), gensym("visible"))) {
        if (++x->errorTries < 100000)
            defer_low(x, zov::asMethod(&raiseError), nullptr, 0, nullptr);
        return;
    }
    jpatcher_error_obtrusive(reinterpret_cast<t_jpatcher *>(x->patcher), x->target, "journey trouble", "Read more",
                             "https://example.invalid/help", x->errorKey);
    post("journeynotices: %s raised its error", x->name->s_name);
}

void noticesLoadbang(Notices *x)
{
    t_object *box = x->patcher ? jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(x->patcher), x->name) : nullptr;
    x->target = box ? jbox_get_object(box) : nullptr;
    if (x->target)
        object_attach_byptr_register(x, x->target, gensym("box"));
    post("journeynotices: %s %s", x->name->s_name, x->target ? "heard" : "not found");
    if (x->target && x->errorKey)
        defer_low(x, zov::asMethod(&raiseError), nullptr, 0, nullptr);
    t_object *to = x->target;
    if (!to && x->name == gensym("zov"))
        to = zov::symbol_bound_object(x->name);
    if (to && !x->say->empty())
        object_method_typed(to, atom_getsym(x->say->data()), static_cast<long>(x->say->size() - 1),
                            x->say->data() + 1, nullptr);
}

void noticesNotify(Notices *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (sender == x->target && msg != gensym("attr_modified"))
        post("%s told %s", x->name->s_name, msg->s_name);
    if (sender == x->target && msg == gensym("popupshowing") && x->picker)
        object_method(x->target, gensym("picker"), reinterpret_cast<void *>(1), nullptr);
    if (sender == x->target && msg == gensym("free"))
        x->target = nullptr;
}

} // namespace

extern "C" void ext_main(void *)
{
    g_class = class_new("journeynotices", zov::asMethod(&noticesNew), zov::asMethod(&noticesFree), sizeof(Notices),
                        nullptr, ATOM_VARLIST, 0);
    class_addmethod(g_class, zov::asMethod(&noticesLoadbang), "loadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&noticesNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), g_class);
}
