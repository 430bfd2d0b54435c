/* The byte form of the value containers: every type survives the trip, nesting past the limit
   arrives as null (also for a dictionary holding itself), and cut or forged bytes fail whole. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "web/channel/protocol.h"
#include "web/channel/valuecodec.h"

namespace {

using namespace zov::web;

CefRefPtr<CefListValue> webTestRoundTrip(const CefListValue &list)
{
    std::string bytes;
    encodeList(list, bytes);
    std::size_t used = 0;
    auto back = decodeList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &used);
    EXPECT_EQ(used, bytes.size());
    return back;
}

TEST(WebValueCodec, EveryTypeSurvivesTheTrip)
{
    auto list = CefListValue::Create();
    list->SetBool(0, true);
    list->SetInt(1, -2147483647 - 1);
    list->SetDouble(2, 0.1);
    list->SetString(3, std::string("caf\xc3\xa9 \0x", 8));
    list->SetBinary(4, {0, 255, 7});
    auto inner = CefDictionaryValue::Create();
    inner->SetString("b", "second");
    inner->SetInt("a", 7);
    list->SetDictionary(5, inner);
    auto nested = CefListValue::Create();
    nested->SetInt(0, 1);
    list->SetList(6, nested);
    list->SetSize(8); // slot 7 null

    auto back = webTestRoundTrip(*list);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetSize(), 8u);
    EXPECT_TRUE(back->GetBool(0));
    EXPECT_EQ(back->GetInt(1), -2147483647 - 1);
    EXPECT_EQ(back->GetDouble(2), 0.1);
    EXPECT_EQ(back->GetString(3), std::string("caf\xc3\xa9 \0x", 8));
    EXPECT_EQ(back->GetBinary(4), (std::vector<uint8_t>{0, 255, 7}));
    std::vector<std::string> keys;
    back->GetDictionary(5)->GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"})) << "the key order is kept";
    EXPECT_EQ(back->GetDictionary(5)->GetInt("a"), 7);
    EXPECT_EQ(back->GetList(6)->GetInt(0), 1);
    EXPECT_EQ(back->GetType(7), VTYPE_NULL);
}

/* A key set again keeps its place; after a removal every later key is still found under its
   own value, and a key set anew goes last. */
TEST(WebValueContainers, ADictionaryKeepsEachKeysPlaceThroughSettingAgainAndRemoval)
{
    auto d = CefDictionaryValue::Create();
    for (const char *key : {"a", "b", "c", "d"})
        d->SetString(key, key);
    d->SetInt("b", 2);
    EXPECT_TRUE(d->Remove("a"));
    EXPECT_FALSE(d->Remove("a"));
    d->SetString("a", "again");
    std::vector<std::string> keys;
    d->GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "c", "d", "a"}));
    EXPECT_EQ(d->GetInt("b"), 2);
    EXPECT_EQ(d->GetString("c"), "c");
    EXPECT_EQ(d->GetString("d"), "d");
    EXPECT_EQ(d->GetString("a"), "again");
    EXPECT_EQ(d->GetSize(), 4u);
    d->Clear();
    EXPECT_FALSE(d->HasKey("b"));
    d->SetInt("z", 1);
    EXPECT_EQ(d->GetInt("z"), 1);
}

int webTestDepthOf(CefRefPtr<CefListValue> list)
{
    int depth = 1;
    while (list && list->GetType(0) == VTYPE_LIST) {
        list = list->GetList(0);
        ++depth;
    }
    return depth;
}

TEST(WebValueCodec, NestingPastTheLimitArrivesAsNull)
{
    auto top = CefListValue::Create();
    auto at = top;
    for (int i = 1; i < 200; ++i) {
        auto next = CefListValue::Create();
        at->SetList(0, next);
        at = next;
    }
    at->SetInt(0, 5);
    auto back = webTestRoundTrip(*top);
    ASSERT_TRUE(back);
    EXPECT_EQ(webTestDepthOf(back), kMaxValueDepth);

    // A dictionary that holds itself ends at the limit instead of recursing for ever.
    auto self = CefDictionaryValue::Create();
    self->SetDictionary("me", self);
    auto holder = CefListValue::Create();
    holder->SetDictionary(0, self);
    auto selfBack = webTestRoundTrip(*holder);
    self->Remove("me"); // lets the cycle go
    ASSERT_TRUE(selfBack);
    int levels = 0;
    for (auto d = selfBack->GetDictionary(0); d; d = d->GetDictionary("me"))
        ++levels;
    EXPECT_EQ(levels, kMaxValueDepth - 1);
}

TEST(WebValueCodec, DeepNestingFromThePeerIsSkippedWithoutRecursion)
{
    // A million nested lists, as a hostile peer could send: read, dropped at the limit.
    std::string bytes;
    const int levels = 1000000;
    for (int i = 0; i < levels; ++i)
        bytes.append("\x08\x01\x00\x00\x00", 5);
    bytes.append("\x08\x00\x00\x00\x00", 5);
    std::size_t used = 0;
    auto back = decodeList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &used);
    ASSERT_TRUE(back);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(webTestDepthOf(back), kMaxValueDepth);
}

TEST(WebValueCodec, MalformedBytesFailWhole)
{
    auto list = CefListValue::Create();
    list->SetString(0, "hello");
    auto d = CefDictionaryValue::Create();
    d->SetDouble("x", 1.5);
    list->SetDictionary(1, d);
    std::string good;
    encodeList(*list, good);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::size_t used = 0;
        EXPECT_FALSE(decodeList(reinterpret_cast<const uint8_t *>(good.data()), cut, &used)) << "cut at " << cut;
    }
    const std::string forged[] = {
        std::string("\x05\x00\x00\x00\x00", 5),              // a string where a list belongs
        std::string("\x08\x01\x00\x00\x00\x09", 6),          // an unknown type
        std::string("\x08\x01\x00\x00\x00\x02\x07", 7),      // a bool that is neither 0 nor 1
        std::string("\x08\xff\xff\xff\xff\x01", 6),          // a count far beyond the bytes
        std::string("\x08\x01\x00\x00\x00\x05\xff\xff\xff\x7f", 10), // a string length beyond them
    };
    for (const std::string &bytes : forged) {
        std::size_t used = 0;
        EXPECT_FALSE(decodeList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &used));
    }
}

TEST(WebProtocol, MessagesCarryKindBrowserAndArgumentsAndNothingElse)
{
    WebMessage m;
    m.kind = HostMessage::paint;
    m.browser = 77;
    m.args->SetInt(0, 3);
    std::string frame = encodeMessage(m);
    WebMessage back;
    ASSERT_TRUE(decodeMessage(frame, back));
    EXPECT_EQ(back.kind, HostMessage::paint);
    EXPECT_EQ(back.browser, 77u);
    EXPECT_EQ(argInt(*back.args, 0), 3);
    EXPECT_EQ(argString(*back.args, 0), "") << "a slot of another type reads as the fallback";
    EXPECT_FALSE(decodeMessage(frame + "x", back)) << "trailing bytes";
    EXPECT_FALSE(decodeMessage(frame.substr(0, 7), back));
}

/* The names the program gives a delegate's page go into its user agent and its script: only
   plain names pass, nothing that could close a string or a header. */
TEST(WebProtocol, ApplicationAndScriptObjectNamesArePlainNamesOnly)
{
    struct Case {
        std::string name;
        bool application, script;
    };
    const Case cases[] = {
        {"Safari", true, true},
        {"Safari/605.1", true, false},
        {"zov_script$2", false, true},
        {"2nd", true, false},
        {"", false, false},
        {std::string(64, 'a'), true, true},
        {std::string(65, 'a'), false, false},
        {"a b", false, false},
        {"x\r\nHost: elsewhere", false, false},
        {"a'];alert(1)//", false, false},
        {"\xc3\xa9t\xc3\xa9", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validApplicationName(c.name), c.application) << c.name;
        EXPECT_EQ(validScriptName(c.name), c.script) << c.name;
    }
}

} // namespace
