/*
 * Checks writing a dictionary to a JSON file and reading it back. The tests cover the round trip
 * of keys and values, the exact end of the written text, input that holds no dictionary, and a
 * write that fails halfway. They work in the folder behind the fixture's id, naming files by id
 * for the calls under test and by at() for direct access.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "filereplacement.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

using zovtest::FileSizeLimit;
using zovtest::readFile;
using zovtest::writeFile;

// Copies the key names into strings before dictionary_freekeys releases the array, so the result
// outlives it.
std::vector<std::string> keysOf(t_dictionary *d)
{
    long n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    for (long i = 0; i < n; i++)
        out.push_back(keys[i]->s_name);
    dictionary_freekeys(d, n, keys);
    return out;
}

// Builds one entry of each kind the tests read back. "zeta" comes before "alpha" on purpose for
// the order check: sorted keys would not match. The caller frees the result.
t_dictionary *sample()
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("zeta"), 42);
    dictionary_appendfloat(d, gensym("alpha"), 0.25);
    dictionary_appendsym(d, gensym("name"), gensym("two words"));
    t_atom list[3];
    atom_setlong(list, 1);
    atom_setsym(list + 1, gensym("b"));
    atom_setfloat(list + 2, 2.5);
    dictionary_appendatoms(d, gensym("list"), 3, list);
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, gensym("x"), -3);
    // The inner dictionary now belongs to d: the tests free the outer one only.
    dictionary_appenddictionary(d, gensym("inner"), reinterpret_cast<t_object *>(inner));
    return d;
}

using DictionaryFiles = zovtest::WrittenFilesTest;

TEST_F(DictionaryFiles, WriteThenReadKeepsKeysOrderAndValues)
{
    t_dictionary *d = sample();
    ASSERT_EQ(dictionary_write(d, "prefs.json", id), 0);
    t_dictionary *back = nullptr;
    ASSERT_EQ(dictionary_read("prefs.json", id, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(keysOf(back), (std::vector<std::string>{"zeta", "alpha", "name", "list", "inner"}));
    t_atom_long n = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("zeta"), &n), 0);
    EXPECT_EQ(n, 42);
    double f = 0;
    EXPECT_EQ(dictionary_getfloat(back, gensym("alpha"), &f), 0);
    // Exact comparison is fine here, since 0.25 and 2.5 have exact binary forms.
    EXPECT_EQ(f, 0.25);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(back, gensym("name"), &text), 0) << "texts read back as strings";
    EXPECT_STREQ(text, "two words");
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(back, gensym("list"), &argc, &argv), 0);
    ASSERT_EQ(argc, 3);
    EXPECT_EQ(atom_getlong(argv), 1);
    EXPECT_EQ(atom_getfloat(argv + 2), 2.5);
    t_object *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(back, gensym("inner"), &inner), 0);
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(inner), gensym("x"), &n), 0);
    EXPECT_EQ(n, -3);
    object_free(back);
    object_free(d);
}

TEST_F(DictionaryFiles, WrittenFileEndsWithABraceAndALineFeed)
{
    t_dictionary *d = sample();
    ASSERT_EQ(dictionary_write(d, "end.json", id), 0);
    std::string text = readFile(at("end.json"));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    // A terminating zero counted into the written length would show up here.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("end.json", id, &info), 0);
    if (info.type) { // file systems without user xattrs keep no type
        EXPECT_EQ(zovtest::typeText(info.type), "JSON");
    }
    object_free(d);
}

TEST_F(DictionaryFiles, FilesWithoutADictionaryGiveNone)
{
    struct Case {
        const char *what;
        std::string text; // null: no file
        // Decides alone whether a file is written: "missing" and "empty" have the same text but
        // differ in this field.
        bool present;
        // Kept apart from the null result, which holds in all cases: a top-level array is valid
        // JSON, so reading succeeds and still gives no dictionary.
        bool failure;
    };
    const Case cases[] = {
        {"missing", "", false, true},
        {"syntax error", "{ \"a\" : 1, }", true, true},
        {"cut short", "{ \"a\" : [1, 2", true, true},
        {"empty", "", true, true},
        {"blank", "  \n", true, true},
        {"top-level array", "[1, 2, 3]", true, false},
    };
    for (const Case &c : cases) {
        // Removes the file of the previous case, so that "missing" finds none and no case reads
        // older text.
        unlink(at("in.json").c_str());
        if (c.present)
            writeFile(at("in.json"), c.text);
        // Starts as a non-null junk pointer, so the null check below proves that dictionary_read
        // itself cleared it.
        t_dictionary *d = reinterpret_cast<t_dictionary *>(0x1);
        t_zov_err err = dictionary_read("in.json", id, &d);
        EXPECT_EQ(err != 0, c.failure) << c.what;
        EXPECT_EQ(d, nullptr) << c.what;
    }
    EXPECT_EQ(dictionary_read("in.json", id, nullptr), -1);
}

TEST_F(DictionaryFiles, FailedWriteLeavesTheOldFileWhole)
{
    const std::string old = "{\n\t\"old\" : 1\n}\n";
    writeFile(at("big.json"), old);
    t_dictionary *d = dictionary_new();
    // The key names alone take at least 2000 times 4, or 8000 bytes, well beyond the 4096 allowed
    // below, so the write cannot complete.
    for (int i = 0; i < 2000; i++)
        dictionary_appendlong(d, gensym(("key" + std::to_string(i)).c_str()), i);
    t_zov_err err = 0;
    {
        // The limit lives in its own block, so it covers the write and not the checks after it.
        FileSizeLimit limit(4096);
        err = dictionary_write(d, "big.json", id);
    }
    EXPECT_NE(err, 0);
    EXPECT_EQ(readFile(at("big.json")), old);
    // A partial or temporary file left in the folder would appear in this list.
    EXPECT_EQ(names(), std::vector<std::string>{"big.json"});
    std::vector<std::string> posted = consoleTexts();
    ASSERT_EQ(posted.size(), 1u);
    // The posted number must be the same error the call returned.
    EXPECT_EQ(posted[0], "error " + std::to_string(err) + " writing big.json");
    object_free(d);
}

TEST_F(DictionaryFiles, YamlAnswersMinusOneWithoutItsClass)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *out = nullptr;
    EXPECT_EQ(dictionary_write_yaml(d, "a.yaml", id), -1);
    EXPECT_EQ(dictionary_read_yaml("a.yaml", id, &out), -1);
    EXPECT_EQ(out, nullptr);
    // The refused write must not leave even an empty file.
    EXPECT_EQ(names(), std::vector<std::string>{});
    object_free(d);
    // Takes out whatever the calls posted without checking it: the test makes no demand on those
    // texts.
    consoleTexts();
}

} // namespace
