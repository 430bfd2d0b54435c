/* The box keeps its categories as an array of catinfo rebuilt on every filter; its view's tree
   is rebuilt from that array, one header and one grid row per category, and the icons belong
   to the row that shows them. Open states outlive trees, views and boxes in one table keyed by
   category name, saved before a tree goes and restored after it is made. */
#include "browserui/explorer/iconpalette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "box/jbox.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/objectrows.h"
#include "data/dictionary.h"
#include "graphics/jsvg.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dragobject.h"
#include "toolkit/lookandfeel.h"

namespace zov::browserui {

float s_iconpalette_iconsize = 0.61f;
float s_iconpalette_fontsize = 0.235f;
float s_iconpalette_horizmargin = 0.175f;
float s_iconpalette_topmargin = 0.11f;
float s_iconpalette_label_margin = 0.04f;
float s_iconpalette_textselectionborder = 0.06f;
float s_iconpalette_iconselectionborder = 0.09f;

namespace {

struct IconPalette {
    // Must stay the first member: the same pointer is cast between t_object, BrowserBox and
    // IconPalette throughout.
    BrowserBox b;
    // Owned by the box and released with freeCategories, either when a filter replaces the array
    // or in iconpalette_free.
    t_catinfo *cats;
    long ncats;
    // Set only while iconpalette_performfilter runs, when the old array must still exist beside
    // the new one.
    t_catinfo *previous;
    long nprevious;
    int32_t xsize;
    int32_t ysize;
    t_symbol *fontname;
    t_symbol *selectedname;
    t_symbol *dragrole;
    double scrollpos;
};

t_class *g_iconpalette = nullptr;
// Upper bound of a cell side. The lower bound, 1, is in clampedCell, and findIcon and paintItem
// depend on it because they divide by the cell height without a check.
constexpr int32_t kLargestCell = 1024;

// The keys are symbol pointers, which works because gensym answers the same pointer for the same
// name. The table is made on first use.
std::unordered_map<t_symbol *, bool> &s_iconpalette_openness_hashtab()
{
    static std::unordered_map<t_symbol *, bool> table;
    return table;
}

// The order is the argument order of "params" and must match kDefaultFractions, since
// iconpaletteForget copies from one to the other by index.
float *const kFractions[] = {&s_iconpalette_iconsize,           &s_iconpalette_fontsize,
                             &s_iconpalette_horizmargin,        &s_iconpalette_topmargin,
                             &s_iconpalette_label_margin,       &s_iconpalette_textselectionborder,
                             &s_iconpalette_iconselectionborder};
constexpr float kDefaultFractions[] = {0.61f, 0.235f, 0.175f, 0.11f, 0.04f, 0.06f, 0.09f};

IconPalette *palette(t_object *box) { return reinterpret_cast<IconPalette *>(box); }
// Without a box the cell falls back to 68 by 54, the same size iconpalette_new sets.
int cellWidth(t_object *box) { return box ? palette(box)->xsize : 68; }
int cellHeight(t_object *box) { return box ? palette(box)->ysize : 54; }

toolkit::ZovLookAndFeel *lookAndFeel()
{
    return dynamic_cast<toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
}

// Left and top edges count as inside, right and bottom do not, so an empty rectangle contains no
// point.
bool inside(const juce::Rectangle<float> &r, float x, float y)
{
    return x >= r.getX() && y >= r.getY() && x < r.getRight() && y < r.getBottom();
}

juce::Rectangle<float> grown(const juce::Rectangle<float> &r, float pad)
{
    return {r.getX() - pad, r.getY() - pad, std::max(0.0f, r.getWidth() + 2 * pad), std::max(0.0f, r.getHeight() + 2 * pad)};
}

juce::String symbolText(t_symbol *s) { return s ? juce::String::fromUTF8(s->s_name) : juce::String(); }

// Answers null for an item that is not in a tree, and also while layOutNow has taken the root off.
ContainerItem *rootOf(juce::TreeViewItem *item)
{
    juce::TreeView *tree = item ? item->getOwnerView() : nullptr;
    return tree ? dynamic_cast<ContainerItem *>(tree->getRootItem()) : nullptr;
}

} // namespace

PaletteIcon::PaletteIcon(juce::String caption_, juce::String action_, juce::Drawable *drawable_)
    : caption(std::move(caption_)), action(std::move(action_)), drawable(drawable_),
      font("Arial", 12.0f, juce::Font::bold)
{
}

PaletteIcon::PaletteIcon(t_obc_objectinfo *info)
    : PaletteIcon(symbolText(info->palettecaption), symbolText(info->paletteaction), nullptr)
{
    digest = symbolText(info->digest);
    // The fallback picture is written into the record itself, so another icon made from the same
    // record finds it there.
    if (!info->pic || !*info->pic->s_name)
        info->pic = gensym("newobj.svg");
    drawable = jsvg_load_drawable(info->pic, nullptr);
}

void PaletteIcon::makeRects(float x, float y, float w, float h, juce::Rectangle<float> &iconRect,
                            juce::Rectangle<float> &textRect, float &iconBorder, float &textBorder, bool clampText)
{
    const float iconSide = s_iconpalette_iconsize * w;
    const float top = s_iconpalette_topmargin * h;
    const float gap = s_iconpalette_label_margin * h;
    const float fontHeight = s_iconpalette_fontsize * h;
    iconRect = {w / 2 - iconSide / 2, top, iconSide, iconSide};
    font.setHeight(std::max(fontHeight, 0.0f));
    float textWidth = font.getStringWidthFloat(caption);
    // Holds the caption to its own cell, 64.6 of 68 pixels, so that neighbours do not overlap. A
    // selected icon skips this and shows its caption at full width.
    if (clampText)
        textWidth = std::min(textWidth, 0.95f * w);
    textRect = {w / 2 - textWidth / 2, top + iconSide + gap, textWidth, fontHeight};
    iconRect.translate(x, y);
    textRect.translate(x, y);
    iconBorder = s_iconpalette_iconselectionborder;
    textBorder = s_iconpalette_textselectionborder;
}

void PaletteIcon::drawWithinBounds(juce::Graphics &g, int x, int y, int w, int h, bool selected)
{
    juce::Rectangle<float> iconRect, textRect;
    float iconBorder = 0, textBorder = 0;
    makeRects(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), iconRect,
              textRect, iconBorder, textBorder, !selected);
    juce::Colour captionColour(60, 60, 60);
    if (selected) {
        const float iconPad = iconBorder * static_cast<float>(w);
        const float textPad = textBorder * static_cast<float>(w);
        const auto iconHighlight = grown(iconRect, iconPad);
        const auto textHighlight = grown(textRect, textPad);
        // One gradient spans from the top of the icon's highlight to the bottom of the caption's,
        // so the two shapes are shaded as a single piece.
        g.setGradientFill(juce::ColourGradient(juce::Colour(179, 189, 220), 0.0f, iconHighlight.getY(),
                                               juce::Colour(70, 70, 88), 0.0f, textHighlight.getBottom(), false));
        g.fillRoundedRectangle(iconHighlight, 2 * iconPad);
        g.fillRoundedRectangle(textHighlight, 2 * textPad);
        captionColour = juce::Colour(169, 236, 0);
    }
    draw(g, iconRect, textRect, font, captionColour);
    if (t_symbol *badge = objdata_classcategorybadge(gensym(caption.toRawUTF8())); badge && *badge->s_name)
        drawBadge(g, iconRect, badge);
}

void PaletteIcon::draw(juce::Graphics &g, juce::Rectangle<float> iconRect, juce::Rectangle<float> textRect,
                       const juce::Font &f, juce::Colour colour)
{
    const juce::RectanglePlacement placement(juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop);
    if (drawable) {
        /* A picture with translucent parts is drawn through a layer as large as the clip: held
           to the icon's place (and a pixel round it for the edges' smoothing), the layer is the
           icon's size, not the whole row's. */
        const juce::Graphics::ScopedSaveState kept(g);
        g.reduceClipRegion(iconRect.getSmallestIntegerContainer().expanded(1));
        drawable->drawWithin(g, iconRect, placement, 1.0f);
    } else if (image.isValid())
        g.drawImageWithin(image, juce::roundToInt(iconRect.getX()), juce::roundToInt(iconRect.getY()),
                          juce::roundToInt(iconRect.getWidth()), juce::roundToInt(iconRect.getHeight()), placement);
    g.setFont(f);
    g.setColour(colour);
    g.drawText(caption, textRect.toNearestInt(), juce::Justification::centred, false);
}

void PaletteIcon::drawBadge(juce::Graphics &g, juce::Rectangle<float> r, t_symbol *badge)
{
    badgeDrawable = jsvg_load_drawable(badge, nullptr);
    if (!badgeDrawable)
        return;
    const float d = 0.35f * r.getWidth();
    const float bx = r.getX() + 0.65f * r.getWidth();
    const float by = r.getY();
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillEllipse(bx - 2, by + 2, d, d);
    g.setColour(juce::Colours::white);
    g.drawEllipse(bx, by, d, d, 3.0f);
    const float side = std::max(0.0f, d - 1);
    badgeDrawable->drawWithin(g, {bx + 0.5f, by + 0.5f, side, side}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

juce::Image PaletteIcon::getImage(int w, int h)
{
    // The sides are raised to at least 1 because a JUCE image needs a positive size; the image
    // starts out transparent.
    juce::Image out(juce::Image::ARGB, std::max(w, 1), std::max(h, 1), true);
    juce::Graphics g(out);
    drawWithinBounds(g, 0, 0, w, h, false);
    return out;
}

// Tests against the clamped caption, as an unselected icon is drawn, so the part of a selected
// caption that spills past its cell does not react. The gap between icon and caption is a miss
// too. The mouse position and the cell must both be relative to the row.
bool PaletteIcon::iconClicked(int x, int y, int w, int h, const juce::MouseEvent &e)
{
    juce::Rectangle<float> iconRect, textRect;
    float iconBorder = 0, textBorder = 0;
    makeRects(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), iconRect,
              textRect, iconBorder, textBorder, true);
    const float px = static_cast<float>(e.x), py = static_cast<float>(e.y);
    return inside(iconRect, px, py) || inside(textRect, px, py);
}

// The category owns its icons. A PaletteItem in turn owns its category, so deleting a tree row
// frees the whole chain.
Category::~Category()
{
    for (PaletteIcon *icon : icons)
        delete icon;
}

PaletteItem::PaletteItem(const juce::String &name_, Category *category_, t_object *box_)
    : name(name_), category(category_), box(box_)
{
}

PaletteItem::~PaletteItem() { delete category; }

// Works out the grid from the visible width right of the item's indent; the width argument is
// ignored. With 300 pixels visible, an item starting at 24 and cells of 68, 276 / 68 gives 4
// columns, and 10 icons need (10 + 3) / 4 = 3 rows. A view narrower than one cell still gets one
// column. Outside a tree both answers are 0, which callers must expect before dividing by the
// columns.
void PaletteItem::getIconGrid(int &columns, int &rows, int, int cellW) const
{
    columns = rows = 0;
    if (!getOwnerView())
        return;
    const int n = category->icons.size();
    // The item's own width is known only after a layout, which asks for this height first.
    const int width = std::max(0, getOwnerView()->getViewport()->getMaximumVisibleWidth() - getItemPosition(false).getX());
    columns = width / std::max(cellW, 1);
    if (columns == 0) {
        columns = 1;
        rows = n;
    } else {
        rows = (n + columns - 1) / columns;
    }
}

// Three rows of 54 give 170. The 8 extra pixels lie under the last row, where its captions run
// past the cell.
int PaletteItem::getItemHeight() const
{
    int columns = 0, rows = 0;
    getIconGrid(columns, rows, 0, cellWidth(box));
    return rows * cellHeight(box) + 8;
}

void PaletteItem::paintItem(juce::Graphics &g, int width, int height)
{
    if (width == 0 || height == 0)
        return;
    g.fillAll(juce::Colour(232, 232, 232));
    int columns = 0, rows = 0;
    const int w = cellWidth(box), h = cellHeight(box);
    getIconGrid(columns, rows, width, w);
    if (columns == 0)
        return;
    /* A category's row may be far taller than what shows: only the cells that can reach the
       clip are drawn. An unselected cell paints nothing above its top and, as its caption may
       hang below it, down to the lower of its icon and caption. */
    const juce::Rectangle<int> clip = g.getClipBounds();
    // The first icon stands for the rest, since the bottoms of icon and caption depend on the cell
    // size and not on the text. With default cells reach is 63: for a clip from 200 to 300,
    // drawing starts at row (200 - 63) / 54 = 2 and stops before row 300 / 54 + 1 = 6. The
    // division may include one row too many at the top but does not drop one that shows.
    int first = 0, end = category->icons.size();
    if (end > 0) {
        juce::Rectangle<float> iconRect, textRect;
        float iconBorder = 0, textBorder = 0;
        category->icons[0]->makeRects(0, 0, static_cast<float>(w), static_cast<float>(h), iconRect, textRect,
                                      iconBorder, textBorder, true);
        const int reach = static_cast<int>(std::ceil(std::max({iconRect.getBottom(), textRect.getBottom(), 0.0f})));
        first = std::max(0, (clip.getY() - reach) / h) * columns;
        end = std::min(end, (clip.getBottom() / h + 1) * columns);
    }
    // The selected icon is left out here and drawn last, because its highlight and full-width
    // caption may cover neighbouring cells.
    for (int i = first; i < end; ++i)
        if (i != selected)
            category->icons[i]->drawWithinBounds(g, (i % columns) * w, (i / columns) * h, w, h, false);
    if (selected >= 0 && selected < category->icons.size())
        category->icons[selected]->drawWithinBounds(g, (selected % columns) * w, (selected / columns) * h, w, h, true);
}

// Maps a point in the row to a cell, whether or not the icon itself was hit; iconClicked decides
// that. The column check matters: with 4 columns of 68, x = 280 gives column 4, and without the
// check index 4 would pick the first icon of the next row. The outputs mean something only when
// the answer is true.
bool PaletteItem::findIcon(const juce::MouseEvent &e, int &index, int &row, int &column)
{
    int columns = 0, rows = 0;
    const int w = cellWidth(box), h = cellHeight(box);
    getIconGrid(columns, rows, 0, w);
    if (e.x < 0 || e.y < 0)
        return false;
    row = e.y / h;
    column = e.x / w;
    index = row * columns + column;
    return column < columns && index < category->icons.size();
}

// A hit on an icon or its caption selects it, and blank space, in a cell or beyond the grid,
// clears the selection. Alt is handled after the selection because notifyAltClick reads the
// selected index, and it reports again when the icon was already selected.
void PaletteItem::itemClicked(const juce::MouseEvent &e)
{
    int index = 0, row = 0, column = 0;
    if (findIcon(e, index, row, column)) {
        const int w = cellWidth(box), h = cellHeight(box);
        if (category->icons[index]->iconClicked(column * w, row * h, w, h, e)) {
            if (index != selected) {
                selected = index;
                selectionChanged();
            }
            if (e.mods.isAltDown())
                notifyAltClick();
        } else {
            selected = -1;
            selectionChanged();
        }
    } else if (selected != -1) {
        selected = -1;
        selectionChanged();
    }
}

void PaletteItem::itemDoubleClicked(const juce::MouseEvent &e)
{
    int index = 0, row = 0, column = 0;
    // The first click of the pair has already run itemClicked, so requiring the selected icon
    // rejects a double-click on the blank part of a cell, which has just cleared the selection.
    if (findIcon(e, index, row, column) && index == selected && box)
        object_notify(box, gensym("action"), gensym("makeone"));
}

juce::Image PaletteItem::getDragImage(const juce::MouseEvent &, juce::Point<int> &offset)
{
    if (selected < 0 || selected >= category->icons.size())
        return {};
    offset = {-10, -8};
    return category->icons[selected]->getImage(cellWidth(box), cellHeight(box));
}

juce::var PaletteItem::getDragSourceDescription()
{
    t_jdrag *drag = selected >= 0 && box ? jdrag_new() : nullptr;
    // JUCE's tree view starts no drag for an empty description, so a row without a selected icon
    // cannot be dragged.
    if (!drag)
        return juce::String();
    jdrag_addsource(&drag->ob, box, nullptr);
    return juce::String(jdrag_tostring(&drag->ob));
}

// Must run after each change of the selected index. It first takes the selection away from the
// other rows, so that one icon at most is lit in the tree, and then sets the box's "selectedname"
// to the icon's action, or to the empty symbol when nothing is selected.
void PaletteItem::selectionChanged()
{
    if (ContainerItem *root = rootOf(this))
        root->updateSelection(this);
    // The tree repaints a row only when its own selection changes: a click on an icon of the
    // row already chosen, and every arrow key, change the lit icon alone.
    repaintItem();
    if (!box)
        return;
    const bool any = selected >= 0 && selected < category->icons.size();
    object_attr_setsym(box, gensym("selectedname"), gensym(any ? category->icons[selected]->action.toRawUTF8() : ""));
}

void PaletteItem::notifyAltClick()
{
    // Reaches iconpalette_iconaltclicked, which passes the action on to whatever listens to the
    // box.
    if (box && selected >= 0 && selected < category->icons.size())
        object_method(box, gensym("iconaltclicked"), gensym(category->icons[selected]->action.toRawUTF8()));
}

// Directions are 1 up, 2 down, 3 left and 4 right, as keyPressed numbers them. True means the key
// is used up; false lets the tree move to the neighbouring row instead. An empty category answers
// false, so the arrows pass over it.
bool PaletteItem::moveSelection(int direction)
{
    int columns = 0, rows = 0;
    getIconGrid(columns, rows, 0, cellWidth(box));
    const int n = category->icons.size();
    if (columns == 0 || n == 0)
        return false;
    const int s = selected;
    int next = s;
    // Entering a row from outside: down lands on the first icon, up on the first icon of the last
    // grid row, for example (3 - 1) * 4 = 8 with 10 icons in 4 columns.
    if (s < 0) {
        if (direction == 1)
            next = (rows - 1) * columns;
        else if (direction == 2)
            next = 0;
        selected = next;
        selectionChanged();
        return true;
    }
    switch (direction) {
    case 1:
        if (s - columns < 0)
            return false;
        next = s - columns;
        break;
    case 2:
        // Down from the last grid row leaves the category. From the row above, a target past the
        // end is pulled back to the last icon: with 10 icons in 4 columns, 7 + 4 = 11 becomes 9.
        if (s / columns >= rows - 1)
            return false;
        next = std::min(s + columns, n - 1);
        break;
    case 3:
        // At the left or right edge the key is swallowed without a move. Answering false would
        // hand it to the tree, which uses left and right to close, open, leave or enter rows.
        if (columns < 2 || s % columns == 0)
            return true;
        next = std::max(s - 1, 0);
        break;
    case 4:
        if (columns < 2 || s % columns == columns - 1)
            return true;
        next = std::min(s + 1, n - 1);
        break;
    default:
        return false;
    }
    if (next != s) {
        selected = next;
        selectionChanged();
    }
    return true;
}

ContainerItem::ContainerItem(const juce::String &name_, t_object *box_, bool isRoot_, juce::TreeView *tree_)
    : name(name_), box(box_), isRoot(isRoot_), tree(tree_)
{
}

// Opening or closing a category changes the answer of iconpalette_count, which counts open
// categories alone, so listeners are told to ask again. The hidden root is left out because it is
// no category.
void ContainerItem::itemOpennessChanged(bool)
{
    if (box && !isRoot)
        object_notify(box, gensym("countchanged"), nullptr);
}

void ContainerItem::paintItem(juce::Graphics &g, int width, int height)
{
    // The name is translated for display alone. The untranslated name remains the key for
    // openness, scrolling and disclosing.
    if (toolkit::ZovLookAndFeel *laf = lookAndFeel())
        laf->paintSectionHeader(g, width, height, isSelected(), symbolText(gensym_tr(name.toRawUTF8())), false, false,
                                juce::Font("Arial", 13.0f, juce::Font::bold), {}, isOpen() && getNumSubItems() > 0);
}

void ContainerItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool)
{
    const int w = juce::roundToInt(area.getWidth()), h = juce::roundToInt(area.getHeight());
    if (toolkit::ZovLookAndFeel *laf = lookAndFeel())
        laf->fillHeaderBackground(g, w, h, isSelected(), true);
    const float c = static_cast<float>(h) / 2;
    // The triangle is built from the corner of a button 24 wide, the size set on the tree, and
    // moved to the area's place when filled. It points down when open and right when closed.
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(9, c - 4, 13.5f, c + 4, 18, c - 4);
    else
        triangle.addTriangle(10, c - 4.5f, 17, c, 10, c + 4.5f);
    g.setColour(isSelected() ? juce::Colours::white : juce::Colour(60, 60, 60));
    g.fillPath(triangle, juce::AffineTransform::translation(area.getX(), area.getY()));
}

// Selecting a header takes the selection from the icons in all rows. The root is asked of the tree
// each time and may be null, as layOutNow detaches it for a moment.
void ContainerItem::itemSelectionChanged(bool isNowSelected)
{
    if (!isNowSelected)
        return;
    if (ContainerItem *root = tree ? dynamic_cast<ContainerItem *>(tree->getRootItem()) : nullptr)
        root->updateSelection(nullptr);
}

// Walks from the root through the headers to the icon rows and clears each one but the exception;
// null spares none. Rows are repainted even if they had nothing selected.
void ContainerItem::updateSelection(PaletteItem *except)
{
    for (int i = 0; i < getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = getSubItem(i);
        if (auto *container = dynamic_cast<ContainerItem *>(sub)) {
            container->updateSelection(except);
        } else if (auto *item = dynamic_cast<PaletteItem *>(sub); item && item != except) {
            if (item->selectedIndex() != -1)
                item->setSelectedIndex(-1);
            item->repaintItem();
        }
    }
}

ContainedComponent::ContainedComponent(t_object *box_) : box(box_)
{
    owner = reinterpret_cast<BrowserBox *>(box_);
    tree = std::make_unique<juce::TreeView>(juce::String());
    addAndMakeVisible(*tree);
    root = std::make_unique<ContainerItem>("root", box, true, tree.get());
    root->setLinesDrawnForSubItems(false);
    tree->setIndentSize(24);
    tree->setOpenCloseButtonSize(24);
    // A category that has no entry in the openness table therefore starts open.
    tree->setDefaultOpenness(true);
    tree->setRootItem(root.get());
    tree->setRootItemVisible(false);
    tree->setMultiSelectEnabled(false);
    tree->setWantsKeyboardFocus(false);
    tree->getViewport()->addKeyListener(&keysFromTheTree);
    setWantsKeyboardFocus(true);
    root->setOpen(true);
    regenerateTree();
    // Set after regenerateTree, which clears it. It makes the first filter skip saving the
    // openness of this newly built tree.
    fresh = true;
}

// After forgetBox the box is null and the tree empty, so there is nothing to save. The tree view
// does not own its root and must let go of it before the root is destroyed; the key listener is a
// member of this component and has to be taken off the viewport as well.
ContainedComponent::~ContainedComponent()
{
    if (box)
        saveOpenness();
    tree->getViewport()->removeKeyListener(&keysFromTheTree);
    tree->setRootItem(nullptr);
    root.reset();
    tree.reset();
}

void ContainedComponent::resized()
{
    tree->setBounds(getLocalBounds());
    // A new width changes the number of columns and with it the row heights.
    layOutNow();
}

// Clearing the root deletes the headers, rows, categories and icons of the previous tree. The
// rebuild copies texts out of the records, so the tree does not depend on the record array
// afterwards. Without a box the tree stays empty. Null records are skipped, so a category may hold
// fewer icons than its count says.
void ContainedComponent::regenerateTree()
{
    root->clearSubItems();
    IconPalette *x = owner && box ? palette(box) : nullptr;
    for (long i = 0; x && i < x->ncats; ++i) {
        const t_catinfo &record = x->cats[i];
        auto *category = new Category;
        category->name = symbolText(record.name);
        for (long k = 0; k < record.count; ++k)
            if (record.items[k])
                category->icons.add(new PaletteIcon(record.items[k]));
        auto *header = new ContainerItem(category->name, box, false, tree.get());
        header->setLinesDrawnForSubItems(false);
        root->addSubItem(header);
        header->addSubItem(new PaletteItem(category->name, category, box));
    }
    restoreOpenness();
    layOutNow();
    // Has to follow layOutNow, which puts back the old scroll position; a new set of categories
    // starts at the top.
    tree->getViewport()->setViewPosition(0, 0);
    fresh = false;
}

void ContainedComponent::layOutNow()
{
    // The tree lays its items out on a later message, which a message that reads positions or
    // heights ("scrolltocategory", "count" after a resize) must not wait for; giving it its root
    // again lays it out at once and keeps openness and selection, which live in the items.
    const auto position = tree->getViewport()->getViewPosition();
    tree->setRootItem(nullptr);
    tree->setRootItem(root.get());
    tree->getViewport()->setViewPosition(position);
}

// For a component that outlives its box. The items go first because they hold the box pointer too;
// afterwards regenerateTree and the destructor find no box and leave it alone.
void ContainedComponent::forgetBox()
{
    root->clearSubItems();
    box = nullptr;
    owner = nullptr;
}

// Writes entries just for the categories now in the tree, so one that a filter has hidden keeps
// its earlier state and gets it back when it returns.
void ContainedComponent::saveOpenness()
{
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i)))
            s_iconpalette_openness_hashtab()[gensym(header->getName().toRawUTF8())] = header->isOpen();
}

void ContainedComponent::restoreOpenness()
{
    auto &table = s_iconpalette_openness_hashtab();
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i))) {
            const auto found = table.find(gensym(header->getName().toRawUTF8()));
            if (found != table.end())
                header->setOpen(found->second);
        }
}

bool ContainedComponent::keyPressed(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    const int direction = code == juce::KeyPress::upKey      ? 1
                          : code == juce::KeyPress::downKey  ? 2
                          : code == juce::KeyPress::leftKey  ? 3
                          : code == juce::KeyPress::rightKey ? 4
                                                             : 0;
    // With no row selected, the tree handles the key itself.
    juce::TreeViewItem *current = tree->getSelectedItem(0);
    if (!current)
        return tree->keyPressed(key);
    if (dynamic_cast<ContainerItem *>(current)) {
        // From a header the tree moves first. If it lands on an icon row, that row has no selected
        // icon, since selecting the header cleared them, and moveSelection picks the entry point:
        // the first icon going down, the last grid row going up.
        const bool handled = tree->keyPressed(key);
        if (auto *item = dynamic_cast<PaletteItem *>(tree->getSelectedItem(0)); item && direction)
            item->moveSelection(direction);
        return handled;
    }
    auto *item = dynamic_cast<PaletteItem *>(current);
    if (!item || !direction)
        return false;
    // The icon row gets the key first, and the tree moves on when the grid has no further row that
    // way. Down from the last grid row thus selects the next category's header.
    return item->moveSelection(direction) || tree->keyPressed(key);
}

namespace {

// A box can have several components. Questions with a single answer, such as the count, use the
// last one in this list.
std::vector<ContainedComponent *> componentsOf(IconPalette *x)
{
    std::vector<ContainedComponent *> out;
    for (juce::Component *c : browserBoxComponents(&x->b))
        if (auto *component = dynamic_cast<ContainedComponent *>(c))
            out.push_back(component);
    return out;
}

juce::Component *makeComponent(BrowserBox *b) { return new ContainedComponent(reinterpret_cast<t_object *>(b)); }

// Needed after a change of cell size or fractions, because the rows' heights and columns depend on
// them and the tree would keep its old layout.
void relayout(IconPalette *x)
{
    for (ContainedComponent *c : componentsOf(x)) {
        c->layOutNow();
        c->repaint();
    }
    jbox_redraw(&x->b.box);
}

// Nothing to copy into the component: its items read the cell size from the box whenever they need
// it.
void applyComponent(BrowserBox *, juce::Component *) {}

// Missing texts fall back in a chain: caption to action, action to the class name. The item's name
// must therefore be filled in before this is called. A missing picture is left for the PaletteIcon
// constructor to replace.
void fillPaletteItem(t_obc_objectinfo *item, t_dictionary *record)
{
    t_symbol *digest = recordSymbol(record, "digest");
    item->digest = digest ? digest : gensym("");
    item->pic = recordSymbol(record, "pic");
    t_symbol *action = recordSymbol(record, "palette_action");
    item->paletteaction = action ? action : item->name;
    t_symbol *caption = recordSymbol(record, "palette_caption");
    item->palettecaption = caption ? caption : item->paletteaction;
}

// Runs the query, turns its table into a new category array and rebuilds the tree of each
// component. The old array is passed to filteredCategories, so it can be freed only after that
// call, and so can the table.
void iconpalette_performfilter(IconPalette *x, t_objdata_filter filter, void *context, long flags, long numqueries,
                               t_object **queries)
{
    t_hashtab *table = objdata_performfilter(filter, context, flags, numqueries, queries);
    x->previous = x->cats;
    x->nprevious = x->ncats;
    long count = 0;
    t_catinfo *cats = filteredCategories(table, x->previous, x->nprevious, count, &fillPaletteItem);
    x->cats = cats;
    x->ncats = count;
    freeCategories(x->previous, x->nprevious);
    x->previous = nullptr;
    x->nprevious = 0;
    if (table)
        object_free(table);
    for (ContainedComponent *c : componentsOf(x)) {
        // Saving reads the headers of the old tree, so it has to come before the rebuild deletes
        // them.
        if (!c->isFresh())
            c->saveOpenness();
        c->regenerateTree();
    }
}

void iconpalette_getcategories(IconPalette *x, long *count, t_symbol ***names)
{
    categoryNames(x->cats, x->ncats, count, names);
}

std::vector<ContainerItem *> headersOf(ContainedComponent *c)
{
    std::vector<ContainerItem *> out;
    for (int i = 0; i < c->getRoot().getNumSubItems(); ++i)
        if (auto *header = dynamic_cast<ContainerItem *>(c->getRoot().getSubItem(i)))
            out.push_back(header);
    return out;
}

void iconpalette_scrolltocategory(IconPalette *x, t_symbol *name)
{
    const juce::String wanted = symbolText(name);
    for (ContainedComponent *c : componentsOf(x))
        for (ContainerItem *header : headersOf(c))
            if (header->getName() == wanted) {
                // The header's position is taken relative to the tree's content, not to what is
                // scrolled into view, so it can serve directly as the new scroll position. The
                // break leaves the header loop alone; the other components scroll too.
                c->getTree().getViewport()->setViewPosition(0, header->getItemPosition(false).getY());
                break;
            }
}

// Opens the named category and closes the others; with categories A, B and C, "B" leaves A and C
// closed. An empty or null name opens them all without scrolling, and a name that matches none
// closes them all.
void iconpalette_disclosecategory(IconPalette *x, t_symbol *name)
{
    const juce::String wanted = symbolText(name);
    for (ContainedComponent *c : componentsOf(x)) {
        ContainerItem *last = nullptr;
        for (ContainerItem *header : headersOf(c)) {
            const bool open = wanted.isEmpty() || header->getName() == wanted;
            header->setOpen(open);
            if (open && wanted.isNotEmpty())
                last = header;
        }
        // Opening and closing has moved the headers, so the tree must be laid out again before it
        // is asked to scroll to one.
        c->layOutNow();
        if (last)
            c->getTree().scrollToKeepItemVisible(last);
    }
}

// Counts the icons in open categories of the last component: 12 in an open one and 30 in a closed
// one give 12. Without a component the answer is 0, however many categories the box holds.
long iconpalette_count(IconPalette *x)
{
    const auto components = componentsOf(x);
    if (components.empty())
        return 0;
    long count = 0;
    for (ContainerItem *header : headersOf(components.back()))
        if (header->isOpen() && header->getNumSubItems() > 0)
            if (auto *item = dynamic_cast<PaletteItem *>(header->getSubItem(0)))
                count += item->getCategory().icons.size();
    return count;
}

t_symbol *iconpalette_getname(IconPalette *x, t_symbol **name)
{
    if (name)
        *name = x->selectedname;
    return x->selectedname;
}

// Arguments go by position, up to the seven fractions; missing ones keep their value. Numbers are
// held to 0 to 1, so 1.5 becomes 1. Values that are not finite are skipped because clamping would
// let NaN through into the layout.
void iconpalette_params(IconPalette *x, t_symbol *, long argc, t_atom *argv)
{
    for (long i = 0; argv && i < argc && i < static_cast<long>(std::size(kFractions)); ++i) {
        const double value = atom_getfloat(argv + i);
        if (std::isfinite(value))
            *kFractions[i] = static_cast<float>(std::clamp(value, 0.0, 1.0));
    }
    relayout(x);
}

// Clamps before narrowing to 32 bits, so a huge number becomes 1024 instead of wrapping, and 0 or
// a negative number becomes 1.
int32_t clampedCell(t_atom_long value) { return static_cast<int32_t>(std::clamp<t_atom_long>(value, 1, kLargestCell)); }

// One argument changes the width alone, two change width and height.
void iconpalette_size(IconPalette *x, t_symbol *, long argc, t_atom *argv)
{
    if (argv && argc > 0)
        x->xsize = clampedCell(atom_getlong(argv));
    if (argv && argc > 1)
        x->ysize = clampedCell(atom_getlong(argv + 1));
    relayout(x);
}

// Shared setter of "xsize" and "ysize". A call without a value is refused and leaves the side as
// it was.
t_zov_err setCellSide(IconPalette *x, int32_t &side, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    side = clampedCell(atom_getlong(argv));
    relayout(x);
    return ZOV_ERR_NONE;
}

t_zov_err setXsize(IconPalette *x, t_object *, long argc, t_atom *argv) { return setCellSide(x, x->xsize, argc, argv); }
t_zov_err setYsize(IconPalette *x, t_object *, long argc, t_atom *argv) { return setCellSide(x, x->ysize, argc, argv); }

void iconpalette_dragobjectcreated(IconPalette *x, t_object *made) { object_notify(x, gensym("dragobjectcreated"), made); }
void iconpalette_iconaltclicked(IconPalette *x, t_symbol *action) { object_notify(x, gensym("iconaltclicked"), action); }

void iconpalette_newpatcherview(IconPalette *x, t_object *view) { giveViewComponent(&x->b, view); }

void iconpalette_freepatcherview(IconPalette *x, t_object *)
{
    // Saves all components of the box, not just the one of this view; where they disagree about a
    // category, the later one in the list wins.
    for (ContainedComponent *c : componentsOf(x))
        c->saveOpenness();
}

// Lets the box accept the messages about a view being shown or hidden without doing anything.
void iconpalette_nothing(IconPalette *, t_object *) {}

t_zov_err iconpalette_notify(IconPalette *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

void *iconpalette_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<IconPalette *>(
        newBrowserBox(g_iconpalette, argc, argv, &makeComponent, &applyComponent, &d));
    if (!x)
        return nullptr;
    // The cell sides must be at least 1 before anything is painted or clicked, so they are set
    // before finishBrowserBox completes the box.
    x->xsize = 68;
    x->ysize = 54;
    x->selectedname = gensym("");
    x->dragrole = gensym("object");
    finishBrowserBox(&x->b, d);
    return x;
}

// The components are reached through the box, so their openness is saved and their box pointers
// cleared before freeBrowserBox. Later they may be destroyed without touching the freed box.
void iconpalette_free(IconPalette *x)
{
    for (ContainedComponent *c : componentsOf(x)) {
        c->saveOpenness();
        c->forgetBox();
    }
    freeBrowserBox(&x->b);
    freeCategories(x->cats, x->ncats);
    x->cats = nullptr;
    x->ncats = 0;
}

} // namespace

// The box must be an "iconpalette", as the cast is unchecked. Answers the last component, or null
// when the box has none.
ContainedComponent *iconpaletteComponent(t_object *box)
{
    const auto components = componentsOf(palette(box));
    return components.empty() ? nullptr : components.back();
}

// Puts the state shared by all palettes back to its start: no remembered openness and the default
// fractions. Trees that already exist are not laid out again.
void iconpaletteForget()
{
    s_iconpalette_openness_hashtab().clear();
    for (size_t i = 0; i < std::size(kFractions); ++i)
        *kFractions[i] = kDefaultFractions[i];
}

} // namespace zov::browserui

using namespace zov::browserui;

extern "C" void iconpalette_initclass(void)
{
    // The global is set last, so a second call returns here, while a call after a failed class
    // creation tries again.
    if (g_iconpalette)
        return;
    obc_objectinfo_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("iconpalette", zov::asMethod(&iconpalette_new),
                                                   zov::asMethod(&iconpalette_free), sizeof(IconPalette), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&iconpalette_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_params), "params", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_size), "size", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_getcategories), "getcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_scrolltocategory), "scrolltocategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_performfilter), "performfilter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_disclosecategory), "disclosecategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_dragobjectcreated), "dragobjectcreated", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_iconaltclicked), "iconaltclicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&iconpalette_count), "count", ATOM_NOTCALLABLE, 0);
    // The sizes have their own setters so that a value set as an attribute is clamped and followed
    // by a new layout, as with the "size" message.
    class_addattr(c, attr_offset_new("xsize", gensym("int32"), 0, nullptr, zov::asMethod(&setXsize),
                                     offsetof(IconPalette, xsize)));
    class_addattr(c, attr_offset_new("ysize", gensym("int32"), 0, nullptr, zov::asMethod(&setYsize),
                                     offsetof(IconPalette, ysize)));
    addBoxAttribute(c, "fontname", "symbol", offsetof(IconPalette, fontname));
    addBoxAttribute(c, "selectedname", "symbol", offsetof(IconPalette, selectedname));
    addBoxAttribute(c, "dragrole", "symbol", offsetof(IconPalette, dragrole), "object");
    addBoxAttribute(c, "scrollpos", "float64", offsetof(IconPalette, scrollpos), "0");
    class_register(gensym("box"), c);
    g_iconpalette = c;
}
