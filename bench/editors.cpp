/* The toolkit's patched editors and viewports, painted off screen on an X server's toolkit (run
   under xvfb-run; the figures are Xvfb's): (a) a wheel step and an arrow step on a 100,000-row ListBox with overlay scroll
   bars beside the same list in JUCE's own mode, and the overlay hover check per mouse move;
   (b) indentSelection of 10,000 lines and its undo beside CodeDocument::insertText per line and
   its undo; (c) 10,000 characters typed into a TextEditor with disallowed characters and a
   listener reading getTextInsertedByTextEntry beside one with neither. Items are steps, lines
   and characters. */
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace {

// One class serves both settings: the flag is what the viewport mode query returns, so flipping it
// before a list is built picks overlay bars or JUCE's own mode.
struct Mode : juce::LookAndFeel_V4 {
    bool overlay = false;
    bool getViewportMouseoverScrollMode() override { return overlay; }
};

struct Rows : juce::ListBoxModel {
    int getNumRows() override { return 100000; }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(row), 2, 0, w - 4, h, juce::Justification::centredLeft);
    }
};

// Builds a mouse event at x, y in c's own coordinates, with no buttons held. The same point and
// the current time serve as mouse-down position and time, with one click and no drag, so the event
// reads as a plain hover or wheel event.
juce::MouseEvent eventAt(juce::Component *c, float x, float y)
{
    const juce::Point<float> p{x, y};
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, c, c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 1, false);
}

/* A list in the given mode, off screen; each step scrolls and paints it into an image. */
struct ShownList {
    // The mode is the default look only while the list is constructed and sized, so code that asks
    // for it then sees the overlay flag. Passing null afterwards returns the default to JUCE's own
    // look, so no global pointer to this object's mode is left.
    explicit ShownList(bool overlay)
    {
        mode.overlay = overlay;
        juce::LookAndFeel::setDefaultLookAndFeel(&mode);
        list = std::make_unique<juce::ListBox>("rows", &rows);
        list->setBounds(0, 0, 300, 600);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    ~ShownList() { list.reset(); }
    // The list keeps a raw pointer to rows, so it must be destroyed first. Being declared last
    // ensures that as well as the explicit reset in the destructor does; keep it below rows.
    Mode mode;
    Rows rows;
    std::unique_ptr<juce::ListBox> list;
};

void ListWheelStep(benchmark::State &state)
{
    ShownList shown(state.range(0) != 0);
    auto *vp = shown.list->getViewport();
    juce::Image frame(juce::Image::RGB, 300, 600, false);
    float dy = -0.25f;
    for (auto _ : state) {
        const juce::MouseWheelDetails w{0, dy, false, false, false};
        // Calling the viewport's method directly bypasses JUCE's event dispatch, which would also
        // call mouse listeners. The viewport's own listener, if it has one, is therefore handed
        // the same event by hand.
        vp->mouseWheelMove(eventAt(vp, 100, 100), w);
        if (auto *l = vp->getMouseListener())
            l->mouseWheelMove(eventAt(vp, 100, 100), w);
        juce::Graphics g(frame);
        shown.list->paintEntireComponent(g, false);
        // With JUCE's default row height of 22, 100,000 rows make 2,200,000 pixels. Turning round
        // beyond 2,000,000 happens before the end of the list could stop the view.
        if (vp->getViewPositionY() > 100000 * 20)
            dy = -dy;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ListWheelStep)->Arg(0)->Arg(1)->ArgName("overlay")->Unit(benchmark::kMicrosecond);

void ListArrowStep(benchmark::State &state)
{
    ShownList shown(state.range(0) != 0);
    juce::Image frame(juce::Image::RGB, 300, 600, false);
    int row = 0;
    for (auto _ : state) {
        // Selects rows 1, 2 and so on, and 99,999 wraps to 0. The arrow key then goes straight to
        // the viewport, so it scrolls the view and does not pass through the list's own key
        // handling, which would move the selection.
        shown.list->selectRow(row = (row + 1) % 100000);
        shown.list->getViewport()->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        juce::Graphics g(frame);
        shown.list->paintEntireComponent(g, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ListArrowStep)->Arg(0)->Arg(1)->ArgName("overlay")->Unit(benchmark::kMicrosecond);

void OverlayHoverCheck(benchmark::State &state)
{
    ShownList shown(true);
    auto *vp = shown.list->getViewport();
    auto *listener = vp->getMouseListener();
    float x = 0;
    for (auto _ : state) {
        listener->mouseMove(eventAt(vp, x, 300));
        // x walks 0 to 299 and returns to 0, so the 300 positions cross the full width of the
        // list, including its right edge.
        x = x >= 299 ? 0 : x + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OverlayHoverCheck)->Unit(benchmark::kNanosecond);

juce::String tenThousandLines()
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < 10000; ++i)
        text << "line " << i << " of the script\n";
    return text.toString();
}

void IndentSelectionAndUndo(benchmark::State &state)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(tenThousandLines());
    for (auto _ : state) {
        // Loading the text is itself undoable, so a new transaction is needed to separate it from
        // the indent. The undo then removes just this pass's spaces, and each iteration starts
        // from the same text.
        doc.newTransaction();
        doc.prependEachLineInSelection({doc, 0, 0}, {doc, 9999, 0}, "    ");
        doc.undo();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(IndentSelectionAndUndo)->Unit(benchmark::kMillisecond);

void InsertTextPerLineAndUndo(benchmark::State &state)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(tenThousandLines());
    for (auto _ : state) {
        doc.newTransaction();
        // The inserted text has no line break, so line numbers stay valid while the loop runs. All
        // 10,000 inserts fall into one transaction, which is why a single undo takes them back.
        for (int line = 0; line < 10000; ++line)
            doc.insertText(juce::CodeDocument::Position(doc, line, 0), "    ");
        doc.undo();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(InsertTextPerLineAndUndo)->Unit(benchmark::kMillisecond);

// Adding up the lengths gives the listener a result that depends on the text it read, which Typing
// passes to DoNotOptimize.
struct Reader : juce::TextEditor::Listener {
    int length = 0;
    void textEditorTextChanged(juce::TextEditor &e) override { length += e.getTextInsertedByTextEntry().length(); }
};

void Typing(benchmark::State &state)
{
    const bool restricted = state.range(0) != 0;
    for (auto _ : state) {
        // A fresh editor for each iteration keeps text from piling up between passes. Making it is
        // timed too, but that cost is spread over 10,000 characters.
        juce::TextEditor editor;
        editor.setMultiLine(true);
        editor.setBounds(0, 0, 400, 300);
        Reader reader;
        if (restricted) {
            // A maximum length of 0 means no limit, and the empty allowed set permits every
            // character. The typed text holds only letters and spaces, so none of the disallowed
            // characters occur in it.
            editor.setInputRestrictions(0, {}, "#$%");
            editor.addListener(&reader);
        }
        for (int i = 0; i < 10000; ++i) {
            // Every ninth character is a space, which gives the multi-line editor places to wrap:
            // i = 0 to 7 gives a to h, i = 8 a space, i = 9 the letter j.
            const juce::juce_wchar c = i % 9 == 8 ? ' ' : juce::juce_wchar('a' + i % 26);
            editor.keyPressed(juce::KeyPress(int(c), 0, c));
        }
        // TextEditor posts its change notifications as messages, so the loop has to run for the
        // listener to hear of the typing while the editor still exists.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        benchmark::DoNotOptimize(reader.length);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Typing)->Arg(0)->Arg(1)->ArgName("restricted")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmarks create components and use the Desktop, so JUCE must be up before any of them
    // runs and stay up until the last has finished.
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
