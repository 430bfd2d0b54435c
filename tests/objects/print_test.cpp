/*
 * Checks what a print object writes to the console and shows in its popup. The console tests send
 * messages to an object and compare the lines that posted() takes out of the console sink, which
 * leaves the sink empty for the next check. The popup tests replace the popup functions in the
 * objects layer's seams with recorders, and call pumpToIdle() before they look, because showing is
 * deferred to the queue. The fixture puts the seams back after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectsseams.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;

/* What the console got: the name shown and the text. */
struct Posted {
    std::string name;
    std::string text;
    bool operator==(const Posted &) const = default;
};

// GoogleTest finds this by its name and argument, so a failed comparison prints the name and text
// and not raw bytes.
void PrintTo(const Posted &p, std::ostream *out) { *out << "{\"" << p.name << "\", \"" << p.text << "\"}"; }

// Taking the lines also removes them, so each call returns only what was posted since the last
// one. A line without a name gets an empty one.
std::vector<Posted> posted()
{
    std::vector<Posted> lines;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        lines.push_back({line.name ? line.name->s_name : "", line.text});
    return lines;
}

class Print : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // Drops lines posted before the test, which would otherwise show up in its first
        // comparison.
        posted();
    }
};

TEST_F(Print, PostsEachMessageAsText)
{
    // A float sent alone is written with six decimals, "1.500000", while one inside a list or
    // after a selector keeps its short form, "2.5" or "1.25".
    struct Case {
        const char *message;
        const char *text;
    } cases[] = {
        {"bang", "bang"},          {"5", "5"},
        {"-7", "-7"},              {"1.5", "1.500000"},
        {"foo 1 2", "foo 1 2"},    {"1 2.5 foo", "1 2.5 foo"},
        {"symbol bar", "symbol bar"}, {"foo", "foo"},
        {"set 1.25 x", "set 1.25 x"},
    };
    t_object *x = make("print");
    ASSERT_NE(x, nullptr);
    for (const Case &c : cases) {
        send(x, 0, c.message);
        EXPECT_EQ(posted(), (std::vector<Posted>{{"print", c.text}})) << c.message;
    }
}

TEST_F(Print, ShowsEveryNanAsNan)
{
    t_object *x = make("print");
    // Some C libraries write a NaN with its sign bit set as "-nan". The assertion makes sure the
    // sign is really there, or the test would prove nothing.
    const double negativeNan = -std::nan("");
    ASSERT_TRUE(std::signbit(negativeNan));
    t_atom one = floatAtom(negativeNan);
    t_atom list[] = {longAtom(1), floatAtom(negativeNan), floatAtom(std::nan(""))};
    // The smallest integer has no positive counterpart, so code that negates before printing would
    // get it wrong. Infinity, unlike NaN, keeps its sign.
    t_atom extremes[] = {longAtom(std::numeric_limits<t_atom_long>::min()),
                         floatAtom(-std::numeric_limits<double>::infinity())};
    sendAtoms(x, 0, gensym("float"), 1, &one);
    sendAtoms(x, 0, gensym("list"), 3, list);
    sendAtoms(x, 0, gensym("foo"), 3, list);
    sendAtoms(x, 0, gensym("int"), 1, extremes);
    sendAtoms(x, 0, gensym("float"), 1, extremes + 1);
    EXPECT_EQ(posted(), (std::vector<Posted>{{"print", "nan"},
                                             {"print", "1 nan nan"},
                                             {"print", "foo 1 nan nan"},
                                             {"print", "-9223372036854775808"},
                                             {"print", "-inf"}}));
}

TEST_F(Print, PostnameGivesTheConsoleName)
{
    // Arguments from "@" on are attributes and give no name: "print @popup 1" answers with an
    // empty "postname" and still shows as "print".
    struct Case {
        const char *box;
        const char *answer; /* the "postname" answer */
        const char *shown;  /* the console's name */
    } cases[] = {
        {"print", "", "print"},           {"print foo", "foo", "foo"},
        {"print 5", "5", "5"},            {"print @popup 1", "", "print"},
        {"print bar @popup 0", "bar", "bar"},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        // The answer comes back through the pointer; starting from null shows whether the method
        // wrote anything.
        t_symbol *answer = nullptr;
        object_method(x, gensym("postname"), &answer);
        ASSERT_NE(answer, nullptr) << c.box;
        EXPECT_STREQ(answer->s_name, c.answer) << c.box;
        send(x, 0, "bang");
        EXPECT_EQ(posted(), (std::vector<Posted>{{c.shown, "bang"}})) << c.box;
    }
}

TEST_F(Print, CutsSelectorsThatLeaveNoRoom)
{
    // A line holds at most 2047 bytes. A selector of 2040 with " 1 2" makes 2044 and fits. One of
    // 2044 would make 2048, one too many, so the final "2" is lost and the line ends in a space. A
    // selector of 2047 or more leaves no room for arguments.
    struct Case {
        std::string selector;
        long argc;
        std::string text;
    } cases[] = {
        {std::string(100 * 1024, 'a'), 2, std::string(2047, 'a')},
        {std::string(2047, 'b'), 0, std::string(2047, 'b')},
        {std::string(2040, 'c'), 2, std::string(2040, 'c') + " 1 2"},
        {std::string(2044, 'd'), 2, std::string(2044, 'd') + " 1 "},
        /* two-byte characters: a cut never splits one */
        {[] {
             std::string s;
             for (int i = 0; i < 50000; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         1, [] {
             // 1023 characters of two bytes make 2046. One more would end at 2048, past the limit,
             // so the last free byte stays unused.
             std::string s;
             for (int i = 0; i < 1023; ++i)
                 s += "\xC3\xA9";
             return s;
         }()},
    };
    t_object *x = make("print");
    t_atom args[] = {longAtom(1), longAtom(2)};
    for (const Case &c : cases) {
        sendAtoms(x, 0, gensym(c.selector.c_str()), c.argc, args);
        std::vector<Posted> lines = posted();
        // However long the selector, it must come out as a single line and not be split over
        // several.
        ASSERT_EQ(lines.size(), 1u) << c.selector.size();
        EXPECT_EQ(lines[0].text, c.text) << c.selector.size();
    }
}

/* A popup layer that records what it was asked to show. */
struct Shown {
    t_object *popup, *view, *box;
    std::string text;
};
// Filled by the two functions below and reset in PrintPopup::SetUp(), so counts start from zero in
// each test.
std::vector<Shown> g_shown;
t_object *g_view = nullptr;
long g_popupsMade = 0;

// A linked list serves as the popup because it is a real object that the print object can release.
t_object *makePopup(t_object *) { return (++g_popupsMade, reinterpret_cast<t_object *>(linklist_new())); }
void showPopup(t_object *popup, t_object *view, t_object *box, const char *text)
{
    // The text is copied into the record, so the check does not depend on the pointer after the
    // call returns.
    g_shown.push_back({popup, view, box, text});
}

class PrintPopup : public Print {
protected:
    void SetUp() override
    {
        Print::SetUp();
        // The whole set is kept and only three members of the copy are replaced, so the other
        // seams work as before.
        saved_ = zov::objects::objectsSeams();
        zov::objects::ObjectsSeams seams = saved_;
        seams.popupNew = &makePopup;
        seams.popupShow = &showPopup;
        seams.firstView = [](t_object *) { return g_view; };
        zov::objects::setObjectsSeams(seams);
        g_shown.clear();
        g_popupsMade = 0;
        // The tests only compare which object was passed, so any object that can be freed will do
        // for the box, patcher and view.
        box_ = reinterpret_cast<t_object *>(linklist_new());
        patcher_ = reinterpret_cast<t_object *>(linklist_new());
        view_ = reinterpret_cast<t_object *>(linklist_new());
        g_view = view_;
    }
    void TearDown() override
    {
        zov::objects::setObjectsSeams(saved_);
        Print::TearDown();
        // Freed after the base's tear-down, because the objects a test made refer to the box and
        // patcher.
        for (t_object *o : {box_, patcher_, view_})
            object_free(o);
        g_view = nullptr;
    }
    t_object *inPatcher(const std::string &text)
    {
        t_object *x = make(text);
        // Stored as references only: freeing the print object leaves the box and patcher alone,
        // and TearDown() frees them.
        object_obex_storeflags(x, gensym("#B"), box_, OBJ_FLAG_REF);
        object_obex_storeflags(x, gensym("#P"), patcher_, OBJ_FLAG_REF);
        return x;
    }

    zov::objects::ObjectsSeams saved_;
    t_object *box_ = nullptr, *patcher_ = nullptr, *view_ = nullptr;
};

TEST_F(PrintPopup, ShowsTheLastTextAtItsBoxInTheFirstView)
{
    t_object *x = inPatcher("print @popup 1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(g_popupsMade, 1);
    send(x, 0, "1.5");
    send(x, 0, "foo 2");
    // Both texts are sent before the queue runs, so the one pending show finds the later text.
    pumpToIdle();
    ASSERT_EQ(g_shown.size(), 1u) << "one pending show for both texts";
    EXPECT_EQ(g_shown[0].text, "foo 2");
    EXPECT_EQ(g_shown[0].box, box_);
    EXPECT_EQ(g_shown[0].view, view_);
    EXPECT_NE(g_shown[0].popup, nullptr);

    object_attr_setchar(x, gensym("popup"), 0);
    send(x, 0, "bang");
    pumpToIdle();
    EXPECT_EQ(g_shown.size(), 1u) << "off: nothing shown";
    object_attr_setchar(x, gensym("popup"), 1);
    // Setting 1 while the popup is already on must not make another.
    object_attr_setchar(x, gensym("popup"), 1);
    EXPECT_EQ(g_popupsMade, 2) << "off released the popup; on again makes one, once";
    posted();
}

TEST_F(PrintPopup, APatcherWithoutAViewShowsNothing)
{
    g_view = nullptr;
    t_object *x = inPatcher("print @popup 1");
    send(x, 0, "bang");
    // This one was never given a box or patcher, so there is nowhere to look for a view. The next
    // has both but its popup is off. All three still post to the console, hence the three lines.
    t_object *loose = make("print @popup 1");
    send(loose, 0, "bang");
    t_object *off = inPatcher("print");
    send(off, 0, "bang");
    pumpToIdle();
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(posted().size(), 3u);
}

TEST_F(PrintPopup, FreeingWithAShowPendingShowsNothing)
{
    t_object *x = inPatcher("print @popup 1");
    send(x, 0, "bang");
    // Freed between the message and the queue's run: the pending show has to be cancelled with the
    // object, or it would run on freed memory.
    release(x);
    pumpToIdle();
    EXPECT_TRUE(g_shown.empty());
    posted();
}

} // namespace
