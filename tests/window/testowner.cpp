#include "testowner.h"

#include <cstdio>
#include <map>
#include <string>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zovtest {

namespace {

t_class *g_class = nullptr;
// Log names are kept beside the objects, keyed by address. ownerFree erases the entry, so an owner
// later allocated at the same address does not inherit an old name.
std::map<TestOwner *, std::string> g_names;

std::string &nameOf(TestOwner *o) { return g_names[o]; }
void log(TestOwner *o, const std::string &what) { ownerLog().push_back(nameOf(o) + ": " + what); }

void *ownerNew(t_symbol *, long, t_atom *)
{
    auto *o = static_cast<TestOwner *>(object_alloc(g_class));
    if (!o)
        return nullptr;
    object_register(gensym("nobox"), symbol_unique(), o);
    // All the symbol fields get a valid symbol, so a reader of these attributes never meets a null
    // pointer.
    o->title = o->filename = o->name = o->filepath = o->savefilepath = gensym("");
    // A negative value means no scripted answer: okClose then leaves the caller's result
    // untouched.
    o->okclose = -1;
    o->component = new juce::Component;
    o->component->setSize(400, 300);
    o->component->setWantsKeyboardFocus(true); // as a canvas: the window is active while it has the focus
    return o;
}

void ownerFree(TestOwner *o)
{
    delete o->component;
    g_names.erase(o);
    object_unregister(o);
}

void getComponent(TestOwner *o, juce::Component **out)
{
    if (out)
        *out = o->component;
}

t_atom_long forbidClose(TestOwner *o)
{
    log(o, "forbidclose");
    return o->forbid;
}

t_atom_long refcountOverride(TestOwner *o) { return o->override_; }

// The prompt is logged first, then the scripted answer is written, if there is one and the caller
// gave a place for it.
void okClose(TestOwner *o, char *prompt, short *result)
{
    log(o, std::string("okclose ") + prompt);
    if (o->okclose >= 0 && result)
        *result = o->okclose;
}

void close(TestOwner *o)
{
    log(o, "close");
    if (o->window) {
        t_object *w = o->window;
        // The field is cleared before the window is freed, so a further "close" arriving during
        // the free finds no window and does not free it twice.
        o->window = nullptr;
        object_free(w);
    }
}

void hideWindow(TestOwner *o) { log(o, "hidewindow"); }

t_atom_long saveTo(TestOwner *o, const char *name, t_atom_long path, t_atom_long flag)
{
    char line[600];
    std::snprintf(line, sizeof line, "saveto %s %ld %ld", name ? name : "", long(path), long(flag));
    log(o, line);
    // A non-zero unwritable path fails with -1, and other paths return the scripted result. With
    // unwritable at 7, saving to path 7 gives -1 and leaves the owner dirty; path 8 gives
    // saveResult, and only a result of 0 clears the dirty flag.
    const t_atom_long result = o->unwritable && path == o->unwritable ? -1 : o->saveResult;
    if (result == 0)
        o->dirty = 0;
    return result;
}

void activate(TestOwner *o, t_atom_long on) { log(o, "activate " + std::to_string(on)); }

// The caller's buffer must hold 16 bytes, the limit given to snprintf, terminator included.
void getDefExt(TestOwner *, char *ext) { std::snprintf(ext, 16, ".zovpat"); }

// A size of 1 makes a single-value attribute, and a larger one an array over consecutive elements
// from the offset, as with the four doubles of a rectangle.
void addField(const char *name, const char *type, long offset, long size = 1)
{
    if (size == 1)
        class_addattr(g_class, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    else
        class_addattr(g_class, attr_offset_array_new(name, gensym(type), size, 0, nullptr, nullptr, 0, offset));
}

// Must run before ownerNew, which allocates from g_class. Later calls return at once, so the class
// is registered once.
void makeClass()
{
    if (g_class)
        return;
    g_class = class_new("windowtestowner", zov::asMethod(&ownerNew), zov::asMethod(&ownerFree), sizeof(TestOwner),
                        nullptr, ATOM_VARLIST, 0);
    addField("dirty", "char", offsetof(TestOwner, dirty));
    addField("title", "symbol", offsetof(TestOwner, title));
    addField("filename", "symbol", offsetof(TestOwner, filename));
    addField("name", "symbol", offsetof(TestOwner, name));
    addField("filepath", "symbol", offsetof(TestOwner, filepath));
    addField("savefilepath", "symbol", offsetof(TestOwner, savefilepath));
    addField("patcher", "object", offsetof(TestOwner, patcher));
    addField("parentpatcher", "object", offsetof(TestOwner, parentpatcher));
    addField("windowrect", "float64", offsetof(TestOwner, windowrect), 4);
    addField("rect", "float64", offsetof(TestOwner, rect), 4);
    class_addmethod(g_class, zov::asMethod(&getComponent), "getcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&getComponent), "patchercomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&forbidClose), "forbidclose", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&refcountOverride), "refcountoverride", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&okClose), "okclose", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&close), "close", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&hideWindow), "hidewindow", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&saveTo), "saveto", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&getDefExt), "getdefext", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&activate), "activate", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_class);
}

} // namespace

std::vector<std::string> &ownerLog()
{
    static std::vector<std::string> entries;
    return entries;
}

TestOwner *newOwner(const char *name, bool withWindow, double x, double y, double w, double h)
{
    makeClass();
    auto *o = static_cast<TestOwner *>(object_new_typed(gensym("nobox"), gensym("windowtestowner"), 0, nullptr));
    if (!o)
        return nullptr;
    // The name, title and rectangles are filled in before the window is made, so that they are in
    // place for whatever it asks of its owner while being built.
    nameOf(o) = name;
    o->title = gensym(name);
    const double r[4] = {x, y, w, h};
    std::copy(r, r + 4, o->windowrect);
    std::copy(r, r + 4, o->rect);
    if (withWindow) {
        t_atom a;
        atom_setobj(&a, o);
        o->window = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    }
    return o;
}

// Makes a class that only exposes the given fields of a struct as attributes. Having no
// constructor, it leaves the fields for the caller to set after object_alloc.
t_class *recordClass(const char *name, long size, std::initializer_list<RecordField> fields)
{
    t_class *c = class_new(name, nullptr, nullptr, size, nullptr, 0);
    for (const RecordField &f : fields)
        class_addattr(c, attr_offset_new(f.name, gensym(f.type), 0, nullptr, nullptr, f.offset));
    class_register(gensym("nobox"), c);
    return c;
}

TestApplicationObject *bindApplicationStandIn()
{
    static t_class *c = recordClass(
        "windowtestapp", sizeof(TestApplicationObject),
        {{"activewindow", "object", offsetof(TestApplicationObject, activewindow)},
         {"activenonfloatingwindow", "object", offsetof(TestApplicationObject, activenonfloatingwindow)}});
    auto *app = static_cast<TestApplicationObject *>(object_alloc(c));
    app->activewindow = app->activenonfloatingwindow = nullptr;
    gensym("zov")->s_thing = &app->ob;
    return app;
}

void unbindApplicationStandIn(TestApplicationObject *app)
{
    if (!app)
        return;
    if (gensym("zov")->s_thing == &app->ob)
        gensym("zov")->s_thing = nullptr;
    object_free(app);
}

std::vector<std::string> &alertPrompts()
{
    static std::vector<std::string> prompts;
    return prompts;
}

std::vector<short> &alertAnswers()
{
    static std::vector<short> answers;
    return answers;
}

// Answers are used up from the front, and 3 is returned when none is left: with 1 and 2 queued,
// three alerts give 1, 2 and 3.
short scriptedAlert(t_object *, const char *prompt)
{
    alertPrompts().emplace_back(prompt);
    if (alertAnswers().empty())
        return 3;
    const short answer = alertAnswers().front();
    alertAnswers().erase(alertAnswers().begin());
    return answer;
}

void freeOwner(TestOwner *o)
{
    if (!o)
        return;
    // The window is freed while its owner still exists, as it may send the owner messages on its
    // way out.
    if (o->window)
        object_free(o->window);
    o->window = nullptr;
    object_free(o);
}

} // namespace zovtest
