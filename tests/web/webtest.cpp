/*
 * Gives web tests a clean world around each test and turns what boxes and hosts do into text that
 * can be compared. Recorder objects append the messages they get to global vectors, which SetUp
 * empties, while the fake host writes its own lines to a log file named by an environment
 * variable. Since boxes and the host work across the message loop, tests wait with turnUntil,
 * which turns the loop and the queues until a condition holds. TearDown ends the views first, then
 * frees the recorders, stops the host and removes its log.
 */
#include "webtest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/box/webbox.h"
#include "web/engine/webhostprocess.h"
#include "zov/outlets.h"
#include "fixturefiles.h"

namespace zovtest {
namespace {

std::vector<std::string> g_webSent;

// Carries no state of its own, as both recorder classes write to the globals. The object header
// comes first, so a pointer to it is also a t_object pointer.
struct WebSink {
    t_object ob;
};

std::string webAtomText(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: {
        char f[64];
        // With %g a whole float loses its decimals: 4.0 reads "4", just like the long 4.
        std::snprintf(f, sizeof f, "%g", a.a_w.w_float);
        return f;
    }
    case ATOM_SYMBOL: return a.a_w.w_sym->s_name;
    default: return "?";
    }
}

// Serves lists as well as other messages, the selector first: a list of 1 and 2 is recorded as
// "list 1 2".
void webSinkAnything(WebSink *, t_symbol *s, long argc, t_atom *argv)
{
    std::string text = s ? s->s_name : "";
    for (long i = 0; i < argc; ++i)
        text += " " + webAtomText(argv[i]);
    g_webSent.push_back(text);
}

void webSinkInt(WebSink *, t_atom_long n) { g_webSent.push_back("int " + std::to_string(n)); }

void webSinkFloat(WebSink *, double f)
{
    t_atom a{};
    a.a_type = ATOM_FLOAT;
    a.a_w.w_float = f;
    g_webSent.push_back("float " + webAtomText(a));
}

void webSinkRead(WebSink *, t_symbol *s) { g_webSent.push_back(std::string("read ") + (s ? s->s_name : "")); }

t_class *webSinkClass()
{
    // Made on the first call and reused from then on, so the class is registered once per process.
    static t_class *c = [] {
        t_class *k = class_new("webtestsink", nullptr, nullptr, sizeof(WebSink), nullptr, 0);
        class_addmethod(k, zov::asMethod(&webSinkAnything), "anything", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&webSinkAnything), "list", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&webSinkInt), "int", ATOM_LONG, 0);
        class_addmethod(k, zov::asMethod(&webSinkRead), "read", ATOM_SYMBOL, 0);
        class_addmethod(k, zov::asMethod(&webSinkFloat), "float", ATOM_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Holds the page owners as well as the sinks, so TearDown frees both kinds.
std::vector<t_object *> g_webSinks;

std::vector<std::string> g_pageOwnerCalls;

// Puts the space before each atom, so the result can follow a selector directly and is empty when
// there are no atoms.
std::string atomsText(long count, t_atom *atoms)
{
    std::string text;
    for (long i = 0; i < count; ++i)
        text += " " + webAtomText(atoms[i]);
    return text;
}

void pageOwnerSend(WebSink *, long count, t_atom *atoms) { g_pageOwnerCalls.push_back("send" + atomsText(count, atoms)); }

void pageOwnerRetval(WebSink *, long id, long count, t_atom *atoms)
{
    g_pageOwnerCalls.push_back("retval " + std::to_string(id) + atomsText(count, atoms));
}

t_class *pageOwnerClass()
{
    static t_class *c = [] {
        t_class *k = class_new("webtestpageowner", nullptr, nullptr, sizeof(WebSink), nullptr, 0);
        class_addmethod(k, zov::asMethod(&pageOwnerSend), "send", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&pageOwnerRetval), "retval", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The process id keeps test programs running at the same time out of each other's log.
std::string webHostLogPath() { return "/tmp/zov-webtests-hostlog-" + std::to_string(::getpid()); }

} // namespace

void WebTest::SetUpTestSuite()
{
    // The web host keeps its cache and log in a folder of the suite's own, removed at exit.
    static struct WebTestCache {
        std::string path;
        ~WebTestCache()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    } cache;
    // Runs once for every suite built on this class; the static path makes the later ones share
    // the first one's folder. If mkdtemp fails the path stays empty and the next suite tries
    // again.
    if (cache.path.empty()) {
        char made[] = "/tmp/zov-webtests-XXXXXX";
        if (mkdtemp(made)) {
            cache.path = made;
            setenv("XDG_CACHE_HOME", made, 1);
        }
    }
    zov::webbox::install();
    ViewTest::SetUpTestSuite();
}

void WebTest::SetUp()
{
    ViewTest::SetUp();
    g_webSent.clear();
    g_pageOwnerCalls.clear();
    // The program is a process-wide setting, so it is put back to the fake one here in case the
    // previous test chose the real host.
    zov::web::WebHostProcess::setProgram(ZOV_FAKE_WEBHOST);
    std::filesystem::remove(webHostLogPath());
    setenv("ZOV_FAKE_WEBHOST_LOG", webHostLogPath().c_str(), 1);
}

void WebTest::TearDown()
{
    ViewTest::TearDown();
    for (t_object *sink : g_webSinks)
        object_free(sink);
    g_webSinks.clear();
    // The host is stopped before its log is removed, or it could still write to it.
    zov::web::WebHostProcess::instance().shutdown();
    unsetenv("ZOV_FAKE_WEBHOST_LOG");
    std::filesystem::remove(webHostLogPath());
}

void WebTest::useRealWebHost()
{
    const char *other = std::getenv("ZOV_TEST_WEBHOST");
    // An empty variable counts as unset.
    zov::web::WebHostProcess::setProgram(other && *other ? other : ZOV_REAL_WEBHOST);
}

std::string WebTest::fixtureUrl(const std::string &name, const std::string &folder)
{
    return "file://" + zovtest::fixtureFile(folder + "/" + name);
}

std::vector<std::string> WebTest::hostLog()
{
    std::vector<std::string> lines;
    // A log that does not exist yet reads as no lines, which a test may take as "nothing was
    // sent".
    std::ifstream in(webHostLogPath());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool WebTest::hostLogged(const std::string &line)
{
    // Reads the whole file anew on each turn, so a line caught half written just fails to match
    // and is found on a later one.
    return turnUntil([&] {
        const std::vector<std::string> lines = hostLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

t_object *WebTest::sink()
{
    auto *made = static_cast<t_object *>(object_alloc(webSinkClass()));
    g_webSinks.push_back(made);
    return made;
}

t_object *WebTest::pageOwner()
{
    auto *made = static_cast<t_object *>(object_alloc(pageOwnerClass()));
    g_webSinks.push_back(made);
    return made;
}

std::vector<std::string> &WebTest::pageOwnerCalls() { return g_pageOwnerCalls; }

t_object *WebTest::makeWebBox(double width, double height, const std::string &extra)
{
    char rect[128];
    std::snprintf(rect, sizeof rect, "[0.0, 0.0, %g, %g]", width, height);
    // The extra text goes in as it is before the closing brace, so it has to start with a comma,
    // as in , "name": 1.
    t_jbox *b = make(std::string(R"({"zovclass": "jweb", "patching_rect": )") + rect + extra + "}");
    if (!b)
        return nullptr;
    // Just the first outlet is recorded. Every box gets its own sink, but all sinks write to the
    // same list, so lines from two boxes mix in the order sent.
    outlet_add(outlet_nth(&b->b_ob, 0), sink());
    return &b->b_ob;
}

bool WebTest::turnUntil(const std::function<bool()> &holds)
{
    for (int i = 0; i < 6000; ++i) { // a hang guard of about 30 s
        if (holds())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        runQueues();
    }
    // One last look, since the final turn may have made the condition true.
    return holds();
}

std::vector<std::string> &WebTest::sent() { return g_webSent; }

bool WebTest::wasSent(const std::string &text)
{
    return std::find(g_webSent.begin(), g_webSent.end(), text) != g_webSent.end();
}

juce::Component *WebTest::componentOf(t_object *box, t_object *view)
{
    // The view answers through the pointer, so null is returned when it leaves it unset.
    juce::Component *c = nullptr;
    object_method(view, gensym("getcontainedcomponent"), box, &c);
    return c;
}

} // namespace zovtest
