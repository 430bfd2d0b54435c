/* "iconpalette", the Object Explorer's icon view: the object classes that pass its filter as
   captioned icons, one collapsible header per category with a single row under it that draws
   the category's icons as a grid of equal cells. Its owner drives it with "performfilter" and
   hears "selectedname", "action" "makeone", "iconaltclicked", "dragobjectcreated" and
   "countchanged". Open and closed headers are remembered by category name until the program
   quits, across filters, views and palettes. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_ICONPALETTE_H
#define ZOV_BROWSERUI_EXPLORER_ICONPALETTE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/obc.h"

extern "C" void iconpalette_initclass(void);

namespace zov::browserui {

/* The cell layout as fractions, shared by every palette and set by "params" in this order. */
extern float s_iconpalette_iconsize;           /* icon side, of the cell width */
extern float s_iconpalette_fontsize;           /* caption height, of the cell height */
extern float s_iconpalette_horizmargin;        /* kept for the owner; not laid out */
extern float s_iconpalette_topmargin;          /* icon top, of the cell height */
extern float s_iconpalette_label_margin;       /* icon to caption, of the cell height */
extern float s_iconpalette_textselectionborder; /* caption highlight beyond it, of the cell width */
extern float s_iconpalette_iconselectionborder; /* icon highlight beyond it, of the cell width */

class PaletteIcon {
public:
    /* From a list item whose palette caption and action are filled; a record without a picture
       name gets "newobj.svg". */
    explicit PaletteIcon(t_obc_objectinfo *info);
    PaletteIcon(juce::String caption, juce::String action, juce::Drawable *drawable);

    void makeRects(float x, float y, float w, float h, juce::Rectangle<float> &iconRect,
                   juce::Rectangle<float> &textRect, float &iconBorder, float &textBorder, bool clampText);
    void drawWithinBounds(juce::Graphics &g, int x, int y, int w, int h, bool selected);
    void draw(juce::Graphics &g, juce::Rectangle<float> iconRect, juce::Rectangle<float> textRect,
              const juce::Font &font, juce::Colour colour);
    void drawBadge(juce::Graphics &g, juce::Rectangle<float> iconRect, t_symbol *badge);
    juce::Image getImage(int w, int h);
    bool iconClicked(int x, int y, int w, int h, const juce::MouseEvent &e);

    juce::String caption, action, digest;
    juce::Drawable *drawable = nullptr;
    juce::Drawable *badgeDrawable = nullptr;
    juce::Image image;
    juce::Font font;
};

struct Category {
    ~Category();
    juce::Array<PaletteIcon *> icons;
    juce::String name;
};

class PaletteItem : public juce::TreeViewItem {
public:
    PaletteItem(const juce::String &name, Category *category, t_object *box);
    ~PaletteItem() override;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return name + name; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    juce::Image getDragImage(const juce::MouseEvent &e, juce::Point<int> &offset) override;
    void itemSelectionChanged(bool) override {}
    juce::var getDragSourceDescription() override;

    void getIconGrid(int &columns, int &rows, int width, int cellWidth) const;
    bool findIcon(const juce::MouseEvent &e, int &index, int &row, int &column);
    void selectionChanged();
    void notifyAltClick();
    /* 1 up, 2 down, 3 left, 4 right; false when the key is the tree's to handle. */
    bool moveSelection(int direction);

    int selectedIndex() const { return selected; }
    void setSelectedIndex(int index) { selected = index; }
    Category &getCategory() { return *category; }

private:
    juce::String name;
    Category *category;
    t_object *box;
    int selected = -1;
};

class ContainerItem : public juce::TreeViewItem {
public:
    ContainerItem(const juce::String &name, t_object *box, bool isRoot, juce::TreeView *tree);

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return name; }
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 22; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour,
                              bool isMouseOver) override;
    void itemSelectionChanged(bool isNowSelected) override;

    void updateSelection(PaletteItem *except);
    const juce::String &getName() const { return name; }

private:
    juce::String name;
    t_object *box;
    bool isRoot;
    juce::TreeView *tree;
};

class ContainedComponent : public juce::Component, public BoxPart {
public:
    explicit ContainedComponent(t_object *box);
    ~ContainedComponent() override;

    void paint(juce::Graphics &) override {}
    bool keyPressed(const juce::KeyPress &key) override;
    void resized() override;

    void regenerateTree();
    void layOutNow();
    void saveOpenness();
    void restoreOpenness();
    juce::TreeView &getTree() { return *tree; }
    ContainerItem &getRoot() { return *root; }
    bool isFresh() const { return fresh; }
    /* The box goes before the view lets the component go: no item may reach it. */
    void forgetBox();

private:
    /* A click on an icon leaves the keyboard with the tree's viewport, the first of the row's
       parents that wants it; its own key handling moves whole rows, so its keys come here
       first. */
    struct KeysFromTheTree : juce::KeyListener {
        explicit KeysFromTheTree(ContainedComponent &owner_) : owner(owner_) {}
        bool keyPressed(const juce::KeyPress &key, juce::Component *) override { return owner.keyPressed(key); }
        ContainedComponent &owner;
    };

    KeysFromTheTree keysFromTheTree{*this};
    std::unique_ptr<ContainerItem> root;
    std::unique_ptr<juce::TreeView> tree;
    t_object *box;
    bool fresh = true;
};

/* The component a view of the box holds (the latest), if any. */
ContainedComponent *iconpaletteComponent(t_object *box);
/* Empties the open states every palette shares and puts the layout fractions back. */
void iconpaletteForget();

} // namespace zov::browserui

#endif
