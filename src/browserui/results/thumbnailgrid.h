/* The drag list's grid of thumbnails: a viewport (`PhotoGridComponent`) over the content that
   lays out square cells and keeps one selected (`PhotoGridContentComponent`), one
   `PhotoComponent` per item of the owner, showing the item's image file or painted by the owner
   ("paintphoto"). Every mouse event of a cell goes to the owner ("photomousedown"...); presses
   and drags go to the list object ("mouse", "getdrag") when it answers them. Main thread. */
#ifndef ZOV_BROWSERUI_RESULTS_THUMBNAILGRID_H
#define ZOV_BROWSERUI_RESULTS_THUMBNAILGRID_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "browserui/results/photogrid2.h"
#include "graphics/jgraphics.h"
#include "kernel/types.h"

namespace zov::browserui {

class PhotoGridContentComponent;

class PhotoComponent : public GridCell, public juce::TooltipClient {
public:
    PhotoComponent(PhotoGridContentComponent *content, t_object *owner, int index, const juce::String &fileName,
                   short pathId);
    ~PhotoComponent() override;

    void paint(juce::Graphics &g) override;
    juce::String getTooltip() override { return fileName; }
    void setTooltipBounds(juce::Rectangle<int> &bounds) override;

    const juce::Image &getImage() const { return image; }
    int getSurfaceWidth() const { return surfaceWidth; }
    double getLastWidth() const { return lastWidth; }

private:
    /* The owner hears every event first ("photomousedown"...), and may free the cell. */
    void pointer(Pointer kind, const juce::MouseEvent &e) override;
    /* The owner hears the event as the message, with the position in the cell. */
    void tellOwner(const char *message, const juce::MouseEvent &e);
    /* A drag of the cell's own picture, when the list object describes one. */
    void startDrag(const juce::MouseEvent &e);

    PhotoGridContentComponent *content;
    t_jsurface *surface = nullptr;
    t_object *owner;
    juce::Image image;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    double lastWidth = 0;
};

class PhotoGridContentComponent : public IgnoresMouse<juce::Component> {
public:
    PhotoGridContentComponent(t_object *listObject, t_object *owner, t_object *view);
    ~PhotoGridContentComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;

    void addItem(const juce::String &fileName, short pathId);
    void clear();
    void handleMouse(int index, bool pressed);
    void setSelected(int index);
    juce::String getDragDescriptionForPhoto(int index);

    int getNumCells() const { return static_cast<int>(cells.size()); }
    PhotoComponent *getCell(int index) const;
    int getColumns() const { return columns; }
    void setColumns(int c) { columns = c; }
    int getSelected() const { return selectedIndex; }
    t_object *getView() const { return view; }

private:
    t_object *listObject;
    t_object *owner;
    t_object *view;
    int columns = 2;
    std::vector<std::unique_ptr<PhotoComponent>> cells;
    int selectedIndex = -1;
};

class PhotoGridComponent : public SquareGrid<PhotoGridContentComponent> {
public:
    PhotoGridComponent(t_object *listObject, t_object *owner, t_object *view);

    void resized() override { layOut(80); }
    /* Empties the grid and makes a cell per item of the owner. */
    void regenerateContent();

private:
    t_object *owner;
};

/* Gives the drag list its thumbnail grid (at start-up). */
void installThumbnailGrid();

} // namespace zov::browserui

#endif
