/* The toolkit text editor a box's text field shows while its text is edited. Keys reach the
   box's "keyfilter" first; Return and Tab finish the edit unless the field wants them (Shift
   inverts Return outside object boxes). Every change is reported to the field at once, not
   through the toolkit's posted notice: a Return typed right after a letter must find the
   letter entered. Cut and paste of the text are reported as such at once too (the toolkit's
   posted cut and paste notices would find an edit a Return already ended), and the text typing
   inserted (the toolkit's record: empty after a paste or a deletion) is kept for the change's
   notice. Undo and redo keys are not the editor's: they go on to the window (the patcher's
   history). */
#ifndef ZOV_VIEW_TEXTFIELDEDITOR_H
#define ZOV_VIEW_TEXTFIELDEDITOR_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::view {

class BoxComponent;
class TextfieldComponent;

class TextfieldTextEditor : public juce::TextEditor {
public:
    /* At most this many characters of one insertion are kept. */
    static constexpr int kInsertedMax = 15;

    TextfieldTextEditor(BoxComponent *owner, TextfieldComponent *field);

    void mouseDown(const juce::MouseEvent &e) override;
    bool keyPressed(const juce::KeyPress &key) override;
    /* A space is about to be typed: the completion window may accept its inline name first
       (the space is typed all the same). */
    bool spaceInserted() override;

    /* The text the last typing inserted (at most kInsertedMax characters), until taken. */
    juce::String takeTextInserted();

private:
    /* Cut or paste keys: the notice the change made by such a key gives. */
    enum class Command { none, cut, paste };
    static Command commandOf(const juce::KeyPress &key);
    /* Undo and redo keys, which the editor leaves to its window. */
    static bool isHistoryKey(const juce::KeyPress &key);
    bool handleKey(const juce::KeyPress &pressed);
    void finish(const juce::KeyPress &k, const juce::KeyPress &pressed);

    BoxComponent *const owner;
    TextfieldComponent *const field;
};

} // namespace zov::view

#endif
