/* The page components (cefcomponent.h). */
#include "web/engine/cefcomponent.h"

namespace zov::web {
namespace {

/* The toolkit's key codes of keys without text, as X keysyms for the web host. */
int webKeysymFor(int keyCode)
{
    struct Pair {
        int juce;
        int keysym;
    };
    static const Pair pairs[] = {
        {juce::KeyPress::returnKey, 0xff0d},   {juce::KeyPress::backspaceKey, 0xff08},
        {juce::KeyPress::tabKey, 0xff09},      {juce::KeyPress::escapeKey, 0xff1b},
        {juce::KeyPress::deleteKey, 0xffff},   {juce::KeyPress::leftKey, 0xff51},
        {juce::KeyPress::upKey, 0xff52},       {juce::KeyPress::rightKey, 0xff53},
        {juce::KeyPress::downKey, 0xff54},     {juce::KeyPress::homeKey, 0xff50},
        {juce::KeyPress::endKey, 0xff57},      {juce::KeyPress::pageUpKey, 0xff55},
        {juce::KeyPress::pageDownKey, 0xff56}, {juce::KeyPress::spaceKey, 0x20},
    };
    for (const Pair &p : pairs)
        if (p.juce == keyCode)
            return p.keysym;
    return 0;
}

} // namespace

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

CefComponentOffscreen::CefComponentOffscreen(std::shared_ptr<WebInputTarget> target,
                                             std::shared_ptr<CefJuceImageRenderer> renderer)
    : target_(std::move(target)), renderer_(std::move(renderer))
{
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setOpaque(false);
    if (renderer_)
        renderer_->addListener(this);
}

CefComponentOffscreen::~CefComponentOffscreen()
{
    if (renderer_)
        renderer_->removeListener(this);
}

void CefComponentOffscreen::sendMove(int x, int y, int modifiers, bool leaving)
{
    if (!target_)
        return;
    auto args = CefListValue::Create();
    args->SetInt(0, leaving ? 3 : 0);
    args->SetInt(1, x);
    args->SetInt(2, y);
    args->SetInt(3, 1);
    args->SetInt(4, 0);
    args->SetInt(5, modifiers);
    target_->sendInput(HostMessage::mouse, args);
}

void CefComponentOffscreen::sendClick(int button, bool up, int clicks, int x, int y, int modifiers)
{
    if (!target_)
        return;
    auto args = CefListValue::Create();
    args->SetInt(0, up ? 2 : 1);
    args->SetInt(1, x);
    args->SetInt(2, y);
    args->SetInt(3, button + 1);
    args->SetInt(4, clicks);
    args->SetInt(5, modifiers);
    target_->sendInput(HostMessage::mouse, args);
}

void CefComponentOffscreen::mouseMove(const juce::MouseEvent &e)
{
    sendMove(e.x, e.y, engineModifiers(e.mods), false);
}
void CefComponentOffscreen::mouseEnter(const juce::MouseEvent &e) { mouseMove(e); }
void CefComponentOffscreen::mouseDrag(const juce::MouseEvent &e) { mouseMove(e); }
void CefComponentOffscreen::mouseExit(const juce::MouseEvent &e) { sendMove(0, 0, engineModifiers(e.mods), true); }

void CefComponentOffscreen::mouseDown(const juce::MouseEvent &e)
{
    const int modifiers = engineModifiers(e.mods);
    const bool named[] = {e.mods.isLeftButtonDown(), e.mods.isMiddleButtonDown(), e.mods.isRightButtonDown()};
    bool *down[] = {&leftDown_, &middleDown_, &rightDown_};
    for (int b = 0; b < 3; ++b)
        if (named[b] && !*down[b]) {
            *down[b] = true;
            sendClick(b, false, e.getNumberOfClicks(), e.x, e.y, modifiers);
        }
}

void CefComponentOffscreen::mouseUp(const juce::MouseEvent &e)
{
    const int modifiers = engineModifiers(e.mods, false);
    bool *down[] = {&leftDown_, &middleDown_, &rightDown_};
    for (int b = 0; b < 3; ++b)
        if (*down[b]) {
            *down[b] = false;
            sendClick(b, true, e.getNumberOfClicks(), e.x, e.y, modifiers);
        }
}

void CefComponentOffscreen::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    if (!target_)
        return;
    auto args = CefListValue::Create();
    args->SetInt(0, e.x);
    args->SetInt(1, e.y);
    args->SetInt(2, static_cast<int>(wheel.deltaX * 10.0f));
    args->SetInt(3, static_cast<int>(wheel.deltaY * 10.0f));
    args->SetInt(4, engineModifiers(e.mods));
    target_->sendInput(HostMessage::wheel, args);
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
    if (!target_)
        return true;
    for (int i = pressedKeys_.size(); --i >= 0;)
        if (pressedKeys_.getReference(i).getKeyCode() == key.getKeyCode()) {
            if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()))
                return true; // the key's own repeat
            target_->sendInput(HostMessage::key, keyEventFor(1, key));
            pressedKeys_.remove(i);
        }
    if (!target_->sendInput(HostMessage::key, keyEventFor(0, key)))
        return true;
    target_->sendInput(HostMessage::key, keyEventFor(2, key));
    pressedKeys_.add(key);
    return true;
}

bool CefComponentOffscreen::keyStateChanged(bool)
{
    for (int i = pressedKeys_.size(); --i >= 0;) {
        const juce::KeyPress key = pressedKeys_.getReference(i);
        if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()))
            continue;
        if (target_)
            target_->sendInput(HostMessage::key, keyEventFor(1, key));
        pressedKeys_.remove(i);
    }
    return false;
}

void CefComponentOffscreen::focusGained(FocusChangeType)
{
    if (!target_)
        return;
    auto args = CefListValue::Create();
    args->SetBool(0, true);
    target_->sendInput(HostMessage::focus, args);
}

void CefComponentOffscreen::focusLost(FocusChangeType)
{
    if (!target_)
        return;
    auto args = CefListValue::Create();
    args->SetBool(0, false);
    target_->sendInput(HostMessage::focus, args);
}

void CefComponentOffscreen::resized()
{
    if (!target_ || getWidth() <= 0 || getHeight() <= 0)
        return;
    auto args = CefListValue::Create();
    args->SetInt(0, getWidth());
    args->SetInt(1, getHeight());
    target_->sendInput(HostMessage::resize, args);
}

void CefComponentOffscreen::fileDragEnter(const juce::StringArray &files, int, int)
{
    if (target_)
        target_->filesDragged(files);
}

void CefComponentOffscreen::painted(CefJuceImageRenderer &renderer, const juce::RectangleList<int> &changed)
{
    if (!renderer.image().isValid()) {
        repaint(); // the page is gone: the box's panel shows through
        return;
    }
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
