/* The clue window in a real window: texts written before it exists show at its show, the kind
   chooses the background (a negative kind keeps the current one), its two text attributes
   refuse to be set, the boxes are laid out across the window, its preferences hold their limits,
   closing it turns the start-up preference off unless quitting, a window closed before the
   deferred attach leaves that call nothing to touch, long or broken texts are shown, and a
   hovered box writes its annotation. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/cluewindow.h"
#include "app/preferences.h"
#include "app/zovobject.h"
#include "box/boxaccessors.h"
#include "box/boxassist.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "box/objectboxcompletion.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/mainqueue.h"
#include "toolkit/textfield.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/windowseams.h"
#include "window/windowstartup.h"
#include "boxtest.h"
#include "windowtest.h"

namespace {

class ClueWindow : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        zovtest::useOwnConfigHome("cluewindow");
        WindowTest::SetUpTestSuite();
        m_obj_init(); // the preferences are the application object's
        jclue_initclass();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        zov::window::start(false);
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        jclue_writetext(0, "", "");
    }

    void TearDown() override
    {
        jclue_shutdown();
        pump();
        zov::window::setWindowSeams({});
        WindowTest::TearDown();
    }

    static t_object *view() { return zov::app::cluePatcher() ? jpatcher_get_firstview(zov::app::cluePatcher()) : nullptr; }
    /* The headline is the bold one of the two boxes. */
    static t_object *clueBox(bool headline)
    {
        t_object *p = zov::app::cluePatcher();
        for (t_object *b = p ? jpatcher_get_firstobject(p) : nullptr; b; b = jbox_get_nextobject(b))
            if ((object_attr_getlong(b, gensym("fontface")) == 1) == headline)
                return b;
        return nullptr;
    }
    static t_object *headlineBox() { return clueBox(true); }
    static t_object *textBox() { return clueBox(false); }

    static std::string attribute(const char *name)
    {
        t_symbol *s = zov::app::clueObject() ? object_attr_getsym(zov::app::clueObject(), gensym(name)) : nullptr;
        return s ? s->s_name : "<none>";
    }

    static std::vector<double> background()
    {
        std::vector<double> c(4, -1.0);
        object_attr_getdouble_array(zov::app::cluePatcher(), gensym("locked_bgcolor"), 4, c.data());
        return c;
    }

    /* The window shows and the deferred attach (from the main queue) has laid the boxes out:
       the headline across the view, the text below it as tall as the view, where it was made
       18 less. */
    static bool shownAndLaidOut()
    {
        jclue_show();
        return pumpUntil([] {
            sched_dequeue();
            t_object *v = view();
            double r[4] = {0, 0, 0, 0};
            t_rect head{}, body{};
            return v && object_attr_getdouble_array(v, gensym("rect"), 4, r) == 4 && headlineBox() && textBox() &&
                   jbox_get_rect_for_view(headlineBox(), v, &head) == ZOV_ERR_NONE &&
                   jbox_get_rect_for_view(textBox(), v, &body) == ZOV_ERR_NONE && r[2] > 0 &&
                   std::abs(head.width - r[2]) < 0.5 && std::abs(body.height - r[3]) < 0.5 &&
                   std::abs(body.y - (head.y + head.height + 2)) < 0.5;
        });
    }

    static void setRect(double x, double y, double w, double h)
    {
        t_atom a[4];
        atom_setfloat(a, x), atom_setfloat(a + 1, y), atom_setfloat(a + 2, w), atom_setfloat(a + 3, h);
        preferences_setatoms("cluewindow_rect", 4, a);
    }

    static std::vector<double> rect()
    {
        long argc = 0;
        t_atom *argv = nullptr;
        preferences_getatoms("cluewindow_rect", &argc, &argv);
        std::vector<double> v;
        for (long i = 0; i < argc; ++i)
            v.push_back(atom_getfloat(argv + i));
        sysmem_freeptr(argv);
        return v;
    }
};

TEST_F(ClueWindow, TextsWrittenBeforeTheWindowShowAtItsShowAndTheKindChoosesTheBackground)
{
    jclue_writetext(1, "Early", "written before any window");
    EXPECT_EQ(zov::app::cluePatcher(), nullptr) << "writing makes no window";
    ASSERT_TRUE(shownAndLaidOut());
    EXPECT_EQ(attribute("headline"), "Early");
    EXPECT_EQ(attribute("text"), "written before any window");
    EXPECT_EQ(object_attr_getlong(zov::app::cluePatcher(), gensym("locked")), 1);

    jclue_writetext(1, "u", "u");
    const std::vector<double> user = background();
    jclue_writetext(0, "s", "s");
    const std::vector<double> system = background();
    ASSERT_NE(user, system) << "user and system texts look alike";
    struct Case {
        long first, then;
        const std::vector<double> &expected;
    };
    const Case cases[] = {
        {1, -1, user},   /* a negative kind keeps the user background */
        {0, -1, system}, /* ... and the system one */
        {1, 0, system},
        {0, 1, user},
    };
    for (const Case &c : cases) {
        jclue_writetext(c.first, "first", "first");
        jclue_writetext(c.then, "then", "then text");
        EXPECT_EQ(background(), c.expected) << c.first << " then " << c.then;
        EXPECT_EQ(attribute("headline"), "then");
        EXPECT_EQ(attribute("text"), "then text");
    }
    jclue_clear();
    EXPECT_EQ(attribute("headline"), "");
    EXPECT_EQ(attribute("text"), "");
    EXPECT_EQ(background(), user) << "clearing keeps the kind";
}

TEST_F(ClueWindow, TheTextAttributesRefuseToBeSet)
{
    jclue_writetext(0, "Kept", "kept text");
    ASSERT_TRUE(shownAndLaidOut());
    t_object *clue = zov::app::clueObject();
    EXPECT_NE(object_attr_setsym(clue, gensym("headline"), gensym("other")), ZOV_ERR_NONE);
    EXPECT_NE(object_attr_setsym(clue, gensym("text"), gensym("other")), ZOV_ERR_NONE);
    EXPECT_EQ(attribute("headline"), "Kept");
    EXPECT_EQ(attribute("text"), "kept text");
}

/* The text boxes refuse to be made outside the window, so typing "clue" never offers them. */
TEST_F(ClueWindow, TheTextBoxClassIsNotOfferedWhileAClassNameIsTyped)
{
    ASSERT_NE(class_findbyname(gensym("box"), gensym("cluetext")), nullptr);
    long count = -1;
    t_symbol **names = nullptr, **kinds = nullptr;
    jnewobj_patcherdomain_autocompletion_query(nullptr, "clue", 0, &count, &names, &kinds, nullptr);
    std::vector<std::string> offered;
    for (long i = 0; i < count; ++i)
        offered.emplace_back(names[i]->s_name);
    sysmem_freeptr(names);
    sysmem_freeptr(kinds);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "cluetext"), 0);
}

/* Non-finite numbers are refused, sides below 50 become 50, coordinates stay within X11's
   range; while the window is open the preference is the window's place. */
TEST_F(ClueWindow, TheLocationPreferenceHoldsItsLimits)
{
    setRect(200, 200, 140, 300);
    struct Case {
        double in[4];
        std::vector<double> out;
    };
    const double nan = std::nan(""), inf = INFINITY;
    const Case cases[] = {
        {{10, 20, 20, 300}, {10, 20, 50, 300}},
        {{10, 20, 300, -5}, {10, 20, 300, 50}},
        {{nan, 20, 300, 300}, {10, 20, 300, 50}},
        {{10, 20, 300, inf}, {10, 20, 300, 50}},
        {{-1e9, 1e9, 1e9, 400}, {-32767, 32767, 32767, 400}},
        {{300, 250, 220, 180}, {300, 250, 220, 180}},
    };
    for (const Case &c : cases) {
        setRect(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(rect(), c.out) << c.in[0] << " " << c.in[2] << " " << c.in[3];
    }
    ASSERT_TRUE(shownAndLaidOut());
    // A window manager may still move the window: the preference follows where it is.
    std::vector<double> shown(4, 0.0);
    EXPECT_TRUE(pumpUntil([&] {
        object_attr_getdouble_array(view(), gensym("rect"), 4, shown.data());
        return rect() == shown;
    })) << "the preference is not the open window's place: " << rect()[0] << " " << rect()[1] << " against "
        << shown[0] << " " << shown[1];
    EXPECT_NEAR(shown[2], 220, 1) << "the window takes the remembered size";
}

TEST_F(ClueWindow, ClosingTheWindowTurnsTheStartupPreferenceOffUnlessQuitting)
{
    t_object *app = zov::app::zovObject();
    for (bool quitting : {false, true}) {
        ASSERT_TRUE(shownAndLaidOut());
        EXPECT_EQ(preferences_getchar("cluewindow_startup"), 1);
        object_attr_setchar(app, gensym("quitting"), quitting ? 1 : 0);
        object_method(view(), gensym("close"));
        ASSERT_TRUE(pumpUntil([] { return zov::app::clueObject() == nullptr; })) << "the object stays after its window";
        EXPECT_EQ(preferences_getchar("cluewindow_startup"), quitting ? 1 : 0) << "quitting " << quitting;
    }
    object_attr_setchar(app, gensym("quitting"), 0);
}

/* The attach queued by a show finds the clue object when it runs: a window closed first leaves
   it nothing, and the next show's object is the one it attaches. */
TEST_F(ClueWindow, AWindowClosedBeforeTheDeferredAttachLeavesItNothingToTouch)
{
    jclue_show();
    ASSERT_NE(zov::app::cluePatcher(), nullptr);
    object_free(zov::app::cluePatcher());
    EXPECT_EQ(zov::app::clueObject(), nullptr);
    jclue_writetext(0, "Again", "after the close");
    ASSERT_TRUE(shownAndLaidOut());
    EXPECT_EQ(attribute("headline"), "Again");
}

std::vector<std::string> g_annotations;

/* A box's annotation goes to the clue window while the pointer is over it: under its
   description (its object's class), or that class and its scripting name when it has one, with the headline
   shown (kind 1); leaving any box clears the window; a box without an annotation writes
   nothing. */
TEST_F(ClueWindow, AHoveredBoxsAnnotationIsWrittenUnderItsDescriptionOrItsClassAndName)
{
    const zov::box::BoxServices saved = zov::box::boxServices();
    zov::box::BoxServices s = saved;
    s.showClue = [](long kind, const char *headline, const char *text) {
        g_annotations.push_back(std::to_string(kind) + " '" + headline + "' '" + text + "'");
    };
    zov::box::setBoxServices(s);
    t_jbox *plain = makeAt(zovtest::kPlainBox, 40, 40, 60, 30);
    t_jbox *named = makeAt(zovtest::kPlainBox, 160, 40, 60, 30);
    t_jbox *bare = makeAt(zovtest::kPlainBox, 40, 120, 60, 30);
    jbox_set_annotation(&plain->b_ob, "Plain note");
    jbox_set_annotation(&named->b_ob, "Named note");
    object_attr_setsym(named, gensym("varname"), gensym("thename"));
    object_method(patcher, gensym("vis"));
    t_object *v = jpatcher_get_firstview(patcher);
    ASSERT_NE(v, nullptr);
    const std::string cls = object_classname(jbox_get_object(&named->b_ob))->s_name;
    const std::string description = jbox_getdescription(plain)->s_name;
    ASSERT_FALSE(description.empty()) << "a box's description names its object's class";
    struct Case {
        t_jbox *box;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {plain, {"1 '" + description + "' 'Plain note'", "-1 '' ''"}},
        {named, {"1 '" + cls + " (thename)' 'Named note'", "-1 '' ''"}},
        {bare, {"-1 '' ''"}},
    };
    for (const Case &c : cases) {
        zov::view::BoxComponent *component = zov::view::canvasOf(v)->boxComponentFromBox(&c.box->b_ob);
        ASSERT_NE(component, nullptr);
        g_annotations.clear();
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::Point<float> at(5.0f, 5.0f);
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0, 0, 0, 0, 0, component,
                                 component, now, at, now, 1, false);
        component->mouseEnter(e);
        component->mouseExit(e);
        EXPECT_EQ(g_annotations, c.written);
    }
    zov::box::setBoxServices(saved);
}

TEST_F(ClueWindow, LongAndBrokenTextsAreShown)
{
    ASSERT_TRUE(shownAndLaidOut());
    const std::string longText(100 * 1024, 'w');
    jclue_writetext(1, longText.c_str(), longText.c_str());
    pump(50);
    const char *shown = zov::toolkit::textForReading(reinterpret_cast<t_jbox *>(textBox())->b_textfield);
    EXPECT_EQ(std::string(shown ? shown : ""), longText) << "the text box holds the whole text";
    const std::string broken = "\xff\xfe broken \xc3 \xe2\x82 end";
    jclue_writetext(0, broken.c_str(), broken.c_str());
    pump(50);
    EXPECT_NE(attribute("text"), "<none>");
    jclue_writetext(0, "fine", "fine");
    EXPECT_EQ(attribute("text"), "fine");
}

} // namespace
