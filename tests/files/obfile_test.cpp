/* The "obfile" class as scripts use it: made by name in "nobox", driven by messages with a
   return atom, set up through attributes. */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/fileoperations.h"
#include "files/obfile.h"
#include "filestest.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

using zovtest::code;

using zovtest::longAtom;
using zovtest::floatAtom;
// The atom holds the interned symbol, not s itself; make relies on this when it passes the
// characters of a temporary string.
t_atom symAtom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// Gives each test a folder of its own and frees the objects it made. Creation already opens the
// file, so a test that needs contents must have them on disk first (makeWith), and one that checks
// what was written sends "close" before reading the file back.
class ObFile : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Counts up over the tests of one process, so files left by an earlier test never turn up
        // in a later one's folder.
        static int serial = 0;
        bootFolder = "/Users/someone/Documents/obfile" + std::to_string(++serial);
        folder = zovtest::real(bootFolder);
        zovtest::makeFolders(folder);
    }
    void TearDown() override
    {
        for (t_object *x : made)
            object_free(x);
    }

    /* An obfile on `name` in the test's folder, made by name with these atoms after the name. */
    t_object *make(const std::string &name, std::vector<t_atom> rest = {})
    {
        // The full path comes first. After it the object takes an access word and then file types,
        // the first of which also becomes its filetype.
        std::vector<t_atom> atoms{symAtom((bootFolder + "/" + name).c_str())};
        atoms.insert(atoms.end(), rest.begin(), rest.end());
        auto *x = static_cast<t_object *>(
            object_new_typed(gensym("nobox"), gensym("obfile"), long(atoms.size()), atoms.data()));
        EXPECT_NE(x, nullptr);
        // A failed creation is reported above and not recorded, so TearDown has no null pointer to
        // free.
        if (x)
            made.push_back(x);
        return x;
    }
    t_object *makeWith(const std::string &name, const std::string &contents, const char *access = "readwrite")
    {
        zovtest::writeFile(folder + "/" + name, contents);
        return make(name, {symAtom(access)});
    }

    // Sends a message and returns its answer. The 0 expected here says that the message was
    // dispatched, not that it achieved anything: a read from a closed file passes this check and
    // shows its failure in the returned atom. The atom starts zeroed, so a message that leaves it
    // untouched yields no stray value.
    static t_atom call(t_object *x, const char *message, std::vector<t_atom> args = {})
    {
        t_atom rv{};
        EXPECT_EQ(object_method_typed(x, gensym(message), long(args.size()), args.data(), &rv), 0) << message;
        return rv;
    }
    /* The atoms of a returned atom array (freed here); empty for an empty return atom. */
    static std::vector<t_atom> atomsOf(const t_atom &rv)
    {
        std::vector<t_atom> out;
        if (rv.a_type != ATOM_OBJECT)
            return out;
        auto *array = reinterpret_cast<t_atomarray *>(rv.a_w.w_obj);
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(array, &ac, &av);
        // The atoms belong to the array, so they are copied out before it is freed. The atom
        // passed in refers to a dead object afterwards; call this once per answer.
        out.assign(av, av + ac);
        object_free(array);
        return out;
    }
    // Goes through atomsOf and so uses up the returned array as well.
    static std::vector<t_atom_long> longsOf(const t_atom &rv)
    {
        std::vector<t_atom_long> out;
        for (const t_atom &a : atomsOf(rv))
            out.push_back(atom_getlong(&a));
        return out;
    }
    static std::string textOf(const t_atom &rv) { return rv.a_type == ATOM_SYMBOL ? rv.a_w.w_sym->s_name : "<none>"; }

    std::string contents(const std::string &name) { return zovtest::readFile(folder + "/" + name); }

    // One folder under two names: bootFolder is the path given to the object, folder is where
    // zovtest::real puts it on disk. The tests' own file calls need the second.
    std::string bootFolder, folder;
    // Objects freed by TearDown; a test must not free them itself.
    std::vector<t_object *> made;
};

TEST_F(ObFile, MadeByNameAfterStartUpAndOpened)
{
    t_object *x = makeWith("a.txt", "hello");
    // No "open" was sent: creation with an existing file opened it.
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 5);
    EXPECT_STREQ(object_attr_getsym(x, gensym("filename"))->s_name, "a.txt");
    EXPECT_EQ(textOf(call(x, "readstring", {longAtom(5)})), "hello");
    EXPECT_EQ(object_attr_getlong(x, gensym("position")), 5);
    call(x, "close");
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("position")), 0);
    // "open" reopens what the attributes name, at the folder found the first time.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("open"))), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
    const std::string foldername = object_attr_getsym(x, gensym("foldername"))->s_name;
    // The object may put something in front of the path, so just the end of its folder name is
    // compared.
    EXPECT_EQ(foldername.substr(foldername.size() - bootFolder.size()), bootFolder);
}

TEST_F(ObFile, ReadingAMissingFileFailsClosed)
{
    // Creation succeeds although there is no file to open. The failure shows in isopen, and again
    // in the nonzero result of "open".
    t_object *x = make("missing.txt");
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
    EXPECT_NE(reinterpret_cast<t_atom_long>(object_method(x, gensym("open"))), 0);
    EXPECT_EQ(call(x, "readbytes", {longAtom(4)}).a_type, ATOM_NONE);
    // The cast to a const reference gives the temporary answer an address to pass; it lives until
    // the end of this statement.
    EXPECT_EQ(atom_getlong(&static_cast<const t_atom &>(call(x, "writebytes", {longAtom(4)}))), 0);
}

TEST_F(ObFile, ByteOrdersPerType)
{
    // Each row is a value and the exact bytes it must leave in the file. 258 is 0x0102, so big
    // gives 01 02 and little 02 01; the "native" rows expect a little-endian host, where -2
    // (0xFFFE) is stored as FE FF. writebytes keeps the low byte, so 0x1FF becomes FF. A symbol is
    // written as zero at full width, and an integer sent to a float message is converted. The
    // strings carry explicit lengths because many contain zero bytes.
    const struct {
        const char *message;
        const char *order;
        t_atom value;
        std::string bytes;
    } cases[] = {
        {"writeint16", "big", longAtom(258), std::string("\x01\x02", 2)},
        {"writeint16", "little", longAtom(258), std::string("\x02\x01", 2)},
        {"writeint16", "native", longAtom(-2), std::string("\xFE\xFF", 2)},
        {"writeint32", "big", longAtom(0x01020304), std::string("\x01\x02\x03\x04", 4)},
        {"writeint32", "little", longAtom(0x01020304), std::string("\x04\x03\x02\x01", 4)},
        {"writefloat32", "big", floatAtom(1.0), std::string("\x3F\x80\x00\x00", 4)},
        {"writefloat32", "little", floatAtom(1.0), std::string("\x00\x00\x80\x3F", 4)},
        {"writefloat64", "big", floatAtom(-2.0), std::string("\xC0\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"writefloat64", "native", floatAtom(-2.0), std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)},
        {"writebytes", "big", longAtom(0x1FF), std::string("\xFF", 1)},
        {"writeint16", "big", symAtom("wrong type"), std::string("\x00\x00", 2)},
        {"writefloat32", "big", longAtom(2), std::string("\x40\x00\x00\x00", 4)},
    };
    for (const auto &c : cases) {
        // The row's index names its file (v0, v1 and so on), so no row sees bytes written by
        // another.
        const std::string name = "v" + std::to_string(&c - cases);
        t_object *x = make(name, {symAtom("write")});
        object_attr_setsym(x, gensym("byteorder"), gensym(c.order));
        const t_atom rv = call(x, c.message, {c.value});
        // The answer counts values, not bytes: it is 1 for an eight-byte float too.
        EXPECT_EQ(atom_getlong(&rv), 1) << c.message;
        call(x, "close");
        EXPECT_EQ(contents(name), c.bytes) << c.message << " " << c.order;
    }
}

TEST_F(ObFile, ReadsValuesBackInEachOrder)
{
    // Eleven bytes, read as follows: FF FF is the int16 -1, the next four are the int32, and five
    // remain from offset 6. Asking for three float32 then gives one value, 3F 80 00 00 or 1.0,
    // since the last byte alone makes none.
    t_object *x = makeWith("r.bin", std::string("\xFF\xFF\x01\x02\x03\x04\x3F\x80\x00\x00\x00", 11));
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    EXPECT_EQ(longsOf(call(x, "readint16", {longAtom(1)})), std::vector<t_atom_long>{-1});
    EXPECT_EQ(longsOf(call(x, "readint32", {longAtom(1)})), std::vector<t_atom_long>{0x01020304});
    std::vector<t_atom> f = atomsOf(call(x, "readfloat32", {longAtom(3)}));
    ASSERT_EQ(f.size(), 1u) << "only whole values of what was read";
    EXPECT_EQ(atom_getfloat(&f[0]), 1.0);
    // Back to offset 2 in the other order: 01 02 now reads as 0x0201 and 03 04 as 0x0403.
    object_attr_setlong(x, gensym("position"), 2);
    object_attr_setsym(x, gensym("byteorder"), gensym("little"));
    EXPECT_EQ(longsOf(call(x, "readint16", {longAtom(2)})), (std::vector<t_atom_long>{0x0201, 0x0403}));
    object_attr_setlong(x, gensym("position"), 0);
    // Bytes come back unsigned: the FF FF that gave -1 as an int16 is 255, 255 here. The byte
    // order does not affect them, as the next read under "big" confirms.
    EXPECT_EQ(longsOf(call(x, "readbytes", {longAtom(3)})), (std::vector<t_atom_long>{255, 255, 1}));
    object_attr_setlong(x, gensym("position"), 3);
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    EXPECT_EQ(longsOf(call(x, "readbytes", {longAtom(2)})), (std::vector<t_atom_long>{2, 3}));
    object_attr_setlong(x, gensym("position"), 2);
    std::vector<t_atom> d = atomsOf(call(x, "readfloat64", {longAtom(1)}));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(atom_getfloat(&d[0]), 8.207881987442775e-304); // 01 02 03 04 3F 80 00 00
}

/* Long runs of every width written and read back in one message each: every value, not only
   the first few, comes back as written. */
TEST_F(ObFile, ReadsLongRunsBackWhole)
{
    // The write and read messages of one width, and whether its values are floats.
    const struct {
        const char *write, *read;
        bool floats;
    } widths[] = {
        {"writebytes", "readbytes", false},     {"writeint16", "readint16", false},
        {"writeint32", "readint32", false},     {"writefloat32", "readfloat32", true},
        {"writefloat64", "readfloat64", true},
    };
    for (const char *order : {"big", "little"}) {
        for (const auto &w : widths) {
            std::vector<t_atom> values;
            // The values are chosen to survive every width exactly. Floats run from -250 to 250 in
            // halves, which float32 holds without rounding. The fifth letter of the read message
            // picks out "readbytes", whose values stay within 0 to 126 because bytes return
            // unsigned; the wider integers are shifted down by 60 so that negative ones are
            // covered.
            for (int i = 0; i < 1001; ++i)
                values.push_back(w.floats ? floatAtom(i * 0.5 - 250) : longAtom((i * 37) % 127 - (w.read[4] == 'b' ? 0 : 60)));
            const std::string name = std::string("run-") + order + w.read;
            t_object *x = make(name, {symAtom("readwrite")});
            object_attr_setsym(x, gensym("byteorder"), gensym(order));
            call(x, w.write, values);
            // Writing left the position at the end, so it is set back before reading.
            object_attr_setlong(x, gensym("position"), 0);
            // More values are asked for than exist; the answer must stop at the 1001 written.
            const std::vector<t_atom> got = atomsOf(call(x, w.read, {longAtom(5000)}));
            ASSERT_EQ(got.size(), values.size()) << w.read << " " << order;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(atom_getfloat(&got[i]), atom_getfloat(&values[i])) << w.read << " " << order << " at " << i;
        }
    }
}

TEST_F(ObFile, HugeAndNegativeCountsOnASmallFile)
{
    t_object *x = makeWith("small.bin", "abcde");
    // Counts whose size in bytes would not fit, on a file of five bytes. 0x4000000000000001 int32
    // values times 4 would wrap around to 4 in 64 bits, and 2^62 doubles times 8 to 0. The answers
    // must follow what the file holds: one whole int32, no double. An atoms value of -1 means no
    // array at all, the rule for zero, negative and non-numeric counts; the float 2.9 does count
    // as a number.
    const struct {
        const char *message;
        t_atom count;
        long atoms;
    } cases[] = {
        {"readbytes", longAtom(1000000000000ll), 5}, {"readbytes", longAtom(-3), -1},
        {"readbytes", longAtom(0), -1},              {"readint32", longAtom(0x4000000000000001ll), 1},
        {"readfloat64", longAtom(1ll << 62), 0},     {"readchars", longAtom(1ll << 40), 5},
        {"readint16", symAtom("many"), -1},          {"readint16", floatAtom(2.9), 2},
    };
    for (const auto &c : cases) {
        // Every successful read moves the position, so each row starts again from 0.
        object_attr_setlong(x, gensym("position"), 0);
        const t_atom rv = call(x, c.message, {c.count});
        if (c.atoms < 0) {
            EXPECT_EQ(rv.a_type, ATOM_NONE) << c.message;
        } else {
            // An expected 0 accepts an array without atoms as well as an empty answer, because
            // atomsOf returns nothing for both.
            EXPECT_EQ(long(atomsOf(rv).size()), c.atoms) << c.message;
        }
    }
    // Four characters are left from offset 1. They use up the file, so the readline that follows
    // finds no line.
    object_attr_setlong(x, gensym("position"), 1);
    EXPECT_EQ(textOf(call(x, "readstring", {longAtom(1ll << 50)})), "bcde");
    EXPECT_EQ(textOf(call(x, "readline", {longAtom(1ll << 50)})), "<none>");
}

TEST_F(ObFile, CharactersAndStrings)
{
    t_object *x = makeWith("c.txt", std::string("ab\0cd", 5));
    // One symbol per byte: the zero byte at index 2 takes a place of its own instead of ending the
    // list.
    std::vector<t_atom> chars = atomsOf(call(x, "readchars", {longAtom(5)}));
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_STREQ(atom_getsym(&chars[0])->s_name, "a");
    EXPECT_STREQ(atom_getsym(&chars[2])->s_name, "");
    object_attr_setlong(x, gensym("position"), 0);
    // A NUL ends the symbol, but the position moves past every byte read.
    EXPECT_EQ(textOf(call(x, "readstring", {longAtom(5)})), "ab");
    EXPECT_EQ(object_attr_getlong(x, gensym("position")), 5);

    // Setting eof to 0 empties the open file, so the writes below make up its whole contents.
    object_attr_setlong(x, gensym("eof"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 0);
    object_attr_setlong(x, gensym("position"), 0);
    // Each atom writes one byte: the first letter of "xyz", the number 7 as a zero byte, then "q",
    // which makes 3. writestring adds both bytes of "hi", giving x, 0, q, h, i.
    EXPECT_EQ(atom_getlong(&static_cast<const t_atom &>(call(x, "writechars", {symAtom("xyz"), longAtom(7), symAtom("q")}))), 3);
    EXPECT_EQ(atom_getlong(&static_cast<const t_atom &>(call(x, "writestring", {symAtom("hi")}))), 2);
    call(x, "close");
    EXPECT_EQ(contents("c.txt"), std::string("x\0qhi", 5));
}

TEST_F(ObFile, LineBreaksPerSetting)
{
    // The last two rows are settings that are not accepted, a number and an unknown word. Both are
    // stored as "native", which writes a single line feed.
    const struct {
        t_atom setting;
        const char *stored;
        std::string bytes;
    } cases[] = {
        {symAtom("dos"), "dos", "ab\r\n"},      {symAtom("mac"), "mac", "ab\r"},
        {symAtom("unix"), "unix", "ab\n"},      {symAtom("native"), "native", "ab\n"},
        {longAtom(5), "native", "ab\n"},        {symAtom("windows"), "native", "ab\n"},
    };
    for (const auto &c : cases) {
        const std::string name = "l" + std::to_string(&c - cases);
        t_object *x = make(name, {symAtom("write")});
        object_attr_setvalueof(x, gensym("linebreak"), 1, const_cast<t_atom *>(&c.setting));
        EXPECT_STREQ(object_attr_getsym(x, gensym("linebreak"))->s_name, c.stored);
        const t_atom rv = call(x, "writeline", {symAtom("ab")});
        // The count leaves out the line break: 2 for "ab", even where "dos" puts four bytes in the
        // file.
        EXPECT_EQ(atom_getlong(&rv), 2);
        call(x, "close");
        EXPECT_EQ(contents(name), c.bytes);
    }
}

TEST_F(ObFile, ReadlinePieces)
{
    const struct {
        std::string contents;
        long maximum; // 0: the default
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", 0, {"a", "b", "<none>"}},
        {"one\ntwo\rthree\r\n\nend", 0, {"one", "two", "three", "", "end", "<none>"}},
        {"abcdefg\n", 3, {"abc", "def", "g", "<none>"}},
        // A maximum that splits "\r\n" still takes the line feed with it.
        {"ab\r\ncd", 3, {"ab", "cd", "<none>"}},
        {"ab\r\r\ncd", 3, {"ab", "", "cd", "<none>"}},
        {"", 0, {"<none>"}},
        {std::string(600, 'x'), 0, {std::string(512, 'x'), std::string(88, 'x'), "<none>"}},
        // Maxima beyond a few kilobytes, and one far beyond the file.
        {std::string(5000, 'y') + "\r\nz", 4097, {std::string(4097, 'y'), std::string(903, 'y'), "z", "<none>"}},
        {"short\r\nline", 1000000000, {"short", "line", "<none>"}},
    };
    // A file open for reading only reads its lines ahead; one open for writing too does not.
    for (const char *access : {"readwrite", "read"}) {
        for (const auto &c : cases) {
            // Row and access word together name the file, so both passes start from fresh
            // contents.
            t_object *x = makeWith("lines" + std::to_string(&c - cases) + access, c.contents, access);
            std::vector<std::string> got;
            for (std::size_t i = 0; i < c.lines.size(); ++i) {
                std::vector<t_atom> args;
                // The default applies when the message has no argument, so a maximum of 0 is not
                // sent at all.
                if (c.maximum)
                    args.push_back(longAtom(c.maximum));
                got.push_back(textOf(call(x, "readline", args)));
            }
            EXPECT_EQ(got, c.lines) << c.contents << " " << access;
        }
    }
}

/* Lines read ahead still start where others leave the position: the attribute, another read,
   external code moving the handle itself; what is appended once the end was reached is read,
   and each line leaves the position after its break. */
TEST_F(ObFile, ReadlineStartsWhereOthersLeaveThePosition)
{
    // The lines start at offsets 0, 4, 8 and 14, and the file ends at 19. The positions checked
    // below follow from these.
    t_object *x = makeWith("moved.txt", "one\ntwo\nthree\nfour\n", "read");
    // The object's own file handle, taken out so that the test can move it without the object
    // being told.
    t_filehandle fh = reinterpret_cast<t_obfile *>(x)->fh;
    auto position = [x] { return object_attr_getlong(x, gensym("position")); };
    EXPECT_EQ(textOf(call(x, "readline")), "one");
    EXPECT_EQ(position(), 4);
    object_attr_setlong(x, gensym("position"), 8);
    EXPECT_EQ(textOf(call(x, "readline")), "three");
    EXPECT_EQ(position(), 14);
    // Moves the handle to the second byte, so the next line is the rest of "one". That ends at 4,
    // "tw" ends at 6, and the line after it is the "o" that remains.
    ASSERT_EQ(sysfile_setpos_64(fh, SYSFILE_FROMSTART, 1), 0);
    EXPECT_EQ(textOf(call(x, "readline")), "ne");
    EXPECT_EQ(textOf(call(x, "readstring", {longAtom(2)})), "tw");
    EXPECT_EQ(textOf(call(x, "readline")), "o");
    EXPECT_EQ(textOf(call(x, "readline")), "three");
    EXPECT_EQ(textOf(call(x, "readline")), "four");
    EXPECT_EQ(textOf(call(x, "readline")), "<none>");
    EXPECT_EQ(position(), 19);
    // Writes the old 19 bytes again with two more lines behind them while the object still has the
    // file open. "five" and its two-byte break end at 25; "six" has no break and still counts as a
    // line.
    zovtest::writeFile(folder + "/moved.txt", "one\ntwo\nthree\nfour\nfive\r\nsix");
    EXPECT_EQ(textOf(call(x, "readline")), "five");
    EXPECT_EQ(position(), 25);
    EXPECT_EQ(textOf(call(x, "readline")), "six");
    EXPECT_EQ(textOf(call(x, "readline")), "<none>");
}

TEST_F(ObFile, AttributeRules)
{
    // There is no such file, so the attributes are set on a closed object.
    t_object *x = make("none.txt");
    // Words outside the accepted set, and a number given for access, fall back to "read" or
    // "native" instead of keeping the old value. The filetype text is kept as given.
    const struct {
        const char *attribute;
        t_atom value;
        const char *stored;
    } cases[] = {
        {"access", symAtom("write"), "write"},      {"access", symAtom("readwrite"), "readwrite"},
        {"access", symAtom("append"), "read"},      {"access", longAtom(2), "read"},
        {"byteorder", symAtom("big"), "big"},       {"byteorder", symAtom("little"), "little"},
        {"byteorder", symAtom("middle"), "native"}, {"linebreak", symAtom("mac"), "mac"},
        {"filetype", symAtom("WAVE"), "WAVE"},
    };
    for (const auto &c : cases) {
        object_attr_setvalueof(x, gensym(c.attribute), 1, const_cast<t_atom *>(&c.value));
        EXPECT_STREQ(object_attr_getsym(x, gensym(c.attribute))->s_name, c.stored) << c.attribute;
    }
    // Read-only ones keep their values.
    object_attr_setlong(x, gensym("isopen"), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
    // Creation's access atom follows the same rule.
    t_object *y = make("none2.txt", {symAtom("bogus"), symAtom("TEXT"), symAtom("JSON")});
    EXPECT_STREQ(object_attr_getsym(y, gensym("access"))->s_name, "read");
    EXPECT_STREQ(object_attr_getsym(y, gensym("filetype"))->s_name, "TEXT");
    t_symbol *types[4] = {};
    // The two type atoms form the list. The answer is the number of types, not the room for 4
    // offered.
    EXPECT_EQ(object_attr_getsym_array(y, gensym("typelist"), 4, types), 2);
    EXPECT_STREQ(types[1]->s_name, "JSON");
    // The conversion is not told how long the array is; there is a place for each of the two
    // types.
    uint32_t codes[2] = {};
    obfile_typelistconvert(reinterpret_cast<t_obfile *>(y), codes);
    EXPECT_EQ(codes[0], code("TEXT"));
    EXPECT_EQ(codes[1], code("JSON"));
}

TEST_F(ObFile, CreatesInTheNamedFolder)
{
    // The subfolder has to exist first; creation then makes the file in it and splits the name
    // given into filename and foldername.
    zovtest::makeFolders(folder + "/out");
    t_object *x = make("out/data.bin", {symAtom("write"), symAtom("abcd")});
    // Everything after this depends on an open file, so the test ends here if creation failed.
    ASSERT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
    EXPECT_STREQ(object_attr_getsym(x, gensym("filename"))->s_name, "data.bin");
    const std::string foldername = object_attr_getsym(x, gensym("foldername"))->s_name;
    EXPECT_EQ(foldername.substr(foldername.size() - 4), "/out");
    call(x, "writestring", {symAtom("zz")});
    call(x, "close");
    EXPECT_EQ(contents("out/data.bin"), "zz");
    // The created file's type comes back from the catalog: the filetype given, or nothing
    // where the file system keeps no types.
    char stored[4];
    // getxattr returns the size of the stored value, or -1 where there is none, so 4 means that
    // the type was kept.
    const bool typed = getxattr((folder + "/out/data.bin").c_str(), "user.zov.type", stored, 4) == 4;
    EXPECT_STREQ(object_attr_getsym(x, gensym("filetype"))->s_name, typed ? "abcd" : "");
}

TEST_F(ObFile, RefusesAFifo)
{
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The open
    // must therefore be refused, not just fail later, or the test would hang.
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    t_object *x = make("pipe", {symAtom("read")});
    EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
    EXPECT_NE(reinterpret_cast<t_atom_long>(object_method(x, gensym("open"))), 0);
}

TEST(ObFileHelpers, TypesAndSwaps)
{
    // Types are four characters: shorter names are padded with spaces, longer ones are cut.
    EXPECT_EQ(sym2type(gensym("ab")), code("ab  "));
    EXPECT_EQ(sym2type(gensym("")), code("TEXT"));
    EXPECT_EQ(sym2type(gensym("JSONX")), code("JSON"));
    // The swaps reverse the bytes in place, in the caller's buffer.
    unsigned char four[4] = {1, 2, 3, 4};
    byteorder_swap_pointer_32(four);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(four), 4), std::string("\x04\x03\x02\x01", 4));
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    byteorder_swap_pointer_64(eight);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(eight), 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
}

} // namespace
