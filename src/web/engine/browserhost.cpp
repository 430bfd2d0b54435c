/* Input to a page (browserhost.h). */
#include "web/engine/browserhost.h"

namespace zov::web {

// Each input call packs its event into a list of positional slots and passes it through send to
// the page's target, so the slot numbers and small action codes are the message format and must
// not be reordered. The list is built anew for each event, and the object keeps no input state
// between calls. Key codes are translated by a table scan, where 0 means that the key is not in
// the table.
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

bool CefBrowserHost::send(HostMessage kind, CefRefPtr<CefListValue> args)
{
    // The result is false without a target or when the target sends nothing. The event methods
    // ignore it, so such an event is dropped and not kept for later.
    return target_ && target_->sendInput(kind, std::move(args));
}

void CefBrowserHost::WasResized()
{
    juce::Rectangle<int> view;
    if (handler_ && handler_->GetViewRect(view))
        resize(view.getWidth(), view.getHeight());
}

void CefBrowserHost::resize(int width, int height)
{
    // An empty view is not reported: resize(0, 600) sends nothing.
    if (width <= 0 || height <= 0)
        return;
    auto args = CefListValue::Create();
    args->SetInt(0, width);
    args->SetInt(1, height);
    send(HostMessage::resize, args);
}

void CefBrowserHost::SendFocusEvent(bool setFocus)
{
    auto args = CefListValue::Create();
    args->SetBool(0, setFocus);
    send(HostMessage::focus, args);
}

void CefBrowserHost::SendKeyEvent(const CefKeyEvent &event)
{
    auto args = CefListValue::Create();
    // Both key-down types become 0, release becomes 1 and character becomes 2.
    args->SetInt(0, event.type == KEYEVENT_KEYUP ? 1 : event.type == KEYEVENT_CHAR ? 2 : 0);
    // A key code of printable ASCII names its own (unshifted) keysym, for a key without text.
    const int code = event.native_key_code;
    // Letters are lowered, so 'A' (65) gives 97, while '1' stays 49. Space lies outside the range
    // because the table handles it.
    const int printable = code > 0x20 && code < 0x7f ? (code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code) : 0;
    const int keysym = webKeysymFor(code);
    args->SetInt(1, keysym ? keysym : printable);
    const char16_t c = event.character;
    // A lone surrogate half names no character: the key value alone goes.
    const bool text = c >= 0x20 && c != 0x7f && (c < 0xd800 || c > 0xdfff);
    // The slot is filled even without text, so the layout stays fixed. Return (0x0d) sends an
    // empty string and is known by its keysym alone.
    args->SetString(2, text ? juce::String::charToString(static_cast<juce::juce_wchar>(c)).toStdString() : std::string());
    // The list has only signed 32-bit integers; the cast keeps the flag bits.
    args->SetInt(3, static_cast<int32_t>(event.modifiers));
    send(HostMessage::key, args);
}

void CefBrowserHost::SendMouseClickEvent(const CefMouseEvent &event, cef_mouse_button_type_t button, bool mouseUp,
                                         int clickCount)
{
    auto args = CefListValue::Create();
    // Slot 0 of a mouse message is the action: 0 move, 1 press, 2 release, 3 leave.
    args->SetInt(0, mouseUp ? 2 : 1);
    args->SetInt(1, event.x);
    args->SetInt(2, event.y);
    // The enum starts at 0 but the message counts from 1: left 1, middle 2, right 3.
    args->SetInt(3, static_cast<int>(button) + 1);
    args->SetInt(4, clickCount);
    args->SetInt(5, static_cast<int32_t>(event.modifiers));
    send(HostMessage::mouse, args);
}

void CefBrowserHost::SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave)
{
    auto args = CefListValue::Create();
    args->SetInt(0, mouseLeave ? 3 : 0);
    args->SetInt(1, event.x);
    args->SetInt(2, event.y);
    // A move fills the button and click count slots too, so that it has the same six slots as a
    // click; the action in slot 0 tells them apart.
    args->SetInt(3, 1);
    args->SetInt(4, 0);
    args->SetInt(5, static_cast<int32_t>(event.modifiers));
    send(HostMessage::mouse, args);
}

void CefBrowserHost::SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY)
{
    auto args = CefListValue::Create();
    // Wheel messages have no action slot, so the position starts at 0 and not at 1 as in mouse
    // messages.
    args->SetInt(0, event.x);
    args->SetInt(1, event.y);
    args->SetInt(2, deltaX);
    args->SetInt(3, deltaY);
    args->SetInt(4, static_cast<int32_t>(event.modifiers));
    send(HostMessage::wheel, args);
}

} // namespace zov::web
