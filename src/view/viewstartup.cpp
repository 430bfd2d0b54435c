#include "view/viewstartup.h"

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

namespace zov::view {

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
        return r.x + r.width;
    };
    s.paintPortBox = &paintPortBox;
    s.setCursor = &jmouse_setcursor;
    box::setBoxServices(s);

    toolkit::TextFieldSeams t = toolkit::textFieldSeams();
    t.viewLocked = [](t_object *view) -> long { return patcherview_get_locked(view); };
    toolkit::setTextFieldSeams(t);

    // The editing layer reads the mouse and Shift as the gestures do.
    editing::EditingSeams e = editing::editingSeams();
    e.shiftHeld = [] { return gestureModifiers().isShiftDown(); };
    e.mouseInCanvas = [](t_object *view, t_pt *where) {
        PatcherComponent *c = canvasOf(view);
        if (!c || !where)
            return false;
        const juce::Point<int> p = gestureMousePosition();
        c->screenToCanvas(p.x, p.y, where->x, where->y);
        return true;
    };
    editing::setEditingSeams(e);

    graphics::setViewContextSeams({[](t_object *view) { return patcherview_get_jgraphics(view); }});
    if (!headless)
        setWiretapRedraw(&redrawWatchpoints);
}

} // namespace zov::view
