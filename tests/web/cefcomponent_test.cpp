/* The page component's input and the image renderer's checks: buttons, wheel deltas, keys (one
   down, one character, one up for a held key; command keys left to the menus), and buffers and
   rectangles from a broken host refused. */
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "web/engine/cefcomponent.h"
#include "web/engine/imagerenderer.h"
#include "webtest.h"

namespace {

using namespace zovtest;
using zov::web::CefComponentOffscreen;
using zov::web::CefJuceImageRenderer;
using zov::web::HostMessage;

// Stands in for the browser at the far end of the page component. Each input message is flattened
// into one line of text, so a case can compare a whole sequence, its order included, by string
// equality.
struct RecordedInput : zov::web::WebInputTarget {
    std::vector<std::string> sent;
    bool browser = true;
    bool sendInput(HostMessage kind, CefRefPtr<CefListValue> args) override
    {
        // A refused message leaves no trace in the list, and false reports that there is no
        // browser; the last key check relies on this.
        if (!browser)
            return false;
        std::string text = std::to_string(static_cast<int>(kind));
        // Texts are copied and every other type goes through GetInt, so kind 8 with 0, 0, "a", 0
        // becomes "8 0 0 a 0".
        for (std::size_t i = 0; i < args->GetSize(); ++i)
            text += " " + (args->GetType(i) == VTYPE_STRING ? args->GetString(i) : std::to_string(args->GetInt(i)));
        sent.push_back(text);
        return true;
    }
    void filesDragged(const juce::StringArray &) override {}
};

// Wires a real component to the recorder and a renderer. The fixture keeps its own shared pointers
// to both, so a case can read what was sent, switch the browser off or drive the renderer
// directly.
class WebComponent : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        target = std::make_shared<RecordedInput>();
        renderer = std::make_shared<CefJuceImageRenderer>();
        page = std::make_unique<CefComponentOffscreen>(target, renderer);
        page->setBounds(0, 0, 100, 80);
        // Drops whatever construction and sizing sent, so that a case's expected list begins with
        // its own first event.
        target->sent.clear();
    }
    void TearDown() override
    {
        // The component goes first, while everything the base fixture set up still exists.
        page.reset();
        WebTest::TearDown();
    }
    // Every event sits at (10, 20), which is the "10 20" in the expected lines; the cases vary the
    // modifiers.
    juce::MouseEvent event(juce::ModifierKeys mods, int clicks = 1)
    {
        auto &source = *juce::Desktop::getInstance().getMouseSource(0);
        return juce::MouseEvent(source, {10.0f, 20.0f}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, page.get(), page.get(),
                                juce::Time::getCurrentTime(), {10.0f, 20.0f}, juce::Time::getCurrentTime(), clicks,
                                false);
    }

    std::shared_ptr<RecordedInput> target;
    std::shared_ptr<CefJuceImageRenderer> renderer;
    std::unique_ptr<CefComponentOffscreen> page;
};

TEST_F(WebComponent, ButtonsArePressedOnceAndAllReleasedInOrder)
{
    using M = juce::ModifierKeys;
    page->mouseDown(event(M(M::leftButtonModifier | M::rightButtonModifier)));
    // Left is already down, so this second press must add nothing: four lines are expected, not
    // five.
    page->mouseDown(event(M(M::leftButtonModifier)));
    // The event names a button that was never pressed, yet left and right are both released. The
    // releases therefore cannot be derived from the event's modifiers, only from what the
    // component remembers as down.
    page->mouseUp(event(M(M::middleButtonModifier)));
    // The second field is 1 for a press and 2 for a release: "6 1 10 20 3 1 80" is button 3
    // pressed at (10, 20) with one click.
    const std::vector<std::string> expected = {"6 1 10 20 1 1 80", "6 1 10 20 3 1 80", "6 2 10 20 1 1 0",
                                               "6 2 10 20 3 1 0"};
    EXPECT_EQ(target->sent, expected) << "kind, x, y, button, clicks, modifiers";
}

TEST_F(WebComponent, WheelIncrementsBecomeTenfoldDeltasTruncated)
{
    struct Case {
        float increment;
        int delta;
    };
    // Truncation is towards zero: 0.15 gives 1.5 and so 1, and -0.25 gives -2.5 and so -2, where
    // rounding down would give -3. The 0.05 case shows that a delta of 0 is still sent.
    for (const Case &k : {Case{0.15f, 1}, Case{0.05f, 0}, Case{-0.25f, -2}}) {
        target->sent.clear();
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = k.increment;
        page->mouseWheelMove(event({}), wheel);
        EXPECT_EQ(target->sent, std::vector<std::string>{"7 10 20 0 " + std::to_string(k.delta) + " 0"});
    }
}

TEST_F(WebComponent, CommandKeysGoToTheMenusAndAHeldKeyIsOneDownOneCharacter)
{
    EXPECT_FALSE(page->keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 'c')));
    EXPECT_TRUE(target->sent.empty());
    const juce::KeyPress a('a', 0, 'a');
    EXPECT_TRUE(page->keyPressed(a));
    // The down (0) has to come before the character (2); the up (1) follows only when the key
    // state changes.
    EXPECT_EQ(target->sent, (std::vector<std::string>{"8 0 0 a 0", "8 2 0 a 0"}));
    // Not held on this X server's keyboard: its key-state change releases it.
    page->keyStateChanged(false);
    EXPECT_EQ(target->sent.back(), "8 1 0 a 0");
    target->sent.clear();
    page->keyStateChanged(false);
    EXPECT_TRUE(target->sent.empty()) << "released once only";

    target->browser = false;
    EXPECT_TRUE(page->keyPressed(a)) << "without a browser a key is still taken";
}

TEST_F(WebComponent, TheRendererRefusesBuffersAndRectanglesOutsideWhatWasShared)
{
    const int w = 16, h = 8, stride = w * 4;
    const int small = memfd_create("short", MFD_CLOEXEC);
    // The buffer needs 64 * 8 = 512 bytes and the file gets 256.
    ASSERT_EQ(ftruncate(small, stride * h / 2), 0);
    EXPECT_FALSE(renderer->setBuffer(small, w, h, stride)) << "a buffer larger than its memfd";
    const int huge = memfd_create("huge", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(huge, 4096), 0);
    EXPECT_FALSE(renderer->setBuffer(huge, 20000, 1, 80000)) << "a side beyond 16,384";
    const int good = memfd_create("good", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(good, stride * h), 0);
    // The mapping is shared, so the pixels written here are what the renderer finds through the
    // descriptor.
    auto *pixels = static_cast<uint32_t *>(mmap(nullptr, stride * h, PROT_READ | PROT_WRITE, MAP_SHARED, good, 0));
    for (int i = 0; i < w * h; ++i)
        pixels[i] = 0xff00ff00u;
    ASSERT_TRUE(renderer->setBuffer(good, w, h, stride));

    auto rect = [](int x, int y, int rw, int rh) {
        auto r = CefListValue::Create();
        r->SetInt(0, x);
        r->SetInt(1, y);
        r->SetInt(2, rw);
        r->SetInt(3, rh);
        return r;
    };
    // In turn: a rectangle starting left of the buffer, one ending at column 17 of 16, one whose
    // area overflows an int, and an entry that is no rectangle at all.
    auto outside = CefListValue::Create();
    outside->SetList(0, rect(-1, 0, 2, 2));
    outside->SetList(1, rect(w - 1, 0, 2, 2));
    outside->SetList(2, rect(0, 0, 0x7fffffff, 0x7fffffff));
    outside->SetInt(3, 4);
    EXPECT_TRUE(renderer->paint(*outside));
    // Pixel (0, 0) would turn green if the first or third rectangle were clipped to the buffer, so
    // it shows that they are skipped whole.
    EXPECT_EQ(renderer->image().getPixelAt(0, 0).getARGB(), 0u) << "nothing outside was copied";

    auto inside = CefListValue::Create();
    inside->SetList(0, rect(2, 2, 4, 4));
    EXPECT_TRUE(renderer->paint(*inside));
    EXPECT_EQ(renderer->image().getPixelAt(3, 3).getARGB(), 0xff00ff00u);
    // The rectangle covers columns 2 to 5, so column 7 keeps its old value although the shared
    // buffer is green there too.
    EXPECT_EQ(renderer->image().getPixelAt(7, 3).getARGB(), 0u) << "only the rectangle";
    munmap(pixels, stride * h);
}

} // namespace
