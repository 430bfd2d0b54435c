#include "app/keyequivalents.h"

#include <cwctype>

#include "app/quit.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "time/deferred.h"
#include "window/windowseams.h"

namespace zov::app {

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

t_object *receiverFor(const t_jcommand *c, t_object *w)
{
    if (!c->c_target)
        return nullptr;
    if (c->c_target == sym("window") && w)
        return w;
    if (c->c_target == sym("owner") && w) {
        auto *assoc = static_cast<t_object *>(object_method(w, sym("getassoc")));
        // A view shown for an owner (the console) leaves the owner's commands to it.
        t_object *viewOwner = assoc ? object_attr_getobj(assoc, sym("owner")) : nullptr;
        if (viewOwner && zgetfn(viewOwner, c->c_name))
            return viewOwner;
        return assoc;
    }
    return static_cast<t_object *>(c->c_target->s_thing);
}

bool enabled(t_object *receiver, t_symbol *name)
{
    if (!zgetfn(receiver, sym("updatecommand")))
        return true;
    t_atom_long word = 0;
    return reinterpret_cast<t_atom_long>(object_method(receiver, sym("updatecommand"), name, &word)) != 0;
}

/* A plain command: the name with the item id (0 from a key); a declared command runs through
   its command function, methods that take no atoms are called directly. */
void send(t_object *receiver, t_symbol *name)
{
    t_atom id;
    atom_setlong(&id, 0);
    method command = nullptr;
    if (object_getcommand(receiver, name, &command) == ZOV_ERR_NONE && command) {
        t_atom result;
        atom_setlong(&result, 0);
        object_handlecommand(receiver, name, 1, &id, &result);
        return;
    }
    t_messlist *m = object_mess(receiver, name);
    if (m && m->m_type[0] == ATOM_NOTCALLABLE) {
        object_method(receiver, name);
        return;
    }
    typedmess(receiver, name, 1, &id);
}

short alertOnWindow(t_object *w, const char *prompt) { return wind_advise(w, "%s", prompt); }

void quitLater() { wind_quit(); }

void lastWindowClosed()
{
    if (!quitInProgress() && !quitDecided())
        defer_low(nullptr, zov::asMethod(&quitLater), nullptr, 0, nullptr);
}

} // namespace

bool shortcutMatches(const t_jshortcut &s, const juce::KeyPress &key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const bool shift = (s.modifiers & JSHORTCUT_SHIFT) != 0;
    const bool option = (s.modifiers & JSHORTCUT_OPTION) != 0;
    if ((s.modifiers & JSHORTCUT_CONTROL) || mods.isShiftDown() != shift || mods.isAltDown() != option)
        return false;
    if (s.kind == JSHORTCUT_FUNCTIONKEY)
        return s.fkey >= 1 && s.fkey <= 35 && key.getKeyCode() == juce::KeyPress::F1Key + (s.fkey - 1) &&
               !mods.isCtrlDown();
    if (s.kind != JSHORTCUT_CHARACTER || !mods.isCtrlDown() || s.glyph || s.key <= 0)
        return false;
    const auto wanted = static_cast<wint_t>(std::towlower(static_cast<wint_t>(s.key)));
    return static_cast<wint_t>(std::towlower(static_cast<wint_t>(key.getKeyCode()))) == wanted ||
           static_cast<wint_t>(std::towlower(static_cast<wint_t>(key.getTextCharacter()))) == wanted;
}

bool runKeyEquivalent(t_object *w, const juce::KeyPress &key)
{
    for (t_symbol *name : commandNames()) {
        t_jcommand *c = jcommand_lookup(name);
        if (!c || !c->c_name || !shortcutMatches(c->c_shortcut, key))
            continue;
        t_object *receiver = receiverFor(c, w);
        // A receiver without the command is not told of it ("doesn't understand").
        if (receiver && zgetfn(receiver, c->c_name) && enabled(receiver, c->c_name))
            send(receiver, c->c_name);
        return true;
    }
    return false;
}

void installWindowSeams()
{
    zov::window::WindowSeams seams;
    seams.saveAlert = &alertOnWindow;
    seams.keyEquivalent = &runKeyEquivalent;
    seams.lastWindowClosed = &lastWindowClosed;
    zov::window::setWindowSeams(seams);
}

} // namespace zov::app
