/* The results grid's view: a viewport (`PhotoGrid2Component`) over the content that lays out
   the square cells and keeps the selection (`PhotoGrid2ContentComponent`), one `Photo2Component`
   per result showing a thumbnail cropped or fitted into its square, a hover shade with the
   title, an optional play/pause button and the selection frame. What the view reports goes to
   its "photogrid" box as messages. Main thread only. */
#ifndef ZOV_BROWSERUI_RESULTS_PHOTOGRID2_H
#define ZOV_BROWSERUI_RESULTS_PHOTOGRID2_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "browserui/results/photogrid.h"

class DrawableRemapper;

namespace zov::browserui {

class PhotoGrid2ContentComponent;

/* The grid's viewport and content leave the pointer to the cells: their own mouse operations
   do nothing. */
template <typename Base>
class IgnoresMouse : public Base {
public:
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &) override {}
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
};

/* What both thumbnail grids lay out alike: the columns a viewport W wide has for cells of the
   wanted size (at least 2; 2 below 101), the content's height for n cells (at least 100), and
   the square of the cell at an index in a content W wide. */
int gridColumns(int width, long itemSize);
int gridHeight(int width, int columns, int cells);
juce::Rectangle<int> gridCell(int index, int width, int columns);

/* Each of the cells (pointers of any kind) on its square of a content W wide. */
template <typename Cells>
void placeCells(const Cells &cells, int width, int columns)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i]->setBounds(gridCell(static_cast<int>(i), width, columns));
}

/* Largest side of a drag image: more cells than fit are left out. */
constexpr int maxDragImageSide = 2048;

/* What a cell of either grid keeps: its place, the file it shows, and the press and drag under
   way. Every pointer event reaches the cell's one handler with its kind. Its drag picture is the
   cell painted as if not selected (index -1 while it paints). */
class GridCell : public juce::Component {
public:
    GridCell(int index, juce::String fileName, short pathId);

    enum class Pointer { move, enter, exit, down, drag, up };
    void mouseMove(const juce::MouseEvent &e) final { pointer(Pointer::move, e); }
    void mouseEnter(const juce::MouseEvent &e) final { pointer(Pointer::enter, e); }
    void mouseExit(const juce::MouseEvent &e) final { pointer(Pointer::exit, e); }
    void mouseDown(const juce::MouseEvent &e) final { pointer(Pointer::down, e); }
    void mouseDrag(const juce::MouseEvent &e) final { pointer(Pointer::drag, e); }
    void mouseUp(const juce::MouseEvent &e) final { pointer(Pointer::up, e); }

    int getIndex() const { return index; }
    const juce::String &getFileName() const { return fileName; }
    short getPathId() const { return pathId; }

protected:
    virtual void pointer(Pointer kind, const juce::MouseEvent &e) = 0;
    /* The cell painted into a cleared square as high as it (at most the drag image's cap). */
    juce::Image paintedUnselected();

    int index;
    bool pressed = false;
    bool dragging = false;
    juce::String fileName;
    short pathId;
};

/* The viewport over a grid's content: as wide as the viewport, columns for the item size, as
   high as its rows; only the vertical scroll bar. */
template <typename Content>
class SquareGrid : public IgnoresMouse<juce::Viewport> {
public:
    template <typename... Args>
    explicit SquareGrid(Args... args) : content(std::make_unique<Content>(args...))
    {
        setViewedComponent(content.get(), false);
        setScrollBarsShown(true, false);
    }
    ~SquareGrid() override { setViewedComponent(nullptr, false); }

    Content &getContent() { return *content; }

protected:
    void layOut(long itemSize)
    {
        const int W = getWidth();
        const int columns = gridColumns(W, itemSize);
        content->setColumns(columns);
        content->setSize(W, gridHeight(W, columns, content->getNumCells()));
        juce::Viewport::resized();
    }

    std::unique_ptr<Content> content;
};

/* Modifier bits the grid's selection reads. */
enum PhotoModifiers { photoShift = 1, photoCtrl = 2, photoAlt = 4, photoCommand = 8, photoRightButton = 32 };
long photoModifiers(const juce::ModifierKeys &mods);

/* Largest snippet file and "image" text read for a snippet's thumbnail. */
constexpr juce::int64 maxSnippetFileBytes = 16 << 20;
constexpr std::size_t maxSnippetImageChars = 8u << 20;

/* The source's square crop or whole fit into S by S over the background (see the box's
   "scalingmode" and "centeringmode"); a source 0 wide or high gives an invalid image. */
juce::Image rescaleImagePreservingSquareness(const juce::Image &source, int side, bool fit, bool centre,
                                             juce::Colour background);

class Photo2Component : public GridCell, private juce::Timer {
public:
    Photo2Component(PhotoGrid2ContentComponent *owner, int index, const juce::String &fileName, short pathId,
                    bool withPlayButton);
    ~Photo2Component() override;

    void paint(juce::Graphics &g) override;

    /* The cell painted without selection frame and title into a cleared H by H image. */
    juce::Image getDragImage();
    /* Where the play/pause button answers, in the cell's coordinates. */
    juce::Rectangle<int> playButtonArea() const;

    void drawBogus(juce::Graphics &g);
    void drawTitle(juce::Graphics &g, juce::Colour colour);
    void drawPlayPause(juce::Graphics &g);

    /* The owner's handover of a cached cell: position, owner, not playing. */
    void place(PhotoGrid2ContentComponent *newOwner, int newIndex);
    PhotoGrid2ContentComponent *getOwner() const { return owner; }
    const juce::Image &getThumbnail() const { return thumbnail; }
    bool hasNoPicture() const { return noPicture; }
    int getSourceWidth() const { return sourceWidth; }
    int getSourceHeight() const { return sourceHeight; }
    float getHoverShade() const { return hoverShade; }
    bool isPlaying() const { return playing; }
    bool isPreviewStarted() const { return previewStarted; }
    void endPreview() { previewStarted = playing = false; }
    /* Bytes the thumbnail holds (0 before the first paint). */
    std::size_t thumbnailBytes() const;
    /* One step of the hover fade (the timer's tick). */
    void fadeStep();
    /* A shown cell counts as recently shown: the cache's order. */
    unsigned long long lastShown = 0;

    /* The placeholder picture (the picture cache's) and its recolouring, looked for once. */
    static juce::Drawable *noSVG;
    static ::DrawableRemapper *noSVGRemapper;

private:
    void timerCallback() override { fadeStep(); }
    void pointer(Pointer kind, const juce::MouseEvent &e) override;
    /* Hovering starts the fade in, leaving the fade out; moving lights the play button. */
    void enter();
    void leave();
    void move(const juce::MouseEvent &e);
    /* The context menu, the play button, or a press that selects. */
    void press(const juce::MouseEvent &e);
    void release(const juce::MouseEvent &e);
    void drag(const juce::MouseEvent &e);
    void pause();
    void play();

    PhotoGrid2ContentComponent *owner;
    juce::Image thumbnail;
    int sourceWidth = 0;
    int sourceHeight = 0;
    bool noPicture = false;
    bool hovered = false;
    bool previewStarted = false;
    bool playing = false;
    bool withPlayButton;
    bool overPlayButton = false;
    float hoverShade = 0.0f;
    float shadeStep = 0.0f;
};

class PhotoGrid2ContentComponent : public IgnoresMouse<juce::Component> {
public:
    PhotoGrid2ContentComponent(t_photogrid *box, t_object *view);
    ~PhotoGrid2ContentComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;

    /* A new cell of the content's own (freed when the content clears); cells handed to
       addExistingItem stay their giver's. */
    Photo2Component *addItem(const juce::String &fileName, short pathId);
    void addExistingItem(Photo2Component *cell);
    void clear();
    void setSelectedItems(const juce::SparseSet<int> &set, bool notify);
    const juce::SparseSet<int> &getSelectedItems() const { return selected; }
    int getSelectedItem(int k) const;
    void invalidatePreview();

    void handleMouse(int index, int clicks, long modifiers, bool pressed);
    void handleMouseTrack(int index);
    void getInfoText(int index, juce::String &title, juce::String &info);
    bool getContextMenu(int index, juce::PopupMenu &menu);
    void playPreview(int index, const juce::String &fileName, short pathId, bool play);
    void setPreview(int index);
    bool getImage(int index, const juce::String &fileName, short pathId, int w, int h, juce::Image &out,
                  int &sourceWidth, int &sourceHeight);
    juce::String getDragDescriptionForSelectedItems();
    juce::Image getDragImageForSelectedItems(int clicked, juce::Point<int> &offset);

    void selectItemsBasedOnModifierKeys(int index, long modifiers, bool isMouseUp);
    void selectItemInternal(int index, bool deselectOthersFirst);
    void flipItemSelection(int index);
    void selectRangeOfItems(int first, int last);
    void deselectAllItems();
    void deselectItem(int index);

    int getNumCells() const { return static_cast<int>(cells.size()); }
    Photo2Component *getCell(int index) const;
    int getColumns() const { return columns; }
    void setColumns(int c) { columns = c; }
    int getAnchor() const { return anchor; }
    int getPreviewIndex() const { return previewIndex; }
    void setMultipleSelection(bool on) { multipleSelection = on; }
    t_photogrid *getBox() const { return box; }
    /* The box is going: nothing is asked or told from now on. */
    void forgetBox() { box = nullptr; }

private:
    t_photogrid *box;
    t_object *view;
    int columns = 2;
    std::vector<Photo2Component *> cells;
    std::vector<std::unique_ptr<Photo2Component>> made;
    juce::SparseSet<int> selected;
    int previewIndex = -1;
    juce::String lastAddedName;
    int anchor = -1;
    bool multipleSelection = true;
};

class PhotoGrid2Component : public SquareGrid<PhotoGrid2ContentComponent> {
public:
    PhotoGrid2Component(t_photogrid *box, t_object *view) : SquareGrid(box, view) {}

    void resized() override;
};

} // namespace zov::browserui

#endif
