/*
 * Completes what is typed into a text editor: a floating window lists candidates, and the best or
 * chosen one is written back. An editor change reaches tryToComplete, which asks the completion
 * object what the caret is in and keeps the answer in tokenMode; that picks either the ranked name
 * queries or the argument and attribute records of one class name. The list box reads these
 * through the model methods, and a chosen row goes back through setEditorText, whose flag keeps
 * that write from being taken for typing. Section states and the content size are process-wide.
 */
#include "view/autocompletion.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "editing/completionranking.h"
#include "graphics/jgraphics.h"
#include "kernel/hashtab.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/closebutton.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/lookandfeel.h"
#include "view/viewpreferences.h"
#include "zov/classes.h"
#include "zov/memory.h"
#include "zov/translationlookup.h"

namespace zov::view {

namespace {

/* Open states of the four sections and the content size, for every list of the process: a
   section the user closed stays closed, a size the user chose is kept. */
struct CompletionProcessState {
    bool textCompletionOpen = true, descriptionsTagsOpen = true, argumentsOpen = true, attributesOpen = true;
    // Both 0 means that no size has been recorded yet; contentSize then works out a default.
    int windowHSize = 0, windowVSize = 0;
};

CompletionProcessState &completionState()
{
    static CompletionProcessState state;
    return state;
}

// The section keys are symbols: gensym gives one pointer per name, so the list can carry a key as
// a void pointer and the model methods can compare it with ==.
t_symbol *textCompletionKey() { return gensym("text_completion"); }
t_symbol *descriptionsTagsKey() { return gensym("descriptions_tags"); }
t_symbol *nameMatchesKey() { return gensym("name_matches"); }
t_symbol *argumentsKey() { return gensym("arguments"); }
t_symbol *attributesKey() { return gensym("attributes"); }

// The fallback is a by-value copy handed to the lookup as its output, so it is both the default
// and the result.
juce::Colour completionColour(const char *name, juce::Colour fallback)
{
    jcolor_getjucecolor(gensym(name), fallback);
    return fallback;
}

juce::String translated(const char *text) { return juce::String::fromUTF8(str_tr(text)); }

/* At most limit - 1 bytes of text (a fixed buffer with its terminator), ending on a character
   boundary, so that a long type or digest is cut rather than written past the buffer. */
std::string completionCutUtf8(const std::string &text, std::size_t limit)
{
    if (limit == 0)
        return {};
    // A text of exactly limit bytes is already too long, since one byte is kept for the
    // terminator.
    if (text.size() < limit)
        return text;
    // The byte at end is the first one dropped; if it is a continuation byte, its character began
    // earlier and would be split, so end steps back to that character's lead byte. With limit 4
    // and the bytes a, b, C3, A9, c, end goes from 3 to 2 and "ab" is left.
    std::size_t end = limit - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Both limits count a terminator, so at most 127 and 1023 bytes of text remain after
// completionCutUtf8.
constexpr std::size_t kTypePartBytes = 128;
constexpr std::size_t kDigestPartBytes = 1024;

// A null name counts as empty, and an empty prefix matches whatever the name is, which is how a
// bare "@" lists the attributes unfiltered.
bool beginsWithIgnoringCase(const char *name, const juce::String &prefix)
{
    return juce::String::fromUTF8(name ? name : "").startsWithIgnoreCase(prefix);
}

} // namespace

/* ---- the name answers ---- */

void AutoCompletionComponent::Query::clear()
{
    // Frees the two arrays but not the symbols they point to, and nulls the pointers so that a
    // second call does nothing.
    if (names)
        sysmem_freeptr(names);
    if (roles)
        sysmem_freeptr(roles);
    names = roles = nullptr;
    count = 0;
}

// Takes ownership of both arrays, which must come from the sysmem allocator. They are kept even
// when the count ends up 0, so that the next clear still frees them; a null name array forces the
// count to 0, whatever c says.
void AutoCompletionComponent::Query::take(t_symbol **n, t_symbol **r, long c)
{
    clear();
    names = n;
    roles = r;
    count = (n && c > 0) ? c : 0;
}

/* ---- the content pane ---- */

namespace {

// The description used when no maker is set or the maker returns null: a small label in the
// toolbar colours as they are when it is made.
class PlainDescription : public CompletionDescriptionView {
public:
    PlainDescription()
    {
        label.setJustificationType(juce::Justification::topLeft);
        label.setBorderSize(juce::BorderSize<int>(5));
        // A minimum scale of 1 stops the label from squeezing long lines horizontally.
        label.setMinimumHorizontalScale(1.0f);
        label.setFont(juce::Font(toolkit::systemFontName(), 11.0f, juce::Font::plain));
        label.setColour(juce::Label::textColourId, completionColour("toolbar_enabled_off", juce::Colours::black));
        label.setColour(juce::Label::backgroundColourId,
                        completionColour("toolbar_background_active", juce::Colours::lightgrey));
        label.setInterceptsMouseClicks(false, false);
    }
    juce::Component &component() override { return label; }
    void setText(const char *text) override
    {
        label.setText(juce::String::fromUTF8(text ? text : ""), juce::dontSendNotification);
    }
    juce::String getText() const override { return label.getText(); }

private:
    juce::Label label;
};

CompletionDescriptionMaker g_descriptionMaker = nullptr;

std::unique_ptr<CompletionDescriptionView> makeDescriptionView()
{
    // A maker may decline by returning null; the plain label then takes its place, so the pane can
    // use its view without a null test.
    if (g_descriptionMaker)
        if (std::unique_ptr<CompletionDescriptionView> made = g_descriptionMaker())
            return made;
    return std::make_unique<PlainDescription>();
}

} // namespace

// Affects panes made from now on; a pane that exists keeps the view it was built with.
void setCompletionDescriptionMaker(CompletionDescriptionMaker maker) { g_descriptionMaker = maker; }

AutoCompletionContentComp::AutoCompletionContentComp(toolkit::HierarchicalListBox *list, AutoCompletionComponent *owner,
                                                     bool shows)
    : listBox(list), owner(owner), descriptionView(makeDescriptionView()), showsDescription(shows)
{
    // Focus has to stay in the text editor, which goes on receiving the typing while the list is
    // open.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
    // The pane shows the list box but does not own it, so the pane has to go before the list does,
    // as removeListBox arranges.
    addAndMakeVisible(listBox);
    addChildComponent(descriptionView->component());
    descriptionView->component().setVisible(showsDescription);
}

AutoCompletionContentComp::~AutoCompletionContentComp() = default;

void AutoCompletionContentComp::setShowsDescription(bool shows)
{
    showsDescription = shows;
    descriptionView->component().setVisible(shows);
    // Called directly because the pane's own size has not changed, so nothing else would lay out
    // its children again.
    resized();
    repaint();
}

void AutoCompletionContentComp::paint(juce::Graphics &g)
{
    if (!showsDescription)
        return;
    g.setColour(completionColour("toolbar_background_active", juce::Colours::lightgrey));
    // Fills the bottom 60 pixels, or the whole pane when it is lower: height 200 gives y 140 and
    // height 60, height 40 gives y 0 and height 40.
    g.fillRect(0, std::max(0, getHeight() - 60), getWidth(), std::min(getHeight(), 60));
}

void AutoCompletionContentComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // With the description on, a pane 200 high gives the list 0 to 140 and the description 141 to
    // 200; the one row between them shows the strip from paint. With it off, the list gets the
    // full height and the description is parked below the pane's edge.
    listBox->setBounds(0, 0, w, showsDescription ? std::max(0, h - 60) : h);
    if (showsDescription)
        descriptionView->component().setBounds(0, h - 59, w, 59);
    else
        descriptionView->component().setBounds(0, h + 10, 10, 10);
}

void AutoCompletionContentComp::setDescriptionText(const char *text)
{
    // Text that arrives while the description is hidden is dropped, not kept for later, so callers
    // have to clear it before hiding it.
    if (!showsDescription)
        return;
    descriptionView->setText(text);
    descriptionView->component().repaint();
}

/* ---- the window ---- */

AutoCompletionComponent::AutoCompletionComponent(BoxComponent *box, juce::TextEditor *e, t_object *completion,
                                                 double margin)
    : juce::ResizableWindow({}, false),
      juce::ComponentMovementWatcher(e),
      boxComponent(box),
      editor(e),
      completionObject(completion),
      bottomMargin(margin)
{
    setOpaque(true);
    setResizeLimits(250, 150, 5000, 5000);
    textCompletionKey();
    descriptionsTagsKey();
    nameMatchesKey();
    editing::completionWinners();
    editor->addListener(this);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
    addMouseListener(this, true);
    setResizable(true, true);
    setBackgroundColour(juce::Colours::white);
    doneButton = std::make_unique<toolkit::CloseButton>(translated("Done"));
    // The call names Component because ResizableWindow's own addAndMakeVisible asserts: it expects
    // children to go in through the content component. The button belongs to the window itself and
    // so outlives each pane.
    Component::addAndMakeVisible(doneButton.get());
    doneButton->addListener(this);
    // Read once here; a later change of the preference reaches windows made after it.
    spaceBarAccepts = preferenceOn("autocompletionspace", false);
}

AutoCompletionComponent::~AutoCompletionComponent()
{
    doneButton->removeListener(this);
    doneButton.reset();
    // Drops the pane before the list and frees the name records too, so the freeNameInfo call that
    // follows finds null pointers and does nothing.
    removeListBox();
    freeNameInfo();
    // The editor is used without a test, so it must still exist when this window is destroyed.
    editor->removeListener(this);
}

juce::Point<int> AutoCompletionComponent::lastContentSize()
{
    return {completionState().windowHSize, completionState().windowVSize};
}

void AutoCompletionComponent::resetProcessState() { completionState() = {}; }

void AutoCompletionComponent::setEditorText(const juce::String &text)
{
    // Set before the write, so that a change report caused by the text or by the hook makes
    // editorTextChanged skip its rebuild once.
    ignoreTextChange = true;
    editor->setText(text, true);
    if (onTextReplaced)
        onTextReplaced();
    // A report that did not run the text step leaves nothing to skip.
    ignoreTextChange = false;
}

/* A. Rebuilding the list. */
void AutoCompletionComponent::tryToComplete(bool autofill)
{
    juce::String text = editor->getText();
    if (text.isEmpty()) {
        removeListBox();
        return;
    }
    const int oldMode = tokenMode;
    // Asks the completion object for the mode at the caret: 0 for a name, 1 for arguments, 2 for
    // attributes; any other answer counts as 0. The caret goes over as a byte offset, so in "éa" a
    // caret after the first character is sent as 2. The object may also move start to where the
    // relevant text begins.
    auto mode = [&] {
        const std::string utf8 = text.toStdString();
        const char *start = utf8.c_str();
        const auto caret = static_cast<long>(text.substring(0, editor->getCaretPosition()).getNumBytesAsUTF8());
        const auto answer = reinterpret_cast<t_atom_long>(object_method(
            completionObject, gensym("tokenmode"), const_cast<char *>(utf8.c_str()), reinterpret_cast<void *>(caret),
            &start));
        // The returned pointer is used only if it still lies within the buffer, its terminator
        // included; the text is then cut to begin there. The buffer lives just as long as this
        // call, so the text has to be copied out now.
        if (start >= utf8.c_str() && start <= utf8.c_str() + utf8.size())
            text = juce::String::fromUTF8(start);
        return answer >= 0 && answer <= 2 ? static_cast<int>(answer) : 0;
    };
    tokenMode = mode();
    if (tokenMode != oldMode) {
        // The name was replaced by one that does not begin with what was typed, so the text read
        // at the top no longer serves: the caret goes to the end and the text is read again.
        if (oldMode == 0 && pickedOtherName) {
            editor->setCaretPosition(editor->getTotalNumChars());
            text = editor->getText().trimStart();
        }
        if (listBox) {
            // The selected row number belongs to the old mode's sections. The description is
            // emptied before setShowsDescription, because a hidden pane ignores new text.
            listBox->deselectAllRows();
            setDescription("");
        }
        if (contentComp)
            contentComp->setShowsDescription(tokenMode != 0);
    }
    // Tested a second time because the mode answer can move the start to the very end of the text,
    // leaving nothing to complete.
    if (text.isEmpty()) {
        removeListBox();
        return;
    }
    if (tokenMode != 0) {
        argumentCompletion(text, oldMode);
        return;
    }
    nameCompletion(text);
    // Without autofill the list is refreshed but the editor is left alone, as after a backspace or
    // a mouse click.
    if (!autofill)
        return;
    // Has to follow nameCompletion, which fills textQuery and, through updateListBox, the list and
    // listText that this call reads.
    const int row = inlineCompletionRow();
    if (row >= 0 && listBox)
        listBox->selectRow(row, false, true);
    else
        pickedOtherName = false;
}

/* B. Name completion, and F. ranking each answer. */
void AutoCompletionComponent::nameCompletion(const juce::String &text)
{
    // The word to look up ends at the first space: "sin 440" asks for "sin".
    const juce::String typed = text.upToFirstOccurrenceOf(" ", false, false);
    const std::string word = typed.toStdString();
    // Runs one query: the completion object fills the count, the arrays and the history, the
    // ranking reorders the names with their roles beside them, and the Query then owns the arrays.
    // A negative count or a missing name array is treated as no results.
    auto ask = [&](long mode, Query &into) {
        long count = 0;
        t_symbol **names = nullptr, **roles = nullptr;
        t_hashtab *history = nullptr;
        object_method(completionObject, gensym("autocompletion_query"), const_cast<char *>(word.c_str()),
                      reinterpret_cast<void *>(mode), &count, &names, &roles, &history);
        if (count < 0 || !names)
            count = 0;
        if (count > 0 && roles) {
            editing::rankCompletions(word.c_str(), names, roles, count, history, editing::completionWinners());
            // Ranking puts the best match first, so index 0 is the one to write inline.
            bestIndex = 0;
        } else if (count > 0) {
            // Without kinds the ranking has nothing to keep beside the names: they rank alone.
            std::vector<t_symbol *> kinds(static_cast<std::size_t>(count), nullptr);
            editing::rankCompletions(word.c_str(), names, kinds.data(), count, history, editing::completionWinners());
            bestIndex = 0;
        }
        // The history belongs to this call and is freed only after the ranking has read it.
        if (history)
            object_free(history);
        into.take(names, roles, count);
    };
    ask(0, textQuery);
    // The second query's mode depends on the typed length: "ab" asks with 1, "abc" with 2.
    ask(typed.length() <= 2 ? 1 : 2, describedQuery);
    // One query with results is enough to show the window; with neither, it is taken away.
    updateListBox(text, textQuery.count > 0 || describedQuery.count > 0);
}

/* C. The best class name written inline, its tail selected. */
int AutoCompletionComponent::inlineCompletionRow()
{
    if (!listBox || textQuery.count <= 0)
        return -1;
    // The index was set by whichever query was ranked last, so it is clamped to the range of
    // textQuery before use.
    const long best = std::clamp<long>(bestIndex < 0 ? 0 : bestIndex, 0, textQuery.count - 1);
    t_symbol *name = textQuery.names[best];
    if (!name)
        return -1;
    // The number of characters the name has beyond the listed text: "cyc" and "cycle~" give 3. At
    // 0 or below there is no tail to add and the text stays as it is, though the row is still
    // returned.
    const int d = juce::String::fromUTF8(name->s_name).length() - listText.length();
    if (d > 0) {
        const int caret = nameAutocomplete(name);
        if (caret >= 0) {
            // The added tail stays selected, so the next typed character replaces it: with the
            // caret at 3 and d at 3, characters 3 to 6 are highlighted.
            editor->setHighlightedRegion({caret, caret + d});
            inlineCompletion = true;
        }
    }
    int row = 0;
    // The list selects by a flat row number that runs through the sections, so the index within
    // this section has to be converted.
    listBox->sectionAndRowToRow(textCompletionKey(), static_cast<int>(best), row);
    return row;
}

// Has the completion object put the name into the current text and writes the answer to the
// editor. Returns the caret, or the selection's start, as it was just before the write, or -1 if
// there was no answer or the text was already the same.
int AutoCompletionComponent::nameAutocomplete(t_symbol *name)
{
    const int s = editor->getHighlightedRegion().isEmpty() ? editor->getCaretPosition()
                                                           : editor->getHighlightedRegion().getStart();
    const juce::String typedName = listText.upToFirstOccurrenceOf(" ", false, false);
    const juce::String chosen = juce::String::fromUTF8(name->s_name);
    // True when the name is not a continuation of the typing, ignoring case: "cyc" with "Cycle"
    // gives false, "osc" with "cycle~" gives true. tryToComplete uses it when the mode leaves 0.
    pickedOtherName = !chosen.substring(0, typedName.length()).equalsIgnoreCase(typedName);
    const std::string now = editor->getText().toStdString();
    char *answer = nullptr;
    long selStart = 0, selEnd = 0;
    const auto caret = static_cast<long>(editor->getCaretPosition());
    object_method(completionObject, gensym("replacenametext"), name, const_cast<char *>(now.c_str()),
                  reinterpret_cast<void *>(caret), &answer, &selStart, &selEnd);
    if (!answer)
        return -1;
    int result = -1;
    const juce::String replaced = juce::String::fromUTF8(answer);
    // The answer is a buffer owned by the caller; it is freed as soon as it has been copied.
    sysmem_freeptr(answer);
    if (replaced != editor->getText()) {
        // Taken before the write, which can move the caret and drop the selection.
        result = editor->getHighlightedRegion().isEmpty() ? editor->getCaretPosition()
                                                          : editor->getHighlightedRegion().getStart();
        setEditorText(replaced);
    }
    // The answer's selection end is a byte offset into it.
    const long bytes = std::clamp<long>(selEnd, 0, static_cast<long>(replaced.getNumBytesAsUTF8()));
    // Decoding just that many bytes and counting the characters turns the offset into an editor
    // position: for "é~" an end of 3 bytes becomes 2.
    const int end = juce::String::fromUTF8(replaced.toRawUTF8(), static_cast<int>(bytes)).length();
    // The maximum keeps the range from running backwards when the answer's end lies before the old
    // caret; the selection is then empty at s.
    editor->setHighlightedRegion({s, std::max(s, end)});
    return result;
}

/* D. Argument and attribute completion. */
void AutoCompletionComponent::argumentCompletion(const juce::String &text, int previousMode)
{
    getNameInfo(text.upToFirstOccurrenceOf(" ", false, false));
    // The prefix is what follows the last "@", up to a space: "sin 440 @ph" gives "ph". In mode 1
    // it is empty, so the attributes are listed unfiltered.
    if (tokenMode == 2)
        attributePrefix = text.fromLastOccurrenceOf("@", false, false).upToFirstOccurrenceOf(" ", false, false);
    else
        attributePrefix = {};
    // Must come before updateListBox, whose refresh reads the flags and the match count as the
    // section's rows.
    markAttributes();
    updateListBox(text, hasNameInfo);
    // Headers are opened and closed only when the mode changes, so a section the user toggles
    // stays that way while typing goes on in the same mode. The list may be gone here if the name
    // had no records.
    if (listBox && previousMode != tokenMode) {
        listBox->setHeaderOpen(argumentsKey(), tokenMode == 1);
        listBox->setHeaderOpen(attributesKey(), tokenMode == 2);
    }
}

// Frees both record arrays and zeroes their counts, but leaves nameInfoName alone. A caller has to
// reset or replace that name, or getNameInfo would take the freed records for a valid answer.
void AutoCompletionComponent::freeNameInfo()
{
    if (attributeInfo)
        sysmem_freeptr(attributeInfo);
    if (argumentInfo)
        sysmem_freeptr(argumentInfo);
    attributeInfo = nullptr;
    argumentInfo = nullptr;
    numAttributes = numArguments = 0;
    numMatchingAttributes = 0;
}

void AutoCompletionComponent::getNameInfo(const juce::String &className)
{
    // The records stay valid while the class name is the same, so typing arguments does not ask
    // the object again with each change. An empty name is never taken from this cache.
    if (className == nameInfoName && nameInfoName.isNotEmpty())
        return;
    freeNameInfo();
    t_symbol *name = gensym(className.toRawUTF8());
    long args = 0, attrs = 0;
    t_jnewobj_argumentinfo *argRecords = nullptr;
    t_jnewobj_attributeinfo *attrRecords = nullptr;
    object_method(completionObject, gensym("getargumentinfo"), name, &args, &argRecords);
    object_method(completionObject, gensym("getattributeinfo"), name, &attrs, &attrRecords);
    argumentInfo = argRecords;
    attributeInfo = attrRecords;
    // A count is trusted only together with its array: a null array or a negative count gives 0,
    // so the loops never index a missing record.
    numArguments = argRecords && args > 0 ? args : 0;
    numAttributes = attrRecords && attrs > 0 ? attrs : 0;
    nameInfoName = className;
    hasNameInfo = numArguments != 0 || numAttributes != 0;
}

void AutoCompletionComponent::markAttributes()
{
    numMatchingAttributes = 0;
    // The match is stored in each record's flag, so row numbers can be resolved later without
    // comparing names again. It has to be rerun whenever the prefix or the records change.
    for (long i = 0; i < numAttributes; ++i) {
        t_jnewobj_attributeinfo &a = attributeInfo[i];
        a.flag = (a.name && beginsWithIgnoringCase(a.name->s_name, attributePrefix)) ? 1 : 0;
        if (a.flag && numMatchingAttributes < INT_MAX)
            ++numMatchingAttributes;
    }
}

const t_jnewobj_attributeinfo *AutoCompletionComponent::matchingAttribute(int row) const
{
    // Rows count flagged records only: with flags 1, 0, 1, row 1 is the record at index 2. The
    // counter moves on only for a flagged record because the && stops before it otherwise.
    for (long i = 0, seen = 0; i < numAttributes; ++i)
        if (attributeInfo[i].flag && seen++ == row)
            return &attributeInfo[i];
    return nullptr;
}

void AutoCompletionComponent::updateListBox(const juce::String &text, bool show)
{
    if (!show) {
        removeListBox();
        return;
    }
    showListBox();
    // Kept as the text the list was built for: inlineCompletionRow measures against it,
    // nameAutocomplete compares with it and topWasSelected writes it back.
    listText = text;
    listBox->updateContent();
    listBox->repaint();
    if (tokenMode != 0)
        listBox->scrollToSectionHeader(argumentsKey());
    // Done after the refresh, since the default height depends on the number of rows.
    updateComponentBounds();
}

void AutoCompletionComponent::showListBox()
{
    if (!listBox) {
        listBox = std::make_unique<toolkit::HierarchicalListBox>(juce::String(), this);
        // Sized before the pane goes in: the pane would take the window's size so far (the
        // resize limits' minimum), which would be taken for the size the user gave it.
        if (!isOnDesktop())
            setContentComponentSize(contentSize().x, contentSize().y);
        auto content = std::make_unique<AutoCompletionContentComp>(listBox.get(), this, false);
        contentComp = content.get();
        // The window owns the pane from here on; contentComp is a plain pointer and must be nulled
        // when the content is cleared. The false keeps the window from resizing itself to fit the
        // pane.
        setContentOwned(content.release(), false);
        listBox->setMouseClickGrabsKeyboardFocus(false);
        listBox->setWantsKeyboardFocus(false);
        listBox->setRowHeight(20);
        listBox->getVerticalScrollBar().setVisible(true);
        listBox->getHorizontalScrollBar().setVisible(false);
        // A pane just added lies above the older children, so the button is raised again.
        doneButton->toFront(false);
    }
    if (!isOnDesktop()) {
        // Placed before it goes on the desktop, so that the window opens where it belongs instead
        // of jumping there.
        adjustWindowPosition();
        addToDesktop(getDesktopWindowStyleFlags());
        setAlwaysOnTop(true);
        setVisible(true);
    }
}

void AutoCompletionComponent::removeListBox()
{
    hasNameInfo = false;
    // Without a name the next getNameInfo asks again instead of relying on the records freed
    // below.
    nameInfoName = {};
    freeNameInfo();
    if (contentComp) {
        // Deletes the pane while the list box it points to still exists; only after that is the
        // list itself released.
        clearContentComponent();
        contentComp = nullptr;
    }
    listBox.reset();
    if (isOnDesktop())
        removeFromDesktop();
    setVisible(false);
}

void AutoCompletionComponent::adjustWindowPosition()
{
    // Remembered so that notifyTextChanged can tell when the editor has grown or shrunk and the
    // window must move.
    editorHeight = editor->getHeight();
    placeOnScreen();
}

/* Under the editor; inside the display's work area, and above the editor when there is no room
   below it. */
void AutoCompletionComponent::placeOnScreen()
{
    const juce::Point<int> corner = editor->getScreenPosition();
    const int below = corner.y + static_cast<int>(editor->getHeight() + bottomMargin);
    juce::Rectangle<int> r(corner.x, below, getWidth(), getHeight());
    if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(corner)) {
        const juce::Rectangle<int> area = d->userArea;
        // With the editor at y 1000 and 20 high, a margin of 5 and a window 160 high, the window
        // would end at 1185; if the work area ends at 1080 it goes to 840 instead. When neither
        // side has room, constrainedWithin pushes it inside the area.
        if (r.getBottom() > area.getBottom() && corner.y - r.getHeight() >= area.getY())
            r.setY(corner.y - r.getHeight());
        r = r.constrainedWithin(area);
    }
    setTopLeftPosition(r.getPosition());
}

juce::Point<int> AutoCompletionComponent::contentSize()
{
    const CompletionProcessState &s = completionState();
    // The default is 350 wide and 7 to 10 rows high, at the list's row height of 20: 3 rows give
    // 140, 25 rows give 200. Without a list the count is 0, which also gives 140.
    if (s.windowHSize == 0 && s.windowVSize == 0)
        return {350, std::clamp(listBox ? listBox->getNumRows() : 0, 7, 10) * 20};
    return {s.windowHSize, s.windowVSize};
}

void AutoCompletionComponent::updateComponentBounds()
{
    const juce::Point<int> size = contentSize();
    // Sets the content's size; the window comes out larger by the border.
    setContentComponentSize(size.x, size.y);
    placeOnScreen();
}

void AutoCompletionComponent::resized()
{
    // The base class lays out the content first, so the size recorded below is the new one. It is
    // the content's size and not the window's, to match what updateComponentBounds sets; a zero
    // side is not recorded, so a collapsed pane does not wipe the stored value.
    juce::ResizableWindow::resized();
    if (juce::Component *c = getContentComponent()) {
        CompletionProcessState &s = completionState();
        if (c->getWidth() != 0)
            s.windowHSize = c->getWidth();
        if (c->getHeight() != 0)
            s.windowVSize = c->getHeight();
    }
    // Resizing can already happen inside the constructor, before the button is made.
    if (doneButton)
        doneButton->setBounds(7, getHeight() - 15, 12, 12);
}

void AutoCompletionComponent::paint(juce::Graphics &g)
{
    g.fillAll(completionColour("toolbar_background_active", juce::Colours::lightgrey));
}

void AutoCompletionComponent::mouseMove(const juce::MouseEvent &) {}
void AutoCompletionComponent::mouseExit(const juce::MouseEvent &) {}

int AutoCompletionComponent::getDesktopWindowStyleFlags() const
{
    // The peer must not take key presses, or the editor would lose the typing as soon as the list
    // opened.
    return juce::ResizableWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIsTemporary |
           juce::ComponentPeer::windowIgnoresKeyPresses;
}

// The 20 pixels at the bottom are the strip in which resized puts the Done button.
juce::BorderSize<int> AutoCompletionComponent::getBorderThickness() { return {0, 0, 20, 0}; }

/* ---- keys and the editor ---- */

void AutoCompletionComponent::notifyKeyPressed(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey) {
        removeListBox();
    } else if (code == juce::KeyPress::backspaceKey) {
        // Only noted here; editorTextChanged reads it to rebuild the list without filling the
        // deleted tail back in.
        backspacePressed = true;
    } else if (code == juce::KeyPress::upKey) {
        if (listBox) {
            listBox->selectPrevious();
            autocompleteWithSelectedRow();
        }
    } else if (code == juce::KeyPress::downKey) {
        if (listBox) {
            // Shift reverses the Down key, so it moves up like the Up key.
            if (key.getModifiers().isShiftDown())
                listBox->selectPrevious();
            else
                listBox->selectNext();
            autocompleteWithSelectedRow();
        }
    } else if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey) {
        jumpToEnd();
    } else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
    } else if (isTextKey(key)) {
        // Heard after the key was typed: its change has rebuilt the list already, unless the
        // key changed nothing.
        if (!changedSinceKey)
            tryToComplete(false);
        // Cleared for the next key, so that a change already handled is not counted twice.
        changedSinceKey = false;
    }
}

bool AutoCompletionComponent::isTextKey(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::backspaceKey || code == juce::KeyPress::upKey ||
        code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey ||
        code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        return false;
    // Control characters lie below the space, and a key with the command modifier is a shortcut,
    // not typing.
    return key.getTextCharacter() >= ' ' && !key.getModifiers().isCommandDown();
}

// A click may have moved the caret into another kind of word, so the mode is asked again; the text
// itself is not filled in.
void AutoCompletionComponent::notifyMouseDown() { tryToComplete(false); }

void AutoCompletionComponent::notifyTextChanged()
{
    if (editor->getHeight() != editorHeight && isOnDesktop())
        adjustWindowPosition();
}

long AutoCompletionComponent::handleSpaceBar()
{
    // With the preference on, the caret moves past the selected tail and the space follows the
    // whole name: "cycle~ ". With it off, the space replaces the tail and leaves "cyc ". The
    // inline flag is cleared only afterwards because jumpToEnd reads it.
    if (spaceBarAccepts)
        jumpToEnd();
    inlineCompletion = false;
    return 0;
}

void AutoCompletionComponent::jumpToEnd()
{
    const juce::Range<int> selection = editor->getHighlightedRegion();
    // Moving the caret drops the selection, so the tail stays in the text as if it had been typed.
    if (inlineCompletion && !selection.isEmpty())
        editor->setCaretPosition(selection.getEnd());
}

/* G. Text changes. */
void AutoCompletionComponent::editorTextChanged()
{
    // Set even when the rebuild is skipped, because notifyKeyPressed only needs to know that the
    // key changed something.
    changedSinceKey = true;
    if (ignoreTextChange) {
        ignoreTextChange = false;
    } else {
        if (listBox) {
            listBox->deselectAllRows();
            setDescription("");
        }
        const juce::Range<int> selection = editor->getHighlightedRegion();
        // When a backspace still finds an inline tail selected, the caret steps one character left
        // and a selection of at least one character is made from there. The caret test leaves out
        // position 0, where there is nothing to step over.
        if (inlineCompletion && backspacePressed && !selection.isEmpty() && editor->getCaretPosition() > 0) {
            editor->moveCaretLeft(false, false);
            const int c = editor->getCaretPosition();
            const juce::Range<int> again = editor->getHighlightedRegion();
            editor->setHighlightedRegion({c, std::max(c, again.getEnd()) + 1});
        }
        // After a backspace there is no autofill, or the characters just deleted would come
        // straight back.
        tryToComplete(!backspacePressed);
        backspacePressed = false;
    }
    // With nothing selected there is no tail left to accept, so Tab and Return must not move the
    // caret.
    if (inlineCompletion && editor->getHighlightedRegion().isEmpty())
        inlineCompletion = false;
}

void AutoCompletionComponent::componentMovedOrResized(bool wasMoved, bool)
{
    // The window is placed from the editor's screen position, so a move would leave it hanging in
    // the old place. A pure resize is left to notifyTextChanged.
    if (wasMoved)
        removeListBox();
}

/* ---- choosing a row ---- */

bool AutoCompletionComponent::selectedItem(void **section, int &row)
{
    // Section and row are meaningful to the caller only on true; no list, no selection and a
    // selected header all give false.
    if (!listBox)
        return false;
    const int flat = listBox->getSelectedRow();
    if (flat < 0)
        return false;
    bool header = false;
    listBox->rowToSectionAndRow(flat, section, row, header);
    return *section && !header && row >= 0;
}

AutoCompletionComponent::Query *AutoCompletionComponent::queryOf(void *section)
{
    if (section == textCompletionKey())
        return &textQuery;
    if (section == descriptionsTagsKey())
        return &describedQuery;
    // Argument and attribute sections have no query, so callers have to test for null.
    return nullptr;
}

/* E. The keyboard's choice. */
void AutoCompletionComponent::autocompleteWithSelectedRow()
{
    void *section = nullptr;
    int row = 0;
    if (!selectedItem(&section, row))
        return;
    if (tokenMode == 0) {
        Query *q = queryOf(section);
        if (!q || row >= q->count || !q->names[row])
            return;
        // Marks the written name as inline text, so that Tab or Return can move past its selected
        // part.
        inlineCompletion = true;
        nameAutocomplete(q->names[row]);
        askForDescription(q->names[row], q->roles ? q->roles[row] : nullptr);
        return;
    }
    // An attribute is written into the editor; choosing an argument only shows its description and
    // leaves the text as it is.
    if (section == attributesKey()) {
        if (const t_jnewobj_attributeinfo *a = matchingAttribute(row)) {
            argumentsAttributesAutocomplete("@" + juce::String::fromUTF8(a->name ? a->name->s_name : ""));
            setDescription(a->description ? a->description : "");
        }
    } else if (section == argumentsKey() && row < numArguments) {
        const char *d = argumentInfo[row].description;
        setDescription(d ? d : "");
    }
}

void AutoCompletionComponent::argumentsAttributesAutocomplete(const juce::String &chosen)
{
    const juce::String text = editor->getText();
    const int at = text.lastIndexOfChar('@');
    juce::String made;
    int caret = 0;
    if (at < 0) {
        made = text + chosen;
        caret = made.length();
    } else {
        // Only the last "@" word is replaced and what follows its space is kept: "sin 440 @ph 3"
        // with "@phase" becomes "sin 440 @phase 3", and the caret goes to 8 + 6 = 14.
        const juce::String after = text.substring(at);
        const int space = after.indexOfChar(' ');
        made = text.substring(0, at) + chosen + (space >= 0 ? after.substring(space) : juce::String());
        caret = at + chosen.length();
    }
    setEditorText(made);
    // Placed after the write, which can move the caret itself.
    editor->setCaretPosition(caret);
}

void AutoCompletionComponent::askForDescription(t_symbol *name, t_symbol *role)
{
    if (!contentComp || !name)
        return;
    char *text = nullptr;
    object_method(completionObject, gensym("getdescription"), name, role, &text);
    // The object hands over an allocated string that is freed here; without one, the description
    // already shown stays.
    if (text) {
        contentComp->setDescriptionText(text);
        sysmem_freeptr(text);
    }
}

void AutoCompletionComponent::setDescription(const char *text)
{
    if (contentComp)
        contentComp->setDescriptionText(text);
}

/* ---- the list's model ---- */

int AutoCompletionComponent::getNumSections()
{
    // A completion object of class "message" gets the text completion section alone.
    if (tokenMode == 0)
        return object_classname(completionObject) == gensym("message") ? 1 : 2;
    return 2;
}

void *AutoCompletionComponent::getSectionAtIndex(int index)
{
    if (tokenMode == 0)
        return index == 0 ? textCompletionKey() : index == 1 ? descriptionsTagsKey() : nullptr;
    return index == 0 ? argumentsKey() : attributesKey();
}

bool AutoCompletionComponent::isSectionOpen(void *section)
{
    const CompletionProcessState &s = completionState();
    if (section == textCompletionKey())
        return s.textCompletionOpen;
    if (section == descriptionsTagsKey())
        return s.descriptionsTagsOpen;
    if (section == argumentsKey())
        return s.argumentsOpen;
    if (section == attributesKey())
        return s.attributesOpen;
    return false;
}

void AutoCompletionComponent::sectionSetOpen(void *section, bool open)
{
    CompletionProcessState &s = completionState();
    if (section == textCompletionKey())
        s.textCompletionOpen = open;
    else if (section == descriptionsTagsKey())
        s.descriptionsTagsOpen = open;
    else if (section == argumentsKey())
        s.argumentsOpen = open;
    else if (tokenMode != 0)
        s.attributesOpen = open;
}

bool AutoCompletionComponent::isSectionHeaderVisible(void *) { return tokenMode != 0; }

// Puts back the text the list was built for, undoing what moving through the rows wrote.
void AutoCompletionComponent::topWasSelected() { setEditorText(listText); }

int AutoCompletionComponent::getNumRowsForSection(void *section)
{
    // Counts are long while the list works with int, so they are capped rather than left to wrap.
    if (Query *q = tokenMode == 0 ? queryOf(section) : nullptr)
        return static_cast<int>(std::min<long>(q->count, INT_MAX));
    if (tokenMode == 0)
        return 0;
    if (section == argumentsKey())
        return static_cast<int>(std::min<long>(numArguments, INT_MAX));
    return numMatchingAttributes;
}

juce::String AutoCompletionComponent::getSectionHeaderName(void *section)
{
    if (tokenMode == 0) {
        if (section == textCompletionKey())
            return translated("Text Completion");
        if (section == nameMatchesKey())
            return translated("Name Matches");
        return translated("Descriptions and Tags");
    }
    const bool arguments = section == argumentsKey();
    juce::String name = hasNameInfo ? nameInfoName + " " : juce::String();
    name += translated(arguments ? "Arguments" : "Attributes");
    // The number is the class's full total, not the matches: 12 attributes of which 3 match the
    // prefix show "(12)" above 3 rows.
    if (const long n = arguments ? numArguments : numAttributes; n != 0)
        name += " (" + juce::String(static_cast<juce::int64>(n)) + ")";
    return name;
}

int AutoCompletionComponent::getSectionDefaultShowingItemCount(void *) { return tokenMode == 0 ? 5 : 0; }
bool AutoCompletionComponent::getSectionHeaderShowItemCount(void *) { return tokenMode == 0; }

void AutoCompletionComponent::getSectionItem(void *section, int row, juce::Image &icon, juce::String &text,
                                             juce::String &detail)
{
    // Cleared first, so that the early returns leave a blank row instead of another row's
    // contents.
    icon = {};
    text = {};
    detail = {};
    if (row < 0)
        return;
    if (tokenMode == 0) {
        Query *q = queryOf(section);
        if (!q || row >= q->count || !q->names[row])
            return;
        t_symbol *name = q->names[row];
        text = juce::String::fromUTF8(name->s_name);
        char *digest = nullptr;
        void *surface = nullptr;
        object_method(completionObject, gensym("getnametextandicon"), name, q->roles ? q->roles[row] : nullptr,
                      &digest, &surface);
        if (digest) {
            if (*digest)
                detail = "- " + juce::String::fromUTF8(digest);
            // The digest is the caller's to free even when it is empty.
            sysmem_freeptr(digest);
        }
        if (surface)
            if (juce::Image *image = jgraphics_image_from_surface(static_cast<t_jsurface *>(surface)))
                icon = *image;
        return;
    }
    if (section == argumentsKey()) {
        if (row >= numArguments)
            return;
        const t_jnewobj_argumentinfo &a = argumentInfo[row];
        text = juce::String::fromUTF8(a.name ? a.name->s_name : "");
        if (a.type && *a.type) {
            const std::string type = completionCutUtf8(a.type, kTypePartBytes);
            // An optional argument of type int reads "(int)", a required one "(int, required)".
            detail = a.optional ? "(" + juce::String::fromUTF8(type.c_str()) + ")"
                                : "(" + juce::String::fromUTF8(type.c_str()) + ", " + translated("required") + ")";
        }
        return;
    }
    const t_jnewobj_attributeinfo *a = matchingAttribute(row);
    if (!a)
        return;
    text = "@" + juce::String::fromUTF8(a->name ? a->name->s_name : "");
    if (!a->type || !*a->type)
        return;
    std::string type = a->type;
    // An array attribute shows its length and a plural: size 4 and type "float" give "4 floats".
    if (a->size >= 2)
        type = std::to_string(a->size) + " " + type + "s";
    std::string digest;
    // "TEXT_HERE" is a placeholder left in place of a real digest, so it is not shown.
    if (a->digest && *a->digest && std::strcmp(a->digest, "TEXT_HERE") != 0)
        digest = std::string(" - ") + a->digest;
    // The two parts are cut separately, so a very long type cannot crowd out the digest.
    detail = "(" + juce::String::fromUTF8(completionCutUtf8(type, kTypePartBytes).c_str()) + ")" +
             juce::String::fromUTF8(completionCutUtf8(digest, kDigestPartBytes).c_str());
}

void AutoCompletionComponent::sectionItemClicked(void *section, int row, const juce::MouseEvent &)
{
    if (tokenMode != 0) {
        // Works from the list's current selection instead of the row passed in.
        autocompleteWithSelectedRow();
        return;
    }
    Query *q = queryOf(section);
    if (!q || row < 0 || row >= q->count || !q->names[row])
        return;
    nameAutocomplete(q->names[row]);
    askForDescription(q->names[row], q->roles ? q->roles[row] : nullptr);
}

void AutoCompletionComponent::sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &)
{
    if (tokenMode != 0)
        return;
    Query *q = queryOf(section);
    if (!q || row < 0 || row >= q->count || !q->names[row])
        return;
    nameAutocomplete(q->names[row]);
    removeListBox();
    // Accepting is the Return the person would type: the text field ends the edit, which
    // deletes this window, so it is typed once the click is over.
    juce::Component::SafePointer<juce::TextEditor> typedInto(editor);
    // Only the weak pointer is captured, not this window, which may be gone by the time the call
    // runs; if the editor has been deleted too, the pointer is null and nothing is typed.
    juce::MessageManager::callAsync([typedInto] {
        if (typedInto)
            typedInto->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
}

void AutoCompletionComponent::selectedRowsChangedInSection(void *section, int row)
{
    if (tokenMode != 0 || !listBox)
        return;
    Query *q = queryOf(section);
    if (!q || row < 0 || row >= q->count || !q->names[row])
        return;
    nameAutocomplete(q->names[row]);
    askForDescription(q->names[row], q->roles ? q->roles[row] : nullptr);
    // Tested again because writing the text runs editor callbacks, which may have removed the
    // list.
    if (listBox)
        listBox->scrollToEnsureRowIsOnscreen(listBox->getSelectedRow());
}

bool AutoCompletionComponent::paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected)
{
    juce::String more;
    if (sectionShowsMoreOrLess(section))
        more = getSectionHeaderShowMoreText(section);
    const juce::Colour top = completionColour("refbar_stripe2", juce::Colours::lightgrey).brighter(0.075f);
    const juce::Colour bottom = completionColour("inspector_background", juce::Colours::white).darker(0.075f);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, static_cast<float>(height), false));
    g.fillRect(0, 0, width, height);
    g.setColour(completionColour("refbar_headerline", juce::Colours::grey));
    g.fillRect(0, 0, width, 1);
    // The triangle is drawn only when the default look and feel is the toolkit's own; otherwise
    // the header goes without it.
    if (auto *laf = dynamic_cast<toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        laf->drawDisclosureTriangle(g, juce::Colours::white, width, height, isSectionOpen(section), selected);
    const juce::Font font = getSectionHeaderFont(section);
    g.setFont(font);
    g.setColour(juce::Colours::white);
    const juce::String name = getSectionHeaderName(section);
    g.drawText(name, 23, 0, width - 23, height, juce::Justification::centredLeft, true);
    if (isSectionOpen(section) && more.isNotEmpty()) {
        const int x = width - 5 - font.getStringWidth(more);
        // The text is set 5 pixels from the right edge and left out if it would touch the name: at
        // width 350 and 60 pixels of text, x is 285, so the name must be narrower than 262.
        if (x > font.getStringWidth(name) + 23)
            g.drawText(more, x, 0, width - x, height, juce::Justification::centredLeft, false);
    }
    return true;
}

juce::Colour AutoCompletionComponent::getSectionItemTextColour(void *, int, bool)
{
    return completionColour("toolbar_enabled_off", juce::Colours::black);
}

juce::Colour AutoCompletionComponent::getSectionItemBackgroundColour(void *section, int row, bool selected)
{
    if (selected)
        return completionColour("inspector_selectedrow", juce::Colours::lightblue);
    int flat = row;
    if (listBox)
        listBox->sectionAndRowToRow(section, row, flat);
    // The stripes follow the flat row, so they alternate across section borders: a section whose
    // first row is flat row 5 starts with the odd colour.
    return (flat % 2) ? completionColour("inspector_background", juce::Colours::white)
                      : completionColour("refbar_stripe2", juce::Colour(0xfff0f0f0));
}

void AutoCompletionComponent::paintBackground(juce::Graphics &g, int x, int y, int width, int height)
{
    g.setColour(completionColour("inspector_background", juce::Colours::white));
    g.fillRect(x, y, width, height);
}

} // namespace zov::view
