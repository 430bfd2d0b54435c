/* The dialog's results are fixed buffers of its own, so that no copy of the password is left
   behind by a growing string; they and every toolkit string read from the editors are zeroed
   before they go, and the password editor is emptied before it is deleted. What the toolkit's
   editor keeps inside itself while it lives is beyond reach. */
#include "panels/nameandpassword.h"

#include <cstring>

#include "panels/filedialogpanels.h"
#include "kernel/symbols.h"
#include "panels/nativedialogwindow.h"

namespace zov::panels {

namespace {

/* The length of a caller's buffer's text, never reading past its 512 bytes. */
size_t boundedLength(const char *text) { return text ? strnlen(text, kCredentialBytes) : 0; }

// The result must have room for kCredentialBytes. The string read from the editor is zeroed as
// soon as its bytes are copied.
void copyEditorText(juce::TextEditor &editor, char *result)
{
    juce::String text = editor.getText();
    copyCredential(result, text.toRawUTF8(), text.getNumBytesAsUTF8());
    wipe(text);
}

} // namespace

// A null buffer is ignored; a null text counts as empty and clears the buffer.
void copyCredential(char *buffer, const char *text, size_t length)
{
    if (!buffer)
        return;
    size_t n = text ? length : 0;
    if (n > kCredentialBytes - 1) {
        // If text[511] is a continuation byte, the cut would split a character. With a two-byte
        // character at 510 and 511, n goes from 511 to 510 and the whole character is dropped.
        n = kCredentialBytes - 1;
        // Back to the start of the character that would be cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(buffer, text, n);
    // Since n is at most 511, this writes at least the terminator. It also clears what a longer
    // earlier text left behind: after shortening ten bytes to four, nothing of the other six
    // remains.
    std::memset(buffer + n, 0, kCredentialBytes - n);
}

void wipe(juce::String &text)
{
    if (text.isEmpty())
        return;
    // A string made for this read alone: its bytes are no one else's.
    auto *bytes = const_cast<char *>(text.toRawUTF8());
    // toRawUTF8 points at the string's own storage, so the zeros replace the text itself and not a
    // copy.
    std::memset(bytes, 0, std::strlen(bytes));
    text = juce::String();
}

// Only the result pointers are kept, so the buffers must outlive the component. The initial texts
// are copied and may go after the constructor.
NameAndPasswordContentComponent::NameAndPasswordContentComponent(const juce::String &title, const char *initialName,
                                                                 const char *initialPassword,
                                                                 const juce::String &rememberText, bool remember,
                                                                 char *nameResult, char *passwordResult,
                                                                 char *rememberResult)
    : nameResult_(nameResult), passwordResult_(passwordResult), rememberResult_(rememberResult)
{
    title_.setText(title, juce::dontSendNotification);
    title_.setFont(juce::Font(17.0f, juce::Font::bold));
    nameLabel_.setText("Name:", juce::dontSendNotification);
    passwordLabel_.setText("Password:", juce::dontSendNotification);
    // textEditorTextChanged tells the two editors apart by this name; changing it here alone would
    // send the password to the name buffer.
    passwordEditor_.setName("password");
    passwordEditor_.setPasswordCharacter(juce::juce_wchar(0x2022));
    for (juce::Component *c : {static_cast<juce::Component *>(&title_), static_cast<juce::Component *>(&nameLabel_),
                               static_cast<juce::Component *>(&passwordLabel_)})
        addAndMakeVisible(c);
    for (juce::TextEditor *e : {&nameEditor_, &passwordEditor_}) {
        e->addListener(this);
        addAndMakeVisible(e);
    }
    // The change notices of the initial texts copy them into the results too.
    nameEditor_.setText(juce::String::fromUTF8(initialName, int(boundedLength(initialName))), false);
    {
        // Held in a variable of its own so that it can be zeroed once the editor has the text.
        juce::String initial = juce::String::fromUTF8(initialPassword, int(boundedLength(initialPassword)));
        passwordEditor_.setText(initial, false);
        wipe(initial);
    }
    // The setText calls above pass false and so send no change message; these copies are what put
    // the initial texts into the results. Without them, "Connect" with untouched fields would
    // return empty texts.
    copyEditorText(nameEditor_, nameResult_);
    copyEditorText(passwordEditor_, passwordResult_);
    remember_.setButtonText(rememberText);
    remember_.setToggleState(remember, juce::dontSendNotification);
    remember_.addListener(this);
    // Added without being shown; the next line shows it only if there is a text for it.
    addChildComponent(remember_);
    remember_.setVisible(rememberText.isNotEmpty());
    cancel_.setButtonText("Cancel");
    connect_.setButtonText("Connect");
    for (juce::TextButton *b : {&cancel_, &connect_}) {
        b->addListener(this);
        addAndMakeVisible(b);
    }
}

NameAndPasswordContentComponent::~NameAndPasswordContentComponent()
{
    for (juce::TextEditor *e : {&nameEditor_, &passwordEditor_})
        e->removeListener(this);
    // The listeners are gone and no message is sent, so emptying the editor leaves the password
    // result intact. The caller relies on this, as it reads the result after deleting the
    // component.
    passwordEditor_.setText({}, false);
}

// Fixed positions, laid out for the 430 by 220 size the dialog function sets.
void NameAndPasswordContentComponent::resized()
{
    const int w = getWidth();
    title_.setBounds(50, 24, w - 100, 46);
    auto placeLabel = [](juce::Label &label, int y) {
        const int width = label.getFont().getStringWidth(label.getText()) + 5;
        // Labels end at x 175, 5 before the editors. A text 40 wide gets width 45 and starts at
        // 130.
        label.setBounds(175 - width, y, width, 25);
    };
    placeLabel(nameLabel_, 75);
    placeLabel(passwordLabel_, 105);
    nameEditor_.setBounds(180, 75, 230, 25);
    passwordEditor_.setBounds(180, 105, 230, 25);
    remember_.setBounds(108, 140, 300, 18);
    cancel_.setBounds(237, 180, 79, 23);
    connect_.setBounds(330, 180, 79, 23);
}

// Ends the modal loop with this result, 1 to accept and 0 to cancel. Outside a dialog window it
// does nothing.
void NameAndPasswordContentComponent::finish(int result)
{
    if (auto *window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

void NameAndPasswordContentComponent::buttonClicked(juce::Button *button)
{
    if (button == &remember_) {
        // Written at the click, but only to the dialog's own flag; the caller's flag changes only
        // if the dialog is accepted.
        if (rememberResult_)
            *rememberResult_ = remember_.getToggleState() ? 1 : 0;
    } else if (button == &connect_) {
        finish(1);
    } else if (button == &cancel_) {
        finish(0);
    }
}

// Runs at a change in either editor, so the results are up to date whenever the dialog ends and
// need no collecting in finish.
void NameAndPasswordContentComponent::textEditorTextChanged(juce::TextEditor &editor)
{
    copyEditorText(editor, editor.getName() == "password" ? passwordResult_ : nameResult_);
}

// Return in either field does the same as "Connect".
void NameAndPasswordContentComponent::textEditorReturnKeyPressed(juce::TextEditor &) { finish(1); }

// Escape does the same as "Cancel". The window itself is opened with escapeCloses off, so the key
// is handled here.
void NameAndPasswordContentComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { finish(0); }

} // namespace zov::panels

extern "C" {

long jdialog_getnameandpasswordandremember(char *name, char *password, char *remember)
{
    using namespace zov::panels;
    // Never suppressed for testing; a process without a display shows nothing.
    if (!name || !password || panelsHeadless() || !juce::MessageManager::existsAndIsCurrentThread())
        return 0;
    // The dialog works on these local buffers, so that cancelling leaves the caller's texts as
    // they were even after edits.
    char nameResult[kCredentialBytes] = {};
    char passwordResult[kCredentialBytes] = {};
    char rememberResult = remember ? *remember : 0;
    long answer = 0;
    {
        // A null remember becomes an empty label, which hides the toggle; the component still gets
        // a valid local flag to write to.
        auto content = std::make_unique<NameAndPasswordContentComponent>(
            "enter name and password", name, password, remember ? "Remember Me" : "", remember && *remember,
            nameResult, passwordResult, &rememberResult);
        // The size must be set before showing, since the window fits itself to its content.
        content->setSize(430, 220);
        const int result = NativeDialogWindow::showModalDialog({}, content.get(), nullptr, juce::Colours::white,
                                                               false, false, false);
        // Deleted before the results are used, which empties the password editor; the buffers
        // belong to this function and keep their text.
        content.reset();
        if (result != 0) {
            // The results are always terminated within 512 bytes, so strlen is bounded and nothing
            // is cut a second time.
            copyCredential(name, nameResult, std::strlen(nameResult));
            copyCredential(password, passwordResult, std::strlen(passwordResult));
            if (remember)
                *remember = rememberResult;
            answer = 1;
        }
    }
    std::memset(passwordResult, 0, sizeof passwordResult);
    std::memset(nameResult, 0, sizeof nameResult);
    return answer;
}

long jdialog_getnameandpassword(char *name, char *password)
{
    return jdialog_getnameandpasswordandremember(name, password, nullptr);
}

} // extern "C"

namespace zov::panels {

// The symbols carry untyped pointers, so code that calls through them must use the matching
// signature: two arguments for the first name, three for the second.
void bindNameAndPasswordSymbols()
{
    gensym("name+password")->s_thing = reinterpret_cast<void *>(&jdialog_getnameandpassword);
    gensym("name+password+remember")->s_thing = reinterpret_cast<void *>(&jdialog_getnameandpasswordandremember);
}

} // namespace zov::panels
