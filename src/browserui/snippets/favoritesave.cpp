/* The Save Snippet strip's owner. It watches its view: the view's "free" fades the strip,
   whose "cleanup" frees the owner, so a closed window leaves no owner holding its boxes. The
   suggested name is the owner's own growing string, valid while the owner lives. */
#include "browserui/snippets/favoritesave.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/favoritesave.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "zov/jbox.h"

namespace {

// Stands between a patcher view's selection and the strip that names and saves it as a snippet.
// The "savesnippet" command collects the selected boxes and calls favoritesave_new, which copies
// them, attaches the new object to the view and hands it to the frame's strip. The object then
// answers queries for name, command, count and id, and on the return key it saves through
// g_stripSeams and keeps the id for "editclicked". It ends through "cleanup" or when the view
// goes, and favoritesave_initclass must have run before one can be made.
struct FavoriteSave {
    // Must stay first: the same address serves as a t_object for the object calls and as a
    // FavoriteSave in the methods.
    t_object ob;
    t_object *view;
    t_symbol *command;
    // The count as the caller gave it, which "getcount" reports; boxcount is the number of atoms
    // really held in boxes.
    long count;
    t_atom *boxes;
    long id;
    long boxcount;
    // A pointer, like strip, because the struct comes from object_alloc and no C++ constructor
    // runs on it. favoritesave_new creates both and favoritesave_free deletes them.
    std::string *text; /* the suggested name handed out by "gettext" */
    juce::Component::SafePointer<zov::toolkit::FavoriteSaveComponent> *strip;
};

t_class *g_favoriteClass = nullptr;
// Goes up with each return key, whether or not the save succeeded.
long g_serial = 1;

// Reports failure in both ways favoritesave_returnkey checks, the result and the id, so without a
// real saver no id is ever stored.
long noSave(t_object *, const char *, long, long *id)
{
    if (id)
        *id = -1;
    return -1;
}

void noBrowser(long) {}

zov::browserui::SnippetStripSeams g_stripSeams{&noSave, &noBrowser};

t_symbol *sym(const char *s) { return gensym(s); }

/* The object a box holds, or the atom's object itself when it is no box. */
t_object *heldObject(t_object *o)
{
    // Having a "patching_rect" attribute is what marks a box here; a null pointer comes back as
    // null.
    if (!o || !object_attr_get(o, sym("patching_rect")))
        return o;
    t_object *held = jbox_get_object(o);
    return held ? held : o;
}

void favoritesave_gettext(FavoriteSave *x, const char **out)
{
    if (!out)
        return;
    // Only the first box gives its class to the name. If no atoms were copied, or the first is not
    // an object, the class part stays empty.
    t_object *first = x->boxcount > 0 && x->boxes[0].a_type == ATOM_OBJECT ? heldObject(static_cast<t_object *>(atom_getobj(x->boxes)))
                                                                             : nullptr;
    t_symbol *cls = first ? object_classname(first) : nullptr;
    char serial[32];
    // The precision pads to three digits without cutting longer numbers: 7 gives "007" and 1234
    // gives "1234". A first object of class "toggle" with serial 7 is thus named
    // "snippet-toggle007". Each call rewrites the string, so a pointer from an earlier call must
    // not be kept.
    std::snprintf(serial, sizeof serial, "%.3ld", g_serial);
    *x->text = std::string("snippet-") + (cls ? cls->s_name : "") + serial;
    *out = x->text->c_str();
}

void favoritesave_getcmd(FavoriteSave *x, t_symbol **out)
{
    if (out)
        *out = x->command;
}

void favoritesave_getcount(FavoriteSave *x, long *out)
{
    if (out)
        *out = x->count;
}

void favoritesave_getid(FavoriteSave *x, long *out)
{
    if (out)
        *out = x->id;
}

void favoritesave_returnkey(FavoriteSave *x, const char *text)
{
    long id = -1;
    // The view is null once its window has gone, and then nothing is saved. A failed save leaves
    // the id of an earlier successful one in place.
    if (x->view && g_stripSeams.save(x->view, text ? text : "", 0, &id) == 0 && id != -1)
        x->id = id;
    ++g_serial;
}

void favoritesave_focuslost(FavoriteSave *, const char *) {}

void favoritesave_editclicked(FavoriteSave *x)
{
    // -1 means nothing has been saved yet, so there is nothing to show.
    if (x->id != -1)
        g_stripSeams.showInBrowser(x->id);
}

void favoritesave_cleanup(FavoriteSave *x)
{
    // The command is read from x, so its state is reset before x is freed.
    jmenu_command_setstate(x->command, 0);
    object_free(x);
}

t_zov_err favoritesave_notify(FavoriteSave *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (sender == x->view && (msg == sym("free") || msg == sym("willfree"))) {
        // Detaching and clearing the view here keeps favoritesave_free from detaching a second
        // time and a late return key from saving into a view that is going.
        object_detach_byptr(x, x->view);
        x->view = nullptr;
        // The strip belongs to the frame and may by now be gone or serve another owner. It is
        // faded only if it still serves this one; otherwise no "cleanup" would come from it, so
        // the object frees itself. x must not be used after either branch.
        if (zov::toolkit::FavoriteSaveComponent *strip = x->strip ? x->strip->getComponent() : nullptr;
            strip && strip->getOwner() == &x->ob)
            strip->fade();
        else
            object_free(x);
        return 0;
    }
    if (msg != sym("attr_modified"))
        post("favoritesave_notify");
    return 0;
}

void favoritesave_free(FavoriteSave *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    if (x->boxes)
        sysmem_freeptr(x->boxes);
    delete x->text;
    delete x->strip;
}

/* Made by name with five pointer-sized words, as object_new passes them. */
void *favoritesave_make(void *view, void *frame, void *command, void *count, void *boxes)
{
    // The count travels as the value of a pointer-sized word, not as an address.
    return favoritesave_new(static_cast<t_object *>(view), frame, static_cast<t_symbol *>(command),
                            static_cast<long>(reinterpret_cast<intptr_t>(count)), static_cast<t_atom *>(boxes));
}

/* "savesnippet": the strip for the selected boxes, beside the command's own button. */
t_zov_err saveSnippetCommand(t_object *view, t_symbol *command, long, t_atom *, t_atom *rv)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    long count = 0;
    t_atom *boxes = nullptr;
    // A failed or empty selection may still have handed over an array, so it is freed on this path
    // too. rv is then left untouched.
    if (!canvas || canvas->getSelectedBoxes(&count, &boxes, 0, 0) != ZOV_ERR_NONE || count <= 0) {
        if (boxes)
            sysmem_freeptr(boxes);
        return ZOV_ERR_NONE;
    }
    // Another kind of frame gives null: the object is still made, but no strip is shown.
    auto *frame = dynamic_cast<zov::window::PatcherFrameComponent *>(zov::view::frameOf(view));
    t_object *made = favoritesave_new(view, frame, command ? command : sym("savesnippet"), count, boxes);
    // favoritesave_new took its own copy, so the array is freed whether or not an object was made.
    sysmem_freeptr(boxes);
    if (rv)
        atom_setlong(rv, made ? 1 : 0);
    return ZOV_ERR_NONE;
}

/* The menu sends the command's name as a plain message. */
void saveSnippetMessage(t_object *view, t_symbol *s, long argc, t_atom *argv)
{
    saveSnippetCommand(view, s, argc, argv, nullptr);
}

long saveSnippetEnabled(t_object *view, t_symbol *)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    // The same condition the command itself needs: a canvas with at least one selected box.
    return canvas && canvas->boxselectcount() > 0 ? 1 : 0;
}

} // namespace

extern "C" {

void favoritesave_initclass(void)
{
    // A second call keeps the class already registered.
    if (g_favoriteClass)
        return;
    t_class *c = class_new("favoritesave", zov::asMethod(&favoritesave_make), zov::asMethod(&favoritesave_free),
                           sizeof(FavoriteSave), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_gettext), "gettext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_getcmd), "getcmd", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_getcount), "getcount", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_getid), "getid", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_returnkey), "favoritesavereturnkey", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_focuslost), "favoritesavefocuslost", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_editclicked), "editclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_cleanup), "cleanup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&favoritesave_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), c);
    g_favoriteClass = c;
}

t_object *favoritesave_new(t_object *view, void *frame, t_symbol *command, long count, t_atom *boxes)
{
    if (!g_favoriteClass)
        return nullptr;
    const juce::int64 last = zov::toolkit::FavoriteSaveComponent::lastFinished();
    // For one second after a strip has finished no new one is made: finished at 10000 ms, a call
    // at 10600 returns null and one at 11000 goes through. A last time of 0 skips the test.
    if (last != 0 && juce::Time::currentTimeMillis() - last < 1000)
        return nullptr;
    auto *x = static_cast<FavoriteSave *>(object_alloc(g_favoriteClass));
    if (!x)
        return nullptr;
    x->view = view;
    x->command = command ? command : sym("");
    x->count = count;
    x->boxcount = count > 0 && boxes ? count : 0;
    x->boxes = nullptr;
    if (x->boxcount) {
        x->boxes = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(x->boxcount) * sizeof(t_atom)));
        // If the allocation fails, boxcount drops to 0, so favoritesave_gettext does not read the
        // null array.
        if (x->boxes)
            std::memcpy(x->boxes, boxes, static_cast<size_t>(x->boxcount) * sizeof(t_atom));
        else
            x->boxcount = 0;
    }
    x->id = -1;
    x->text = new std::string();
    x->strip = new juce::Component::SafePointer<zov::toolkit::FavoriteSaveComponent>();
    // Attaching is what brings the view's messages to favoritesave_notify.
    if (view)
        object_attach_byptr_register(x, view, sym("nobox"));
    // The cast from void is unchecked, so callers must pass a PatcherFrameComponent pointer or
    // null. The fields and the strip pointer are set before the strip is shown, so the owner is
    // complete when handed over.
    if (auto *f = static_cast<zov::window::PatcherFrameComponent *>(frame)) {
        *x->strip = &f->getFavoriteSave();
        f->showFavoriteSave(&x->ob);
    }
    return &x->ob;
}

} // extern "C"

namespace zov::browserui {

void addSaveSnippetCommand()
{
    // Adds nothing when the "patcherview" class is not registered, so this has to run after that
    // registration.
    if (t_class *view = class_findbyname(sym("nobox"), sym("patcherview"))) {
        class_addcommand(view, zov::asMethod(&saveSnippetCommand), zov::asMethod(&saveSnippetEnabled), nullptr,
                         "savesnippet");
        class_addmethod(view, zov::asMethod(&saveSnippetMessage), "savesnippet", ATOM_VARLIST, 0);
    }
}

void setSnippetStripSeams(const SnippetStripSeams &seams)
{
    // Null entries are replaced in a copy first, so g_stripSeams always holds callable functions
    // and its callers need no null test.
    SnippetStripSeams s = seams;
    zov::keepDefaultWhenNull(s.save, &noSave);
    zov::keepDefaultWhenNull(s.showInBrowser, &noBrowser);
    g_stripSeams = s;
}

long favoritesaveSerial() { return g_serial; }

} // namespace zov::browserui
