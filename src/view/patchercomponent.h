/* The canvas of one patcher view: a viewport over a content component (background and grid),
   a 65536-pixel world inside it and six layers in the world, bottom to top: background, box,
   cord (below the box layer when locked, below the overlay layer when unlocked), overlay,
   patching overlay (outside presentation) and presentation overlay (in presentation). One box
   component per box lives in the box or background layer. Coordinates: canvas units are the
   patcher's doubles; world = N(zoom x canvas) + 32768, held by the zoom controller. The model
   keeps the canvas in step through the boxnotify_ and patchernotify_ operations. Message
   thread only. */
#ifndef ZOV_VIEW_PATCHERCOMPONENT_H
#define ZOV_VIEW_PATCHERCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kernel/threads.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "time/mainqueue.h"
#include "toolkit/dragrecipient.h"
#include "toolkit/zoomcontroller.h"
#include "view/boxedgeindex.h"
#include "view/mouselisteners.h"
#include "view/selection.h"

namespace zov::view {

class BoxComponent;
class BoxScalingComponent;
class PatchlineComponent;
class PatchlineHandleComponent;
class PatcherViewport;
class PatcherContentComponent;
class PatcherComponentListener;

/* A plain full-world component that holds boxes, cords or overlays. */
class PatcherLayerComponent : public juce::Component {
public:
    explicit PatcherLayerComponent(class PatcherComponent *canvas) : canvas(canvas)
    {
        setInterceptsMouseClicks(false, true);
    }
    PatcherComponent *const canvas;
};

class PatcherComponent : public juce::Component, public toolkit::DragRecipient {
public:
    PatcherComponent(t_object *patcher, t_object *view);
    ~PatcherComponent() override;

    /* Box component fade time in ms (0 while a no-fade snapshot renders). */
    static int s_boxfadetime;
    static constexpr int s_scrollanimatetime = 200;

    void initBoundsAndVisibility();
    void resized() override;
    /* A canvas no longer showing drops its cached images. */
    void visibilityChanged() override;
    void parentHierarchyChanged() override { visibilityChanged(); }
    /* Refuses the point while a holder around it drag-scrolls (`takesDragScroll`). */
    bool hitTest(int x, int y) override;
    /* Boxes that buffer themselves drop and remake their images; the viewport is buffered
       again unless the patcher is shown inside a subpatcher box. */
    void freeCachedImages();
    /* The boxes whose "hidden" is set, in component order, as a new array of object atoms
       (sysmem_freeptr); -1 with count 0 and no array when none is hidden. */
    t_zov_err getHiddenBoxes(long *count, t_atom **atoms);
    /* Sets "hidden" of every box this canvas shows: 1 for the objects of the atoms, else 0. */
    t_zov_err setHiddenBoxes(long n, t_atom *argv);
    void doUpdateBounds();
    void updateVisibilityOfContent(bool animate, bool updateBounds);
    /* Zoom snapping: strictly between 0.99 and 1.01 is 1.0; a change under 0.001 does nothing. */
    void ZoomTo(double zoom, bool atPoint = false, juce::Point<double> point = {});
    double getZoomFactor() const { return zoomController->getZoom(); }
    toolkit::ZoomController *getZoomController() const { return zoomController.get(); }
    PatcherViewport *getViewport() const { return viewport; }
    PatcherContentComponent *getContent() const { return content; }
    juce::Component *getWorld() const { return world; }
    bool getLocked() const;
    bool getPresentation() const;
    bool getUnlockedInteraction() const;

    void componentPositionToCanvas(juce::Component *c, int x, int y, double &cx, double &cy) const;
    void canvasToComponentPosition(juce::Component *c, double cx, double cy, int &x, int &y) const;
    void worldToCanvas(int wx, int wy, double &cx, double &cy) const;
    void screenToCanvas(int sx, int sy, double &cx, double &cy) const;
    void canvasToScreen(double cx, double cy, int &sx, int &sy) const;
    /* The canvas rectangle the viewport shows (its maximum visible size). */
    t_rect visibleCanvasRect() const;
    /* The canvas rectangle the content covers. */
    t_rect viewSpan() const;

    void scrollViewportTo(const t_pt *point, bool animate);
    void scrollViewportToShow(const t_rect *rect, bool animate);

    /* Lays a tinge over a canvas rectangle (tinge.cpp); the handle is a new safe pointer to it,
       which fadeTingeAndDelete releases after starting the fade. */
    void *tinge(t_rect *area, bool hilite, bool scrollToShow, bool animateScroll, bool persistent);
    static void fadeTingeAndDelete(void *handle);

    /* A picture of the content at the current zoom; selectedOnly hides this canvas's other
       components (never the boxes' "hidden", which the model would save). */
    juce::Image createPatcherSnapshot(const t_rect *rect, bool selectedOnly, bool noFade);

    BoxComponent *boxComponentFromBox(t_object *box) const;
    /* The timer region under which the box is read (BoxRead). */
    t_critical regionOfBox(t_object *box) const;
    const std::vector<BoxComponent *> &getBoxComponents() const { return boxComponents; }
    SelectedComponentSet &getSelectedBoxes() { return selectedBoxes; }
    t_zov_err getSelectedBoxes(long *count, t_atom **atoms, long before, long after);

    /* Model notifications. */
    void boxnotify(t_symbol *what, t_object *box);
    void boxnotify_newobject(t_object *box);
    void boxnotify_free(t_object *box);
    void boxnotify_zorder(t_object *box);
    void boxnotify_hidden(t_object *box);
    void boxnotify_presentation(t_object *box);
    void boxnotify_canhilite(t_object *box);
    void boxnotify_ignoreclick(t_object *box);
    void patchernotify_bgcolor();
    void patchernotify_bglocked();
    void patcherviewnotify_presentation();
    void patcherviewnotify_viewspan() { doUpdateBounds(); }
    void scheduleBoundsUpdate();

    /* Feedback the view asks for (patcherfeedback.cpp). The disable screen lies over the
       whole canvas and takes every click; one at most. */
    void setPatcherDisabled(bool disabled);
    juce::Component *getDisableScreen() const { return disableScreen.get(); }
    void setDragAndDropActive(int active);
    /* The object palette's target marker at a canvas point (overlays.cpp); one at most. The
       overlay layer deletes it with the canvas. */
    void showTarget(int x, int y);
    void hideTarget();
    juce::Component::SafePointer<juce::Component> paletteTarget;
    /* The patcher's background of the current mode: "locked_bgcolor" when locked, else
       "editing_bgcolor". */
    juce::Colour getCurrentBackgroundColour() const;
    /* What the viewport does not cover is light grey. */
    void paint(juce::Graphics &g) override;
    /* Badges on the boxes a moved box would be dropped into, or that would drop into it
       (overlays.cpp); finishing removes them all. */
    void updateDragoverFeedback(bool finishing);
    void addDragoverFeedbackBadge(BoxComponent *b, t_object *target);

    /* Drops (canvasdrop.cpp): the patcher takes them, told of the view; the drag image snaps to
       boxes and the grid of an unlocked view, showing alignment guides; a drop is handed on in
       canvas units. */
    t_object *getDragReceiver() override { return patcher; }
    t_object *getDragReference() override { return view; }
    void itemDragMove(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;
    bool itemGetDragImageOffset(const juce::String &description, juce::Component *source, int x, int y,
                                juce::Point<int> &offset);
    /* Snaps a point in this component's pixels, in place. */
    void snapDragPosition(const juce::String &description, juce::Component *source, int &x, int &y);
    BoxEdgeIndex &getSnapEdges() { return snapEdges; }
    void freeAlignmentGuides();
    /* Shows canvas point (-x, -y) at the top left even where nothing lies, and keeps the
       extent from shrinking back over it (the view's "minimumviewspan"). */
    void updateOffset(double x, double y);

    /* Text entry (patcheredit.cpp): the box whose text is edited. */
    BoxComponent *getCurrentEditBox() const;
    void setCurrentEditBox(BoxComponent *b);
    /* Empties the selection and asks the box's component to begin editing; text, when not
       null, replaces the box's text in the editor. */
    void beginEditBox(t_object *box, const char *text);
    /* Ends the edit of the edited box, if any; enter false drops it (the patcher is going). */
    void endTextEditing(bool enter = true);
    /* Whether a box's edit is open and has changed its text: a change of the patcher not yet
       entered (undo takes it, a close asks to save it). */
    bool hasTypingToEnter() const;
    /* The box a double click has just made and opened for typing, and the history's top serial
       number with it made: while that first edit is open, undo takes the box away with what
       was typed, so that no empty box is left half made. Another edit forgets it. */
    void setBoxMadeForTyping(BoxComponent *b, t_atom_long serial);
    /* Whether the edit open is that first one; serial: the step that made the box. */
    bool editingBoxMadeForTyping(t_atom_long &serial) const;
    /* Keyboard (canvaskeys.cpp): the content component has the focus and hands every key here;
       true when the key was used. */
    bool keyPressedFromContentComponent(const juce::KeyPress &key);
    bool keyStateChangedFromContentComponent(bool isKeyDown);
    /* Sends "key" or "keyup" (view, key code, modifiers, character); false without the method. */
    bool sendKeyMessageToObject(t_object *target, const juce::KeyPress &key, t_symbol *message);
    /* The focus goes to the content component, which hands keys to the canvas. */
    void grabCanvasFocus();
    void focusGained(juce::Component::FocusChangeType cause) override;
    /* Removes the selected boxes and cords, one undoable step. */
    void deleteSelection();
    /* Option with an arrow from one selected box or cord to its cords or boxes (canvaskeys.cpp). */
    bool walkCords(int keyCode);
    /* Command with an arrow (1 up, 2 down, 3 left, 4 right): selects the next box that way. */
    bool selectNextBox(long direction);
    /* The Help key: "help" to the view with one box selected, else "docintro" to the
       application object. */
    void askForHelp(int selectedCount);
    /* A key nothing else used: the application's key command for its character (either case)
       in patchers, run on the view at the mouse; false when none runs. */
    bool runKeyCommand(const juce::KeyPress &key);
    /* A double click on empty canvas: a new object box for typing at the (snapped) point
       (newobjectbox.cpp). */
    void showObjectPalette(const juce::MouseEvent &e);
    /* Cords (patchercords.cpp). */
    void linenotify(t_symbol *what, t_object *cord);
    void linenotify_newobject(t_object *cord);
    void linenotify_free(t_object *cord);
    void linenotify_hidden(t_object *cord);
    PatchlineComponent *lineComponentFromLine(t_object *cord) const;
    const std::vector<PatchlineComponent *> &getLineComponents() const { return lineComponents; }
    SelectedComponentSet &getSelectedLines() { return selectedLines; }
    /* As getHiddenBoxes, for cords. */
    t_zov_err getHiddenLines(long *count, t_atom **atoms);
    /* As setHiddenBoxes, for cords. */
    t_zov_err setHiddenLines(long n, t_atom *argv);
    /* The cord under a point of this component, searched from the top; part receives the
       segment. Null when none. */
    PatchlineComponent *getPatchLineAt(int x, int y, int *part = nullptr);
    /* Cord components follow the lock and presentation. */
    void updateLineVisibility();

    /* Selection (selection.cpp, handles.cpp). */
    t_zov_err setSelectedBoxes(long n, t_atom *argv) { return selectedBoxes.setSelectedObjects(n, argv); }
    t_zov_err setSelectedLines(long n, t_atom *argv) { return selectedLines.setSelectedObjects(n, argv); }
    void notifySelectionChanged(t_symbol *type);
    /* The colour of the selection: the first selected cord's, else the first selected box's,
       read from the attribute its "colorattrname" names ("color" when it names none); false
       when nothing selected has one (selectioncolour.cpp). */
    bool getColorOfSelection(t_jrgba *colour);
    /* Scrolls the selected boxes, with a margin of 20 units, into view (selection.cpp). */
    void scrollSelectedObjectsIntoView(bool animate);
    /* Turns the scaling overlay of the selected boxes on or off (boxscaling.cpp); the next
       selection change turns it off. */
    void menu_scale();
    /* Removes the scaling overlay, if any; the selected boxes get their sizing handles back. */
    void dropScalingOverlay();
    juce::Component::SafePointer<BoxScalingComponent> scalingComponent;
    /* The end grips of the selected cords, renewed through cordHandlesQelem. */
    void doUpdatePatchlineHandleComponents();
    void freePatchlineHandleComponents();
    void createPatchlineHandleComponent(PatchlineComponent *c);
    void releasePatchlineHandleComponentLine(PatchlineComponent *c);
    void setPatchlineHandleComponent(PatchlineHandleComponent *h);
    double duplicateOffset[4] = {0, 0, 0, 0};

    /* Edit commands (canvasedit.cpp). Each serves, in order: the box whose text is edited (its
       text), a locked view's focused box ("bcut", "bcopy", "bpaste", "bclear"), else the
       selection through the editing controller. */
    BoxComponent *getFocusedChildBoxComponent() const;
    void menu_cut();
    void menu_copy(bool compressed);
    /* atMouse: the pasted group's top-left goes to the last press. */
    void menu_paste(bool atMouse);
    void menu_clear();
    /* Duplicates the selection; a selection that is the last duplicate (moved or not) repeats
       the displacement between the last two generations. Nothing in a locked view. */
    void menu_dup();
    /* The whole text of the box being edited, else every box and cord (nothing when locked). */
    void menu_selectall();
    /* An Option-drag of a box duplicates the selection in place once it has gone 4 pixels
       (false before), in the gesture's transaction "dup"; the drag moves the copies. */
    bool duplicateForDrag(const juce::MouseEvent &e);
    long boxselectcount() const { return static_cast<long>(selectedBoxes.getNumSelected()); }
    long lineselectcount() const { return static_cast<long>(selectedLines.getNumSelected()); }

    /* Box mouse routing (patchermouse.cpp): each answers true when the box's object takes the
       event, false when the canvas keeps it. */
    using juce::Component::mouseDown;
    using juce::Component::mouseDrag;
    using juce::Component::mouseUp;
    using juce::Component::mouseMove;
    using juce::Component::mouseEnter;
    using juce::Component::mouseExit;
    using juce::Component::mouseDoubleClick;
    using juce::Component::mouseWheelMove;
    using juce::Component::focusGained;
    using juce::Component::keyPressed;
    bool focusGained(juce::Component::FocusChangeType cause, BoxComponent *b);
    bool keyPressed(const juce::KeyPress &key, BoxComponent *b);
    bool mouseEnter(const juce::MouseEvent &e, BoxComponent *b);
    bool mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *b);
    bool mouseWheelMove(const juce::MouseEvent &e, float dx, float dy, BoxComponent *b);
    bool mouseMove(const juce::MouseEvent &e, BoxComponent *b);
    bool mouseExit(const juce::MouseEvent &e, BoxComponent *b);
    bool mouseDown(const juce::MouseEvent &e, BoxComponent *b, int hit, long index, bool fromBox);
    bool mouseDrag(const juce::MouseEvent &e, BoxComponent *b);
    bool mouseUp(const juce::MouseEvent &e, BoxComponent *b);
    void updateMouseNearParameters(int code, juce::Component *c, long index);
    void setCurrentUseBox(BoxComponent *b);
    BoxComponent *getCurrentUseBox() const;
    void setUnlockedInteraction(bool on);
    /* The topmost cord within the hit square of the event's point; segment receives its part. */
    PatchlineComponent *getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment);
    /* The box is freed under a pressed mouse: the gesture ends as a release at the press. */
    void finishGestureOnFreedBox(BoxComponent *c);
    /* The pressed box went during the press: the gesture ends here ("enddrag"). */
    bool endAbandonedPress(juce::Component::SafePointer<PatcherComponent> &self);

    /* The canvas's five listeners (canvaslisteners.h), made with it; each hook is told from the
       last to the first, and each listener deletes itself when told the canvas is going. */
    std::vector<PatcherComponentListener *> listeners;
    void tellListeners(void (PatcherComponentListener::*hook)(PatcherComponent *));
    void tellListeners(void (PatcherComponentListener::*hook)(PatcherComponent *, bool), bool interactive);
    void tellListenersFreeingLine(juce::Component *cordComponent);
    /* The gap snapping keeps beside a neighbouring box (snapping.h), and the text colour of the
       help bubbles (opaque white). */
    static long s_boxsnapmargin;
    static juce::Colour getAssistanceTextColor();

    /* Objects watching this canvas with the mouse (mouselisteners.cpp); released first when
       the canvas goes. */
    std::vector<std::unique_ptr<PatcherviewMouseListener>> mouseListeners;

    /* Hit codes of the hover and gesture state. */
    enum HitCode : int { HIT_NOTHING = 0, HIT_BOX, HIT_INLET, HIT_OUTLET, HIT_RESIZE, HIT_LINE, HIT_LINE_LOCKED };
    juce::Component::SafePointer<juce::Component> mouseNearComponent;
    int mouseNearHitCode = HIT_NOTHING;
    long mouseNearIndex = 0;
    juce::Component::SafePointer<BoxComponent> mouseDownComponent;
    juce::Component::SafePointer<BoxComponent> pressedBox;  // the box of the press in progress
    int mouseDownHitCode = HIT_NOTHING, lastMouseDownHitCode = HIT_NOTHING;
    long mouseDownHitIndex = 0;
    juce::ModifierKeys mouseDownModifiers;
    juce::Point<int> mouseDownPoint, lastMousePoint;  // world pixels
    bool shiftAddedAtMouseDown = false, editOnMouseUp = false, lockedAtMouseDown = false, mouseIsDown = false;
    bool duplicatedByDrag = false, contextClickSeen = false, sizingBoxes = false, connectOnDragPending = false;

    /* ---- editing gestures ---- */
    /* The canvas's own mouse: presses off the boxes, the rubber band, cord clicks and segment
       drags, the opening rectangle's edges (canvasmouse.cpp). */
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *c, int segment);
    void handleDragPatchline(juce::Point<int> p);
    bool canSizeOpenRect(const juce::MouseEvent &e, bool &width, bool &height, bool &device);
    void addMousePositionToHistory(juce::Point<int> world);
    /* A gesture whose release never came (an alert or popup took the pointer) is ended before
       anything else: at the next press, and when the window loses the focus. */
    void endUnfinishedGesture();
    /* The end of every gesture the canvas keeps: moves and sizes end, the gesture's transaction
       closes (unless cords stay pending), the press is forgotten. */
    void endGestureState();
    void watchFocusForGestures();
    /* The patcher's editing controller, or null while the editing layer has not started (the
       patcher's stand-in takes no gestures' edits): every edit of a gesture goes through it. */
    t_object *controller() const;
    void pressWhilePending(const juce::MouseEvent &e, juce::Point<int> p);
    void pendingPressOnBox(const juce::MouseEvent &e, BoxComponent *b, juce::Point<int> world);
    bool endPress(juce::Point<int> world);
    void dragOpenRect(juce::Point<int> p);
    void dragRubberBand(const juce::MouseEvent &e, juce::Point<int> p);
    /* The rubber band (rubberband.cpp): r in world pixels, null for all. */
    void selectWithin(bool boxes, bool lines, const juce::Rectangle<int> *r, bool toggle);
    void repaintDragRect();
    void handleDragAutoScroll(const juce::MouseEvent &e);
    /* Moving and sizing boxes (boxdrag.cpp); (dx, dy) is the movement since the begin. */
    t_zov_err getCurrentBoxes(long *count, t_atom **argv);
    void beginSizeSelectedBoxes(bool interactive, int mode);
    void beginSizeBoxes(long n, t_atom *argv, bool interactive, int mode);
    void sizeBoxes(double dx, double dy);
    void endSizeBoxes();
    void beginMoveSelectedBoxes(bool interactive);
    void beginMoveBoxes(long n, t_atom *argv, const char *verb, bool interactive);
    void moveBoxes(double dx, double dy);
    void endMoveBoxes();
    void finishMoveOrSizeObjects();
    void getEffectiveSnapSettings(bool &toGrid, bool &toObjects);
    /* Connecting cords (connecting.cpp); points in world pixels. */
    t_object *startConnecting(t_object *box, long index, bool fromOutlet);
    t_zov_err insertPendingLineEndpoint(t_object *line, juce::Point<int> p);
    void updatePendingLinesEndpoint(juce::Point<int> p);
    void updateHighlightedInletOrOutlet(double x, double y);
    bool getMouseDragLine(juce::Line<float> &line) const;
    void finishPendingLine(const juce::MouseEvent &e);
    void abandonPendingLine(bool immediately);
    void handleDragConnection(const juce::MouseEvent &e);
    /* A pending cord freed by someone else leaves the gesture (patchercords.cpp). */
    void forgetPendingLine(t_object *cord);
    /* The cord deleter of a locked view that allows cord editing (handles.cpp). */
    void lockedLineEditMouseMove(const juce::MouseEvent &e);
    void makeDeleterDisappear(juce::Component *deleter, PatchlineComponent *c);

    std::vector<juce::Component::SafePointer<BoxComponent>> currentBoxes;
    int sizingMode = 9;
    bool firstMoveStep = false, transactionOpen = false, inCanvasDrag = false, gestureChangedSelection = false;
    bool cordAddedAtMouseDown = false, firstSegmentMove = false;
    bool sizingOpenWidth = false, sizingOpenHeight = false, sizingDeviceWidth = false;
    t_rect openRectAtMouseDown{};
    std::vector<juce::Point<float>> mouseHistory;  // canvas points, newest first
    juce::Component::SafePointer<PatchlineComponent> draggedCord, pressedLine;
    std::unique_ptr<juce::FocusChangeListener> gestureFocusWatcher;
    int draggedSegment = 0;
    std::vector<t_object *> pendingLines;
    std::unordered_map<t_object *, long> pendingIndex;  // a spread cord's port before the drag
    bool pendingFromOutlet = false, connectSegmented = false, connectAtMouseDown = true, keepConnecting = false;
    bool spreadPendingLines = false, moveCordEnds = false;
    t_object *handleBox = nullptr;
    long handleIndex = 0;
    double pendingSpacing = 0;
    std::unique_ptr<juce::Component> cordDeleter;
    /* The floating inspector button over a box, a child of overlayLayer (which deletes it with
       the canvas); Escape and freeInspectorButtonIfSafe remove it. */
    juce::Component::SafePointer<juce::Component> inspectorButton;
    void freeInspectorButtonIfSafe();
    /* After a move over a box: the button shows while the mouse is over the box's button zone
       (a box holding an object, or one that is a drag target), outside presentation, with no
       modifier and at most one box selected; anywhere else it goes. */
    void updateInspectorButton(const juce::MouseEvent &e, BoxComponent *b, int code);
    /* The object menu of the box, run to its close; the inspector button goes with it
       (circularmenu.cpp). The canvas may be gone on return. */
    void showCircleMenuFor(BoxComponent *b);

    /* The sizing handles' cursor for a handle behaviour. The canvas holds each one it made:
       the toolkit frees a standard cursor with its last user and loads it again from the
       cursor theme (files and an image sent to the X server) for the next, which a rubber
       band selecting and deselecting boxes at every step would pay per handle. */
    const juce::MouseCursor &sizingCursor(juce::MouseCursor::StandardCursorType type);
    std::map<juce::MouseCursor::StandardCursorType, juce::MouseCursor> sizingCursors;

    /* Layer surfaces made by the box components' layers of this canvas (tests read it). */
    long layerSurfacesMade = 0;

    t_object *const patcher;
    t_object *view;
    bool snapshotInProgress = false;
    bool boundsUpdateSuspended = false;
    bool movingBoxes = false;
    bool rubberBandActive = false;
    bool dragAndDropActive = false;
    juce::Rectangle<int> dragRect;
    juce::Component::SafePointer<BoxComponent> currentUseBox;
    bool hasPendingLines() const { return !pendingLines.empty(); }

private:
    std::unique_ptr<toolkit::ZoomController> zoomController;
    PatcherViewport *viewport = nullptr;
    PatcherContentComponent *content = nullptr;
    juce::Component *world = nullptr;

public:
    PatcherLayerComponent *backgroundLayer = nullptr;
    PatcherLayerComponent *boxLayer = nullptr;
    PatcherLayerComponent *cordLayer = nullptr;
    PatcherLayerComponent *overlayLayer = nullptr;
    PatcherLayerComponent *patchingOverlayLayer = nullptr;
    PatcherLayerComponent *presentationOverlayLayer = nullptr;

private:
    std::unordered_map<t_object *, BoxComponent *> boxComponentsByBox;
    std::vector<BoxComponent *> boxComponents;
    SelectedComponentSet selectedBoxes;
    // The edges a drag snaps to, taken once per drag while no box changes (canvasdrop.cpp).
    BoxEdgeIndex snapEdges;
    std::unordered_map<t_object *, PatchlineComponent *> lineComponentsByLine;
    std::vector<PatchlineComponent *> lineComponents;
    SelectedComponentSet selectedLines;
    t_qelem *boundsQelem = nullptr;
    std::unique_ptr<juce::Component> disableScreen;
    juce::Component::SafePointer<BoxComponent> currentEditBox;
    juce::Component::SafePointer<BoxComponent> boxMadeForTyping;
    t_atom_long boxMadeAtSerial = 0;
    t_qelem *cordHandlesQelem = nullptr;
    juce::Component::SafePointer<PatchlineHandleComponent> cordHandleComponent;

    void deleteLineComponents();

    void removeBoxComponent(BoxComponent *c);

    JUCE_DECLARE_NON_COPYABLE(PatcherComponent)
};

/* The objects as a new array of object atoms (sysmem_freeptr); -1 with count 0 and no array
   when there are none or no memory (patchercords.cpp). */
t_zov_err newObjectAtoms(const std::vector<t_object *> &objects, long *count, t_atom **atoms);
/* Sets the attribute "hidden" of each object: 1 for those among the atoms' objects, else 0
   (patchercords.cpp). */
void setHiddenAmong(const std::vector<t_object *> &objects, long n, t_atom *argv);

/* The patcher's editing controller, or null while the editing layer has not started (the
   patcher model's stand-in takes no edits) (newobjectbox.cpp). */
t_object *editingControllerOf(t_object *patcher);

/* Told after every selection change of any canvas (the colour panel follows the selection
   through it); null, the default, tells no one (selectioncolour.cpp). */
void setSelectionChangeListener(void (*listener)(PatcherComponent *canvas));
void tellSelectionChangeListener(PatcherComponent *canvas);

/* N(v): v + 1.5e-8 to the nearest integer (halves up), saturated at the int range. */
int nearestPixel(double v);

} // namespace zov::view

#endif
