/*
 * Builds and lays out the find bar and turns its keys, edits and clicks into messages named by
 * string. They go through tellMaster(), except for clicks on the result labels, which carry screen
 * coordinates and need a typed call. Text set by the program does not come back as a message, so
 * the master can write to the bar without starting a new search. The master is not owned: it has
 * to be valid or null whenever the user can act on the bar.
 */
#include "toolkit/findbar/findcomponent.h"

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/translationstring.h"
#include "toolkit/lookandfeel.h"
#include "zov/dispatch.h"
#include "zov/patcher.h"

namespace zov::toolkit {

namespace {

juce::Font systemFont(float height, bool bold)
{
    // Without a system font symbol, JUCE's default sans-serif name is used.
    t_symbol *name = systemfontsym();
    juce::Font f(name ? juce::String::fromUTF8(name->s_name) : juce::Font::getDefaultSansSerifFontName(), height,
                 bold ? juce::Font::bold : juce::Font::plain);
    return f;
}

} // namespace

// Only the reference is stored here, since the bar is still under construction when it makes its
// labels.
FindComponentLabel::FindComponentLabel(const juce::String &name, FindComponent &b) : juce::Label(name), bar(b)
{
    setFont(systemFont(14, false));
    setColour(juce::Label::textColourId, juce::Colours::white);
}

void FindComponentLabel::mouseDown(const juce::MouseEvent &) { bar.tellMasterResultsClicked(*this); }

void FindComponentLabel::changeWidthToFitText(int height)
{
    // The bar passes its height less 6, which is negative while it is lower than that; the label
    // then keeps its size.
    if (height < 0)
        return;
    setSize(std::max(1, getWidth()), height);
    // At height 20, a text 50 wide gives a label 76 wide.
    setSize(getFont().getStringWidth(getText()) + height + 6, height);
}

FindComponent::FindComponent(bool shown)
    : selectAll(String_tr("Select All")), previous(String_tr("Prev")), next(String_tr("Next")),
      done(String_tr("Done")), result1(String_tr("TopResults"), *this),
      result2(String_tr("SubpatcherResults"), *this), selectAllShown(shown)
{
    juce::Colour field;
    jcolor_getjucecolor(gensym("toolbar_enabled_off"), field);
    searchField.setBackgroundColour(field);
    searchField.setHasClearButton(true);
    searchField.setHasMagnifyingGlass(false);
    searchField.setMargins(5, 1);
    searchField.getEditor()->addListener(this);
    searchField.addClearableTextEditorListener(this);
    for (UnderlinedButton *b : {&selectAll, &previous, &next})
        b->addListener(this);
    done.setButtonText(String_tr("Done"));
    done.addListener(this);
    result2.setFont(result2.getFont().withStyle(result2.getFont().getStyleFlags() | juce::Font::underlined));
    addAndMakeVisible(result1);
    addAndMakeVisible(result2);
    addAndMakeVisible(searchField);
    if (selectAllShown)
        addAndMakeVisible(selectAll);
    addAndMakeVisible(previous);
    addAndMakeVisible(next);
    addAndMakeVisible(done);
    // Gives the bar its height; the width is left to whoever places it.
    setSize(0, 26);
}

FindComponent::~FindComponent()
{
    searchField.getEditor()->removeListener(this);
    // The children are members, so they are detached here and not deleted; their own destructors
    // run afterwards.
    removeAllChildren();
}

/* The bar looks like the program's other bars: the look and feel paints them all. */
void FindComponent::paint(juce::Graphics &g)
{
    // With another look and feel, no background is drawn.
    auto *lookAndFeel = dynamic_cast<ZovLookAndFeel *>(&getLookAndFeel());
    if (!lookAndFeel)
        return;
    g.reduceClipRegion(getLocalBounds());
    auto *top = dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent());
    const bool active = top && top->isActiveWindow();
    lookAndFeel->paintBarBackground(g, getWidth(), getHeight(), false, active);
}

void FindComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    for (UnderlinedButton *b : {&selectAll, &next, &previous}) {
        b->setFont(systemFont(14, true), false, juce::Justification::centredLeft);
        // The 6 is a starting width, replaced at once by the fitted one; the height is what
        // matters here.
        b->setSize(6, h - 6);
        b->changeWidthToFitText();
    }
    done.setSize(13, 13);
    const int available = w - 40 - (selectAll.getWidth() + next.getWidth() + previous.getWidth() + done.getWidth());
    // A third of the free width, held between 100 and 250. With 697 free the field is 232 wide;
    // 299 and 300 both give 100, 752 and 753 both give 250, so it does not jump at the limits.
    const int fieldWidth = available >= 753 ? 250 : available < 300 ? 100 : available / 3;
    searchField.setSize(fieldWidth, h - 6);
    result1.changeWidthToFitText(h - 6);
    result2.changeWidthToFitText(h - 6);
    done.setTopLeftPosition(w - 5 - done.getWidth(), h / 2 - 13 / 2);
    searchField.setTopLeftPosition(5, 3);
    selectAll.setTopLeftPosition(fieldWidth + 10, 3);
    // The width of Select All is counted even when that link is hidden, so Prev and Next keep
    // their places.
    previous.setTopLeftPosition(fieldWidth + selectAll.getWidth() + 15, 3);
    next.setTopLeftPosition(fieldWidth + selectAll.getWidth() + previous.getWidth() + 20, 3);
    result2.setTopLeftPosition(w - 5 - result2.getWidth(), 2);
    // Ends where result2 begins, so result2 has to be sized and placed first.
    result1.setTopLeftPosition(result2.getX() - result1.getWidth(), 2);
}

void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { tellMaster("finddoneclicked"); }

void FindComponent::textEditorReturnKeyPressed(juce::TextEditor &) { tellMaster("findreturnkeypressed"); }

void FindComponent::textEditorTextChanged(juce::TextEditor &) { tellMaster("findtextchanged"); }

void FindComponent::buttonClicked(juce::Button *b)
{
    // Done and Escape share one handler, so the master gets finddoneclicked for both.
    if (b == &done)
        textEditorEscapeKeyPressed(*searchField.getEditor());
    else if (b == &selectAll)
        tellMaster("findselectallclicked");
    else if (b == &previous)
        tellMaster("findprevclicked");
    else if (b == &next)
        tellMaster("findnextclicked");
}

void FindComponent::setSelectAllVisible(bool shown)
{
    selectAllShown = shown;
    if (shown)
        addAndMakeVisible(selectAll);
    else
        removeChildComponent(&selectAll);
}

// False changes nothing: neither the selection nor the keyboard focus is given up.
void FindComponent::activateFind(bool activate)
{
    if (!activate)
        return;
    juce::TextEditor *editor = searchField.getEditor();
    editor->selectAll();
    editor->grabKeyboardFocus();
}

juce::String FindComponent::getFindText() const { return searchField.getEditor()->getText(); }

// The false keeps the editor from reporting the change, so no findtextchanged goes out.
void FindComponent::setFindText(const juce::String &text) { searchField.getEditor()->setText(text, false); }

void FindComponent::setFindResult1Text(const juce::String &text)
{
    result1.setText(text, juce::dontSendNotification);
    // The labels are as wide as their text and are placed from the right edge, so new text means a
    // new layout.
    resized();
}

void FindComponent::setFindResult2Text(const juce::String &text)
{
    result2.setText(text, juce::dontSendNotification);
    resized();
}

// The search field and Done stay usable, so the user can still change the text or close the bar.
void FindComponent::setFindEnablement(bool enabled)
{
    for (UnderlinedButton *b : {&selectAll, &next, &previous})
        b->setEnabled(enabled);
}

void FindComponent::tellMaster(const char *message)
{
    if (findMaster)
        object_method(findMaster, gensym(message));
}

void FindComponent::tellMasterResultsClicked(const FindComponentLabel &label)
{
    if (!findMaster)
        return;
    const char *message = &label == &result1 ? "findresults1clicked" : "findresults2clicked";
    using ResultsClicked = void (*)(t_object *, double, double);
    // The coordinates are doubles, so the method is looked up and called through its exact
    // signature. A master's method under either name must take the object and two doubles; a null
    // result means nothing is called.
    if (method m = zgetfn(findMaster, gensym(message))) {
        const juce::Rectangle<int> screen = label.getScreenBounds();
        reinterpret_cast<ResultsClicked>(reinterpret_cast<void *>(m))(findMaster, screen.getX(), screen.getBottom());
    }
}

} // namespace zov::toolkit
