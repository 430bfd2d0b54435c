/* The component of one box in one view: its bounds are the box rectangle for the view grown
   by 7 canvas units on every side, so that inlets, outlets and the selection outline fit
   outside the box. It bridges painting to the object's "paint" (through a drawing context
   that is the view's current one for the duration), paints the frame (border, inlets and
   outlets, presentation frame) and the state marks, hosts the box's text field and keeps the
   box's cached drawing layers. Text editing is boxedit.cpp's, input routing boxmouse.cpp's. */
#ifndef ZOV_VIEW_BOXCOMPONENT_H
#define ZOV_VIEW_BOXCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

#include "box/boxports.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/threads.h"
#include "toolkit/dragrecipient.h"
#include "view/selection.h"

namespace zov::view {

class PatcherComponent;
class TextfieldComponent;
class MyComponentMovementWatcher;

/* Holds a box's timer region while the main thread reads the box. A box freed on another
   thread is torn down inside that region and counts as going from the start, so a read that
   finds it going (false) must leave the box alone; its memory stays until the view has heard
   its "free". */
class BoxRead {
public:
    BoxRead(t_object *box, t_critical region);
    ~BoxRead();
    explicit operator bool() const { return live; }

private:
    t_critical region;
    bool live;
    JUCE_DECLARE_NON_COPYABLE(BoxRead)
};

class BoxComponent : public SelectableComponent, public toolkit::DragRecipient, public juce::TooltipClient {
public:
    static const juce::Identifier PROP_BOXCOMPONENT;
    static constexpr double kMargin = 7.0;
    /* The largest side, in pixels, of an image the component buffers itself in. */
    static constexpr int kMaxImageSide = 16384;

    BoxComponent(PatcherComponent *pc, t_object *box);
    ~BoxComponent() override;

    t_object *getObject() override { return box; }
    /* Drags over the box go to the box, told of the view; drops it refuses reach the canvas. */
    t_object *getDragReceiver() override { return box; }
    t_object *getDragReference() override;
    t_symbol *getType() override;
    bool canSelect() override { return !isEditing(); }
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) override;
    void resized() override;
    /* Buffered to an image when the box asks for it ("useimagebuffer"), up to zoom 4 and
       kMaxImageSide pixels a side. */
    void updateImageBuffer();

    virtual void paintFrame(t_jgraphics *g, t_jboxdrawparams *p);
    virtual bool doesDisplayPatcherView() const { return false; }
    /* A box showing a patcher view drops it here without deleting it: its view owns it. */
    virtual void forgetContainedComponent();

    /* Text editing (boxedit.cpp). An edit begins in a locked view, or in an unlocked one when
       the field's text is the box's own ("editwhenunlocked"); key, when given, started it. */
    bool isEditing() const;
    bool beginEdit(const juce::KeyPress *key = nullptr);
    /* enter false drops the edit without entering the text (the patcher is going). The box
       component may be gone on return: the entered text can make the box again. */
    void endEdit(bool enter = true);
    TextfieldComponent *getTextfield() const { return textfield; }
    /* count < 0 selects to the end of the text. */
    void setTextHighlightedRegion(int start, int count);
    void setTextCaretPosition(int index);
    /* Replaces the edited text, the caret after it. */
    void insertText(const char *text);
    /* The object's "keyfilter" may change the key or swallow it (false). */
    bool keyPressedFilter(juce::KeyPress &key);
    void textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar character, const juce::String &word);
    /* The box follows the edited text: the object's text, and the box's size for a field of
       the box's own text (fitted to it when "autofixwidth" asks). */
    void textfieldComponentNotifyTextChanged(const char *text);
    void textfieldComponentNotifyTextChangedFromMenuCommand();
    /* The edit commands on the edited text (canvasedit.cpp); nothing while not editing. */
    bool canCutOrCopyTextEditing() const;
    void menu_cut();
    void menu_copy();
    void menu_paste();
    void menu_clear();

    /* Pixels of the 7-unit margin at the view's zoom, halves up. */
    int getMarginForScreen() const;
    t_rect boxRect() const;

    void notify_rect() { updateComponentBounds(); }
    void notify_presentation_rect();
    void notify_canhilite(bool locked);
    void notify_locked(bool locked);
    void notify_presentation();
    void notify_textchanged();

    void invalidateFrame();
    void invalidateBGIfChanged(const t_jboxdrawparams &p);
    void invalidateFrameIfChanged(const t_jboxdrawparams &p);
    void repaintCanvasInset(double d);
    void setHilitedInletOutlet(int index, bool isOutlet);

    /* The toolkit component the object shows in its box, owned from now on (the previous one
       is deleted); null removes it. */
    void setContainedComponent(juce::Component *c);
    juce::Component *getContainedComponent() const { return containedComponent; }
    /* A progress bar over the box bound to *value, until stopProgress. */
    void startProgress(double *value);
    void stopProgress();
    juce::ProgressBar *getProgressBar() const { return progressBar; }
    void moved() override;

    /* Layers (boxlayer objects) by name; made on demand. */
    t_object *getLayer(t_symbol *name, bool create);
    long removeLayer(t_symbol *name);
    long invalidateLayer(t_symbol *name);
    void invalidateAllLayers();

    /* Events: offered to the canvas first, sent to the object when it answers yes
       (boxmouse.cpp). */
    bool hitTest(int x, int y) override;
    /* While on, every box answers a hit anywhere in its rectangle: the tooltip window looks
       for the box under the mouse without the boxes' own hit rules. */
    static void setSpecialHitTestMode(bool on);
    /* The box's hint, in a locked view only. */
    juce::String getTooltip() override;
    /* The tip stands centred under the box. */
    void setTooltipBounds(juce::Rectangle<int> &bounds) override;
    /* The object's own delay ("gethintdelay"); 0, the tooltip window's, when it has none. */
    int getDelayBeforeTipAppears() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(juce::Component::FocusChangeType cause) override;
    void focusOfChildComponentChanged(juce::Component::FocusChangeType cause) override;
    juce::MouseCursor getMouseCursor() override;
    /* The object's answer to a mouse message with the point in the box's canvas units. */
    long sendMouseMessage(const juce::MouseEvent &e, t_symbol *selector);
    /* Keys sent as "key" whose "keyup" is owed, each with the box it went to. */
    static void sendKeyUps(bool all);
    /* The inlet menu of this box for that inlet, run to its close (inletmenu.cpp); this
       component may be gone on return. */
    void showInletMenu(int inlet, int option);
    /* The box's annotation in the clue window (nothing for a box without one); cleared again
       when the pointer leaves. */
    void showAnnotation();
    void clearAnnotation();

    PatcherComponent *const patcherComponent;
    t_object *const box;
    /* The timer region the box's free holds, taken once while the box is surely alive. */
    const t_critical boxRegion;
    int hilitedInlet = -1, hilitedOutlet = -1;
    bool mouseOverBox = false;
    bool annotationShown = false;

protected:
    /* Forgets the contained component; removes it first when this component does not own it. */
    void releaseContainedComponent();
    /* Whether the contained component is this component's to delete. */
    bool ownsContained = true;

private:
    bool tracksHint() const;
    void watchMovementIfAsked();
    void stopWatchingMovement();
    void applyContainedInterception(bool locked);
    void placeHostedChildren();

    t_jbox *jbox() const { return reinterpret_cast<t_jbox *>(box); }
    t_jgraphics *makeContext(juce::Graphics &g, const juce::AffineTransform &t, const t_rect &r);
    void callPaintMethod(t_symbol *selector, t_jgraphics *jg, bool objectMethodFirst);
    void paintInlets(t_jgraphics *g, bool showAll, bool open, bool lockedIO, const zov::box::ConnectedPorts &ports);
    void paintOutlets(t_jgraphics *g, bool showAll, bool open, bool lockedIO, const zov::box::ConnectedPorts &ports);

    void handleFocusGained(juce::Component::FocusChangeType cause);
    void handleFocusLost();
    /* In an unlocked view: hands a press the object asked for to the contained component's
       child under it; false when there is none to take it. */
    bool pressContainedComponent(const juce::MouseEvent &e, bool inUse);
    /* The end of an unlocked interaction with the contained component. */
    void releaseMouseCapture();

    TextfieldComponent *textfield = nullptr;
    /* Children, deleted with the other children unless said otherwise. A contained view's
       canvas can go first (its patcher freed): the pointer then reads null. */
    juce::Component::SafePointer<juce::Component> containedComponent;
    bool containedInterceptsClicks = true, containedInterceptsChildClicks = true;
    /* The contained component's child that took a press in an unlocked view: it gets the
       gesture's drags and release, and the box stays in use until the focus leaves it. */
    juce::Component::SafePointer<juce::Component> mouseCaptureComponent;
    juce::ProgressBar *progressBar = nullptr;
    std::unique_ptr<MyComponentMovementWatcher> movementWatcher;
    bool mouseDownSent = false;
    bool focusNotified = false;
    juce::MouseCursor savedCursor;
    std::map<t_symbol *, t_object *> layers;
    t_jboxdrawparams lastBackgroundParams{};
    t_jboxdrawparams lastFrameParams{};
    juce::Path selectionPath;
    mutable t_rect lastBoxRect{};
    double selectionKey[3] = {-1, -1, -1};

    JUCE_DECLARE_NON_COPYABLE(BoxComponent)
};

} // namespace zov::view

#endif
