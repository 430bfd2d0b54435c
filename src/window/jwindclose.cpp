/* The close, close-all, save and save-as protocols of a window object with its owner.

   A close may free windows (the owner's "close" frees its patcher, its view and this window
   object): walks go over a snapshot and skip window objects that are gone, and nothing of a
   window object is read after its owner's "close". Step 4 (the owner's own file) comes before
   its dirty subpatcher windows; once the user has answered for that file, subpatchers written
   into the same file are not asked again (a "Save" there would write the file just declined).
   A save that cannot be written is told on the window before anything else happens: a save-as
   dialog coming up unexplained, during a quit above all, would leave the person guessing. */
#include <cstdio>
#include <cstring>
#include <string>

#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/filedialogs.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/recentfiles.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "window/jwindrecord.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"

namespace zov::window {

namespace {

constexpr uint32_t typeCode(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

bool empty(t_symbol *s) { return !s || !*s->s_name; }

t_symbol *ownerSymbol(t_object *owner, const char *name)
{
    return owner ? object_attr_getsym(owner, sym(name)) : nullptr;
}

bool answers(t_object *o, const char *message) { return o && zgetfn(o, sym(message)); }

t_atom_long ask(t_object *o, const char *message)
{
    return answers(o, message) ? reinterpret_cast<t_atom_long>(object_method(o, sym(message))) : 0;
}

/* The name the alert and the save-as dialog use: "filename", else "name", else "title". */
t_symbol *documentName(t_object *owner, bool titleToo)
{
    for (const char *attr : {"filename", "name"})
        if (t_symbol *s = ownerSymbol(owner, attr); !empty(s))
            return s;
    return titleToo ? ownerSymbol(owner, "title") : nullptr;
}

t_object *patcherOf(t_object *owner) { return owner ? object_attr_getobj(owner, sym("patcher")) : nullptr; }

bool underPatcher(t_object *p, t_object *top)
{
    for (int depth = 0; p && depth < 10000; ++depth, p = object_attr_getobj(p, sym("parentpatcher")))
        if (p == top)
            return true;
    return false;
}

/* Step 5: dirty windows of patchers inside this owner's patcher close first (asked). */
bool closeSubpatcherWindows(t_jwind *x, bool fileAnswered)
{
    t_object *top = patcherOf(x->owner);
    if (!top)
        return true;
    t_symbol *topFile = ownerSymbol(top, "savefilepath");
    for (t_object *w : liveWindowsFromTop()) {
        t_jwind *other = asWindow(w);
        if (!other || other == x || !other->owner || !object_attr_getchar(other->owner, sym("dirty")))
            continue;
        t_object *p = patcherOf(other->owner);
        if (!p || p == top || !underPatcher(p, top))
            continue;
        if (fileAnswered && ownerSymbol(p, "savefilepath") == topFile)
            continue;
        if (jwind_close(w) == -1)
            return false;
    }
    return true;
}

long saveTo(t_object *owner, const char *name, short folder, long flag)
{
    return reinterpret_cast<t_atom_long>(object_method(owner, sym("saveto"), const_cast<char *>(name),
                                                       reinterpret_cast<void *>(static_cast<t_atom_long>(folder)),
                                                       reinterpret_cast<void *>(static_cast<t_atom_long>(flag))));
}

/* Step 3 of save: a path that no longer resolves may name a file of the current project's
   plug-in folder. */
bool resolveInProject(const char *path, short *folder, char *name)
{
    t_object *project = event_getproject();
    if (!project || object_attr_getchar(project, sym("readonly")))
        return false;
    const short plugins = static_cast<short>(object_attr_getlong(project, sym("pluginvol")));
    if (!plugins)
        return false;
    std::snprintf(name, MAX_PATH_CHARS, "%s", path);
    return path_resolvefile(name, plugins, folder) == 0;
}

/* A box's text being typed is entered before a save, so that the file holds what the window
   shows. */
void enterTypedText(t_object *owner)
{
    if (answers(owner, "endeditbox"))
        typedmess(owner, sym("endeditbox"), 0, nullptr);
}

/* Marks a window being closed for the close's life; a window freed meanwhile is not touched. */
class Closing {
public:
    explicit Closing(t_object *w) : w_(w) { asWindow(w)->closing = 1; }
    ~Closing()
    {
        if (t_jwind *x = asWindow(w_))
            x->closing = 0;
    }
    Closing(const Closing &) = delete;
    Closing &operator=(const Closing &) = delete;

private:
    t_object *w_;
};

enum class SaveAsOutcome { saved, cancelled, failed };

/* One save-as dialog and its write. The name and folder chosen are left in name and folder,
   for telling the person when the write failed. */
SaveAsOutcome saveAsOnce(t_object *w, char *name, short &folder)
{
    t_object *owner = asWindow(w)->owner;
    enterTypedText(owner);
    uint32_t type = 0;
    long count = 0;
    uint32_t *types = nullptr;
    char ext[64] = "";
    object_method(owner, sym("getdeftype"), &type);
    object_method(owner, sym("gettypelist"), &count, &types);
    object_method(owner, sym("getdefext"), ext);
    ext[sizeof ext - 1] = 0;
    dialog_setkey(type == typeCode("azvd") ? typeCode("azvd") : typeCode("zsav"));
    *name = 0;
    folder = 0;
    t_symbol *path = ownerSymbol(owner, "filepath");
    if (!empty(path) && path_frompathname(path->s_name, &folder, name) == 0 && *name) {
        saveasdialog_pathset(folder, 0);
    } else {
        folder = 0;
        if (t_symbol *given = documentName(owner, false)) {
            char suffix[64] = "";
            fileformat_typesuffix(given->s_name, suffix, types, count);
            std::snprintf(name, MAX_PATH_CHARS, "%s%s", given->s_name, *suffix ? "" : ext);
        } else {
            std::snprintf(name, MAX_PATH_CHARS, "Untitled%s", ext);
        }
    }
    uint32_t chosen = type;
    SaveAsOutcome outcome = SaveAsOutcome::cancelled;
    if (saveasdialog_extended(name, &folder, &chosen, types, static_cast<short>(count)) == 0 && isWindowObject(w)) {
        outcome = saveTo(owner, name, folder, 0) == 0 ? SaveAsOutcome::saved : SaveAsOutcome::failed;
        if (outcome == SaveAsOutcome::saved)
            recent_add(name, folder, chosen);
    }
    if (types)
        sysmem_freeptr(types);
    return outcome;
}

/* A save that could not be written (a folder not writable, a full disk) is told on the window:
   true when the person asks to save elsewhere. Either way nothing is lost: a cancel leaves the
   window open with its changes, and stops a close, and so the quit that asked for it. */
bool saveElsewhereAfterFailedWrite(t_object *w, const char *name, short folder)
{
    t_symbol *document = documentName(asWindow(w)->owner, true);
    const std::string tried = zov::files::entryPath(folder, name).value_or(name);
    char message[1024], explanation[MAX_PATH_CHARS + 256];
    std::snprintf(message, sizeof message, str_tr("\"%s\" could not be saved."),
                  document && *document->s_name ? document->s_name : name);
    std::snprintf(explanation, sizeof explanation,
                  str_tr("Writing \"%s\" failed. Save it elsewhere, or cancel to keep the window open with its "
                         "changes."),
                  tried.c_str());
    return saveFailedAlert(w, message, explanation) == 1 && isWindowObject(w);
}

} // namespace

} // namespace zov::window

using namespace zov::window;

extern "C" {

long jwind_close(t_object *w)
{
    t_jwind *x = asWindow(w);
    if (!x)
        return -1;
    if (x->window && x->window->isCurrentlyBlockedByAnotherModalComponent()) {
        if (juce::Component *modal = juce::Component::getCurrentlyModalComponent())
            modal->inputAttemptWhenModal();
        return -1;
    }
    // A close (or anything else) arriving while the save alert or the save dialog of this
    // close waits: the first close goes on, and may free the window under the second.
    if (x->closing)
        return -1;
    t_object *owner = x->owner;
    if (ask(owner, "refcountoverride") == 0 && x->refcount != 0) {
        if (!x->window)
            return 0;
        if (answers(owner, "hidewindow"))
            object_method(owner, sym("hidewindow"));
        else
            x->window->makeInvisible(0);
        return 0;
    }
    if (ask(owner, "forbidclose"))
        return -1;
    bool askSubpatchers = true;
    bool fileAnswered = false;
    Closing closing(w);
    if (owner && object_attr_getchar(owner, sym("dirty"))) {
        t_symbol *name = documentName(owner, true);
        if (x->window)
            x->window->raise();
        char prompt[1024];
        std::snprintf(prompt, sizeof prompt, str_tr("Save changes to %s before closing?"),
                      name ? name->s_name : "");
        short result = 0;
        bool alert = true;
        if (answers(owner, "okclose")) {
            object_method(owner, sym("okclose"), prompt, &result);
            if (result == 4)
                return -1;
            if (result == 3 || result == 2) {
                if (result == 2)
                    object_attr_setchar(owner, sym("dirty"), 0);
                askSubpatchers = false;
                alert = false;
            }
        }
        if (alert) {
            const short answer = saveAlert(w, prompt);
            if (!isWindowObject(w)) // gone with its owner while the alert waited
                return 0;
            if (answer == 3 || (answer != 1 && answer != 2))
                return -1;
            if (answer == 2)
                object_attr_setchar(owner, sym("dirty"), 0);
            else if (jwind_save(w) != 0)
                return -1;
            if (!isWindowObject(w))
                return 0;
            fileAnswered = true;
        }
    }
    if (askSubpatchers && !closeSubpatcherWindows(x, fileAnswered))
        return -1;
    if (owner)
        object_method(owner, sym("close"));
    return 0;
}

long jwind_closeall(void)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (t_object *w : liveWindowsFromTop()) {
            ZovTopLevelWindow *t = topLevelOf(w);
            if (!t || (pass == 0 && !t->closeButton))
                continue;
            if (jwind_close(w) != 0)
                return -1;
        }
    }
    return 0;
}

long jwind_save(t_object *w)
{
    t_jwind *x = asWindow(w);
    t_object *owner = x ? x->owner : nullptr;
    if (!owner)
        return -1;
    enterTypedText(owner);
    if (answers(owner, "rawsave")) {
        t_atom_long done = 0;
        const t_atom_long result = reinterpret_cast<t_atom_long>(object_method(owner, sym("rawsave"), &done));
        if (done)
            return static_cast<long>(result);
    }
    long flag = 0;
    t_symbol *path = ownerSymbol(owner, "filepath");
    if (empty(path)) {
        path = ownerSymbol(owner, "savefilepath");
        flag = 1;
    }
    if (empty(path))
        return jwind_saveas(w);
    short folder = 0;
    char name[MAX_PATH_CHARS] = "";
    if (path_frompathname(path->s_name, &folder, name) != 0 && !resolveInProject(path->s_name, &folder, name))
        return jwind_saveas(w);
    if (!*name)
        return jwind_saveas(w);
    if (saveTo(owner, name, folder, flag) == 0)
        return 0;
    return isWindowObject(w) && saveElsewhereAfterFailedWrite(w, name, folder) ? jwind_saveas(w) : -1;
}

/* As often as a write fails and the person asks to save elsewhere. */
long jwind_saveas(t_object *w)
{
    t_jwind *x = asWindow(w);
    if (!x || !x->owner)
        return -1;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    for (;;) {
        switch (saveAsOnce(w, name, folder)) {
        case SaveAsOutcome::saved:
            return 0;
        case SaveAsOutcome::cancelled:
            return -1;
        case SaveAsOutcome::failed:
            break;
        }
        if (!isWindowObject(w) || !saveElsewhereAfterFailedWrite(w, name, folder))
            return -1;
    }
}

} // extern "C"
