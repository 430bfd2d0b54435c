/*
 * Checks how message buffers travel to disk and back, in the compact byte form and as text. Most
 * tests write atoms or hand-made bytes into the test's own folder, read them through binbuf_read,
 * the bf_ calls or fast load, and compare atoms, result codes, posted console texts and the names
 * left in the folder. The bf_ reader and writer take no handle, so an open must be matched by its
 * close before the next one on that thread. Expected console texts cover only what was posted
 * since the previous consoleTexts call, so the order of those checks matters.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "filereplacement.h"
#include "kernel/messagebuffer_fixture.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

using zovtest::FileSizeLimit;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::readFile;
using zovtest::symbolAtom;
using zovtest::typedAtom;
using zovtest::writeFile;

/* A message buffer that frees itself. */
struct Buffer {
    Buffer() : b(binbuf_new()) {}
    ~Buffer() { object_free(b); }
    // The destructor frees b, so a copy would free the same buffer twice.
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    std::vector<t_atom> atoms() const
    {
        std::vector<t_atom> out;
        // Both positions start at 0 and are moved on by binbuf_getatom itself; a result other than
        // 0 marks the end.
        long typeIndex = 0, valueOffset = 0;
        t_atom a;
        while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0)
            out.push_back(a);
        return out;
    }
    void add(std::vector<t_atom> atoms) { binbuf_insq(b, static_cast<long>(atoms.size()), atoms.data(), 1, 0); }
    t_binbuf *b;
};

bool sameAtoms(const std::vector<t_atom> &x, const std::vector<t_atom> &y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i].a_type != y[i].a_type)
            return false;
        // Compares only the value field the type uses. Symbols are compared by pointer, which
        // works because gensym gives one symbol per text. Semicolons and commas carry no value, so
        // whatever is in theirs is ignored. Floats must match exactly.
        bool same = x[i].a_type == ATOM_FLOAT ? x[i].a_w.w_float == y[i].a_w.w_float
                    : x[i].a_type == ATOM_SYMBOL || x[i].a_type == ATOM_DOLLARSYM ? x[i].a_w.w_sym == y[i].a_w.w_sym
                    : x[i].a_type == ATOM_SEMICOLON || x[i].a_type == ATOM_COMMA ? true
                                                                                 : x[i].a_w.w_long == y[i].a_w.w_long;
        if (!same)
            return false;
    }
    return true;
}

/* A patcher-like run of messages with every kind of atom. */
std::vector<t_atom> patcherAtoms()
{
    std::vector<t_atom> atoms;
    // Each pass adds nine atoms, 450 in all. The numbers run up to 1519 and down to -49000, so
    // values of several sizes and both signs are stored.
    for (int i = 0; i < 50; i++) {
        atoms.push_back(symbolAtom("#P"));
        atoms.push_back(symbolAtom("newex"));
        atoms.push_back(longAtom(i * 31));
        atoms.push_back(longAtom(-i * 1000));
        // Halves are exact in binary, so the exact comparison after a round trip through text is
        // fair.
        atoms.push_back(floatAtom(i + 0.5));
        // Even passes use a symbol with a space, which the text form has to bring back as one atom
        // and not two.
        atoms.push_back(symbolAtom(i % 2 ? "metro" : "with space"));
        atoms.push_back(typedAtom(ATOM_DOLLAR, i % 10));
        // Made as a plain symbol and then retagged, so the value field is the interned symbol that
        // sameAtoms compares.
        t_atom d = symbolAtom("1-name");
        d.a_type = ATOM_DOLLARSYM;
        atoms.push_back(d);
        atoms.push_back(typedAtom(i % 3 ? ATOM_SEMICOLON : ATOM_COMMA));
    }
    return atoms;
}

using MessageBufferFiles = zovtest::WrittenFilesTest;

TEST_F(MessageBufferFiles, CompactAndTextRoundTrip)
{
    for (long compact : {1L, 0L}) {
        Buffer out, in;
        out.add(patcherAtoms());
        ASSERT_EQ(binbuf_write(out.b, "score", id, compact), 0) << compact;
        EXPECT_EQ(binbuf_read(in.b, "score", id, compact), 0) << compact;
        EXPECT_TRUE(sameAtoms(in.atoms(), out.atoms())) << compact;
        // The form tells which reader ran: 2 after a compact read, 0 after a text read.
        EXPECT_EQ(zov::files::binbuf_lastreadform(), compact ? 2 : 0);
        // The second pass writes over the first one's file, so one name is right for both forms.
        EXPECT_EQ(names(), std::vector<std::string>{"score"}) << "no temporary is left";
        EXPECT_TRUE(consoleTexts().empty());
    }
}

TEST_F(MessageBufferFiles, CompactFileStartsWithVersionTwoAndIsTypedZovb)
{
    Buffer out;
    out.add({symbolAtom("foo"), longAtom(7), typedAtom(ATOM_SEMICOLON)});
    ASSERT_EQ(binbuf_write(out.b, "score", id, 1), 0);
    // Four header bytes, five for the symbol with its tag and NUL, and one each for 7 and the
    // semicolon make 11. The length is passed because the bytes contain NULs, and the literal is
    // split before "foo" because its f would otherwise be read as part of the hex escape.
    EXPECT_EQ(readFile(at("score")), std::string("\x02\x00\x00\x00\x70"
                                                 "foo\x00\x57\xA0",
                                                 11));
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("score", id, &info), 0);
    if (info.type) { // file systems without user xattrs keep no type
        EXPECT_EQ(zovtest::typeText(info.type), "zovb");
    }
}

TEST_F(MessageBufferFiles, TextFileUsesLineFeeds)
{
    Buffer out;
    out.add({longAtom(1), floatAtom(2.5), symbolAtom("12"), typedAtom(ATOM_COMMA), symbolAtom("a"),
             typedAtom(ATOM_SEMICOLON), symbolAtom("b"), typedAtom(ATOM_SEMICOLON)});
    ASSERT_EQ(binbuf_write(out.b, "notes.txt", id, 0), 0);
    // The symbol 12 is written in quotes, so that it does not look like the number 12. The comma
    // and semicolons follow the previous atom without a space, and a semicolon ends the line.
    EXPECT_EQ(readFile(at("notes.txt")), "1 2.5 \"12\", a;\nb;\n");
}

TEST_F(MessageBufferFiles, HeadersDecideWhatIsRead)
{
    struct Case {
        const char *what;
        std::string bytes;
        short result;
        // The value -2 is this table's own mark for "the last read form must stay as it was";
        // other values are the form expected after the read.
        long form;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"version 1", std::string("\x01\x00\x00\x00\x57", 5), -1, -2, {"h: bad magic number"}},
        {"version 4", std::string("\x04\x00\x00\x00\x57", 5), -1, -2, {"h: bad magic number"}},
        {"old form", std::string("\x00\x00\x00\x01\x57", 5), 1, 1, {"h: can't read old format files"}},
        {"empty", "", 1, -2, {"h: error -39 reading file"}},
        {"three bytes", std::string("\x02\x00\x00", 3), 1, -2, {"h: error -39 reading file"}},
        {"version 3", std::string("\x03\x00\x00\x00\x57", 5), 0, 2, {}},
    };
    for (const Case &c : cases) {
        writeFile(at("h"), c.bytes);
        Buffer in;
        // An atom put in beforehand shows that a read replaces the contents: one atom is left
        // after a good file and none after a failed read, never the stale one.
        in.add({symbolAtom("stale")});
        // Taken before the read, because the form carries over between cases: the old-form file
        // sets it to 1, and the empty file after it must leave that 1 alone.
        long formBefore = zov::files::binbuf_lastreadform();
        // Switched off before each read, so finding it on afterwards can only come from this file.
        // Only the file whose first byte is 3 turns it on.
        zov::files::setCompactNoUnlock(false);
        EXPECT_EQ(binbuf_read(in.b, "h", id, 1), c.result) << c.what;
        EXPECT_EQ(zov::files::binbuf_lastreadform(), c.form == -2 ? formBefore : c.form) << c.what;
        EXPECT_EQ(consoleTexts(), c.posted) << c.what;
        EXPECT_EQ(in.atoms().size(), c.result == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(zov::files::compactNoUnlock(), c.bytes.size() > 0 && c.bytes[0] == 3) << c.what;
    }
    // The last case leaves the setting on; it is put back so that it does not reach later tests.
    zov::files::setCompactNoUnlock(false);
    Buffer in;
    // The two forms report a missing file differently: the compact read returns 1 and the text
    // read -1, each with its own wording.
    EXPECT_EQ(binbuf_read(in.b, "missing", id, 1), 1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"missing: error -43 opening file"});
    EXPECT_EQ(binbuf_read(in.b, "missing", id, 0), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"missing: can't load, error -43"});
}

TEST_F(MessageBufferFiles, EmptyTextFileReadsAsNoAtoms)
{
    writeFile(at("empty.txt"), "");
    Buffer in;
    in.add({symbolAtom("stale")});
    // An empty file is a valid text with no atoms, while the compact reader answers 1 for one and
    // posts an error. The stale atom must go here too.
    EXPECT_EQ(binbuf_read(in.b, "empty.txt", id, 0), 0);
    EXPECT_TRUE(in.atoms().empty());
}

TEST_F(MessageBufferFiles, CompactWriterBuildsUnderTheNextFreeSerialName)
{
    writeFile(at("score"), "old");
    ASSERT_EQ(bf_opentowrite("score", id, 1), 0);
    t_atom a = symbolAtom("first");
    bf_putatom(&a, "score");
    std::vector<std::string> during = names();
    ASSERT_EQ(during.size(), 2u);
    // The names come sorted, so the target "score" is first and the temporary, "score" with digits
    // after it, is second.
    const std::string temporary = during[1];
    ASSERT_EQ(temporary.rfind("score", 0), 0u);
    // Skips the five letters of "score": a temporary called "score12" gives 12.
    long serial = std::stol(temporary.substr(5));
    EXPECT_EQ(readFile(at("score")), "old") << "the target is untouched while the file is written";
    // Closing puts the finished file in the target's place, and the temporary name disappears with
    // it.
    ASSERT_EQ(bf_closewrite(), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"score"});

    // The next two serial names are taken: the writer skips them and leaves them alone.
    writeFile(at("score" + std::to_string(serial + 1)), "mine");
    // Serial + 1 and + 2 are now taken, so the next open must land on serial + 3. This also shows
    // that the count moves on: the first serial is free again but is not reused.
    writeFile(at("score" + std::to_string(serial + 2)), "mine too");
    ASSERT_EQ(bf_opentowrite("score", id, 1), 0);
    // The target, the two blocking files and the new temporary.
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(access(at("score" + std::to_string(serial + 3)).c_str(), F_OK), 0);
    ASSERT_EQ(bf_closewrite(), 0);
    EXPECT_EQ(readFile(at("score" + std::to_string(serial + 1))), "mine");
    EXPECT_EQ(readFile(at("score" + std::to_string(serial + 2))), "mine too");
    // Nothing was put between open and close, so the file is just its four header bytes.
    EXPECT_EQ(readFile(at("score")), std::string("\x02\x00\x00\x00", 4));
}

TEST_F(MessageBufferFiles, LongNamesAlsoUseATemporary)
{
    const std::string name(40, 'n');
    writeFile(at(name), "old");
    ASSERT_EQ(bf_opentowrite(name.c_str(), id, 1), 0);
    // Even with a 40-letter name the atoms go to a second file until the close.
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(readFile(at(name)), "old");
    ASSERT_EQ(bf_closewrite(), 0);
    EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(MessageBufferFiles, TextModeIsRefusedWithoutTouchingTheTarget)
{
    writeFile(at("score"), "old");
    EXPECT_EQ(bf_opentowrite("score", id, 0), 1);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{CONSOLE_BUG, "bf_opentowrite"}}));
    t_atom a = longAtom(1);
    // The refused open left no writer behind, so putting an atom fails too instead of reaching the
    // target.
    EXPECT_EQ(bf_putatom(&a, "score"), 1);
    EXPECT_EQ(readFile(at("score")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"score"});
}

TEST_F(MessageBufferFiles, FailedWritesLeaveTheOldFileWhole)
{
    Buffer big;
    std::vector<t_atom> atoms;
    // Either form of these 20000 atoms is far above the limit of 4096 bytes: the text needs six
    // digits for each number, and the compact form at least one byte per atom.
    for (int i = 0; i < 20000; i++)
        atoms.push_back(longAtom(100000 + i));
    big.add(atoms);
    for (long compact : {1L, 0L}) {
        // At 3000 bytes the old file is below the limit and differs from anything the failed write
        // could leave.
        const std::string old(3000, 'o');
        writeFile(at("kept"), old);
        short result = 0;
        {
            // The inner block ends the limit before the checks, so it covers the write under test
            // and nothing else.
            FileSizeLimit limit(4096);
            result = binbuf_write(big.b, "kept", id, compact);
        }
        EXPECT_EQ(result, 1) << compact;
        EXPECT_EQ(readFile(at("kept")), old) << compact;
        EXPECT_EQ(names(), std::vector<std::string>{"kept"}) << compact;
        std::vector<std::string> posted = consoleTexts();
        ASSERT_EQ(posted.size(), 1u) << compact;
        // The forms fail at different steps, so each posts its own single message.
        EXPECT_EQ(posted[0], compact ? "kept: error -1 writing file" : "kept: error -36 creating file");
    }
}

TEST_F(MessageBufferFiles, ReplacementKeepsPermissionsAndFollowsLinks)
{
    writeFile(at("real"), "old");
    chmod(at("real").c_str(), 0640);
    // The link's target is a relative name, so it resolves inside the test's folder.
    ASSERT_EQ(symlink("real", at("link").c_str()), 0);
    Buffer out;
    out.add({symbolAtom("new")});
    for (long compact : {1L, 0L}) {
        ASSERT_EQ(binbuf_write(out.b, "link", id, compact), 0) << compact;
        struct stat st;
        // lstat looks at the link itself and shows it was not replaced by a plain file; the stat
        // below follows it to the file that must have kept mode 0640.
        ASSERT_EQ(lstat(at("link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << compact;
        ASSERT_EQ(stat(at("real").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << compact;
        Buffer in;
        // Reads through the real name, to prove that writing by way of the link changed the file
        // behind it.
        EXPECT_EQ(binbuf_read(in.b, "real", id, compact), 0);
        EXPECT_TRUE(sameAtoms(in.atoms(), out.atoms())) << compact;
        EXPECT_EQ(names(), (std::vector<std::string>{"link", "real"})) << compact;
    }
}

TEST_F(MessageBufferFiles, ExportedReaderWalksAFile)
{
    Buffer out;
    out.add(patcherAtoms());
    ASSERT_EQ(binbuf_write(out.b, "walk", id, 1), 0);
    long newForm = 0;
    t_toolfile *t = bf_chktype("walk", id, &newForm);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(newForm, 1);
    ASSERT_EQ(bf_openfromtoolfile(t, 1), 0);
    EXPECT_EQ(t->t_version, 2);
    std::vector<t_atom> read;
    t_atom a;
    // The reader marks the end with an atom of type ATOM_NONE, so one atom is fetched before the
    // first test and one after each push.
    for (bf_getatom(&a); a.a_type != ATOM_NONE; bf_getatom(&a))
        read.push_back(a);
    // After a successful open the test does not free the tool file; closing the read is all it
    // does.
    bf_closeread();
    EXPECT_TRUE(sameAtoms(read, out.atoms()));
    EXPECT_EQ(bf_newformat("walk", id, &newForm), 0);
    EXPECT_EQ(newForm, 1);
}

TEST_F(MessageBufferFiles, PrimitivesReadNumbersAndTexts)
{
    // After the four header bytes come one byte for the first number, two for the second, and
    // "hello" with its NUL: 13 in all.
    writeFile(at("p"), std::string("\x02\x00\x00\x00\xFE\x34\x12hello\x00", 13));
    t_toolfile *t = bf_chktype("p", id, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(bf_openfromtoolfile(t, 1), 0);
    // One byte, 0xFE, reads as 254 and not -2: the value is unsigned.
    EXPECT_EQ(bf_getlong(1), 254);
    // The bytes are 0x34 then 0x12, so the low byte comes first.
    EXPECT_EQ(bf_getlong(2), 0x1234);
    EXPECT_STREQ(bf_getsym()->s_name, "hello");
    // A size of 3 is refused with 0 and a message; the result alone cannot be told from a stored
    // zero.
    EXPECT_EQ(bf_getlong(3), 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"bf_getlong: data size error 3"});
    bf_closeread();
}

TEST_F(MessageBufferFiles, FastLoadReportsWhatItCannotRead)
{
    writeFile(at("bad"), std::string("\x07\x00\x00\x00", 4));
    // Null comes back both for a file with a bad header and for one that is missing; only the
    // posted text tells them apart.
    EXPECT_EQ(bf_fastload("bad", id, 1, 0, nullptr), nullptr);
    EXPECT_EQ(bf_fastload("none", id, 1, 0, nullptr), nullptr);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"bad: can't open, bad header.", "none: can't open, error -43"}));
    // A table image is read but not evaluated.
    Buffer table;
    table.add({symbolAtom("table"), longAtom(1), longAtom(2)});
    ASSERT_EQ(binbuf_write(table.b, "table", id, 1), 0);
    EXPECT_EQ(bf_fastload("table", id, 1, 0, nullptr), nullptr);
    // Form 2 shows that the table file really was read, since the null result alone would look
    // like a failure.
    EXPECT_EQ(zov::files::binbuf_lastreadform(), 2);
    EXPECT_TRUE(consoleTexts().empty());
}

/* The bytes of a literal, NULs included. */
template <size_t N>
std::string bytesOf(const char (&literal)[N])
{
    // N counts the literal's closing NUL, which is dropped. Building the string from the pointer
    // alone would stop at the first NUL inside.
    return std::string(literal, N - 1);
}

/* Binds a symbol to a recording receiver while it lives. */
struct BoundReceiver {
    // gensym returns the same symbol for the same text, so a message in a file that starts with
    // this name reaches r through s_thing.
    explicit BoundReceiver(const char *name) : s(gensym(name)), r(bbtest::newReceiver()) { s->s_thing = r; }
    ~BoundReceiver()
    {
        // Unbound before the receiver is freed, so the symbol does not point at a dead object.
        s->s_thing = nullptr;
        object_free(r);
    }
    BoundReceiver(const BoundReceiver &) = delete;
    BoundReceiver &operator=(const BoundReceiver &) = delete;
    t_symbol *s;
    t_object *r;
};

std::vector<std::string> messagesTo(t_object *r)
{
    std::vector<std::string> out;
    for (const bbtest::Received &m : bbtest::received())
        if (m.to == r)
            out.push_back(m.message);
    // Empties the whole log, other receivers' messages included, so the next call returns only
    // what arrives after this one.
    bbtest::received().clear();
    return out;
}

TEST_F(MessageBufferFiles, FastLoadEvaluatesTheFileAndReadsMacRomanSymbols)
{
    BoundReceiver rcv("mbf_rcv");
    t_binbuf *b = bbtest::fromText("mbf_rcv go 1 2.5; mbf_rcv 7");
    ASSERT_EQ(binbuf_write(b, "patch", id, 1), 0);
    object_free(b);
    // Drops anything logged while the buffer was built and written, leaving only what the fast
    // load sends.
    bbtest::received().clear();
    bf_fastload("patch", id, 1, 0, nullptr);
    // The text's two messages arrive in file order, and the lone number 7 arrives as an int
    // message.
    EXPECT_EQ(messagesTo(rcv.r), (std::vector<std::string>{"go 1 2.5", "int 7"}));
    // "caf" and the Mac Roman e-acute (0x8E), as files from older systems hold it.
    writeFile(at("old"), bytesOf("\x02\x00\x00\x00\x70mbf_rcv\x00\x71" "caf\x8E\x00\xA0"));
    bf_fastload("old", id, 1, 0, nullptr);
    // The single byte 0x8E has become the two UTF-8 bytes C3 A9.
    EXPECT_EQ(messagesTo(rcv.r), std::vector<std::string>{"caf\xC3\xA9"});
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(MessageBufferFiles, SingleFastEvaluatesAHandle)
{
    BoundReceiver rcv("mbf_single");
    // Header 4, receiver name with tag and NUL 12, "hello" with tag and NUL 7, then one byte each
    // for 3 and the semicolon: 25 in all. A size of 23 therefore ends just after the NUL of
    // "hello".
    const std::string image = bytesOf("\x02\x00\x00\x00\x70mbf_single\x00\x71hello\x00\x53\xA0");
    t_handle h = sysmem_newhandle(image.size());
    std::memcpy(*h, image.data(), image.size());
    bbtest::received().clear();
    bf_singlefast(h, static_cast<t_ptr_int>(image.size()), 0, nullptr);
    EXPECT_EQ(messagesTo(rcv.r), std::vector<std::string>{"hello 3"});
    // Cut after "hello": the atoms read so far are still evaluated.
    bf_singlefast(h, 23, 0, nullptr);
    // The number and the semicolon are cut off, yet the message is sent without its argument.
    EXPECT_EQ(messagesTo(rcv.r), std::vector<std::string>{"hello"});
    // The handle served two calls and is still the caller's to free.
    sysmem_freehandle(h);
}

TEST_F(MessageBufferFiles, ThreadsWriteAndReadCompactFilesAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread adds only to its own slot and the vector does not grow, so no lock is needed;
    // the slots are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            const std::string name = "thread" + std::to_string(t);
            for (int round = 0; round < 20; round++) {
                if (bf_opentowrite(name.c_str(), id, 1) != 0) {
                    failures[t]++;
                    continue;
                }
                for (int i = 0; i < 200; i++) {
                    // Every atom carries its thread's number: thread 2 puts 2006 at i = 6 and
                    // "w2_5" at i = 5. If the threads shared one writer or reader, a foreign atom
                    // would be noticed.
                    t_atom a = i % 2 ? symbolAtom(("w" + std::to_string(t) + "_" + std::to_string(i % 16)).c_str())
                                     : longAtom(t * 1000 + i);
                    bf_putatom(&a, name.c_str());
                }
                if (bf_closewrite() != 0)
                    failures[t]++;
                long newForm = 0;
                t_toolfile *in = bf_chktype(name.c_str(), id, &newForm);
                if (!in || bf_openfromtoolfile(in, 1) != 0) {
                    failures[t]++;
                    continue;
                }
                t_atom a;
                int count = 0;
                for (bf_getatom(&a); a.a_type != ATOM_NONE; bf_getatom(&a), count++) {
                    // Odd positions must be symbols and even ones numbers, as written. The
                    // character after the w is compared with one digit, so thread numbers must
                    // stay below 10.
                    bool right = count % 2 ? a.a_type == ATOM_SYMBOL && a.a_w.w_sym->s_name[1] == '0' + t
                                           : a.a_type == ATOM_LONG && a.a_w.w_long == t * 1000 + count;
                    failures[t] += right ? 0 : 1;
                }
                bf_closeread();
                // A lost or extra atom counts as a failure even when the atoms that did arrive
                // were right.
                failures[t] += count == 200 ? 0 : 1;
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // After 80 writes only the four targets remain, so no thread left a temporary.
    EXPECT_EQ(names(), (std::vector<std::string>{"thread0", "thread1", "thread2", "thread3"}));
}

TEST_F(MessageBufferFiles, SingleFastSetsNoUnlockOnlyWhileEvaluating)
{
    zov::files::setCompactNoUnlock(false);
    // A bare header whose first byte is 3, the one that turns the setting on when binbuf_read
    // meets it; here it must be off again after the call.
    std::string image("\x03\x00\x00\x00", 4);
    t_handle h = sysmem_newhandle(image.size());
    std::memcpy(*h, image.data(), image.size());
    EXPECT_EQ(bf_singlefast(h, 100, 0, nullptr), nullptr); // the size is clamped to the handle
    EXPECT_FALSE(zov::files::compactNoUnlock());
    (*h)[0] = 9;
    // With an unknown first byte the call returns null and posts nothing, unlike bf_fastload,
    // which reports a bad header.
    EXPECT_EQ(bf_singlefast(h, 4, 0, nullptr), nullptr);
    sysmem_freehandle(h);
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(MessageBufferFiles, ReadToHandleConvertsLineBreaks)
{
    writeFile(at("t.txt"), "a\r\nb\rc\n");
    char **h = nullptr;
    long size = 0;
    ASSERT_EQ(readtohandle("t.txt", id, &h, &size), 0);
    // CR LF, a lone CR and a lone LF each become one LF, so 7 bytes shrink to 6. The size returned
    // is the one after conversion.
    EXPECT_EQ(std::string(*h, static_cast<size_t>(size)), "a\nb\nc\n");
    sysmem_freehandle(h);
    EXPECT_EQ(readtohandle("nothing.txt", id, &h, &size), 1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"nothing.txt: can't open"});
}

} // namespace
