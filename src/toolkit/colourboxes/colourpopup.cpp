/* "colorpopup": the well's popup, a locked patcher of the popup's own boxes shown in a popup
   holder window: 30 palette cells under one hot area, the opacity slider, the palette chooser
   and, for fills, the toolbar and the gradient editor. Every change goes to the owner well's
   attributes and its "updatecolor"; the well tells its clients. One popup is open in the
   process at a time. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "box/boxaccessors.h"
#include "box/fill.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "toolkit/colourboxes/colourwell.h"
#include "view/patcherview.h"

namespace {

// Builds the popup in its own patcher and turns clicks, slider moves and gradient edits into
// changes on the owner well. popupNew takes the owner, an offset and flag bits and copies the
// owner's colours; "show" then makes the boxes and the view, once. From there events arrive
// through popupNotify and the clickscreen methods, and updatePreview writes the colour that
// filltype and page select. Closing mostly goes through freeLater, and deferred work looks the
// popup up in g_live before touching it.
constexpr long kCells = 30;

struct t_colorpopup {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *paletteScreen;
    // The well. It becomes null when the well is freed or popupFree begins, and popupNotify then
    // ignores everything but "free".
    t_object *owner;
    t_object *ownerview;
    // The cell under the last mouse press, -1 before the first one; a release counts only over the
    // same cell.
    t_atom_long pressedCell;
    t_atom_long offset;
    t_colorpalette *palette;
    t_object *rainbow, *paletteName, *paletteNameScreen;
    // These and the other parts can be null, because makeBox returns null for a class that is not
    // registered; code using a part has to allow for that.
    t_object *cells[kCells];
    t_object *toolbarLabel, *fillTypeScreen, *colour1Picture, *colour2Picture, *gearPicture;
    t_object *toolbarPanels[4];
    t_object *title, *titlePanel;
    t_object *opacityLabel, *opacityValue, *slider;
    t_object *editor, *angleLabel, *blendLabel;
    // colour is the flat fill; colour1 and colour2 are the two gradient colours, read from the
    // owner only when the gradient flag is set.
    t_jrgba colour, colour1, colour2;
    char filltype;
    // 0 edits colour1, 1 edits colour2 and 2 shows the gradient settings. It keeps its value while
    // the fill is flat, so it means something only together with filltype.
    char page;
    char gradient, dark, flag4, titleRow;
};

t_class *g_popupClass = nullptr;
/* Main thread only. The open popup, and every popup not yet freed (a late notice or menu
   choice finds its popup gone rather than freed). */
t_colorpopup *g_open = nullptr;
// Allocated once and never destroyed, so a popup freed late in the shut-down still has a valid set
// to erase itself from.
std::set<t_colorpopup *> &g_live = *new std::set<t_colorpopup *>();

t_symbol *psym(const char *s) { return gensym(s); }

t_symbol *popupAttrName(void *attr)
{
    return attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
}

// The result goes into an attribute text where blanks separate the values, so a font name such as
// Lato Regular has to be quoted to stay one value.
std::string quotedIfBlank(const char *text)
{
    if (!std::strpbrk(text, " \t"))
        return text;
    return std::string("\"") + text + "\"";
}

t_jrgba colourAttr(t_object *o, const char *name)
{
    // A null object gives zeros throughout, which is a fully transparent black.
    double v[4] = {0, 0, 0, 0};
    if (o)
        object_attr_getdouble_array(o, psym(name), 4, v);
    return {v[0], v[1], v[2], v[3]};
}

void setColourAttr(t_object *o, const char *name, const t_jrgba &c)
{
    t_atom a[4];
    zov::toolkitboxes::colourAtoms(c, a);
    object_attr_setvalueof(o, psym(name), 4, a);
}

void setHidden(t_object *box, bool hidden)
{
    if (box)
        object_attr_setchar(box, psym("hidden"), hidden ? 1 : 0);
}

void setText(t_object *comment, const char *text)
{
    if (!comment)
        return;
    // The whole text travels as one symbol, so blanks in it do not split it into several atoms.
    t_atom a;
    atom_setsym(&a, gensym(text));
    object_method_typed(comment, psym("set"), 1, &a, nullptr);
}

t_jrgba interfaceColour(const char *name, t_jrgba otherwise)
{
    // otherwise is this function's own copy and serves as the buffer: the fallback stands unless
    // the lookup writes over it.
    jcolor_getcolor(psym(name), &otherwise, nullptr);
    return otherwise;
}

t_jrgba background(t_colorpopup *x)
{
    return x->dark ? interfaceColour("formatpalette_background", {0.2, 0.2, 0.2, 1})
                   : interfaceColour("colorpopup_bright_background", {0.93, 0.93, 0.93, 1});
}

t_jrgba selectedColour(t_colorpopup *x)
{
    return x->dark ? interfaceColour("toolbar_disabled_inactive", {0.36, 0.36, 0.36, 1})
                   : interfaceColour("colorpopup_bright_selected", {0.78, 0.78, 0.78, 1});
}

const char *fontName() { return systemfontsym()->s_name; }

bool onSettingsPage(t_colorpopup *x) { return x->gradient && x->filltype && x->page == 2; }

t_jrgba paletteColour(t_colorpopup *x, long i)
{
    // Cells past the end of a short palette are opaque white. With 24 colours, cells 24 to 29 are
    // white, and clicking one picks that white.
    if (!x->palette || i < 0 || i >= x->palette->p_numcolors)
        return {1, 1, 1, 1};
    return x->palette->p_colors[i];
}

/* The colour being edited, null on the gradient settings page. */
t_jrgba *editedColour(t_colorpopup *x)
{
    // For a flat fill the page is ignored. The pointer leads into the popup itself, so it lives no
    // longer than the popup.
    if (!x->filltype)
        return &x->colour;
    return x->page == 0 ? &x->colour1 : x->page == 1 ? &x->colour2 : nullptr;
}

const char *editedAttr(t_colorpopup *x)
{
    // These cases must match editedColour, since updatePreview stores into one and writes the
    // other.
    if (!x->filltype)
        return "color";
    return x->page == 0 ? "color1" : x->page == 1 ? "color2" : nullptr;
}

void recolour(t_object *picture, const t_jrgba &c)
{
    if (!picture)
        return;
    object_method(picture, psym("clear"));
    // The list pairs opaque black with c, four atoms for each.
    t_atom a[8];
    zov::toolkitboxes::colourAtoms(t_jrgba{0, 0, 0, 1}, a);
    zov::toolkitboxes::colourAtoms(c, a + 4);
    object_method_typed(picture, psym("remap_off"), 8, a, nullptr);
}

void readOwner(t_colorpopup *x)
{
    // Reduced to 0 or 1, so the mouse handler can flip it with a plain negation.
    x->filltype = object_attr_getchar(x->owner, psym("filltype")) ? 1 : 0;
    x->colour = colourAttr(x->owner, "color");
    if (x->gradient) {
        x->colour1 = colourAttr(x->owner, "color1");
        x->colour2 = colourAttr(x->owner, "color2");
    }
}

void updatePalette(t_colorpopup *x)
{
    // The gradient editor takes the place of the cells and the opacity row, so these go away
    // together on the settings page.
    const bool hidden = onSettingsPage(x);
    for (long i = 0; i < kCells; ++i) {
        setHidden(x->cells[i], hidden);
        if (x->cells[i])
            setColourAttr(x->cells[i], "bgcolor", paletteColour(x, i));
    }
    for (t_object *b : {x->paletteScreen, x->slider, x->opacityLabel, x->opacityValue})
        setHidden(b, hidden);
}

/* read: the slider's value becomes the colour's alpha; show: the colour's alpha becomes the
   slider's value; the value comment shows it either way. */
void updateOpacity(t_colorpopup *x, bool read, bool show, t_jrgba *c)
{
    t_atom_long v = 0;
    // The slider may fill the local atom or point out at its own, so the value is read through out
    // and only if count says there is one.
    if (read && x->slider) {
        t_atom value;
        t_atom *out = &value;
        long count = 1;
        object_method(x->slider, psym("getvalueof"), &count, &out);
        v = count >= 1 ? atom_getlong(out) : 0;
        // The slider counts whole percent: 42 becomes an alpha of 0.42.
        if (c)
            c->alpha = std::clamp(static_cast<double>(v) / 100.0, 0.0, 1.0);
    } else if (show && c) {
        // The cast cuts the fraction off, so an alpha of 0.755 shows as 75%.
        v = static_cast<t_atom_long>(std::clamp(c->alpha, 0.0, 1.0) * 100);
        t_atom value;
        atom_setlong(&value, v);
        if (x->slider)
            object_method(x->slider, psym("setvalueof"), reinterpret_cast<void *>(1), &value);
    }
    // When there is no colour to show, as on the settings page, v is still 0 and the comment reads
    // 0%.
    char text[32];
    std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>(v));
    setText(x->opacityValue, text);
}

void updateToolbar(t_colorpopup *x)
{
    if (!x->gradient)
        return;
    setText(x->toolbarLabel, gensym_tr(x->filltype ? "Gradient" : "Color Fill")->s_name);
    const t_jrgba bg = background(x), selected = selectedColour(x);
    // Panel 0 lies under the fill type label, so page i belongs to panel i + 1. In a flat fill
    // none of them is marked as selected.
    for (int i = 0; i < 3; ++i)
        if (x->toolbarPanels[i + 1])
            setColourAttr(x->toolbarPanels[i + 1], "bgcolor", x->filltype && x->page == i ? selected : bg);
    for (t_object *picture : {x->colour1Picture, x->colour2Picture, x->gearPicture})
        setHidden(picture, !x->filltype);
    if (x->filltype) {
        recolour(x->colour1Picture, x->colour1);
        recolour(x->colour2Picture, x->colour2);
    }
}

void updateSettingsLabels(t_colorpopup *x)
{
    char text[64];
    double angle = 0;
    // The angle and blend point are read back from the editor, so the labels follow a drag as it
    // happens. The editor must exist; updateSettings checks that before calling.
    object_attr_getdouble_array(x->editor, psym("angle"), 1, &angle);
    std::snprintf(text, sizeof text, "Angle: %.1f%s", angle, "\xC2\xB0");
    setText(x->angleLabel, text);
    double proportion = 0;
    object_attr_getdouble_array(x->editor, psym("proportion"), 1, &proportion);
    // The translated text is itself the format, so a translation has to keep one %.1f and the
    // doubled percent sign. A proportion of 0.5 reads 50.0%.
    std::snprintf(text, sizeof text, gensym_tr("Blend Point: %.1f%%")->s_name, proportion * 100);
    setText(x->blendLabel, text);
}

void updateSettings(t_colorpopup *x)
{
    if (!x->gradient)
        return;
    // Visibility is settled before the early return below, so leaving the page hides the editor,
    // while the fill is loaded only when the page is on view.
    const bool shown = onSettingsPage(x);
    for (t_object *b : {x->editor, x->angleLabel, x->blendLabel})
        setHidden(b, !shown);
    if (!shown || !x->editor)
        return;
    t_fillspec fill{};
    object_method(x->owner, psym("get"), &fill);
    // The dictionary only carries the fill from the owner to the editor; it is made here and freed
    // here once the attribute is set.
    if (t_dictionary *d = dictionary_new()) {
        fillspec_setdictionary(&fill, d);
        t_atom a;
        atom_setobj(&a, d);
        object_attr_setvalueof(x->editor, psym("bgcolor"), 1, &a);
        object_free(d);
    }
    updateSettingsLabels(x);
}

void showLegend(t_colorpopup *x, bool shown)
{
    for (t_object *b : {x->rainbow, x->paletteName, x->paletteNameScreen})
        setHidden(b, !shown);
}

void refreshPages(t_colorpopup *x)
{
    // Needed after each change of filltype or page, since both decide which parts are hidden; each
    // step works that out again from the popup's fields.
    updateToolbar(x);
    updatePalette(x);
    updateSettings(x);
    showLegend(x, !onSettingsPage(x));
}

void updatePaletteName(t_colorpopup *x)
{
    std::string name = x->palette && x->palette->p_label ? x->palette->p_label->s_name : "";
    // The UTF-8 bytes are a small triangle pointing down, the mark of a menu. With no palette the
    // triangle stands alone.
    name += "  \xE2\x96\xBE";
    setText(x->paletteName, name.c_str());
}

/* The edited colour becomes c: the owner's attribute, the toolbar's picture, "updatecolor". */
void updatePreview(t_colorpopup *x, const t_jrgba &c)
{
    // On the settings page there is no edited colour, so nothing is written and the owner is not
    // told.
    t_jrgba *edited = editedColour(x);
    const char *attr = editedAttr(x);
    if (!edited || !attr || !x->owner)
        return;
    *edited = c;
    if (x->filltype)
        recolour(x->page == 0 ? x->colour1Picture : x->colour2Picture, c);
    t_object *owner = x->owner;
    // The popup's own copy is already set by now, so an "attr_modified" that comes back during
    // this call finds the new colour in place.
    setColourAttr(owner, attr, c);
    object_method(owner, psym("updatecolor"), edited);
}

void setAlpha(t_colorpopup *x, double alpha)
{
    if (t_jrgba *edited = editedColour(x)) {
        // Works on a copy, so red, green and blue stay and the change takes the same path to the
        // owner as a palette click.
        t_jrgba c = *edited;
        c.alpha = alpha;
        updatePreview(x, c);
    }
}

long cellAt(t_pt pt)
{
    // Written as negated comparisons so that a NaN coordinate is refused along with negative ones.
    if (!(pt.x >= 0) || !(pt.y >= 0))
        return -1;
    // Six cells to a row, each 35 wide and 20 high. The point (80, 45) is row 2, column 2, hence
    // cell 14. There is no upper limit here; the caller rejects results of 30 and more.
    return static_cast<long>(pt.y / 20) * 6 + static_cast<long>(pt.x / 35);
}

void popupMouseDown(t_colorpopup *x, t_object *, t_object *, t_pt pt, long) { x->pressedCell = cellAt(pt); }

void showPaletteMenu(t_colorpopup *x);

void popupMouseUp(t_colorpopup *x, t_object *screen, t_object *, t_pt pt, long)
{
    // The null test matters because a part that was not made is null and would otherwise match a
    // null screen.
    if (screen && screen == x->paletteScreen) {
        const long cell = cellAt(pt);
        t_jrgba *edited = editedColour(x);
        // Moving to another cell before the release cancels the click, as does a release outside
        // the 30 cells.
        if (cell != x->pressedCell || cell < 0 || cell >= kCells || !edited)
            return;
        t_jrgba c = paletteColour(x, cell);
        // The palette's own alpha is dropped; the opacity set with the slider outlasts a change of
        // cell.
        c.alpha = edited->alpha;
        updatePreview(x, c);
        updateOpacity(x, false, true, &c);
    } else if (screen && screen == x->fillTypeScreen) {
        // Flips between flat fill and gradient. The popup redraws from its own field first and
        // then hands the new value to the owner. On page 2 editedColour is null once the gradient
        // is on, and "updatecolor" gets that null.
        x->filltype = !x->filltype;
        refreshPages(x);
        object_attr_setchar(x->owner, psym("filltype"), x->filltype);
        object_method(x->owner, psym("updatecolor"), editedColour(x));
    } else if (screen && screen == x->paletteNameScreen) {
        showPaletteMenu(x);
    }
}

void freeLater(t_colorpopup *x)
{
    // The free waits for the message loop, because the callers run inside a notice that still uses
    // x. Two queued calls are possible: the first free takes x out of g_live and the second does
    // nothing.
    juce::MessageManager::callAsync([x] {
        if (g_live.count(x))
            object_free(x);
    });
}

void choosePage(t_colorpopup *x, char page)
{
    x->page = page;
    refreshPages(x);
    // The owner's picker follows the colour now being edited; the settings page has none to give
    // it.
    if (page < 2)
        object_method(x->owner, psym("picker"), nullptr, page == 0 ? &x->colour1 : &x->colour2);
}

void colourNotify(t_colorpopup *x, const char *what)
{
    if (x->owner)
        object_method(x->owner, psym("colornotify"), gensym(what));
}

t_zov_err popupNotify(t_colorpopup *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == psym("free")) {
        if (sender == x->owner) {
            // Cleared at once, so that popupFree neither detaches from nor notifies an owner that
            // is gone.
            x->owner = nullptr;
            freeLater(x);
        } else if (sender == x->view) {
            x->view = nullptr;
            // The patcher is forgotten along with the view, so popupFree will not free it a second
            // time.
            x->patcher = nullptr;
            freeLater(x);
        }
        return ZOV_ERR_NONE;
    }
    if (!x->owner)
        return ZOV_ERR_NONE;
    if (msg == psym("attr_modified")) {
        t_symbol *name = popupAttrName(data);
        // Hiding the window is what closes the popup. The value is checked too, because showing it
        // also changes "visible".
        if (sender == x->view && name == psym("visible") && !object_attr_getchar(x->view, psym("visible"))) {
            freeLater(x);
        } else if (sender == x->owner && name == psym("pickercolor")) {
            t_jrgba c = colourAttr(x->owner, "pickercolor");
            // A colour from the owner's picker is treated like a palette click, but brings its own
            // alpha, which the slider then shows.
            updatePreview(x, c);
            updateOpacity(x, false, true, &c);
        } else if (sender == x->owner && name == psym("color")) {
            // With a gradient the flat colour is not the one being edited, so the copy stays and
            // only the opacity display is refreshed.
            if (!x->filltype)
                x->colour = colourAttr(x->owner, "color");
            updateOpacity(x, false, true, editedColour(x));
        }
    } else if (msg == psym("mouseup")) {
        if (sender && sender == x->rainbow) {
            // The non-null first argument sets this request apart from those of choosePage and
            // popupShow, which pass null.
            object_method(x->owner, psym("picker"), reinterpret_cast<void *>(1), editedColour(x));
        } else if (sender && sender == x->colour1Picture) {
            choosePage(x, 0);
        } else if (sender && sender == x->colour2Picture) {
            choosePage(x, 1);
        } else if (sender && sender == x->gearPicture) {
            choosePage(x, 2);
        }
    } else if (msg == psym("fill_dictionary_changed") && sender == x->editor) {
        // The editor's whole fill, not a single colour, goes back to the owner. On the settings
        // page editedColour is null, so "updatecolor" arrives without a colour.
        t_fillspec fill{};
        object_attr_getfillspec(x->editor, psym("bgcolor"), &fill);
        object_method(x->owner, psym("set"), &fill, reinterpret_cast<void *>(1), nullptr);
        object_method(x->owner, psym("updatecolor"), editedColour(x));
        updateSettingsLabels(x);
    } else if ((msg == psym("fill_dictionary_drag_start") && sender == x->editor) ||
               (msg == psym("slider_mousedown") && sender == x->slider)) {
        // The start and end of a drag in the editor or on the slider reach the owner as a pair,
        // bracketing the many changes between them.
        colourNotify(x, "colorwell_begintransaction");
    } else if ((msg == psym("fill_dictionary_drag_end") && sender == x->editor) ||
               (msg == psym("slider_mouseup") && sender == x->slider)) {
        colourNotify(x, "colorwell_endtransaction");
    } else if (msg == psym("colorchanged") && sender == x->owner) {
        // The copies are read again first, since the updates below draw from them and not from the
        // owner.
        readOwner(x);
        updateToolbar(x);
        updateSettings(x);
        showLegend(x, !onSettingsPage(x));
    } else if (msg == psym("modified") && sender == x->slider) {
        // Only the alpha of this temporary is filled in; setAlpha joins it to the edited colour's
        // red, green and blue.
        t_jrgba c{};
        updateOpacity(x, true, false, &c);
        setAlpha(x, c.alpha);
    }
    return ZOV_ERR_NONE;
}

/* A box of the popup; none of a class the program does not have (its pictures, until then). */
t_object *makeBox(t_colorpopup *x, const char *text)
{
    // Room for the 63 characters that the scan allows and the closing zero.
    char cls[64] = "";
    if (!x->patcher || std::sscanf(text, "@zovclass %63s", cls) != 1 || !class_findbyname(psym("box"), gensym(cls)))
        return nullptr;
    // The finished text is passed as an argument and not as the format, so a percent sign in it is
    // not read a second time.
    return newobject_sprintf(x->patcher, "%s", text);
}

template <typename... A> t_object *box(t_colorpopup *x, const char *format, A... args)
{
    // A text longer than 511 characters is cut off here, which would lose the attributes at its
    // end.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return makeBox(x, text);
}

void attachTo(t_colorpopup *x, t_object *o)
{
    if (o)
        object_attach_byptr_register(x, o, psym("box"));
}

void makeBoxes(t_colorpopup *x)
{
    // The title row moves the contents down by 20. The five rows of cells take 100, from 20 to 120
    // or from 40 to 140, and the opacity row starts where they end.
    const int top = x->titleRow ? 40 : 20, row = x->titleRow ? 140 : 120;
    const t_jrgba bg = background(x);
    const std::string font = quotedIfBlank(fontName());
    /* The backgrounds stay behind what they hold, whatever order the boxes are made in. */
    const char *panel =
        "@zovclass colorpopup.panel @patching_rect %.2f %.2f %.2f %.2f @bgcolor %.2f %.2f %.2f %.2f @background 1";
    box(x, panel, 0.0, 0.0, 210.0, x->titleRow ? 161.0 : 141.0, bg.red, bg.green, bg.blue, bg.alpha);
    // Each cell is one smaller than its 35 by 20 slot, leaving a thin line between neighbours.
    // Without a title, cell 14 is in column 2 and row 2, at 70.5 and 60.5.
    for (long i = 0; i < kCells; ++i)
        x->cells[i] = box(x,
                          "@zovclass colorpopup.panel @patching_rect %.2f %.2f %2.f %.2f @bgcolor %.2f %.2f %.2f %.2f "
                          "@rounded 0",
                          35.0 * (i % 6) + 0.5, 20.0 * (i / 6) + top + 0.5, 34.0, 19.0, 0.0, 0.0, 0.0, 0.0);
    // One click area spans all the cells, and cellAt divides its 210 by 100 into 6 by 5. A change
    // to the cell grid has to be made in both places.
    x->paletteScreen = box(x, "@zovclass clickscreen @patching_rect 0 %d %d %d", top, 210, 100);
    // The size of 101 gives the values 0 to 100, which updateOpacity reads as percent.
    x->slider = box(x,
                    "@zovclass colorpopup.slider @patching_rect %d %d %d %d @bgcolor 0 0 0 0 @thickness 25 @size 101 "
                    "@knobshape 3",
                    54, row + 1, 116, 18);
    attachTo(x, x->slider);
    x->opacityLabel = box(x,
                          "@zovclass colorpopup.comment @patching_rect %d %d %d %d @textcolor 0.9 0.9 0.9 1. @text %s "
                          "@fontname %s @fontsize 11",
                          6, row, 44, 17, quotedIfBlank(gensym_tr("Opacity")->s_name).c_str(), font.c_str());
    x->opacityValue = box(x,
                          "@zovclass colorpopup.comment @patching_rect %d %d %d %d @textcolor 0.9 0.9 0.9 1. "
                          "@fontname %s @fontsize 11",
                          173, row, 44, 17, font.c_str());

    const double y = x->titleRow ? 22 : 2;
    x->rainbow = box(x, "@zovclass svgcolor @patching_rect %.2f %.2f %.2f %.2f @filename rainbow.svg @draggable 0 "
                        "@togglemode 1",
                     17.0, y, 16.0, 16.0);
    if (x->rainbow) {
        t_atom a[8];
        zov::toolkitboxes::colourAtoms(t_jrgba{0, 0, 0, 1}, a);
        zov::toolkitboxes::colourAtoms(t_jrgba{0.5, 0.5, 0.5, 1}, a + 4);
        object_method_typed(x->rainbow, psym("remap_on"), 8, a, nullptr);
        attachTo(x, x->rainbow);
    }
    x->paletteNameScreen = box(x, "@zovclass clickscreen @patching_rect %.2f %.2f %.2f %.2f", 70.0, y - 2, 140.0, 18.0);
    x->paletteName = box(x,
                         "@zovclass colorpopup.comment @patching_rect %.2f %.2f %.2f %.2f @textcolor 0.9 0.9 0.9 1 "
                         "@fontname %s @fontface 1 @fontsize 11",
                         70.0, y - 2, 140.0, 16.0, font.c_str());

    // Without the gradient flag these parts stay null, and the functions that handle them either
    // return early or skip them.
    if (x->gradient) {
        const double t = x->titleRow ? 161 : 141;
        // Left edge and width of each toolbar panel. The widths 93, 38, 38 and 41 add up to the
        // popup's 210, and each edge is the sum of the widths before it.
        const double panels[4][2] = {{0, 93}, {93, 38}, {131, 38}, {169, 41}};
        for (int i = 0; i < 4; ++i)
            x->toolbarPanels[i] = box(x, panel, panels[i][0], t, panels[i][1], 26.0, bg.red, bg.green, bg.blue, bg.alpha);
        x->fillTypeScreen = box(x, "@zovclass clickscreen @patching_rect %.2f %.2f %.2f %.2f", 0.0, t, 93.0, 26.0);
        x->toolbarLabel = box(x,
                              "@zovclass colorpopup.comment @patching_rect %.2f %.2f %.2f %.2f @textcolor 1 1 1 1 "
                              "@fontname %s @fontface 1 @fontsize 11",
                              4.0, t + 4, 89.0, 22.0, font.c_str());
        const char *picture = "@zovclass svgcolor @patching_rect %.2f %.2f %.2f %.2f @filename %s @draggable 0";
        x->colour1Picture = box(x, picture, 104.0, t + 5, 16.0, 16.0, "cp_rect_fill_frame.svg");
        x->colour2Picture = box(x, picture, 142.0, t + 5, 16.0, 16.0, "cp_rect_fill_frame.svg");
        x->gearPicture = box(x, picture, 181.5, t + 5, 16.0, 16.0, "gear.svg");
        recolour(x->gearPicture, {1, 1, 1, 1});
        for (t_object *p : {x->colour1Picture, x->colour2Picture, x->gearPicture})
            attachTo(x, p);
        const double s = x->titleRow ? 24 : 4;
        // Made hidden; updateSettings shows it when the settings page is chosen and fills it at
        // that time.
        x->editor = box(x, "@zovclass filldemo @patching_rect %.2f %.2f %.2f %.2f @hidden 1 @editmode 1", 4.0, s, 202.0,
                        115.0);
        attachTo(x, x->editor);
        const char *label = "@zovclass colorpopup.comment @patching_rect %.2f %.2f %.2f %.2f @textcolor 0.9 0.9 0.9 1 "
                            "@fontname %s @fontsize 11 @hidden 1";
        x->angleLabel = box(x, label, 4.0, 121.0, 93.0, 18.0, font.c_str());
        x->blendLabel = box(x, label, 105.0, 121.0, 93.0, 18.0, font.c_str());
    }

    if (x->titleRow) {
        x->titlePanel = box(x, panel, 0.0, 0.0, 210.0, 20.0, bg.red, bg.green, bg.blue, bg.alpha);
        x->title = box(x,
                       "@zovclass colorpopup.comment @patching_rect %.2f %.2f %.2f %.2f @textcolor 1 1 1 1 "
                       "@fontname %s @fontface 1 @fontsize 11 @textjustification 1",
                       0.0, 0.0, 210.0, 20.0, font.c_str());
        t_symbol *caption = object_attr_getsym(x->owner, psym("captiontext"));
        t_symbol *stylemap = object_attr_getsym(x->owner, psym("stylemapname"));
        std::string title = caption ? caption->s_name : "";
        // The style map's name follows the caption after a diamond, as in "caption  ◆  name";
        // without a name the caption stands alone.
        if (stylemap && *stylemap->s_name)
            title = title + "  \xE2\x97\x86  " + stylemap->s_name;
        setText(x->title, title.c_str());
    }
    // The popup becomes the listener of its click areas, which is how popupMouseDown and
    // popupMouseUp get called. fillTypeScreen is null in a popup without gradient.
    for (t_object *screen : {x->paletteScreen, x->paletteNameScreen, x->fillTypeScreen})
        if (screen)
            object_attr_setobj(screen, psym("listener"), &x->ob);
}

void popupShow(t_colorpopup *x, t_object *, t_object *ownerview, t_rect *r)
{
    // A popup is shown once: when it already has a patcher, another "show" does nothing.
    if (!r || x->patcher)
        return;
    // Freeing the other popup clears g_open through popupFree and has its owner send
    // "popuphiding", all before this one is built.
    if (g_open && g_open != x)
        object_free(g_open);
    x->ownerview = ownerview;
    t_rect rect{};
    colorpopup_makeviewrect(r, x->offset, x->titleRow, x->gradient, &rect);
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 "
        "@noedit 1",
        rect.x, rect.y, rect.width, rect.height, quotedIfBlank(gensym_tr("Palette")->s_name).c_str(), 1.0, 1.0, 1.0,
        1.0);
    if (!d)
        return;
    t_atom a[2];
    atom_setobj(a, d);
    x->patcher = static_cast<t_object *>(object_new_typed(psym("nobox"), psym("jpatcher"), 1, a));
    object_free(d);
    if (!x->patcher)
        return;
    // Locked, so that clicks work the boxes instead of editing them.
    jpatcher_set_locked(x->patcher, 1);
    object_attr_setchar(x->patcher, psym("enablehscroll"), 0);
    object_attr_setchar(x->patcher, psym("enablevscroll"), 0);
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, psym("colorpopupholder"));
    x->view = static_cast<t_object *>(object_new_typed(psym("nobox"), psym("patcherview"), 2, a));
    if (x->view)
        object_attr_setobj(x->view, psym("owner"), &x->ob);
    // The boxes are made and filled while the view is still invisible, so the window does not
    // appear half built.
    makeBoxes(x);
    updatePaletteName(x);
    updatePalette(x);
    updateOpacity(x, false, true, editedColour(x));
    updateToolbar(x);
    if (x->view) {
        // Attached before it is made visible; from then on popupNotify hears when the view is
        // hidden or freed.
        attachTo(x, x->view);
        object_attr_setchar(x->view, psym("visible"), 1);
    }
    g_open = x;
    object_method(x->owner, psym("picker"), nullptr, editedColour(x));
}

// Frees at once, unlike the notices, which go through freeLater; the popup must not be used after
// this message.
void popupClickInScreen(t_colorpopup *x) { object_free(x); }

void popupNothing(t_colorpopup *, t_object *) {}

void *popupNew(t_symbol *, long argc, t_atom *argv)
{
    // Expects the owner object, the vertical offset and the flags, in that order; with fewer atoms
    // or a null owner no popup is made.
    if (argc < 3 || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *x = static_cast<t_colorpopup *>(object_alloc(g_popupClass));
    if (!x)
        return nullptr;
    x->owner = static_cast<t_object *>(atom_getobj(argv));
    x->offset = atom_getlong(argv + 1);
    // Bit 1 asks for the title row, 2 for the dark colours and 8 for the gradient parts. A value
    // of 11 is 8 + 2 + 1 and asks for all three.
    const t_atom_long flags = atom_getlong(argv + 2);
    x->titleRow = (flags & 1) != 0;
    x->dark = (flags & 2) != 0;
    x->flag4 = (flags & 4) != 0;
    x->gradient = (flags & 8) != 0;
    x->pressedCell = -1;
    // Has to follow the flags, because gradient decides whether colour1 and colour2 are read.
    readOwner(x);
    x->palette = colorpalette_default(object_attr_getsym(x->owner, psym("colorattrname")));
    g_live.insert(x);
    // The link runs both ways: the owner listens to the popup, which is registered here, and the
    // popup listens to the owner. popupFree undoes both.
    object_attach_byptr_register(x->owner, x, psym("nobox"));
    object_attach_byptr(x, x->owner);
    return x;
}

void popupFree(t_colorpopup *x)
{
    // First of all, so that a queued free or a menu choice finds nothing from here on.
    g_live.erase(x);
    if (g_open == x)
        g_open = nullptr;
    if (t_object *owner = x->owner) {
        // Cleared before the detaching, so a notice that arrives meanwhile stops at popupNotify's
        // owner check. "popuphiding" goes out last, when the popup no longer listens to the owner.
        x->owner = nullptr;
        object_detach_byptr(x, owner);
        object_detach_byptr(owner, x);
        object_notify(owner, psym("popuphiding"), nullptr);
    }
    // Freeing the patcher takes the boxes with it, so the popup stops listening to them first and
    // gets no "free" notices while it is being torn down.
    for (t_object *o : {x->view, x->slider, x->rainbow, x->colour1Picture, x->colour2Picture, x->gearPicture, x->editor})
        if (o)
            object_detach_byptr(x, o);
    x->view = nullptr;
    if (t_object *p = x->patcher) {
        // The field is emptied before the free, so code called back during it no longer finds the
        // patcher.
        x->patcher = nullptr;
        object_free(p);
    }
}

void showPaletteMenu(t_colorpopup *x)
{
    long count = 0;
    t_symbol **names = nullptr;
    colorpalette_getnames(&count, &names);
    juce::PopupMenu menu;
    for (long i = 0; i < count; ++i)
        menu.addItem(static_cast<int>(i + 1), juce::String::fromUTF8(names[i]->s_name), true,
                     x->palette && names[i] == x->palette->p_label);
    // Only the array of names is freed; the names themselves are symbols and belong to the symbol
    // table.
    if (names)
        sysmem_freeptr(names);
    // The menu is placed at the palette name in screen coordinates; if its box or the view cannot
    // be found, the rectangle stays empty.
    juce::Rectangle<int> below;
    t_rect r{};
    if (x->view && x->paletteName && jbox_get_rect_for_view(x->paletteName, x->view, &r) == ZOV_ERR_NONE) {
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(x->view, r.x, r.y, &sx, &sy);
        below = {static_cast<int>(sx), static_cast<int>(sy), juce::roundToInt(r.width), juce::roundToInt(r.height)};
    }
    // The call returns while the menu is still open, and the popup can be freed before the choice
    // comes. The captured pointer is therefore only compared with g_live until it is found there.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(below), [x](int chosen) {
        if (chosen > 0 && g_live.count(x))
            zov::toolkitboxes::choosePopupPalette(&x->ob, chosen - 1);
    });
}

t_colorpopup *asPopup(t_object *o)
{
    // The class is compared before the cast, so another object, or a call before registration,
    // gives null.
    return o && g_popupClass && object_class(o) == g_popupClass ? reinterpret_cast<t_colorpopup *>(o) : nullptr;
}

} // namespace

namespace zov::toolkitboxes {

t_object *openColourPopup() { return g_open ? &g_open->ob : nullptr; }

t_object *popupPart(t_object *popup, PopupPart part)
{
    t_colorpopup *x = asPopup(popup);
    if (!x)
        return nullptr;
    switch (part) {
    case PopupPart::view: return x->view;
    case PopupPart::patcher: return x->patcher;
    case PopupPart::paletteScreen: return x->paletteScreen;
    case PopupPart::slider: return x->slider;
    case PopupPart::opacityValue: return x->opacityValue;
    }
    return nullptr;
}

t_object *popupCell(t_object *popup, long i)
{
    t_colorpopup *x = asPopup(popup);
    // Null both for an index outside 0 to 29 and for a cell that was not made.
    return x && i >= 0 && i < kCells ? x->cells[i] : nullptr;
}

void choosePopupPalette(t_object *popup, long index)
{
    t_colorpopup *x = asPopup(popup);
    if (!x)
        return;
    // An index without a palette leaves the present one in place. A new palette recolours the
    // cells and the name, but the edited colour changes only when a cell is clicked.
    if (t_colorpalette *p = colourPaletteAt(index)) {
        x->palette = p;
        updatePalette(x);
        updatePaletteName(x);
    }
}

void registerColourPopupClasses()
{
    if (g_popupClass)
        return;
    // The classes of the popup's parts are registered along with it, since makeBox looks a class
    // up by name and leaves out a box whose class is not found.
    registerColourPopupBoxClasses();
    registerPopupHolderClass();
    t_class *c = class_new("colorpopup", zov::asMethod(&popupNew), zov::asMethod(&popupFree), sizeof(t_colorpopup),
                           nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&popupNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popupMouseDown), "clickscreen_mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popupMouseUp), "clickscreen_mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popupShow), "show", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popupClickInScreen), "clickinscreen", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popupNothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_popupClass = c;
}

} // namespace zov::toolkitboxes

extern "C" void colorpopup_makeviewrect(t_rect *r, t_atom_long offset, long title, long gradient, t_rect *out)
{
    if (!r || !out)
        return;
    // With title row and toolbar the height is 161 + 26 = 187. makeBoxes puts the toolbar at the
    // same 161 or 141, so these numbers have to change together.
    const double width = 210, height = (title ? 161 : 141) + (gradient ? 26 : 0);
    // Half of the width of 210, so the popup is centred under r. A well at 300 with a width of 40
    // has its middle at 320 and the popup starts at 215.
    double x = r->x + r->width / 2 - 105;
    const double y = r->y + r->height + static_cast<double>(offset);
    const juce::Point<int> corner(juce::roundToInt(r->x), juce::roundToInt(r->y));
    // Without a message manager the displays are not asked, and the centred position is returned
    // as it is.
    if (juce::MessageManager::getInstanceWithoutCreating()) {
        if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(corner)) {
            const juce::Rectangle<int> area = d->totalArea;
            // Only the horizontal position is kept on the display that holds r's corner; y is left
            // alone. On a display ending at 1440, a start of 1300 moves back to 1230.
            if (x < area.getX())
                x = area.getX();
            if (x + width > area.getRight())
                x = area.getRight() - width;
        }
    }
    *out = {x, y, width, height};
}
