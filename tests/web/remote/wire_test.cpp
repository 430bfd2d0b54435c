/* The message form: what is written, byte for byte, and what the reader makes of a peer's
   bytes, well formed or not. */

#include <cstring>
#include <string>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "remotetest.h"
#include "testatoms.h"
#include "web/remote/remote.h"

using namespace zovtest;

namespace {

// Checks the message form from both ends of a connected pair. One test compares the bytes
// zovremote_sendmessage puts on the wire and then reads the same message back; the others push raw
// bytes at the server end and look at what the reader returns. Parsing mostly goes through Message
// and readAtServer, while two tests call zovremote_readmessage or the readline method directly to
// choose the destinations themselves. Every case gets a fresh ConnectionPair, so bytes left by one
// cannot reach the next.
class RemoteWire : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startRemoteWorld(); }
};

// Keeps the reader's result beside the fields it filled. err starts at 0, which is also the
// success value, so it means nothing until readAtServer has set it.
struct Message : zov::remote::ReceivedMessage {
    t_atom_long err = 0;
};

void readAtServer(ConnectionPair &pair, Message &m) { m.err = m.readFrom(pair.server); }

// Puts a type mark before the value so that atoms of different types differ as text: long 2 gives
// "i2", float 2.0 gives "f2.000000". std::to_string prints six decimals, so floats that differ
// only beyond those look equal.
std::string textOf(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG: return "i" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: return "f" + std::to_string(a.a_w.w_float);
    case ATOM_SYMBOL: return "s[" + std::string(a.a_w.w_sym->s_name) + "]";
    default: return "?";
    }
}

} // namespace

TEST_F(RemoteWire, WritesHeaderFormsAndAtomTextAndReadsThemBack)
{
    using std::string_literals::operator""s;
    // Flags are written only when not zero, and content-length only when there is both a content
    // pointer and a positive length. A NUL follows the atom text but is absent when there are no
    // atoms. 2.0 is written as "2.", which keeps it a float when read back. The expected bytes
    // need the s suffix, as a plain literal would end at that NUL.
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        t_atom_long flags;
        const char *content;
        t_atom_long contentlength;
        std::string wire;
    } cases[] = {
        {"object_get", {symbolAtom("name")}, 0, nullptr, 0, "remote message object_get \"name\"\0\r\n"s},
        {"bang", {}, 0, nullptr, 0, "remote message bang\r\n"s},
        {"x", {}, 1, nullptr, 0, "remote flags 1 message x\r\n"s},
        {"x", {}, -3, "abc", 3, "remote flags -3 content-length 3 message x\r\nabc\r\n"s},
        {"x", {}, 0, "abc", 0, "remote message x\r\n"s},
        {"x", {}, 0, nullptr, 5, "remote message x\r\n"s},
        {"x", {floatAtom(1.5), floatAtom(2.0), floatAtom(0.25), longAtom(-7)}, 0, nullptr, 0,
         "remote message x 1.5 2. 0.25 -7\0\r\n"s},
        {"x", {symbolAtom("a b"), symbolAtom(""), symbolAtom("q\"b\\s")}, 0, nullptr, 0,
         "remote message x \"a b\" \"\" \"q\\\"b\\\\s\"\0\r\n"s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wire);
        std::vector<t_atom> atoms = c.atoms;
        std::string received;
        {
            ConnectionPair pair;
            ASSERT_TRUE(pair.server);
            ASSERT_EQ(zovremote_sendmessage(pair.client, gensym(c.selector), static_cast<t_atom_long>(atoms.size()),
                                            atoms.data(), c.flags, c.contentlength, c.content),
                      0);
            object_method(pair.client, gensym("disconnect"));
            received = pair.readAllAtServer();
        }
        EXPECT_EQ(received, c.wire);

        // The first pass used up its bytes as raw text, so the message is sent again over a new
        // pair for the reader to parse.
        ConnectionPair pair;
        ASSERT_TRUE(pair.server);
        zovremote_sendmessage(pair.client, gensym(c.selector), static_cast<t_atom_long>(atoms.size()), atoms.data(),
                              c.flags, c.contentlength, c.content);
        Message m;
        readAtServer(pair, m);
        EXPECT_EQ(m.err, 0);
        EXPECT_EQ(m.selector, gensym(c.selector));
        EXPECT_EQ(m.flags, c.flags);
        // A wrong count must stop the test here, because the loop below indexes m.argv by the
        // number of atoms sent.
        ASSERT_EQ(m.argc, static_cast<t_atom_long>(atoms.size()));
        for (size_t i = 0; i < atoms.size(); ++i)
            EXPECT_EQ(textOf(m.argv[i]), textOf(atoms[i]));
        // Mirrors the writer's rule: "abc" with length 0 and a null pointer with length 5 both
        // come back as length 0.
        const bool content = c.content && c.contentlength > 0;
        EXPECT_EQ(m.contentlength, content ? c.contentlength : 0);
        if (content) {
            EXPECT_EQ(std::string(m.content, static_cast<size_t>(m.contentlength)), c.content);
        }
    }
}

TEST_F(RemoteWire, ReadsWhatAPeerSendsOrRefusesIt)
{
    using std::string_literals::operator""s;
    const std::string longSelector(3000, 's');
    // Blank lines and text before "remote" on the same line are passed over, but a full line
    // without it is refused rather than skipped. 9223372036854775808 is one past the largest
    // signed 64-bit value, and 67108865 is one more than 64 MiB. An unbalanced quote still gives
    // one atom, and a selector of 3,000 characters is cut to 2,047.
    struct Case {
        std::string bytes;
        t_atom_long err;
        std::string selector;
        t_atom_long argc;
    } cases[] = {
        {"\r\n\n\r\nremote message x\r\n", 0, "x", 0},
        {"noise before remote message x \"a\"\0\r\n"s, 0, "x", 1},
        {"re\rmote mess\rage x\n", 0, "x", 0},
        {"hello there\r\nremote message x\r\n", -1, "", 0},
        {"remote flags 1message x\r\n", -1, "", 0},
        {"remote flags 12", -1, "", 0},
        {"remote content-length 9223372036854775808 message x\r\n", -1, "", 0},
        {"remote content-length -1 message x\r\n", -1, "", 0},
        {"remote content-length abc message x\r\n", -1, "", 0},
        {"remote content-length 67108865 message x\r\n", -1, "", 0},
        {"remote content-length 10 message x\r\nabc", -1, "", 0},
        {"remote nothing here\r\n", -1, "", 0},
        {"", -1, "", 0},
        {"\0remote message x\r\n"s, -1, "", 0},
        {"remote message x \"unbalanced\0\r\n"s, 0, "x", 1},
        {"remote message " + longSelector + "\r\n", 0, longSelector.substr(0, 2047), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        ConnectionPair pair;
        ASSERT_TRUE(pair.server);
        pair.sendRaw(c.bytes, true);
        Message m;
        readAtServer(pair, m);
        EXPECT_EQ(m.err, c.err);
        // A refused message leaves the selector null, which is turned into an empty string here
        // because std::string must not be built from a null pointer.
        EXPECT_EQ(m.selector ? std::string(m.selector->s_name) : std::string(), c.selector);
        EXPECT_EQ(m.argc, c.argc);
        if (c.err != 0) {
            EXPECT_EQ(m.argv, nullptr);
            EXPECT_EQ(m.content, nullptr);
        }
    }
}

// The quoted symbol alone is 4,194,304 + 16 characters long. The line is refused whole: not even
// the selector x at its start is handed over.
TEST_F(RemoteWire, AHeaderLineOverItsBoundEndsTheRead)
{
    ConnectionPair pair;
    ASSERT_TRUE(pair.server);
    pair.sendRaw("remote message x \"" + std::string((4 << 20) + 16, 'a') + "\"\r\n", true);
    Message m;
    readAtServer(pair, m);
    EXPECT_EQ(m.err, -1);
    EXPECT_EQ(m.selector, nullptr);
}

TEST_F(RemoteWire, ContentReadWithoutADestinationIsDropped)
{
    ConnectionPair pair;
    ASSERT_TRUE(pair.server);
    using std::string_literals::operator""s;
    pair.sendRaw("remote content-length 3 message x \"a\"\0\r\nabc\r\n"s, true);
    t_symbol *selector = nullptr;
    // Starts at a count this one-atom message could not give, so the 0 expected below shows that
    // the reader wrote it.
    t_atom_long argc = 5;
    EXPECT_EQ(zovremote_readmessage(pair.server, &selector, &argc, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(selector, gensym("x"));
    EXPECT_EQ(argc, 0) << "atoms are parsed only with both destinations, and the count is cleared";
    // Null is accepted for all the destinations; the -1 tells that no further message could be
    // read.
    EXPECT_EQ(zovremote_readmessage(pair.server, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(RemoteWire, LinesEndInLineFeedWithCarriageReturnsDropped)
{
    using std::string_literals::operator""s;
    ConnectionPair pair;
    ASSERT_TRUE(pair.server);
    pair.sendRaw("one\r\ntwo\nth\rree\r\nlast"s, true);
    std::vector<std::string> lines;
    std::vector<long> results;
    // Four rounds for three ended lines and the unended "last", which is still handed over, though
    // with -1.
    for (int i = 0; i < 4; ++i) {
        char *line = nullptr;
        long length = -1;
        // object_method returns a pointer-sized value, so the method's number has to be cast back
        // to long.
        results.push_back(reinterpret_cast<long>(object_method(pair.server, gensym("readline"), &line, &length)));
        lines.push_back(line ? std::string(line, static_cast<size_t>(length)) : "(null)");
        // The caller owns each line read, so it is freed here once its text has been copied.
        sysmem_freeptr(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "last"}));
    EXPECT_EQ(results, (std::vector<long>{0, 0, 0, -1})) << "the end of the stream gives the part read and -1";
}
