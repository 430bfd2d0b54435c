/* Popup menus. Showing runs the toolkit's modal loop (or a suite's shower); boxes are placed
   through their view's "canvastoscreen". Texts become valid UTF-8; an item id 0 could never be
   told from "nothing chosen", so such an item is added disabled. */

#include "graphics/jpopupmenu.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "box/boxaccessors.h"
#include "graphics/graphicsinternal.h"
#include "graphics/jmouse.h"
#include "kernel/console.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

// These four colours make up style 1. They serve both paths: jpopupmenu_setstandardstyle for a
// t_jpopupmenu, and setDarkColours for the shared looks of plain toolkit menus. kDarkText is also
// the header colour when standardStyleLook is given none.
const t_jrgba kDarkText{0.88, 0.88, 0.88, 1};
const t_jrgba kDarkBackground{0.3, 0.3, 0.3, 1};
const t_jrgba kDarkHighlightedText{1, 1, 1, 1};
const t_jrgba kDarkHighlightedBackground{0.4, 0.4, 0.4, 1};

int modalShow(juce::PopupMenu &menu, const juce::PopupMenu::Options &options) { return menu.showMenu(options); }

// Every popup call here ends in this pointer. Only setMenuShower writes it, and that puts
// modalShow back for null, so show can call it without a check.
zov::graphics::MenuShower g_shower = &modalShow;

// Only an exact 0 means the default size. Negative sizes and NaN pass through unchanged, and the
// result is never 0, which standardStyleLook relies on for its NaN key.
double styleSize(double size) { return size == 0 ? 10.5 : size; }

// Creates the menu's own look on first use. A menu that was never given a colour, font or style
// has a null lookAndFeel, and jpopupmenu_popup_leftofpt tests for that. The look belongs to the
// t_jpopupmenu and is freed in jpopupmenu_destroy.
JPopupMenuLookAndFeel &lookOf(t_jpopupmenu *menu)
{
    if (!menu->lookAndFeel) {
        menu->lookAndFeel = new JPopupMenuLookAndFeel;
        menu->menu.setLookAndFeel(menu->lookAndFeel);
    }
    return *menu->lookAndFeel;
}

/* The style's font: the system font, bold, at the size (10.5 for 0). */
t_jfont *styleFont(double size)
{
    // The caller owns the new font and must hand it to jfont_destroy, as the three callers here
    // do.
    return jfont_create(systemfontsym()->s_name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, styleSize(size));
}

void setDarkColours(juce::LookAndFeel &look)
{
    look.setColour(juce::PopupMenu::textColourId, juce_color_from_jrgba(&kDarkText));
    look.setColour(juce::PopupMenu::backgroundColourId, juce_color_from_jrgba(&kDarkBackground));
    look.setColour(juce::PopupMenu::highlightedTextColourId, juce_color_from_jrgba(&kDarkHighlightedText));
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce_color_from_jrgba(&kDarkHighlightedBackground));
}

// Answers the shower's result, or 0 for a null menu, which a caller can't tell from a menu closed
// without a choice. A defitemid of 0 asks for no particular item to be visible.
int show(t_jpopupmenu *menu, juce::Rectangle<int> area, int defitemid)
{
    if (!menu)
        return 0;
    juce::PopupMenu::Options options = juce::PopupMenu::Options().withTargetScreenArea(area);
    if (defitemid != 0)
        options = options.withItemThatMustBeVisible(defitemid);
    return g_shower(menu->menu, options);
}

juce::Rectangle<int> roundedArea(double x, double y, double width, double height)
{
    using zov::graphics::devicePixel;
    return {devicePixel(x), devicePixel(y), devicePixel(width), devicePixel(height)};
}

/* Looks of plain toolkit menus, one per style, header colour and size: menus come and go
   with each opening, and the toolkit menu does not own its look. */
using StyleKey = std::tuple<long, uint32_t, double>;
std::map<StyleKey, std::unique_ptr<JPopupMenuLookAndFeel>> &standardStyleLooks()
{
    // Holding the looks by unique_ptr keeps each one at the same address while the table grows, so
    // references from standardStyleLook last until freeStandardStyleLooks.
    static std::map<StyleKey, std::unique_ptr<JPopupMenuLookAndFeel>> looks;
    return looks;
}

} // namespace

// Starts from the toolkit's default menu font, so a look created just to carry colours still has a
// usable font until jpopupmenu_setfont replaces it.
JPopupMenuLookAndFeel::JPopupMenuLookAndFeel() : font(LookAndFeel_V2::getPopupMenuFont()) {}

void JPopupMenuListener::mouseOverMenuItem(const juce::String &text, int itemId, bool isActive, bool isTicked,
                                           bool isSeparator, juce::Component *component)
{
    // The text pointer refers to storage of the toolkit's string, so a callback that wants to keep
    // the text must copy it before returning.
    if (callback)
        callback(arg, text.toRawUTF8(), itemId, isActive ? 1 : 0, isTicked ? 1 : 0, isSeparator ? 1 : 0, component);
}

namespace zov::graphics {

// Null restores the modal default, so a replacement can be undone without knowing modalShow.
void setMenuShower(MenuShower shower) { g_shower = shower ? shower : &modalShow; }

JPopupMenuListener &popupMenuListener()
{
    // One listener serves every menu made by jpopupmenu_create. It is allocated on first use and
    // not deleted here, so a menu destroyed late can still take itself off it.
    static auto *listener = new JPopupMenuListener;
    return *listener;
}

// Ends the life of every look that standardStyleLook has handed out. A later call starts again
// from an empty table and builds new ones.
void freeStandardStyleLooks() { standardStyleLooks().clear(); }

} // namespace zov::graphics

extern "C" {

t_jpopupmenu *jpopupmenu_create(void)
{
    auto *menu = new t_jpopupmenu;
    menu->menu.addListener(&zov::graphics::popupMenuListener());
    return menu;
}

void jpopupmenu_destroy(t_jpopupmenu *menu)
{
    if (!menu)
        return;
    menu->menu.removeListener(&zov::graphics::popupMenuListener());
    // The pointer is read before the menu is deleted, and the look is deleted last because the
    // toolkit menu refers to it without owning it.
    JPopupMenuLookAndFeel *look = menu->lookAndFeel;
    delete menu;
    delete look;
}

void jpopupmenu_clear(t_jpopupmenu *menu)
{
    if (menu)
        menu->menu.clear();
}

void jpopupmenu_additem(t_jpopupmenu *menu, int itemid, const char *utf8Text, t_jrgba *textColor, int checked,
                        int disabled, t_jsurface *icon)
{
    if (!menu)
        return;
    juce::PopupMenu::Item item(zov::graphics::textOf(utf8Text));
    item.itemID = itemid;
    // Both conditions must hold: an item with id 0 stays disabled even when the caller passes
    // disabled as 0.
    item.isEnabled = disabled == 0 && itemid != 0;
    item.isTicked = checked != 0;
    if (textColor)
        item.colour = juce_color_from_jrgba(textColor);
    // The icon is optional. A missing surface, one without an image or an invalid image still adds
    // the item, just without a picture.
    if (juce::Image *image = icon ? jgraphics_image_from_surface(icon) : nullptr) {
        if (image->isValid()) {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage(*image);
            item.image = std::move(drawable);
        }
    }
    menu->menu.addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8Name, t_jpopupmenu *submenu, int disabled)
{
    if (menu && submenu)
        menu->menu.addSubMenu(zov::graphics::textOf(utf8Name), submenu->menu, disabled == 0);
}

void jpopupmenu_addseperator(t_jpopupmenu *menu)
{
    if (menu)
        menu->menu.addSeparator();
}

void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8Text)
{
    if (menu)
        menu->menu.addSectionHeader(zov::graphics::textOf(utf8Text));
}

void jpopupmenu_addownerdrawitem(t_jpopupmenu *, int, t_object *) {}

void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg)
{
    if (!menu)
        return;
    JPopupMenuLookAndFeel &look = lookOf(menu);
    look.setColour(juce::PopupMenu::textColourId, juce_color_from_jrgba(&text));
    look.setColour(juce::PopupMenu::backgroundColourId, juce_color_from_jrgba(&bg));
    look.setColour(juce::PopupMenu::highlightedTextColourId, juce_color_from_jrgba(&highlightedtext));
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce_color_from_jrgba(&highlightedbg));
}

void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font)
{
    if (menu && font)
        lookOf(menu).font = font->font.juceFont();
}

void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba *hc)
{
    if (menu && hc)
        lookOf(menu).setColour(juce::PopupMenu::headerTextColourId, juce_color_from_jrgba(hc));
}

void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, long style, long margin, double fontsize)
{
    if (!menu)
        return;
    // An unknown style leaves the menu as it was, apart from the warning. The variant for toolkit
    // menus differs: it warns but still sets a default look.
    if (style != 1) {
        warn("no menu style %ld defined", style);
        return;
    }
    jpopupmenu_setcolors(menu, kDarkText, kDarkBackground, kDarkHighlightedText, kDarkHighlightedBackground);
    t_jfont *font = styleFont(fontsize);
    jpopupmenu_setfont(menu, font);
    jfont_destroy(font);
    // A margin of 0 keeps whatever item height and margin the look already has, including values
    // from an earlier call.
    if (margin != 0) {
        lookOf(menu).itemHeightFactor = 1.4;
        lookOf(menu).itemMargin = static_cast<int>(margin);
    }
}

// Measures the same font that style 1 installs, so the answer matches the menu's text. The style
// argument is ignored, and the height is cut to a whole number.
long jpopupmenu_standardstyle_fontheight(long, double fontsize)
{
    t_jfont *font = styleFont(fontsize);
    double width = 0, height = 0;
    jfont_get_em_dimensions(font, &width, &height);
    jfont_destroy(font);
    return zov::graphics::truncated(height);
}

// The callback is shared by all menus made here: a new one replaces the last for every menu, and
// null switches the reports off.
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback callback, void *arg)
{
    JPopupMenuListener &listener = zov::graphics::popupMenuListener();
    listener.callback = callback;
    listener.arg = arg;
}

int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, int defitemid)
{
    return show(menu, roundedArea(screen.x, screen.y, 1, 1), defitemid);
}

int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, t_rect rect, int defitemid)
{
    return show(menu, roundedArea(rect.x, rect.y, rect.width, rect.height), defitemid);
}

int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, int defitemid)
{
    t_rect r{};
    long sx = 0, sy = 0;
    // The tests run left to right, since canvasToScreen needs the r that jbox_get_rect_for_view
    // has filled. If either fails, no menu opens and the answer is 0, as when nothing is chosen.
    if (!menu || !box || jbox_get_rect_for_view(box, view, &r) != 0 || !zov::graphics::canvasToScreen(view, r.x, r.y, sx, sy))
        return 0;
    const juce::Rectangle<int> area(zov::graphics::truncated(static_cast<double>(sx)),
                                    zov::graphics::truncated(static_cast<double>(sy)),
                                    zov::graphics::truncated(r.width), zov::graphics::truncated(r.height));
    return show(menu, area, defitemid);
}

int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, int offset, int defitemid)
{
    t_rect r{};
    long sx = 0, sy = 0;
    if (!menu || !box || jbox_get_rect_for_view(box, view, &r) != 0 || !zov::graphics::canvasToScreen(view, r.x + offset, r.y, sx, sy))
        return 0;
    // The offset counts twice: once on the canvas, once on the screen.
    t_rect above{static_cast<double>(sx) + offset, static_cast<double>(sy), 1, 1};
    // Only the point matters from here on: jpopupmenu_popup_aboverect replaces the height of 1
    // with the distance to the bottom of the display.
    return jpopupmenu_popup_aboverect(menu, above, defitemid);
}

int jpopupmenu_popup_aboverect(t_jpopupmenu *menu, t_rect rect, int defitemid)
{
    t_rect work{};
    jmonitor_getdisplayrect_forpoint(1, &work, rect.x, rect.y);
    // Stretches the target area from the rectangle's top to the bottom of the display, leaving no
    // room beneath it, so the toolkit has to open the menu above. With a display from 0 to 1000
    // and rect.y at 700, the area is 300 high. The rectangle's own height is not used.
    const double height = work.y + work.height - rect.y;
    return show(menu, roundedArea(rect.x, rect.y, rect.width, height), defitemid);
}

int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, t_pt pt, int defitemid, int wide)
{
    if (!menu)
        return 0;
    // These values must be set before getSize, which measures the menu with them. They stay on the
    // look for later openings, and a menu without a look of its own ignores wide.
    if (wide && menu->lookAndFeel) {
        menu->lookAndFeel->itemHeightFactor = 1.3;
        menu->lookAndFeel->itemMargin = 5;
    }
    int w = 0, h = 0;
    menu->menu.getSize(w, h);
    // The target is a thin strip whose lower edge lies half a menu height above the point, so a
    // menu opened under it is centred on the point and ends at its left. For pt (400, 300) and a
    // 120 by 200 menu, the strip starts at (280, 185) and ends at y 200; the menu then spans x 280
    // to 400 and y 200 to 400.
    return show(menu, roundedArea(pt.x - w, pt.y - h / 2 - 15, w / 2, 15), defitemid);
}

void jpopupmenu_closeall(void) { juce::PopupMenu::dismissAllActiveMenus(); }

} // extern "C"

// The pointer leads into the t_jpopupmenu and dies with it in jpopupmenu_destroy.
juce::PopupMenu *jpopupmenu_getjucemenu(t_jpopupmenu *menu) { return menu ? &menu->menu : nullptr; }

juce::PopupMenu jpopupmenu_copyjucemenu(t_jpopupmenu *menu) { return menu ? menu->menu : juce::PopupMenu(); }

namespace zov::graphics {

JPopupMenuLookAndFeel &standardStyleLook(long style, const t_jrgba *headercolor, double fontsize)
{
    const juce::Colour header = juce_color_from_jrgba(headercolor ? headercolor : &kDarkText);
    const double size = std::isnan(fontsize) ? 0.0 : styleSize(fontsize); // NaN would unorder the table
    // Sizes 0 and 10.5 share one entry, because styleSize has already mapped the first to the
    // second. NaN gets the key 0.0, which no other size can produce. A new key yields an empty
    // pointer, filled below.
    std::unique_ptr<JPopupMenuLookAndFeel> &look = standardStyleLooks()[StyleKey{style, header.getARGB(), size}];
    if (!look) {
        look = std::make_unique<JPopupMenuLookAndFeel>();
        // Any other style gets an untouched default look, still stored under its own key.
        if (style == 1) {
            setDarkColours(*look);
            look->setColour(juce::PopupMenu::headerTextColourId, header);
            t_jfont *font = styleFont(fontsize);
            look->font = font->font.juceFont();
            jfont_destroy(font);
        }
    }
    return *look;
}

} // namespace zov::graphics

void jpopupmenu_setstandardstyle_forjucemenu(juce::PopupMenu *menu, long style, t_jrgba *headercolor, double fontsize)
{
    if (!menu)
        return;
    JPopupMenuLookAndFeel &look = zov::graphics::standardStyleLook(style, headercolor, fontsize);
    if (style != 1)
        warn("no menu style %ld defined", style);
    // The menu only borrows the look, which the shared table owns; menus with the same style,
    // header colour and size share one object.
    menu->setLookAndFeel(&look);
}
