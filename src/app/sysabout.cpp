/* The About window's object and patcher. The version line carries the program's own version
   (what "getversion" reports), not a fixed text. Its boxes are of classes this system does not
   define under their public names: the class serving each name is asked for
   (`zov::patcher::namedBoxClass`), else the window's own (app/aboutboxes) is made; a box whose
   class still cannot be made is left out rather than shown as a placeholder. */
#include "app/sysabout.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/aboutboxes.h"
#include "app/preferences.h"
#include "data/dictionary.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/namedboxclasses.h"
#include "patcher/patcher.h"

namespace {

struct t_sysabout {
    t_object ob;
    t_object *patcher;
    t_object *checker;
};

t_class *g_aboutClass = nullptr;
t_sysabout *g_aboutInstance = nullptr; /* main thread */

constexpr int kAboutWidth = 492, kAboutHeight = 444;

std::string aboutVersionText()
{
    return std::string(str_tr("Version")) + " " + zov::programVersion() + " (64-bit linux)";
}

/* The work area of the first display; a plain screen when there is no display. */
juce::Rectangle<int> aboutWorkArea()
{
    if (juce::MessageManager::getInstanceWithoutCreating())
        if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return d->userArea;
    return {0, 0, 1024, 768};
}

std::string aboutFont()
{
    t_symbol *font = preferences_getsystemfontname();
    return font && font->s_name[0] ? font->s_name : "Arial";
}

/* A box from its "@" text: of the class serving the public name, else of the window's own
   class (when it has one), else none. */
t_object *makeAboutBox(t_object *patcher, const char *cls, const std::string &text, const char *own = nullptr)
{
    t_symbol *made = zov::patcher::namedBoxClass(gensym(cls));
    if (!made && own) {
        zov::app::registerAboutBoxClasses();
        made = zov::patcher::namedBoxClass(gensym(own));
    }
    if (!made)
        return nullptr;
    return newobject_sprintf(patcher, "@zovclass %s %s", made->s_name, text.c_str());
}

/* A font name or a text as one symbol: set after the box is made, so that words in it are never
   read as box text ("@..." keys, quotes). */
void setAboutText(t_object *box, const char *attribute, const std::string &value)
{
    if (box)
        object_attr_setsym(box, gensym(attribute), gensym(value.c_str()));
}

void makeAboutBoxes(t_object *patcher)
{
    const std::string font = aboutFont();
    t_object *version =
        makeAboutBox(patcher, "comment",
                "@patching_rect 17 0 220 12 @fixwidth 1 @textcolor .8 .8 .8 1. @fontsize 11 @bgcolor 1. 1. 1. 0.",
                zov::app::kAboutComment);
    setAboutText(version, "text", aboutVersionText());
    setAboutText(version, "fontname", font);
    t_object *button = makeAboutBox(patcher, "textbutton",
                               "@patching_rect 240. 0. 227. 20. @varname about_tb @selectioncolor 0.55 0.55 0.55 1. "
                               "@bgcolor 0. 0. 0. 0. @textcolor 0.8 0.8 0.8 1. @color 0.96 0.82 .15 1. "
                               "@bgcolor 0. 0. 0. 0.",
                               zov::app::kAboutTextButton);
    setAboutText(button, "text", "Copy support information to clipboard");
    setAboutText(button, "fontname", font);
    t_object *message = makeAboutBox(patcher, "message", "@patching_rect 301. 239. 180. 32. @hidden 1 @varname about_mm",
                                     zov::app::kAboutMessage);
    setAboutText(message, "text", ";zov copysupportinfotoclipboard");
    if (button && message)
        object_method_parse(patcher, gensym("script"), "hidden connect about_tb 0 about_mm 0", nullptr);
    t_object *credits = makeAboutBox(patcher, "comment", "@patching_rect 24 364 464 60 @fontsize 11 @textcolor .8 .8 .8 1.",
                                     zov::app::kAboutComment);
    setAboutText(credits, "text", zov::app::aboutCredits());
    setAboutText(credits, "fontname", font);
    makeAboutBox(patcher, "svgcolor", "@patching_rect 0. 0. 492. 444. @filename aboutbox.svg @draggable 0 @freesize 1");
}

t_object *makeAboutPatcher(t_sysabout *x)
{
    const juce::Rectangle<int> area = aboutWorkArea();
    const double left = area.getX() + area.getWidth() / 2 - kAboutWidth / 2;
    const double top = area.getY() + area.getHeight() / 2 - kAboutHeight / 2;
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"",
                                         left, top, double(kAboutWidth), double(kAboutHeight));
    if (!d)
        return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    if (!patcher)
        return nullptr;
    jpatcher_set_locked(patcher, 1);
    jpatcher_set_title(patcher, gensym(str_tr("About Zov 7")));
    object_attr_setlong(patcher, gensym("noedit"), 1);
    for (const char *flags : {"flags nozoom", "flags nominimize", "flags nogrow", "exec"})
        object_method_parse(patcher, gensym("window"), flags, nullptr);
    if (object_attach_byptr_register(x, patcher, gensym("nobox")) != ZOV_ERR_NONE) {
        object_register(gensym("nobox"), symbol_unique(), patcher);
        object_attach_byptr(x, patcher);
    }
    makeAboutBoxes(patcher);
    return patcher;
}

t_zov_err sysaboutNotify(t_sysabout *x, t_symbol *, t_symbol *message, void *sender, void *)
{
    if (message == gensym("free") && sender && sender == x->patcher)
        x->patcher = nullptr;
    return ZOV_ERR_NONE;
}

t_atom_long sysaboutUpdateCommand(t_sysabout *x, t_symbol *name, t_atom_long *enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

void sysaboutFree(t_sysabout *x)
{
    if (x->checker)
        object_free(x->checker);
    if (t_object *patcher = x->patcher) {
        x->patcher = nullptr;
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
    if (g_aboutInstance == x)
        g_aboutInstance = nullptr;
}

void makeAboutClass()
{
    if (g_aboutClass)
        return;
    t_class *c = class_new("sysabout", nullptr, zov::asMethod(&sysaboutFree), sizeof(t_sysabout), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&sysaboutNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sysaboutUpdateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_aboutClass = c;
}

} // namespace

namespace zov::app {

t_object *aboutPatcher() { return g_aboutInstance ? g_aboutInstance->patcher : nullptr; }

const char *aboutCredits()
{
    return "Zov: boxes and cords for music, sound and pictures. Written by the Zov engineers, with the "
           "JUCE toolkit, FreeType, HarfBuzz, fontconfig, SQLite, libsndfile and zlib.";
}

} // namespace zov::app

extern "C" {

void sysabout_show(void)
{
    makeAboutClass();
    if (!g_aboutClass)
        return;
    if (!g_aboutInstance) {
        auto *x = static_cast<t_sysabout *>(object_alloc(g_aboutClass));
        if (!x)
            return;
        x->patcher = nullptr;
        x->checker = nullptr; // no update checker in this system
        g_aboutInstance = x;
    }
    t_sysabout *x = g_aboutInstance;
    if (!x->patcher)
        x->patcher = makeAboutPatcher(x);
    if (!x->patcher)
        return;
    object_method(x->patcher, gensym("vis"));
    if (t_object *view = jpatcher_get_firstview(x->patcher))
        object_attr_setobj(view, gensym("owner"), &x->ob);
}

void sysabout_getversion(t_symbol **text)
{
    if (text)
        *text = gensym(aboutVersionText().c_str());
}

void sysabout_getversionprefix(t_symbol **text)
{
    if (text)
        *text = gensym(str_tr("Version"));
}

} // extern "C"
