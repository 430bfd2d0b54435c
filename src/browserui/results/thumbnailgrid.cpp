/* The drag list's grid of thumbnails. Its list object, the drag list, may answer neither
   "mouse" nor "getdrag" nor have a "bgcolor": then it hears nothing, no drag starts and the
   grid paints "browser_background". */
#include "browserui/results/thumbnailgrid.h"

#include <algorithm>
#include <cstring>

#include "browser/ownerkit.h"
#include "graphics/modifiers.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/boxes/playlist.h"
#include "toolkit/dragobject.h"
#include "zov/console.h"
#include "zov/dispatch.h"
#include "zov/patcherview.h"
#include "zov/pathnames.h"
#include "zov/searchpath.h"

namespace zov::browserui {

namespace {

// Turns the owner's items into a grid of cells and routes what the user does with them.
// regenerateContent empties the content and adds one cell per item; each cell opens its file as a
// surface, and the first paint at a usable size turns that surface into a scaled image. A pointer
// event goes to the owner first, and since that call may free the cell, the cell checks that it
// still exists before going on. Presses and releases then pass through the content, which holds
// the selection and tells the list object, while a cell without an owner can start a drag.
bool answers(t_object *x, const char *message) { return x && zgetfn(x, gensym(message)); }

} // namespace

PhotoComponent::PhotoComponent(PhotoGridContentComponent *c, t_object *o, int i, const juce::String &name, short path)
    : GridCell(i, name, path), content(c), owner(o)
{
    // An empty name leaves the surface null, which is how a cell painted by its owner starts out.
    if (fileName.isNotEmpty())
        surface = jgraphics_image_surface_create_from_file(fileName.toRawUTF8(), pathId);
    if (surface) {
        surfaceWidth = jgraphics_image_surface_get_width(surface);
        surfaceHeight = jgraphics_image_surface_get_height(surface);
    }
}

PhotoComponent::~PhotoComponent()
{
    if (surface)
        jgraphics_surface_destroy(surface);
}

// Centres the tip under the cell, with a gap of half the tip's height. A cell spanning x 100 to
// 180 with its bottom at 200 puts a 60 by 20 tip at (110, 210).
void PhotoComponent::setTooltipBounds(juce::Rectangle<int> &bounds)
{
    const juce::Rectangle<int> cell = getScreenBounds();
    bounds.setPosition(cell.getCentreX() - bounds.getWidth() / 2, cell.getBottom() + bounds.getHeight() / 2);
}

void PhotoComponent::paint(juce::Graphics &g)
{
    const int W = getWidth(), H = getHeight();
    // A cell that still has its surface skips this branch. Once the surface has been turned into
    // the image below, later paints come through here too, so what the owner paints lies beneath
    // the image.
    if (owner && !surface) {
        const juce::Rectangle<int> clip = g.getClipBounds();
        const double w = clip.getWidth(), h = clip.getHeight();
        if (t_jgraphics *jg = jgraphics_create_internal(g, juce::AffineTransform(), w, h)) {
            if (answers(owner, "paintphoto") && content) {
                t_object *view = content->getView();
                // The view holds this context just for the length of the call: it is reset to null
                // below, before jg is destroyed, so that the view keeps no dangling pointer. Save
                // and restore likewise confine the clip to the owner's painting.
                patcherview_set_jgraphics(view, jg);
                jgraphics_save(jg);
                jgraphics_clip(jg, 0, 0, w, h);
                jgraphics_new_path(jg);
                object_method(owner, gensym("paintphoto"), view, static_cast<long>(index), 0L, static_cast<long>(w),
                              static_cast<long>(h));
                jgraphics_new_path(jg);
                jgraphics_restore(jg);
                patcherview_set_jgraphics(view, nullptr);
            }
            jgraphics_destroy(jg);
        }
        lastWidth = w;
    }
    // Done once: the surface is given up even when it yields no valid picture, so a bad file is
    // not tried again at each paint. Above 2 pixels a side there is room for the 1 pixel margin;
    // an 80 by 80 cell keeps a 78 by 78 image. After a later resize that same image is stretched
    // to the new size.
    if (!image.isValid() && surface && W > 2 && H > 2) {
        if (juce::Image *picture = jgraphics_image_from_surface(surface))
            if (picture->isValid())
                image = picture->rescaled(W - 2, H - 2, juce::Graphics::mediumResamplingQuality);
        jgraphics_surface_destroy(surface);
        surface = nullptr;
    }
    if (!image.isValid())
        return;
    g.setOpacity(1.0f);
    g.drawImage(image, 0, 0, image.getWidth(), image.getHeight(), 1, 1, W - 2, H - 2);
    // The index is -1 while the drag picture is painted, and -1 is also the selection's value for
    // none. Without the first test the two would match and the picture would get a frame.
    if (index >= 0 && content && content->getSelected() == index) {
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawRect(0, 0, static_cast<int>(W - 1.5), static_cast<int>(H - 1.5), 3);
    }
}

void PhotoComponent::tellOwner(const char *message, const juce::MouseEvent &e)
{
    if (!answers(owner, message))
        return;
    // The position and modifiers live on the stack, so the owner may use their addresses during
    // the call only. lastWidth is the cell's own field, and a value written there stays.
    double position[2] = {static_cast<double>(e.position.x), static_cast<double>(e.position.y)};
    long modifiers = zov_modifiers_from_juce_modifier_keys(e.mods, 0);
    object_method(owner, gensym(message), static_cast<long>(index), position, &lastWidth, &modifiers);
}

void PhotoComponent::pointer(Pointer kind, const juce::MouseEvent &e)
{
    // Indexed by the Pointer value, so the order must stay that of the enum: drag is 4 and picks
    // "photomousedrag".
    static const char *const messages[] = {"photomousemove", "photomouseenter", "photomouseexit",
                                           "photomousedown", "photomousedrag",  "photomouseup"};
    juce::Component::SafePointer<PhotoComponent> alive(this);
    tellOwner(messages[static_cast<int>(kind)], e);
    if (!alive)
        return;
    switch (kind) {
    case Pointer::drag:
        // Dragging stays set until the button is released, so the stream of drag events starts one
        // drag at most. With an owner the cell starts none itself.
        if (!owner && !dragging && content)
            startDrag(e);
        return;
    case Pointer::down:
        pressed = true;
        if (content)
            content->handleMouse(index, true);
        break;
    case Pointer::up:
        pressed = false;
        if (content)
            content->handleMouse(index, false);
        // The list object has just heard of the release and may have rebuilt the grid, so the cell
        // is checked again before its fields are touched.
        if (alive)
            dragging = false;
        break;
    case Pointer::move:
    case Pointer::enter:
    case Pointer::exit:
        pressed = false;
        break;
    }
    if (alive)
        repaint();
}

void PhotoComponent::startDrag(const juce::MouseEvent &e)
{
    // An empty description leaves dragging false, so the next drag event asks again. Once there is
    // a description, a missing container or picture ends the attempt until the button is released.
    const juce::String description = content->getDragDescriptionForPhoto(index);
    if (description.isEmpty())
        return;
    dragging = true;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    juce::Image picture = container ? paintedUnselected() : juce::Image();
    if (!picture.isValid())
        return;
    picture.multiplyAllAlphas(0.6f);
    // Negated so that the picture lies under the pointer as the cell did: a pointer at (10, 20) in
    // the cell gives (-10, -20).
    const juce::Point<int> offset(-e.getPosition().x, -e.getPosition().y);
    container->startDragging(description, this, juce::ScaledImage(picture), true, &offset);
}

// ---------------------------------------------------------------------------------------------

PhotoGridContentComponent::PhotoGridContentComponent(t_object *l, t_object *o, t_object *v)
    : listObject(l), owner(o), view(v)
{
}

PhotoGridContentComponent::~PhotoGridContentComponent()
{
    cpost("PGCC destructor");
    clear();
}

PhotoComponent *PhotoGridContentComponent::getCell(int i) const
{
    // Out of range gives null; setSelected relies on this for -1 and for stale indices.
    return i >= 0 && i < getNumCells() ? cells[static_cast<std::size_t>(i)].get() : nullptr;
}

void PhotoGridContentComponent::paint(juce::Graphics &g)
{
    t_jrgba c{};
    if (listObject && object_attr_getjrgba(listObject, gensym("bgcolor"), &c) == ZOV_ERR_NONE) {
        g.fillAll(juce_color_from_jrgba(&c));
        return;
    }
    juce::Colour background = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym("browser_background"), background);
    g.fillAll(background);
}

// Uses the current column count, so layOut sets the columns before it sets the size that triggers
// this.
void PhotoGridContentComponent::resized() { placeCells(cells, getWidth(), columns); }

void PhotoGridContentComponent::addItem(const juce::String &fileName, short pathId)
{
    // The count is read before the cell is added, so a cell's index equals its place in the
    // vector. The explicit resized() below is needed because a new cell in a row already begun
    // changes no height and so triggers no resize.
    cells.push_back(std::make_unique<PhotoComponent>(this, owner, getNumCells(), fileName, pathId));
    addAndMakeVisible(cells.back().get());
    resized();
    repaint();
}

void PhotoGridContentComponent::clear()
{
    for (auto &cell : cells)
        removeChildComponent(cell.get());
    cells.clear();
    // Otherwise a new cell at the old index would appear selected.
    selectedIndex = -1;
}

void PhotoGridContentComponent::handleMouse(int index, bool pressed)
{
    if (cells.empty())
        return;
    // The selection moves before the list object hears of the press. Nothing of the content is
    // touched after that message, so its handler may rebuild the cells.
    if (pressed)
        setSelected(index);
    if (answers(listObject, "mouse"))
        object_method(listObject, gensym("mouse"), static_cast<long>(index), static_cast<long>(pressed));
}

void PhotoGridContentComponent::setSelected(int index)
{
    // Both cells are only marked for repainting here; they paint later, when selectedIndex already
    // has its new value.
    if (PhotoComponent *old = getCell(selectedIndex))
        old->repaint();
    selectedIndex = index;
    if (PhotoComponent *now = getCell(selectedIndex))
        now->repaint();
}

juce::String PhotoGridContentComponent::getDragDescriptionForPhoto(int index)
{
    if (!answers(listObject, "getdrag"))
        return {};
    t_object *source = nullptr;
    // The list object answers through the pointer. Each failure here returns an empty string,
    // which startDrag takes as no drag.
    object_method(listObject, gensym("getdrag"), static_cast<long>(index), &source);
    if (!source)
        return {};
    t_jdrag *drag = jdrag_new();
    if (!drag)
        return {};
    jdrag_addsource(&drag->ob, source, nullptr);
    const char *text = jdrag_tostring(&drag->ob);
    return text ? juce::String::fromUTF8(text) : juce::String();
}

// ---------------------------------------------------------------------------------------------

PhotoGridComponent::PhotoGridComponent(t_object *l, t_object *o, t_object *v) : SquareGrid(l, o, v), owner(o) {}

void PhotoGridComponent::regenerateContent()
{
    if (!owner)
        return;
    content->clear();
    const long n = reinterpret_cast<long>(object_method(owner, gensym("getnumitems")));
    using ManageFn = long (*)(t_object *);
    const auto manage = zov::browser::ownerFunction<ManageFn>(owner, "photomanagecontent");
    for (long i = 0; i < n; ++i) {
        auto *source = static_cast<t_symbol *>(object_method(owner, gensym("getitem_source"), i));
        // Asked anew for each item. A managed item gets a nameless cell, which opens no file and
        // is left to the owner's "paintphoto".
        if (manage && manage(owner) != 0) {
            content->addItem({}, 0);
        } else {
            char name[MAX_PATH_CHARS] = "";
            short path = 0;
            // A nonzero result means the source did not resolve as a path, so it is looked up by
            // name instead. The copy needs a buffer of at least 512 characters. A null source
            // still adds a cell, which keeps cell indices equal to item indices.
            if (source && path_frompathname(source->s_name, &path, name) != 0) {
                std::strncpy(name, source->s_name, 511);
                name[511] = '\0';
                uint32_t type = 0;
                if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
                    path = 0;
            }
            content->addItem(juce::String::fromUTF8(name), path);
        }
        resized();
    }
}

void installThumbnailGrid()
{
    zov::toolkitboxes::PlaylistSeams seams;
    seams.makeThumbnailGrid = [](t_object *draglist, t_object *owner, t_object *view) -> juce::Component * {
        auto *grid = new PhotoGridComponent(draglist, owner, view);
        // The grid has no width yet, so the cells get their real places when it is first sized. No
        // pointer to the grid is kept here.
        grid->regenerateContent();
        return grid;
    };
    seams.refreshThumbnailGrid = [](juce::Component *grid) {
        if (auto *photos = dynamic_cast<PhotoGridComponent *>(grid))
            photos->regenerateContent();
    };
    zov::toolkitboxes::setPlaylistSeams(seams);
}

} // namespace zov::browserui
