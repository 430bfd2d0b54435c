/* The Save Snippet strip. A save counts as done only when the owner answers an id after Return:
   otherwise the strip says "Snippet not saved" for a second and offers no link, since a name
   typed is no proof of a file written. A file written that no database row names (id 0) is
   saved, yet offers no "View in Browser": the browser finds snippets by their row, so the link
   would open nothing. */
#include "toolkit/favoritesave.h"

#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/fadeout.h"
#include "toolkit/interfacecolours.h"

namespace zov::toolkit {

namespace {

// Shared by all strips and written at the end of activate(false).
juce::int64 g_lastFinished = 0;
constexpr int kFocusRetryMs = 50;

juce::String tr(const char *text) { return juce::String::fromUTF8(str_tr(text)); }

} // namespace

juce::int64 FavoriteSaveComponent::lastFinished() { return g_lastFinished; }

FavoriteSaveComponent::FavoriteSaveComponent(juce::Component &f, ItemFinder find) : frame(f), finder(std::move(find))
{
    editor = std::make_unique<ClearableTextEditor>(false);
    editor->setBackgroundColour(juce::Colours::white);
    editor->setHasMagnifyingGlass(false);
    editor->setHasClearButton(true);
    editor->getEditor()->addListener(this);
    addAndMakeVisible(*editor);
    link = std::make_unique<UnderlinedButton>(tr("View in Browser"));
    link->setFont(juce::Font(14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
    link->setColour(juce::HyperlinkButton::textColourId, interfaceColour("favicolor", juce::Colours::white));
    link->changeWidthToFitText();
    link->addListener(this);
    // Added without being made visible: activate(false) shows it after a findable save.
    addChildComponent(*link);
    // The true also brings the mouse events of the children, so the pointer over the field or the
    // link counts as over the strip.
    addMouseListener(this, true);
}

// An owner still held at this point gets its cleanup here; after a fade() there is none left to
// tell.
FavoriteSaveComponent::~FavoriteSaveComponent()
{
    stopTimer();
    if (listening)
        frame.removeComponentListener(this);
    removeMouseListener(this);
    editor->getEditor()->removeListener(this);
    link->removeListener(this);
    if (t_object *o = owner) {
        owner = nullptr;
        object_method(o, gensym("cleanup"));
    }
}

void FavoriteSaveComponent::setOwner(t_object *o)
{
    owner = o;
    // An owner that leaves count alone counts as 1, too few for activate(false) to offer the link.
    count = 1;
    if (owner)
        object_method(owner, gensym("getcount"), &count);
}

void FavoriteSaveComponent::activate(bool show)
{
    if (show) {
        const char *text = nullptr;
        if (owner)
            object_method(owner, gensym("gettext"), &text);
        editor->getEditor()->setText(juce::String::fromUTF8(text ? text : ""), false);
        // An animation left from an earlier use is dropped and the full alpha put back before the
        // strip is shown again.
        juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
        setAlpha(1.0f);
        layout();
        frame.addAndMakeVisible(this);
        toFront(false);
        editor->setVisible(true);
        link->setVisible(false);
        finished = confirmed = cancelled = fadePending = saved = findable = false;
        // Called directly because setBounds brings no resized() when the size stays the same; the
        // field is made visible first, since resized() places visible children alone.
        resized();
        editor->getEditor()->selectAll();
        editor->getEditor()->grabKeyboardFocus();
        // The toolkit gives the field the keyboard only while its window has it, which a menu
        // that chose the command may still hold: the field asks again until it has it once.
        startTimer(kFocusRetryMs);
        if (!listening)
            frame.addComponentListener(this);
        listening = true;
        return;
    }
    if (listening)
        frame.removeComponentListener(this);
    listening = false;
    editor->setVisible(false);
    // Restarting replaces the focus-retry interval: a save stays for 3 seconds, a cancel or a
    // failure for 1, then timerCallback() takes over.
    startTimer(cancelled || !saved ? 1000 : 3000);
    finished = true;
    if (count >= 2 && !cancelled && findable) {
        link->setVisible(true);
        resized();
    }
    repaint();
    g_lastFinished = juce::Time::currentTimeMillis();
}

void FavoriteSaveComponent::layout()
{
    if (!owner)
        return;
    t_symbol *command = nullptr;
    object_method(owner, gensym("getcmd"), &command);
    juce::Component *item = command && finder ? finder(command) : nullptr;
    if (!item)
        return;
    const juce::Rectangle<int> onScreen = item->getScreenBounds();
    const juce::Point<int> screenPoint(onScreen.getRight(), frame.getScreenBounds().getBottom() - onScreen.getHeight());
    juce::Point<int> p = frame.getLocalPoint(nullptr, screenPoint);
    // The strip is 310 wide: in a frame 800 wide, a left edge of 600 would end at 910, so it moves
    // to 490.
    if (p.x + 310 > frame.getWidth())
        p.x = frame.getWidth() - 310;
    setBounds(p.x, p.y, 310, onScreen.getHeight());
}

juce::String FavoriteSaveComponent::textForPhase() const
{
    if (!finished)
        return tr("Save Snippet");
    if (cancelled)
        return tr("Save cancelled");
    return saved ? tr("Snippet saved!") : tr("Snippet not saved");
}

void FavoriteSaveComponent::fade()
{
    stopTimer();
    fadePending = false;
    fadeOutWhereShown(juce::Desktop::getInstance().getAnimator(), *this, 400);
    // The member is cleared before the message goes out, so a handler that looks back at the strip
    // finds no owner, and a second fade() sends no second cleanup.
    if (t_object *o = owner) {
        owner = nullptr;
        object_method(o, gensym("cleanup"));
    }
}

// One timer serves both phases. Until finished it asks for the keyboard and stops once the field
// has it; afterwards it fades the strip, or leaves that to mouseExit() while the pointer is over
// it.
void FavoriteSaveComponent::timerCallback()
{
    if (!finished) {
        juce::TextEditor *field = editor->getEditor();
        field->grabKeyboardFocus();
        if (field->hasKeyboardFocus(false))
            stopTimer();
        return;
    }
    stopTimer();
    if (mouseOver)
        fadePending = true;
    else
        fade();
}

void FavoriteSaveComponent::buttonClicked(juce::Button *b)
{
    if (b != link.get())
        return;
    // Sent before fade(), which forgets the owner.
    if (owner)
        object_method(owner, gensym("editclicked"));
    fade();
}

// Escape takes the path of a lost focus: the owner gets favoritesavefocuslost and the strip ends
// as cancelled.
void FavoriteSaveComponent::textEditorEscapeKeyPressed(juce::TextEditor &e) { textEditorFocusLost(e); }

void FavoriteSaveComponent::textEditorFocusLost(juce::TextEditor &e)
{
    // A focus loss arriving after the end is ignored, or the owner would be told of it once more.
    if (finished)
        return;
    const juce::String text = e.getText();
    if (owner)
        object_method(owner, gensym("favoritesavefocuslost"), text.toRawUTF8());
    if (!confirmed && !cancelled) {
        cancelled = true;
        activate(false);
    }
}

void FavoriteSaveComponent::textEditorReturnKeyPressed(juce::TextEditor &e)
{
    if (finished)
        return;
    const juce::String text = e.getText();
    long id = -1;
    if (owner) {
        object_method(owner, gensym("favoritesavereturnkey"), text.toRawUTF8());
        object_method(owner, gensym("getid"), &id);
    }
    // The -1 stands when there is no owner or it leaves id alone. An id of 7 gives saved and
    // findable, 0 gives saved alone, -1 neither.
    saved = id != -1;
    findable = id > 0;
    // Set before activate(false) hides the field, so that losing the focus then does not count as
    // a cancel.
    confirmed = true;
    activate(false);
}

void FavoriteSaveComponent::componentMovedOrResized(juce::Component &, bool, bool) { layout(); }

void FavoriteSaveComponent::mouseEnter(const juce::MouseEvent &) { mouseOver = true; }

void FavoriteSaveComponent::mouseExit(const juce::MouseEvent &)
{
    // Exits from the children arrive here too; a pointer that merely crossed from the field to the
    // bar is still inside.
    if (getLocalBounds().contains(getMouseXYRelative()))
        return;
    mouseOver = false;
    if (fadePending)
        fade();
}

void FavoriteSaveComponent::paint(juce::Graphics &g)
{
    g.fillAll(interfaceColour("patcher_io_connected_outside", juce::Colour(0xff3a6ea5)));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(14.0f));
    g.drawText(textForPhase(), textLeft, 0, 100, getHeight(), juce::Justification::centredLeft, true);
}

void FavoriteSaveComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // At the width of 310, e is 102 and the field 190 wide, which leaves 18 at the right.
    const int e = static_cast<int>(w * 0.33);
    if (editor->isVisible())
        editor->setBounds(e, 6, w - 18 - e, h - 12);
    if (link->isVisible())
        link->setBounds(e + 50, 6, w - 18 - e, h - 12);
}

} // namespace zov::toolkit
