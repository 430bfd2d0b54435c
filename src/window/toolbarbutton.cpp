/*
 * Runs the buttons of a patcher toolbar and the small floating captions that name them. A button
 * takes its face record from toolbarCalls() once, when it is built, and that record's symbols and
 * flags then steer its icons, caption, menu, drag and size; clicks and chosen menu entries go back
 * out through toolbarCalls() with the definition pointer. Each button is also the container that
 * owns its caption, and a caption's own timer may ask that container to destroy it. The toolbar
 * remembers when the pointer last left a button, which lets the next button show its caption
 * without the usual delay. The same caption is offered to other code as a kernel class, which has
 * to be registered before an object of it can be made.
 */
#include "window/toolbarbutton.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "kernel/dispatch.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "view/patcherview.h"
#include "window/patcherframe.h"
#include "toolkit/dragobject.h"
#include "window/patchertoolbar.h"
#include "zov/pathnames.h"
#include "zov/searchpath.h"

namespace zov::window {

namespace {

// Null in both means the toolkit's own clock and mouse are used. They are plain globals without a
// lock, in keeping with the main-thread rule.
ToolbarClock g_clock = nullptr;
ToolbarPointerSource g_pointer = nullptr;

// If the lookup writes nothing, the result is JUCE's default colour, transparent black.
juce::Colour namedColour(const char *name)
{
    juce::Colour c;
    jcolor_getjucecolor(zov::sym(name), c);
    return c;
}

// A null symbol and the empty symbol count alike as "not given" throughout the item faces.
bool hasText(t_symbol *s) { return s && s->s_name[0]; }

juce::String symbolText(t_symbol *s) { return hasText(s) ? juce::String::fromUTF8(s->s_name) : juce::String(); }

// The window comes back through the pointer argument, so the null set first is what remains when
// there is no view or the method writes nothing.
t_object *windowOfView(t_object *view)
{
    t_object *window = nullptr;
    if (view)
        object_method(view, zov::sym("getwind"), &window);
    return window;
}

} // namespace

void setToolbarClock(ToolbarClock clock) { g_clock = clock; }
int64_t toolbarNow() { return g_clock ? g_clock() : static_cast<int64_t>(juce::Time::getMillisecondCounter()); }
void setToolbarPointerSource(ToolbarPointerSource source) { g_pointer = source; }
juce::Point<int> toolbarPointer()
{
    return g_pointer ? g_pointer() : juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}

bool toolbarCommandVisible(t_object *view, t_symbol *name, long shownNow)
{
    if (!view || !name)
        return true;
    // The symbol is looked up on the first call and kept, since this runs for each item whenever
    // sizes are asked for.
    static t_symbol *const asked = zov::sym("toolbarcommandvisible");
    // The method is looked for first because a null answer means "not visible"; a view that lacks
    // the method must go on to the exclusion list instead.
    if (zgetfn(view, asked))
        return object_method(view, asked, name, reinterpret_cast<void *>(static_cast<intptr_t>(shownNow))) != nullptr;
    if (!shownNow)
        return true;
    // The exclusions hold symbols and are searched by pointer, so a negative index means the name
    // is not listed. A missing patcher or a missing list excludes nothing.
    auto *patcher = reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view));
    return !patcher || !patcher->toolbarexclusions || linklist_objptr2index(patcher->toolbarexclusions, name) < 0;
}

/* ---------------------------------------------------------------- captions */

ToolbarCaptionContainer::~ToolbarCaptionContainer() = default;

// Destroys the caption, which may be the very object whose timer callback is making this call.
void ToolbarCaptionContainer::hideCaption() { caption_.reset(); }

// Taking a new caption destroys the one held before, which keeps the limit of one per container.
void ToolbarCaptionContainer::holdCaption(std::unique_ptr<ToolbarCaptionComponent> caption)
{
    caption_ = std::move(caption);
}

// The starting place is centred above the anchor, which serves the bottom toolbar; the switch
// replaces it for the other sides. With an anchor at x 100, 30 wide, and a caption 60 wide, x is
// 100 + 15 - 30 = 85. The bounds are screen coordinates because the caption becomes a desktop
// window of its own.
ToolbarCaptionComponent::ToolbarCaptionComponent(ToolbarCaptionContainer *container, const juce::String &text,
                                                 juce::Rectangle<int> anchor, int position, juce::Rectangle<int> limit,
                                                 juce::Colour textColour, juce::Colour background, bool overTabs)
    : container_(container), text_(text), font_(juce::Font(12.0f, juce::Font::bold)), anchor_(anchor),
      position_(position), textColour_(textColour), background_(background), overTabs_(overTabs)
{
    setAlwaysOnTop(true);
    // The caption must not take the mouse: if it lay over a button, it would otherwise draw the
    // pointer's events away from it.
    setInterceptsMouseClicks(false, false);
    const int w = widthFor(text_), h = kHeight;
    int x = anchor.getX() + anchor.getWidth() / 2 - w / 2, y = anchor.getY() - h;
    switch (position) {
    case PatcherToolbarComponent::top: y = anchor.getBottom(); break;
    case PatcherToolbarComponent::left:
        x = anchor.getRight();
        y = anchor.getY() + (anchor.getHeight() - h) / 2;
        break;
    case PatcherToolbarComponent::right:
        x = anchor.getX() - w;
        y = anchor.getY() + (anchor.getHeight() - h) / 2;
        break;
    default: break;
    }
    // Each axis is moved at most once, and the left and top edges are tested first.
    if (x < limit.getX())
        x = limit.getX();
    else if (x + w > limit.getRight())
        x = limit.getRight() - w;
    if (y < limit.getY())
        y = limit.getY();
    else if (y + h > limit.getBottom())
        y = limit.getBottom() - h;
    setBounds(x, y, w, h);
}

ToolbarCaptionComponent::~ToolbarCaptionComponent()
{
    stopTimer();
    setVisible(false);
}

// The 14 pixels are the 7 pixel inset used by paint, once for each side. Text 40.3 wide gives 41 +
// 14 = 55.
int ToolbarCaptionComponent::widthFor(const juce::String &text) const
{
    return static_cast<int>(std::ceil(font_.getStringWidthFloat(text))) + 14;
}

// One timer serves two stages: while the caption is invisible its next tick means "show now", and
// once visible its ticks check the pointer. Starting it again with the poll interval replaces the
// 500 ms one.
void ToolbarCaptionComponent::show(bool immediately)
{
    if (immediately) {
        setVisible(true);
        // The window flags keep the label from taking clicks or key presses away from the patcher
        // window.
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                     juce::ComponentPeer::windowIgnoresKeyPresses);
        startTimer(kPollMs);
    } else {
        startTimer(kShowDelayMs);
    }
}

// Only the width changes, and the edge next to the button stays put. On a right-hand toolbar a
// caption at x 200, 80 wide, that grows to 100 moves to x 180, so its right edge stays at 280. The
// new bounds are not fitted to the limit again.
void ToolbarCaptionComponent::setText(const juce::String &text)
{
    if (text == text_)
        return;
    text_ = text;
    const juce::Rectangle<int> was = getBounds();
    const int w = widthFor(text);
    switch (position_) {
    case PatcherToolbarComponent::right: setBounds(was.getRight() - w, was.getY(), w, kHeight); break;
    case PatcherToolbarComponent::left: setBounds(was.getX(), was.getY(), w, kHeight); break;
    default: setBounds(was.getCentreX() - w / 2, was.getY(), w, kHeight); break;
    }
    repaint();
}

void ToolbarCaptionComponent::paint(juce::Graphics &g)
{
    g.fillAll(background_);
    g.setColour(textColour_);
    g.setFont(font_);
    g.drawText(text_, 7, 0, getWidth() - 7, getHeight(), juce::Justification::centredLeft, false);
    if (overTabs_) {
        g.setColour(juce::Colours::white);
        g.fillRect(0, 0, 1, getHeight());
        g.fillRect(getWidth() - 1, 0, 1, getHeight());
    }
}

// The pointer is compared with the anchor rectangle saved at construction, so the caption stays up
// while the pointer rests anywhere over the button, whatever events the button itself receives.
void ToolbarCaptionComponent::timerCallback()
{
    if (!isVisible()) {
        show(true);
        return;
    }
    if (anchor_.contains(toolbarPointer()))
        return;
    // After the next call this object no longer exists, so no member may be used below it. A
    // caption without a container owns itself and is deleted directly.
    stopTimer();
    if (container_)
        container_->hideCaption(); // deletes this
    else
        delete this;
}

/* ---------------------------------------------------------------- buttons */

PatcherToolbarItemComponent::PatcherToolbarItemComponent(PatcherToolbarComponent &toolbar, int id, void *definition)
    : juce::ToolbarItemComponent(id, {}, true), toolbar_(toolbar), definition_(definition),
      face_(toolbarCalls().face(definition))
{
    // The kinds are tried in order: a command wins over a menu, and a control is hosted only when
    // the face has neither.
    if (face_.command) {
        hidesCaptionOnClick_ = (face_.ownFlags & 64) != 0;
        if (face_.commandFlags & 128)
            glow_ = std::make_unique<juce::GlowEffect>();
    } else if (face_.menu) {
        hidesCaptionOnClick_ = true;
        // A menu without bit 4 opens as soon as the button is pressed. With the bit, a short press
        // has to stay a click, so the trigger is left on release.
        if (!(face_.menuFlags & 4))
            setTriggeredOnMouseDown(true);
    }
    if (face_.command || face_.menu) {
        icon_ = createDrawableForIcon(face_.icon);
        downIcon_ = createDrawableForIcon(face_.downIcon);
    } else if (face_.control && hasText(face_.controlClass)) {
        // The control object is given this item as its first argument, so the item must outlive
        // it; the destructor frees it. The component it hands back through "createcomponent"
        // becomes owned by hosted_.
        controlObject_ = static_cast<t_object *>(
            object_new(zov::sym("nobox"), face_.controlClass, static_cast<void *>(this), face_.controlRecord));
        juce::Component *made = nullptr;
        if (controlObject_)
            object_method(controlObject_, zov::sym("createcomponent"), &made);
        hosted_.reset(made);
        if (hosted_)
            addAndMakeVisible(*hosted_);
    }
    // A click does not flip the toggle by itself. The state is set from outside through setState,
    // so it shows what the command reports and not how often it was clicked.
    setClickingTogglesState(false);
}

PatcherToolbarItemComponent::~PatcherToolbarItemComponent()
{
    stopTimer();
    hideCaption();
    /* the component first: the object it came from still holds it until it is freed */
    hosted_.reset();
    if (controlObject_)
        object_free(controlObject_);
}

// Each failure gives null, and an item without an icon simply paints nothing. The length is tested
// before the copy so that a long name is refused and not cut down to the name of some other file.
std::unique_ptr<juce::Drawable> PatcherToolbarItemComponent::createDrawableForIcon(t_symbol *name)
{
    if (!hasText(name) || std::strlen(name->s_name) >= MAX_PATH_CHARS)
        return nullptr;
    char file[MAX_PATH_CHARS];
    // The search gets a local buffer because the symbol's text is shared by all users of that
    // symbol and must not be written to.
    std::snprintf(file, sizeof file, "%s", name->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        return nullptr;
    char full[MAX_PATH_CHARS] = {}, conformed[MAX_PATH_CHARS] = {};
    if (path_topathname(path, file, full) != 0 ||
        path_nameconform(full, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return nullptr;
    const juce::File f(juce::String::fromUTF8(conformed));
    /* an icon is a few kilobytes: a file of megabytes is not one */
    if (!f.existsAsFile() || f.getSize() > 4 * 1024 * 1024)
        return nullptr;
    return juce::Drawable::createFromImageFile(f);
}

t_object *PatcherToolbarItemComponent::getActivePatcherview() const { return toolbar_.getActivePatcherview(); }

// No notification is sent, so showing a new state does not look like a user's action to button
// listeners.
void PatcherToolbarItemComponent::setState(long state)
{
    if (getToggleState() != (state != 0))
        setToggleState(state != 0, juce::dontSendNotification);
}

// The text is the down caption when the button is on and has one, else the caption, else the
// label. A caption "Grid" whose insert key is "G" reads "Grid  ( G )", with thin spaces inside the
// brackets.
juce::String PatcherToolbarItemComponent::getCaption() const
{
    juce::String text;
    if (face_.command || face_.menu) {
        text = symbolText(getToggleState() && hasText(face_.downCaption) ? face_.downCaption : face_.caption);
        if (text.isEmpty())
            text = symbolText(face_.label);
    } else if (face_.control) {
        text = symbolText(face_.label);
    }
    /* the key that inserts what the command makes, between thin spaces */
    if (text.isNotEmpty() && (face_.command || face_.menu) && face_.commandMessage) {
        const juce::String key = symbolText(toolbarCalls().insertKey(face_.commandMessage));
        if (key.isNotEmpty())
            text << "  (" << juce::String::charToString(0x2009) << key << juce::String::charToString(0x2009) << ")";
    }
    return text;
}

// This comes out empty in both cases, since hasCaption is itself a test of getCaption. The toolkit
// therefore has no tooltip to show next to the floating caption.
juce::String PatcherToolbarItemComponent::getTooltip() { return hasCaption() ? juce::String() : getCaption(); }

void PatcherToolbarItemComponent::showCaption()
{
    juce::Colour text = juce::Colours::white, unused;
    if (hasText(face_.color))
        jcolor_getjucecolors(face_.color, text, unused);
    auto caption = std::make_unique<ToolbarCaptionComponent>(
        this, getCaption(), getScreenBounds(), toolbar_.getPosition(), toolbar_.getFrame().getScreenBounds(), text,
        namedColour("toolbar_background_active"), toolbar_.captionWouldBeOverTabs());
    ToolbarCaptionComponent *shown = caption.get();
    holdCaption(std::move(caption));
    // With the limit of 250 ms, a pointer that left one button at 10000 and enters the next at
    // 10200 gets the caption at once; entering at 10300 starts the 500 ms wait.
    shown->show(toolbarNow() - toolbar_.getLastCaptionExit() < kQuickCaptionMs);
}

// The view's caption owner may word the caption itself, given the item's name and toggle state. An
// empty answer, or no owner, falls back to the item's own text.
void PatcherToolbarItemComponent::updateCaption(t_object *view)
{
    ToolbarCaptionComponent *caption = getShownCaption();
    if (!caption)
        return;
    static t_symbol *const owner = zov::sym("captionowner"), *const ask = zov::sym("caption");
    if (t_object *captionOwner = view ? object_attr_getobj(view, owner) : nullptr) {
        char answer[256] = {};
        object_method(captionOwner, ask, face_.name, reinterpret_cast<void *>(static_cast<intptr_t>(getToggleState())),
                      answer);
        if (answer[0]) {
            // Ends the string inside the buffer even if the answer filled all 256 bytes.
            answer[sizeof answer - 1] = 0;
            caption->setText(juce::String::fromUTF8(answer));
            return;
        }
    }
    caption->setText(getCaption());
}

void PatcherToolbarItemComponent::mouseEnter(const juce::MouseEvent &e)
{
    juce::ToolbarItemComponent::mouseEnter(e);
    // The caption takes its anchor as a fixed screen rectangle, so none is shown while the toolbar
    // is sliding: the button would move away from under it.
    if (toolbar_.isWindowActive() && hasCaption() && isEnabled() &&
        !juce::Desktop::getInstance().getAnimator().isAnimating(&toolbar_))
        showCaption();
}

void PatcherToolbarItemComponent::mouseExit(const juce::MouseEvent &e)
{
    juce::ToolbarItemComponent::mouseExit(e);
    hideCaption();
    // The time is noted even if no caption was up, and it is kept in the toolbar because the
    // button entered next is the one that reads it.
    toolbar_.setLastCaptionExit(toolbarNow());
}

void PatcherToolbarItemComponent::mouseDown(const juce::MouseEvent &e)
{
    // Returning before the base class sees the press keeps a context click from pressing the
    // button.
    if (e.mods.isPopupMenu())
        return; // the toolbar's edit menu
    // Both flags start afresh with each press. Pending means a held press may still open the menu;
    // fired means the 600 ms have run out.
    pressAndHoldPending_ = pressAndHoldFired_ = false;
    if (isEnabled() && face_.menu && (face_.menuFlags & 4)) {
        pressAndHoldPending_ = true;
        startTimer(kPressAndHoldMs);
    }
    juce::ToolbarItemComponent::mouseDown(e);
}

// Only items with command bit 1024 can be dragged, and not while disabled or while their menu
// shows; for the rest the toolkit's own handling applies.
void PatcherToolbarItemComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (!(face_.commandFlags & 1024) || !isEnabled() || menuShowing_) {
        juce::ToolbarItemComponent::mouseDrag(e);
        return;
    }
    /* a press held on the button may still open its menu */
    if (pressAndHoldPending_ && getLocalBounds().contains(e.getPosition()))
        return;
    // Once a drag goes on, the press can no longer turn into a held one, so the menu will not open
    // in the middle of it.
    pressAndHoldPending_ = false;
    stopTimer();
    juce::DragAndDropContainer *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container || container->isDragAndDropActive())
        return;
    const juce::String description = getDragSourceDescription();
    if (description.isEmpty())
        return;
    /* the picture's centre keeps the button centre's place beside the pointer */
    const juce::Point<int> offset = getLocalBounds().getCentre() - e.getPosition() - juce::Point<int>(12, 12);
    // The 12 is half of the 24 pixel picture. For a button 30 by 30 pressed at (10, 10) the offset
    // is 15 - 10 - 12 = -7 on both axes, which puts the picture's centre 5 pixels past the
    // pointer, where the button's centre was.
    container->startDragging(description, this, juce::ScaledImage(createDragImage()), true, &offset, &e.source);
}

// An empty result makes mouseDrag start no drag.
juce::String PatcherToolbarItemComponent::getDragSourceDescription() const
{
    t_jdrag *drag = jdrag_new();
    if (!drag)
        return {};
    jdrag_addsource(&drag->ob, definition_, nullptr);
    return juce::String(jdrag_tostring(&drag->ob));
}

// The 16 pixel icon lands 4 pixels in from each side of the 24 pixel square. The inner block ends
// the Graphics object before the alphas are scaled, so the drawing is finished by then.
juce::Image PatcherToolbarItemComponent::createDragImage()
{
    constexpr int side = 24;
    juce::Image image(juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(83, 88, 95));
        paintButtonArea(g, side, side, false, false);
    }
    image.multiplyAllAlphas(0.9f);
    return image;
}

void PatcherToolbarItemComponent::mouseUp(const juce::MouseEvent &e)
{
    // The held press has already opened the menu, so its release is kept from the base class,
    // which would treat it as a click and run the command too.
    if (pressAndHoldPending_ && pressAndHoldFired_) {
        pressAndHoldPending_ = false;
        return;
    }
    // The timer stops before the base class turns the release into a click; otherwise it could
    // still fire and open the menu while the click is being handled.
    stopTimer();
    const juce::DragAndDropContainer *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // A release that ends a drag is not a click.
    if (container && container->isDragAndDropActive())
        return;
    juce::ToolbarItemComponent::mouseUp(e);
    pressAndHoldPending_ = false;
}

/* The held press opens the button's own pop-up, the one a click on a menu button shows: the
   menu layer is not also asked to pop the menu up, which would show it a second time once the
   first closed. */
void PatcherToolbarItemComponent::timerCallback()
{
    // Timers repeat, so it is stopped to make this fire once per press. The fired flag is set
    // before popupMenu because that call returns only after the menu has closed, and a release
    // handled in the meantime must find it set.
    stopTimer();
    pressAndHoldFired_ = true;
    if (pressAndHoldPending_)
        popupMenu(getActivePatcherview());
}

// The pop-up call blocks until an entry is chosen or the menu is dismissed. The window is looked
// up before that, so the choice runs for the window the menu was opened in, even if another view
// has become active.
void PatcherToolbarItemComponent::popupMenu(t_object *view)
{
    const juce::Colour on = getTransformColor(true);
    const t_jrgba header{on.getFloatRed(), on.getFloatGreen(), on.getFloatBlue(), on.getFloatAlpha()};
    t_jpopupmenu *menu = toolbarCalls().menuPopup(definition_, view, header);
    if (!menu)
        return;
    jpopupmenu_setstandardstyle(menu, 1, 0, 11.0);
    t_jrgba headerColour = header;
    jpopupmenu_setheadercolor(menu, &headerColour);
    t_object *window = windowOfView(view);
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    // While this is set, clicked does nothing and mouseDrag starts no drag of its own. The toolbar
    // is updated after the default state changes so that the button is drawn on while the menu is
    // up.
    menuShowing_ = true;
    toolbarCalls().menuDefaultState(definition_, 1);
    toolbar_.updateToolbar();
    const juce::Rectangle<int> r = getScreenBounds();
    const t_rect area{double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
    const int chosen = toolbar_.getPosition() == PatcherToolbarComponent::top ? jpopupmenu_popup_belowrect(menu, area, 0)
                                                                              : jpopupmenu_popup_aboverect(menu, area, 0);
    jpopupmenu_destroy(menu);
    toolbarCalls().menuDefaultState(definition_, 0);
    /* the window may have closed while the menu showed: nothing is run for it then */
    if (!alive)
        return;
    menuShowing_ = false;
    toolbar_.updateToolbar();
    // Zero means the menu was dismissed without a choice.
    if (chosen != 0)
        toolbarCalls().menuChoose(definition_, chosen, window);
}

void PatcherToolbarItemComponent::visibilityChanged()
{
    juce::ToolbarItemComponent::visibilityChanged();
    // The caption is a separate desktop window, so it would stay on screen after its button was
    // hidden.
    hideCaption();
}

void PatcherToolbarItemComponent::enablementChanged()
{
    juce::ToolbarItemComponent::enablementChanged();
    if (hosted_)
        hosted_->setEnabled(isEnabled());
    // paintButtonArea picks its colours by the enabled state, so the change has to be drawn.
    repaint();
}

void PatcherToolbarItemComponent::resized()
{
    juce::ToolbarItemComponent::resized();
    if (hosted_)
        hosted_->setBounds(getLocalBounds());
}

/* The view's window and the button's lower-left screen corner go with the click. */
void PatcherToolbarItemComponent::perform()
{
    t_object *view = getActivePatcherview();
    t_object *window = windowOfView(view);
    const juce::Point<int> corner = getScreenBounds().getBottomLeft();
    // The caption goes before the command runs, so it does not hang over whatever the command
    // opens.
    if (hidesCaptionOnClick_)
        hideCaption();
    // The command may close the window, and with it both this item and its toolbar. Both pointers
    // turn null on deletion and are tested before the toolbar is touched again.
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    juce::Component::SafePointer<juce::Component> toolbar(&toolbar_);
    toolbarCalls().click(definition_, window, view, 0, corner.x, corner.y);
    if (alive && toolbar)
        toolbar_.updateToolbar();
}

// A menu item with bit 4 has two uses: a short click comes here and performs the command, while
// holding it for 600 ms opens the menu from timerCallback. A menu without the bit opens here.
void PatcherToolbarItemComponent::clicked()
{
    if (menuShowing_)
        return;
    if (!face_.menu || (face_.menuFlags & 4)) {
        perform();
        return;
    }
    if (hidesCaptionOnClick_)
        hideCaption();
    juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
    popupMenu(getActivePatcherview());
    if (alive)
        toolbar_.updateToolbar();
}

// The result tells the toolkit whether the item is laid out at all, so a hidden command takes no
// space. Control lengths are held to 0..32767 before they are narrowed to int: a length of 70000
// becomes 32767.
bool PatcherToolbarItemComponent::getToolbarItemSizes(int, bool, int &preferred, int &minimum, int &maximum)
{
    if (face_.control) {
        preferred = maximum = static_cast<int>(std::clamp(face_.length, 0L, 32767L));
        minimum = static_cast<int>(std::clamp(face_.minLength, 0L, 32767L));
    } else {
        preferred = getItemId() == 1 ? 34 : 29;
        minimum = 27;
        maximum = 37;
    }
    return toolbarCommandVisible(getActivePatcherview(), face_.name, 1);
}

// An item's own colour symbol holds a pair: the first is used for on, the second for off. Both
// start as the toolbar's colour, which stands for any the lookup does not write.
juce::Colour PatcherToolbarItemComponent::getTransformColor(bool on) const
{
    juce::Colour c = namedColour(on ? "toolbar_enabled_on" : "toolbar_enabled_off");
    if (!hasText(face_.color))
        return c;
    juce::Colour first = c, second = c;
    jcolor_getjucecolors(face_.color, first, second);
    return on ? first : second;
}

// A width or height of 0 means the item's own. In an area 29 by 26 the 16 pixel icon starts at
// (6.5, 5).
juce::Rectangle<float> PatcherToolbarItemComponent::getContentCenterArea(int width, int height) const
{
    const float w = static_cast<float>(width ? width : getWidth()), h = static_cast<float>(height ? height : getHeight());
    return {(w - iconSize_) / 2, (h - iconSize_) / 2, iconSize_, iconSize_};
}

// The icon is drawn into an image at the screen's physical scale and put back shrunk by the same
// factor, which keeps the glow smooth on dense displays. At scale 2 an item 30 by 26 uses an image
// 60 by 52. The sizes are at least 1 so that an empty item still gives a valid image.
void PatcherToolbarItemComponent::applyGlow(juce::Graphics &g, juce::Drawable &drawable, int width, int height)
{
    const float s = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    juce::Image image(juce::Image::ARGB, std::max(1, juce::roundToInt(getWidth() * s)),
                      std::max(1, juce::roundToInt(getHeight() * s)), true);
    {
        juce::Graphics ig(image);
        ig.addTransform(juce::AffineTransform::scale(s));
        drawable.drawWithin(ig, getContentCenterArea(width, height), juce::RectanglePlacement::centred, 1.0f);
    }
    g.saveState();
    g.addTransform(juce::AffineTransform::scale(1.0f / s));
    // Hosted controls draw through here as well, and their items did not make the effect in the
    // constructor.
    if (!glow_)
        glow_ = std::make_unique<juce::GlowEffect>();
    glow_->setGlowProperties(3.9f, getTransformColor(true));
    glow_->applyEffect(image, g, s, 0.2f);
    g.restoreState();
    // The effect was applied at an opacity of 0.2, so the icon is drawn once more at full strength
    // on top.
    drawable.drawWithin(g, getContentCenterArea(width, height), juce::RectanglePlacement::centred, 1.0f);
}

void PatcherToolbarItemComponent::paintButtonArea(juce::Graphics &g, int width, int height, bool, bool)
{
    if (!icon_)
        return;
    const bool on = getToggleState();
    juce::Drawable *drawable = on && downIcon_ ? downIcon_.get() : icon_.get();
    // A down icon shows the on state by its shape and keeps the off colour; without one, the
    // ordinary icon is tinted with the on colour.
    const bool tintedOn = on && !downIcon_;
    const bool active = toolbar_.isWindowActive();
    const juce::Colour background = namedColour(active ? "toolbar_background_active" : "toolbar_background_inactive");
    const juce::Colour state = !isEnabled() ? namedColour(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive")
                                            : getTransformColor(tintedOn);
    // Icons are drawn in black and white: black takes the state colour and white the toolbar
    // background. The remapping works on a copy, so the loaded icon can be coloured afresh at the
    // next paint.
    DrawableRemapper remapper(drawable);
    remapper.setMapColor(juce::Colours::black, state);
    remapper.setMapColor(juce::Colours::white, background);
    std::unique_ptr<juce::Drawable> coloured(remapper.copyAndRemap());
    lastStateColour_ = state;
    lastDown_ = drawable == downIcon_.get();
    // The flag is tested along with the effect because applyGlow may have created one for an item
    // whose command does not ask for a glow.
    lastGlow_ = isEnabled() && tintedOn && glow_ && (face_.commandFlags & 128);
    if (!coloured)
        return;
    if (lastGlow_)
        applyGlow(g, *coloured, width, height);
    else
        coloured->drawWithin(g, getContentCenterArea(width, height), juce::RectanglePlacement::centred, 1.0f);
    // Bit 256 adds a small triangle pointing down at the bottom centre, filling the lower half of
    // the gap under the icon. At height 26, d is 2.5: the icon ends at 21 and the triangle runs
    // from 23.5 to 26.
    if (face_.commandFlags & 256) {
        const float w = static_cast<float>(width), h = static_cast<float>(height), d = (h - 16.0f) / 4.0f;
        juce::Path p;
        p.addTriangle(w / 2, h, w / 2 - d, h - d, w / 2 + d, h - d);
        g.setColour(state);
        g.fillPath(p);
    }
}

/* ---------------------------------------------------------------- the "caption" class */

namespace {

// The object header has to come first, as the kernel handles this as a t_object. The container is
// a plain pointer made and deleted by hand because object_alloc runs no C++ constructors.
struct CaptionObject {
    t_object ob;
    ToolbarCaptionContainer *container;
};

t_class *g_captionClass = nullptr;

void *captionNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<CaptionObject *>(object_alloc(g_captionClass));
    if (x)
        x->container = new ToolbarCaptionContainer();
    return x;
}

// Deleting the container also takes down a caption that is still showing or waiting to show.
void captionFree(CaptionObject *x) { delete x->container; }

void captionHide(CaptionObject *x) { x->container->hideCaption(); }

// A null colour or one with a component that is not finite falls back to the named toolbar colour.
juce::Colour captionColourOr(const t_jrgba *c, const char *name)
{
    if (!c || !std::isfinite(c->red) || !std::isfinite(c->green) || !std::isfinite(c->blue) || !std::isfinite(c->alpha))
        return namedColour(name);
    return juce_color_from_jrgba(c);
}

// A value that is not finite becomes 0, and the clamp makes the cast to int defined. It also
// leaves room for later sums: two values of ten million add up to far less than an int can hold.
// 10.5 rounds to 11 and -10.5 to -11.
int roundedCoordinate(double v)
{
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::round(v), -1.0e7, 1.0e7)) : 0;
}

void captionShow(CaptionObject *x, t_object *view, const t_rect *r, const char *text, const t_jrgba *textColour,
                 const t_jrgba *background, long position, long overTabs)
{
    // The old caption goes first, so a call with a null rect or null text acts as a plain hide.
    x->container->hideCaption();
    if (!r || !text)
        return;
    double w[4] = {0, 0, 0, 0};
    if (view)
        object_attr_getdouble_array(view, zov::sym("windowrect"), 4, w);
    const juce::Rectangle<int> anchor(roundedCoordinate(r->x), roundedCoordinate(r->y),
                                      std::max(0, roundedCoordinate(r->width)), std::max(0, roundedCoordinate(r->height)));
    const juce::Rectangle<int> limit(roundedCoordinate(w[0]), roundedCoordinate(w[1]), std::max(0, roundedCoordinate(w[2])),
                                     std::max(0, roundedCoordinate(w[3])));
    auto caption = std::make_unique<ToolbarCaptionComponent>(
        x->container, juce::String::fromUTF8(text), anchor, static_cast<int>(std::clamp(position, 0L, 3L)), limit,
        captionColourOr(textColour, "toolbar_enabled_off"), captionColourOr(background, "toolbar_background_active"),
        overTabs != 0);
    ToolbarCaptionComponent *shown = caption.get();
    x->container->holdCaption(std::move(caption));
    // This path has no quick hand-over: the caption appears after 500 ms and first checks the
    // pointer 250 ms later, vanishing then if the pointer is outside the rect.
    shown->show(false);
}

} // namespace

// Further calls do nothing, even if class_new failed the first time, because the once flag is
// spent either way.
void registerCaptionClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("caption", zov::asMethod(&captionNew), zov::asMethod(&captionFree), sizeof(CaptionObject),
                               nullptr, ATOM_VARLIST, 0);
        if (!c)
            return;
        // Both methods take raw C arguments, not atoms, so a caller must pass exactly the types
        // that captionShow and captionHide declare.
        class_addmethod(c, zov::asMethod(&captionShow), "show", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&captionHide), "hide", ATOM_NOTCALLABLE, 0);
        class_register(zov::sym("nobox"), c);
        g_captionClass = c;
    });
}

} // namespace zov::window
