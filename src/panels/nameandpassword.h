/* The name-and-password dialog of loadable code (reached through the symbols "name+password"
   and "name+password+remember"): two fields, a "Remember Me" toggle when asked, "Cancel" and
   "Connect". The password lives only in the dialog and the caller's buffer: the copies made on
   the way are zeroed before they are freed and nothing is posted. Names and passwords are cut
   to 511 bytes on a character boundary. Main thread. */
#ifndef ZOV_PANELS_NAMEANDPASSWORD_H
#define ZOV_PANELS_NAMEANDPASSWORD_H

#include <cstddef>

#include <juce_gui_basics/juce_gui_basics.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers of at least 512 bytes (in: the initial text, out: the entered text); remember (in
   and out) or null, which hides the toggle. 1 on "Connect" with both written, else 0 with
   nothing changed. */
long jdialog_getnameandpasswordandremember(char *name, char *password, char *remember);
long jdialog_getnameandpassword(char *name, char *password);

#ifdef __cplusplus
}
#endif

namespace zov::panels {

/* The room of a name or password buffer: 511 bytes of text and the terminator. */
constexpr size_t kCredentialBytes = 512;

/* Copies the UTF-8 text into the buffer of kCredentialBytes, cut to 511 bytes before a
   character that would not fit whole, always terminated. */
void copyCredential(char *buffer, const char *text, size_t length);

/* Binds "name+password" and "name+password+remember" to the two dialogs (at start-up). */
void bindNameAndPasswordSymbols();

/* Zeroes the text's own bytes (a string of the toolkit no one else holds). */
void wipe(juce::String &text);

class NameAndPasswordContentComponent : public juce::Component,
                                        public juce::Button::Listener,
                                        public juce::TextEditor::Listener {
public:
    /* The results are buffers of kCredentialBytes and a flag; they follow the editors while
       the dialog runs. */
    NameAndPasswordContentComponent(const juce::String &title, const char *initialName, const char *initialPassword,
                                    const juce::String &rememberText, bool remember, char *nameResult,
                                    char *passwordResult, char *rememberResult);
    ~NameAndPasswordContentComponent() override;

    void resized() override;
    void buttonClicked(juce::Button *button) override;
    void textEditorTextChanged(juce::TextEditor &editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override {}

    juce::TextEditor &nameEditor() { return nameEditor_; }
    juce::TextEditor &passwordEditor() { return passwordEditor_; }
    juce::ToggleButton &rememberToggle() { return remember_; }
    juce::TextButton &connectButton() { return connect_; }
    juce::TextButton &cancelButton() { return cancel_; }

private:
    void finish(int result);

    juce::Label title_, nameLabel_, passwordLabel_;
    juce::TextEditor nameEditor_, passwordEditor_;
    juce::ToggleButton remember_;
    juce::TextButton cancel_, connect_;
    char *nameResult_;
    char *passwordResult_;
    char *rememberResult_;
};

} // namespace zov::panels

#endif
