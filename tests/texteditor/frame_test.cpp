/* The text window's frame as it lays itself out and answers the pointer and the owner: the
   find bar's widths and messages, the status line's texts and error-status clicks. */
#include <utility>

#include "jedtest.h"
#include "toolkit/lookandfeel.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/texteditor/annotations.h"
#include "toolkit/findbar/findcomponent.h"

namespace {

using namespace zovtest;
using zov::toolkit::FindComponent;

// Each call hands out the same list, which lasts for the whole process, so what an earlier test
// recorded stays in it until a test clears it.
std::vector<std::string> &masterHeard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Null until the first newMaster() call, which creates and registers the class; later calls only
// allocate from it.
t_class *g_master = nullptr;

// An index into this table is both the template argument of heardFind and the position used at
// registration, so a name and its function cannot drift apart. The count of six is repeated in
// newMaster(): a message added here without raising it there would not be registered.
const char *const kFindMessages[] = {"findtextchanged", "findreturnkeypressed", "findnextclicked",
                                     "findprevclicked", "findselectallclicked", "finddoneclicked"};

/* The bar calls its master's methods with no arguments: one function a message. */
template <int I>
void heardFind(t_object *)
{
    masterHeard().push_back(kFindMessages[I]);
}

// The integer sequence serves only to deduce I..., and the comma fold then makes one
// class_addmethod call for each index. Separate functions are needed because a method is not told
// which message called it.
template <int... I>
void addFindMethods(t_class *c, std::integer_sequence<int, I...>)
{
    (class_addmethod(c, zov::asMethod(&heardFind<I>), kFindMessages[I], ATOM_NOTCALLABLE, 0), ...);
}

// The caller owns the object and frees it with object_free.
t_object *newMaster()
{
    if (!g_master) {
        g_master = class_new("framtest_master", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        addFindMethods(g_master, std::make_integer_sequence<int, 6>());
        class_register(gensym("nobox"), g_master);
    }
    return static_cast<t_object *>(object_alloc(g_master));
}

/* Text fields and change broadcasters tell their listeners through the message queue. */
void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

class FindBar : public JedTest {};

// Measured from the laid-out bar rather than written as a number, since the width of the text
// links depends on the font.
int buttonsWidth(FindComponent &bar)
{
    return bar.getSelectAllButton().getWidth() + bar.getNextButton().getWidth() + bar.getPreviousButton().getWidth() +
           bar.getDoneButton().getWidth();
}

TEST_F(FindBar, SizesItsSearchFieldByTheRoomLeft)
{
    FindComponent bar(true);
    // The buttons have to be laid out once before their widths can be summed.
    bar.setSize(600, 26);
    const int buttons = buttonsWidth(bar);
    // The done button alone is 13 wide, so a larger sum shows that the text links have widths too.
    ASSERT_GT(buttons, 13);
    // The fields fit a third of the room, rounded down and held between 100 and 250: 400 gives
    // 133, 753 gives 251 and is cut to 250, 299 gives 99 and is raised to 100.
    const std::pair<int, int> cases[] = {{800, 250}, {753, 250}, {752, 250}, {400, 133}, {300, 100}, {299, 100}, {200, 100}};
    for (const auto &[room, field] : cases) {
        bar.setSize(40 + buttons + room, 26);
        EXPECT_EQ(bar.getSearchField().getWidth(), field) << "room " << room;
        EXPECT_EQ(bar.getSearchField().getHeight(), 20);
    }
    EXPECT_EQ(bar.getDoneButton().getBounds(), juce::Rectangle<int>(bar.getWidth() - 18, 7, 13, 13));
}

TEST_F(FindBar, PaintsTheProgramsBarBackgroundOnlyUnderItsLookAndFeel)
{
    FindComponent bar(true);
    bar.setSize(600, 26);
    juce::LookAndFeel_V4 plain;
    bar.setLookAndFeel(&plain);
    juce::Image shot = bar.createComponentSnapshot(bar.getLocalBounds(), false);
    EXPECT_EQ(shot.getPixelAt(2, 1).getAlpha(), 0) << "another look and feel: the bar paints nothing";
    zov::toolkit::ZovLookAndFeel own;
    bar.setLookAndFeel(&own);
    shot = bar.createComponentSnapshot(bar.getLocalBounds(), false);
    juce::Image bars(juce::Image::ARGB, 600, 26, true);
    {
        // The inner scope ends the Graphics before the image's pixels are read.
        juce::Graphics g(bars);
        own.paintBarBackground(g, 600, 26, false, false);
    }
    /* Down its left edge, clear of its children: the program's bar, lines and gradient. */
    for (int y = 0; y < 26; ++y)
        EXPECT_EQ(shot.getPixelAt(2, y), bars.getPixelAt(2, y)) << "row " << y;
    // Both look-and-feels are declared after the bar and are destroyed before it, so the bar has
    // to let go of them here.
    bar.setLookAndFeel(nullptr);
}

TEST_F(FindBar, HidingSelectAllKeepsTheOtherLinksWhereTheyWere)
{
    FindComponent bar(true);
    bar.setSize(700, 26);
    const int prev = bar.getPreviousButton().getX(), next = bar.getNextButton().getX();
    bar.setSelectAllVisible(false);
    // Called outright, so the positions compared below come from a full layout with the link
    // hidden.
    bar.resized();
    EXPECT_FALSE(bar.getSelectAllButton().isVisible() && bar.getSelectAllButton().getParentComponent());
    EXPECT_EQ(bar.getPreviousButton().getX(), prev);
    EXPECT_EQ(bar.getNextButton().getX(), next);
}

TEST_F(FindBar, LongResultsWidenTheLabelsLeftwardFromTheRightEdge)
{
    FindComponent bar(false);
    bar.setSize(700, 26);
    bar.setFindResult2Text("a very long second result text");
    bar.setFindResult1Text("first");
    // The second label is anchored 5 pixels from the 700-wide bar's edge, and the first ends where
    // the second begins.
    EXPECT_EQ(bar.getResultLabel2().getRight(), 695);
    EXPECT_EQ(bar.getResultLabel1().getRight(), bar.getResultLabel2().getX());
    EXPECT_GT(bar.getResultLabel2().getWidth(), bar.getResultLabel1().getWidth());
}

TEST_F(FindBar, TellsItsMasterWhatThePersonDid)
{
    t_object *master = newMaster();
    masterHeard().clear();
    FindComponent bar(true);
    bar.setSize(700, 26);
    juce::TextEditor &field = *bar.getSearchField().getEditor();
    field.insertTextAtCaret("abc");
    field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    deliverMessages();
    EXPECT_TRUE(masterHeard().empty()) << "without a master nothing is sent";
    // From here on the same actions are reported. The "abc" typed earlier is still in the field,
    // so "d" extends it.
    bar.setFindMaster(master);
    field.insertTextAtCaret("d");
    deliverMessages();
    // The second argument asks for a change notice, so clearing the field counts as a text change.
    field.setText({}, true);
    deliverMessages();
    field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    deliverMessages();
    field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    deliverMessages();
    // The handler is called directly with each button, so no mouse event is needed.
    for (juce::Button *b : std::initializer_list<juce::Button *>{&bar.getNextButton(), &bar.getPreviousButton(),
                                                                 &bar.getSelectAllButton(), &bar.getDoneButton()})
        bar.buttonClicked(b);
    // In order: typing, clearing, Return, Escape, then the four buttons. Escape sends the same
    // message as the done button, which is why that one appears twice.
    EXPECT_EQ(masterHeard(), (std::vector<std::string>{"findtextchanged", "findtextchanged", "findreturnkeypressed",
                                                      "finddoneclicked", "findnextclicked", "findprevclicked",
                                                      "findselectallclicked", "finddoneclicked"}));
    bar.setFindEnablement(false);
    EXPECT_FALSE(bar.getNextButton().isEnabled());
    EXPECT_TRUE(bar.getSearchField().isEnabled());
    EXPECT_TRUE(bar.getDoneButton().isEnabled());
    object_free(master);
}

class StatusLine : public JedTest {
protected:
    t_jed *shown()
    {
        owner = newOwner();
        t_jed *x = newJed(owner);
        x->frame->setSize(600, 300);
        setText(x, "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve\nthirteen");
        return x;
    }
    void TearDown() override
    {
        // The base teardown runs first, while the owner still exists.
        JedTest::TearDown();
        if (owner)
            object_free(owner);
    }
    t_object *owner = nullptr;
};

TEST_F(StatusLine, ShowsTheCaretLineAndFollowsItsMoves)
{
    t_jed *x = shown();
    zov::texteditor::JedLineComponent &line = *x->frame->getStatusLine();
    EXPECT_EQ(line.leftText(), "Insertion Point Line: 1");
    zov::texteditor::JedCodeEditorComponent &code = editor(x).getCodeEditor();
    code.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    deliverMessages();
    EXPECT_EQ(line.leftText(), "Insertion Point Line: 2");
}

TEST_F(StatusLine, AClickOnALowerCaseLineNumberSelectsThatLine)
{
    struct StatusCase {
        const char *status;
        int selectedLine; /* -1: nothing selected */
    };
    const StatusCase cases[] = {{"error at line 12", 11}, {"see line:12", 11}, {"Line 12", -1},
                                {"it ends in line", -1},  {"line12", 1},       {"line 99999999999", -1}};
    t_jed *x = shown();
    zov::texteditor::JedLineComponent &line = *x->frame->getStatusLine();
    for (const StatusCase &c : cases) {
        // Starts each case without the last one's highlight, which would otherwise pass for a new
        // selection.
        editor(x).setCaretPosition(0);
        ownerScript().status = c.status;
        line.selectErrorStatusLine();
        zov::texteditor::JedCodeEditorComponent &code = editor(x).getCodeEditor();
        const bool selected = code.isHighlightActive();
        EXPECT_EQ(selected ? code.getCaretPos().getLineNumber() : -1, c.selectedLine) << c.status;
    }
    ownerScript().status = nullptr;
}

TEST_F(StatusLine, AStatusWiderThanHalfTakesTheWholeWidth)
{
    t_jed *x = shown();
    zov::texteditor::JedLineComponent &line = *x->frame->getStatusLine();
    EXPECT_LT(line.errorStatusWidth("short"), 300);
    // Thirty repeats make 360 characters, well past the 300 pixels that are half the frame.
    EXPECT_EQ(line.errorStatusWidth(juce::String::repeatedString("wide status ", 30)), 600);
}

TEST_F(StatusLine, TheFindBarPushesTheEditorDown)
{
    t_jed *x = shown();
    juce::Component &editorArea = editor(x).getAnnotationComponent();
    EXPECT_EQ(editorArea.getBounds(), juce::Rectangle<int>(0, 0, 600, 280));
    t_atom rv;
    object_method_typed(x, gensym("find"), 0, nullptr, &rv);
    // The 26-pixel bar comes off the editor's height, 280 to 254, while the status line keeps the
    // bottom 20.
    EXPECT_EQ(editorArea.getBounds(), juce::Rectangle<int>(0, 26, 600, 254));
    EXPECT_EQ(x->frame->getFindBar()->getBounds(), juce::Rectangle<int>(0, 0, 600, 26));
    object_method(x, gensym("finddoneclicked"));
    EXPECT_EQ(editorArea.getBounds(), juce::Rectangle<int>(0, 0, 600, 280));
    EXPECT_EQ(x->frame->getStatusLine()->getBounds(), juce::Rectangle<int>(0, 280, 600, 20));
}

} // namespace
