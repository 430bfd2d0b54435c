/* A page's requests as the program's side of the page bridge answers them: requests without
   their items go unanswered with their table's result; registered dictionaries are read and
   replaced; the drag text is kept or taken; values reach the box's outlet and the object in
   its "owner" attribute, and nothing once the box has let go; the chooser's answer names each
   item by kind and absolute path, and while the chooser runs the page's scheme requests still
   get through. Answers are read from the fake web host's log. */
#include <cstdio>
#include <functional>
#include <variant>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/filedialogpanels.h"
#include "web/bridge/pagerequests.h"
#include "web/bridge/zovcefclient.h"
#include "webtest.h"
#include "zov/dictobj.h"
#include "zov/linklist.h"
#include "zov/memory.h"
#include "zov/pathnames.h"

namespace {

using namespace zovtest;
using zov::web::ZovCefClient;

/* The chooser the cases install: what it answers, and whether a scheme request of the page got
   through while it ran. */
t_linklist *g_chooserAnswer = nullptr;
int g_chooserCalls = 0;
// Run by the chooser on the thread that called it, and so while the request that opened the
// chooser is still being handled.
std::function<bool()> g_whileChoosing;
bool g_gotThroughWhileChoosing = false;

// Hands the prepared list to the caller and forgets it, so the list has one owner and TearDown
// frees only an answer nobody fetched. With no list prepared it returns 1, which plays a cancelled
// dialog.
long pageChooser(t_linklist **list)
{
    ++g_chooserCalls;
    if (g_whileChoosing)
        g_gotThroughWhileChoosing = g_whileChoosing();
    *list = g_chooserAnswer;
    g_chooserAnswer = nullptr;
    return *list ? 0 : 1;
}

// Four characters packed with the first in the highest byte, so "TEXT" is 0x54455854.
constexpr uint32_t kText = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';
constexpr uint32_t kFolder = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

// A fixed text, so the expected answers do not change with the program's real version.
std::string pageVersion() { return "Version 9.9 (test)"; }

// Runs a real client against the fake host. Most cases hand requests straight to the client, and
// its answers travel over the channel into the host's log, where they appear as messages of kind
// 16.
class PageRequests : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // These globals outlive a case, so each one starts by clearing what the last may have
        // left.
        g_chooserCalls = 0;
        g_whileChoosing = nullptr;
        g_gotThroughWhileChoosing = false;
        // The services are shared by the whole process; the old ones are kept so that TearDown can
        // put them back.
        saved = zov::web::setPageRequestServices({&pageVersion, &pageChooser});
        zov::web::gDroppedFiles.clear();
        box = makeWebBox();
        client = std::make_shared<ZovCefClient>(nullptr, box);
        client->LoadUrl("file:///page");
        // The fake host sends this title only after its first load is complete and the paint
        // acknowledged. No message of that load can then arrive later and upset a case's count of
        // what was sent.
        ASSERT_TRUE(turnUntil([&] { return wasSent("title acks 1"); })) << "the page was painted";
    }
    void TearDown() override
    {
        // The client lets go of the box before it is dropped and before the base fixture takes its
        // own things down.
        client->DetachDelegate();
        client.reset();
        zov::web::setPageRequestServices(saved);
        zov::web::gDroppedFiles.clear();
        if (g_chooserAnswer)
            object_free(g_chooserAnswer);
        g_chooserAnswer = nullptr;
        WebTest::TearDown();
    }
    // Calls the client as if the host had just delivered the message. The result says how the
    // request's name was treated, not whether an answer was sent.
    bool request(const std::string &name, CefRefPtr<CefListValue> items)
    {
        return client->OnProcessMessageReceived(client->browserId(), name, std::move(items));
    }
    /* The answer the host got, as its log writes it. */
    static bool answered(const std::string &items) { return hostLogged("16 zov_v8_callback [" + items + "]"); }
    // Each value is appended at the index equal to the current size. Only integers and texts fit,
    // so a case that needs a dictionary builds its list by hand.
    static CefRefPtr<CefListValue> items(std::initializer_list<std::variant<int, std::string>> values)
    {
        auto list = CefListValue::Create();
        for (const auto &v : values) {
            if (std::holds_alternative<int>(v))
                list->SetInt(list->GetSize(), std::get<int>(v));
            else
                list->SetString(list->GetSize(), std::get<std::string>(v));
        }
        return list;
    }

    zov::web::PageRequestServices saved;
    t_object *box = nullptr;
    std::shared_ptr<ZovCefClient> client;
};

TEST_F(PageRequests, RequestsWithoutTheirItemsGoUnansweredWithTheirResult)
{
    struct Case {
        const char *name;
        CefRefPtr<CefListValue> list;
        bool result;
    };
    // Each list is too short, too long or of the wrong types, or the name is unknown. True does
    // not mean success here: the outlet request gives true and the send request false with
    // complete items as well.
    const Case cases[] = {
        {"zov_getDict_call", items({"1", "name"}), true},
        {"zov_getDict_call", items({1}), true},
        {"zov_getDraggedFiles_call", items({1, 2}), false},
        {"zov_getDroppedFiles_call", items({}), false},
        {"zov_getZovVersion_call", items({}), true},
        {"zov_openFileDialog_call", items({}), true},
        {"zov_openFolderDialog_call", items({}), true},
        {"zov_outlet_call", items({}), true},
        {"zov_bindInlet_call", items({1}), true},
        {"zov_v8_message_return_value", items({"1", "x"}), false},
        {"zov_send_call", items({}), false},
        {"zov_nothing", items({1}), false},
    };
    const std::size_t before = sent().size();
    for (const Case &k : cases)
        EXPECT_EQ(request(k.name, k.list), k.result) << k.name;
    // A complete request goes last as a marker. Messages keep their order, so once its answer is
    // logged any earlier answer would be there too, and a count of one proves there was none.
    ASSERT_TRUE(request("zov_getZovVersion_call", items({99})));
    ASSERT_TRUE(answered("99, true, \"Version 9.9 (test)\""));
    EXPECT_EQ(hostLog().size(), 1u) << "only the last request was answered";
    EXPECT_EQ(g_chooserCalls, 0);
    // Lets deferred output run first; otherwise something still queued would escape the
    // comparison.
    runQueues();
    EXPECT_EQ(sent().size(), before) << "nothing went out of the box";
}

TEST_F(PageRequests, ARequestFromThePageIsAnsweredToIt)
{
    // Here the request makes the whole round trip: the fake host turns this address into a page
    // message with the item 42, and the client's answer goes back to the host's log.
    client->LoadUrl("request:zov_getZovVersion_call");
    ASSERT_TRUE(answered("42, true, \"Version 9.9 (test)\""));
}

TEST_F(PageRequests, RegisteredDictionariesAreReadAndReplaced)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("a"), gensym("x"));
    t_symbol *name = gensym("webtestpagedict");
    ASSERT_NE(dictobj_register(d, &name), nullptr);

    EXPECT_TRUE(request("zov_getDict_call", items({5, "webtestpagedict"})));
    ASSERT_TRUE(answered("5, true, {a: \"x\"}")) << ::testing::PrintToString(hostLog());
    EXPECT_TRUE(request("zov_getDict_call", items({6, "webtestnodict"})));
    ASSERT_TRUE(answered("6, true, {}")) << "an unregistered name answers an empty dictionary";

    auto replace = CefListValue::Create();
    replace->SetString(0, "webtestpagedict");
    auto values = CefDictionaryValue::Create();
    values->SetInt("c", 2);
    replace->SetDictionary(1, values);
    EXPECT_TRUE(request("zov_setDict_call", replace));
    // The checks look at the same object that was registered, so the request has to change its
    // contents in place and not register another dictionary under the name.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("a"))) << "a key the page's object lacks is gone";
    EXPECT_TRUE(dictionary_hasentry(d, gensym("c")));
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    EXPECT_TRUE(request("zov_setDict_call", items({"webtestnodict", 1}))) << "nothing registered: no effect";
    // The second item is a number, not a dictionary. The contents must survive, not be emptied.
    EXPECT_TRUE(request("zov_setDict_call", items({"webtestpagedict", 1})));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("c"))) << "no dictionary to replace it with: kept";
    object_free(d);
}

TEST_F(PageRequests, TheDragTextIsKeptByOneRequestAndTakenByTheOther)
{
    zov::web::gDroppedFiles = "[ drag ]";
    EXPECT_TRUE(request("zov_getDraggedFiles_call", items({1})));
    EXPECT_TRUE(request("zov_getDraggedFiles_call", items({2})));
    EXPECT_TRUE(request("zov_getDroppedFiles_call", items({3})));
    EXPECT_TRUE(request("zov_getDroppedFiles_call", items({4})));
    // Waiting for the last answer makes the comparison of the whole log sound, since the earlier
    // ones must have arrived before it. The fourth is empty because the third took the text.
    ASSERT_TRUE(answered("4, true, \"\""));
    const std::vector<std::string> expected = {
        "16 zov_v8_callback [1, true, \"[ drag ]\"]", "16 zov_v8_callback [2, true, \"[ drag ]\"]",
        "16 zov_v8_callback [3, true, \"[ drag ]\"]", "16 zov_v8_callback [4, true, \"\"]"};
    EXPECT_EQ(hostLog(), expected);
}

TEST_F(PageRequests, ValuesReachTheOutletAndTheOwnerObjectAndNothingOnceTheBoxLetsGo)
{
    t_object *owner = pageOwner();
    object_attr_setobj(box, gensym("owner"), owner);
    EXPECT_TRUE(request("zov_outlet_call", items({"play", 1, "fast"})));
    // The outlet's output is deferred, so the message loop has to turn before it shows.
    ASSERT_TRUE(turnUntil([&] { return wasSent("list play 1 fast"); })) << ::testing::PrintToString(sent());
    EXPECT_FALSE(request("zov_send_call", items({"hello", 3}))) << "passed on, and still false";
    EXPECT_FALSE(request("zov_v8_message_return_value", items({9, "ok", 4})));
    // No loop is turned before this check: calls on the owner are made before the request returns.
    EXPECT_EQ(pageOwnerCalls(), (std::vector<std::string>{"send hello 3", "retval 9 ok 4"}));

    client->DetachDelegate();
    const std::size_t before = sent().size();
    EXPECT_TRUE(request("zov_outlet_call", items({"late"})));
    EXPECT_FALSE(request("zov_send_call", items({"late"})));
    // Gives deferred output about 100 ms to appear; without it the counts below would match even
    // if something were still on its way.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    runQueues();
    EXPECT_EQ(sent().size(), before);
    // The two calls are those made before the client was detached.
    EXPECT_EQ(pageOwnerCalls().size(), 2u);
}

TEST_F(PageRequests, ABoundSelectorAndAPageFunctionCallReachTheBoxsPage)
{
    t_atom a[2];
    atom_setsym(&a[0], gensym("a"));
    // The box has no page yet, so this must be dropped and not kept for later; "early" may not
    // turn up in the final log.
    object_method(box, gensym("send_message"), 1L, gensym("early"), 1L, a);
    t_object *view = newView();
    object_method(box, gensym("read"), gensym("file:///own"));
    // The title shows that the box's own page has loaded, apart from the fixture's client, so
    // messages to the box now have somewhere to go.
    ASSERT_TRUE(turnUntil([&] { return wasSent("title title of file:///own"); }));

    // The binding is asked for through the fixture's client but belongs to the box, so the
    // callback with number 7 goes to the box's page.
    EXPECT_TRUE(request("zov_bindInlet_call", items({7, "volume"})));
    atom_setfloat(&a[0], 0.5);
    atom_setlong(&a[1], 3);
    object_method_typed(box, gensym("volume"), 2, a, nullptr);
    object_method_typed(box, gensym("other"), 2, a, nullptr);
    atom_setsym(&a[0], gensym("a"));
    object_method(box, gensym("send_message"), 3L, gensym("fn"), 1L, a);
    object_method(box, gensym("send_message"), 4L, gensym("fn"), 0L, a);
    // The last message sent serves as the marker: once it is logged, the log is complete and can
    // be compared as a whole.
    ASSERT_TRUE(hostLogged("16 zov_v8_message [4, \"fn\"]"));
    const std::vector<std::string> expected = {"16 zov_v8_callback [7, false, 0.5, 3]",
                                               "16 zov_v8_message [3, \"fn\", \"a\"]",
                                               "16 zov_v8_message [4, \"fn\"]"};
    EXPECT_EQ(hostLog(), expected) << "nothing before the box had a page, nothing for a selector not bound";
    object_free(view);
}

TEST_F(PageRequests, TheChooserNamesEachItemAndThePageIsStillHeardWhileItRuns)
{
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zov-webchooser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    // The quotes in the name are there to test the escaping in the answer. The stream is a
    // temporary, so the file is written and closed by the end of the statement.
    std::ofstream(folder / "a \"q\".txt") << "x";
    short path = 0;
    char name[MAX_PATH_CHARS] = {};
    ASSERT_EQ(path_frompathname((folder.string() + "/").c_str(), &path, name), 0);

    g_chooserAnswer = linklist_new();
    // With this flag the list frees its entries as plain memory, not as objects, which is why the
    // records below come from sysmem_newptrclear.
    linklist_flags(g_chooserAnswer, OBJ_FLAG_MEMORY);
    // The first entry has path 0 and names no existing file; the expected answer lists only the
    // other two.
    const struct {
        short path;
        const char *name;
        uint32_t type;
    } chosen[] = {{0, "gone.txt", kText}, {path, "a \"q\".txt", kText}, {path, "sub", kFolder}};
    for (const auto &c : chosen) {
        auto *record = reinterpret_cast<t_chosenfile *>(sysmem_newptrclear(sizeof(t_chosenfile)));
        record->path = c.path;
        std::snprintf(record->name, sizeof record->name, "%s", c.name);
        record->type = c.type;
        linklist_append(g_chooserAnswer, record);
    }
    // Loads an address that makes the fake host report a scheme request, then waits for the box to
    // pass it on. If the client held its lock during the chooser, this could not come true.
    g_whileChoosing = [&] {
        client->LoadUrl("zovmessage:during/1");
        return turnUntil([&] { return wasSent("zovmessage during 1"); });
    };
    EXPECT_TRUE(request("zov_openFolderDialog_call", items({7})));
    EXPECT_TRUE(g_gotThroughWhileChoosing) << "the client's lock was let go while the chooser ran";
    // The answer is itself text with quoted values, so each quote in the file name gets a
    // backslash; the log adds the outer quotes and escapes nothing.
    const std::string file = (folder / "a \\\"q\\\".txt").string(), sub = (folder / "sub").string();
    ASSERT_TRUE(answered("7, true, \"[ { \"kind\" : \"file\",\"path\" : \"" + file +
                         "\"}, { \"kind\" : \"folder\",\"path\" : \"" + sub + "\"} ]\""))
        << ::testing::PrintToString(hostLog());

    // The prepared list went to the first request, so the second gets the chooser's cancelled
    // result and answers with an empty list.
    g_whileChoosing = nullptr;
    EXPECT_TRUE(request("zov_openFileDialog_call", items({8})));
    ASSERT_TRUE(answered("8, true, \"[  ]\"")) << "cancelled";
    // Both dialog requests go through the one installed chooser.
    EXPECT_EQ(g_chooserCalls, 2);
    std::filesystem::remove_all(folder);
}

} // namespace
