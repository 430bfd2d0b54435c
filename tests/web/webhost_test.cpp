/* The real web host on a local page: the page is painted into the box's component, a click on
   a "zovmessage:" link comes out of the outlet, typed text reaches the page's field (read back
   through a script that navigates to "zovmessage:"), and a wheel turn scrolls the page. */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "zov/dictionary.h"
#include "zov/dictobj.h"
#include "object/classes.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/imagerenderer.h"
#include "web/engine/webhostprocess.h"
#include "webtest.h"

namespace {

using namespace zovtest;
using zov::web::WebHostProcess;

// Cases with the real host and the fixture page, which has a blue link at the top left, a text
// field below it and a red background.
class WebHostPage : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // Chosen before any box exists, because a box starts the host when it first has an address
        // to load.
        useRealWebHost();
        page = fixtureUrl("page.html");
    }
    // The colour at one point of the component, drawn anew on each call so that a waiting loop
    // sees the latest paint.
    static juce::Colour at(juce::Component *c, int x, int y)
    {
        return c->createComponentSnapshot(c->getLocalBounds()).getPixelAt(x, y);
    }
    std::string page;
};

TEST_F(WebHostPage, ALocalPageIsPaintedAndAnswersClicksKeysAndTheWheel)
{
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    juce::Component *c = componentOf(box, view);
    ASSERT_NE(c, nullptr);
    object_method(box, gensym("read"), gensym(page.c_str()));
    // Red at (200, 200) is the background and blue at (10, 10) the link. Both must be there before
    // the mouse is used, or the click could land on a page not yet laid out.
    ASSERT_TRUE(turnUntil([&] { return at(c, 200, 200) == juce::Colour(0xffff0000); })) << "no page painted";
    ASSERT_TRUE(turnUntil([&] { return at(c, 10, 10) == juce::Colour(0xff0000ff); }));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));

    // The page is drawn by the box component's first child, and that child takes the mouse and the
    // keys.
    auto *pageComponent = c->getChildComponent(0);
    ASSERT_NE(pageComponent, nullptr);
    auto &source = *juce::Desktop::getInstance().getMouseSource(0);
    // Builds a single click without a drag: the position is also the mouse-down position, and the
    // page component is both target and origin.
    auto mouse = [&](juce::ModifierKeys mods, float x, float y) {
        return juce::MouseEvent(source, {x, y}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, pageComponent, pageComponent,
                                juce::Time::getCurrentTime(), {x, y}, juce::Time::getCurrentTime(), 1, false);
    };
    pageComponent->mouseMove(mouse({}, 20, 20));
    pageComponent->mouseDown(mouse(juce::ModifierKeys::leftButtonModifier, 20, 20));
    pageComponent->mouseUp(mouse({}, 20, 20));
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage play 1 2.5"); }));

    // This point lies in the text field, below the link.
    pageComponent->mouseDown(mouse(juce::ModifierKeys::leftButtonModifier, 20, 70));
    pageComponent->mouseUp(mouse({}, 20, 70));
    // The engine takes a click and keys in queues of their own: keys sent before the click has
    // given the field the keyboard are lost, as they would be for a person typing at once.
    int focusTurns = 0;
    ASSERT_TRUE(turnUntil([&] {
        // The script runs on the first turn and then on every hundredth, so that new navigations
        // do not pile up before the last one has been answered.
        if (focusTurns++ % 100 == 0)
            object_method(box, gensym("executejavascript"),
                          gensym("location.href = 'zovmessage:focused/' + document.activeElement.id"));
        return wasSent("zovmessage focused field");
    })) << "the click did not give the field the keyboard";
    for (const char *k : {"h", "i"}) {
        pageComponent->keyPressed(juce::KeyPress(k[0], 0, static_cast<juce::juce_wchar>(k[0])));
        // Reports the key as released, so each letter is a full press and release.
        pageComponent->keyStateChanged(false);
    }
    // The keys reach the page in their own time: the script asks again until both have.
    int turns = 0;
    ASSERT_TRUE(turnUntil([&] {
        if (turns++ % 100 == 0)
            object_method(box, gensym("executejavascript"),
                          gensym("location.href = 'zovmessage:typed/' + document.getElementById('field').value"));
        // Answers that come too early, with an empty field or just "h", do not match and the
        // waiting goes on.
        return wasSent("zovmessage typed hi");
    }));

    juce::MouseWheelDetails wheel{};
    // A negative delta moves the page towards its end. The blue link leaves (10, 10) and the red
    // background takes its place.
    wheel.deltaY = -3.0f;
    pageComponent->mouseWheelMove(mouse({}, 200, 200), wheel);
    ASSERT_TRUE(turnUntil([&] { return at(c, 10, 10) == juce::Colour(0xffff0000); })) << "the link did not scroll away";
    object_free(view);
}

TEST_F(WebHostPage, ThePagesZovObjectReachesTheBoxAndItsCallsAreCheckedOnBothSides)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("old"), 1);
    // The scripts below reach the dictionary by this name, so the two texts must stay the same.
    t_symbol *name = gensym("webtesthostdict");
    ASSERT_NE(dictobj_register(d, &name), nullptr);
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    object_method(box, gensym("read"), gensym(page.c_str()));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));
    // Nothing a script evaluates to comes back from this call. Scripts report through the outlet
    // or by navigating to "zovmessage:".
    auto run = [&](const char *script) { object_method(box, gensym("executejavascript"), gensym(script)); };

    run("zov.outlet('play', 1, 2.5)");
    ASSERT_TRUE(turnUntil([&] { return wasSent("list play 1 2.5"); })) << ::testing::PrintToString(sent());
    // The comparison itself is put into the address, so a wrong exception text would arrive as
    // "refused false".
    run("try { zov.outlet(); } catch (e) {"
        " location.href = 'zovmessage:refused/' + (e.message === 'Invalid method arguments'); }");
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage refused true"); }));
    // Past the object, straight to the handler: checked again, nothing goes out.
    const std::size_t before = sent().size();
    // Three malformed posts: a call without arguments, a number where the dictionary's content
    // belongs, and a plain string instead of an array. The valid outlet call comes last, so once
    // "after" is heard the three have been handled.
    run("window.webkit.messageHandlers.zov.postMessage(['zov_outlet_call']);"
        " window.webkit.messageHandlers.zov.postMessage(['zov_setDict_call', 'webtesthostdict', 7]);"
        " window.webkit.messageHandlers.zov.postMessage('zov_outlet_call'); zov.outlet('after')");
    ASSERT_TRUE(turnUntil([&] { return wasSent("after"); }));
    // Exactly one more message, the "after" itself. The three bad posts produced none.
    EXPECT_EQ(sent().size(), before + 1);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("old"))) << "a dictionary replaced by no object";

    run("zov.setDict('webtesthostdict', {n: 5, f: 1.5, s: 'x', big: 4294967296})");
    // The script runs in another process, so the new content is waited for; once "n" is there, the
    // old entry must be gone.
    ASSERT_TRUE(turnUntil([&] { return dictionary_hasentry(d, gensym("n")) != 0; }));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("old")));
    t_atom_long n = 0;
    double f = 0, big = 0;
    t_symbol *text = nullptr;
    EXPECT_EQ(dictionary_getlong(d, gensym("n"), &n), ZOV_ERR_NONE);
    EXPECT_EQ(n, 5) << "an integral number is an integer";
    EXPECT_EQ(dictionary_getfloat(d, gensym("f"), &f), ZOV_ERR_NONE);
    EXPECT_EQ(f, 1.5);
    // 4294967296 is 2 to the power of 32 and does not fit a 32-bit integer, so it travels as a
    // double although it has no fraction.
    EXPECT_EQ(dictionary_getfloat(d, gensym("big"), &big), ZOV_ERR_NONE) << "beyond 32 bits: a double";
    EXPECT_EQ(big, 4294967296.0);
    EXPECT_EQ(dictionary_getsym(d, gensym("s"), &text), ZOV_ERR_NONE);
    EXPECT_EQ(text, gensym("x"));

    // Answers reach the callback with the arguments the page gave after it.
    run("zov.getDict('webtesthostdict', function (dict, more) {"
        " location.href = 'zovmessage:dict/' + dict.n + '/' + dict.s + '/' + more; }, 'kept')");
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage dict 5 x kept"); })) << ::testing::PrintToString(sent());
    // A bound selector calls its callback each time; the answer is not final.
    run("var heard = 0; zov.bindInlet('volume', function (v) {"
        " heard += 1; location.href = 'zovmessage:heard/' + heard + '/' + v; }); zov.outlet('bound')");
    ASSERT_TRUE(turnUntil([&] { return wasSent("bound"); })) << "the binding came first, on the same way";
    t_atom a;
    atom_setfloat(&a, 0.5);
    // The box does not have to know "volume" beforehand; the page's binding makes the message
    // reach the callback.
    object_method_typed(box, gensym("volume"), 1, &a, nullptr);
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage heard 1 0.5"); })) << ::testing::PrintToString(sent());
    atom_setfloat(&a, 0.25);
    object_method_typed(box, gensym("volume"), 1, &a, nullptr);
    // The count kept in the page shows that the same callback ran a second time, and not a repeat
    // of the first answer.
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage heard 2 0.25"); }));
    object_free(view);
    object_free(d);
}

/* What the page's "zov" functions refuse (the exception's text) and accept, and two requests
   in a row each answered to its own callback, one of them throwing without harm. */
TEST_F(WebHostPage, ThePagesFunctionsRefuseBadArgumentsAndAnswerEachRequestToItsOwnCallback)
{
    t_dictionary *first = dictionary_new();
    t_dictionary *second = dictionary_new();
    dictionary_appendlong(first, gensym("n"), 1);
    dictionary_appendlong(second, gensym("n"), 2);
    t_symbol *firstName = gensym("webtestfirst"), *secondName = gensym("webtestsecond");
    ASSERT_NE(dictobj_register(first, &firstName), nullptr);
    ASSERT_NE(dictobj_register(second, &secondName), nullptr);
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    // The object in "owner" receives what the page sends with zov.send; pageOwnerCalls lists it.
    object_attr_setobj(box, gensym("owner"), pageOwner());
    object_method(box, gensym("read"), gensym(page.c_str()));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));
    // Each call breaks one rule: an empty name, a missing callback, a callback that is no
    // function, or a value of the wrong type.
    const char *refused[] = {"zov.getDict('', function () {})", "zov.getDict('webtestfirst')",
                             "zov.getDict('webtestfirst', 3)",   "zov.setDict('webtestfirst', 5)",
                             "zov.bindInlet('', function () {})", "zov.getZovVersion()",
                             "zov.openFileDialog('not a function')", "zov.send(5)",
                             "zov.outlet()"};
    for (const char *call : refused) {
        // 'accepted' goes out only if the call returns; an exception skips it and sends its text
        // instead. Each call thus leaves exactly one message.
        const std::string script = std::string("try { ") + call + "; zov.outlet('accepted'); } catch (e) {"
                                   " zov.outlet('refused', e.message); }";
        object_method(box, gensym("executejavascript"), gensym(script.c_str()));
    }
    // Goes out after all the others, so hearing it means that every refusal is already in the
    // list.
    object_method(box, gensym("executejavascript"), gensym("zov.outlet('checked')"));
    ASSERT_TRUE(turnUntil([&] { return wasSent("checked"); }));
    // The expected number is taken from the table, so a row added there is counted here without a
    // change.
    EXPECT_EQ(std::count(sent().begin(), sent().end(), "list refused Invalid method arguments"),
              static_cast<long>(std::size(refused)))
        << ::testing::PrintToString(sent());
    EXPECT_FALSE(wasSent("accepted"));

    // The first callback throws after its output. The second must still run and get the content of
    // its own dictionary, 2, with its own extra argument.
    object_method(box, gensym("executejavascript"),
                  gensym("zov.send(''); zov.getDict('webtestfirst', function (d, more) { zov.outlet('got', d.n, more);"
                         " throw new Error('after'); }, 'one');"
                         " zov.getDict('webtestsecond', function (d, more) { zov.outlet('got', d.n, more); }, 'two')"));
    ASSERT_TRUE(turnUntil([&] { return wasSent("list got 2 two"); })) << ::testing::PrintToString(sent());
    EXPECT_TRUE(wasSent("list got 1 one"));
    // The blank at the end is the separator before an empty name.
    EXPECT_EQ(pageOwnerCalls(), (std::vector<std::string>{"send "})) << "send('') goes with the empty name alone";
    object_free(view);
    object_free(first);
    object_free(second);
}

/* The patcher calls page functions through the box's "send_message"; what one returns reaches
   the object in the box's "owner" attribute as "retval" with the call id, while a function that
   returns nothing or null, throws, or is none, answers nothing. */
TEST_F(WebHostPage, APatcherCallsPageFunctionsAndGetsWhatTheyReturn)
{
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    object_attr_setobj(box, gensym("owner"), pageOwner());
    object_method(box, gensym("read"), gensym(page.c_str()));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));
    // The functions hang on window so that they can be found by name. 'defined' is sent last, so
    // no call goes out before all of them exist.
    object_method(box, gensym("executejavascript"),
                  gensym("window.twice = function (a, b) { return b + (a * 2); };"
                         " window.quiet = function () {}; window.none = function () { return null; };"
                         " window.fails = function () { throw new Error('no'); }; zov.outlet('defined')"));
    ASSERT_TRUE(turnUntil([&] { return wasSent("defined"); }));
    t_atom args[2];
    // With a = 21 and b = "x", twice computes "x" + 42, which joins to the text x42. Number and
    // text must both keep their type on the way for that.
    atom_setlong(args, 21);
    atom_setsym(args + 1, gensym("x"));
    struct Call {
        long id;
        const char *function;
    };
    // The four calls that should stay silent go first, so an answer to one of them would appear
    // ahead of the answer to call 5.
    for (Call call : {Call{1, "quiet"}, Call{2, "none"}, Call{3, "fails"}, Call{4, "nosuchfunction"},
                      Call{5, "twice"}})
        object_method(box, gensym("send_message"), call.id, gensym(call.function), 2L, args);
    ASSERT_TRUE(turnUntil([&] { return !pageOwnerCalls().empty(); }));
    // The argument array is used again only after call 5 has been answered. With a = 1 the result
    // is x2.
    atom_setlong(args, 1);
    object_method(box, gensym("send_message"), 6L, gensym("twice"), 2L, args);
    ASSERT_TRUE(turnUntil([&] { return pageOwnerCalls().size() >= 2; }));
    // The whole list is compared after the last answer, so a late reply to calls 1 to 4 would show
    // here too.
    EXPECT_EQ(pageOwnerCalls(), (std::vector<std::string>{"retval 5 x42", "retval 6 x2"}))
        << "calls 1 to 4 answered nothing";
    object_free(view);
}

/* A page's requests go with its document: after a reload the new page's requests count from
   the start again, and what the program sends for a binding of the old page reaches none of
   the new page's callbacks. */
TEST_F(WebHostPage, RequestsOfAReloadedPageReachNoCallbackOfTheNextOne)
{
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    object_method(box, gensym("read"), gensym(page.c_str()));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));
    auto run = [&](const char *script) { object_method(box, gensym("executejavascript"), gensym(script)); };
    auto toBox = [&](const char *selector, double value) {
        t_atom a;
        atom_setfloat(&a, value);
        object_method_typed(box, gensym(selector), 1, &a, nullptr);
    };
    // The mark is set on window, which a reload replaces, so it tells the old document from the
    // new one.
    run("window.marked = 1; zov.bindInlet('volume', function (v) { zov.outlet('old', v); });"
        " zov.outlet('first')");
    ASSERT_TRUE(turnUntil([&] { return wasSent("first"); }));
    // Shows that the old binding works. Otherwise its silence after the reload would prove
    // nothing.
    toBox("volume", 0.5);
    ASSERT_TRUE(turnUntil([&] { return wasSent("list old 0.5"); }));

    run("location.reload()");
    int turns = 0;
    ASSERT_TRUE(turnUntil([&] {
        // While the old document is still there the script sends 0 and the waiting goes on; only a
        // window without the mark sends 1.
        if (turns++ % 100 == 0)
            run("zov.outlet('fresh', window.marked === undefined ? 1 : 0)");
        return wasSent("list fresh 1");
    })) << "the page did not reload";
    // This is the new page's first binding, as "volume" was the old page's, so the two would share
    // a number if only numbers were compared.
    run("zov.bindInlet('other', function (v) { zov.outlet('new', v); }); zov.outlet('second')");
    ASSERT_TRUE(turnUntil([&] { return wasSent("second"); }));
    // Sent before the value for "other": when 0.25 has arrived, a misdirected 0.75 would have
    // arrived already, and the two checks below need no delay.
    toBox("volume", 0.75);
    toBox("other", 0.25);
    ASSERT_TRUE(turnUntil([&] { return wasSent("list new 0.25"); })) << ::testing::PrintToString(sent());
    EXPECT_FALSE(wasSent("list new 0.75")) << "the old binding reached the new page's callback";
    EXPECT_FALSE(wasSent("list old 0.75"));
    object_free(view);
}

/* A link within the page loads nothing, yet it moves through the history: the box can go back
   once the page's address gains a fragment, and forward once it has gone back. */
TEST_F(WebHostPage, ALinkWithinThePageLetsTheBoxGoBackAndThenForward)
{
    t_object *box = makeWebBox(320, 240);
    t_object *view = newView();
    object_method(box, gensym("read"), gensym(page.c_str()));
    ASSERT_TRUE(turnUntil([&] { return wasSent("title fixture page"); }));
    // The box writes its answer through the pointer; anything but zero means yes.
    auto can = [&](const char *question) {
        char answer = 0;
        object_method(box, gensym(question), &answer);
        return answer != 0;
    };
    // The first address of a new box has nothing before it, so any step back found later comes
    // from the fragment.
    ASSERT_FALSE(can("canback")) << "a page just opened can go back";
    // Changing only the fragment loads no document, so the history has to be reported without a
    // finished load.
    object_method(box, gensym("executejavascript"), gensym("location.hash = 'next'"));
    ASSERT_TRUE(turnUntil([&] { return can("canback"); })) << "the fragment link left nothing to go back to";
    EXPECT_FALSE(can("canforward"));
    object_method(box, gensym("back"));
    ASSERT_TRUE(turnUntil([&] { return can("canforward"); })) << "going back left nothing to go forward to";
    // The history now has two entries and the box is on the first: forward is possible, back is
    // not.
    EXPECT_FALSE(can("canback"));
    object_method(box, gensym("forward"));
    // Both answers are awaited together, since right after the call they may still describe the
    // first entry.
    EXPECT_TRUE(turnUntil([&] { return can("canback") && !can("canforward"); }));
    object_free(view);
}

} // namespace

namespace {

using namespace zovtest;

// Drives the client and its renderer directly, without a box or a view around them.
class WebHostFind : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        useRealWebHost();
    }
};

TEST_F(WebHostFind, AFoundWordIsMarkedInThePage)
{
    // No box brings up the JUCE message loop here, so the test does. Being declared first, it is
    // destroyed last, after the client and the renderer.
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string page = fixtureUrl("page.html");
    auto renderer = std::make_shared<zov::web::CefJuceImageRenderer>();
    // The null stands where the client's box would go; this case looks only at the picture.
    auto client = std::make_shared<zov::web::ZovCefClient>(renderer, nullptr);
    client->LoadUrl(page.c_str());
    // Gives 0 while there is no image or the point lies outside it. The colours waited for are
    // opaque, so 0 cannot be taken for one of them.
    auto pixelAt = [&](int x, int y) {
        const juce::Image &i = renderer->image();
        return i.isValid() && i.getWidth() > x && i.getHeight() > y ? i.getPixelAt(x, y).getARGB() : 0u;
    };
    // Two points far apart, the link and the background near the lower right, so that the colours
    // below are not collected from a half-painted page.
    ASSERT_TRUE(turnUntil([&] { return pixelAt(10, 10) == 0xff0000ffu && pixelAt(300, 200) == 0xffff0000u; }));
    // Every colour in the strip around the word, including the shades at the edges of the letters,
    // so that ordinary text does not count as a mark later.
    std::set<uint32_t> before;
    for (int y = 120; y < 160; ++y)
        for (int x = 0; x < 200; ++x)
            before.insert(pixelAt(x, y));
    client->Find("needle", 1, 0, 0);
    // Counts the pixels of the same strip, 200 by 40, whose colour did not occur before the
    // search. More than 20 of the 8000 are asked for, so a few changed pixels are not enough.
    EXPECT_TRUE(turnUntil([&] {
        int marked = 0;
        for (int y = 120; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                marked += !before.count(pixelAt(x, y));
        return marked > 20;
    })) << "no mark where the word is";
}

} // namespace
