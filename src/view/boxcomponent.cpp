/*
 * Draws one patcher box as a component: its background, the box's own painting, its frame with
 * inlets and outlets, and the selection and highlight marks over its children. Geometry comes from
 * boxRect() in canvas units, grown by kMargin on every side so that marks outside the box still
 * fall inside the component. Background and frame are cached as named layers in a map this
 * component owns, and the code that changes their look must invalidate them before the next paint.
 * Reads of the box during painting go through BoxRead, which holds the box's critical region and
 * tells whether the box is being freed.
 */
#include "view/boxcomponent.h"

#include <cmath>

#include "box/boxaccessors.h"
#include "kernel/dispatch.h"
#include "kernel/objectfree.h"
#include "kernel/threads.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/methodobject.h"
#include "object/objects.h"
#include "patcher/patchernotify.h"
#include "view/boxlayer.h"
#include "view/boxmovementwatcher.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"

namespace zov::view {

const juce::Identifier BoxComponent::PROP_BOXCOMPONENT("BoxComponent");

namespace {

// gensym gives the same pointer for the same text, so these symbols serve directly as keys of the
// layer map.
t_symbol *frameLayer() { return gensym("#framelayer"); }
t_symbol *bgLayer() { return gensym("#bglayer"); }

// Both colours start as the fallback, so the fallback is what comes back wherever the lookup
// writes nothing. With off set, the second (off) colour of the named pair is returned.
t_jrgba namedColour(const char *name, t_jrgba fallback, bool off = false)
{
    t_jrgba on = fallback, offc = fallback;
    jcolor_getcolor(gensym(name), &on, &offc);
    return off ? offc : on;
}

// Exact comparison is enough here, since it only detects whether a stored copy of a colour still
// equals the current one.
bool sameColour(const t_jrgba &a, const t_jrgba &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

/* An inlet or outlet mark: the full ellipse when open, else the half circle on the box side
   with its chord. */
void glyph(t_jgraphics *g, double x, double y, double w, double h, bool open, bool outlet)
{
    // Only the path is built; the caller sets the colour and fills. The arcs take their radius
    // from w alone, so w and h are expected to be equal, as in the calls here with 7 and 5.
    if (open) {
        jgraphics_ellipse(g, x, y, w, h);
        return;
    }
    if (outlet) {
        jgraphics_arc(g, x + w / 2, y + h / 2, w / 2, M_PI, 2 * M_PI);
        jgraphics_move_to(g, x, y);
        jgraphics_line_to(g, x + w, y);
    } else {
        jgraphics_arc(g, x + w / 2, y + h / 2, w / 2, 0, M_PI);
        jgraphics_move_to(g, x, y + 2.5);
        jgraphics_line_to(g, x + w, y + 2.5);
    }
}

void fillEllipse(t_jgraphics *g, double x, double y, double w, double h, const t_jrgba &c)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_ellipse(g, x, y, w, h);
    jgraphics_fill(g);
}

} // namespace

// The region is entered before the box is tested, so the answer is taken under the lock that stays
// held until the destructor. Painting holds one of these while boxRect() makes another on the same
// thread, so the region has to allow re-entry. A null region means no locking, only the test.
BoxRead::BoxRead(t_object *box, t_critical region) : region(region)
{
    if (region)
        critical_enter(region);
    live = !zov::patcher::objectIsGoing(box);
}

BoxRead::~BoxRead()
{
    if (region)
        critical_exit(region);
}

BoxComponent::BoxComponent(PatcherComponent *pc, t_object *box)
    : SelectableComponent(pc->getZoomController()), toolkit::DragRecipient(this), patcherComponent(pc), box(box),
      boxRegion(zov::timerCriticalOf(box))
{
    if (jbox()->b_opaque)
        setOpaque(true);
    updateImageBuffer();
    getProperties().set(PROP_SELECTED, false);
    getProperties().set(PROP_BOXCOMPONENT, true);
    // The text field exists before notify_locked() runs at the end, because that call also updates
    // the field's mouse interception.
    if (t_object *field = jbox_get_textfield(box)) {
        // Placed by resized(): the canvas places the box right after making it, and that first
        // placement gives the still empty component its size.
        textfield = new TextfieldComponent(this, field);
        addAndMakeVisible(textfield);
    }
    watchMovementIfAsked();
    notify_locked(pc->getLocked());
}

BoxComponent::~BoxComponent()
{
    stopWatchingMovement();
    // The layers belong to this component and are freed even when the box is already going; only
    // the call into the box below needs a live box.
    for (auto &entry : layers)
        object_free(entry.second);
    layers.clear();
    // A box that is going must not be called any more, so its freepatcherview method is skipped in
    // that case. Otherwise the region stays held during the call.
    BoxRead read(box, boxRegion);
    if (!read)
        return;
    if (t_object *view = patcherComponent->view)
        if (method m = zgetfn(box, gensym("freepatcherview")))
            m(box, view);
}

t_symbol *BoxComponent::getType() { return gensym("box"); }

// The rectangle for this view is used when the box is marked for presentation and there is a view;
// in the other cases it is the patching rectangle. Each successful read is remembered for the time
// when the box can no longer be asked.
t_rect BoxComponent::boxRect() const
{
    // A box that is going keeps the place it had until its component goes.
    BoxRead read(box, boxRegion);
    if (!read)
        return lastBoxRect;
    t_rect r{};
    if (jbox_get_presentation(box) && patcherComponent->view)
        jbox_get_rect_for_view(box, patcherComponent->view, &r);
    else
        jbox_get_patching_rect(box, &r);
    lastBoxRect = r;
    return r;
}

// With a margin m, a box at x 50 and 100 wide gives a component at 50 - m that is 100 + 2m wide.
// Painting has to undo this offset, which makeContext() does.
void BoxComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    const t_rect r = boxRect();
    x = r.x - kMargin, y = r.y - kMargin, w = r.width + 2 * kMargin, h = r.height + 2 * kMargin;
}

// Rounded to whole screen pixels, so the offset used in painting lands on the pixel grid at any
// zoom.
int BoxComponent::getMarginForScreen() const { return nearestPixel(kMargin * patcherComponent->getZoomFactor()); }

// Moves the origin past the margin, so that (0, 0) in the context is the box's top left corner and
// marks in the margin have negative coordinates. The caller owns the result and must destroy it.
t_jgraphics *BoxComponent::makeContext(juce::Graphics &g, const juce::AffineTransform &t, const t_rect &r)
{
    const int m = getMarginForScreen();
    return jgraphics_create_internal(g, t.translated(float(m), float(m)), r.width + 2 * kMargin, r.height + 2 * kMargin);
}

// With objectMethodFirst, a method object attached to this particular box wins over the method of
// its class. If neither exists nothing is drawn and the context is left untouched.
void BoxComponent::callPaintMethod(t_symbol *selector, t_jgraphics *jg, bool objectMethodFirst)
{
    method m = nullptr;
    if (objectMethodFirst)
        if (t_object *mo = object_getmethod_object(box, selector))
            m = method_object_getmethod(reinterpret_cast<t_method_object *>(mo));
    if (!m)
        m = zgetfn(box, selector);
    if (!m)
        return;
    jgraphics_save(jg);
    // Objects paint inside their box only (one pixel more, as the renderer rounds up).
    const t_rect r = boxRect();
    // Dividing by the zoom turns one screen pixel into canvas units: at zoom 2 the clip is 0.5
    // units wider and higher than the box.
    jgraphics_clip(jg, 0, 0, r.width + 1.0 / patcherComponent->getZoomFactor(),
                   r.height + 1.0 / patcherComponent->getZoomFactor());
    // The path is cleared before and after the call, so that neither side's unfinished path is
    // drawn by the other.
    jgraphics_new_path(jg);
    m(box, patcherComponent->view);
    jgraphics_new_path(jg);
    jgraphics_restore(jg);
}

void BoxComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_object *view = patcherComponent->view;
    // The region stays held through the whole paint, including the box's own paint method.
    BoxRead read(box, boxRegion);
    if (!view || !read)
        return;
    const t_rect r = boxRect();
    t_jboxdrawparams p{};
    jbox_getdrawparams(jbox(), view, &p);
    t_jgraphics *jg = makeContext(g, t, r);
    // The paint method receives only the box and the view, so it finds its context through the
    // view. It is set back to null before the context is destroyed; a return added in between
    // would leave the view with a stale pointer.
    patcherview_set_jgraphics(view, jg);
    if (jbox()->b_flag16 && p.d_boxfillcolor.alpha > 0) {
        // This must come before jbox_start_layer, which returns null while the layer is still
        // valid. Then the drawing is skipped and the cached picture is painted again.
        invalidateBGIfChanged(p);
        if (t_jgraphics *lg = jbox_start_layer(box, view, bgLayer(), r.width + 2 * kMargin, r.height + 2 * kMargin)) {
            ++patcherComponent->layerSurfacesMade;
            const double b = p.d_borderthickness;
            jgraphics_translate(lg, kMargin, kMargin);
            // Inset by half the border so the fill ends under the middle of the border line: with
            // a border of 2, a 100 × 20 box is filled from (1, 1) at 98 × 18.
            jgraphics_rectangle_rounded(lg, b / 2, b / 2, r.width - b, r.height - b, p.d_cornersize, p.d_cornersize);
            jgraphics_set_source_jrgba(lg, &p.d_boxfillcolor);
            jgraphics_fill(lg);
            jbox_end_layer(box, view, bgLayer());
        }
        // The layer's surface begins at the margin's corner, whereas the context's origin is the
        // box corner, hence the negative offset.
        jbox_paint_layer(box, view, bgLayer(), -kMargin, -kMargin);
    }
    callPaintMethod(gensym("paint"), jg, true);
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

t_object *BoxComponent::getDragReference() { return patcherComponent->view; }

void BoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_object *view = patcherComponent->view;
    BoxRead read(box, boxRegion);
    if (!view || !read)
        return;
    const bool locked = patcherComponent->getLocked(), presentation = patcherComponent->getPresentation();
    const t_rect r = boxRect();
    t_jboxdrawparams p{};
    jbox_getdrawparams(jbox(), view, &p);
    const double c = object_attr_getfloat(box, gensym("cornersize"));
    t_jgraphics *jg = makeContext(g, t, r);
    patcherview_set_jgraphics(view, jg);
    if (jbox()->b_paintoverchildren && zgetfn(box, gensym("paintoverchildren")))
        callPaintMethod(gensym("paintoverchildren"), jg, false);
    // A box that answers selection_aware with a nonzero value gets no outline from here.
    if (!presentation && isSelected() && !object_method(box, gensym("selection_aware"))) {
        t_jrgba sel = namedColour("patcher_box_selection", {0.36, 0.55, 0.89, 1.0});
        sel.alpha = 0.8;
        // The outline is rebuilt only when corner size, width or height changes. Zoom need not be
        // part of the key, because the path is in canvas units and the transform is applied when
        // it is stroked.
        if (selectionKey[0] != c || selectionKey[1] != r.width || selectionKey[2] != r.height) {
            selectionPath.clear();
            // The outline lies one unit outside the box, with a radius of (c + 3) / 2: a corner
            // size of 12 gives 7.5.
            if (c != 0)
                selectionPath.addRoundedRectangle(-1.0f, -1.0f, float(r.width + 2), float(r.height + 2), float(c + 3) / 2);
            else
                selectionPath.addRectangle(-1.0f, -1.0f, float(r.width + 2), float(r.height + 2));
            selectionKey[0] = c, selectionKey[1] = r.width, selectionKey[2] = r.height;
        }
        const int m = getMarginForScreen();
        g.setColour(juce_color_from_jrgba(&sel));
        g.strokePath(selectionPath, juce::PathStrokeType(2.0f), t.translated(float(m), float(m)));
    }
    invalidateFrameIfChanged(p);
    // The frame is cached only when there is a visible border. Without one, paintFrame() draws
    // straight into the context on each paint, as it still has the ports and the presentation
    // frame to draw.
    if (p.d_borderthickness > 0 && p.d_bordercolor.alpha > 0) {
        if (t_jgraphics *lg = jbox_start_layer(box, view, frameLayer(), r.width + 2 * kMargin, r.height + 2 * kMargin)) {
            ++patcherComponent->layerSurfacesMade;
            jgraphics_translate(lg, kMargin, kMargin);
            paintFrame(lg, &p);
            jbox_end_layer(box, view, frameLayer());
        }
        jbox_paint_layer(box, view, frameLayer(), -kMargin, -kMargin);
    } else {
        paintFrame(jg, &p);
    }
    if (jbox()->b_draghighlight) {
        jgraphics_set_source_rgba(jg, 0, 0, 205.0 / 255, 0.25);
        jgraphics_set_line_width(jg, 6.0);
        jgraphics_rectangle_rounded(jg, 3, 3, r.width - 6, r.height - 6, c, c);
        jgraphics_stroke(jg);
    }
    if (!locked) {
        if (patcherComponent->currentUseBox.getComponent() == this) {
            jgraphics_set_source_rgba(jg, 0.03, 0.86, 0.24, 0.15);
            jgraphics_set_line_width(jg, 7.0);
            jgraphics_rectangle_rounded(jg, 0, 0, r.width, r.height, c, c);
            jgraphics_stroke(jg);
        }
        const char *annotation = jbox_get_annotation(box);
        if (annotation && *annotation) {
            jgraphics_set_source_rgba(jg, 238.0 / 255, 232.0 / 255, 170.0 / 255, 0.7);
            jgraphics_rectangle(jg, r.width - 9, 3, 6, 6);
            jgraphics_fill(jg);
        }
    }
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

// The result may be kept in the frame layer, so state read here, such as the lock or the
// highlighted port, shows up only after the layer is invalidated. That is why notify_locked() and
// setHilitedInletOutlet() call invalidateFrame().
void BoxComponent::paintFrame(t_jgraphics *g, t_jboxdrawparams *p)
{
    const t_rect r = boxRect();
    const double b = p->d_borderthickness;
    if (b > 0 && p->d_bordercolor.alpha > 0) {
        jgraphics_set_source_jrgba(g, &p->d_bordercolor);
        jgraphics_set_line_width(g, b);
        jgraphics_rectangle_rounded(g, b / 2, b / 2, r.width - b, r.height - b, p->d_cornersize, p->d_cornersize);
        jgraphics_stroke(g);
    }
    // In presentation the border is all there is: no ports and no presentation mark.
    if (patcherComponent->getPresentation())
        return;
    const bool locked = patcherComponent->getLocked();
    // Ports open to full ellipses under the mouse, but not while patch lines are pending or boxes
    // are being moved.
    const bool full = mouseOverBox && !patcherComponent->hasPendingLines() && !patcherComponent->movingBoxes;
    const bool lockedIO = jbox()->b_drawiolocked != 0;
    const bool highlighted = hilitedInlet != -1 || hilitedOutlet != -1;
    if (!locked || lockedIO || highlighted) {
        // An index of -1 means no highlighted port. In a locked patcher without b_drawiolocked,
        // one highlighted port brings the drawing this far with showAll false, so only that port
        // and the connected ones appear.
        const bool showAll = !locked || lockedIO;
        const bool open = full || highlighted;
        const zov::box::ConnectedPorts ports = zov::box::connectedPorts(jbox());
        paintInlets(g, showAll, open, lockedIO || full || highlighted, ports);
        paintOutlets(g, showAll, open, lockedIO || full || highlighted, ports);
    }
    // While patching unlocked, marks an unselected box that is also part of the presentation.
    if (!patcherComponent->getPresentation() && !locked && !isSelected() && jbox_get_presentation(box)) {
        const t_jrgba pf = namedColour("presentation_frame", {0.95, 0.6, 0.6, 0.5});
        jgraphics_set_source_jrgba(g, &pf);
        jgraphics_set_line_width(g, 5.0);
        jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, p->d_cornersize, p->d_cornersize);
        jgraphics_stroke(g);
    }
}

// Each inlet takes the first case that fits: highlighted, connected, then unconnected, which is
// drawn only with showAll. A highlighted inlet therefore looks the same whether or not it is
// connected.
void BoxComponent::paintInlets(t_jgraphics *g, bool showAll, bool open, bool plainColour, const zov::box::ConnectedPorts &ports)
{
    t_object *view = patcherComponent->view;
    const t_jrgba U = namedColour("patcher_io_unconnected", {0.5, 0.5, 0.5, 1});
    const t_jrgba B = namedColour("toolbar_background_active", {0.2, 0.2, 0.2, 1});
    const t_jrgba hot = namedColour("patcher_hot_inlet", {0.9, 0.5, 0.1, 1});
    const t_jrgba hotOff = namedColour("patcher_hot_inlet", {0.9, 0.5, 0.1, 1}, true);
    const t_jrgba cool = namedColour("patcher_cool_inlet", {0.3, 0.6, 0.9, 1});
    const t_jrgba coolOff = namedColour("patcher_cool_inlet", {0.3, 0.6, 0.9, 1}, true);
    t_jrgba bg{1, 1, 1, 1}, K{};
    object_attr_getjrgba(box, gensym("bgcolor"), &bg);
    // K is derived from the box's own background colour so that idle ports contrast with it; it is
    // used when plainColour is false.
    jgraphics_jrgba_contrasting(&K, &bg, 0.21);
    t_object *o = jbox_get_object(box);
    method inletinfo = o ? zgetfn(o, gensym("inletinfo")) : nullptr;
    for (long i = 0; i < jbox_numinlets(jbox()); ++i) {
        // Reset for each inlet, so an object without an inletinfo method has all its inlets drawn
        // as hot.
        char cold = 0;
        if (inletinfo)
            inletinfo(o, box, i, &cold);
        t_rect io{};
        jbox_ioplacement(jbox(), view, i, &io, nullptr, 0);
        const double x = io.x, y = io.y;
        if (i == hilitedInlet) {
            // The 11 wide disc starts 2 units left of and above the 7 wide one, which leaves an
            // even ring of 2 units around it.
            fillEllipse(g, x - 2, y - 1.5, 11, 11, cold ? coolOff : hotOff);
            fillEllipse(g, x, y + 0.5, 7, 7, B);
        } else if (ports.inlet(i)) {
            jgraphics_set_source_jrgba(g, cold ? &cool : &hot);
            glyph(g, x, y + 0.5, 7, 7, open, false);
            jgraphics_fill(g);
            jgraphics_set_source_jrgba(g, &B);
            // A 5 wide shape set in by 1 on top of the 7 wide one leaves a coloured rim of 1 unit.
            glyph(g, x + 1, y + 1.5, 5, 5, open, false);
            jgraphics_fill(g);
        } else if (showAll) {
            jgraphics_set_source_jrgba(g, plainColour ? &U : &K);
            glyph(g, x, y + 0.5, 7, 7, open, false);
            jgraphics_fill(g);
        }
    }
}

// Follows the same order of cases as paintInlets(), with one colour pair instead of hot and cool.
// The final 1 passed to jbox_ioplacement asks for outlets, where the inlets pass 0.
void BoxComponent::paintOutlets(t_jgraphics *g, bool showAll, bool open, bool plainColour, const zov::box::ConnectedPorts &ports)
{
    t_object *view = patcherComponent->view;
    const t_jrgba U = namedColour("patcher_io_unconnected", {0.5, 0.5, 0.5, 1});
    const t_jrgba B = namedColour("toolbar_background_active", {0.2, 0.2, 0.2, 1});
    const t_jrgba out = namedColour("patcher_outlet", {0.6, 0.6, 0.6, 1});
    const t_jrgba outOff = namedColour("patcher_outlet", {0.6, 0.6, 0.6, 1}, true);
    t_jrgba bg{1, 1, 1, 1}, K{};
    object_attr_getjrgba(box, gensym("bgcolor"), &bg);
    jgraphics_jrgba_contrasting(&K, &bg, 0.21);
    for (long i = 0; i < jbox_numoutlets(jbox()); ++i) {
        t_rect io{};
        jbox_ioplacement(jbox(), view, i, &io, nullptr, 1);
        const double x = io.x, y = io.y;
        if (i == hilitedOutlet) {
            fillEllipse(g, x - 2, y - 1.5, 11, 11, outOff);
            fillEllipse(g, x, y + 0.5, 7, 7, B);
        } else if (ports.outlet(i)) {
            jgraphics_set_source_jrgba(g, &out);
            glyph(g, x, y + 0.5, 7, 7, open, true);
            jgraphics_fill(g);
            jgraphics_set_source_jrgba(g, &B);
            glyph(g, x + 1, y + 1.5, 5, 5, open, true);
            jgraphics_fill(g);
        } else if (showAll) {
            jgraphics_set_source_jrgba(g, plainColour ? &U : &K);
            glyph(g, x, y + 0.5, 7, 7, open, true);
            jgraphics_fill(g);
        }
    }
}

void BoxComponent::updateImageBuffer()
{
    // No buffer JUCE could not allocate: a box may be a billion units wide.
    const bool fits = getWidth() <= kMaxImageSide && getHeight() <= kMaxImageSide;
    // Above a zoom of 4 the component is drawn directly instead of from a buffer. The choice
    // depends on size and zoom and is made again in each resized().
    setBufferedToImage(jbox()->b_useimagebuffer && patcherComponent->getZoomFactor() <= 4.0 && fits);
}

void BoxComponent::resized()
{
    updateImageBuffer();
    // Both layers were drawn for the old size, so they have to be redrawn.
    invalidateFrame();
    placeHostedChildren();
    if (textfield)
        textfield->updateComponentBounds();
}

void BoxComponent::notify_presentation_rect()
{
    invalidateFrame();
    updateComponentBounds();
}

void BoxComponent::notify_canhilite(bool locked)
{
    // In an unlocked patcher every box can take the focus; in a locked one only a box with
    // canhilite set.
    const bool focusable = !locked || jbox_get_canhilite(box);
    setWantsKeyboardFocus(focusable);
    setMouseClickGrabsKeyboardFocus(focusable);
}

// The frame is invalidated because the ports and the presentation mark depend on the lock. The box
// is told next, before mouse interception is updated for contained children and the text field.
void BoxComponent::notify_locked(bool locked)
{
    notify_canhilite(locked);
    invalidateFrame();
    if (t_object *view = patcherComponent->view)
        if (method m = zgetfn(box, gensym("patcherview_notify_locked")))
            m(box, view);
    applyContainedInterception(locked);
    if (textfield)
        textfield->updateMouseInterception();
}

void BoxComponent::notify_presentation()
{
    if (t_object *view = patcherComponent->view)
        if (method m = zgetfn(box, gensym("patcherview_notify_presentation")))
            m(box, view);
    // Hiding follows the box's method call, so a change the box makes there is already taken into
    // account.
    setVisible(!jbox_hiddenforview(jbox(), patcherComponent->view));
    invalidateFrame();
    repaint();
}

void BoxComponent::notify_textchanged()
{
    if (textfield) {
        textfield->updateComponentBounds();
        textfield->repaint();
    }
}

void BoxComponent::invalidateFrame()
{
    invalidateLayer(frameLayer());
    invalidateLayer(bgLayer());
}

// Compares only the values the background is drawn from; a change of size reaches the layer
// through resized(). The stored copy is updated together with the invalidation, so one change
// redraws the layer once.
void BoxComponent::invalidateBGIfChanged(const t_jboxdrawparams &p)
{
    if (sameColour(p.d_boxfillcolor, lastBackgroundParams.d_boxfillcolor) &&
        p.d_cornersize == lastBackgroundParams.d_cornersize)
        return;
    invalidateLayer(bgLayer());
    lastBackgroundParams.d_boxfillcolor = p.d_boxfillcolor;
    lastBackgroundParams.d_cornersize = p.d_cornersize;
}

void BoxComponent::invalidateFrameIfChanged(const t_jboxdrawparams &p)
{
    if (sameColour(p.d_bordercolor, lastFrameParams.d_bordercolor) &&
        p.d_borderthickness == lastFrameParams.d_borderthickness && p.d_cornersize == lastFrameParams.d_cornersize)
        return;
    // This drops the background layer too. As paint() has already drawn the background by then,
    // its layer is made again in the next paint.
    invalidateFrame();
    lastFrameParams.d_bordercolor = p.d_bordercolor;
    lastFrameParams.d_borderthickness = p.d_borderthickness;
    lastFrameParams.d_cornersize = p.d_cornersize;
}

// Repaints the component without a border of d canvas units inside the box edge. At zoom 2 a d of
// 3 takes 6 pixels plus the margin off each side; the product is cut towards zero.
void BoxComponent::repaintCanvasInset(double d)
{
    const int inset = static_cast<int>(std::trunc(patcherComponent->getZoomFactor() * d)) + getMarginForScreen();
    repaint(getLocalBounds().reduced(inset));
}

// Changes one side only, so an inlet and an outlet can be highlighted together; -1 clears the
// given side.
void BoxComponent::setHilitedInletOutlet(int index, bool isOutlet)
{
    (isOutlet ? hilitedOutlet : hilitedInlet) = index;
    invalidateFrame();
    repaint();
}

// The returned layer stays owned by this component and is valid until removeLayer() or the
// destructor frees it. A failed creation is not stored, so a later call with create set tries
// again.
t_object *BoxComponent::getLayer(t_symbol *name, bool create)
{
    if (!name)
        return nullptr;
    auto it = layers.find(name);
    if (it != layers.end())
        return it->second;
    if (!create)
        return nullptr;
    auto *layer = static_cast<t_object *>(object_new(gensym("nobox"), gensym("boxlayer"), name));
    if (layer)
        layers[name] = layer;
    return layer;
}

long BoxComponent::removeLayer(t_symbol *name)
{
    auto it = layers.find(name);
    if (it == layers.end())
        return -1;
    // Pointers obtained earlier from getLayer() for this name are dead after this.
    object_free(it->second);
    layers.erase(it);
    return 0;
}

long BoxComponent::invalidateLayer(t_symbol *name)
{
    // Looked up without creating: a layer not made yet has nothing to invalidate, and the -1 can
    // be ignored, as invalidateFrame() does.
    t_object *layer = getLayer(name, false);
    if (!layer)
        return -1;
    object_method(layer, gensym("invalidate"));
    return 0;
}

// Reaches the layers the box made under its own names as well as the frame and background.
void BoxComponent::invalidateAllLayers()
{
    for (auto &entry : layers)
        object_method(entry.second, gensym("invalidate"));
}

} // namespace zov::view
