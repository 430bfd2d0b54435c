/* The popup attaches to its patcher and its buttons. Closing and the completion buttons never
   act inside the click that asks: the close box's request runs from a queue element the popup
   owns (gone with the popup), the lesson window's operations from the low-priority queue on the
   window, which outlives any popup it makes. */
#include "docs/lessons/lessondesc.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "box/boxaccessors.h"
#include "box/boxzorder.h"
#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "data/dictionary.h"
#include "docs/lessons/lessonwindow.h"
#include "docs/markup/systemfont.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/dictionaryattributes.h"
#include "zov/graphics.h"
#include "zov/attributes.h"
#include "zov/dispatch.h"
#include "zov/jfont.h"
#include "zov/jgraphics.h"
#include "zov/jsvg.h"
#include "zov/mainqueue.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace stepPopup {
namespace {

// Owns the patcher and the queue element. The boxes live in the patcher and go with it; owner and
// window are borrowed and never freed here. Every box pointer may be null, either because the step
// has no such box or because it could not be made.
struct LessonDesc {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *owner;
    t_atom_long offset;
    t_object *markup;
    t_object *frame;
    t_atom_long step;
    t_symbol *text;
    t_object *save, *close, *replay, *closebox;
    t_object *window;
    t_qelem *destroy;
};

// The frame draws the popup's background and title and moves the popup when dragged. downx, downy
// and downrect hold the mouse and the popup's rectangle at the press, both in screen terms; each
// drag is worked out from them rather than from the previous drag, so rounding does not add up.
struct DescFrame {
    t_jbox b;
    t_atom_long stepnumber;
    t_object *parent;
    long downx, downy;
    double downrect[4];
};

// value runs from 0 at the left end to 1 at the right; both ways of setting it clamp to that
// range.
struct Scrubber {
    t_jbox b;
    double value;
};

t_class *g_desc = nullptr;
t_class *g_frame = nullptr;
t_class *g_scrubber = nullptr;

// Size of the introduction's picture, 0 until measurePicture has found it. lessondescSize reads
// it, so the measuring has to come first.
double g_pictureWidth = 0, g_pictureHeight = 0;
// How far a step popup's right edge lies past its anchor, and its top below the owner's top.
// Shared by all popups, which is how one drag moves the later ones.
double g_originX = 20, g_originY = 10;

juce::Font stepFont() { return juce::Font(zov::docs::systemFontFamily(), 12.0f, juce::Font::plain); }

void measurePicture()
{
    // Measured once a run. A failed search leaves both at 0, so the next introduction popup tries
    // again.
    if (g_pictureWidth > 0 || g_pictureHeight > 0)
        return;
    char name[MAX_PATH_CHARS] = "lessonintro.svg";
    short path = 0;
    uint32_t kind = 0;
    if (locatefile_extended(name, &path, &kind, nullptr, 0) != 0)
        return;
    if (t_jsvg *svg = jsvg_create_from_file(name, path)) {
        jsvg_get_size(svg, &g_pictureWidth, &g_pictureHeight);
        jsvg_destroy(svg);
    }
}

// Builds a box in the popup's patcher from its text form. Null when the box could not be made,
// which callers check before attaching to it or raising it.
t_object *make(LessonDesc *x, const std::string &text)
{
    t_object *box = newobject_sprintf(x->patcher, "%s", text.c_str());
    return box ? jbox_get_object(box) : nullptr;
}

// Begins with a space so that it can be appended straight to other box text.
std::string rectText(double l, double t, double w, double h)
{
    char text[128];
    std::snprintf(text, sizeof text, " @patching_rect %.2f %.2f %.2f %.2f", l, t, w, h);
    return text;
}

// Attaching to the button is what brings its mousedown to lessondesc_notify; an unattached one
// would draw but do nothing.
t_object *textButton(LessonDesc *x, const char *label, double left)
{
    t_object *b = make(x, std::string("@zovclass ") + browserui::browserBoxClass("textbutton") +
                              " @fontsize 13 @fontname " + zov::docs::systemFontInBoxText() + " @text " + label +
                              rectText(left, 42, 99, 26));
    if (b)
        object_attach_byptr_register(x, b, gensym("box"));
    return b;
}

// The translated text is quoted because it holds spaces, which would otherwise split it into
// separate arguments. Nothing attaches to a caption, as clicks on it have no effect.
void caption(LessonDesc *x, const char *text, double l, double w)
{
    make(x, std::string("@zovclass ") + browserui::browserBoxClass("comment") + " @fontname " + zov::docs::systemFontInBoxText() +
                " @fontsize 13 @textcolor 1 1 1 1 @textjustification 1 @linecount 2 @text \"" +
                gensym_tr(text)->s_name + "\"" + rectText(l, 75, w, 38));
}

// Three columns 120 apart, each button 99 wide: the last runs from 266 to 365, inside the panel's
// width of 385.
void makeCompletion(LessonDesc *x)
{
    x->save = textButton(x, "Save", 26);
    x->close = textButton(x, "Close", 146);
    x->replay = textButton(x, "Replay", 266);
    caption(x, "your work in a new file", 27, 97);
    caption(x, "without saving your patcher", 146, 99);
    caption(x, "the lesson video", 281, 90);
}

void makePatcher(LessonDesc *x)
{
    // Its texts are links to click, not boxes to select.
    x->patcher = browserui::newUnscrolledPatcher(dictionary_sprintf(
        "@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. @presentation 0 @boxfadetime 0 @noedit 1 @toolbarid \"\""));
    if (!x->patcher)
        return;
    double w = 0, h = 0;
    // The size comes first because the close box, frame and markup are all placed from it.
    lessondescSize(static_cast<long>(x->step), x->text->s_name, &w, &h);
    t_object *picture = nullptr;
    if (x->step == LESSONDESC_COMPLETED)
        makeCompletion(x);
    else if (x->step == LESSONDESC_INTRO)
        picture = make(x, "@zovclass svgcolor @filename lessonintro.svg @draggable 0" +
                              rectText(10, 36, g_pictureWidth, g_pictureHeight));
    double rect[4] = {0, 0, w, h};
    // lessondesc_vis reads this rectangle back for the popup's width and height, then replaces
    // only its position.
    object_attr_setdouble_array(x->patcher, gensym("rect"), 4, rect);
    // Leaves 6 free at the right: in a panel 385 wide the box runs from 366 to 379.
    x->closebox = make(x, "@zovclass closebutton" + rectText(w - 19, 5, 13, 13));
    if (x->closebox)
        object_attach_byptr_register(x, x->closebox, gensym("box"));
    x->frame = make(x, "@zovclass lessondescui" + rectText(0, 0, w, h));
    if (x->frame) {
        object_attr_setlong(x->frame, gensym("stepnumber"), x->step);
        // The frame's way back to this popup. Without it popupView finds no view and a drag does
        // nothing.
        object_attr_setobj(x->frame, gensym("parent"), &x->ob);
        // The order of raising matters: the frame fills the whole popup, so the close box and
        // buttons are raised after it to lie above it and receive their clicks.
        jbox_bringtofront(reinterpret_cast<t_jbox *>(x->frame));
        if (x->closebox)
            jbox_bringtofront(reinterpret_cast<t_jbox *>(x->closebox));
        for (t_object *b : {x->save, x->close, x->replay})
            if (b)
                jbox_bringtofront(reinterpret_cast<t_jbox *>(b));
    }
    // Made for every step, but given text only for numbered ones; the introduction shows its
    // picture and the completion panel its buttons instead.
    x->markup = make(x, "@zovclass markup @border 8 @fontname " + zov::docs::systemFontInBoxText() +
                            " @fontsize 12 @textcolor 1 1 1 1" + rectText(0, 24, w, h - 16));
    if (picture)
        jbox_bringtofront(reinterpret_cast<t_jbox *>(picture));
    else if (x->step != LESSONDESC_COMPLETED && x->markup) {
        jbox_bringtofront(reinterpret_cast<t_jbox *>(x->markup));
        // The description goes by message rather than in the box text, so quotes and spaces in it
        // are not parsed as box arguments.
        object_method(x->markup, gensym("prepend2"), const_cast<char *>(x->text->s_name));
    }
    // Lets lessondesc_notify hear of the patcher being freed from elsewhere.
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
}

/* The owner view's rectangle on the screen. */
t_rect ownerRect(LessonDesc *x)
{
    // Only the size is kept from the view's rectangle; its position is replaced by the screen
    // position of canvas point 0, 0, as the popup is placed in screen coordinates.
    t_rect r{};
    patcherview_get_rect(x->owner, &r);
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(x->owner, 0, 0, &sx, &sy);
    r.x = static_cast<double>(sx);
    r.y = static_cast<double>(sy);
    return r;
}

void lessondesc_vis(LessonDesc *x)
{
    // Without a display no view is made; the popup object still exists and can be asked to show
    // again.
    if (!x->patcher || !x->owner || !juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return;
    if (x->view) {
        t_object *old = x->view;
        // Cleared before the free, so anything that asks about the view while it goes finds none.
        x->view = nullptr;
        object_free(old);
    }
    t_dictionary *d = dictionary_sprintf("@autodismiss 0 @followownerview 1 @borderthickness 0. "
                                         "@bordercornersize 2. @candragbackground 1");
    if (!d)
        return;
    double p[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->patcher, gensym("rect"), 4, p);
    const t_rect placed = lessondescPlacement(static_cast<long>(x->step), t_rect{p[0], p[1], p[2], p[3]},
                                              ownerRect(x), static_cast<double>(x->offset));
    double rect[4] = {placed.x, placed.y, placed.width, placed.height};
    object_attr_setdouble_array(x->patcher, gensym("rect"), 4, rect);
    // The popup passes itself along with the view, and its class answers patcherview_invis, so a
    // hidden holder can ask for the popup's end.
    x->view = browserui::newPopupHolderView(x->patcher, d, x->owner, &x->ob);
    if (!x->view)
        return;
    patcherview_set_visible(x->view, 1);
}

long lessondesc_isvisible(LessonDesc *x) { return x->view && patcherview_get_visible(x->view) ? 1 : 0; }

void lessondesc_invis(LessonDesc *x, t_object *)
{
    // Only asks: destroyNow frees the popup later from the queue, after the caller has returned.
    // The close box takes this way too.
    if (x->destroy)
        qelem_set(x->destroy);
}

void destroyNow(LessonDesc *x) { object_free(x); }

// These three give the window operations the argument list of a deferred method; the window
// arrives as the first argument.
void closeLater(t_object *w, t_symbol *, long, t_atom *) { lessonwindow_closeworkpatcher(w); }
void saveLater(t_object *w, t_symbol *, long, t_atom *) { lessonwindow_saveworkpatcher(w); }
void replayLater(t_object *w, t_symbol *, long, t_atom *) { lessonwindow_replaylessonvideo(w); }

void runOnWindow(LessonDesc *x, void (*operation)(t_object *, t_symbol *, long, t_atom *))
{
    // Deferred on the window, so the call still has a live target when the popup is freed before
    // it runs.
    if (x->window)
        defer_low(x->window, zov::asMethod(operation), nullptr, 0, nullptr);
}

t_zov_err lessondesc_notify(LessonDesc *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    auto *from = static_cast<t_object *>(sender);
    if (!from)
        return ZOV_ERR_NONE;
    // The patcher was freed by someone else, and its view and boxes go with it. All those pointers
    // are cleared before object_free, so that lessondesc_free neither detaches from dead boxes nor
    // frees the patcher again.
    if (from == x->patcher && msg == gensym("free")) {
        object_detach_byptr(x, x->patcher);
        x->patcher = x->view = x->markup = x->frame = nullptr;
        x->save = x->close = x->replay = x->closebox = nullptr;
        object_free(x);
        return ZOV_ERR_NONE;
    }
    if (msg != gensym("mousedown"))
        return ZOV_ERR_NONE;
    // A box that was never made is null and matches nothing here, since from was checked above.
    if (from == x->closebox)
        lessondesc_invis(x, nullptr);
    else if (from == x->close)
        runOnWindow(x, &closeLater);
    else if (from == x->save)
        runOnWindow(x, &saveLater);
    else if (from == x->replay)
        runOnWindow(x, &replayLater);
    return ZOV_ERR_NONE;
}

/* The arguments: owner view, lesson window, step number, text, anchor offset. */
void *lessondesc_new(t_object *owner, t_object *window, t_atom_long step, const char *text, t_atom_long offset)
{
    auto *x = static_cast<LessonDesc *>(object_alloc(g_desc));
    if (!x)
        return nullptr;
    // All fields are set before makePatcher and lessondesc_vis, which read step, text, owner and
    // offset from the object.
    x->owner = owner;
    x->window = window;
    x->step = step;
    x->text = gensym(text ? text : "");
    x->offset = offset;
    x->destroy = qelem_new(x, zov::asMethod(&destroyNow));
    // Must run before makePatcher, which sizes both the popup and the picture box from the
    // measured numbers.
    if (x->step == LESSONDESC_INTRO)
        measurePicture();
    makePatcher(x);
    lessondesc_vis(x);
    return x;
}

void lessondesc_free(LessonDesc *x)
{
    // Detached while the boxes still exist; freeing the patcher below takes them away.
    for (t_object *b : {x->save, x->close, x->replay, x->closebox})
        if (b)
            object_detach_byptr(x, b);
    if (x->patcher) {
        t_object *patcher = x->patcher;
        // Without this detach, freeing the patcher would send its free notice back to
        // lessondesc_notify, which would free this object a second time.
        object_detach_byptr(x, patcher);
        x->patcher = nullptr;
        object_free(patcher);
    }
    // Last: the holder view, freed with the patcher, may ask for the destruction as it hides.
    if (x->destroy)
        qelem_free(x->destroy);
}

t_rect boxRect(t_jbox *b, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    return r;
}

void framePaint(DescFrame *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = boxRect(&x->b, view);
    const double w = r.width, h = r.height;
    char title[256];
    // The two special numbers get titles of their own; any other number is shown as it is, so 3
    // gives "Step 3".
    if (x->stepnumber == LESSONDESC_COMPLETED)
        std::snprintf(title, sizeof title, "%s", str_tr("Lesson Completed"));
    else if (x->stepnumber == LESSONDESC_INTRO)
        std::snprintf(title, sizeof title, "%s", str_tr("How to Use Lessons"));
    else
        std::snprintf(title, sizeof title, "%s %ld", str_tr("Step"), static_cast<long>(x->stepnumber));
    jgraphics_select_font_face(g, zov::docs::systemFontName(), JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD);
    jgraphics_set_font_size(g, 12);
    double tw = 0, th = 0;
    jgraphics_text_measure(g, title, &tw, &th);
    t_jrgba bar{0.3, 0.3, 0.3, 1}, top{0.25, 0.25, 0.25, 1}, bottom{0.15, 0.15, 0.15, 1}, border{0.1, 0.1, 0.1, 1},
        circle{0.4, 0.4, 0.4, 1};
    jcolor_getcolor(gensym("lesson_step_titlebar"), &bar, nullptr);
    jcolor_getcolor(gensym("lesson_step_topgradient"), &top, nullptr);
    jcolor_getcolor(gensym("lesson_step_bottomgradient"), &bottom, nullptr);
    jcolor_getcolor(gensym("lesson_step_border"), &border, nullptr);
    jcolor_getcolor(gensym("lesson_step_circle"), &circle, nullptr);
    // The title bar's share of the height. With text 14 high in a popup 142 high it is 22 / 142,
    // about 0.155.
    const double split = h > 0 ? std::clamp((th + 8) / h, 0.0, 1.0) : 0;
    jgraphics_rectangle_rounded(g, 0, 0, w, h, 20, 20);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, h);
    jgraphics_pattern_add_color_stop_rgba(p, 0, bar.red, bar.green, bar.blue, 1);
    // This stop and the next share one offset, which makes a hard edge between the plain title bar
    // and the gradient under it.
    jgraphics_pattern_add_color_stop_rgba(p, split, bar.red, bar.green, bar.blue, 1);
    jgraphics_pattern_add_color_stop_rgba(p, split, top.red, top.green, top.blue, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, bottom.red, bottom.green, bottom.blue, 1);
    jgraphics_set_source(g, p);
    // Keeps the rounded path, which the stroke below draws again as the border.
    jgraphics_fill_preserve(g);
    jgraphics_pattern_destroy(p);
    jgraphics_set_line_width(g, 1);
    jgraphics_set_source_rgba(g, border.red, border.green, border.blue, 1);
    jgraphics_stroke(g);
    // The title's badge leaves 8 on either side of the text, hence tw + 16, and the text below
    // starts at 8.
    jgraphics_rectangle_rounded(g, 0, 0, tw + 16, th + 8, 20, 20);
    jgraphics_set_source_rgba(g, circle.red, circle.green, circle.blue, 1);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 1, 1, 1, 1);
    jgraphics_move_to(g, 8, th + 2);
    jgraphics_show_text(g, title);
}

t_object *popupView(DescFrame *x)
{
    // The class is checked because parent is a plain object attribute; only a real popup may be
    // cast and asked for its view.
    LessonDesc *d = x->parent && object_class(x->parent) == g_desc ? reinterpret_cast<LessonDesc *>(x->parent)
                                                                   : nullptr;
    return d ? d->view : nullptr;
}

void frameMouseDown(DescFrame *x, t_object *view, t_pt pt, long)
{
    // Taken in screen coordinates because the popup moves with the mouse: a canvas point would
    // shift along with it and the drag would chase itself.
    patcherview_canvas_to_screen(view, pt.x, pt.y, &x->downx, &x->downy);
    t_rect r{};
    if (t_object *popup = popupView(x))
        patcherview_get_rect(popup, &r);
    x->downrect[0] = r.x;
    x->downrect[1] = r.y;
    x->downrect[2] = r.width;
    x->downrect[3] = r.height;
}

void frameMouseDrag(DescFrame *x, t_object *view, t_pt pt, long)
{
    t_object *popup = popupView(x);
    if (!popup)
        return;
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, pt.x, pt.y, &sx, &sy);
    // Popup's place at the press plus the mouse's way since then. Pressed at 500, 300 with the
    // popup at 400, 280, a mouse now at 520, 310 puts it at 420, 290. The size stays that of the
    // press.
    t_rect r{x->downrect[0] + static_cast<double>(sx - x->downx), x->downrect[1] + static_cast<double>(sy - x->downy),
             x->downrect[2], x->downrect[3]};
    patcherview_set_rect(popup, &r);
    // popupView gave a view, so parent is known to be a popup.
    auto *d = reinterpret_cast<LessonDesc *>(x->parent);
    if (d->owner)
        lessondescDraggedTo(r, ownerRect(d));
}

void *frameNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    t_jbox *b = toolkitboxes::newWidgetBox(g_frame, argc, argv, &d, 558);
    if (!b)
        return nullptr;
    // Saved attributes are applied before the box is declared ready.
    attr_dictionary_process(b, d);
    jbox_ready(b);
    return b;
}

// Shared by the frame and the scrubber, neither of which owns more than its box.
void boxFree(t_jbox *x) { jbox_free(x); }

void scrubberPaint(Scrubber *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = boxRect(&x->b, view);
    // The knob is 7 wide and stays inside the box: at width 107 and value 0.5 its left edge is at
    // 50 and its centre at 53.5. scrubberValueAt reverses this.
    jgraphics_ellipse(g, (r.width - 7) * x->value, r.height / 2 - 3.5, 7, 7);
    jgraphics_set_source_rgba(g, 1, 1, 1, 1);
    jgraphics_fill(g);
}

void scrubberMouse(Scrubber *x, t_object *view, t_pt pt, t_symbol *msg)
{
    // Stored before the notice goes out, because the lesson window answers it by asking for the
    // value with getvalue.
    x->value = scrubberValueAt(pt.x, boxRect(&x->b, view).width);
    object_notify(x, msg, nullptr);
    jbox_redraw(&x->b);
}

// The lesson window tells press, drag and release apart by these exact names.
void scrubberDown(Scrubber *x, t_object *view, t_pt pt, long) { scrubberMouse(x, view, pt, gensym("mousedown")); }
void scrubberDrag(Scrubber *x, t_object *view, t_pt pt, long) { scrubberMouse(x, view, pt, gensym("mousedrag")); }
void scrubberUp(Scrubber *x, t_object *view, t_pt pt, long) { scrubberMouse(x, view, pt, gensym("mouseup")); }

void scrubberGetValue(Scrubber *x, double *out)
{
    if (out)
        *out = x->value;
}

void scrubberSet(Scrubber *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    // Sends no notice, unlike the mouse: the lesson window sets the value as the movie plays, and
    // a notice would come back to it as a scrub.
    const double v = atom_getfloat(argv);
    // clamp does not catch NaN, so values that are not finite become 0 first.
    x->value = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    jbox_redraw(&x->b);
}

void *scrubberNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    t_jbox *b = toolkitboxes::newWidgetBox(g_scrubber, argc, argv, &d, 79);
    if (!b)
        return nullptr;
    reinterpret_cast<Scrubber *>(b)->value = 0;
    attr_dictionary_process(b, d);
    jbox_ready(b);
    return b;
}

} // namespace
} // namespace stepPopup

using namespace stepPopup;

void lessondescSize(long step, const char *text, double *width, double *height)
{
    double w = 0, h = 0;
    if (step == LESSONDESC_COMPLETED) {
        w = 385;
        h = 142;
    } else if (step == LESSONDESC_INTRO) {
        // The picture lies at 10, 36; the sums leave 10 free at its right and below it.
        w = g_pictureWidth + 20;
        h = g_pictureHeight + 46;
    } else {
        const juce::Font font = stepFont();
        juce::AttributedString s;
        s.setJustification(juce::Justification::topLeft);
        s.setWordWrap(juce::AttributedString::byWord);
        s.append(juce::String::fromUTF8(text ? text : ""), font);
        juce::TextLayout layout;
        // The wrap width is the popup's 220 less the markup box's border of 8 on each side.
        layout.createLayout(s, 204.0f, 1000.0f);
        const double line = std::floor(font.getHeight() + 0.5);
        w = 220;
        // One spare line and 32 for the rest: three lines of 15 give 4 * 15 + 32 = 92.
        h = (layout.getNumLines() + 1) * line + 32;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

t_rect lessondescPlacement(long step, t_rect p, t_rect r, double anchorOffset)
{
    const double a = r.x + anchorOffset;
    if (step == LESSONDESC_INTRO) {
        // The introduction is centred on the anchor and ignores the dragged origin.
        p.x = a - p.width / 2;
        p.y = r.y + 30;
    } else {
        // The right edge is what stays put, whatever the popup's width. With the owner at x 100,
        // offset 600 and a popup 220 wide, x is 700 + 20 - 220 = 500 and the right edge 720.
        p.x = a + g_originX - p.width;
        p.y = r.y + g_originY;
    }
    return p;
}

void lessondescDraggedTo(t_rect popup, t_rect owner)
{
    // Measured from the owner's right edge: owner at 100 and 800 wide, popup's right edge at 950,
    // gives 50.
    g_originX = (popup.x + popup.width) - (owner.x + owner.width);
    g_originY = popup.y - owner.y;
}

void lessondescResetOrigin()
{
    g_originX = 20;
    g_originY = 10;
}

LessonDescState lessonDescState(t_object *popup)
{
    // Anything that is not a popup gives null pointers and step 0, a number that no popup of the
    // lesson window carries.
    if (!popup || object_class(popup) != g_desc)
        return {};
    auto *x = reinterpret_cast<LessonDesc *>(popup);
    return {x->patcher, x->view, x->markup, x->frame, x->save, x->close, x->replay, x->closebox,
            static_cast<long>(x->step)};
}

double scrubberValueAt(double x, double w)
{
    // Half a knob is taken off so that the mouse holds its centre: 53.5 in a width of 107 gives 50
    // / 100 = 0.5. A box of 7 or less has no room to move in and gives 0.
    const double v = w > 7 ? (x - 3.5) / (w - 7) : 0;
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

void lessondesc_initclass(void)
{
    if (g_desc)
        return;
    t_class *c = class_new("lessondesc", zov::asMethod(&lessondesc_new), zov::asMethod(&lessondesc_free),
                           sizeof(LessonDesc), nullptr, 0);
    class_addmethod(c, zov::asMethod(&lessondesc_vis), "vis", 0);
    class_addmethod(c, zov::asMethod(&lessondesc_isvisible), "isvisible", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lessondesc_invis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lessondesc_notify), "notify", ATOM_NOTCALLABLE, 0);
    // The lesson window reads this to see whether the popup on show is already the one it wants.
    class_addattr(c, attr_offset_new("step", gensym("long"), 0, nullptr, nullptr, offsetof(LessonDesc, step)));
    class_register(gensym("nobox"), c);
    g_desc = c;

    t_class *f = zov::toolkitboxes::newWidgetClass("lessondescui", zov::asMethod(&frameNew), zov::asMethod(&boxFree),
                                                   sizeof(DescFrame), 0);
    if (f) {
        class_addmethod(f, zov::asMethod(&framePaint), "paint", ATOM_NOTCALLABLE, 0);
        class_addmethod(f, zov::asMethod(&frameMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(f, zov::asMethod(&frameMouseDrag), "mousedrag", ATOM_NOTCALLABLE, 0);
        // The release goes through the drag handler too, so the final place is set and remembered.
        class_addmethod(f, zov::asMethod(&frameMouseDrag), "mouseup", ATOM_NOTCALLABLE, 0);
        // makePatcher fills this and parent by attribute, after the box is made.
        class_addattr(f, attr_offset_new("stepnumber", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(DescFrame, stepnumber)));
        class_addattr(f, attr_offset_new("parent", gensym("object"), 0, nullptr, nullptr, offsetof(DescFrame, parent)));
        class_register(gensym("box"), f);
        g_frame = f;
    }

    t_class *s = zov::toolkitboxes::newWidgetClass("scrubber", zov::asMethod(&scrubberNew), zov::asMethod(&boxFree),
                                                   sizeof(Scrubber), 0);
    if (s) {
        class_addmethod(s, zov::asMethod(&scrubberPaint), "paint", ATOM_NOTCALLABLE, 0);
        class_addmethod(s, zov::asMethod(&scrubberDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(s, zov::asMethod(&scrubberDrag), "mousedrag", ATOM_NOTCALLABLE, 0);
        class_addmethod(s, zov::asMethod(&scrubberUp), "mouseup", ATOM_NOTCALLABLE, 0);
        class_addmethod(s, zov::asMethod(&scrubberGetValue), "getvalue", ATOM_NOTCALLABLE, 0);
        class_addmethod(s, zov::asMethod(&scrubberSet), "set", ATOM_VARLIST, 0);
        class_register(gensym("box"), s);
        g_scrubber = s;
    }
}

} // extern "C"
