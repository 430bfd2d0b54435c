/*
 * Runs a modal text editor beside a box and hands the edited text back to a C caller. The entry
 * point finds the box's component through its patcher view, builds the window on the stack and
 * blocks in the modal loop. Buttons and keys both end that loop through buttonClicked, with 1 for
 * OK and 0 for Cancel, and the text is read afterwards, while the window still exists. Meanwhile
 * the window watches the box's component and moves along with it.
 */
#include "panels/boxeditorwindow.h"

#include <cstring>

#include "toolkit/dataview/sectionedtable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/filedialogpanels.h"
#include "toolkit/interfacecolours.h"

namespace zov::panels {

namespace {

// Used for the opening position and again when following the box, so the two agree.
constexpr int kOffset = 25;

juce::Colour background() { return zov::toolkit::interfaceColour("projectwindow_background", juce::Colours::white); }

juce::String translated(const char *text) { return juce::String::fromUTF8(str_tr(text)); }

juce::Rectangle<int> workAreaAt(juce::Point<int> p)
{
    if (const auto *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p))
        return d->userArea;
    // Without a display for the point, the combined work areas of all displays stand in.
    return juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
}

} // namespace

juce::Rectangle<int> boxEditorBounds(juce::Point<int> boxTopLeft, juce::Rectangle<int> workArea)
{
    // In a work area of 1920 by 1080 at the origin, a box at (1600, 900) gives (1625, 925); 1625 +
    // 418 and 925 + 260 both overshoot, so the editor opens at (1502, 820).
    int x = boxTopLeft.x + kOffset, y = boxTopLeft.y + kOffset;
    if (x + kBoxEditorWidth > workArea.getRight())
        x = workArea.getRight() - kBoxEditorWidth;
    if (y + kBoxEditorHeight > workArea.getBottom())
        y = workArea.getBottom() - kBoxEditorHeight;
    return {x, y, kBoxEditorWidth, kBoxEditorHeight};
}

ModalEditorComponent::ModalEditorComponent(ModalEditorWindow &window, const juce::String &text,
                                           const juce::String &title, long flags)
    : window_(window)
{
    editor_.setMultiLine(true, true);
    // With bit 0 set, Return adds no line but reaches textEditorReturnKeyPressed, which clicks OK.
    editor_.setReturnKeyStartsNewLine((flags & 1) == 0);
    editor_.setScrollbarsShown(true);
    editor_.setFont(juce::Font(zov::toolkit::systemFontName(), 13.0f, juce::Font::plain));
    editor_.setText(text, false);
    editor_.addListener(this);
    addAndMakeVisible(editor_);
    ok_.setButtonText(translated("OK"));
    cancel_.setButtonText(translated("Cancel"));
    for (juce::TextButton *b : {&ok_, &cancel_}) {
        b->addListener(this);
        addAndMakeVisible(b);
    }
    title_.setText(title, juce::dontSendNotification);
    title_.setColour(juce::Label::textColourId,
                     zov::toolkit::interfaceColour("toolbar_enabled_off", juce::Colours::darkgrey));
    addAndMakeVisible(title_);
}

void ModalEditorComponent::paint(juce::Graphics &g) { g.fillAll(background()); }

void ModalEditorComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    title_.setBounds(21, 17, title_.getFont().getStringWidth(title_.getText()) + 7, 18);
    // At 418 by 260 the editor is 375 by 169 and ends at y 213, above the button row at 224.
    editor_.setBounds(21, 44, w - 43, h - 91);
    cancel_.setBounds(w - 133, h - 36, 51, 18);
    ok_.setBounds(w - 74, h - 36, 51, 18);
}

void ModalEditorComponent::mouseDown(const juce::MouseEvent &) { dragStart_ = window_.getPosition(); }

void ModalEditorComponent::mouseDrag(const juce::MouseEvent &e)
{
    // The offset counts from the mouse press, so it is added to the position saved there; adding
    // it to the current position would count earlier steps again.
    window_.setTopLeftPosition(dragStart_ + e.getOffsetFromDragStart());
}

void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor &) { ok_.triggerClick(); }

void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { cancel_.triggerClick(); }

void ModalEditorComponent::buttonClicked(juce::Button *button)
{
    // Buttons are told apart by their shown text, so these keys must match those given to
    // setButtonText in the constructor.
    if (button->getButtonText() == translated("OK"))
        window_.exitModalState(1);
    else if (button->getButtonText() == translated("Cancel"))
        window_.exitModalState(0);
}

ModalEditorWindow::ModalEditorWindow(juce::Component &boxComponent, const juce::String &text,
                                     const juce::String &title, long flags)
    : juce::ResizableWindow({}, juce::Colours::white, true), juce::ComponentMovementWatcher(&boxComponent),
      box_(boxComponent)
{
    setWantsKeyboardFocus(false);
    setResizable(true, true);
    content_ = std::make_unique<ModalEditorComponent>(*this, text, title, flags);
    // content_ keeps ownership; the base class only shows the component and must not delete it.
    setContentNonOwned(content_.get(), false);
    const juce::Point<int> corner = box_.getScreenPosition();
    setBounds(boxEditorBounds(corner, workAreaAt(corner)));
    setBackgroundColour(background());
}

// Members are destroyed before base classes, so the base lets go of the content while it still
// exists.
ModalEditorWindow::~ModalEditorWindow() { clearContentComponent(); }

void ModalEditorWindow::paint(juce::Graphics &g) { g.fillAll(background()); }

void ModalEditorWindow::componentMovedOrResized(bool moved, bool)
{
    if (!moved)
        return;
    setTopLeftPosition(box_.getScreenPosition() + juce::Point<int>(kOffset, kOffset));
    // Raises the window without taking the keyboard focus.
    toFront(false);
}

} // namespace zov::panels

extern "C" {

long jdialog_boxeditorwindow(t_object *box, t_object *view, const char *title, const char *text, long flags,
                             char **out)
{
    if (!box || !zov::panels::dialogMayShow("jdialog_boxeditorwindow"))
        return -1;
    if (!view)
        if (t_object *patcher = object_attr_getobj(box, gensym("patcher")))
            view = object_attr_getobj(patcher, gensym("firstview"));
    if (!view)
        return -1;
    // Both start null, so a view method that fills in nothing ends in the -1 below.
    juce::Component *canvas = nullptr, *component = nullptr;
    object_method(view, gensym("patchercomponent"), &canvas);
    if (canvas)
        object_method(view, gensym("boxcomponent"), box, &component);
    if (!component)
        return -1;
    zov::panels::ModalEditorWindow window(*component, juce::String::fromUTF8(text ? text : ""),
                                          juce::String::fromUTF8(title ? title : ""), flags & 1);
    window.setVisible(true);
    // On Cancel *out is left untouched.
    if (window.runModalLoop() == 0)
        return -1;
    if (out) {
        juce::String edited;
        window.getEditorText(edited);
        const size_t bytes = edited.getNumBytesAsUTF8();
        // The extra zeroed byte is the terminator, since the copy below leaves it alone: "é" takes
        // 2 bytes in a block of 3.
        char *copy = sysmem_newptrclear(static_cast<t_ptr_uint>(bytes + 1));
        if (!copy)
            return -1;
        std::memcpy(copy, edited.toRawUTF8(), bytes);
        *out = copy;
    }
    return 0;
}

} // extern "C"
