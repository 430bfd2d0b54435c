/*
 * Brings up the view layer and connects it to the layers below. start registers the classes and
 * paints, then fills in hooks by which lower layers ask about views. Box, text field and editing
 * hooks are fetched as a whole, changed in a few fields and stored back, so fields not named here
 * keep their values. Hooks that need a canvas look it up at each call and answer zero or false
 * without one. Headless skips the toolkit's start and the wiretap redraw hook; the other steps
 * still run.
 */
#include "view/viewstartup.h"

#include <cstring>

#include "box/boxseams.h"
#include "graphics/jmouse.h"
#include "editing/editingseams.h"
#include "graphics/viewcontext.h"
#include "messaging/wiretap.h"
#include "toolkit/textfield.h"
#include "view/boxcomponent.h"
#include "view/boxlayer.h"
#include "view/cordpaths.h"
#include "view/gestureinput.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patchlinecomponent.h"
#include "view/popup.h"
#include "view/viewtoolkit.h"
#include "view/watchpointwindow.h"
#include "zov/jfont.h"
#include "zov/jpopupmenu.h"
#include "zov/patcher.h"

namespace zov::view {

namespace {

/* A locked box's own menu, near the box: the system font at 10.5 points, in the colours the
   parameter palette falls back to. */
long showBoxContextMenu(t_jbox *box, t_object *view, long count, t_symbol **items, const char *checks)
{
    t_jpopupmenu *menu = jpopupmenu_create();
    // Item ids begin at 1, so 0 cannot be mistaken for a choice.
    if (!menu)
        return 0;
    t_jfont *font = jfont_create(systemfontname(), JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 10.5);
    if (font)
        jpopupmenu_setfont(menu, font);
    const t_jrgba text{0, 5 / 255.0, 20 / 255.0, 1}, background{232 / 255.0, 232 / 255.0, 232 / 255.0, 1},
        highlight{249 / 255.0, 210 / 255.0, 14 / 255.0, 1};
    jpopupmenu_setcolors(menu, text, background, text, highlight);
    // Separators use up an index too: "A", "---", "B" give ids 1 and 3, so the caller finds the
    // chosen entry at items[id - 1].
    for (long i = 0; i < count; ++i) {
        t_symbol *item = items[i];
        if (item && std::strcmp(item->s_name, "---") == 0)
            jpopupmenu_addseperator(menu);
        else
            jpopupmenu_additem(menu, static_cast<int>(i + 1), item ? item->s_name : "", nullptr, checks[i] ? 1 : 0, 0,
                               nullptr);
    }
    const long chosen = jpopupmenu_popup_nearbox(menu, reinterpret_cast<t_object *>(box), view, 0);
    jpopupmenu_destroy(menu);
    if (font)
        jfont_destroy(font);
    return chosen;
}

} // namespace

void start(bool headless)
{
    // The views are the toolkit's first users; headless, nothing may open the display.
    if (!headless)
        patcherview_initjuce();
    registerPatcherViewClass(headless);
    registerBoxLayerClass();
    addBoxPaints();
    addCordPaints();
    startWatchpointWindow();
    registerPopupHolderClass();

    box::BoxServices s = box::boxServices();
    s.viewIsVisible = [](t_object *view) -> long { return patcherview_isvisible(view); };
    s.isSelectedInView = [](t_jbox *b, t_object *view) -> long {
        PatcherComponent *c = canvasOf(view);
        // A locked canvas reports no box as selected, whatever its selection set holds.
        if (!c || c->getLocked())
            return 0;
        BoxComponent *bc = c->boxComponentFromBox(reinterpret_cast<t_object *>(b));
        return bc && bc->isSelected();
    };
    s.visibleCanvasRight = [](t_object *view) -> double {
        PatcherComponent *c = canvasOf(view);
        if (!c)
            return 0;
        const t_rect r = c->visibleCanvasRect();
        // The right edge in canvas units: a visible area starting at x 40 and 600 wide answers
        // 640.
        return r.x + r.width;
    };
    s.paintPortBox = &paintPortBox;
    s.setCursor = &jmouse_setcursor;
    s.contextMenu = &showBoxContextMenu;
    box::setBoxServices(s);

    toolkit::TextFieldSeams t = toolkit::textFieldSeams();
    t.viewLocked = [](t_object *view) -> long { return patcherview_get_locked(view); };
    toolkit::setTextFieldSeams(t);

    // The editing layer reads the mouse and Shift as the gestures do.
    editing::EditingSeams e = editing::editingSeams();
    e.shiftHeld = [] { return gestureModifiers().isShiftDown(); };
    e.mouseInCanvas = [](t_object *view, t_pt *where) {
        PatcherComponent *c = canvasOf(view);
        // On false the caller's point is left unwritten.
        if (!c || !where)
            return false;
        const juce::Point<int> p = gestureMousePosition();
        c->screenToCanvas(p.x, p.y, where->x, where->y);
        return true;
    };
    editing::setEditingSeams(e);

    graphics::setViewContextSeams({[](t_object *view) { return patcherview_get_jgraphics(view); }});
    // Redrawing reaches components and windows, so the hook is left out when there is no display.
    if (!headless)
        setWiretapRedraw(&redrawWatchpoints);
}

} // namespace zov::view
