/* The "jweb" box against the fake web host: a shown box loads its address and shows the page
   the host paints (each paint acknowledged), address and title changes go out of its outlet in
   order, the program's schemes become messages, a host that dies leaves the panel and the next
   "read" starts another, and without a host the box is still made. */
#include <unistd.h>

#include <csignal>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testconsole.h"
#include "web/bridge/zovcefclient.h"
#include "web/engine/webengine.h"
#include "web/engine/webhostprocess.h"
#include "webtest.h"

namespace {

using namespace zovtest;
using zov::web::WebHostProcess;

// Cases against the fake host, which paints the colour written after "#" in an address. One pixel
// of the component is therefore enough to tell which page is on show.
class WebBox : public WebTest {
protected:
    // The box takes the address as a symbol, hence the second gensym.
    void read(t_object *box, const char *url) { object_method(box, gensym("read"), gensym(url)); }

    /* The colour of the component's middle, as the view would draw it. */
    static juce::Colour middleOf(juce::Component *c)
    {
        // The component draws into an image, so no window has to be on screen. The snapshot is new
        // on each call, which lets a waiting loop see later paints.
        const juce::Image snap = c->createComponentSnapshot(c->getLocalBounds());
        return snap.getPixelAt(snap.getWidth() / 2, snap.getHeight() / 2);
    }
};

TEST_F(WebBox, AShownBoxShowsThePageItsHostPaintsAndAcknowledgesThePaint)
{
    t_object *box = makeWebBox(200, 100);
    ASSERT_NE(box, nullptr);
    t_object *view = newView();
    juce::Component *c = componentOf(box, view);
    ASSERT_NE(c, nullptr);
    read(box, "file:///page#ff0000");
    ASSERT_TRUE(turnUntil([&] { return middleOf(c) == juce::Colour(0xffff0000); })) << "the page was not painted";
    ASSERT_TRUE(turnUntil([&] { return wasSent("title acks 1"); })) << "the paint was not acknowledged";
    // The address change must go out before the title, and the title before the acknowledgement.
    // Only the first three messages are compared, so later ones do not matter.
    const std::vector<std::string> expected = {"url file:///page#ff0000", "title title of file:///page#ff0000",
                                               "title acks 1"};
    EXPECT_EQ(std::vector<std::string>(sent().begin(), sent().begin() + 3), expected);
    EXPECT_EQ(object_attr_getsym(box, gensym("url")), gensym("file:///page#ff0000"));
    // The box answers through the pointer. Starting from 0 proves that the 1 was written by the
    // call.
    char back = 0;
    object_method(box, gensym("canback"), &back);
    EXPECT_EQ(back, 1);

    // A second address navigates the same browser: same host, new colour.
    const pid_t host = WebHostProcess::instance().pid();
    read(box, "file:///other#0000ff");
    ASSERT_TRUE(turnUntil([&] { return middleOf(c) == juce::Colour(0xff0000ff); }));
    EXPECT_EQ(WebHostProcess::instance().pid(), host);
    object_free(view);
}

TEST_F(WebBox, AnAddressWaitsUntilTheBoxIsFirstShown)
{
    t_object *box = makeWebBox(200, 100, R"(, "url": "file:///waiting#00ff00")");
    ASSERT_NE(box, nullptr);
    // Twenty turns of 5 ms give the message loop about a tenth of a second, in which a host
    // started too early would show up as running.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_FALSE(WebHostProcess::instance().running()) << "a box never shown loads nothing";
    // Making the view's component is what counts as showing the box. The address stored at
    // creation is loaded from here on, without a further "read".
    t_object *view = newView();
    juce::Component *c = componentOf(box, view);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(turnUntil([&] { return middleOf(c) == juce::Colour(0xff00ff00); }));
    object_free(view);
}

TEST_F(WebBox, ProgramUrlsFromThePageBecomeMessages)
{
    t_object *box = makeWebBox();
    t_object *view = newView();
    read(box, "file:///page");
    ASSERT_TRUE(turnUntil([&] { return wasSent("title acks 1"); }));
    // The part up to the first slash is the message name and the rest are its arguments, so
    // play/1/2.5 leaves the outlet as "play 1 2.5" behind the selector.
    read(box, "zovmessage:play/1/2.5");
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage play 1 2.5"); }));

    // "zov:" only from the program's own (file://) pages; the application object is a sink here.
    t_object *application = sink();
    t_symbol *zov = gensym("zov");
    // The application object is found through the symbol's s_thing. Symbols are shared by the
    // whole process, so the old binding is kept here and put back at the end.
    void *bound = zov->s_thing;
    zov->s_thing = application;
    auto warned = [] { return wasSent("somemessage 1"); };
    read(box, "http://example.org/");
    ASSERT_TRUE(turnUntil([&] { return wasSent("url http://example.org/"); }));
    zovtest::consoleLines();
    read(box, "zov:somemessage/1");
    // A marker sent after the refused address: once it has come out, the address before it has
    // been dealt with, and the check that nothing arrived needs no delay.
    read(box, "zovmessage:after");
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage after"); }));
    EXPECT_FALSE(warned()) << "a web page reached the application object";
    read(box, "file:///second");
    ASSERT_TRUE(turnUntil([&] { return wasSent("url file:///second"); }));
    read(box, "zov:somemessage/1");
    EXPECT_TRUE(turnUntil(warned));
    zov->s_thing = bound;
    object_free(view);
}

TEST_F(WebBox, ADeadHostLeavesThePanelAndTheNextReadStartsAnother)
{
    t_object *box = makeWebBox(200, 100);
    t_object *view = newView();
    juce::Component *c = componentOf(box, view);
    read(box, "file:///page#ff0000");
    ASSERT_TRUE(turnUntil([&] { return middleOf(c) == juce::Colour(0xffff0000); }));
    const pid_t first = WebHostProcess::instance().pid();
    ASSERT_GT(first, 0);
    // SIGKILL cannot be caught, so the host ends without a farewell to the program.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // The death has to be noticed before the next "read"; otherwise the address could still go to
    // the old process.
    ASSERT_TRUE(turnUntil([&] { return !WebHostProcess::instance().running(); }));
    // Another colour than before, because the red picture may still be in the panel and would
    // prove nothing.
    read(box, "file:///again#00ff00");
    ASSERT_TRUE(turnUntil([&] { return middleOf(c) == juce::Colour(0xff00ff00); })) << "no new host";
    EXPECT_NE(WebHostProcess::instance().pid(), first);
    object_free(view);
}

TEST_F(WebBox, ABoxFreedWhileItsPageFloodsItWithProgramUrlsHearsNoMore)
{
    t_object *box = makeWebBox();
    t_object *view = newView();
    read(box, "file:///page");
    ASSERT_TRUE(turnUntil([&] { return wasSent("title acks 1"); }));
    // The fake host answers this address with a stream of numbered program addresses. Waiting for
    // number 10 makes sure the stream is under way when the box is freed.
    read(box, "flood:");
    ASSERT_TRUE(turnUntil([&] { return wasSent("zovmessage flood 10"); }));
    // The reader thread is still delivering "zovurlcallback" while the box goes.
    object_free(view);
    object_free(box);
    // Counted after the free, so whatever the box sent while it still lived is allowed.
    const std::size_t heard = sent().size();
    for (int i = 0; i < 100; ++i) {
        // Both the message loop and the program's queues are run, since a callback may still be
        // waiting in either. A hundred rounds of 5 ms last about half a second.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        runQueues();
    }
    EXPECT_EQ(sent().size(), heard) << "a freed box still sent";
}

TEST_F(WebBox, WithoutAWebHostTheBoxIsStillMadeAndSaysSoOnce)
{
    // A path where no program exists, so the host cannot be started.
    WebHostProcess::setProgram("/nonexistent/zov-webhost");
    EXPECT_FALSE(zov_cef_isavailable());
    zovtest::consoleLines();
    t_object *box = makeWebBox();
    ASSERT_NE(box, nullptr);
    // Comparing the whole list, not searching it, is what checks that the line is printed once and
    // that nothing else is.
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"cweb: CEF is not available!"});
    t_object *view = newView();
    read(box, "file:///page");
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_FALSE(WebHostProcess::instance().running());
    // The address is remembered as the attribute although nothing could load it.
    EXPECT_EQ(object_attr_getsym(box, gensym("url")), gensym("file:///page"));
    object_free(view);
}

TEST_F(WebBox, AFileToReadBecomesItsFileAddressInTheSystemsFormOrIsRefused)
{
    // Only the "url" attribute is checked, so the case needs no host.
    WebHostProcess::setProgram("/nonexistent/zov-webhost");
    zovtest::consoleLines();
    t_object *box = makeWebBox();
    ASSERT_NE(box, nullptr);
    struct Case {
        const char *file, *url; /* the url is unchanged from the one before for a refused file */
    };
    // The order matters because one box runs through all cases: the refused relative name must
    // leave the address of the case before it. In the first case the "Computer:" prefix goes and
    // the blank becomes %20.
    const Case cases[] = {
        {"Computer:/tmp/lesson pages/intro.html", "file:///tmp/lesson%20pages/intro.html"}, /* the path layer's form */
        {"/tmp/other.html", "file:///tmp/other.html"},
        {"file:///tmp/third.html", "file:///tmp/third.html"},
        {"relative.html", "file:///tmp/third.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        object_method(box, gensym("readfile"), gensym(c.file));
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(object_attr_getsym(box, gensym("url")), gensym(c.url));
    }
}

TEST_F(WebBox, PagesOutputV8AtomsByCountAndKind)
{
    t_object *box = makeWebBox();
    struct Case {
        std::vector<t_atom> atoms;
        const char *expected;
    };
    t_atom one{}, two{}, word{}, half{};
    one.a_type = two.a_type = ATOM_LONG;
    one.a_w.w_long = 1;
    two.a_w.w_long = 2;
    word.a_type = ATOM_SYMBOL;
    word.a_w.w_sym = gensym("bang");
    half.a_type = ATOM_FLOAT;
    half.a_w.w_float = 0.5;
    // The form of the output follows count and type: several atoms make a list, a single symbol is
    // sent as the message itself, a single number goes out as float or int.
    const Case cases[] = {{{one, two}, "list 1 2"}, {{word}, "bang"}, {{half}, "float 0.5"}, {{one}, "int 1"}};
    for (const Case &k : cases) {
        // Emptied for each case, so the comparison sees that case's output alone and a second
        // message would fail it.
        sent().clear();
        object_method(box, gensym("v8_outlet"), static_cast<long>(k.atoms.size()), k.atoms.data());
        EXPECT_EQ(sent(), std::vector<std::string>{k.expected});
    }
    sent().clear();
    // No atoms means no message, not an empty list; the null pointer must not be read.
    object_method(box, gensym("v8_outlet"), 0L, nullptr);
    EXPECT_TRUE(sent().empty());
}

} // namespace

namespace {

using namespace zovtest;

class WebDrops : public WebTest {};

TEST_F(WebDrops, DraggedFilesAreRecordedAsAJsonListInTheDragOrder)
{
    // createTempFile only picks an unused name; the folder exists after the next line.
    const juce::File folder = juce::File::createTempFile("drops");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File quoted = folder.getChildFile("say \"hi\".txt");
    ASSERT_TRUE(quoted.replaceWithText("x"));
    // A file, the folder that holds it and a name that does not exist: two entries are expected,
    // in this order.
    const juce::StringArray dragged{quoted.getFullPathName(), folder.getFullPathName(), "/no/such/file.txt"};
    const std::string text = zov::web::droppedFilesText(dragged);
    // rfind from position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(text.rfind("[ { \"kind\" : \"file\", \"path\" : \"", 0), 0u) << text;
    // In the text each quote has one backslash before it; the doubled ones here belong to the C++
    // literal.
    EXPECT_NE(text.find("say \\\"hi\\\".txt\" }"), std::string::npos) << "the quote is escaped: " << text;
    EXPECT_NE(text.find("}, { \"kind\" : \"folder\""), std::string::npos) << "the folder second: " << text;
    EXPECT_EQ(text.find("no/such"), std::string::npos) << "a name that does not resolve is left out";
    EXPECT_EQ(text.substr(text.size() - 3), "} ]");
    // When no name resolves, the opening "[ " and the closing " ]" meet, which leaves two blanks
    // between the brackets.
    EXPECT_EQ(zov::web::droppedFilesText({"/no/such/file.txt"}), "[  ]");
    folder.deleteRecursively();
}

} // namespace
