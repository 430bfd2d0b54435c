/* The results grid's components. Suppliers and controllers may answer anything: a surface is
   used only when it has a size, texts are read as UTF-8 whatever their bytes, and the drag
   image never exceeds its cap however many cells are selected. */
#include "browserui/results/photogrid2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/dragobject.h"
#include "toolkit/fontresolve.h"
#include "zov/dictionaryfiles.h"
#include "zov/jgraphics.h"
#include "zov/pathnames.h"

namespace zov::browserui {

// Shared by all cells and filled by the first drawBogus. Both stay null when the drawing can't be
// loaded, so code that uses them has to test for null.
juce::Drawable *Photo2Component::noSVG = nullptr;
::DrawableRemapper *Photo2Component::noSVGRemapper = nullptr;

namespace {

juce::Colour colourOf(const double c[4])
{
    return juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                       static_cast<float>(c[3]));
}

// Only the "on" state of the named colour is used. A nonzero result from the lookup means failure
// and gives the fallback.
juce::Colour interfaceColour(const char *name, juce::Colour fallback)
{
    t_jrgba on{}, off{};
    if (jcolor_getcolor(gensym(name), &on, &off) != 0)
        return fallback;
    return juce_color_from_jrgba(&on);
}

// A null pointer becomes an empty string, so an unanswered "gettext" simply draws nothing in
// drawTitle.
juce::String textOf(const char *s) { return s ? juce::String::fromUTF8(zov::toolkit::validUtf8(s).c_str()) : juce::String(); }

/* The surface's picture as an image of its own, or an invalid image for a surface without a
   size; the surface is destroyed either way. */
juce::Image takeSurface(t_jsurface *s)
{
    if (!s)
        return {};
    // juce::Image is a counted handle to its pixels, and assigning one shares them. createCopy
    // duplicates the pixels, so the result outlives the surface destroyed below.
    juce::Image picture;
    if (jgraphics_image_surface_get_width(s) > 0 && jgraphics_image_surface_get_height(s) > 0)
        if (juce::Image *image = jgraphics_image_from_surface(s))
            picture = image->createCopy();
    jgraphics_surface_destroy(s);
    return picture;
}

/* A snippet file's preview: "patcher" > "snippetinfo" > "image", Base64 text. */
t_jsurface *snippetSurface(const juce::String &fileName, short pathId)
{
    char full[MAX_PATH_CHARS];
    if (path_topathname(pathId, fileName.toRawUTF8(), full) != 0)
        return nullptr;
    // The size is tested before the dictionary is read, so an oversized file is never parsed. JUCE
    // reports 0 for a missing file, which therefore passes here and is left for dictionary_read to
    // refuse.
    if (juce::File(juce::String::fromUTF8(full)).getSize() > maxSnippetFileBytes)
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(fileName.toRawUTF8(), pathId, &d) != ZOV_ERR_NONE || !d)
        return nullptr;
    t_jsurface *surface = nullptr;
    t_object *patcher = nullptr, *info = nullptr;
    const char *text = nullptr;
    // Each lookup runs only if the one before it succeeded and gave a non-null value. A file that
    // lacks any of the three levels leaves the surface null.
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == ZOV_ERR_NONE && patcher &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(patcher), gensym("snippetinfo"), &info) ==
            ZOV_ERR_NONE &&
        info && dictionary_getstring(reinterpret_cast<t_dictionary *>(info), gensym("image"), &text) == ZOV_ERR_NONE &&
        text) {
        const std::size_t length = std::strlen(text);
        if (length <= maxSnippetImageChars)
            surface = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length));
    }
    // One exit for success and failure alike once d has been read. The surface is made before this
    // point because its text was looked up in d; patcher and info are not released separately.
    object_free(d);
    return surface;
}

} // namespace

// At least two columns, whatever the width. A width of 500 with items of 80 gives 6; a width of
// 120 would give 1 and is raised to 2. An item size of zero or less counts as 80.
int gridColumns(int width, long itemSize)
{
    return width < 101 ? 2 : static_cast<int>(std::max<long>(2, width / (itemSize > 0 ? itemSize : 80)));
}

// Rows are rounded up: 13 cells in 6 columns need (13 + 5) / 6 = 3 rows. At a width of 500 the
// unrounded cell side is 83.33, so the height is 250, just over the 249 that gridCell's
// whole-pixel sides take. The result is never below 100, and the upper bound keeps the conversion
// to int in range.
int gridHeight(int width, int columns, int cells)
{
    const double cell = static_cast<double>(width) / std::max(1, columns);
    const int rows = (cells + columns - 1) / std::max(1, columns);
    return std::max(100, static_cast<int>(std::min(rows * cell, static_cast<double>(1 << 30))));
}

// Needs columns of at least 1, which gridColumns provides. The side is cut to whole pixels: a
// width of 500 in 6 columns gives 83, leaving 2 pixels free at the right, and index 7 lands in
// column 1, row 1, at (83, 83).
juce::Rectangle<int> gridCell(int index, int width, int columns)
{
    const int s = width / std::max(1, columns);
    return {(index % columns) * s, (index / columns) * s, s, s};
}

// The bits combine, so one press can carry several. Outside macOS, JUCE treats Ctrl as the command
// key, so Ctrl sets both photoCtrl and photoCommand there, and the order of the tests in
// selectItemsBasedOnModifierKeys decides which one counts.
long photoModifiers(const juce::ModifierKeys &mods)
{
    long m = 0;
    if (mods.isShiftDown())
        m |= photoShift;
    if (mods.isCtrlDown())
        m |= photoCtrl;
    if (mods.isAltDown())
        m |= photoAlt;
    if (mods.isCommandDown())
        m |= photoCommand;
    if (mods.isRightButtonDown())
        m |= photoRightButton;
    return m;
}

// Gives a square image of the asked side. Without fit, the largest square of the source fills it
// and the rest is cropped; with fit, the whole source is drawn and the background shows where it
// doesn't reach. An invalid source or a side of zero or less gives an invalid image.
juce::Image rescaleImagePreservingSquareness(const juce::Image &source, int side, bool fit, bool centre,
                                             juce::Colour background)
{
    const int sw = source.getWidth(), sh = source.getHeight();
    if (!source.isValid() || sw <= 0 || sh <= 0 || side <= 0)
        return {};
    // A single-channel image holds no colours, so it is converted first; the output takes its
    // format from the picture and must be able to show the background.
    const juce::Image picture = source.getFormat() == juce::Image::SingleChannel
                                    ? source.convertedToFormat(juce::Image::ARGB)
                                    : source;
    const juce::Image::PixelFormat format = picture.getFormat();
    juce::Image out(format, side, side, format != juce::Image::RGB);
    juce::Graphics g(out);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.setColour(background);
    g.fillAll();
    /* Images are drawn at the colour's opacity: a transparent background would hide them. */
    g.setOpacity(1.0f);
    if (!fit) {
        // Portrait sources are cropped in height, others in width. With centre, a 400 by 200
        // source gives the 200 square that starts at x = 400 / 2 - 200 / 2 = 100; without it the
        // square starts at the left or top edge.
        if (static_cast<double>(sw) / sh < 1)
            g.drawImage(picture, 0, 0, side, side, 0, centre ? sh / 2 - sw / 2 : 0, sw, sw);
        else
            g.drawImage(picture, 0, 0, side, side, centre ? sw / 2 - sh / 2 : 0, 0, sh, sh);
        return out;
    }
    // Fit only ever shrinks. For a side of 100, 400 by 200 becomes 100 by 50, 50 by 200 becomes 25
    // by 100, and 400 by 50 becomes 100 by 12, since fractions are cut. A source no larger than
    // the side in both directions keeps its own size.
    const double S = side, a = static_cast<double>(sw) / sh;
    int w = sw, h = sh;
    if (sw >= side && sh >= side) {
        if (a > 1) {
            w = side;
            h = static_cast<int>(S * (1 / a));
        } else {
            w = static_cast<int>(S * a);
            h = side;
        }
    } else if (sh >= side) {
        if (sh != side) {
            const double r = S / sh;
            w = static_cast<int>(sw * r);
            h = static_cast<int>(sh * r);
        }
    } else if (sw > side) {
        const double r = S / sw;
        w = static_cast<int>(sw * r);
        h = static_cast<int>(sh * r);
    }
    g.drawImage(picture, 0, 0, w, h, 0, 0, sw, sh);
    return out;
}

// ---------------------------------------------------------------------------------------------

GridCell::GridCell(int i, juce::String name, short path) : index(i), fileName(std::move(name)), pathId(path) {}

// Paints the cell into an image with its index set to -1 for the duration, which makes the
// selection test in paint fail, so no frame is drawn. The side is the cell's height up to the cap;
// a cell without height gives an invalid image.
juce::Image GridCell::paintedUnselected()
{
    const int side = std::min(getHeight(), maxDragImageSide);
    if (side <= 0)
        return {};
    juce::Image image(juce::Image::ARGB, side, side, true);
    const int kept = index;
    index = -1;
    {
        juce::Graphics g(image);
        paint(g);
    }
    index = kept;
    return image;
}

// ---------------------------------------------------------------------------------------------

Photo2Component::Photo2Component(PhotoGrid2ContentComponent *o, int i, const juce::String &name, short path,
                                 bool withPlay)
    : GridCell(i, name, path), owner(o), withPlayButton(withPlay)
{
}

Photo2Component::~Photo2Component() { stopTimer(); }

// Hands the cell to another content, or to none when newOwner is null. The thumbnail and the
// noPicture mark are left alone, so a cell shown again needn't read its file a second time.
void Photo2Component::place(PhotoGrid2ContentComponent *newOwner, int newIndex)
{
    owner = newOwner;
    index = newIndex;
    playing = false;
}

// Counts width times height times bytes per pixel, so a 100 by 100 ARGB thumbnail counts as 40000.
// Padding at the end of pixel rows isn't included.
std::size_t Photo2Component::thumbnailBytes() const
{
    if (!thumbnail.isValid())
        return 0;
    const int pixel = thumbnail.getFormat() == juce::Image::ARGB ? 4 : thumbnail.getFormat() == juce::Image::RGB ? 3 : 1;
    return static_cast<std::size_t>(thumbnail.getWidth()) * static_cast<std::size_t>(thumbnail.getHeight()) *
           static_cast<std::size_t>(pixel);
}

// A 24 pixel square, 20 pixels from the top and centred across: in a cell 83 wide it starts at
// 41.5 - 12, cut to 29. Presses and hovering are tested against it, while drawPlayPause repeats
// the 20 and 24 in its own coordinates, so the two have to change together.
juce::Rectangle<int> Photo2Component::playButtonArea() const
{
    const int bx = static_cast<int>(getWidth() * 0.5 - 12);
    return {bx, 20, 24, 24};
}

// What a cell without a picture shows: the "no.svg" drawing over the middle 60 percent of the
// cell, then the title, or the title alone when there is no drawing.
void Photo2Component::drawBogus(juce::Graphics &g)
{
    static bool sought = false;
    if (!sought) {
        // Set before the load, so a drawing that can't be loaded is not looked for again on every
        // paint.
        sought = true;
        noSVG = jsvg_load_drawable(gensym("no.svg"), nullptr);
        if (noSVG) {
            noSVGRemapper = new ::DrawableRemapper(noSVG);
            noSVGRemapper->setMapColor(juce::Colours::black,
                                       interfaceColour("patcherbrowser_results_lightrowbg", juce::Colour(0xff3a3a3a)));
        }
    }
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (noSVGRemapper) {
        std::unique_ptr<juce::Drawable> copy(noSVGRemapper->copyAndRemap());
        if (copy)
            copy->drawWithin(g, {0.2f * w, 0.2f * h, 0.6f * w, 0.6f * h}, juce::RectanglePlacement::centred, 1.0f);
    }
    drawTitle(g, juce::Colours::white);
}

// With an info text, the title takes the upper half and the info the lower. Without one, the title
// alone goes in the lower half. A cell 83 high gives halves of 40 pixels. A cell with no owner has
// no texts to draw.
void Photo2Component::drawTitle(juce::Graphics &g, juce::Colour colour)
{
    juce::String title, info;
    if (owner)
        owner->getInfoText(index, title, info);
    const int w = getWidth() - 2;
    const int h2 = static_cast<int>((getHeight() - 2) * 0.5);
    if (w <= 0 || h2 <= 0)
        return;
    g.setColour(colour);
    const juce::Font bold("Arial", 12.0f, juce::Font::bold), plain("Arial", 12.0f, juce::Font::plain);
    if (info.isNotEmpty()) {
        g.setFont(bold);
        g.drawFittedText(title, 1, 1, w, h2, juce::Justification::centred, 3);
        g.setFont(plain);
        g.drawFittedText(info, 1, h2, w, h2, juce::Justification::centred, 3);
    } else {
        g.setFont(bold);
        g.drawFittedText(title, 1, h2, w, h2, juce::Justification::centred, 3);
    }
}

void Photo2Component::drawPlayPause(juce::Graphics &g)
{
    const float bx = static_cast<float>(playButtonArea().getX());
    g.setColour(juce::Colours::white.withAlpha(overPlayButton ? 0.8f : 0.6f));
    g.drawEllipse(bx, 20.0f, 24.0f, 24.0f, 4.0f);
    // Two bars while the preview plays, otherwise a triangle, both for a preview not yet started
    // and for one that is paused.
    if (previewStarted && playing) {
        g.fillRect(bx + 7, 27.0f, 4.0f, 10.0f);
        g.fillRect(bx + 13, 27.0f, 4.0f, 10.0f);
    } else {
        juce::Path triangle;
        triangle.addTriangle(bx + 8, 27, bx + 17, 32, bx + 8, 37);
        g.fillPath(triangle);
    }
}

void Photo2Component::paint(juce::Graphics &g)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 2 || H <= 2)
        return;
    // The thumbnail is fetched by the first paint that needs it and then kept. A failure is
    // remembered in noPicture, so later paints go straight to drawBogus instead of asking the
    // supplier or the disk again.
    if (!thumbnail.isValid()) {
        if (!noPicture && !(owner && owner->getImage(index, fileName, pathId, W - 2, H - 2, thumbnail, sourceWidth,
                                                     sourceHeight)))
            noPicture = true;
        if (noPicture) {
            drawBogus(g);
            return;
        }
    }
    juce::Image picture = thumbnail;
    // Once a preview has started, each paint asks the owner for a current frame. The thumbnail
    // stays as the picture to fall back on, and the frame's source size goes to local variables so
    // that it doesn't replace the thumbnail's. No frame while the box has no read pending means
    // the preview is over.
    if (withPlayButton && previewStarted && owner) {
        juce::Image frame;
        int fw = 0, fh = 0;
        if (owner->getImage(index, fileName, pathId, W - 2, H - 2, frame, fw, fh))
            picture = frame;
        else if (!(owner->getBox() && owner->getBox()->readpending))
            playing = false;
    }
    g.setOpacity(1.0f);
    g.drawImage(picture, 0, 0, picture.getWidth(), picture.getHeight(), 1, 1, W - 2, H - 2);
    // The shade is drawn for as long as it is above zero, but the title and button only while the
    // pointer is inside. During the fade after leaving, the picture clears without text on it.
    if (hoverShade > 0.0f) {
        g.setColour(juce::Colour(40, 40, 40).withAlpha(std::min(hoverShade, 1.0f)));
        g.fillRect(0, 0, W - 2, H - 2);
        if (hovered) {
            drawTitle(g, juce::Colours::white);
            if (withPlayButton)
                drawPlayPause(g);
        }
    }
    // The test for a negative index is what lets paintedUnselected leave the frame out.
    if (owner && index >= 0 && owner->getSelectedItems().contains(index)) {
        g.setColour(interfaceColour("patcher_box_selection", juce::Colour(0xff5a8fd8)));
        g.drawRect(0, 0, static_cast<int>(W - 1.5), static_cast<int>(H - 1.5), 3);
    }
}

// Paints as if the pointer were elsewhere, so the hover title and play button stay out of the
// dragged picture, then restores the flag.
juce::Image Photo2Component::getDragImage()
{
    const bool keptHover = hovered;
    hovered = false;
    juce::Image image = paintedUnselected();
    hovered = keptHover;
    return image;
}

// One timer step of the hover shade. The limit is tested before stepping: after enter the shade
// goes from 0.2 to 0.4 and the next tick stops the timer; after leave it goes 0.4, 0.2, 0, and
// then stops.
void Photo2Component::fadeStep()
{
    if (shadeStep > 0) {
        if (hoverShade >= 0.4f) {
            stopTimer();
            return;
        }
    } else if (hoverShade <= 0.0f) {
        stopTimer();
        return;
    }
    hoverShade += shadeStep;
    repaint();
}

void Photo2Component::pointer(Pointer kind, const juce::MouseEvent &e)
{
    switch (kind) {
    case Pointer::move:
        move(e);
        break;
    case Pointer::enter:
        enter();
        break;
    case Pointer::exit:
        leave();
        break;
    case Pointer::down:
        press(e);
        break;
    case Pointer::drag:
        drag(e);
        break;
    case Pointer::up:
        release(e);
        break;
    }
}

// The shade is set to 0.2 rather than added to, so entering gives a visible change at once and
// coming back during a fade restarts from the same point.
void Photo2Component::enter()
{
    if (owner)
        owner->handleMouseTrack(index);
    hovered = true;
    hoverShade = 0.2f;
    shadeStep = 0.2f;
    startTimer(100);
    repaint();
}

// Leaves hoverShade as it is and only reverses the step; the timer, started again in case it had
// stopped, brings it down.
void Photo2Component::leave()
{
    hovered = false;
    overPlayButton = false;
    shadeStep = -0.2f;
    startTimer(100);
    repaint();
}

void Photo2Component::move(const juce::MouseEvent &e)
{
    const bool over = playButtonArea().contains(e.getPosition());
    // Repaints only when the pointer crosses the button's edge, not on every movement.
    if (over != overPlayButton) {
        overPlayButton = over;
        repaint();
    }
}

// previewStarted stays set, so paint goes on asking for the preview's frame while paused, and the
// next press on the button resumes.
void Photo2Component::pause()
{
    playing = false;
    if (owner)
        owner->playPreview(index, fileName, pathId, false);
}

void Photo2Component::play()
{
    playing = true;
    if (owner)
        owner->playPreview(index, fileName, pathId, true);
}

// Three outcomes: a popup press runs the context menu, a press on the play button toggles the
// preview, and any other press goes to the owner, which updates the selection and informs the box.
void Photo2Component::press(const juce::MouseEvent &e)
{
    if (!owner)
        return;
    if (e.mods.isPopupMenu()) {
        juce::PopupMenu menu;
        if (!owner->getContextMenu(index, menu))
            return;
        const juce::Point<int> at = e.getScreenPosition();
        // The menu stays open while other events are handled, and a refresh in that time may
        // delete this cell or detach it through clear. Hence the test of alive before any member
        // is read, and the second test of owner.
        juce::Component::SafePointer<Photo2Component> alive(this);
        t_jpopupmenu *shown = jpopupmenu_create();
        if (!shown)
            return;
        *jpopupmenu_getjucemenu(shown) = menu;
        const int chosen = jpopupmenu_popup(shown, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)}, 0);
        jpopupmenu_destroy(shown);
        // Menu ids start at 1 because 0 means nothing was chosen, while "contextmenu" takes a
        // position from 0: the third entry comes back as 3 and is sent as 2.
        if (alive && chosen > 0 && owner && owner->getBox())
            object_method(&owner->getBox()->box.b_ob, gensym("contextmenu"), static_cast<long>(index),
                          static_cast<long>(chosen - 1));
        return;
    }
    pressed = true;
    // Returns before handleMouse, so pressing the button leaves the selection unchanged.
    if (withPlayButton && playButtonArea().contains(e.getPosition())) {
        if (playing) {
            pause();
        } else if (previewStarted) {
            play();
        } else {
            previewStarted = true;
            play();
        }
        repaint();
        return;
    }
    owner->handleMouse(index, e.getNumberOfClicks(), photoModifiers(e.mods), true);
    repaint();
}

// Reported with a click count of 0 and pressed false, which leaves the selection alone. Clearing
// dragging lets the next press start a drag of its own.
void Photo2Component::release(const juce::MouseEvent &e)
{
    pressed = false;
    if (owner)
        owner->handleMouse(index, 0, photoModifiers(e.mods), false);
    dragging = false;
    repaint();
}

// Called repeatedly while the pointer moves, but starts at most one drag per press. The dragging
// flag is set only after every condition holds, so an attempt without a description or container
// leaves the next movement free to try again.
void Photo2Component::drag(const juce::MouseEvent &e)
{
    if (dragging || !owner || e.mods.isPopupMenu())
        return;
    const juce::String description = noPicture ? juce::String() : owner->getDragDescriptionForSelectedItems();
    if (description.isEmpty())
        return;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container)
        return;
    dragging = true;
    juce::Point<int> offset;
    juce::Image image = owner->getDragImageForSelectedItems(index, offset);
    if (image.isValid())
        image.multiplyAllAlphas(0.6f);
    const juce::Point<int> p = e.getPosition();
    // JUCE wants the image's position relative to the pointer. With the pressed cell at offset
    // (83, 0) in the image and the pointer at (10, 20) in the cell, it is (-93, -20), which keeps
    // that cell under the pointer. The temporary point lives until the call returns.
    container->startDragging(description, this, juce::ScaledImage(image), true,
                             std::make_unique<juce::Point<int>>(-(offset.x + p.x), -(offset.y + p.y)).get());
}

// ---------------------------------------------------------------------------------------------

PhotoGrid2ContentComponent::PhotoGrid2ContentComponent(t_photogrid *b, t_object *v) : box(b), view(v)
{
    if (box)
        multipleSelection = box->multiselect != 0;
}

// Cached cells outlive the content, so clear has to take their owner pointers away before it goes.
PhotoGrid2ContentComponent::~PhotoGrid2ContentComponent() { clear(); }

// Null for any index outside the grid, including the -1 that stands for no preview, so callers can
// pass an index unchecked and test the result.
Photo2Component *PhotoGrid2ContentComponent::getCell(int i) const
{
    return i >= 0 && i < getNumCells() ? cells[static_cast<std::size_t>(i)] : nullptr;
}

void PhotoGrid2ContentComponent::paint(juce::Graphics &g)
{
    if (box)
        g.fillAll(colourOf(box->bgcolor));
}

// Places the cells and tells the supplier their side in pixels. Also called directly by addItem
// and addExistingItem, because a new cell needs a place even when the content's own size hasn't
// changed.
void PhotoGrid2ContentComponent::resized()
{
    if (cells.empty())
        return;
    placeCells(cells, getWidth(), columns);
    const int s = getWidth() / std::max(1, columns);
    if (box && box->imagesupplier)
        object_method(box->imagesupplier, gensym("imagedimensions"), static_cast<long>(s), static_cast<long>(s));
}

// The new cell is owned by made, while cells lists it in display order. Its index is taken before
// it is added to cells, so it equals its position there. The pointer returned is good until clear,
// unless another content takes the cell over.
Photo2Component *PhotoGrid2ContentComponent::addItem(const juce::String &fileName, short pathId)
{
    made.push_back(std::make_unique<Photo2Component>(this, getNumCells(), fileName, pathId, box && box->playpreview));
    Photo2Component *cell = made.back().get();
    lastAddedName = fileName;
    addAndMakeVisible(cell);
    cells.push_back(cell);
    resized();
    repaint();
    return cell;
}

// Shows a cell that already exists, taking it away from another content if one has it. Expects a
// cell that isn't in this content yet, as it would otherwise be listed twice. Null is ignored.
void PhotoGrid2ContentComponent::addExistingItem(Photo2Component *cell)
{
    if (!cell)
        return;
    if (PhotoGrid2ContentComponent *other = cell->getOwner(); other && other != this) {
        other->cells.erase(std::remove(other->cells.begin(), other->cells.end(), cell), other->cells.end());
        /* A cell the other content made goes with its ownership. */
        for (auto it = other->made.begin(); it != other->made.end(); ++it)
            if (it->get() == cell) {
                // Ownership moves before the erase, which would otherwise delete the cell. The
                // erase invalidates the iterator, so the loop has to end here.
                made.push_back(std::move(*it));
                other->made.erase(it);
                break;
            }
    }
    cell->place(this, getNumCells());
    addAndMakeVisible(cell);
    cells.push_back(cell);
    resized();
    repaint();
}

// Detaches every cell first and only then empties made, which deletes the cells it owns; the loop
// must not meet deleted ones. Cells owned elsewhere survive with a null owner, ready for
// addExistingItem.
void PhotoGrid2ContentComponent::clear()
{
    for (Photo2Component *cell : cells) {
        removeChildComponent(cell);
        cell->place(nullptr, cell->getIndex());
    }
    cells.clear();
    made.clear();
    anchor = -1;
    selected.clear();
    previewIndex = -1;
    repaint();
}

// Replaces the selection, cutting each range to the cells there are: with 10 cells, 8 to 14 (end
// excluded) becomes 8 to 10. The anchor stays if it is still selected, otherwise it moves to the
// lowest selected cell, or to -1 when there is none. The box is not told.
void PhotoGrid2ContentComponent::setSelectedItems(const juce::SparseSet<int> &set, bool)
{
    selected.clear();
    for (int i = 0; i < set.getNumRanges(); ++i) {
        const juce::Range<int> r = set.getRange(i).getIntersectionWith({0, getNumCells()});
        if (!r.isEmpty())
            selected.addRange(r);
    }
    if (!selected.contains(anchor))
        anchor = selected.isEmpty() ? -1 : selected[0];
    repaint();
}

// The k-th selected index in ascending order, or -1. The bounds are tested here because a
// SparseSet answers 0 beyond its end, which would look like the first cell.
int PhotoGrid2ContentComponent::getSelectedItem(int k) const
{
    return k >= 0 && k < selected.size() ? selected[k] : -1;
}

void PhotoGrid2ContentComponent::invalidatePreview()
{
    if (Photo2Component *cell = getCell(previewIndex))
        cell->repaint();
}

void PhotoGrid2ContentComponent::handleMouse(int index, int clicks, long modifiers, bool pressed)
{
    if (cells.empty())
        return;
    // The selection changes before "mouse" is sent, so a controller that asks for it in reply sees
    // the new one.
    if (pressed)
        selectItemsBasedOnModifierKeys(index, modifiers, false);
    if (box)
        object_method(&box->box.b_ob, gensym("mouse"), static_cast<long>(index), static_cast<long>(clicks),
                      static_cast<long>(pressed));
}

void PhotoGrid2ContentComponent::handleMouseTrack(int index)
{
    if (!cells.empty() && box)
        object_method(&box->box.b_ob, gensym("mousetrack"), static_cast<long>(index));
}

void PhotoGrid2ContentComponent::getInfoText(int index, juce::String &title, juce::String &info)
{
    // Both stay null when there is no box or nothing is filled in, and textOf then gives empty
    // strings.
    char *t = nullptr, *i = nullptr;
    if (box)
        object_method(&box->box.b_ob, gensym("gettext"), static_cast<long>(index), &t, &i);
    title = textOf(t);
    info = textOf(i);
}

bool PhotoGrid2ContentComponent::getContextMenu(int index, juce::PopupMenu &menu)
{
    if (!box)
        return false;
    long count = 0;
    t_symbol **items = nullptr;
    object_method(&box->box.b_ob, gensym("getcontextmenu"), static_cast<long>(index), &count, &items);
    if (count <= 0 || !items)
        return false;
    jpopupmenu_setstandardstyle_forjucemenu(&menu, 1, nullptr, 0);
    // Ids start at 1, which press undoes before it reports the choice. At most 512 entries are
    // shown. A null symbol still takes a blank entry, so the positions after it keep matching the
    // controller's list.
    for (long k = 0; k < std::min<long>(count, 512); ++k)
        menu.addItem(static_cast<int>(k) + 1, textOf(items[k] ? items[k]->s_name : ""), true);
    return true;
}

// One cell at a time holds the preview: the old one is ended before the index moves on. The same
// index again changes nothing, so pausing and resuming don't end the preview.
void PhotoGrid2ContentComponent::setPreview(int index)
{
    if (index != previewIndex)
        if (Photo2Component *old = getCell(previewIndex))
            old->endPreview();
    previewIndex = index;
}

void PhotoGrid2ContentComponent::playPreview(int index, const juce::String &fileName, short pathId, bool play)
{
    setPreview(index);
    if (box && box->imagesupplier)
        object_method(box->imagesupplier, gensym("playpreview"), &box->box.b_ob, static_cast<long>(index),
                      const_cast<char *>(fileName.toRawUTF8()), static_cast<long>(pathId), static_cast<long>(play));
}

// An image supplier takes precedence; without one, the box's kind decides how the file is read.
// The result is a square of side w, which is why the height isn't used. The outputs are written
// only on success, and the source size is that of the picture before scaling.
bool PhotoGrid2ContentComponent::getImage(int index, const juce::String &fileName, short pathId, int w, int,
                                          juce::Image &out, int &sourceWidth, int &sourceHeight)
{
    /* A placeholder has no file: nothing to read (an empty name would name the folder). */
    if (!box || fileName.isEmpty())
        return false;
    t_jsurface *surface = nullptr;
    if (box->imagesupplier) {
        object_method(box->imagesupplier, gensym("supplyimage"), static_cast<long>(index),
                      const_cast<char *>(fileName.toRawUTF8()), static_cast<long>(pathId), &surface);
    } else if (box->kind == gensym("imagefile")) {
        surface = jgraphics_image_surface_create_from_file(fileName.toRawUTF8(), pathId);
    } else if (box->kind == gensym("snippetfile")) {
        surface = snippetSurface(fileName, pathId);
    }
    // Takes the surface over and destroys it, whether it came from the supplier or from a file.
    const juce::Image picture = takeSurface(surface);
    if (!picture.isValid())
        return false;
    juce::Image scaled = rescaleImagePreservingSquareness(picture, w, box->scalingmode == 1, box->centeringmode != 0,
                                                          colourOf(box->imagebgcolor));
    if (!scaled.isValid())
        return false;
    sourceWidth = picture.getWidth();
    sourceHeight = picture.getHeight();
    out = scaled;
    return true;
}

// Asks the box for a drag source for each selected cell and skips those without one. The drag
// object is made only for the first source found, so a selection with nothing to drag gives an
// empty text, and Photo2Component::drag then starts nothing.
juce::String PhotoGrid2ContentComponent::getDragDescriptionForSelectedItems()
{
    if (!box)
        return {};
    t_jdrag *drag = nullptr;
    for (int k = 0; k < selected.size(); ++k) {
        t_object *source = nullptr;
        object_method(&box->box.b_ob, gensym("getdrag"), static_cast<long>(selected[k]), &source);
        if (!source)
            continue;
        if (!drag)
            drag = jdrag_new();
        if (drag)
            jdrag_addsource(&drag->ob, source, nullptr);
    }
    if (!drag)
        return {};
    const char *text = jdrag_tostring(&drag->ob);
    return text ? juce::String::fromUTF8(text) : juce::String();
}

// Composes the selected cells as they lie in the grid, and sets offset to the pressed cell's
// distance from the image's top left. With 6 columns of side 83 and cells 2 and 9 selected, the
// image spans columns 2 to 3 and rows 0 to 1, 166 by 166; pressing 9 gives the offset (83, 83).
juce::Image PhotoGrid2ContentComponent::getDragImageForSelectedItems(int clicked, juce::Point<int> &offset)
{
    offset = {0, 0};
    const int s = getWidth() / std::max(1, columns);
    if (selected.isEmpty() || s <= 0)
        return {};
    const int first = selected[0];
    // The set keeps its ranges in ascending order, so the end of the last one is one past the
    // highest selected index.
    const int end = selected.getRange(selected.getNumRanges() - 1).getEnd();
    if (end - first < 2) {
        juce::Image image(juce::Image::ARGB, std::min(s, maxDragImageSide), std::min(s, maxDragImageSide), true);
        if (Photo2Component *cell = getCell(first)) {
            juce::Graphics g(image);
            g.drawImageAt(cell->getDragImage(), 0, 0);
        }
        return image;
    }
    const int firstRow = first / columns, lastRow = (end - 1) / columns;
    int minColumn = columns, maxColumn = 0;
    for (int r = 0; r < selected.getNumRanges(); ++r) {
        const juce::Range<int> range = selected.getRange(r);
        // A run at least as long as a row touches every column, even when it starts in the middle
        // of one, so the search can stop.
        if (range.getLength() >= columns) {
            minColumn = 0;
            maxColumn = columns - 1;
            break;
        }
        for (int i = range.getStart(); i < range.getEnd(); ++i) {
            minColumn = std::min(minColumn, i % columns);
            maxColumn = std::max(maxColumn, i % columns);
        }
    }
    if (clicked != first && clicked / columns > firstRow)
        offset.y = (clicked / columns - firstRow) * s;
    if (clicked % columns > minColumn)
        offset.x = (clicked % columns - minColumn) * s;
    const long wide = static_cast<long>(maxColumn + 1 - minColumn) * s;
    const long high = static_cast<long>(lastRow + 1 - firstRow) * s;
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::min<long>(wide, maxDragImageSide)),
                      static_cast<int>(std::min<long>(high, maxDragImageSide)), true);
    juce::Graphics g(image);
    for (int r = 0; r < selected.getNumRanges(); ++r) {
        const juce::Range<int> range = selected.getRange(r);
        for (int i = range.getStart(); i < range.getEnd(); ++i) {
            const long x = static_cast<long>(i % columns - minColumn) * s;
            const long y = static_cast<long>(i / columns - firstRow) * s;
            // Indices ascend, so no later cell can lie higher: the first row beyond the cap ends
            // the drawing. A column beyond it skips just that cell, since the next row starts
            // again from the left.
            if (y >= maxDragImageSide)
                return image;
            if (x >= maxDragImageSide)
                continue;
            if (Photo2Component *cell = getCell(i))
                g.drawImage(cell->getDragImage(), static_cast<int>(x), static_cast<int>(y), s, s, 0, 0, s, s);
        }
    }
    return image;
}

// Command comes before Shift, and both count only with multiple selection. A popup press on a
// selected cell changes nothing. A plain press on a selected cell keeps the others while multiple
// selection is on, so the whole group can be dragged; on an unselected cell it replaces the
// selection.
void PhotoGrid2ContentComponent::selectItemsBasedOnModifierKeys(int index, long modifiers, bool isMouseUp)
{
    const bool popup = (modifiers & (photoCtrl | photoRightButton)) != 0;
    if (multipleSelection && (modifiers & photoCommand))
        flipItemSelection(index);
    else if (multipleSelection && (modifiers & photoShift) && anchor >= 0)
        selectRangeOfItems(anchor, index);
    else if (popup && selected.contains(index))
        return;
    else
        selectItemInternal(index, !(multipleSelection && !isMouseUp && selected.contains(index)));
}

void PhotoGrid2ContentComponent::selectItemInternal(int index, bool deselectOthersFirst)
{
    if (!multipleSelection)
        deselectOthersFirst = true;
    // Nothing to do for a cell already selected, unless others have to be dropped. The anchor
    // isn't moved in that case.
    if (selected.contains(index) && !(deselectOthersFirst && selected.size() > 1))
        return;
    if (index < 0 || index >= getNumCells()) {
        if (deselectOthersFirst)
            deselectAllItems();
        return;
    }
    if (deselectOthersFirst)
        selected.clear();
    selected.addRange({index, index + 1});
    repaint();
    anchor = index;
}

void PhotoGrid2ContentComponent::flipItemSelection(int index)
{
    if (selected.contains(index))
        deselectItem(index);
    else
        selectItemInternal(index, false);
}

// Adds the run between the two cells, in either direction, to what is already selected. From
// anchor 2 to cell 5 it adds 2 to 5, and the anchor ends at 5, so the next Shift press extends
// from there.
void PhotoGrid2ContentComponent::selectRangeOfItems(int first, int last)
{
    if (!multipleSelection || first == last || cells.empty()) {
        selectItemInternal(last, false);
        return;
    }
    // The clamp needs at least one cell, as its upper bound would otherwise be below its lower;
    // the test for an empty grid above ensures that.
    first = std::clamp(first, 0, getNumCells() - 1);
    last = std::clamp(last, 0, getNumCells() - 1);
    selected.addRange({std::min(first, last), std::max(first, last) + 1});
    // Taken out so that selectItemInternal doesn't return early for a selected cell: it puts the
    // cell back, repaints and moves the anchor to it.
    selected.removeRange({last, last + 1});
    selectItemInternal(last, false);
}

void PhotoGrid2ContentComponent::deselectAllItems()
{
    if (selected.isEmpty())
        return;
    selected.clear();
    anchor = -1;
    repaint();
}

void PhotoGrid2ContentComponent::deselectItem(int index)
{
    if (!selected.contains(index))
        return;
    selected.removeRange({index, index + 1});
    // The anchor must stay on a selected cell, so losing it moves it to the lowest one left, or to
    // -1.
    if (anchor == index)
        anchor = selected.isEmpty() ? -1 : selected[0];
    repaint();
}

// ---------------------------------------------------------------------------------------------

void PhotoGrid2Component::resized()
{
    const t_photogrid *box = content->getBox();
    // Without a box the item size is 80, the same value gridColumns uses for a size of zero or
    // less.
    layOut(box ? box->itemsize : 80);
}

} // namespace zov::browserui
