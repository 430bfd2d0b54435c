/* The Save Snippet strip with its owner: suggested names, the pause after a strip finished,
   where the strip sits beside its button, the phase texts with a save that fails and one that
   answers an id, and the link. The strip lives in a plain frame component here. */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browserui/snippets/favoritesave.h"
#include "data/dictionary.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "toolkit/favoritesave.h"

namespace {

using zov::toolkit::FavoriteSaveComponent;

long g_shown = 0;

// Returns 0 for success and gives an id that recordShown can later be checked against.
long saveWithId(t_object *, const char *, long, long *id)
{
    *id = 42;
    return 0;
}
/* The file written, but no database to give it a row: the save's answer without a file database. */
long saveWithoutRow(t_object *, const char *, long, long *id)
{
    *id = 0;
    return 0;
}
void recordShown(long id) { g_shown = id; }

/* A frame with one toolbar item for "savesnippet"; the strip made as the window's frame makes it. */
struct Frame {
    // The strip refers to both components, so they are declared before it: members are built in
    // this order and destroyed in reverse.
    juce::Component frame;
    juce::Component item;
    // Finds the button by command; any command other than "savesnippet" gets null.
    FavoriteSaveComponent strip{frame, [this](t_symbol *c) { return c == gensym("savesnippet") ? &item : nullptr; }};
    Frame(juce::Rectangle<int> itemBounds)
    {
        frame.setBounds(0, 0, 600, 400);
        item.setBounds(itemBounds);
        frame.addAndMakeVisible(item);
    }
};

class FavoriteSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The finish time is shared by all strips and outlives a test, so each test first waits
        // for the previous one's pause to end.
        waitOutThePause();
        dict = dictionary_new();
        atom_setobj(&box, dict);
    }
    void TearDown() override
    {
        // Puts back empty seams, so a save function set by one test does not serve the next.
        zov::browserui::setSnippetStripSeams({});
        object_free(dict);
    }
    /* A new strip owner may not be made within a second of the last strip's finish. */
    static void waitOutThePause()
    {
        // A finish time of 0 means that no strip has finished yet, so there is nothing to wait
        // for.
        while (FavoriteSaveComponent::lastFinished() != 0 &&
               juce::Time::currentTimeMillis() - FavoriteSaveComponent::lastFinished() < 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static std::string suggested(t_object *owner)
    {
        const char *text = nullptr;
        object_method(owner, gensym("gettext"), &text);
        return text ? text : "<none>";
    }
    static std::string serialText(long n)
    {
        char s[24];
        // Pads to at least three digits: 7 becomes "007", while 1234 keeps its four.
        std::snprintf(s, sizeof s, "%.3ld", n);
        return s;
    }

    t_dictionary *dict = nullptr;
    t_atom box{};
};

TEST_F(FavoriteSave, SuggestsTheFirstObjectsClassWithTheSerial)
{
    // Read before the owner is made and compared relatively, because the serial depends on what
    // ran earlier in the process.
    const long serial = zov::browserui::favoritesaveSerial();
    t_object *owner = favoritesave_new(nullptr, nullptr, gensym("savesnippet"), 1, &box);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(suggested(owner), "snippet-dictionary" + serialText(serial));
    // The return key moves the suggestion on to the next serial, from 007 to 008 for instance. The
    // id still reads -1, as this test installs no save that could supply one.
    object_method(owner, gensym("favoritesavereturnkey"), "my pack");
    EXPECT_EQ(suggested(owner), "snippet-dictionary" + serialText(serial + 1));
    long id = 0;
    object_method(owner, gensym("getid"), &id);
    EXPECT_EQ(id, -1);
    object_method(owner, gensym("cleanup"));
}

std::vector<std::pair<t_symbol *, long>> g_checkMarks;

t_zov_err recordCheckMark(t_symbol *command, long state)
{
    g_checkMarks.emplace_back(command, state);
    return ZOV_ERR_NONE;
}

// The whole list is compared, so making the owner must not report a check mark either; one call
// with state 0 is expected, from the cleanup.
TEST_F(FavoriteSave, CleanupClearsTheCommandsCheckMark)
{
    g_checkMarks.clear();
    zov::app::setCommandStateCalls(&recordCheckMark, nullptr);
    t_object *owner = favoritesave_new(nullptr, nullptr, gensym("savesnippet"), 1, &box);
    ASSERT_NE(owner, nullptr);
    object_method(owner, gensym("cleanup"));
    zov::app::setCommandStateCalls(nullptr, nullptr);
    const std::vector<std::pair<t_symbol *, long>> cleared{{gensym("savesnippet"), 0}};
    EXPECT_EQ(g_checkMarks, cleared);
}

TEST_F(FavoriteSave, SitsBesideItsButtonInsideTheFrame)
{
    // The strip is 310 wide in a frame of 600 and takes its top and height from the button. The
    // first button ends at 129, and 129 + 310 = 439 fits, so the strip starts there. The second
    // ends at 529, and 839 would stick out, so it is pushed back to 600 - 310 = 290.
    struct Case {
        juce::Rectangle<int> item, strip;
    } cases[] = {
        {{100, 370, 29, 30}, {129, 370, 310, 30}},
        {{500, 372, 29, 28}, {290, 372, 310, 28}},
    };
    for (const Case &c : cases) {
        waitOutThePause();
        Frame f(c.item);
        t_object *owner = favoritesave_new(nullptr, nullptr, gensym("savesnippet"), 1, &box);
        ASSERT_NE(owner, nullptr);
        f.strip.setOwner(owner);
        f.strip.activate(true);
        EXPECT_EQ(f.strip.getBounds(), c.strip);
        EXPECT_EQ(f.strip.getParentComponent(), &f.frame);
        f.item.setBounds(c.item.translated(-40, 0));
        // The size is the same as before, so JUCE sends no resize; the explicit layout call is
        // what makes the strip follow its button.
        f.frame.setSize(600, 400);
        f.strip.layout();
        // After the move the right edges are 89 and 489: the first strip follows to 89, the second
        // would end at 799 and stays at 290.
        const int right = c.item.getRight() - 40;
        EXPECT_EQ(f.strip.getX(), right + 310 > 600 ? 290 : right);
        f.strip.fade();
        EXPECT_EQ(f.strip.getOwner(), nullptr);
    }
}

// The link needs both a nonzero id and more than one box: one box with id 42 shows none, nor do
// two boxes with id 0. Escape cancels even though the save would have succeeded.
TEST_F(FavoriteSave, PhasesWithAFailingSaveEscapeAndAnId)
{
    struct Case {
        const char *what;
        long count;
        bool escape;
        long (*save)(t_object *, const char *, long, long *);
        const char *phase;
        bool link;
    } cases[] = {
        {"no save built", 2, false, nullptr, "Snippet not saved", false},
        {"escape", 2, true, &saveWithId, "Save cancelled", false},
        {"saved, one box", 1, false, &saveWithId, "Snippet saved!", false},
        {"saved, two boxes", 2, false, &saveWithId, "Snippet saved!", true},
        {"saved without a database row", 2, false, &saveWithoutRow, "Snippet saved!", false},
    };
    for (const Case &c : cases) {
        waitOutThePause();
        zov::browserui::SnippetStripSeams seams;
        seams.save = c.save;
        seams.showInBrowser = &recordShown;
        zov::browserui::setSnippetStripSeams(seams);
        Frame f({100, 370, 29, 30});
        t_atom two[2] = {box, box};
        // A dictionary serves as the view object. It is freed at the end of the case, once the
        // strip has let go of its owner.
        t_object *view = reinterpret_cast<t_object *>(dictionary_new());
        t_object *owner = favoritesave_new(view, nullptr, gensym("savesnippet"), c.count, two);
        ASSERT_NE(owner, nullptr) << c.what;
        f.strip.setOwner(owner);
        f.strip.activate(true);
        EXPECT_EQ(f.strip.textForPhase(), "Save Snippet") << c.what;
        juce::TextEditor &editor = *f.strip.getEditor().getEditor();
        // The suggested name is fully selected, so typing replaces it.
        EXPECT_EQ(editor.getHighlightedRegion().getLength(), editor.getTotalNumChars()) << c.what;
        if (c.escape)
            f.strip.textEditorEscapeKeyPressed(editor);
        else
            f.strip.textEditorReturnKeyPressed(editor);
        // A further escape after the finish must change nothing: a saved snippet must not turn
        // into "Save cancelled".
        f.strip.textEditorEscapeKeyPressed(editor);
        EXPECT_TRUE(f.strip.isFinished()) << c.what;
        EXPECT_EQ(f.strip.textForPhase(), c.phase) << c.what;
        EXPECT_EQ(f.strip.getLink().isVisible(), c.link) << c.what;
        EXPECT_FALSE(f.strip.getEditor().isVisible()) << c.what;
        EXPECT_EQ(favoritesave_new(nullptr, nullptr, gensym("savesnippet"), 1, &box), nullptr)
            << c.what << ": a strip asked for at once";
        // Reset for each case, so an earlier 42 cannot pass for a fresh call.
        g_shown = 0;
        // The strip ends in one of two ways: a click on the link shows the saved id in the
        // browser, or the timer runs out and shows nothing. Both release the owner.
        if (c.link)
            f.strip.buttonClicked(&f.strip.getLink());
        else
            f.strip.timerCallback();
        EXPECT_EQ(g_shown, c.link ? 42 : 0) << c.what;
        EXPECT_EQ(f.strip.getOwner(), nullptr) << c.what;
        object_free(view);
    }
}

} // namespace
