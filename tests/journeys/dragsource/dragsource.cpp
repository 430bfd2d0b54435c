/* The other program of the drop journey: a window titled "Drag Source" at (800, 200) whose
   whole area, pressed and dragged, drags the file named on the command line out of the
   program, as a file manager does. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

struct SourceArea : juce::Component {
    explicit SourceArea(juce::String file) : file(std::move(file)) {}
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::orange); }
    void mouseDrag(const juce::MouseEvent &e) override
    {
        if (dragging || e.getDistanceFromDragStart() < 5)
            return;
        dragging = true;
        juce::DragAndDropContainer::performExternalDragDropOfFiles({file}, false, this, [this] { dragging = false; });
    }
    juce::String file;
    bool dragging = false;
};

struct SourceWindow : juce::DocumentWindow {
    explicit SourceWindow(const juce::String &file)
        : DocumentWindow("Drag Source", juce::Colours::orange, 0), area(file)
    {
        setUsingNativeTitleBar(true);
        setContentNonOwned(&area, false);
        setBounds(800, 200, 200, 150);
        setVisible(true);
    }
    SourceArea area;
};

struct SourceApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "Drag Source"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String &commandLine) override
    {
        window = std::make_unique<SourceWindow>(commandLine.trim().unquoted());
    }
    void shutdown() override { window.reset(); }
    std::unique_ptr<SourceWindow> window;
};

} // namespace

START_JUCE_APPLICATION(SourceApplication)
