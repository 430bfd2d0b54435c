/* The menu cell: a value chosen from the client's items, a font or a style. The menu runs
   modally, so the client may free the row, the cell or the whole view while it shows: every
   step after it checks that the cell and its owner still exist. */
#include <algorithm>
#include <cstring>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/translationlookup.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataviewcells/cells.h"
#include "zov/atomtext.h"
#include "zov/objectutilities.h"

namespace zov::toolkit {

namespace {

// This is both the size of the atom buffer and the count passed to the client as its room, so the
// two can't drift apart.
constexpr long menuRoom = 512;
// Font menu ids fall into bands that popupMenu decodes again: 1 and 2 are commands, recent fonts
// follow from 2 or 3, favourites start at 1000 and the add command is 2000. The bands stay apart
// only while the recent fonts end below id 1000 and there are at most 1000 favourites.
constexpr int fontFavouriteBase = 1000;
constexpr int addFavouriteItem = 2000;


/* The client's menu items: up to 512 atoms, the enabled flags (all when none) and its current. */
struct ClientMenu {
    std::vector<t_atom> items;
    std::vector<char> enabled;
    // Zero-based; -1 means that no item is current, which makes popupMenu open the menu below the
    // cell.
    long current = -1;
};

ClientMenu clientMenu(DataTableComponent &c)
{
    ClientMenu m;
    m.items.resize(menuRoom);
    long count = menuRoom;
    char *enabled = nullptr;
    // count goes in as the room in the buffer and comes back as the number of items. A non-zero
    // result counts as an empty menu.
    if (jdataview_getcellmenu(c.getOwner().getDataView(), columnOf(c), rowOf(c), &count, m.items.data(), &enabled,
                              &m.current) != 0)
        count = 0;
    // The returned count is clamped before it is used as a size: -1 gives no items and 600 gives
    // 512, the room there really was.
    m.items.resize(static_cast<std::size_t>(std::clamp(count, 0L, menuRoom)));
    m.enabled.assign(m.items.size(), 1);
    if (enabled) {
        // The flags arrive in a separate block with one entry for each item kept. That block is
        // released here, even when the item count is 0.
        std::copy(enabled, enabled + m.items.size(), m.enabled.begin());
        sysmem_freeptr(enabled);
    }
    return m;
}

juce::Rectangle<int> screenArea(juce::Component &c) { return c.getScreenBounds(); }

} // namespace

MenuCustomComponent::MenuCustomComponent(DataViewComponent &o, long opts, t_symbol *s) : DataTableComponent(o, opts, s)
{
    setWantsKeyboardFocus(false);
}

void MenuCustomComponent::setState()
{
    // Only index cells that draw their own text use current. The other kinds read the cell's value
    // when they paint or open the menu.
    if ((options & indexValue) && !(options & paintedAsText))
        current = owner.getSectionCellIntegerValue(section, row, columnId);
    repaint();
}

bool MenuCustomComponent::returnKeyPressed()
{
    popupMenu();
    return true;
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &)
{
    // The menu runs its own event loop, so another click can arrive while it is open; this test
    // keeps a second menu from opening over the first.
    if (!owner.isMenuShowing())
        popupMenu();
}

juce::String MenuCustomComponent::shownText()
{
    // An index cell stores a zero-based position, so the text comes from asking the client for its
    // items on each call. A value of 2 shows the third item, and a value outside the list shows no
    // text.
    if (options & indexValue) {
        ClientMenu m = clientMenu(*this);
        if (current >= 0 && current < static_cast<juce::int64>(m.items.size()))
            return juce::String::fromUTF8(atom_string(&m.items[static_cast<std::size_t>(current)]));
        return {};
    }
    CellValue v = readCellValue(*this);
    return v.count > 0 ? juce::String::fromUTF8(atom_string(&v.atoms[0])) : juce::String();
}

void MenuCustomComponent::paint(juce::Graphics &g)
{
    // Cells painted as text leave the drawing to the owner, selection included, and get neither
    // arrows nor dimming here.
    if (options & paintedAsText) {
        const bool selected = owner.getTable() && owner.getTable()->isRowSelectedInSection(section, row);
        owner.paintSectionCell(g, section, row, columnId, getWidth(), getHeight(), selected);
        DataTableComponent::paint(g);
        return;
    }
    const juce::String text = shownText();
    const double indent = owner.getSectionCellIndent(section, row, columnId);
    juce::Colour colour = juce::Colours::black;
    owner.getSectionCellTextColour(section, row, columnId, colour);
    colour = colour.withAlpha(isEnabled() ? 1.0f : 0.5f);
    long style = 0;
    owner.getSectionCellTextStyle(section, row, columnId, style);
    if (text.isNotEmpty()) {
        // The text starts 8 pixels to the right of the arrows: with an indent of 10 the arrows are
        // at 16 and the text at 24. An empty cell draws its arrows at 6, whatever the indent.
        owner.drawTextInCell(g, colour, text, indent + 14, getWidth(), getHeight(), style, false);
        drawArrows(g, static_cast<int>(indent + 6), 0);
    } else {
        drawArrows(g, 6, 0);
    }
    DataTableComponent::paint(g);
}

// Fills the menu and returns the zero-based row of the ticked recent font, or -1 when no recent
// font matches. The sorted lists stay in recent and favourites because popupMenu turns the chosen
// id back into a font through them.
int MenuCustomComponent::populateFontMenu(t_jpopupmenu *menu, t_symbol *font, bool &found)
{
    found = false;
    int placed = -1;
    const bool clear = (options & clearItem) != 0;
    jpopupmenu_additem(menu, 1, str_tr("Show Fonts"), nullptr, 0, (options & noShowFonts) ? 1 : 0, nullptr);
    if (clear)
        jpopupmenu_additem(menu, 2, str_tr("Clear"), nullptr, 0, 0, nullptr);
    const CellSeams &seams = cellSeams();
    // A seam that is not installed counts as an empty list, and its section is then left out of
    // the menu.
    recent = seams.recentFonts ? seams.recentFonts(font) : std::vector<t_symbol *>();
    favourites = seams.favouriteFonts ? seams.favouriteFonts() : std::vector<t_symbol *>();
    if (!recent.empty()) {
        // Sorting has to come before the ids are given out, since an id is a position in the
        // sorted list.
        symbolarray_sort(static_cast<long>(recent.size()), recent.data());
        jpopupmenu_addseperator(menu);
        jpopupmenu_addheader(menu, (juce::String::fromUTF8(str_tr("Recently Used")) + ":").toRawUTF8());
        const int first = clear ? 3 : 2;
        for (std::size_t i = 0; i < recent.size(); ++i) {
            const int id = first + static_cast<int>(i);
            const bool ticked = recent[i] == font;
            jpopupmenu_additem(menu, id, recent[i]->s_name, nullptr, ticked ? 1 : 0, 0, nullptr);
            if (ticked) {
                found = true;
                // The row is one more than the id. Without Clear, the rows are Show Fonts 0,
                // separator 1, header 2 and the first recent font 3, whose id is 2; with Clear,
                // both the row and the id move up by one.
                placed = id + 1;
            }
        }
    }
    const bool favourite = std::find(favourites.begin(), favourites.end(), font) != favourites.end();
    if (!favourites.empty()) {
        symbolarray_sort(static_cast<long>(favourites.size()), favourites.data());
        jpopupmenu_addseperator(menu);
        jpopupmenu_addheader(menu, (juce::String::fromUTF8(str_tr("Favorites")) + ":").toRawUTF8());
        for (std::size_t i = 0; i < favourites.size(); ++i)
            jpopupmenu_additem(menu, fontFavouriteBase + static_cast<int>(i), favourites[i]->s_name, nullptr,
                               favourites[i] == font ? 1 : 0, 0, nullptr);
        // A font that is already a favourite ends the menu here, so the add command is not
        // offered. Its tick among the favourites does not affect the returned row, which comes
        // from the recent fonts alone.
        if (favourite)
            return placed;
        jpopupmenu_addseperator(menu);
    }
    if (!favourite && font && font != gensym("")) {
        char text[600];
        // The buffer bounds the text, so a very long font name is cut short in the menu item.
        std::snprintf(text, sizeof text, str_tr("Add %s to Favorites"), font->s_name);
        jpopupmenu_additem(menu, addFavouriteItem, text, nullptr, 0, 0, nullptr);
    }
    return placed;
}

// Builds one of three menus (fonts, styles or the client's items), shows it and writes the choice
// through the view between its begin and end notifications. The id returned by the menu is decoded
// by the same option flags that chose how the menu was built.
void MenuCustomComponent::popupMenu()
{
    if (!isEnabled())
        return;
    // These pointers turn null when their component is deleted. They must be taken before the menu
    // opens, because afterwards this and owner may no longer be valid to touch.
    juce::Component::SafePointer<MenuCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    t_object *dv = owner.getDataView();
    t_jpopupmenu *menu = jpopupmenu_create();
    int placed = -1;
    ClientMenu items;
    CellValue value = readCellValue(*this);
    // A first atom that is not a symbol counts as the empty symbol, for which the font menu offers
    // no add command.
    t_symbol *currentSymbol = value.count > 0 && atom_gettype(&value.atoms[0]) == ATOM_SYMBOL ? atom_getsym(&value.atoms[0])
                                                                                        : gensym("");
    bool show = true;
    if (options & fontMenu) {
        bool found = false;
        placed = populateFontMenu(menu, currentSymbol, found);
    } else if (options & styleMenu) {
        const CellSeams &seams = cellSeams();
        t_jpopupmenu *style = seams.styleMenu ? seams.styleMenu(jdataview_getcontext(dv), currentSymbol) : nullptr;
        if (style) {
            // The style menu is copied into the menu made above and then destroyed, so the shared
            // code below has a single menu to show and destroy, whichever branch filled it.
            menu->menu = jpopupmenu_copyjucemenu(style);
            jpopupmenu_destroy(style);
        } else {
            show = false;
        }
    } else {
        items = clientMenu(*this);
        for (std::size_t i = 0; i < items.items.size(); ++i) {
            const char *text = atom_string(&items.items[i]);
            // A separator still uses up its index, which keeps each id at item index plus one.
            // With the items A, - and B, choosing B returns 3 and reads items[2].
            if (std::strcmp(text, "-") == 0)
                jpopupmenu_addseperator(menu);
            else
                jpopupmenu_additem(menu, static_cast<int>(i) + 1, text, nullptr,
                                   static_cast<long>(i) == items.current ? 1 : 0, items.enabled[i] ? 0 : 1, nullptr);
        }
        placed = static_cast<int>(items.current);
        // With fewer than two items there is nothing to choose between, so no menu opens.
        show = items.items.size() >= 2;
    }
    if (!show) {
        jpopupmenu_destroy(menu);
        return;
    }
    juce::Rectangle<int> area = screenArea(*this);
    int visible = 0;
    // With no current row the menu hangs from a one-pixel area at the cell's bottom left corner.
    // Otherwise the area is worked out from the current row, and visible becomes that row counted
    // from one.
    if (placed < 0) {
        area = juce::Rectangle<int>(area.getX(), area.getBottom(), 1, 1);
    } else {
        calculateScreenRect(area, placed, 0, cellMenuFontHeight(), 0);
        visible = placed + 1;
    }
    const int r = showCellMenu(owner, menu, area, visible);
    jpopupmenu_destroy(menu);
    // Item ids start at 1, so 0 means that the menu was dismissed. The menu has already been
    // destroyed, so returning here leaks nothing.
    if (r == 0 || !self || !view)
        return;
    // The position is copied while this cell is known to exist: the calls below run client code
    // that may free the cell, and its members can't be read after that.
    const void *s = section;
    const int rw = row, col = columnId;
    auto *sec = const_cast<void *>(s);
    view->notifyBeginChange(sec, rw, col);
    if (!self || !view)
        return;
    if (options & indexValue) {
        // Ids count from one and stored indexes from zero, so choosing the third item stores 2.
        view->setSectionCellIntegerValue(sec, rw, col, r - 1);
    } else if (options & fontMenu) {
        const bool clear = (options & clearItem) != 0;
        t_symbol *chosen = nullptr;
        // The font panel and the add command leave chosen null: no value is written, though the
        // change is still ended below.
        if (r == 1) {
            if (cellSeams().showFontPanel)
                cellSeams().showFontPanel(dv);
        } else if (r == 2 && clear) {
            chosen = gensym("");
        } else if (r == addFavouriteItem) {
            if (cellSeams().addFavouriteFont)
                cellSeams().addFavouriteFont(currentSymbol);
        } else if (r < fontFavouriteBase) {
            // This reverses the numbering in populateFontMenu: id 5 is recent[2] when Clear is in
            // the menu and recent[3] when it is not.
            const int at = r - (clear ? 3 : 2);
            if (at >= 0 && at < static_cast<int>(recent.size()))
                chosen = recent[static_cast<std::size_t>(at)];
        } else {
            const int at = r - fontFavouriteBase;
            if (at >= 0 && at < static_cast<int>(favourites.size()))
                chosen = favourites[static_cast<std::size_t>(at)];
        }
        if (chosen) {
            t_atom a{};
            atom_setsym(&a, chosen);
            view->setSectionCellValues(sec, rw, col, 1, &a);
        }
    } else if (options & styleMenu) {
        if (t_symbol *style = cellSeams().styleForItem ? cellSeams().styleForItem(jdataview_getcontext(dv), r) : nullptr) {
            t_atom a{};
            atom_setsym(&a, style);
            view->setSectionCellValues(sec, rw, col, 1, &a);
        }
    } else if (r >= 1 && r <= static_cast<int>(items.items.size())) {
        // The client's own atom is written back, so a number in the menu stays a number in the
        // cell.
        view->setSectionCellValues(sec, rw, col, 1, &items.items[static_cast<std::size_t>(r - 1)]);
    }
    // Setting the value may have freed the view. The end notification needs the view alone, so it
    // is still sent when only the cell has gone.
    if (!view)
        return;
    view->notifyEndChange(sec, rw, col);
    if (self) {
        setState();
        repaint();
    }
}

} // namespace zov::toolkit
