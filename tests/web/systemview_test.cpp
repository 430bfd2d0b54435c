/* ZovWeb driving a windowless page of the real web host: loads with their titles, addresses,
   resource counts and ends; the program's addresses handed to the callback and not loaded;
   failures with their text, cancels and a player's take-over without; the page's source read
   and loaded; the script object called from the page; new windows in the same view; scrolling
   and moving within the page. */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web/systemview/hostpageview.h"
#include "webtest.h"

namespace {

using namespace zovtest;
using zov::web::HostPageView;
using zov::webkit::ZovScript;
using zov::webkit::ZovWeb;

std::vector<std::string> g_heard;

class SystemViewPage : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        useRealWebHost();
        g_heard.clear();
        view = HostPageView::open(400, 300);
        ASSERT_TRUE(view->hasPage());
        web = std::make_unique<ZovWeb>(view, &g_heard);
        web->setTitleCallback([](void *, const char *t) { g_heard.push_back(std::string("title ") + t); });
        web->setHistoryCallback([](void *, const char *u) { g_heard.push_back(std::string("history ") + u); });
        web->setErrorCallback([](void *, const char *e) { g_heard.push_back(std::string("error ") + e); });
        web->setZovUrlCallback([](void *, long kind, const char *text) {
            g_heard.push_back("url " + std::to_string(kind) + " " + text);
        });
        web->setFinishLoadCallback([](void *) { g_heard.push_back("finished"); });
        web->setResourceCallback([](void *, int requested, int completed, int failed) {
            g_heard.push_back("resources " + std::to_string(requested) + " " + std::to_string(completed) + " " +
                              std::to_string(failed));
        });
    }
    void TearDown() override
    {
        web.reset();
        view.reset();
        WebTest::TearDown();
    }
    static bool heard(const std::string &line)
    {
        return turnUntil([&] { return std::find(g_heard.begin(), g_heard.end(), line) != g_heard.end(); });
    }
    static long count(const std::string &prefix)
    {
        return std::count_if(g_heard.begin(), g_heard.end(),
                             [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
    }
    /* What was heard from the first line with the prefix on, less the resource counts (the
       engine tells of resources in its own order). */
    static std::vector<std::string> from(const std::string &prefix)
    {
        auto at = std::find_if(g_heard.begin(), g_heard.end(),
                               [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
        std::vector<std::string> lines;
        std::copy_if(at, g_heard.end(), std::back_inserter(lines),
                     [](const std::string &line) { return line.rfind("resources ", 0) != 0; });
        return lines;
    }
    /* Waits until every resource requested has finished or failed. */
    bool resourcesSettled() const
    {
        return turnUntil([&] {
            return web->resourceCount() > 0 &&
                   web->resourceCompletedCount() + web->resourceFailedCount() == web->resourceCount();
        });
    }
    /* Loads the page and waits for its end. */
    void loadAndFinish(const std::string &url)
    {
        g_heard.clear();
        web->connectURL(url);
        ASSERT_TRUE(heard("finished")) << ::testing::PrintToString(g_heard);
    }

    std::shared_ptr<HostPageView> view;
    std::unique_ptr<ZovWeb> web;
};

TEST_F(SystemViewPage, ALoadReportsItsTitleAddressResourcesAndEnd)
{
    const std::string page = fixtureUrl("systemview.html");
    loadAndFinish(page);
    EXPECT_EQ(from("title"), (std::vector<std::string>{"title system view page", "history " + page, "finished"}))
        << ::testing::PrintToString(g_heard);
    // The document, its script and the missing image; the image failed.
    ASSERT_TRUE(resourcesSettled());
    EXPECT_EQ(web->resourceCount(), 3) << ::testing::PrintToString(g_heard);
    EXPECT_EQ(web->resourceCompletedCount(), 2);
    EXPECT_EQ(web->resourceFailedCount(), 1);
    EXPECT_EQ(count("error"), 0);

    // A page without a title is named by its address at its end; an HTML text has none.
    const std::string untitled = fixtureUrl("systemview.js");
    loadAndFinish(untitled);
    EXPECT_EQ(from("title"), (std::vector<std::string>{"title " + untitled, "history " + untitled, "finished"}));
    ASSERT_TRUE(resourcesSettled());
    EXPECT_EQ(web->resourceCount(), 1) << "the counts start again with each page";
    g_heard.clear();
    ASSERT_TRUE(web->loadDataRepresentation("<p>no title</p>", "HTML Document"));
    ASSERT_TRUE(heard("finished"));
    EXPECT_EQ(from("title"), (std::vector<std::string>{"title Untitled", "finished"}));
}

TEST_F(SystemViewPage, TheProgramsAddressesFromThePageGoToTheCallbackAndAreNotLoaded)
{
    loadAndFinish(fixtureUrl("systemview.html?links"));
    ASSERT_TRUE(heard("url 1 note%2Fa b")) << ::testing::PrintToString(g_heard);
    EXPECT_EQ(count("url"), 2);
    EXPECT_EQ(from("url").front(), "url 0 open it%2Fnow");
    // Neither was loaded: the only loads told of are the page's own and the next one's.
    web->loadDataRepresentation("<title>after</title>", "HTML Document");
    ASSERT_TRUE(heard("title after"));
    ASSERT_TRUE(turnUntil([] { return count("finished") == 2; })) << ::testing::PrintToString(g_heard);
    EXPECT_EQ(count("title"), 2) << ::testing::PrintToString(g_heard);
    EXPECT_EQ(count("history"), 1);
    EXPECT_EQ(count("error"), 0);
}

TEST_F(SystemViewPage, AFailedLoadReportsItsTextAndACancelledOneNothing)
{
    g_heard.clear();
    web->connectURL("file:///nonexistent-zov-folder/none.html");
    ASSERT_TRUE(turnUntil([] { return count("error ") > 0; })) << ::testing::PrintToString(g_heard);
    EXPECT_GT(from("error ").front().size(), std::string("error ").size()) << "an error without its text";

    // A server that takes the connection and never answers, and the page stopped meanwhile.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length), 0);
    g_heard.clear();
    web->connectURL("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow.html");
    int accepted = -1;
    ASSERT_TRUE(turnUntil([&] { return (accepted = ::accept(server, nullptr, nullptr)) >= 0; }))
        << "the page never asked the server";
    auto stop = CefListValue::Create();
    stop->SetInt(0, 3);
    ASSERT_TRUE(zov::web::WebHostProcess::instance().send(view->browserId(), zov::web::HostMessage::navigate, stop));
    loadAndFinish(fixtureUrl("systemview.html"));
    EXPECT_EQ(count("error"), 0) << ::testing::PrintToString(g_heard);
    ::close(accepted);
    ::close(server);
}

/* WebKitGTK fails a media document's first load for its player to take over: the load's end,
   not an error. */
TEST_F(SystemViewPage, ASoundFileThePlayerTakesOverEndsItsLoadWithoutAnError)
{
    const std::string sound = fixtureUrl("s16_stereo.wav", "soundfiles");
    loadAndFinish(sound);
    EXPECT_EQ(from("title"), (std::vector<std::string>{"title " + sound, "history " + sound, "finished"}))
        << ::testing::PrintToString(g_heard);
    EXPECT_EQ(count("error"), 0);
}

TEST_F(SystemViewPage, ThePagesSourceIsReadAndAnHtmlTextLoaded)
{
    loadAndFinish(fixtureUrl("systemview.html"));
    const auto source = web->dataRepresentationOfType("HTML Document");
    ASSERT_TRUE(source);
    EXPECT_NE(source->find("<title>system view page</title>"), std::string::npos) << *source;
    EXPECT_EQ(source->rfind("<html>", 0), 0u) << "the document element's outer HTML";
    EXPECT_EQ(web->source(), *source);

    g_heard.clear();
    ASSERT_TRUE(web->loadDataRepresentation("<html><head><title>given</title></head><body>x</body></html>",
                                            "HTML Document"));
    ASSERT_TRUE(heard("finished"));
    EXPECT_EQ(from("title"), (std::vector<std::string>{"title given", "finished"}));
    const auto given = web->dataRepresentationOfType("HTML Document");
    ASSERT_TRUE(given);
    EXPECT_NE(given->find("<body>x</body>"), std::string::npos) << *given;
}

TEST_F(SystemViewPage, ThePageCallsTheScriptObjectsExecAndNothingElse)
{
    auto script = ZovScript::zovScript();
    web->setScriptObject(script.get(), "zovscript");
    loadAndFinish(fixtureUrl("systemview.html?script"));
    // exec answers; a method the object lacks fails, as do posts past the object of another
    // shape or to a name the page was not given. The user agent names the application after
    // the engine's own.
    ASSERT_TRUE(heard("url 1 script/answered A String\n|refused|refused|refused|refused/true"))
        << ::testing::PrintToString(g_heard);
}

TEST_F(SystemViewPage, ALinkToANewWindowOpensInThisView)
{
    loadAndFinish(fixtureUrl("systemview.html"));
    // Clicks on the links (a person's: the engine opens no window for a script).
    auto click = [&](int x, int y) {
        for (int kind : {0, 1, 2}) {
            auto mouse = CefListValue::Create();
            for (int value : {kind, x, y, 1, 1, 0})
                mouse->SetInt(mouse->GetSize(), value);
            ASSERT_TRUE(
                zov::web::WebHostProcess::instance().send(view->browserId(), zov::web::HostMessage::mouse, mouse));
        }
    };
    click(20, 70);
    ASSERT_TRUE(heard("url 1 from popup")) << "a program address in a new window: " << ::testing::PrintToString(g_heard);
    click(20, 20);
    ASSERT_TRUE(heard("title fixture page")) << ::testing::PrintToString(g_heard);
    EXPECT_TRUE(heard("history " + fixtureUrl("page.html")));
}

TEST_F(SystemViewPage, AFreedDelegateHearsNothingAndThePageLoadsWithoutIt)
{
    web->free();
    g_heard.clear();
    view->loadRequest(fixtureUrl("systemview.html"));
    ASSERT_TRUE(turnUntil([&] { return view->documentOuterHtml().find("system view page") != std::string::npos; }));
    // The events of the load that came before the answer have had their turn by now.
    int turns = 0;
    turnUntil([&] { return ++turns > 20; });
    EXPECT_EQ(g_heard, std::vector<std::string>{});
}

TEST_F(SystemViewPage, TheViewScrollsAndAMoveWithinThePageIsReportedAsItsEnd)
{
    loadAndFinish(fixtureUrl("systemview.html?scroll"));
    ASSERT_TRUE(heard("url 1 listening"));
    web->setScroll(0, 400);
    ASSERT_TRUE(heard("url 1 scrolled/400")) << ::testing::PrintToString(g_heard);

    const std::string page = fixtureUrl("systemview.html?within");
    g_heard.clear();
    web->connectURL(page);
    ASSERT_TRUE(heard("history " + page + "#below")) << ::testing::PrintToString(g_heard);
    ASSERT_TRUE(heard("finished"));
    const std::vector<std::string> moved = from("history " + page + "#below");
    ASSERT_GE(moved.size(), 2u);
    EXPECT_EQ(moved[1], "finished") << ::testing::PrintToString(g_heard);
    EXPECT_EQ(g_heard[static_cast<std::size_t>(
                  std::find(g_heard.begin(), g_heard.end(), "history " + page + "#below") - g_heard.begin() - 1)],
              "title system view page")
        << "the document's title, again";
}

} // namespace
