/* The class "jpatcher": its attributes, its messages and the registration of the patcher
   layer's classes.

   .json is registered as 'JSON' directly with the file-format registry while no application
   object exists to take the "fileformat" message. */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "object/atomformats.h"
#include "kernel/memory.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/registration.h"
#include "data/dataseams.h"
#include "files/fileformats.h"
#include "files/patcherload.h"
#include "box/boxzorder.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/patcher.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/standins.h"
#include "box/jbox.h"
#include "box/style.h"
#include "box/stylepatcher.h"

using zov::asMethod;
using namespace zov::patcher;

namespace {

enum : long { READONLY = 0x202, PRIVATE = 0x300, USER_CANNOT_SET = 0x200 };

using Getter = t_zov_err (*)(t_jpatcher *, void *, long *, t_atom **);
using Setter = t_zov_err (*)(t_jpatcher *, void *, long, t_atom *);

t_zov_err giveAtoms(long n, long *ac, t_atom **av) { return zov::attr::prepareResult(n, ac, av); }

t_zov_err giveObject(void *o, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setobj(*av, o);
    return ZOV_ERR_NONE;
}

t_zov_err giveLong(t_atom_long v, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setlong(*av, v);
    return ZOV_ERR_NONE;
}

t_zov_err giveSymbol(t_symbol *s, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setsym(*av, s ? s : names().empty);
    return ZOV_ERR_NONE;
}

t_zov_err giveDoubles(const double *v, long n, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(n, ac, av))
        return e;
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, v[i]);
    return ZOV_ERR_NONE;
}

void addAttr(t_class *c, const char *name, const char *type, long flags, Getter get, Setter set, long offset = -1)
{
    method g = get ? asMethod(get) : nullptr;
    method s = set ? asMethod(set) : nullptr;
    t_object *a = offset >= 0 ? attr_offset_new(name, gensym(type), flags, g, s, offset)
                              : attribute_new(name, gensym(type), flags, g, s);
    class_addattr(c, a);
}

void addField(t_class *c, const char *name, const char *type, long offset, long flags = 0, Setter set = nullptr)
{
    addAttr(c, name, type, flags, nullptr, set, offset);
}

void addArray(t_class *c, const char *name, long size, long offset, Setter set)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), size, 0, nullptr, set ? asMethod(set) : nullptr, 0,
                                           offset));
}

void invisible(t_class *c, const char *name) { class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1"); }

/* Getters */
t_zov_err getCount(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(linklist_getsize(x->boxes), ac, av); }
t_zov_err getNumViews(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(linklist_getsize(x->views), ac, av); }
t_zov_err getFirstObject(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(linklist_getindex(x->boxes, 0), ac, av); }
t_zov_err getLastObject(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    void *last = nullptr;
    linklist_last(x->boxes, &last);
    return giveObject(last, ac, av);
}
t_zov_err getFirstLine(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(linklist_getindex(x->lines, 0), ac, av); }
t_zov_err getFirstView(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(linklist_getindex(x->views, 0), ac, av); }
t_zov_err getFilename(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    const bool none = !x->filename || x->filename == names().empty;
    return giveSymbol(none ? x->title : x->filename, ac, av);
}
t_zov_err getFilepath(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getfilepath(x), ac, av); }
t_zov_err getPathname(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getpathname(x), ac, av); }
t_zov_err getFiletype(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getfiletype(x), ac, av); }
t_zov_err getNoedit(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    return giveLong(x->noedit || (x->abstraction && !x->editedabstraction), ac, av);
}
t_zov_err getDirty(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(jpatcher_getdirty(x), ac, av); }
t_zov_err getRect(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveDoubles(&x->defrect.x, 4, ac, av); }
t_zov_err getParent(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(jpatcher_getparentpatcher(x), ac, av); }
t_zov_err getTop(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(jpatcher_get_toppatcher(x), ac, av); }
t_zov_err getZovclass(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(object_classname(x), ac, av); }
t_zov_err getParentclass(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    t_object *parent = jpatcher_getparentpatcher(x);
    return giveSymbol(parent ? object_classname(parent) : nullptr, ac, av);
}
t_zov_err getPresentation(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(x->presentation, ac, av); }

/* Setters: 0, or -1 when an argument is missing. */
bool missing(long ac, t_atom *av, long needed = 1) { return !av || ac < needed; }

t_zov_err setPresentation(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->presentation = atom_getlong(av) != 0;
    return ZOV_ERR_NONE;
}

t_zov_err setOpenInPresentation(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->openinpresentation = static_cast<char>(atom_getlong(av));
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

t_zov_err setTitle(t_jpatcher *x, void *, long ac, t_atom *av)
{
    char *text = nullptr;
    long size = 0;
    if (ac > 0 && av && atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS) == ZOV_ERR_NONE && text) {
        if (std::strlen(text) > 511)
            text[511] = 0;
        x->title = gensym(text);
    } else {
        x->title = names().empty;
    }
    sysmem_freeptr(text);
    jpatcher_patchernotify(x, names().title);
    return ZOV_ERR_NONE;
}

t_zov_err setFilename(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->filename = atom_getsym(av);
    return ZOV_ERR_NONE;
}

long noEditStep(t_jpatcher *x, void *) { return x->noedit = 1, 0; }
long allowEditStep(t_jpatcher *x, void *) { return x->noedit = 0, 0; }

/* The no-edit flag holds for a whole tree: each subpatcher is set too. */
void setNoEditTree(t_jpatcher *x, bool on)
{
    long ignored = 0;
    jpatcher_traverse(x, zov::asMethod(on ? &noEditStep : &allowEditStep), nullptr, &ignored);
}

t_zov_err setNoedit(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    if (atom_getlong(av))
        setNoEditTree(x, true);
    return ZOV_ERR_NONE;
}

t_zov_err setDirty(t_jpatcher *, void *, long, t_atom *) { return ZOV_ERR_NONE; }

t_zov_err setBglocked(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->bglocked = atom_getlong(av) != 0;
    jpatcher_patchernotify(x, gensym("bglocked"));
    return ZOV_ERR_NONE;
}

void storeDoubles(double *field, long count, t_atom *av)
{
    for (long i = 0; i < count; ++i)
        field[i] = atom_getfloat(av + i);
}

t_zov_err setRect(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 4))
        return ZOV_ERR_GENERIC;
    storeDoubles(&x->defrect.x, 4, av);
    return ZOV_ERR_NONE;
}

t_zov_err setDefrect(t_jpatcher *x, void *, long ac, t_atom *av) { return setRect(x, nullptr, ac, av); }

t_zov_err setOpenrect(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 4))
        return ZOV_ERR_GENERIC;
    storeDoubles(&x->openrect.x, 4, av);
    if (x->devicewidth != 0)
        x->openrect.width = x->devicewidth;
    if (x->deviceheight != 0)
        x->openrect.height = x->deviceheight;
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

t_zov_err setDevicewidth(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->devicewidth = atom_getfloat(av);
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

/* Colours: missing components are red, green, blue 0 and alpha 1. */
void storeColour(t_jrgba *c, long ac, t_atom *av) { atomstojrgba(ac, av, c); }

t_zov_err setLockedBg(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    storeColour(&x->locked_bgcolor, ac, av);
    jpatcher_patchernotify(x, gensym("locked_bgcolor"));
    object_notify(x, gensym("locked_bgcolor"), &x->locked_bgcolor);
    return ZOV_ERR_NONE;
}

t_zov_err setEditingBg(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 3))
        return ZOV_ERR_GENERIC;
    storeColour(&x->editing_bgcolor, ac, av);
    jpatcher_patchernotify(x, gensym("bgcolor"));
    return ZOV_ERR_NONE;
}

template <std::size_t Offset>
t_zov_err setCordColour(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    storeColour(reinterpret_cast<t_jrgba *>(reinterpret_cast<char *>(x) + Offset), ac, av);
    return ZOV_ERR_NONE;
}

template <std::size_t Offset>
t_zov_err setIoColour(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    storeColour(reinterpret_cast<t_jrgba *>(reinterpret_cast<char *>(x) + Offset), ac, av);
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

t_zov_err setGridsize(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    const double w = atom_getfloat(av);
    const double h = ac > 1 ? atom_getfloat(av + 1) : w;
    if (w == x->gridsize[0] && h == x->gridsize[1])
        return ZOV_ERR_NONE;
    if (w > 1.0)
        x->gridsize[0] = w;
    if (h > 1.0)
        x->gridsize[1] = h;
    jpatcher_patchernotify(x, gensym("snaptogrid"));
    return ZOV_ERR_NONE;
}

template <std::size_t Offset>
t_zov_err setScrollFlag(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    reinterpret_cast<char *>(x)[Offset] = atom_getlong(av) != 0;
    jpatcher_patchernotify(x, gensym(Offset == offsetof(t_jpatcher, enablehscroll) ? "enablehscroll" : "enablevscroll"));
    return ZOV_ERR_NONE;
}

template <std::size_t Offset>
t_zov_err setOnOff(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    reinterpret_cast<char *>(x)[Offset] = atom_getlong(av) != 0;
    return ZOV_ERR_NONE;
}

t_zov_err setBoxAnimateTime(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    const t_atom_long v = atom_getlong(av);
    x->boxanimatetime = static_cast<int32_t>(v < 0 ? 0 : v > 10000 ? 10000 : v);
    return ZOV_ERR_NONE;
}

t_zov_err setToolbarid(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    t_symbol *s = atom_getsym(av);
    if (s == x->toolbarid)
        return ZOV_ERR_NONE;
    x->toolbarid = s;
    // No toolbar definitions exist yet, so every toolbar counts as one without a status bar.
    if (x->statusbarvisible == 2)
        x->statusbarvisible = 0;
    jpatcher_patchernotify(x, gensym("toolbarid"));
    return ZOV_ERR_NONE;
}

t_zov_err getShowontab(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(x->hastabrecord ? x->showontab : 0, ac, av); }

t_zov_err setShowontab(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->showontab = atom_getlong(av) != 0;
    x->hastabrecord = 1;
    return ZOV_ERR_NONE;
}

template <std::size_t Offset>
t_zov_err setSnippetText(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    t_symbol *s = atom_getsym(av);
    *reinterpret_cast<t_symbol **>(reinterpret_cast<char *>(x) + Offset) = s;
    if (x->snippetinfo) {
        t_symbol *key = gensym(Offset == offsetof(t_jpatcher, description) ? "description" : "tags");
        dictionary_deleteentry(x->snippetinfo, key);
        dictionary_appendstring(x->snippetinfo, key, s->s_name);
    }
    return ZOV_ERR_NONE;
}

t_zov_err setWorkspacedisabled(t_jpatcher *x, void *, long ac, t_atom *av)
{
    x->workspacedisabled = ac > 0 && av && atom_getlong(av) != 0;
    return ZOV_ERR_NONE;
}

t_zov_err setGlobalname(t_jpatcher *x, void *, long ac, t_atom *av)
{
    return setGlobalName(x, ac > 0 && av ? atom_getsym(av) : nullptr);
}

/* Messages */
void allowEdit(t_jpatcher *x, t_symbol *please)
{
    if (please == gensym("please"))
        setNoEditTree(x, false);
}

void noEdit(t_jpatcher *x) { setNoEditTree(x, true); }

void patcherNotifyMessage(t_jpatcher *x, t_symbol *what) { jpatcher_patchernotify(x, what); }

#define FIELD(f) static_cast<long>(offsetof(t_jpatcher, f))

} // namespace

namespace zov::patcher {

void addPatcherAttributes(t_class *c)
{
    addField(c, "box", "object", FIELD(box), READONLY);
    addField(c, "locked", "char", FIELD(locked), USER_CANNOT_SET);
    addAttr(c, "presentation", "char", 0, &getPresentation, &setPresentation);
    addField(c, "openinpresentation", "char", FIELD(openinpresentation), 0, &setOpenInPresentation);
    addAttr(c, "count", "long", READONLY, &getCount, nullptr);
    addAttr(c, "numviews", "long", READONLY, &getNumViews, nullptr);
    addAttr(c, "firstobject", "object", READONLY, &getFirstObject, nullptr);
    addAttr(c, "lastobject", "object", READONLY, &getLastObject, nullptr);
    addAttr(c, "firstline", "object", READONLY, &getFirstLine, nullptr);
    addAttr(c, "firstview", "object", READONLY, &getFirstView, nullptr);
    addField(c, "title", "symbol", FIELD(title), 0, &setTitle);
    addField(c, "name", "symbol", FIELD(name), READONLY);
    addAttr(c, "filename", "symbol", 0, &getFilename, &setFilename);
    addField(c, "abstraction", "char", FIELD(abstraction));
    addField(c, "editedabstraction", "char", FIELD(editedabstraction));
    addAttr(c, "filepath", "symbol", READONLY, &getFilepath, nullptr);
    addField(c, "vol", "long", FIELD(vol), READONLY);
    addAttr(c, "pathname", "symbol", 0x302, &getPathname, nullptr);
    addField(c, "fileversion", "long", FIELD(fileversion));
    addAttr(c, "noedit", "char", 0, &getNoedit, &setNoedit);
    addField(c, "collective", "object", FIELD(collective), PRIVATE);
    addField(c, "cansave", "char", FIELD(cansave), READONLY);
    addAttr(c, "dirty", "char", USER_CANNOT_SET, &getDirty, &setDirty);
    addField(c, "bglocked", "char", FIELD(bglocked), 0, &setBglocked);
    addAttr(c, "rect", "float64", 0, &getRect, &setRect);
    addArray(c, "defrect", 4, FIELD(defrect), &setDefrect);
    addArray(c, "openrect", 4, FIELD(openrect), &setOpenrect);
    addField(c, "devicewidth", "float64", FIELD(devicewidth), 0, &setDevicewidth);
    addField(c, "deviceheight", "float64", FIELD(deviceheight), PRIVATE);
    addAttr(c, "parentpatcher", "object", READONLY, &getParent, nullptr);
    addAttr(c, "toppatcher", "object", READONLY, &getTop, nullptr);
    addAttr(c, "zovclass", "symbol", READONLY, &getZovclass, nullptr);
    addAttr(c, "parentclass", "symbol", READONLY, &getParentclass, nullptr);
    addField(c, "controller", "object", FIELD(controller), READONLY);
    addField(c, "classnamespace", "symbol", FIELD(classnamespace), PRIVATE);
    addAttr(c, "filetype", "symbol", READONLY, &getFiletype, nullptr);
    addArray(c, "locked_bgcolor", 4, FIELD(locked_bgcolor), &setLockedBg);
    addArray(c, "editing_bgcolor", 4, FIELD(editing_bgcolor), &setEditingBg);
    addArray(c, "default_plcolor", 4, FIELD(default_plcolor), &setCordColour<offsetof(t_jpatcher, default_plcolor)>);
    addArray(c, "default_sigplcolor", 4, FIELD(default_sigplcolor),
             &setCordColour<offsetof(t_jpatcher, default_sigplcolor)>);
    addArray(c, "default_matrixplcolor", 4, FIELD(default_matrixplcolor),
             &setCordColour<offsetof(t_jpatcher, default_matrixplcolor)>);
    addArray(c, "locked_iocolor", 4, FIELD(locked_iocolor), &setIoColour<offsetof(t_jpatcher, locked_iocolor)>);
    addArray(c, "unlocked_iocolor", 4, FIELD(unlocked_iocolor), &setIoColour<offsetof(t_jpatcher, unlocked_iocolor)>);
    addArray(c, "gridsize", 2, FIELD(gridsize), &setGridsize);
    addField(c, "gridonopen", "char", FIELD(gridonopen));
    addField(c, "gridsnaponopen", "char", FIELD(gridsnaponopen));
    addField(c, "objectsnaponopen", "char", FIELD(objectsnaponopen));
    addField(c, "defaultfocusbox", "symbol", FIELD(defaultfocusbox));
    addField(c, "enablehscroll", "char", FIELD(enablehscroll), 0, &setScrollFlag<offsetof(t_jpatcher, enablehscroll)>);
    addField(c, "enablevscroll", "char", FIELD(enablevscroll), 0, &setScrollFlag<offsetof(t_jpatcher, enablevscroll)>);
    addField(c, "boxanimatetime", "int32", FIELD(boxanimatetime), 0, &setBoxAnimateTime);
    addField(c, "fontname", "symbol", FIELD(fontname));
    addField(c, "fontface", "int32", FIELD(fontface));
    addField(c, "fontsize", "float64", FIELD(fontsize));
    addField(c, "statusbarvisible", "char", FIELD(statusbarvisible));
    addField(c, "toolbarvisible", "char", FIELD(toolbarvisible), 0, &setOnOff<offsetof(t_jpatcher, toolbarvisible)>);
    addField(c, "lefttoolbarpinned", "char", FIELD(pinned[0]));
    addField(c, "toptoolbarpinned", "char", FIELD(pinned[1]));
    addField(c, "righttoolbarpinned", "char", FIELD(pinned[2]));
    addField(c, "bottomtoolbarpinned", "char", FIELD(pinned[3]));
    addField(c, "toolbars_unpinned_last_save", "char", FIELD(toolbars_unpinned_last_save));
    addField(c, "tallnewobj", "char", FIELD(tallnewobj), 0, &setOnOff<offsetof(t_jpatcher, tallnewobj)>);
    addField(c, "subpatcher_template", "symbol", FIELD(subpatcher_template));
    addField(c, "toolbarid", "symbol", FIELD(toolbarid), 0, &setToolbarid);
    addField(c, "importing", "char", FIELD(importing));
    addField(c, "save_frozen_text", "char", FIELD(save_frozen_text));
    addField(c, "zoomfactor", "float64", FIELD(zoomfactor));
    addField(c, "inlettargetwidth", "float64", FIELD(inlettargetwidth));
    addField(c, "inletscaleratio", "float64", FIELD(inletscaleratio));
    addField(c, "inletinset", "float64", FIELD(inletinset));
    addAttr(c, "showontab", "symbol", 0, &getShowontab, &setShowontab);
    addField(c, "showrootpatcherontab", "char", FIELD(showrootpatcherontab));
    addField(c, "description", "symbol", FIELD(description), 0, &setSnippetText<offsetof(t_jpatcher, description)>);
    addField(c, "digest", "symbol", FIELD(digest));
    addField(c, "tags", "symbol", FIELD(tags), 0, &setSnippetText<offsetof(t_jpatcher, tags)>);
    addField(c, "saver", "object", FIELD(saver), PRIVATE);
    addField(c, "showcpuusage", "char", FIELD(showcpuusage));
    addField(c, "ishelpfile", "char", FIELD(ishelpfile));
    addField(c, "lockededit", "char", FIELD(lockededit));
    addField(c, "newviewdisabled", "char", FIELD(newviewdisabled));
    addField(c, "workspacedisabled", "char", FIELD(workspacedisabled), 0, &setWorkspacedisabled);
    addField(c, "globalpatchername", "symbol", FIELD(globalpatchername), 0, &setGlobalname);
    addField(c, "style", "symbol", FIELD(style));
    addField(c, "isolateaudio", "char", FIELD(isolateaudio));
    for (const char *hidden : {"box", "locked", "presentation", "count", "numviews", "firstobject", "lastobject",
                               "firstline", "firstview", "name", "vol", "pathname", "fileversion", "cansave", "dirty",
                               "rect", "defrect", "devicewidth", "deviceheight", "controller", "filetype",
                               "default_plcolor", "default_sigplcolor", "default_matrixplcolor", "locked_iocolor",
                               "unlocked_iocolor", "toolbarid", "importing", "save_frozen_text", "zoomfactor",
                               "inlettargetwidth", "inletscaleratio", "inletinset", "showrootpatcherontab",
                               "statusbarvisible", "saver", "showcpuusage", "ishelpfile", "lockededit",
                               "newviewdisabled", "style"})
        invisible(c, hidden);
}

void addPatcherMessages(t_class *c)
{
    class_addmethod(c, asMethod(&noEdit), "noedit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&allowEdit), "allowedit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_dirty), "dirty", 0);
    class_addmethod(c, asMethod(&jpatcher_clean), "clean", 0);
    class_addmethod(c, asMethod(&jpatcher_write), "write", 0);
    class_addmethod(c, asMethod(&jpatcher_writeas), "writeas", 0);
    class_addmethod(c, asMethod(&jpatcher_dispose), "dispose", 0);
    class_addmethod(c, asMethod(&jpatcher_getnextloadbang), "getnextloadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setnextloadbang), "setnextloadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setclassnamespace), "setclassnamespace", ATOM_SYMBOL, 0);
    class_addmethod(c, asMethod(&jpatcher_appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_savetohandle), "savetohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_saveuvradevicetohandle), "saveuvradevicetohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_buildtohandle), "buildtohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_gethub), "gethub", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_defineattributes), "defineattributes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_saveattributes), "saveattributes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_newobject), "newobject", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&patcherNotifyMessage), "patchernotify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_newpatchline), "newpatchline", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&jpatcher_connect), "connect", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_disconnect), "disconnect", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_remove), "remove", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_replace), "replace", ATOM_VARLIST, 0);
    zov::patcher::addMoveBoxesMessages(c);
    zov::box::addPatcherZOrderMessages(c);
    class_addmethod(c, asMethod(&jpatcher_deleteobj), "deleteobj", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_freelinesconnectedto), "freelinesconnectedto", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_imbed), "imbed", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jpatcher_setname_fromtext), "patcher", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_setname_fromtext), "p", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_loadbang), "loadbang", 0);
    class_addmethod(c, asMethod(&jpatcher_closebang), "closebang", 0);
    const struct {
        const char *name;
        method fn;
    } traversal[] = {
        {"iterate", asMethod(&jpatcher_iterate)},
        {"traverse", asMethod(&jpatcher_traverse)},
        {"traverseunique", asMethod(&jpatcher_traverseunique)},
        {"traverseclear", asMethod(&jpatcher_traverseclear)},
        {"getparent", asMethod(&jpatcher_getparent)},
        {"getvnewobj", asMethod(&jpatcher_getvnewobj)},
        {"getvnewobjparent", asMethod(&jpatcher_getvnewobjparent)},
        {"getfreed", asMethod(&jpatcher_getfreed)},
        {"getlocked", asMethod(&jpatcher_getlocked)},
        {"getcompiledflag", asMethod(&jpatcher_getcompiledflag)},
        {"setcompiledflag", asMethod(&jpatcher_setcompiledflag)},
        {"getdspchain", asMethod(&jpatcher_getdspchain)},
        {"setdspchain", asMethod(&jpatcher_setdspchain)},
        {"subpatcher", asMethod(&jpatcher_subpatcher)},
    };
    for (const auto &m : traversal)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
    for (const char *name : {"dirty", "clean", "write", "writeas", "dispose", "setclassnamespace", "newobject",
                             "newpatchline", "connect", "disconnect", "remove", "replace", "loadbang", "closebang"}) {
        t_atom one = zov::longAtom(1);
        if (t_object *mo = class_getmethod_object(c, gensym(name)))
            object_addattr(mo, attribute_new_atoms("undocumented", gensym("long"), 0, 1, &one));
    }
}

} // namespace zov::patcher

extern "C" {

void jpatcher_syms_init(void) { (void)names(); }

void jpatcher_registerfileformats(void)
{
    // The application object's "fileformat" message would end in this same registry entry;
    // it does not take that message yet, so the registry takes the suffix directly.
    fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym(""), gensym(""));
}

void jpatcher_api_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        jpatcher_syms_init();
        t_class *c = class_new("jpatcher", asMethod(&jpatcher_new), asMethod(&jpatcher_free), sizeof(t_jpatcher),
                               nullptr, ATOM_VARLIST, 0);
        if (!c)
            return;
        class_obexoffset_set(c, offsetof(t_jpatcher, obex));
        addPatcherAttributes(c);
        addPatcherMessages(c);
        style_initclass();
        jpatcher_class_style_init(c);
        class_register(names().nobox, c);
        registerStandInClasses();
        jbox_api_init();
        jpatchline_initclass();
        installCordSeams();
        jpatcher_registerfileformats();
        zov::data::DataSeams seams = zov::data::dataSeams();
        seams.dictionaryIsModern = [](struct dictionary *d) { return jpatcher_dictionary_modernui(d); };
        zov::data::setDataSeams(seams);
        zov::files::LoaderSeams loader = zov::files::loaderSeams();
        loader.loadbangPatcher = &loadbang_patcher;
        loader.clearLoadbangQueue = &loadbang_clearqueue;
        loader.dequeueLoadbangs = &loadbang_dequeue;
        zov::files::setLoaderSeams(loader);
        installBoxReleaseLock();
    });
}

} // extern "C"
