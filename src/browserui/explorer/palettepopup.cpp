/* The palette's boxes live in its patcher; the palette watches the patcher (its going frees
   nothing here but forgets it) and the popover view (hidden: the toolbar button is unticked).
   Icons of categories other than the current one sit off the view. */
#include "browserui/explorer/palettepopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/zovcommandmessages.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/explorer/explorer.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/objectrows.h"
#include "browserui/panel/panelbuilder.h"
#include "data/jsonreader.h"
#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "zov/appservices.h"
#include "zov/commands.h"
#include "zov/datetime.h"
#include "zov/jsvg.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"

namespace zov::browserui {

namespace {

// Sizes the fixed arrays of Palette and caps what categoriesOf returns. The upper bound 5 in
// iconsOf is this value less one and must change with it.
constexpr int kMostCategories = 6;
constexpr double kTitleFontSize = 11.6;
constexpr double kLabelHeight = 20;
// Used both as the patcher's background and as the colour that white in an icon is turned into, so
// the two blend.
const t_jrgba kBackground{89 / 255.0, 94 / 255.0, 100 / 255.0, 1};
const t_jrgba kWhite{1, 1, 1, 1};
const t_jrgba kBlack{0, 0, 0, 1};

// The object header comes first because the palette is handed out as &x->ob and cast back by
// asPalette. The boxes belong to the patcher, while the palette dictionary and the icon lists
// belong to this struct and go in palettepopup_free.
struct Palette {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *namelabel, *digestlabel;
    t_object *separator;
    t_object *underline;
    t_object *categorylabels[kMostCategories];
    t_object *clickareas[kMostCategories];
    // Written when palettepopup_layout runs with titles, and read by later layouts to place the
    // underline.
    double titlex[kMostCategories], titlewidth[kMostCategories];
    long rows, columns, width, height;
    std::vector<t_object *> *icons; /* kMostCategories lists; the patcher owns the boxes */
    t_object *ownerview;
    t_dictionary *palette;
    long categorycount;
    long current;
    long mosticons;
    // Null for a palette in a window of its own; then there is no button to untick and no hide
    // time to note.
    t_symbol *toolbarcmd;
};

t_class *g_paletteClass = nullptr;
// Shared by all palettes, so a new popover opens on the category chosen last. It is an index into
// a list that may since have become shorter, hence the clamp in palettepopup_createwindow.
long g_lastCategory = 0;

std::unordered_map<t_symbol *, double> &hideTimes()
{
    static std::unordered_map<t_symbol *, double> times;
    return times;
}

t_symbol *sym(const char *s) { return gensym(s); }

const char *systemFont()
{
    t_symbol *font = systemfontsym();
    return mayquote(font && *font->s_name ? font->s_name : "Arial");
}

/* The category dictionaries of the palette, at most six. */
std::vector<t_dictionary *> categoriesOf(t_dictionary *palette)
{
    std::vector<t_dictionary *> out;
    long count = 0;
    t_atom *atoms = nullptr;
    if (!palette || dictionary_getatoms(palette, sym("categories"), &count, &atoms) != ZOV_ERR_NONE)
        return out;
    // The cap counts accepted entries, not atoms: if the first of eight atoms is no dictionary,
    // the next six can still be taken.
    for (long i = 0; i < count && static_cast<int>(out.size()) < kMostCategories; ++i)
        if (atom_gettype(atoms + i) == ATOM_OBJECT)
            if (auto *d = static_cast<t_object *>(atom_getobj(atoms + i)); d && object_classname(d) == sym("dictionary"))
                out.push_back(reinterpret_cast<t_dictionary *>(d));
    return out;
}

// Names come out in the order stored. Atoms that are no symbol, and empty names, are dropped, so
// each result can serve as a class name and a file name stem.
std::vector<t_symbol *> classesOf(t_dictionary *category, const char *key)
{
    std::vector<t_symbol *> out;
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms(category, sym(key), &count, &atoms) != ZOV_ERR_NONE)
        return out;
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYMBOL && *atom_getsym(atoms + i)->s_name)
            out.push_back(atom_getsym(atoms + i));
    return out;
}

/* The category's colour, or none when the dictionary has no four numbers under "color". */
bool colourOf(t_dictionary *category, t_jrgba &c)
{
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms(category, sym("color"), &count, &atoms) != ZOV_ERR_NONE || count != 4)
        return false;
    c = {atom_getfloat(atoms), atom_getfloat(atoms + 1), atom_getfloat(atoms + 2), atom_getfloat(atoms + 3)};
    return true;
}

// Gives the empty symbol rather than null, so callers may read s_name without a test.
t_symbol *nameOf(t_dictionary *category)
{
    t_symbol *name = nullptr;
    return dictionary_getsym(category, sym("name"), &name) == ZOV_ERR_NONE && name ? name : sym("");
}

void setRect(t_object *box, double x, double y, double w, double h)
{
    if (box)
        placeBox(box, {x, y, w, h});
}

void setText(t_object *box, t_symbol *text)
{
    if (!box)
        return;
    t_atom a;
    atom_setsym(&a, text);
    object_method_typed(box, sym("set"), 1, &a, nullptr);
}

// Sends eight floats, the four parts of the colour to replace and then the four of its
// replacement.
void remap(t_object *icon, const char *table, const t_jrgba &from, const t_jrgba &to)
{
    const double values[8] = {from.red, from.green, from.blue, from.alpha, to.red, to.green, to.blue, to.alpha};
    t_atom a[8];
    for (int i = 0; i < 8; ++i)
        atom_setfloat(a + i, values[i]);
    object_method_typed(icon, sym(table), 8, a, nullptr);
}

// Black in the drawing takes the category's colour at rest and white under the mouse. Without a
// category colour black is mapped to itself.
void palettepopup_remapmessage(t_object *icon, const t_jrgba *colour)
{
    remap(icon, "remap_global", kWhite, kBackground);
    remap(icon, "remap_off", kBlack, colour ? *colour : kBlack);
    remap(icon, "remap_mouseover", kBlack, kWhite);
}

// An index out of range lands on the nearest list instead of outside the array.
std::vector<t_object *> &iconsOf(Palette *x, long category) { return x->icons[std::clamp(category, 0L, 5L)]; }

// Measures the translated name, since that is what the label shows, in bold at the labels' font
// size.
double titleWidth(t_symbol *name)
{
    const juce::Font font(static_cast<float>(kTitleFontSize), juce::Font::bold);
    return font.getStringWidthFloat(juce::String::fromUTF8(str_tr(name->s_name)));
}

// Computes the grid, resizes the view if there is one, and places the current category's icons,
// the separator and the labels. Titles are measured and set only when withTitles is true;
// otherwise their stored positions serve for the underline. The first layout after buildBoxes must
// therefore be one with titles.
void palettepopup_layout(Palette *x, bool withTitles)
{
    const bool several = x->categorycount >= 2;
    const long shown = several ? x->current : 0;
    const std::vector<t_object *> &icons = iconsOf(x, shown);
    const PaletteGrid grid = paletteGrid(static_cast<long>(icons.size()), x->categorycount, x->mosticons);
    x->columns = grid.columns;
    x->rows = grid.rows;
    x->width = grid.width;
    x->height = grid.height;
    if (x->view) {
        t_rect r{};
        patcherview_get_rect(x->view, &r);
        r.width = static_cast<double>(x->width);
        r.height = static_cast<double>(x->height);
        patcherview_set_rect(x->view, &r);
    }
    // Leaves room above the icons for the row of titles, which appears only with two or more
    // categories.
    const double below = several ? 33 : 0;
    for (size_t k = 0; k < icons.size(); ++k) {
        // Cells are 32 apart with a 24 square icon in each. With 17 columns and no titles, icon 20
        // falls in column 3 of row 1 and goes to x 108, y 44.
        const long c = x->columns > 0 ? static_cast<long>(k) % x->columns : 0;
        const long r = x->columns > 0 ? static_cast<long>(k) / x->columns : 0;
        setRect(icons[k], 32.0 * c + 12, 32.0 * r + 12 + below, 24, 24);
    }
    // Two rows without titles put the line at 81 in a height of 113; one row with titles puts it
    // at 82 in 114. Either way 32 are left below it for the labels.
    const double lineY = 32.0 * x->rows + 17 + below;
    setRect(x->separator, 0, lineY, static_cast<double>(x->width), 1);
    // The labels take one line of their font below the separator (a box 0 high shows nothing).
    setRect(x->namelabel, 8, lineY, 100, kLabelHeight);
    setRect(x->digestlabel, 108, lineY, static_cast<double>(x->width) - 108, kLabelHeight);
    if (withTitles) {
        double sum = 0;
        double widths[kMostCategories] = {};
        const std::vector<t_dictionary *> categories = categoriesOf(x->palette);
        const long count = std::min<long>(x->categorycount, static_cast<long>(categories.size()));
        for (long i = 0; i < count; ++i) {
            widths[i] = titleWidth(nameOf(categories[static_cast<size_t>(i)]));
            sum += widths[i] + 6;
        }
        // Shares the width left over among the spaces between titles. For a width of 240 and
        // titles 50 and 60 wide, sum is 122 and gap is 224 - 122 + 3 = 105, so the boxes start at
        // 8 and 166 and the last ends at 229.
        const double gap = several ? ((static_cast<double>(x->width) - 16) - sum) / static_cast<double>(count - 1) + 3 : 3;
        // A lone category's title goes on the line below the separator, in the same place as the
        // name label. That is why palettepopup_notify hides it when an icon is entered.
        const double y = several ? 5 : lineY;
        double left = 8;
        for (long i = 0; i < count; ++i) {
            x->titlex[i] = left;
            x->titlewidth[i] = widths[i] + 3;
            setRect(x->categorylabels[i], left, y, x->titlewidth[i], 30);
            // The click area covers exactly its label, so a press on the title reaches the area's
            // listener.
            setRect(x->clickareas[i], left, y, x->titlewidth[i], 30);
            setText(x->categorylabels[i], sym(str_tr(nameOf(categories[static_cast<size_t>(i)])->s_name)));
            left += x->titlewidth[i] + gap;
        }
    }
    if (several)
        setRect(x->underline, x->titlex[x->current] + 2, 25, x->titlewidth[x->current], 3);
}

void switchCategory(Palette *x, long category)
{
    if (category == x->current || category < 0 || category >= x->categorycount)
        return;
    // The old icons are moved off while current still names their category. The layout places just
    // the new category's icons and would leave these where they are.
    for (t_object *icon : iconsOf(x, x->current))
        setRect(icon, -100, -100, 10, 10);
    x->current = category;
    g_lastCategory = category;
    // Titles keep their places on a switch, so the stored positions are enough and only the
    // underline moves.
    palettepopup_layout(x, false);
}

/* The class's own picture, else the generic object's: a class without one would show nothing
   to point at. */
t_symbol *iconFile(t_symbol *name)
{
    t_symbol *own = sym((std::string(name->s_name) + ".svg").c_str());
    t_jsvg *svg = nullptr;
    // svg stays null unless a picture is loaded, and that pointer alone decides between the two
    // file names.
    jsvg_load_cached(own, &svg);
    return svg ? own : sym("newobj.svg");
}

// Makes an empty label off the view, which palettepopup_layout places and setText fills. It may be
// null; setRect and setText accept that.
t_object *comment(t_object *patcher, bool bold, const t_jrgba &colour)
{
    return newobject_sprintf(patcher,
                             "@zovclass %s @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname %s %s@text \"\" "
                             "@textcolor %.2f %.2f %.2f %.2f",
                             browserBoxClass("comment"), systemFont(), bold ? "@fontface 1 " : "", colour.red,
                             colour.green, colour.blue, colour.alpha);
}

// Fills the patcher from the palette dictionary, with every box made off the view at a token size.
// categorycount and mosticons are set here, and the grid depends on both, so this runs before any
// layout.
void buildBoxes(Palette *x)
{
    t_object *p = x->patcher;
    x->namelabel = comment(p, true, kWhite);
    x->digestlabel = comment(p, false, kWhite);
    x->separator = newobject_sprintf(p, "@zovclass %s @patching_rect -100 -100 1 1", browserBoxClass("uvra.line"));
    x->underline = newobject_sprintf(p, "@zovclass %s @patching_rect -100 -100 1 1 @border 2 @linecolor 0.9 0.9 0.9 1.",
                                     browserBoxClass("uvra.line"));
    const std::vector<t_dictionary *> categories = categoriesOf(x->palette);
    x->categorycount = static_cast<long>(categories.size());
    x->mosticons = 0;
    for (long i = 0; i < x->categorycount; ++i) {
        t_dictionary *category = categories[static_cast<size_t>(i)];
        t_jrgba colour{};
        const bool coloured = colourOf(category, colour);
        std::vector<t_object *> &list = iconsOf(x, i);
        // Primary classes come first, and the secondary ones follow in the same list, so the order
        // of the list is the order on screen.
        for (const char *key : {"primary_classes", "secondary_classes"})
            for (t_symbol *name : classesOf(category, key)) {
                // The class name travels in the box as "dataname", which palettepopup_notify reads
                // back to know what to describe or insert.
                t_object *icon = newobject_sprintf(p,
                                                   "@zovclass svgcolor @patching_rect -100 -100 1 1 @filename %s "
                                                   "@dataname %s @dataindex %ld",
                                                   mayquote(iconFile(name)->s_name), mayquote(name->s_name), i);
                // A box that can't be made is left out of the list, so the grid closes up without
                // a hole.
                if (!icon)
                    continue;
                palettepopup_remapmessage(icon, coloured ? &colour : nullptr);
                // Attaching is what brings the icon's mouse messages, and the news of its going,
                // to palettepopup_notify.
                object_attach_byptr_register(&x->ob, icon, sym("nobox"));
                list.push_back(icon);
            }
        // The longest list sets the columns for all categories, so the popover keeps its width
        // when the category changes.
        x->mosticons = std::max(x->mosticons, static_cast<long>(list.size()));
    }
    for (long i = 0; i < x->categorycount; ++i) {
        // With one category there is nothing to switch to, so its click area stays null.
        if (x->categorycount >= 2) {
            x->clickareas[i] = newobject_sprintf(p, "@zovclass clickscreen @patching_rect -100 -100 1 1");
            if (x->clickareas[i])
                object_attr_setobj(x->clickareas[i], sym("listener"), &x->ob);
        }
        t_jrgba colour{};
        // The title takes the same colour as the category's icons, or white when none is given.
        x->categorylabels[i] = comment(p, true, colourOf(categories[static_cast<size_t>(i)], colour) ? colour : kWhite);
    }
}

// Without a primary display no popover is made; the palette and its patcher still exist, with a
// null view.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// toolbarcmd must be set before this is called, since its name goes into the popover's
// description.
t_object *popoverView(Palette *x)
{
    if (!hasDisplay())
        return nullptr;
    t_dictionary *d = dictionary_sprintf(
        "@autodismiss 1 @followownerview 1 @borderthickness 1. @bordercolor 0.85 0.85 0.85 1.0 @bordercornersize 8. "
        "@candragbackground 0 @toolbaroffset 3 @positioninsidetoolbar 1 @drawarrow 1 @animationtime 150 "
        "@animationgrowpos 1 @toolbarcmd %s",
        mayquote(x->toolbarcmd->s_name));
    return newPopupHolderView(x->patcher, d, x->ownerview, &x->ob);
}

void untick(Palette *x)
{
    if (x->toolbarcmd)
        jmenu_command_setstate(x->toolbarcmd, 0);
}

// Detaches from the view and patcher and drops the pointers to their boxes without freeing
// anything. Afterwards patcher is null, which lets palettepopup_createwindow build a new one.
void forgetPatcher(Palette *x)
{
    if (x->view)
        object_detach_byptr(&x->ob, x->view);
    if (x->patcher)
        object_detach_byptr(&x->ob, x->patcher);
    for (int i = 0; i < kMostCategories; ++i) {
        x->icons[i].clear();
        x->categorylabels[i] = x->clickareas[i] = nullptr;
    }
    x->namelabel = x->digestlabel = x->separator = x->underline = nullptr;
    x->patcher = x->view = nullptr;
}

// Finds a box by comparing pointers, so sender is not read and may be any object. When it is no
// icon the result is -1 and category is left alone.
long iconIndex(Palette *x, t_object *sender, long *category)
{
    for (long c = 0; c < x->categorycount; ++c) {
        const std::vector<t_object *> &icons = iconsOf(x, c);
        for (size_t k = 0; k < icons.size(); ++k)
            if (icons[k] == sender) {
                *category = c;
                return static_cast<long>(k);
            }
    }
    return -1;
}

// Adds the insertion key in brackets, set in by thin spaces, when the class has one: two spaces
// and then the key after the name. Otherwise the name stands alone.
t_symbol *hoverName(t_symbol *name)
{
    std::string text = name->s_name;
    t_symbol *key = interface_lookupinsertobj(name);
    if (key && *key->s_name)
        text += "  (\u2009" + std::string(key->s_name) + "\u2009)";
    return sym(text.c_str());
}

// referenceText answers empty for a missing dictionary or entry, so a class without reference
// information clears the label.
t_symbol *digestOf(t_symbol *name)
{
    return sym(referenceText(object_refpage_get_class_info_fromclassname_ex(sym("box"), name), "digest").toRawUTF8());
}

// Receives everything the palette is attached to: the patcher, the view and the icons. Objects
// that are going are dealt with first, so no later branch asks anything of them; then come the
// icons' mouse messages, and last the view's change of visibility.
t_zov_err palettepopup_notify(Palette *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Both messages may come for one object. The second finds the pointer already forgotten, falls
    // through to the icon lists and removes nothing.
    if (msg == sym("free") || msg == sym("willfree")) {
        if (sender == x->patcher) {
            forgetPatcher(x);
            untick(x);
            // Cleared after untick, which needs it.
            x->toolbarcmd = nullptr;
        } else if (sender == x->view) {
            x->view = nullptr;
        } else {
            // The icon is taken out of its list so that later layouts don't place a box that is
            // gone.
            for (int i = 0; i < kMostCategories; ++i)
                x->icons[i].erase(std::remove(x->icons[i].begin(), x->icons[i].end(), sender), x->icons[i].end());
        }
        return ZOV_ERR_NONE;
    }
    long category = 0;
    if (iconIndex(x, static_cast<t_object *>(sender), &category) >= 0) {
        t_symbol *name = object_attr_getsym(sender, sym("dataname"));
        if (!name || !*name->s_name)
            return ZOV_ERR_NONE;
        if (msg == sym("mouseenter")) {
            // The title shares its place with the name label when there is one category, so it
            // makes way before the name is written.
            if (x->categorycount == 1 && x->categorylabels[0])
                jbox_set_hidden(x->categorylabels[0], 1);
            setText(x->namelabel, hoverName(name));
            setText(x->digestlabel, digestOf(name));
        } else if (msg == sym("mouseleave")) {
            setText(x->namelabel, sym(""));
            setText(x->digestlabel, sym(""));
        } else if (msg == sym("mouseup") && x->ownerview) {
            insertObjectInView(x->ownerview, name);
        }
        return ZOV_ERR_NONE;
    }
    // data is the changed attribute and is asked for its name. Becoming visible falls through;
    // being hidden unticks the button and notes the time that objectPaletteCommand compares with.
    if (sender == x->view && msg == sym("attr_modified") && data &&
        object_method(data, sym("getname")) == sym("visible") && !object_attr_getchar(x->view, sym("visible"))) {
        untick(x);
        popchecker_hide(x->toolbarcmd);
    }
    return ZOV_ERR_NONE;
}

// Gets the area that was pressed and finds its category by position in clickareas.
void palettepopup_clickscreen_mousedown(Palette *x, t_object *area)
{
    for (long i = 0; i < x->categorycount; ++i)
        if (x->clickareas[i] && x->clickareas[i] == area)
            switchCategory(x, i);
}

// The null command asks palettepopup_createwindow for an ordinary window instead of a popover. If
// a patcher exists it is brought up again.
void palettepopup_dblclick(Palette *x)
{
    if (!x->patcher)
        palettepopup_createwindow(&x->ob, nullptr);
    else
        object_method(x->patcher, sym("vis"));
}

void *palettepopup_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<Palette *>(object_alloc(g_paletteClass));
    if (!x)
        return nullptr;
    // The lists must exist, and patcher and view must be null, before forgetPatcher below, which
    // clears the lists and detaches from whatever the two point to.
    x->icons = new std::vector<t_object *>[kMostCategories];
    x->patcher = x->view = x->ownerview = nullptr;
    x->palette = nullptr;
    x->toolbarcmd = nullptr;
    x->current = 0;
    forgetPatcher(x);
    return x;
}

void palettepopup_free(Palette *x)
{
    // The pointer is saved because forgetPatcher nulls it. Detaching first keeps the patcher's own
    // going from being handled as if the user had closed it.
    t_object *patcher = x->patcher;
    forgetPatcher(x);
    if (patcher)
        object_free(patcher);
    // Deleted after the patcher: its icons are still attached, and a notice of their going makes
    // palettepopup_notify walk these lists.
    delete[] x->icons;
    if (x->palette)
        object_free(x->palette);
}

t_class *g_webtestClass = nullptr;

// Arguments are ignored, and nothing is made until palettepopup_initclass has set the class.
void *webtest_new(t_symbol *, long, t_atom *) { return g_webtestClass ? object_alloc(g_webtestClass) : nullptr; }

t_zov_err webtest_notify(t_object *, t_symbol *, t_symbol *, void *, void *) { return ZOV_ERR_NONE; }

// Checks the class before casting, so the public functions can be given null or any other object
// and do nothing with it.
Palette *asPalette(t_object *x)
{
    return x && g_paletteClass && object_class(x) == g_paletteClass ? reinterpret_cast<Palette *>(x) : nullptr;
}

} // namespace

// Gives the columns, rows and outer size for n icons. One category wraps into rows of at most 17;
// several use a single row as wide as the longest category, whatever n is.
PaletteGrid paletteGrid(long n, long categories, long mostIcons)
{
    PaletteGrid g{};
    if (categories >= 2) {
        g.columns = mostIcons;
        g.rows = 1;
    } else {
        g.columns = 17;
        g.rows = n / 17;
        const long remainder = n % 17;
        // A nearly full last row is evened out by narrowing the grid. For 29 icons the remainder
        // is 12, so columns become 17 - 5 / 2 = 15 and the rows hold 15 and 14. For 20 the
        // remainder is 3, and the rows stay at 17 and 3.
        if (remainder >= 12 && n > 16) {
            g.columns = 17 - (17 - remainder) / (g.rows + 1);
            g.rows = n / g.columns;
        }
        if (n % g.columns != 0)
            g.rows += 1;
        // A single row is cut to its icons, so ten icons give ten columns and a width of 336.
        if (g.rows == 1)
            g.columns = n;
    }
    // Seven columns need exactly 240, which is also the least width, leaving room for the two
    // labels.
    g.width = g.columns < 8 ? 240 : 32 * g.columns + 16;
    g.height = categories >= 2 ? 32 + 82 : 32 * g.rows + 49;
    return g;
}

// Builds the patcher and shows it, as a popover when a toolbar command is given and as a window
// otherwise. It does nothing when a patcher already exists. The palette dictionary and owner view
// must have been set before.
void palettepopup_createwindow(t_object *object, t_symbol *toolbarcmd)
{
    Palette *x = asPalette(object);
    if (!x || x->patcher)
        return;
    x->patcher = newLockedPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 "
        "@noedit 1",
        200.0, 200.0, 600.0, 400.0, mayquote(str_tr("Palette")), kBackground.red, kBackground.green,
        kBackground.blue, kBackground.alpha));
    if (!x->patcher)
        return;
    object_attr_setchar(x->patcher, sym("enablehscroll"), 0);
    object_attr_setchar(x->patcher, sym("enablevscroll"), 0);
    object_attach_byptr_register(&x->ob, x->patcher, sym("nobox"));
    buildBoxes(x);
    x->current = 0;
    // Run with titles before any switch, because switchCategory places the underline from the
    // title positions found here. It also yields the size for "defrect".
    palettepopup_layout(x, true);
    t_atom rect[4];
    atom_setfloat(rect, 0);
    atom_setfloat(rect + 1, 0);
    atom_setfloat(rect + 2, static_cast<double>(x->width));
    atom_setfloat(rect + 3, static_cast<double>(x->height));
    object_attr_setvalueof(x->patcher, sym("defrect"), 4, rect);
    if (toolbarcmd) {
        x->toolbarcmd = toolbarcmd;
        if (x->categorycount >= 2)
            switchCategory(x, std::clamp(g_lastCategory, 0L, x->categorycount - 1));
        else
            palettepopup_layout(x, false);
        x->view = popoverView(x);
        if (x->view) {
            patcherview_set_visible(x->view, 1);
            object_attach_byptr_register(&x->ob, x->view, sym("nobox"));
        }
        // The view exists only now, so this layout is the first that can give it the grid's size.
        palettepopup_layout(x, true);
        return;
    }
    palettepopup_layout(x, false);
    object_method(x->patcher, sym("vis"));
    x->view = object_attr_getobj(x->patcher, sym("firstview"));
    if (x->view)
        object_attach_byptr_register(&x->ob, x->view, sym("nobox"));
}

void popchecker_hide(t_symbol *command)
{
    // Called with a null command by palettes that have no button; nothing is noted for them.
    if (command)
        hideTimes()[command] = static_cast<double>(systime_ms());
}

// 0 means the command's popover has not been hidden yet, which the caller must tell apart from a
// real time.
double popcheckerHideTime(t_symbol *command)
{
    const auto found = hideTimes().find(command);
    return found == hideTimes().end() ? 0 : found->second;
}

// Builds the palette dictionary from the store's interface objects by way of JSON: a "categories"
// array of entries with "name" and "primary_classes". No "color" is written, so the titles come
// out white and the icons' black stays black. With nothing loaded the array is empty. The caller
// owns the result.
t_dictionary *paletteFromData()
{
    auto keepInterface = [](void *, t_symbol *, t_symbol *, long flags, t_symbol *) -> long {
        return (flags & OBJDATA_FLAG_UI) ? 1 : 0;
    };
    t_hashtab *table = objdata_performfilter(keepInterface, nullptr, 0, 0, nullptr);
    juce::Array<juce::var> categories;
    if (table) {
        long count = 0;
        t_symbol **keys = nullptr;
        hashtab_getkeys(table, &count, &keys);
        std::vector<t_symbol *> names(keys, keys + (keys ? count : 0));
        sysmem_freeptr(keys);
        std::sort(names.begin(), names.end(),
                  [](t_symbol *a, t_symbol *b) { return objdata_categoryname_sort(a, b) < 0; });
        for (t_symbol *name : names) {
            // Counts the categories added, so a name whose list is missing doesn't use up a place.
            if (categories.size() == kMostCategories)
                break;
            t_object *list = nullptr;
            if (hashtab_lookup(table, name, &list) != ZOV_ERR_NONE || !list)
                continue;
            juce::Array<juce::var> classes;
            auto *records = reinterpret_cast<t_linklist *>(list);
            for (t_atom_long i = 0, n = linklist_getsize(records); i < n; ++i) {
                t_symbol *className = nullptr;
                if (dictionary_getsym(static_cast<t_dictionary *>(linklist_getindex(records, i)), sym("name"),
                                      &className) == ZOV_ERR_NONE && className)
                    classes.add(juce::String::fromUTF8(className->s_name));
            }
            // The var made from it below shares ownership by reference count, so it needs no
            // delete.
            auto *category = new juce::DynamicObject;
            category->setProperty("name", juce::String::fromUTF8(name->s_name));
            category->setProperty("primary_classes", classes);
            categories.add(juce::var(category));
        }
        // The names and classes have been copied as text by now, so the table and its lists can
        // go.
        object_free(table);
    }
    auto *root = new juce::DynamicObject;
    root->setProperty("categories", categories);
    return dictionary_fromjson(juce::JSON::toString(juce::var(root), true).toRawUTF8());
}

// Takes over palette, which is freed here if the object can't be made and in palettepopup_free
// otherwise. Without a toolbar command no patcher is built until a double-click.
t_object *palettepopupNew(t_dictionary *palette, t_object *ownerview, t_symbol *toolbarcmd)
{
    auto *x = static_cast<Palette *>(palettepopup_new(nullptr, 0, nullptr));
    if (!x) {
        if (palette)
            object_free(palette);
        return nullptr;
    }
    // Both fields are set before the window is created, since building the boxes and the popover
    // reads them.
    x->palette = palette;
    x->ownerview = ownerview;
    if (toolbarcmd)
        palettepopup_createwindow(&x->ob, toolbarcmd);
    return &x->ob;
}

t_object *palettepopupOpen(t_object *view)
{
    return palettepopupNew(paletteFromData(), view, sym("objectpalette"));
}

namespace {

/* The palette the "objectpalette" button opened last: a click replaces it. A press on the
   button while its popover shows dismisses the popover (a press outside it) before the click
   runs the command, which then leaves it closed. */
t_object *g_buttonPalette = nullptr;
constexpr double kClosedByThePressMs = 300;

t_zov_err objectPaletteCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_symbol *command = sym("objectpalette");
    const double hidden = popcheckerHideTime(command);
    // If the popover was hidden at 10000 and the command runs at 10120, the click is the one that
    // closed it and nothing opens. At 10500 a new palette opens. An early return leaves rv
    // unwritten.
    if (hidden > 0 && static_cast<double>(systime_ms()) - hidden < kClosedByThePressMs)
        return ZOV_ERR_NONE;
    // The old palette goes before the new one is opened, and the button is ticked afterwards, so
    // the tick belongs to the new one.
    if (g_buttonPalette)
        object_free(g_buttonPalette);
    g_buttonPalette = palettepopupOpen(view);
    if (g_buttonPalette)
        jmenu_command_setstate(command, 1);
    if (rv)
        atom_setlong(rv, g_buttonPalette ? 1 : 0);
    return ZOV_ERR_NONE;
}

// The message form of the command, with no place for a result.
void objectPaletteMessage(t_object *view, t_symbol *s, long argc, t_atom *argv)
{
    objectPaletteCommand(view, s, argc, argv, nullptr);
}

/* Its objects go into the view: a locked one takes none. */
long objectPaletteEnabled(t_object *view, t_symbol *) { return view && !patcherview_get_locked(view) ? 1 : 0; }

} // namespace

void addObjectPaletteCommand()
{
    // Must run once the patcherview class is registered; if it isn't found, neither the command
    // nor the message is added.
    if (t_class *view = class_findbyname(sym("nobox"), sym("patcherview"))) {
        class_addcommand(view, zov::asMethod(&objectPaletteCommand), zov::asMethod(&objectPaletteEnabled), nullptr,
                         "objectpalette");
        class_addmethod(view, zov::asMethod(&objectPaletteMessage), "objectpalette", ATOM_VARLIST, 0);
    }
}

// A copy of what the palette shows, for callers that can't see its struct. It holds the icons of
// the current category but the titles of all, and a missing box gives a rectangle of zeros.
// Anything that is no palette gives an empty look.
PaletteLook paletteLook(t_object *object)
{
    PaletteLook look{};
    Palette *x = asPalette(object);
    if (!x)
        return look;
    auto rectOf = [](t_object *box) {
        t_rect r{};
        if (box)
            jbox_get_patching_rect(box, &r);
        return std::vector<double>{r.x, r.y, r.width, r.height};
    };
    look.categories = x->categorycount;
    look.current = x->current;
    look.columns = x->columns;
    look.rows = x->rows;
    look.width = x->width;
    look.height = x->height;
    for (t_object *icon : iconsOf(x, x->categorycount >= 2 ? x->current : 0))
        look.icons.push_back(rectOf(icon));
    for (long i = 0; i < x->categorycount; ++i)
        look.titles.push_back(rectOf(x->categorylabels[i]));
    look.underline = rectOf(x->underline);
    look.separator = rectOf(x->separator);
    /* A label's text as "set" left it: the value of a box that answers "getvalueof", else its
       "text". */
    auto textOf = [](t_object *box) {
        if (!box)
            return std::string();
        if (zgetfn(box, sym("getvalueof"))) {
            long n = 0;
            t_atom *a = nullptr;
            std::string text;
            if (object_getvalueof(box, &n, &a) == ZOV_ERR_NONE && n > 0 && atom_gettype(a) == ATOM_SYMBOL)
                text = atom_getsym(a)->s_name;
            // The text has been copied into a string by this point, so the atoms can be released.
            sysmem_freeptr(a);
            return text;
        }
        t_symbol *text = object_attr_getsym(box, sym("text"));
        return std::string(text ? text->s_name : "");
    };
    look.name = textOf(x->namelabel);
    look.digest = textOf(x->digestlabel);
    return look;
}

// Sends the message from the icon itself, so it takes the same path through palettepopup_notify as
// the mouse does. The index counts within the category on show.
void paletteIconTells(t_object *object, int icon, const char *what)
{
    Palette *x = asPalette(object);
    if (!x)
        return;
    const std::vector<t_object *> &icons = iconsOf(x, x->categorycount >= 2 ? x->current : 0);
    if (icon >= 0 && icon < static_cast<int>(icons.size()))
        object_notify(icons[static_cast<size_t>(icon)], sym(what), nullptr);
}

void paletteChooseCategory(t_object *object, int category)
{
    Palette *x = asPalette(object);
    // Goes through the click handler. With a single category the area is null, so nothing is
    // switched.
    if (x && category >= 0 && category < x->categorycount)
        palettepopup_clickscreen_mousedown(x, x->clickareas[category]);
}

t_object *palettePatcher(t_object *object)
{
    Palette *x = asPalette(object);
    // The palette keeps the patcher; the caller just borrows it.
    return x ? x->patcher : nullptr;
}

void palettepopup_initclass()
{
    // Guards against registering the classes twice. g_paletteClass also serves object_alloc and
    // asPalette, so no palette can be made or recognised before this has run.
    if (g_paletteClass)
        return;
    t_class *c = class_new("palettepopup", zov::asMethod(&palettepopup_new), zov::asMethod(&palettepopup_free),
                           sizeof(Palette), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&palettepopup_dblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&palettepopup_clickscreen_mousedown), "clickscreen_mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&palettepopup_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("box"), c);
    g_paletteClass = c;
    t_class *w = class_new("webtest", zov::asMethod(&webtest_new), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
    class_addmethod(w, zov::asMethod(&webtest_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("box"), w);
    g_webtestClass = w;
}

} // namespace zov::browserui
