/* "dvwindow": a developer's window holding one dictionary view of a sample dictionary (or of a
   JSON file read into it). A double click opens the window, or brings it to the front; the
   last place and size of any such window is remembered for the next one. The box in the window
   borrows the dictionary, so a "read" that replaces it hands the new one over before the old
   one is freed. */
#include <cstring>

#include "box/boxaccessors.h"
#include "files/dictionaryfiles.h"
#include "files/filedialogs.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "objects/dictobj.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/dictview.h"
#include "zov/pathnames.h"

namespace {

// The patcher and the dictionary belong to this object and are freed in dvwindowFree. The view and
// the box belong to the patcher and are only watched or addressed here, so they must be cleared
// when it goes. A null patcher means that no window is open.
struct DvWindow {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *box;
    t_dictionary *dictionary;
};

t_class *g_dvwindow = nullptr;
t_rect g_dvwindowRect{0, 0, 0, 0}; /* shared by every test window */

constexpr uint32_t kDvWindowJson = 0x4A534F4E; // 'JSON'

// The sample mixes nested dictionaries, an array holding a dictionary, integers, a float and
// strings, so the view has several kinds of row to show. If the text fails to parse, an empty
// dictionary stands in for it.
t_dictionary *dvwindowSample()
{
    static const char *json = R"({"orphan": "billy", "height": 45, "food": {"breakfast": "eggs", "calories": 100,
        "quality": "poor", "lunch": {"special": "waffles", "ismainmeal": 0, "hockey": {"slapshot": 100,
        "exciting": [{"battleship": "fever"}, 38]}, "bruno": [1, "foo", 66.5, -1]}, "dinner": "rice"},
        "sports": 19})";
    t_dictionary *d = nullptr;
    char error[256] = "";
    if (dictobj_dictionaryfromstring(&d, json, 1, error) != ZOV_ERR_NONE)
        return dictionary_new();
    return d;
}

/* The box fills the view. */
void dvwindowFitBox(DvWindow *x)
{
    // The view is null until the window has been shown, and the box is null if it could not be
    // made.
    if (!x->view || !x->box)
        return;
    t_rect r{};
    if (object_attr_get_rect(x->view, gensym("rect"), &r) != ZOV_ERR_NONE)
        return;
    // Only the view's size is used: its position belongs to the window, while the box sits at the
    // patcher's origin.
    t_rect box{0, 0, r.width, r.height};
    jbox_set_patching_rect(x->box, &box);
}

void dvwindowOpen(DvWindow *x)
{
    // A width of 0 means that no window has reported its place yet, so the first one opens at 200,
    // 200 with a size of 600 by 400.
    const t_rect r = g_dvwindowRect.width != 0 ? g_dvwindowRect : t_rect{200, 200, 600, 400};
    t_symbol *title = gensym_tr("Dictionary");
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @presentation 0 @toolbarid 0 @noedit 1", r.x, r.y, r.width, r.height,
        title->s_name);
    if (!d)
        return;
    t_atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The dictionary only carries the creation arguments, so it is freed here whether or not the
    // patcher was made.
    object_free(d);
    if (!x->patcher)
        return;
    jpatcher_set_locked(x->patcher, 1);
    object_attr_setchar(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setchar(x->patcher, gensym("enablevscroll"), 0);
    // Attached before the window is shown, so that a patcher freed during "vis" reaches
    // dvwindowNotify and clears x->patcher. If registering fails, a plain attachment is tried.
    if (object_attach_byptr_register(x, x->patcher, gensym("nobox")) != ZOV_ERR_NONE)
        object_attach_byptr(x, x->patcher);
    x->box = newobject_sprintf(x->patcher, "@zovclass dictionaryview @patching_rect 0 0 100 100");
    if (x->box)
        object_method(x->box, gensym("setdictionary"), x->dictionary);
    object_method(x->patcher, gensym("vis"));
    if (!x->patcher)
        return; // freed while shown
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view && object_attach_byptr_register(x, x->view, gensym("nobox")) != ZOV_ERR_NONE)
        object_attach_byptr(x, x->view);
    // The box was made 100 by 100; later fits come from the view's "rect" notifications, but the
    // first must be done here.
    dvwindowFitBox(x);
}

void dvwindowDblclick(DvWindow *x)
{
    if (!x->patcher) {
        dvwindowOpen(x);
        return;
    }
    object_method(x->patcher, gensym("front"));
}

// Keeps the pointers in step with the window's life. Freeing the patcher clears all three, since
// the view and box go with it; freeing the view alone leaves the patcher open.
t_zov_err dvwindowNotify(DvWindow *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (sender && sender == x->patcher && msg == gensym("free")) {
        x->patcher = nullptr;
        x->view = nullptr;
        x->box = nullptr;
    } else if (sender && sender == x->view && msg == gensym("free")) {
        x->view = nullptr;
    } else if (sender && sender == x->view && msg == gensym("attr_modified")) {
        auto *attr = static_cast<t_object *>(data);
        t_symbol *name = attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
        if (name == gensym("rect")) {
            t_rect r{};
            // Remembered on each move or resize, so the latest change in any of these windows
            // decides where the next one opens.
            if (object_attr_get_rect(x->view, gensym("rect"), &r) == ZOV_ERR_NONE)
                g_dvwindowRect = r;
            dvwindowFitBox(x);
        }
    }
    return ZOV_ERR_NONE;
}

void dvwindowRead(DvWindow *x, t_symbol *s)
{
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    uint32_t type = 0, types[1] = {kDvWindowJson};
    const char *given = s ? s->s_name : "";
    if (*given) {
        // A name as long as the buffer is refused too, because the terminating zero needs a byte.
        if (std::strlen(given) >= sizeof(name)) {
            object_error(&x->ob, "%s: can't find file", given);
            return;
        }
        std::strcpy(name, given);
        if (locatefile_extended(name, &path, &type, types, 1) != 0) {
            object_error(&x->ob, "%s: can't find file", given);
            return;
        }
    } else if (open_dialog(name, &path, &type, types, 1) != 0) {
        return;
    }
    t_dictionary *read = nullptr;
    // A failed read leaves the present dictionary in place and on show.
    if (dictionary_read(name, path, &read) != ZOV_ERR_NONE || !read)
        return;
    t_dictionary *old = x->dictionary;
    x->dictionary = read;
    // With no window open there is no box to tell; the next dvwindowOpen passes on the new
    // dictionary.
    if (x->box)
        object_method(x->box, gensym("setdictionary"), read);
    object_free(old);
}

void *dvwindowNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<DvWindow *>(object_alloc(g_dvwindow));
    if (!x)
        return nullptr;
    x->patcher = x->view = x->box = nullptr;
    x->dictionary = dvwindowSample();
    return x;
}

void dvwindowFree(DvWindow *x)
{
    if (t_object *p = x->patcher) {
        // Cleared and detached before the free, so that the patcher's end sends no notification
        // back into an object that is itself going away.
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        if (x->view)
            object_detach_byptr(x, x->view);
        object_free(p);
    }
    // Freed after the patcher, because the box inside it borrows this dictionary.
    if (x->dictionary)
        object_free(x->dictionary);
}

} // namespace

void dvwindow_initclass(void)
{
    if (g_dvwindow)
        return;
    t_class *c = class_new("dvwindow", zov::asMethod(&dvwindowNew), zov::asMethod(&dvwindowFree), sizeof(DvWindow),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&dvwindowNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&dvwindowDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    // The file name is optional: without one, dvwindowRead gets a null or empty symbol and opens
    // the file dialog.
    class_addmethod(c, zov::asMethod(&dvwindowRead), "read", ATOM_SYMBOL_OPT, 0);
    class_register(gensym("box"), c);
    g_dvwindow = c;
}
