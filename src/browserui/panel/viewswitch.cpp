/* The two-view switch of the popups and panels, and the small box helpers their builders share. */
#include "browserui/panel/viewswitch.h"

#include <string>

#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "zov/jgraphics.h"
#include "zov/patcher.h"
#include "zov/translationlookup.h"

namespace zov::browserui {

// A name the table lacks leaves c as it was set, so the caller always gets a usable opaque colour.
// The second colour is only there because the lookup fills two, and it is dropped.
t_jrgba interfaceColour(const char *name)
{
    t_jrgba c{0, 0, 0, 1}, off{};
    jcolor_getcolor(gensym(name), &c, &off);
    return c;
}

void sendLong(t_object *box, const char *message, long value)
{
    if (!box)
        return;
    t_atom a;
    atom_setlong(&a, value);
    object_method_typed(box, gensym(message), 1, &a, nullptr);
}

// A null symbol or an empty name falls back to Arial. The pointer may lead into the buffer
// mayquote reuses, so copy the text before quoting anything else on the same thread.
const char *quotedSystemFont()
{
    t_symbol *font = systemfontsym();
    return mayquote(font && *font->s_name ? font->s_name : "Arial");
}

// The listener is an object pointer, which the creation text cannot carry, so it is set as an
// attribute once the box exists. Returns null when the box could not be made.
t_object *clickScreenBox(t_object *patcher, t_object *listener)
{
    t_object *box = newobject_sprintf(patcher, "@zovclass clickscreen @patching_rect -100 -100 1 1");
    if (box)
        object_attr_setobj(box, gensym("listener"), listener);
    return box;
}

namespace {

/* An icon drawn dark, or in "parchment" while on ("int" 1). */
t_object *iconBox(t_object *patcher, const char *file)
{
    t_object *box = newobject_sprintf(patcher,
                                      "@zovclass svgcolor @patching_rect -100 -100 1 1 @filename %s @draggable 0 "
                                      "@togglemode 1",
                                      file);
    if (!box)
        return nullptr;
    const t_jrgba p = interfaceColour("parchment");
    // Each list holds two RGBA colours end to end: opaque black first, then the colour to go with
    // it, parchment for the on list and white for the off list.
    t_atom on[8], off[8];
    const float onValues[8] = {0, 0, 0, 1, static_cast<float>(p.red), static_cast<float>(p.green),
                               static_cast<float>(p.blue), static_cast<float>(p.alpha)};
    const float offValues[8] = {0, 0, 0, 1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        atom_setfloat(on + i, onValues[i]);
        atom_setfloat(off + i, offValues[i]);
    }
    object_attr_setvalueof(box, gensym("remap_on"), 8, on);
    object_attr_setvalueof(box, gensym("remap_off"), 8, off);
    return box;
}

t_object *labelBox(t_object *patcher, const char *text)
{
    // Quoting answers one buffer a thread: the font's quoted name is copied before the text is quoted.
    const std::string font = quotedSystemFont();
    return newobject_sprintf(patcher,
                             "@zovclass %s @patching_rect -100 -100 1 1 @fontsize 11 @fontname %s @text %s "
                             "@textcolor 1 1 1 1",
                             browserBoxClass("comment"), font.c_str(), mayquote(text));
}

} // namespace

// A box that could not be made leaves its slot null. The other functions here rely on index 0 and
// 1 meaning the same half in all three arrays.
ViewSwitch makeViewSwitch(t_object *patcher, t_object *listener, const char *leftText, const char *rightText,
                          const char *leftIcon, const char *rightIcon)
{
    ViewSwitch s;
    for (int i = 0; i < 2; ++i)
        s.screen[i] = clickScreenBox(patcher, listener);
    s.label[0] = labelBox(patcher, leftText);
    s.label[1] = labelBox(patcher, rightText);
    s.icon[0] = iconBox(patcher, leftIcon);
    s.icon[1] = iconBox(patcher, rightIcon);
    return s;
}

void placeViewSwitch(const ViewSwitch &s, double labelY, double iconY, double screenY, double screenHeight)
{
    for (int i = 0; i < 2; ++i) {
        // The right half starts at x = 120, so its label lands at 142 and its icon at 127, while
        // the left half has them at 22 and 7.
        const double x = 120.0 * i;
        placeBox(s.label[i], {x + 22, labelY, 98, 24});
        placeBox(s.icon[i], {x + 7, iconY, 12, 12});
        placeBox(s.screen[i], {x, screenY, 120, screenHeight});
    }
}

// Both halves are set on each call, so no earlier choice has to be remembered. A value other than
// 0 or 1 leaves neither half chosen.
void showViewChoice(const ViewSwitch &s, int chosen)
{
    const t_jrgba white{1, 1, 1, 1}, parchment = interfaceColour("parchment");
    for (int i = 0; i < 2; ++i) {
        sendLong(s.icon[i], "int", i == chosen ? 1 : 0);
        if (s.label[i])
            object_attr_setjrgba(s.label[i], gensym("textcolor"), i == chosen ? &parchment : &white);
    }
}

int viewSwitchHalf(const ViewSwitch &s, t_object *screen)
{
    // A null screen is refused first, since it would otherwise match a half whose click screen was
    // never made.
    for (int i = 0; i < 2; ++i)
        if (screen && screen == s.screen[i])
            return i;
    return -1;
}

} // namespace zov::browserui
