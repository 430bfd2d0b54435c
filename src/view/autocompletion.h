/* The completion window under an edited object box: a sectioned list of class names while the
   caret is in the first word, of the class's arguments or attributes further right, built from
   what the box's completion object answers. The best class name is written inline with its
   added tail selected, so that further typing replaces it. The window only edits the text in
   the box's editor (the box is made from it when editing ends), never takes the keyboard focus
   and hears keys only through the text field. Main thread only. */
#ifndef ZOV_VIEW_AUTOCOMPLETION_H
#define ZOV_VIEW_AUTOCOMPLETION_H

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/objectboxcompletion.h"
#include "kernel/types.h"
#include "toolkit/dataview/sectionedlist.h"

namespace zov::view {

class BoxComponent;
class AutoCompletionComponent;

/* What shows the description band's text: plain text here; the documentation layer offers one
   that reads the text as markup, with links to reference pages (setCompletionDescriptionMaker). */
class CompletionDescriptionView {
public:
    virtual ~CompletionDescriptionView() = default;
    virtual juce::Component &component() = 0;
    virtual void setText(const char *text) = 0;
    virtual juce::String getText() const = 0;
};
using CompletionDescriptionMaker = std::unique_ptr<CompletionDescriptionView> (*)();
/* Content panes made afterwards use the maker's views; null gives the plain view back. Main
   thread. */
void setCompletionDescriptionMaker(CompletionDescriptionMaker maker);

/* The list and, in argument and attribute modes, the description band below it. */
class AutoCompletionContentComp : public juce::Component {
public:
    AutoCompletionContentComp(toolkit::HierarchicalListBox *list, AutoCompletionComponent *owner, bool showsDescription);
    ~AutoCompletionContentComp() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    void setDescriptionText(const char *text);
    void setShowsDescription(bool shows);
    bool getShowsDescription() const { return showsDescription; }
    juce::String getDescriptionText() const { return descriptionView->getText(); }
    juce::Component &getDescriptionView() { return descriptionView->component(); }

private:
    toolkit::HierarchicalListBox *listBox;
    AutoCompletionComponent *owner;
    std::unique_ptr<CompletionDescriptionView> descriptionView;
    bool showsDescription;
};

class AutoCompletionComponent : public juce::ResizableWindow,
                                public toolkit::HierarchicalListBoxModel,
                                public juce::TextEditor::Listener,
                                public juce::ComponentMovementWatcher,
                                public juce::Button::Listener {
public:
    /* One name section's answer from the completion object; owns both arrays. */
    struct Query {
        t_symbol **names = nullptr;
        t_symbol **roles = nullptr;
        long count = 0;
        Query() = default;
        Query(const Query &) = delete;
        Query &operator=(const Query &) = delete;
        ~Query() { clear(); }
        void clear();
        /* Takes the arrays; a negative count or a missing names array is no entries. */
        void take(t_symbol **names, t_symbol **roles, long count);
    };

    AutoCompletionComponent(BoxComponent *box, juce::TextEditor *editor, t_object *completionObject,
                            double bottomMargin);
    ~AutoCompletionComponent() override;

    void tryToComplete(bool autofill);
    /* Keys typing a character are told after the editor typed them (and reported the change);
       the others before the editor hears them. */
    void notifyKeyPressed(const juce::KeyPress &key);
    static bool isTextKey(const juce::KeyPress &key);
    void notifyMouseDown();
    void notifyTextChanged();
    /* The text step the toolkit's change notice would run, called by the text field at once
       (the toolkit's notice is posted and would find later keys already typed). */
    void editorTextChanged();
    long handleSpaceBar();
    bool listBoxVisible() const { return listBox != nullptr; }
    juce::String getActualText() const { return {}; }
    void jumpToEnd();
    void removeListBox();

    /* Called right after the window replaced the editor's text, so that the change is
       reported at once (the text field's own report). */
    std::function<void()> onTextReplaced;

    /* What a test or the text field reads. */
    BoxComponent *getBoxComponent() const { return boxComponent; }
    toolkit::HierarchicalListBox *getListBox() const { return listBox.get(); }
    AutoCompletionContentComp *getContentComp() const { return contentComp; }
    int getTokenMode() const { return tokenMode; }
    const Query &getTextQuery() const { return textQuery; }
    const Query &getDescribedQuery() const { return describedQuery; }
    const juce::String &getListText() const { return listText; }
    bool showsInlineCompletion() const { return inlineCompletion; }
    /* The process-wide content size every later list opens at (0 × 0: not yet placed). */
    static juce::Point<int> lastContentSize();
    /* Forgets the process-wide state (section open states and window size); for tests. */
    static void resetProcessState();

    /* Toolkit overrides. */
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    void focusGained(FocusChangeType) override {}
    void resized() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override;

    /* The sectioned list's model. */
    int getNumSections() override;
    void *getSectionAtIndex(int index) override;
    bool isSectionOpen(void *section) override;
    void sectionSetOpen(void *section, bool open) override;
    bool sectionShowsAll(void *) override { return true; }
    void sectionSetShowsAll(void *, bool) override {}
    bool isSectionHeaderVisible(void *section) override;
    void topWasSelected() override;
    int getNumRowsForSection(void *section) override;
    juce::String getSectionHeaderName(void *section) override;
    int getSectionDefaultShowingItemCount(void *section) override;
    bool getSectionHeaderShowItemCount(void *section) override;
    void getSectionItem(void *section, int row, juce::Image &icon, juce::String &text, juce::String &detail) override;
    void sectionItemClicked(void *section, int row, const juce::MouseEvent &e) override;
    void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &e) override;
    void selectedRowsChangedInSection(void *section, int row) override;
    bool paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected) override;
    juce::Colour getSectionItemTextColour(void *section, int row, bool selected) override;
    juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) override;
    int getRowHeight() override { return 20; }
    bool otherKeyPressed(const juce::KeyPress &, int) override { return false; }
    bool getSelectionIsCircular() override { return true; }
    bool getTopIsSelectable() override { return tokenMode == 0; }
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;

    /* The editor's notices. */
    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorReturnKeyPressed(juce::TextEditor &) override { removeListBox(); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { removeListBox(); }
    void textEditorFocusLost(juce::TextEditor &) override {}

    /* The editor or its window moving closes the list. */
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void buttonClicked(juce::Button *) override { removeListBox(); }

private:
    void nameCompletion(const juce::String &text);
    int inlineCompletionRow();
    /* The caret after the replaced text, or -1 when the text did not change. */
    int nameAutocomplete(t_symbol *name);
    void argumentCompletion(const juce::String &text, int previousMode);
    void getNameInfo(const juce::String &className);
    void freeNameInfo();
    void markAttributes();
    void updateListBox(const juce::String &text, bool show);
    void showListBox();
    void adjustWindowPosition();
    void updateComponentBounds();
    /* The last content size of the process, else 350 wide and 7 to 10 rows high. */
    juce::Point<int> contentSize();
    void placeOnScreen();
    void autocompleteWithSelectedRow();
    void argumentsAttributesAutocomplete(const juce::String &text);
    void askForDescription(t_symbol *name, t_symbol *role);
    void setDescription(const char *text);
    void setEditorText(const juce::String &text);
    const t_jnewobj_attributeinfo *matchingAttribute(int row) const;
    Query *queryOf(void *section);
    /* The row of the list's selection within its section, or -1 on a header or nothing. */
    bool selectedItem(void **section, int &row);

    BoxComponent *boxComponent;
    std::unique_ptr<toolkit::HierarchicalListBox> listBox;
    juce::TextEditor *editor;
    t_object *completionObject;
    juce::String listText;
    Query textQuery, describedQuery;
    int bestIndex = -1;
    bool backspacePressed = false;
    AutoCompletionContentComp *contentComp = nullptr;
    std::unique_ptr<juce::Button> doneButton;
    int tokenMode = 0;
    bool hasNameInfo = false;
    juce::String nameInfoName;
    t_jnewobj_attributeinfo *attributeInfo = nullptr;
    t_jnewobj_argumentinfo *argumentInfo = nullptr;
    long numAttributes = 0, numArguments = 0;
    int numMatchingAttributes = 0;
    int editorHeight = 0;
    juce::String attributePrefix;
    bool ignoreTextChange = false;
    bool inlineCompletion = false;
    bool spaceBarAccepts = false;
    double bottomMargin;
    bool pickedOtherName = false;
    /* The editor's text changed since the last text key was told. */
    bool changedSinceKey = false;
};

} // namespace zov::view

#endif
