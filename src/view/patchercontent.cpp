/*
 * Paints the backdrop of a patcher canvas and the overlays above its children, and hands key
 * events to the owning component. A locked view gets a single fill and nothing else; an unlocked
 * one gets its opening area, margin, grid and outline, in that order. Painting first brings the
 * cached grid tile up to date, then places it by the zoom origin and the view position. The tile
 * is kept together with the steps, residues, colour and line mode it was made from, and
 * paintsByViewPosition answers from that same state. A step of zero means no grid, even while an
 * old tile is still held.
 */
#include "view/patchercontent.h"

#include <cmath>

#include "box/boxview.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherviewport.h"

namespace zov::view {

namespace {

juce::Colour editingColour(t_object *patcher)
{
    t_jrgba c{1, 1, 1, 1};
    if (jpatcher_get_editing_bgcolor(patcher, &c) != ZOV_ERR_NONE)
        return juce::Colours::white;
    return juce_color_from_jrgba(&c);
}

/* The tile's whole-pixel size for a step: whole cells making about 512 pixels. */
int tileSize(double step, double &residue)
{
    // Since 512 / step exceeds 1 here, at least one cell fits. A step of 10.7 gives 48 cells,
    // 513.6 pixels exactly, so the tile is 514 wide with a residue of 0.4; a step of 600.3 skips
    // this branch and gives one cell of 600 with a residue of -0.3.
    if (step < 512) {
        const int n = nearestPixel(512 / step);
        const double exact = n * step;
        const int size = nearestPixel(exact);
        residue = size - exact;
        return size;
    }
    const int size = nearestPixel(step);
    residue = size - step;
    return size;
}

// Keeps the sign, so -2.25 gives -0.25 and an origin scrolled off to the left yields a negative
// offset.
double signedFraction(double v) { return v - std::trunc(v); }

/* A patcher shown inside a box follows the box's "bgmode": 0 transparent (the box beneath
   shows), 1 the patcher's own colour, 2 the box's "bgcolor". */
void containedBackground(juce::Component *content, t_object *patcher, t_jrgba &c)
{
    // Without a holding box, its view, or a BoxComponent above this component, the colour passed
    // in stays as it is. So does any mode other than 0 and 2.
    auto *holder = reinterpret_cast<t_jbox *>(jpatcher_get_box(patcher));
    if (!holder || !jbox_get_jboxview(holder) || !content->findParentComponentOfClass<BoxComponent>())
        return;
    const t_atom_long mode = object_attr_getlong(holder, gensym("bgmode"));
    if (mode == 0)
        c.alpha = 0;
    else if (mode == 2)
        object_attr_getjrgba(holder, gensym("bgcolor"), &c);
}

} // namespace

PatcherContentComponent::PatcherContentComponent(PatcherComponent *owner) : owner(owner)
{
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
}

// The JUCE base destructor only detaches children, so those still attached are deleted here. A
// child left attached must therefore be heap-allocated and have no other owner.
PatcherContentComponent::~PatcherContentComponent() { deleteAllChildren(); }

bool PatcherContentComponent::keyPressed(const juce::KeyPress &key) { return owner->keyPressedFromContentComponent(key); }

bool PatcherContentComponent::keyStateChanged(bool isKeyDown)
{
    return owner->keyStateChangedFromContentComponent(isKeyDown);
}

void PatcherContentComponent::paint(juce::Graphics &g)
{
    t_object *patcher = owner->patcher;
    if (owner->getLocked()) {
        t_jrgba c{1, 1, 1, 1};
        jpatcher_get_bgcolor(patcher, &c);
        containedBackground(this, patcher, c);
        g.fillAll(juce_color_from_jrgba(&c));
        return;
    }
    const juce::Colour bg = editingColour(patcher);
    int ox = 0, oy = 0;
    owner->getZoomController()->canvasToComponentPosition(this, 0, 0, ox, oy);
    // The opening area is marked only while the view is in the same mode, presentation or
    // patching, that the patcher opens in.
    const bool showsOpening = (object_attr_getchar(owner->view, gensym("presentation")) != 0) ==
                              (object_attr_getchar(patcher, gensym("openinpresentation")) != 0);
    int cx = 0, cy = 0;
    bool corner = false;
    if (showsOpening) {
        const double dw = object_attr_getfloat(patcher, gensym("devicewidth"));
        const double dh = object_attr_getfloat(patcher, gensym("deviceheight"));
        double open[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, gensym("openrect"), 4, open);
        // One positive opening size or one nonzero device size is enough to define a corner. On
        // each axis a nonzero device size wins over the opening rectangle.
        if (!(dw == 0 && open[2] <= 0 && dh == 0 && open[3] <= 0)) {
            owner->getZoomController()->canvasToComponentPosition(this, dw != 0 ? dw : open[2], dh != 0 ? dh : open[3],
                                                                  cx, cy);
            corner = true;
        }
    }
    // A coordinate of zero counts as not given, so the area then runs to the component's edge on
    // that axis.
    if (!corner || cy == 0)
        cy = getHeight();
    if (!corner || cx == 0)
        cx = getWidth();
    const juce::Rectangle<int> area(ox, oy, cx - ox, cy - oy);
    if (showsOpening) {
        // Subtracting the area first means margin and area never paint the same pixel twice.
        juce::RectangleList<int> margin(getLocalBounds());
        margin.subtract(area);
        g.setColour(bg.contrasting(0.05f));
        g.fillRectList(margin);
    }
    g.setColour(bg);
    g.fillRect(area);

    auto *viewport = owner->getViewport();
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    makeGridBrushImageCurrent();
    if (gridImage && gridStepX > 0 && gridStepY > 0) {
        const int tw = gridImage->getWidth(), th = gridImage->getHeight();
        // The first term is the origin's distance into a cell: an origin of 100 with a step of 15
        // gives 10. The second undoes the drift of whole-pixel tiles: with tile 514 and residue
        // 0.4, a view at 1100 has passed 2 tiles, 0.8 pixel too far, so the grid moves back by 1.
        const int offX = nearestPixel(signedFraction(ox / gridStepX) * gridStepX) - nearestPixel(gridResidueX * (vx / tw));
        const int offY = nearestPixel(signedFraction(oy / gridStepY) * gridStepY) - nearestPixel(gridResidueY * (vy / th));
        g.setTiledImageFill(*gridImage, offX, offY, 1.0f);
        g.fillRect(vx, vy, viewport->getMaximumVisibleWidth(), viewport->getMaximumVisibleHeight());
    }
    g.setColour(bg.contrasting(0.7f));
    if (showsOpening)
        g.drawRect(area.getX() - 1, area.getY() - 1, std::max(0, area.getWidth() + 2), std::max(0, area.getHeight() + 2), 1);
}

// With a 514-pixel tile and a nonzero residue, moving from x 500 to 520 goes from tile 0 to tile 1
// and returns true; moving from 520 to 600 stays in tile 1 and does not, unless the vertical move
// crosses a tile.
bool PatcherContentComponent::paintsByViewPosition(juce::Point<int> from, juce::Point<int> to) const
{
    if (owner->dragAndDropActive)
        return true;
    if (!gridImage || gridStepX <= 0 || gridStepY <= 0)
        return false;
    const int tw = gridImage->getWidth(), th = gridImage->getHeight();
    return (gridResidueX != 0 && from.x / tw != to.x / tw) || (gridResidueY != 0 && from.y / th != to.y / th);
}

void PatcherContentComponent::makeGridBrushImageCurrent()
{
    const juce::Colour colour = editingColour(owner->patcher);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(owner->patcher, &gx, &gy);
    if (gx == 0 || gy == 0) {
        gridStepX = gridStepY = 0;
        return;
    }
    const double sx = gx * owner->getZoomFactor(), sy = gy * owner->getZoomFactor();
    if (!(sx > 0) || !(sy > 0))
        return;
    const bool lines = object_attr_getchar(owner->view, gensym("grid")) != 0;
    // The steps compared are already scaled by zoom, so a zoom change rebuilds the tile just as a
    // new grid size does.
    if (gridImage && sx == gridStepX && sy == gridStepY && lines == gridLines && colour == gridColour)
        return;
    gridImage.reset();
    double rx = 0, ry = 0;
    // A step too fine to see or a tile too large to hold leaves no grid rather than a huge image.
    if (sx < 1.0 / 16 || sy < 1.0 / 16 || !std::isfinite(sx) || !std::isfinite(sy)) {
        gridStepX = gridStepY = 0;
        return;
    }
    const int tw = tileSize(sx, rx), th = tileSize(sy, ry);
    if (tw <= 0 || th <= 0 || tw > kMaxTile || th > kMaxTile) {
        gridStepX = gridStepY = 0;
        return;
    }
    // The image starts out transparent, so the background filled before it shows between the
    // marks.
    gridImage = std::make_unique<juce::Image>(juce::Image::ARGB, tw, th, true);
    ++gridTilesMade;
    gridStepX = sx, gridStepY = sy, gridResidueX = rx, gridResidueY = ry;
    gridLines = lines, gridColour = colour;
    juce::Graphics tg(*gridImage);
    std::vector<int> xs, ys;
    // The exact position is accumulated and only the copy is rounded, so rounding errors do not
    // add up: a step of 10.7 marks 0, 11, 21, 32. The 49th mark would round to 514, the tile's
    // width, and belongs to the next tile.
    for (double x = 0; nearestPixel(x) < tw; x += sx)
        xs.push_back(nearestPixel(x));
    for (double y = 0; nearestPixel(y) < th; y += sy)
        ys.push_back(nearestPixel(y));
    if (lines) {
        tg.setColour(colour.contrasting(0.1f));
        for (int x : xs)
            tg.fillRect(x, 0, 1, th);
        for (int y : ys)
            tg.fillRect(0, y, tw, 1);
    } else {
        tg.setColour(colour.contrasting(0.2f));
        for (int y : ys)
            for (int x : xs)
                tg.fillRect(x, y, 1, 1);
    }
}

void PatcherContentComponent::paintOverChildren(juce::Graphics &g)
{
    if (owner->rubberBandActive) {
        g.saveState();
        // The rubber band is drawn relative to the world component's position. The saved state is
        // restored afterwards because the drop frame below uses this component's own coordinates.
        g.setOrigin(owner->getWorld()->getPosition());
        g.setColour(juce::Colours::white);
        g.drawRect(owner->dragRect, 1);
        juce::Colour c;
        jcolor_getjucecolor(gensym("box_selection_background"), c);
        g.setColour(c);
        g.fillRect(owner->dragRect);
        g.restoreState();
    }
    if (owner->dragAndDropActive) {
        g.setColour(juce::Colour::fromRGB(0, 0, 205).withAlpha(0.25f));
        g.drawRect(getLocalBounds().getIntersection(owner->getViewport()->getViewArea()), 6);
    }
}

} // namespace zov::view
