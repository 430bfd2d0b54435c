/* The patched toolkit's drop-target lookup and its drags from other programs, on the process's
   own Xvfb: targets are found depth-first among visible components (a target under a component
   that takes no drops still gets them), a file drag asks a target about its interest once, URL
   and colour drags reach DragAndDropTargets with the application's description and the peer's
   component as their source, and a target places the drag image of the toolkit's own drags. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace nativedragstest {

/* A drop target of both kinds that records what it hears as "<name> <event>". */
struct RecordingTarget : juce::Component, juce::DragAndDropTarget, juce::FileDragAndDropTarget {
    RecordingTarget(std::string name, std::vector<std::string> &heard, bool interested = true)
        : name(std::move(name)), heard(heard), interested(interested)
    {
    }
    bool isInterestedInDragSource(const SourceDetails &d) override
    {
        lastDescription = d.description.toString();
        lastSource = d.sourceComponent.get();
        return interested;
    }
    void itemDragEnter(const SourceDetails &d) override { note("enter", d.localPosition); }
    void itemDragMove(const SourceDetails &d) override { note("move", d.localPosition); }
    void itemDragExit(const SourceDetails &) override { heard.push_back(name + " exit"); }
    void itemDropped(const SourceDetails &d) override
    {
        lastDescription = d.description.toString();
        lastSource = d.sourceComponent.get();
        note("drop", d.localPosition);
    }
    bool itemGetDragImageOffset(const SourceDetails &, juce::Point<int> &offset) override
    {
        if (!placesImage)
            return false;
        // Keeps the image's top-left on this target's (5, 5), wherever the mouse is.
        offset = juce::Point<int>(5, 5) - lastPoint;
        return true;
    }

    bool isInterestedInFileDrag(const juce::StringArray &) override
    {
        ++fileInterestQuestions;
        return interested;
    }
    void fileDragEnter(const juce::StringArray &, int x, int y) override { note("fileenter", {x, y}); }
    void fileDragMove(const juce::StringArray &, int x, int y) override { note("filemove", {x, y}); }
    void fileDragExit(const juce::StringArray &) override { heard.push_back(name + " fileexit"); }
    void filesDropped(const juce::StringArray &files, int x, int y) override
    {
        note("filedrop " + files.joinIntoString(",").toStdString(), {x, y});
    }

    void note(const std::string &what, juce::Point<int> p)
    {
        lastPoint = p;
        heard.push_back(name + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }

    std::string name;
    std::vector<std::string> &heard;
    bool interested;
    bool placesImage = false;
    int fileInterestQuestions = 0;
    juce::String lastDescription;
    juce::Component *lastSource = nullptr;
    juce::Point<int> lastPoint;
};

/* The application a URL or colour dragged in is described by. */
struct DescribingApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "drags"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
    juce::String translateColourIntoDragDescription(juce::Colour c) override { return "colour " + c.toString(); }
    juce::String translateURLIntoDragDescription(const juce::String &url) override { return "url " + url; }
};

juce::JUCEApplicationBase *makeNoApplication() { return nullptr; }

class NativeDrags : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startOwnXServer());
        window = std::make_unique<RecordingTarget>("window", heard, false);
        window->setBounds(40, 40, 300, 200);
        below = std::make_unique<RecordingTarget>("below", heard);
        window->addAndMakeVisible(*below);
        below->setBounds(20, 20, 120, 100);
        window->addToDesktop(0);
        window->setVisible(true);
        pumpIdle();
    }
    void TearDown() override
    {
        cover.reset();
        below.reset();
        window.reset();
    }
    juce::ComponentPeer &peer() { return *window->getPeer(); }

    std::vector<std::string> heard;
    std::unique_ptr<RecordingTarget> window, below;
    std::unique_ptr<juce::Component> cover;
};

struct CoverCase {
    std::string name;
    enum Kind { none, plain, ignoresMouse, interested, uninterested, hiddenInterested } kind;
    // What each drag reaches ("" for nothing): a file drag and the toolkit's own drag look for an
    // interested target; a URL drag takes the frontmost target and asks only it.
    std::string fileReceiver, urlReceiver, dragReceiver;
};

TEST_F(NativeDrags, ATargetCoveredByAComponentThatTakesNoDropsStillGetsThem)
{
    const std::vector<CoverCase> cases = {
        {"nothing over it", CoverCase::none, "below", "below", "below"},
        {"under a plain component", CoverCase::plain, "below", "below", "below"},
        {"under a component ignoring the mouse", CoverCase::ignoresMouse, "below", "below", "below"},
        {"under an interested target", CoverCase::interested, "cover", "cover", "cover"},
        {"under a target not interested", CoverCase::uninterested, "below", "", "below"},
        {"under a hidden interested target", CoverCase::hiddenInterested, "below", "below", "below"},
    };
    const juce::Point<int> at(60, 50); // in the window: (40, 30) in "below", (20, 20) in a cover
    const auto expected = [](const std::string &who, std::vector<std::string> events) {
        if (who.empty())
            return std::vector<std::string>{};
        for (std::string &e : events) {
            e = who + " " + e;
            if (e.find("exit") == std::string::npos)
                e += who == "cover" ? " 20,20" : " 40,30";
        }
        return events;
    };
    for (const CoverCase &c : cases) {
        SCOPED_TRACE(c.name);
        cover.reset();
        switch (c.kind) {
        case CoverCase::none:
            break;
        case CoverCase::plain:
        case CoverCase::ignoresMouse:
            cover = std::make_unique<juce::Component>();
            cover->setInterceptsMouseClicks(c.kind == CoverCase::plain, c.kind == CoverCase::plain);
            break;
        default:
            cover = std::make_unique<RecordingTarget>("cover", heard, c.kind != CoverCase::uninterested);
        }
        if (cover) {
            window->addAndMakeVisible(*cover);
            cover->setBounds(40, 30, 80, 60);
            cover->setVisible(c.kind != CoverCase::hiddenInterested);
        }

        heard.clear();
        EXPECT_EQ(peer().handleFileDragMove({"/tmp/a.zovpat"}, at), !c.fileReceiver.empty());
        peer().handleFileDragExit({"/tmp/a.zovpat"});
        EXPECT_EQ(heard, expected(c.fileReceiver, {"fileenter", "filemove", "fileexit"}));

        heard.clear();
        EXPECT_EQ(peer().handleURLDragMove("https://example.org/", at), !c.urlReceiver.empty());
        peer().handleURLDragExit("https://example.org/");
        EXPECT_EQ(heard, expected(c.urlReceiver, {"enter", "move", "exit"}));

        juce::Component *found = juce::Desktop::getInstance().findInterestedDragAndDropComponentAt(
            window->localPointToGlobal(at), "anything", window.get());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(dynamic_cast<RecordingTarget *>(found)->name, c.dragReceiver);
    }
}

TEST_F(NativeDrags, AFileDragAsksItsTargetOnceAndDropsOnTheMessageLoop)
{
    const juce::StringArray files{"/tmp/one.zovpat", "/tmp/two.wav"};
    EXPECT_TRUE(peer().handleFileDragMove(files, {50, 40}));
    EXPECT_TRUE(peer().handleFileDragMove(files, {70, 60}));
    EXPECT_EQ(below->fileInterestQuestions, 1) << "the target already entered is not asked again";

    // Off every target: the window itself is not interested, so nothing takes the drag.
    EXPECT_FALSE(peer().handleFileDragMove(files, {250, 150}));
    EXPECT_EQ(heard.back(), "below fileexit");

    heard.clear();
    EXPECT_TRUE(peer().handleFileDragDrop(files, {30, 25}));
    EXPECT_EQ(heard, (std::vector<std::string>{"below fileenter 10,5", "below filemove 10,5"}))
        << "the drop is handed over later, not inside the peer's call";
    ASSERT_TRUE(pumpUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard.back(), "below filedrop /tmp/one.zovpat,/tmp/two.wav 10,5");
}

TEST_F(NativeDrags, UrlAndColourDragsCarryTheApplicationsDescriptionAndDropAtOnce)
{
    // Without an application the description is empty, and targets that take it still get it.
    EXPECT_TRUE(peer().handleURLDragMove("https://example.org/x", {50, 40}));
    EXPECT_TRUE(peer().handleURLDragDrop("https://example.org/x", {50, 40}));
    EXPECT_EQ(heard.back(), "below drop 30,20");
    EXPECT_EQ(below->lastDescription, "");
    EXPECT_EQ(below->lastSource, window.get()) << "the source is the peer's own component";

    juce::JUCEApplicationBase::createInstance = &makeNoApplication; // makes the object below the one
    {
        DescribingApplication app;
        heard.clear();
        EXPECT_TRUE(peer().handleURLDragDrop("https://example.org/x", {50, 40}));
        EXPECT_EQ(below->lastDescription, "url https://example.org/x");
        const juce::Colour orange = juce::Colours::orange.withAlpha(0.5f);
        EXPECT_TRUE(peer().handleColourDragMove(orange, {50, 40}));
        EXPECT_EQ(below->lastDescription, "colour " + orange.toString());
        EXPECT_TRUE(peer().handleColourDragDrop(orange, {60, 45}));
        EXPECT_EQ(heard, (std::vector<std::string>{"below enter 30,20", "below move 30,20", "below drop 30,20",
                                                   "below enter 30,20", "below move 30,20", "below move 40,25",
                                                   "below drop 40,25"}));
    }
    juce::JUCEApplicationBase::createInstance = nullptr;

    // A peer's DragInfo goes to the handler of what it carries.
    heard.clear();
    juce::ComponentPeer::DragInfo colourInfo;
    colourInfo.colour = juce::Colours::red;
    colourInfo.hasColour = true;
    colourInfo.position = {50, 40};
    EXPECT_FALSE(colourInfo.isEmpty());
    EXPECT_TRUE(peer().handleDragMove(colourInfo));
    peer().handleDragExit(colourInfo);
    EXPECT_EQ(heard, (std::vector<std::string>{"below enter 30,20", "below move 30,20", "below exit"}));
}

TEST_F(NativeDrags, AModalComponentInTheWayDiscardsTheDrop)
{
    juce::Component modal;
    modal.setBounds(500, 400, 50, 50);
    modal.addToDesktop(0);
    modal.setVisible(true);
    modal.enterModalState(false);
    EXPECT_TRUE(peer().handleURLDragMove("https://example.org/", {50, 40}));
    heard.clear();
    EXPECT_TRUE(peer().handleURLDragDrop("https://example.org/", {50, 40}));
    EXPECT_EQ(heard, (std::vector<std::string>{"below move 30,20"}));
    modal.exitModalState(0);
}

/* The window a drag of the toolkit's own starts from: the mouse pressed and moved over the
   source starts it, as any program's drag source does. */
struct DragWindow : juce::Component, juce::DragAndDropContainer {
    struct Source : juce::Component {
        void mouseDrag(const juce::MouseEvent &) override
        {
            if (auto *c = juce::DragAndDropContainer::findParentDragContainerFor(this); c && !c->isDragAndDropActive()) {
                juce::Image image(juce::Image::ARGB, 16, 16, true);
                c->startDragging("item", this, juce::ScaledImage(image), false);
            }
        }
    } source;
};

TEST_F(NativeDrags, ATargetPlacesTheDragImageOfTheToolkitsOwnDrags)
{
    DragWindow dragWindow;
    dragWindow.setBounds(400, 40, 300, 200);
    dragWindow.addAndMakeVisible(dragWindow.source);
    dragWindow.source.setBounds(0, 0, 60, 60);
    RecordingTarget target("target", heard);
    target.placesImage = true;
    dragWindow.addAndMakeVisible(target);
    target.setBounds(100, 20, 150, 150);
    dragWindow.addToDesktop(0);
    dragWindow.setVisible(true);
    pumpIdle();

    xinput::moveTo(420, 60);
    xinput::button(1, true);
    for (int x = 430; x <= 470; x += 10)
        xinput::moveTo(x, 60);
    ASSERT_TRUE(pumpUntil([&] { return dragWindow.isDragAndDropActive(); }));
    // Over the target: (560, 120) on the screen is (60, 60) in it.
    xinput::moveTo(560, 120);
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty() && heard.back() == "target move 60,60"; }));
    juce::Component *image = nullptr;
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < dragWindow.getNumChildComponents(); ++i)
        if (dragWindow.getChildComponent(i) != &dragWindow.source && dragWindow.getChildComponent(i) != &target)
            image = dragWindow.getChildComponent(i);
    for (int i = 0; image == nullptr && i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent(i) != &dragWindow && desktop.getComponent(i) != window.get())
            image = desktop.getComponent(i);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getScreenPosition(), target.localPointToGlobal(juce::Point<int>(5, 5)));

    // Moved on over the target, the image stays where the target keeps it.
    xinput::moveTo(600, 150);
    ASSERT_TRUE(pumpUntil([&] { return heard.back() == "target move 100,90"; }));
    EXPECT_EQ(image->getScreenPosition(), target.localPointToGlobal(juce::Point<int>(5, 5)));
    xinput::button(1, false);
    ASSERT_TRUE(pumpUntil([&] { return !dragWindow.isDragAndDropActive(); }));
    EXPECT_EQ(heard.back(), "target drop 100,90");
}

} // namespace nativedragstest
