/* "draglist" and its view: a service object a box's object (its owner) makes to show a list of
   items inside its box. Each view of the box gets a `PlaylistComponent`, a toolkit tree view
   whose hidden root holds one `PlaylistItem` per item the owner counts; rows are painted by
   the owner ("paintitem") and every mouse, selection, tooltip, menu, drag and drop event goes
   to the owner as a message. The program registers the class for loadable owners and makes
   none itself. */
#ifndef ZOV_TOOLKIT_BOXES_PLAYLIST_H
#define ZOV_TOOLKIT_BOXES_PLAYLIST_H

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "kernel/types.h"

namespace zov::toolkitboxes {
class PlaylistComponent;
class PlaylistItem;
}

typedef struct _draglist {
    t_object d_ob;
    t_object *d_owner;
    t_object *d_view;
    char d_grid;
    zov::toolkitboxes::PlaylistItem *d_root; /* the list component's, valid while it lives */
    juce::Component::SafePointer<zov::toolkitboxes::PlaylistComponent> d_list;
    double d_rowheight;
    /* With the grid option and a grid maker: the holder of the list and the grid (the view's
       contained component) and the grid; both read null once the view deleted them. */
    juce::Component::SafePointer<juce::Component> d_holder;
    juce::Component::SafePointer<juce::Component> d_gridview;
} t_draglist;

extern "C" void draglist_initclass(void);

namespace zov::toolkitboxes {

/* What the list needs of the drag layer (a later layer): the text form of a drag whose one
   source is the owner (kind 0), and the live drag object a description names. Until that
   layer exists no drag starts and every internal drag is refused; a description is matched
   against the live drag object only, never read as an address. And of the menu layer (above
   this one): a pop-up of names for an object's window at a screen point, answering the chosen
   index or -1; until it is there an owner's context menu is not shown. And of the thumbnail
   grid's layer (above this one): the grid of a draglist made with the grid option, for its
   owner in a view (null: none), and the rebuilding of its content at "refresh"; until that
   layer is there such a draglist shows its list alone and "showview" does nothing. */
struct PlaylistSeams {
    std::string (*dragDescription)(t_object *owner) = nullptr;
    t_object *(*dragObjectFor)(const juce::String &description) = nullptr;
    long (*popupMenu)(long count, t_symbol **names, t_object *owner, long x, long y) = nullptr;
    juce::Component *(*makeThumbnailGrid)(t_object *draglist, t_object *owner, t_object *view) = nullptr;
    void (*refreshThumbnailGrid)(juce::Component *grid) = nullptr;
};
/* Replaces the calls given (the others stay). */
void setPlaylistSeams(const PlaylistSeams &seams);

/* Where a drop lands between the rows: the tree's own insertion index when non-zero; else 0
   with no items, else the item count when the last release lay below half a row (from the
   component's top), else 0. */
int dropInsertIndex(int treeIndex, int itemCount, int lastReleaseY, int itemHeight, int componentTop);

class PlaylistItem : public juce::TreeViewItem {
public:
    PlaylistItem(PlaylistComponent *component, int index) : component(component), index(index) {}

    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDrag(const juce::MouseEvent &e) override;
    void itemMouseDown(const juce::MouseEvent &e) override;
    void itemMouseUp(const juce::MouseEvent &e) override;
    void itemMouseEnter(const juce::MouseEvent &e) override;
    void itemMouseMove(const juce::MouseEvent &e) override;
    void itemMouseExit(const juce::MouseEvent &e) override;
    bool wantsMouseClick(const juce::MouseEvent &e) override;
    bool wantsMouseDrag(const juce::MouseEvent &e) override;
    bool wantsMouseMove(const juce::MouseEvent &) override { return true; }
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &source) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &source, int insertIndex) override;

    int getIndex() const { return index; }
    /* Sends a mouse message for this item with the point (y made relative to the row when
       asked: the event is the tree content's), the painted width and the modifiers; the
       owner's answer. */
    long sendMouse(const char *message, const juce::MouseEvent &e, bool rowRelative);

protected:
    PlaylistComponent *component;
    int index;
    double paintedWidth = 0;

private:
    /* The drop target: (on-item flag, index). */
    std::pair<long, long> dropTarget(int insertIndex) const;
};

class PlaylistRootItem : public PlaylistItem {
public:
    explicit PlaylistRootItem(PlaylistComponent *component) : PlaylistItem(component, -1) {}
    bool mightContainSubItems() override { return true; }
};

class PlaylistComponent : public juce::Component {
public:
    PlaylistComponent(t_object *view, t_draglist *list, t_object *owner, double rowHeight);
    ~PlaylistComponent() override;

    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &) override { return false; }
    void resized() override;

    /* Removes every item and adds one per item the owner counts (none for a count below 1). */
    void regenerateTree();
    void setRowHeight(double height);
    double getRowHeight() const { return rowHeight; }
    void setBackground(const t_jrgba &c);
    int itemCount() const;
    juce::TreeView &getTree() { return tree; }
    PlaylistRootItem *getRoot() { return root.get(); }
    juce::Point<int> lastRelease() const { return release; }

    t_object *view;
    t_draglist *list;
    t_object *owner;

private:
    /* Where the mouse was last released over the component or its children (a drop below the
       rows lands after them when that was low enough). */
    class ReleaseListener : public juce::MouseListener {
    public:
        explicit ReleaseListener(PlaylistComponent &c) : component(c) {}
        void mouseUp(const juce::MouseEvent &e) override;

    private:
        PlaylistComponent &component;
    };

    std::unique_ptr<PlaylistRootItem> root;
    juce::TreeView tree;
    t_jrgba background;
    t_jrgba separator;
    double rowHeight;
    juce::Point<int> release;
    ReleaseListener releaseListener{*this};
};

} // namespace zov::toolkitboxes

#endif
