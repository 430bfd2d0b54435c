/* The page components (cefcomponent.h). */
#include "web/engine/cefcomponent.h"

namespace zov::web {
// Toolkit input is turned into engine events here, and the page's image is drawn back. Mouse,
// wheel, focus and size go through the browser host, while keys go straight to the target because
// the key code needs to know whether the press was sent. Buttons and keys reported as down are
// remembered, so that each gets its release later. The modifier flags are summed as bits: shift
// with the left button gives 2 + 16 = 18, or just 2 when buttons are left out.
int engineModifiers(const juce::ModifierKeys &mods, bool withButtons)
{
    int flags = 0;
    if (mods.isShiftDown())
        flags |= 2;
    if (mods.isCtrlDown())
        flags |= 4;
    if (mods.isAltDown())
        flags |= 8;
    if (withButtons) {
        if (mods.isLeftButtonDown())
            flags |= 16;
        if (mods.isMiddleButtonDown())
            flags |= 32;
        if (mods.isRightButtonDown())
            flags |= 64;
    }
    return flags;
}

// host_ is built from the members, since the parameters have been moved from by then. This relies
// on target_ and renderer_ being declared before host_.
CefComponentOffscreen::CefComponentOffscreen(std::shared_ptr<WebInputTarget> target,
                                             std::shared_ptr<CefJuceImageRenderer> renderer)
    : target_(std::move(target)), renderer_(std::move(renderer)), host_(target_, renderer_)
{
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setOpaque(false);
    if (renderer_)
        renderer_->addListener(this);
}

CefComponentOffscreen::~CefComponentOffscreen()
{
    // The renderer is shared and can outlive this component, so the listener must be taken off
    // before the component is gone.
    if (renderer_)
        renderer_->removeListener(this);
}

void CefComponentOffscreen::mouseMove(const juce::MouseEvent &e)
{
    host_.SendMouseMoveEvent({e.x, e.y, static_cast<uint32_t>(engineModifiers(e.mods))}, false);
}
void CefComponentOffscreen::mouseEnter(const juce::MouseEvent &e) { mouseMove(e); }
void CefComponentOffscreen::mouseDrag(const juce::MouseEvent &e) { mouseMove(e); }
void CefComponentOffscreen::mouseExit(const juce::MouseEvent &e)
{
    // The leave flag is what counts; the position is just filled with zeros.
    host_.SendMouseMoveEvent({0, 0, static_cast<uint32_t>(engineModifiers(e.mods))}, true);
}

void CefComponentOffscreen::mouseDown(const juce::MouseEvent &e)
{
    const CefMouseEvent event{e.x, e.y, static_cast<uint32_t>(engineModifiers(e.mods))};
    const bool named[] = {e.mods.isLeftButtonDown(), e.mods.isMiddleButtonDown(), e.mods.isRightButtonDown()};
    bool *down[] = {&leftDown_, &middleDown_, &rightDown_};
    // The event names all buttons held, not just the new one. With left already down, pressing
    // right names both, and the check against the recorded state sends only right. The index
    // doubles as the engine's button number, so both arrays must keep the order left, middle,
    // right.
    for (int b = 0; b < 3; ++b)
        if (named[b] && !*down[b]) {
            *down[b] = true;
            host_.SendMouseClickEvent(event, static_cast<cef_mouse_button_type_t>(b), false, e.getNumberOfClicks());
        }
}

void CefComponentOffscreen::mouseUp(const juce::MouseEvent &e)
{
    const CefMouseEvent event{e.x, e.y, static_cast<uint32_t>(engineModifiers(e.mods, false))};
    bool *down[] = {&leftDown_, &middleDown_, &rightDown_};
    // Releases follow the recorded state and not the event: each button recorded as down is
    // released, and one never reported as pressed sends nothing.
    for (int b = 0; b < 3; ++b)
        if (*down[b]) {
            *down[b] = false;
            host_.SendMouseClickEvent(event, static_cast<cef_mouse_button_type_t>(b), true, e.getNumberOfClicks());
        }
}

void CefComponentOffscreen::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    // The cast cuts toward zero: a delta of 0.25 becomes 2, and one below 0.1 becomes 0.
    host_.SendMouseWheelEvent({e.x, e.y, static_cast<uint32_t>(engineModifiers(e.mods))},
                              static_cast<int>(wheel.deltaX * 10.0f), static_cast<int>(wheel.deltaY * 10.0f));
}

void CefComponentOffscreen::paint(juce::Graphics &g)
{
    if (renderer_ && renderer_->image().isValid())
        g.drawImageAt(renderer_->image(), 0, 0);
}

CefRefPtr<CefListValue> CefComponentOffscreen::keyEventFor(int kind, const juce::KeyPress &key)
{
    auto args = CefListValue::Create();
    args->SetInt(0, kind);
    // Only keys in the table get a keysym. A plain letter sends 0 here and is carried by its text.
    args->SetInt(1, webKeysymFor(key.getKeyCode()));
    const juce::juce_wchar c = key.getTextCharacter();
    args->SetString(2, c >= 0x20 && c != 0x7f ? juce::String::charToString(c).toStdString() : std::string());
    args->SetInt(3, engineModifiers(key.getModifiers(), false));
    return args;
}

bool CefComponentOffscreen::keyPressed(const juce::KeyPress &key)
{
    // The menus and their shortcuts keep command keys (control here), as Ctrl+C.
    if (key.getModifiers().isCommandDown())
        return false;
    // The key counts as handled even though there is nowhere to send it, and it is not recorded.
    if (!target_)
        return true;
    // A recorded key that is no longer down had its release missed, so the release is sent before
    // the new press. Walking backwards keeps the remaining indices right after a removal.
    for (int i = pressedKeys_.size(); --i >= 0;)
        if (pressedKeys_.getReference(i).getKeyCode() == key.getKeyCode()) {
            if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()))
                return true; // the key's own repeat
            target_->sendInput(HostMessage::key, keyEventFor(1, key));
            pressedKeys_.remove(i);
        }
    // If the press was not sent, neither the character nor a record follows, so no release will be
    // sent for it later.
    if (!target_->sendInput(HostMessage::key, keyEventFor(0, key)))
        return true;
    target_->sendInput(HostMessage::key, keyEventFor(2, key));
    pressedKeys_.add(key);
    return true;
}

// The argument does not say which key changed, so every recorded key is checked against the
// keyboard. A key found up is forgotten even without a target. The answer is false so that others
// can still act on the change.
bool CefComponentOffscreen::keyStateChanged(bool)
{
    for (int i = pressedKeys_.size(); --i >= 0;) {
        // This is a copy, as the element itself is removed below.
        const juce::KeyPress key = pressedKeys_.getReference(i);
        if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()))
            continue;
        if (target_)
            target_->sendInput(HostMessage::key, keyEventFor(1, key));
        pressedKeys_.remove(i);
    }
    return false;
}

void CefComponentOffscreen::focusGained(FocusChangeType) { host_.SendFocusEvent(true); }

void CefComponentOffscreen::focusLost(FocusChangeType) { host_.SendFocusEvent(false); }

void CefComponentOffscreen::resized() { host_.resize(getWidth(), getHeight()); }

void CefComponentOffscreen::fileDragEnter(const juce::StringArray &files, int, int)
{
    // The files are passed on as the drag enters; the drop handler does nothing.
    if (target_)
        target_->filesDragged(files);
}

void CefComponentOffscreen::painted(CefJuceImageRenderer &renderer, const juce::RectangleList<int> &changed)
{
    if (!renderer.image().isValid()) {
        repaint(); // the page is gone: the box's panel shows through
        return;
    }
    // The image is drawn unscaled at the origin, so page rectangles serve as component rectangles.
    for (const auto &r : changed)
        repaint(r);
}

void CefComponentOffscreen::cursorChanged(CefJuceImageRenderer &, const juce::MouseCursor &cursor)
{
    setMouseCursor(cursor);
}

CefComponent::CefComponent(std::shared_ptr<WebInputTarget> target, std::shared_ptr<CefJuceImageRenderer> renderer)
    : page_(std::move(target), std::move(renderer))
{
    addAndMakeVisible(page_);
}

} // namespace zov::web
