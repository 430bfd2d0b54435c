/* The browser's own box classes, each held to its contract: made by their private names in a
   patcher, set and read as the owners and windows do, and driven through the components a
   view would show, as a person would press, type and drag. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browserui/boxes/boxkit.h"
#include "browseruitest.h"
#include "box/jbox.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/mainqueue.h"
#include "waiting.h"

namespace {

using zov::browserui::privateBoxName;

// Wraps the value in one float atom and sends it by the typed route, as a patch cord or a message
// with one argument would.
void sendFloat(t_object *x, const char *message, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    object_method_typed(x, gensym(message), 1, &a, nullptr);
}

/* Hears what a box tells its clients. */
struct BoxListener {
    t_object ob;
};
t_class *g_listenerClass = nullptr;
std::vector<std::string> g_heard;

void listener_notify(BoxListener *, t_symbol *, t_symbol *message, t_object *, void *data)
{
    // These are dropped so that the tests can compare whole lists: setting "state" on a box, for
    // one, would otherwise add an "attr_modified" line between "mousedown" and "mouseup".
    if (message == gensym("attr_modified") || message == gensym("free") || message == gensym("willfree"))
        return;
    std::string line = message->s_name;
    // Only this message's data is read as a symbol; for the others the name alone is kept and the
    // data is left untouched.
    if (message == gensym("searchtext"))
        line += std::string(" ") + static_cast<t_symbol *>(data)->s_name;
    g_heard.push_back(line);
}

class BrowserBoxes : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        g_heard.clear();
        // The class lives in a global and is registered by the first test that runs; later tests
        // only allocate another listener from it.
        if (!g_listenerClass) {
            g_listenerClass = class_new("browserboxes_listener", nullptr, nullptr, sizeof(BoxListener), nullptr, 0);
            class_addmethod(g_listenerClass, zov::asMethod(&listener_notify), "notify", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_listenerClass);
        }
        listener = static_cast<t_object *>(object_alloc(g_listenerClass));
        patcher = browseruitest::controlPatcher();
    }
    void TearDown() override
    {
        // The views go first, while their boxes still exist, then the patcher, and the listener
        // last, so that it is still there while the objects it was attached to are being freed.
        components.clear();
        object_free(patcher);
        object_free(listener);
        OwnerTest::TearDown();
    }

    /* A box of our class for the public name, from the rest of a creation text; its object
       is heard by the listener. */
    t_object *make(const char *publicName, const std::string &attributes = "")
    {
        // The caller's attributes come last: make("comment", "@text Hello") gives "@zovclass", the
        // private name, "@patching_rect 10 10 120 40" and then "@text Hello".
        const std::string text = std::string("@zovclass ") + privateBoxName(publicName) +
                                 " @patching_rect 10 10 120 40 " + attributes;
        // The text goes in as an argument to "%s", so a percent sign in the attributes is not
        // taken for a format.
        t_object *box = newobject_sprintf(patcher, "%s", text.c_str());
        EXPECT_NE(box, nullptr) << text;
        if (!box)
            return nullptr;
        // The patcher hands back the box; the tests send messages to the object behind it, so that
        // is what is listened to and returned.
        t_object *x = jbox_get_object(box);
        object_attach_byptr_register(listener, x, gensym("box"));
        return x;
    }
    /* The component a view would show for the box. */
    template <typename C>
    C *component(t_object *x)
    {
        // The cast is unchecked, so x has to be an object of one of the browser's own box classes,
        // as make() returns.
        juce::Component *c = zov::browserui::newBoxComponent(reinterpret_cast<zov::browserui::BrowserBox *>(x));
        // The fixture takes ownership before the type is checked, so a component of the wrong type
        // is still freed. The caller then gets null, and must not delete what it gets.
        components.emplace_back(c);
        auto *typed = dynamic_cast<C *>(c);
        EXPECT_NE(typed, nullptr);
        return typed;
    }
    // Copies the box's value out and frees the array the call allocated. Callers take the address
    // of an element of the returned temporary, which lasts just to the end of that expression, so
    // the atom has to be read there.
    std::vector<t_atom> valueOf(t_object *x)
    {
        long ac = 0;
        t_atom *av = nullptr;
        EXPECT_EQ(object_getvalueof(x, &ac, &av), 0);
        std::vector<t_atom> out(av, av + ac);
        sysmem_freeptr(av);
        return out;
    }
    /* Runs the toolkit's messages until the condition holds or the time passes. */
    bool dispatchedUntil(const std::function<bool()> &holds, int milliseconds = 30000)
    {
        // A steady clock keeps the limit right if the system time is changed. The condition is
        // tested before the limit, so one that already holds returns true without running any
        // messages.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        return true;
    }
    std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        // Swapping empties the record, so a call gives just the lines since the last call, and a
        // second call straight after it gives none.
        out.swap(g_heard);
        return out;
    }

    t_object *listener = nullptr;
    t_object *patcher = nullptr;
    // Owned here rather than by the tests, so that several views of one box can live until
    // TearDown.
    std::vector<std::unique_ptr<juce::Component>> components;
};

TEST_F(BrowserBoxes, PrivateNamesLeaveThePublicOnesToExternals)
{
    // A person typing the public name finds nothing of ours.
    for (const char *name : {"textbutton", "searchentry", "uvra.line", "panel", "uvra.button", "imovie"}) {
        SCOPED_TRACE(name);
        // With no external registered under the public name, the lookup by that name fails and
        // browserBoxClass falls back to the private one.
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(name)), nullptr);
        EXPECT_NE(class_findbyname(gensym("box"), gensym(privateBoxName(name))), nullptr);
        EXPECT_STREQ(zov::browserui::browserBoxClass(name), privateBoxName(name));
    }
    // This suite's stand-ins register "comment" and the value boxes as an external would: the
    // creation texts then use them, not ours.
    for (const char *name : {"comment", "radiogroup", "rslider", "flonum"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(zov::browserui::browserBoxClass(name), name);
        EXPECT_NE(class_findbyname(gensym("box"), gensym(privateBoxName(name))), nullptr);
    }
}

TEST_F(BrowserBoxes, CommentShowsItsTextAndSet)
{
    t_object *x = make("comment", "@text Hello @fontsize 15 @textjustification 1 @textcolor 1 0 0 1");
    // The label is made before the messages below, so they prove that a view already on show
    // follows the box and not just that a new view reads it.
    auto *label = component<juce::Label>(x);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Hello");
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 15.0f);
    EXPECT_EQ(label->getJustificationType().getOnlyHorizontalFlags(), juce::Justification::horizontallyCentred);
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colour::fromFloatRGBA(1, 0, 0, 1));
    t_atom a;
    atom_setsym(&a, gensym("Set text"));
    object_method_typed(x, gensym("set"), 1, &a, nullptr);
    EXPECT_EQ(label->getText(), "Set text");
    object_attr_setsym(x, gensym("text"), gensym("By attribute"));
    EXPECT_EQ(label->getText(), "By attribute");
}

TEST_F(BrowserBoxes, TextButtonTellsPressAndReleaseAndTogglesInModeOne)
{
    t_object *x = make("textbutton", "@text Off @texton On @mode 1 @annotation \"a hint\"");
    auto *button = component<juce::TextButton>(x);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButtonText(), "Off");
    EXPECT_EQ(button->getTooltip(), "a hint");
    // Down and then back to normal makes one whole press, driven by the button's state alone with
    // no mouse event.
    button->setState(juce::Button::buttonDown);
    button->setState(juce::Button::buttonNormal);
    EXPECT_EQ(heard(), (std::vector<std::string>{"mousedown", "mouseup"}));
    EXPECT_EQ(object_attr_getlong(x, gensym("state")), 1);
    EXPECT_EQ(button->getButtonText(), "On");
    // The owner sets the state too.
    object_attr_setlong(x, gensym("state"), 0);
    // The text follows "state" in both directions: 1 shows the "texton" text and 0 the "text" one.
    EXPECT_EQ(button->getButtonText(), "Off");
    // Mode 0 presses without toggling.
    object_attr_setlong(x, gensym("mode"), 0);
    button->setState(juce::Button::buttonDown);
    button->setState(juce::Button::buttonNormal);
    EXPECT_EQ(object_attr_getlong(x, gensym("state")), 0);
    // Mode 0 still tells "mousedown" and "mouseup"; just the toggling of the state is gone.
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(BrowserBoxes, SmallButtonTellsModified)
{
    t_object *x = make("uvra.button", "@hint Help");
    auto *button = component<juce::TextButton>(x);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTooltip(), "Help");
    // Calls the handler directly, so the notice is expected at once, without running the message
    // loop.
    button->onClick();
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
}

TEST_F(BrowserBoxes, SearchEntryTellsTheWholeTextAndShowsItsHintWhileEmpty)
{
    t_object *x = make("searchentry", "@emptytext \"Search objects\" @fontsize 13");
    auto *field = component<juce::TextEditor>(x);
    auto *second = component<juce::TextEditor>(x); // another view of the same box
    ASSERT_NE(field, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(field->getTextToShowWhenEmpty(), "Search objects");
    field->insertTextAtCaret("pa");
    // The editor reports a change through the message queue. Waiting for the first notice before
    // typing on keeps the two insertions from being told as one, which would lose the "pa" line.
    ASSERT_TRUE(dispatchedUntil([&] { return g_heard.size() >= 1; }));
    field->insertTextAtCaret("c");
    ASSERT_TRUE(dispatchedUntil([&] { return g_heard.size() >= 2; }));
    EXPECT_EQ(heard(), (std::vector<std::string>{"searchtext pa", "searchtext pac"}));
    EXPECT_EQ(second->getText(), "pac") << "every view shows the text";
    EXPECT_EQ(atom_getsym(&valueOf(x)[0]), gensym("pac"));
    // "set" fills the field without telling anyone.
    t_atom a;
    atom_setsym(&a, gensym("restored"));
    object_method_typed(x, gensym("set"), 1, &a, nullptr);
    EXPECT_EQ(field->getText(), "restored");
    // The condition never holds, so this simply runs messages for 20 ms, long enough for a wrongly
    // queued notice to show up. The result is false by design and is not checked.
    dispatchedUntil([] { return false; }, 20);
    EXPECT_TRUE(heard().empty());
}

TEST_F(BrowserBoxes, RadioGroupHoldsOneChoiceOrABitPerCheckBox)
{
    t_object *radio = make("radiogroup", "@size 3");
    auto *choices = component<juce::Component>(radio);
    ASSERT_EQ(choices->getNumChildComponents(), 3);
    t_atom a;
    atom_setlong(&a, 2);
    object_method_typed(radio, gensym("set"), 1, &a, nullptr);
    EXPECT_EQ(atom_getlong(&valueOf(radio)[0]), 2);
    EXPECT_TRUE(static_cast<juce::Button *>(choices->getChildComponent(2))->getToggleState());
    EXPECT_TRUE(heard().empty()) << "set is quiet";
    // A click by the user does tell the clients, unlike the "set" above, and it replaces the
    // choice: 2 becomes 0.
    static_cast<juce::Button *>(choices->getChildComponent(0))->onClick();
    EXPECT_EQ(atom_getlong(&valueOf(radio)[0]), 0);
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
    // With three items the choices run from 0 to 2, so 9 is brought down to 2.
    atom_setlong(&a, 9);
    object_method_typed(radio, gensym("set"), 1, &a, nullptr);
    EXPECT_EQ(atom_getlong(&valueOf(radio)[0]), 2) << "a choice past the items is the last";

    t_object *check = make("radiogroup", "@itemtype 1 @size 1");
    auto *box = component<juce::Component>(check);
    ASSERT_EQ(box->getNumChildComponents(), 1);
    auto *tick = static_cast<juce::Button *>(box->getChildComponent(0));
    // For check boxes the value is a set of bits: ticking item 0 sets bit 0 and gives 1, and
    // clicking it again clears the bit and gives 0.
    tick->onClick();
    EXPECT_EQ(atom_getlong(&valueOf(check)[0]), 1);
    EXPECT_TRUE(tick->getToggleState());
    tick->onClick();
    EXPECT_EQ(atom_getlong(&valueOf(check)[0]), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"modified", "modified"}));
}

TEST_F(BrowserBoxes, RangeSliderTakesTwoValuesInItsRange)
{
    t_object *x = make("rslider");
    auto *slider = component<juce::Slider>(x);
    ASSERT_NE(slider, nullptr);
    struct Case {
        const char *message;
        std::vector<double> in;
        long low, high;
    };
    // In turn: whole values pass as they are; 20.4 and 30.6 round to 20 and 31; 90 and 5 are put
    // in order; -50 and 500 are held to 0 and 127. The cases run on one slider, so each starts
    // from the values the one before left, and the NaN case expects the same 0 and 127 as its
    // predecessor.
    const Case cases[] = {{"set", {10, 100}, 10, 100},       {"list", {20.4, 30.6}, 20, 31},
                          {"list", {90, 5}, 5, 90},          {"set", {-50, 500}, 0, 127},
                          {"list", {NAN, 3}, 0, 127}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        t_atom av[2];
        for (int i = 0; i < 2; ++i) {
            // "set" is sent whole numbers and "list" floats, yet the value read back must hold
            // longs either way.
            if (std::string(c.message) == "set")
                atom_setlong(av + i, static_cast<t_atom_long>(c.in[static_cast<size_t>(i)]));
            else
                atom_setfloat(av + i, c.in[static_cast<size_t>(i)]);
        }
        object_method_typed(x, gensym(c.message), 2, av, nullptr);
        const std::vector<t_atom> v = valueOf(x);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(atom_gettype(&v[0]), ATOM_LONG);
        EXPECT_EQ(atom_getlong(&v[0]), c.low);
        EXPECT_EQ(atom_getlong(&v[1]), c.high);
        EXPECT_DOUBLE_EQ(slider->getMinValue(), static_cast<double>(c.low));
        EXPECT_DOUBLE_EQ(slider->getMaxValue(), static_cast<double>(c.high));
    }
    // None of the messages above may tell the clients; the change made through the slider below
    // must.
    EXPECT_TRUE(heard().empty());
    slider->setMinValue(40, juce::sendNotificationSync);
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
    EXPECT_EQ(atom_getlong(&valueOf(x)[0]), 40);
}

TEST_F(BrowserBoxes, NumberBoxTakesFloatsFromAnyThread)
{
    t_object *x = make("flonum");
    auto *number = component<juce::Slider>(x);
    ASSERT_NE(number, nullptr);
    sendFloat(x, "float", 2.5);
    EXPECT_DOUBLE_EQ(atom_getfloat(&valueOf(x)[0]), 2.5);
    EXPECT_DOUBLE_EQ(number->getValue(), 2.5);
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
    t_atom a;
    atom_setfloat(&a, 7);
    object_method_typed(x, gensym("set"), 1, &a, nullptr);
    EXPECT_DOUBLE_EQ(atom_getfloat(&valueOf(x)[0]), 7);
    EXPECT_TRUE(heard().empty()) << "set is quiet";
    // A cord from the scheduler: the value at once, the view on the main thread.
    std::thread([x] { sendFloat(x, "float", 9.25); }).join();
    // Read before any queue is run on this thread, so the value must already have been stored by
    // the sending thread, which has been joined.
    EXPECT_DOUBLE_EQ(atom_getfloat(&valueOf(x)[0]), 9.25);
    // The view is changed by work queued for the main thread, so the queue is run here until the
    // slider shows 9.25.
    EXPECT_TRUE(zovtest::eventually([&] {
        sched_dequeue();
        return number->getValue() == 9.25;
    }));
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
    number->setValue(1.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(atom_getfloat(&valueOf(x)[0]), 1.5);
    EXPECT_EQ(heard(), std::vector<std::string>{"modified"});
}

TEST_F(BrowserBoxes, MoviePlaysThroughTheExtensionsMovie)
{
    // The three numbers are the duration in milliseconds, the width and the height, as the checks
    // below read them back.
    browseruitest::setMovieLibrary({{"a.mov", {1000, 320, 240}}});
    t_object *x = make("imovie", "@name a.mov");
    double duration = -1;
    object_method(x, gensym("getdurationms"), &duration);
    EXPECT_DOUBLE_EQ(duration, 1000);
    t_atom_long dim[2] = {0, 0};
    object_attr_getlong_array(x, gensym("moviedim"), 2, dim);
    EXPECT_EQ(dim[0], 320);
    EXPECT_EQ(dim[1], 240);
    // Throws away what loading the movie logged, so that the comparison at the end sees just the
    // calls made from here on.
    browseruitest::takeMovieLog();
    object_method(x, gensym("resume"));
    // The position is a fraction of the whole: 0.5 of 1000 ms reaches the movie as "time 500".
    sendFloat(x, "pos", 0.5);
    char playing = 0;
    double position = -1;
    object_method(x, gensym("getplaystate"), &playing, &position, nullptr);
    EXPECT_EQ(playing, 1);
    EXPECT_DOUBLE_EQ(position, 0.5);
    object_method(x, gensym("pause"));
    object_method(x, gensym("getplaystate"), &playing, &position, nullptr);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(browseruitest::takeMovieLog(), (std::vector<std::string>{"start", "time 500", "stop"}));

    // A movie the extension cannot read: 0 ms, never playing, and positions go nowhere.
    t_object *none = make("imovie", "@name missing.mov");
    object_method(none, gensym("resume"));
    sendFloat(none, "pos", 0.5);
    // The variables still hold 1000 and 0.5 from the first movie, so the zeros below show that the
    // calls wrote their answers and did not leave them alone.
    object_method(none, gensym("getdurationms"), &duration);
    object_method(none, gensym("getplaystate"), &playing, &position, nullptr);
    EXPECT_DOUBLE_EQ(duration, 0);
    EXPECT_EQ(playing, 0);
    EXPECT_DOUBLE_EQ(position, 0);
}

/* What the drawn boxes paint, rendered into an image. */
TEST_F(BrowserBoxes, PanelAndLinePaintTheirColours)
{
    t_object *panel = make("panel", "@bgcolor 0 0 1 1 @bordercolor 1 0 0 1 @border 4");
    juce::Component *framed = component<juce::Component>(panel);
    // The component is in no window, so it needs a size of its own before it can be drawn into an
    // image.
    framed->setBounds(0, 0, 40, 30);
    const juce::Image p = framed->createComponentSnapshot(framed->getLocalBounds());
    EXPECT_EQ(p.getPixelAt(20, 15), juce::Colour(0, 0, 255)) << "the fill inside";
    // One pixel below the top edge lies within the border of 4, while (20, 15) is the centre of
    // the 40 by 30 box.
    EXPECT_EQ(p.getPixelAt(20, 1), juce::Colour(255, 0, 0)) << "the border";

    t_object *line = make("uvra.line", "@linecolor 0 1 0 1 @border 2");
    juce::Component *rule = component<juce::Component>(line);
    rule->setBounds(0, 0, 50, 10);
    const juce::Image l = rule->createComponentSnapshot(rule->getLocalBounds());
    // The line is 2 thick in a height of 10, so row 5 lies on it and row 0 stays fully
    // transparent.
    EXPECT_EQ(l.getPixelAt(25, 5), juce::Colour(0, 255, 0)) << "along the middle";
    EXPECT_EQ(l.getPixelAt(25, 0).getAlpha(), 0) << "nothing above it";
}

TEST_F(BrowserBoxes, AComponentOutlivingItsBoxTellsNothing)
{
    t_object *x = make("uvra.button");
    auto *button = component<juce::TextButton>(x);
    // Frees the object under a live view. The click that follows must find that the box is gone
    // and neither reach it nor tell the listener.
    object_free(x);
    button->onClick();
    EXPECT_TRUE(heard().empty());
}

} // namespace
