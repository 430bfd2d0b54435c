/* ZovWeb over a view that records what it is asked, its callbacks recorded as text lines. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "web/webkit/zovweb.h"

namespace {

using namespace zov::webkit;

// Appends one text line per request to a single vector, so a test can compare the order of calls
// across different methods as well as their arguments.
class RecordingView : public ZovWebView {
public:
    void setDelegate(ZovWeb *d) override
    {
        // The pointer is kept besides the text line, so a test can compare it with the ZovWeb's
        // own address and see it return to null.
        delegate = d;
        asked.push_back(d ? "delegate" : "no delegate");
    }
    void setApplicationNameForUserAgent(const std::string &name) override { asked.push_back("agent " + name); }
    void setBackForwardListEnabled(bool on) override { asked.push_back(on ? "history on" : "history off"); }
    void loadRequest(const std::string &url) override { asked.push_back("load " + url); }
    void loadHtmlString(const std::string &html) override { asked.push_back("html " + html); }
    // Answers a fixed page and records nothing, so a source() equal to this text must have come
    // from the view and not from a loaded string.
    std::string documentOuterHtml() override { return "<html>page</html>"; }
    // The cast to int keeps the line short: 10 and 20 give "scroll 10 20", where std::to_string of
    // a float would write "10.000000".
    void scrollTo(float x, float y) override { asked.push_back("scroll " + std::to_string(int(x)) + " " + std::to_string(int(y))); }
    void setWindowScriptValue(const std::string &name, WebScriptObject *) override { asked.push_back("script " + name); }

    ZovWeb *delegate = nullptr;
    std::vector<std::string> asked;
};

// Global because the callbacks below capture nothing and need somewhere to write. Its address also
// serves as their context pointer.
std::vector<std::string> g_heard;

class ZovWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        view = std::make_shared<RecordingView>();
        web = std::make_unique<ZovWeb>(view, &g_heard);
        web->setTitleCallback([](void *, const char *t) { g_heard.push_back(std::string("title ") + t); });
        web->setHistoryCallback([](void *, const char *u) { g_heard.push_back(std::string("history ") + u); });
        web->setErrorCallback([](void *, const char *e) { g_heard.push_back(std::string("error ") + e); });
        // The kind tells the two program schemes apart: 0 for "zov:", 1 for "zovmessage:". This is
        // the callback that also checks that the context given to the constructor comes back
        // unchanged.
        web->setZovUrlCallback([](void *context, long kind, const char *text) {
            EXPECT_EQ(context, &g_heard);
            g_heard.push_back("url " + std::to_string(kind) + " " + text);
        });
        web->setFinishLoadCallback([](void *) { g_heard.push_back("finished"); });
        web->setResourceCallback([](void *, int requested, int completed, int failed) {
            g_heard.push_back("resources " + std::to_string(requested) + " " + std::to_string(completed) + " " +
                              std::to_string(failed));
        });
        // The constructor has already asked three things of the view (delegate, agent, history),
        // so these are dropped and a test sees just what its own calls cause.
        view->asked.clear();
    }

    // Declared before web, so it is destroyed after it: members go in reverse order, and the
    // ZovWeb can still take its delegate off a living view.
    std::shared_ptr<RecordingView> view;
    std::unique_ptr<ZovWeb> web;
};

TEST(ZovWebSetup, AViewIsKeptAndSetUpAndWithoutOneNothingIs)
{
    auto view = std::make_shared<RecordingView>();
    {
        // The inner block ends the ZovWeb's life while the view is still held outside, which lets
        // the check after it see the delegate reset to null.
        ZovWeb web(view, nullptr);
        EXPECT_EQ(view->delegate, &web);
        EXPECT_EQ(view->asked, (std::vector<std::string>{"delegate", "agent Safari", "history off"}));
        EXPECT_EQ(web.webView(), view.get());
    }
    EXPECT_EQ(view->delegate, nullptr) << "a view outliving its delegate is let go of it";
    ZovWeb bare;
    EXPECT_EQ(bare.webView(), nullptr);
    // Without a view a load has nowhere to go and must simply return. The next call fails although
    // "HTML Document" is a type that is accepted when there is a view.
    bare.connectURL("example.org");
    EXPECT_FALSE(bare.loadDataRepresentation("<p>", "HTML Document"));
}

TEST_F(ZovWebTest, TypedAddressesAreFixedUpAndProgramAddressesGoToTheCallback)
{
    struct Case {
        const char *typed;
        const char *asked; // what the view loads, or "" when nothing
        const char *heard; // what the program callback hears, or ""
    };
    const Case cases[] = {
        {"zoo", "load http://zoo.com", ""},
        {"localhost:8080", "load localhost:8080.com", ""},
        {"example.org", "load http://example.org", ""},
        {"https://example.org/a", "load https://example.org/a", ""},
        {"", "load about:blank", ""},
        {"zov:open%20this", "", "url 0 open%20this"},
        {"zovmessage:play/1", "", "url 1 play/1"},
    };
    for (const Case &c : cases) {
        view->asked.clear();
        g_heard.clear();
        web->connectURL(c.typed);
        // An empty expected string means an empty vector, not a vector holding one empty line, so
        // an unwanted extra call fails the case too.
        EXPECT_EQ(view->asked, c.asked[0] ? std::vector<std::string>{c.asked} : std::vector<std::string>{}) << c.typed;
        EXPECT_EQ(g_heard, c.heard[0] ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.typed;
    }
}

TEST_F(ZovWebTest, NavigationsToProgramSchemesAreIgnoredAndTheirEscapesReplacedButTheSlashs)
{
    // Here %20 becomes a space and %41 an A, while %2F and %2f stay as written, each in its own
    // case, so an escaped slash can still be told from a real one.
    EXPECT_EQ(web->decidePolicyForNavigationAction("zov:open%20a%2Fb%2fc%41"), NavigationPolicy::ignore);
    // Three escapes that must survive untouched: %00, which would put a zero byte into a C string,
    // %zz, which is not hexadecimal, and %4, which is cut short by the end of the text.
    EXPECT_EQ(web->decidePolicyForNavigationAction("zovmessage:say%20hi%00%zz%4"), NavigationPolicy::ignore);
    EXPECT_EQ(web->decidePolicyForNavigationAction("ZOV:upper"), NavigationPolicy::use) << "the scheme's case counts";
    // The scheme counts at the start of the address alone; the same letters further on are part of
    // an ordinary page's address.
    EXPECT_EQ(web->decidePolicyForNavigationAction("https://example.org/zov:"), NavigationPolicy::use);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"url 0 open a%2Fb%2fcA", "url 1 say hi%00%zz%4"}));
}

TEST_F(ZovWebTest, APageLoadReportsItsTitleAddressAndEnd)
{
    WebFrame main{true, "http://example.org/", ""};
    WebFrame inner{false, "http://example.org/frame", ""};
    web->didStartProvisionalLoadForFrame(main);
    // The inner frame's title and its finish below leave no line in the expected list: what the
    // program hears follows the main frame.
    web->didReceiveTitle("Inner", inner);
    web->didReceiveTitle("Example", main);
    web->didFinishLoadForFrame(inner);
    web->didFinishLoadForFrame(main);
    // The title is heard once. As one was received during the load, the finish adds the address
    // and the end but no substitute title.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"title Example", "history http://example.org/", "finished"}));

    struct Untitled {
        WebFrame frame;
        std::vector<std::string> heard;
    };
    // The substitute for a missing title is the address, and "Untitled" when that is empty too. An
    // empty address also leaves out the history line.
    for (const Untitled &u : {Untitled{{true, "http://x.org/", ""}, {"title http://x.org/", "history http://x.org/", "finished"}},
                              Untitled{{true, "", ""}, {"title Untitled", "finished"}}}) {
        g_heard.clear();
        // The same ZovWeb goes on from the load titled "Example", so the substitute titles
        // expected here also show that an earlier load's title does not carry over.
        web->didStartProvisionalLoadForFrame(u.frame);
        web->didFinishLoadForFrame(u.frame);
        EXPECT_EQ(g_heard, u.heard) << "a page without a title";
    }
    g_heard.clear();
    // A move within the page comes without a provisional start or a finish, so this one call has
    // to report title, address and end together.
    web->didChangeLocationWithinPageForFrame({true, "http://x.org/#a", "Anchor"});
    web->didChangeLocationWithinPageForFrame({true, "", ""});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"title Anchor", "history http://x.org/#a", "finished", "title Untitled",
                                                 "finished"}));
}

TEST_F(ZovWebTest, ErrorsReportTheirTextButACancelAndAPlugInTakingOver)
{
    WebFrame main{true, "http://x.org/", ""};
    web->didStartProvisionalLoadForFrame(main);
    // A cancelled load must leave no line at all, neither an error nor a finish.
    web->didFailProvisionalLoadWithError({"NSURLErrorDomain", kCancelled, "cancelled"}, main);
    web->didFailLoadWithError({"NSURLErrorDomain", -1003, "host not found"}, {false, "", ""});
    // A plug-in taking the load over counts as a normal end: title, history and "finished" are
    // heard in place of an error.
    web->didFailLoadWithError({kWebKitErrorDomain, kPlugInWillHandleLoad, "plug-in"}, main);
    // The same code under another domain is a plain error, so domain and code have to match
    // together.
    web->didFailLoadWithError({"OtherDomain", kPlugInWillHandleLoad, "other 204"}, main);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"error host not found", "title http://x.org/", "history http://x.org/",
                                                 "finished", "error other 204"}));
}

TEST_F(ZovWebTest, ResourcesAreCountedPerMainFrameLoad)
{
    // Identifiers count up from 0 and the calls themselves report nothing; the first "resources"
    // line comes from willSendRequest, by then with two requested.
    EXPECT_EQ(web->identifierForInitialRequest(), 0);
    EXPECT_EQ(web->identifierForInitialRequest(), 1);
    EXPECT_EQ(web->willSendRequest("http://x.org/a.png"), "http://x.org/a.png");
    web->didFinishLoadingFromDataSource();
    web->didFailLoadingWithError();
    web->didStartProvisionalLoadForFrame({false, "", ""});
    EXPECT_EQ(web->resourceCount(), 2) << "an inner frame's load keeps the counts";
    // A main frame's start sets the counts back without a report, and identifiers begin at 0
    // again.
    web->didStartProvisionalLoadForFrame({true, "", ""});
    EXPECT_EQ(web->resourceCount(), 0);
    EXPECT_EQ(web->identifierForInitialRequest(), 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"resources 2 0 0", "resources 2 1 0", "resources 2 1 1"}));
}

TEST_F(ZovWebTest, FreeingStopsTheDelegateButItsAnswers)
{
    web->free();
    EXPECT_EQ(view->asked, (std::vector<std::string>{"no delegate"}));
    view->asked.clear();
    web->connectURL("example.org");
    // Once freed, the program callback is no longer called, so even a "zov:" address gets the
    // ordinary answer.
    EXPECT_EQ(web->decidePolicyForNavigationAction("zov:x"), NavigationPolicy::use);
    web->didStartProvisionalLoadForFrame({true, "", ""});
    web->didReceiveTitle("T", {true, "", ""});
    web->didFinishLoadForFrame({true, "", ""});
    web->didFailLoadWithError({"D", 1, "e"}, {true, "", ""});
    web->didFinishLoadingFromDataSource();
    EXPECT_TRUE(g_heard.empty());
    // Methods that return something to the engine go on answering after free(), and a new window's
    // request is still loaded. That is the single line in the view's list, so the connectURL above
    // asked for nothing.
    EXPECT_EQ(web->identifierForInitialRequest(), 0);
    EXPECT_EQ(web->willSendRequest("u"), "u");
    EXPECT_EQ(web->createWebViewWithRequest("http://x.org/"), view.get());
    EXPECT_EQ(view->asked, (std::vector<std::string>{"load http://x.org/"}));
}

TEST_F(ZovWebTest, ContextMenusLoseTheNewWindowDownloadAndHistoryItems)
{
    std::vector<WebMenuItem> defaults;
    // Each item's title is its own tag as text. Of these thirteen, 1, 2, 4, 5, 7, 9, 10 and 19 are
    // taken out and the rest keep their order.
    for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 20, 2000})
        defaults.push_back({tag, std::to_string(tag)});
    auto kept = web->contextMenuItemsForElement(defaults);
    ASSERT_TRUE(kept);
    std::vector<int> tags;
    for (const WebMenuItem &item : *kept)
        tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<int>{3, 6, 8, 20, 2000}));
    // With both items taken out the result is an empty optional, not an empty list.
    EXPECT_FALSE(web->contextMenuItemsForElement({{9, "Back"}, {10, "Forward"}})) << "nothing left: no menu";
}

TEST_F(ZovWebTest, TheSourceTheScriptObjectAndANewWindowStayInThisView)
{
    EXPECT_FALSE(web->dataRepresentationOfType("Text"));
    EXPECT_EQ(web->dataRepresentationOfType("HTML Document"), std::optional<std::string>("<html>page</html>"));
    EXPECT_EQ(web->source(), "<html>page</html>");
    // A refused type must not reach the view: its list below holds a single "html" line, from the
    // accepted call after this one.
    EXPECT_FALSE(web->loadDataRepresentation("<p>x</p>", "Text"));
    EXPECT_TRUE(web->loadDataRepresentation("<p>x</p>", "HTML Document"));
    // Once a string has been loaded it is the source, although the view would still answer with
    // its own page.
    EXPECT_EQ(web->source(), "<p>x</p>");
    auto script = ZovScript::zovScript();
    web->setScriptObject(script.get(), "zovscript");
    web->windowScriptObjectAvailable();
    web->setScroll(10, 20);
    // No second view is made for a new window: the request loads in this one, and this one is
    // returned.
    EXPECT_EQ(web->createWebViewWithRequest("http://popup.org/"), view.get());
    EXPECT_EQ(view->asked, (std::vector<std::string>{"html <p>x</p>", "script zovscript", "scroll 10 20",
                                                     "load http://popup.org/"}));
    EXPECT_EQ(script->exec("anything"), "A String\n");
    // A page knows the method by its script name "exec", not by the selector "exec:", which is why
    // the call with the colon is refused below. A selector without a script name, such as "free",
    // cannot be called either.
    EXPECT_EQ(ZovScript::webScriptNameForSelector("exec:"), std::optional<std::string>("exec"));
    EXPECT_FALSE(ZovScript::webScriptNameForSelector("free"));
    // A page's call by the method's script name.
    EXPECT_EQ(script->callFromPage("exec", "3"), std::optional<std::string>("A String\n"));
    EXPECT_FALSE(script->callFromPage("exec:", "3"));
    EXPECT_FALSE(script->callFromPage("free", ""));
}

} // namespace
