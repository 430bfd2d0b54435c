/*
 * Feeds texts to the JSON reader and compares the answers with expected ones: a compact text of
 * the value, or the exact error description. A parse has three outcomes here: 0 with a value, -1
 * with a description, and 0 without a value when the text runs out first. The table tests parse
 * through parseInto, whose Parsed frees the value when it goes out of scope. Tests that call the
 * reader or dictionary_fromjson directly own the result and release it themselves. The deep tests
 * avoid shape, which recurses once per level.
 */
#include <string>

#include "jsontest.h"

namespace zovtest {
namespace {

class JsonReader : public DataTest {};

struct Case {
    std::string text;
    std::string expected;
};

TEST_F(JsonReader, ReadsTheAcceptedForms)
{
    const Case cases[] = {
        {"{}", "{}"},
        {"[]", "[]"},
        {"[[],[]]", "[[],[]]"},
        {" \t\r\n{ \"a\" : 1 , \"b\" :[ 2 ] }  ", "{a=1,b=[2]}"},
        {R"({"n":null,"t":true,"f":false})", "{n=null,t=1,f=0}"},
        {R"({"a":1,"b":2,"a":3})", "{a=3,b=2}"},
        {"[1.5,-0,1.,1.e5,-2E-2,0.25e+1,0,-7]", "[1.5f,0,1f,100000f,-0.02f,2.5f,0,-7]"},
        {R"([";",",","$2","$1abc","$12","$0","$10","\u003b","$","x;"])",
         "[;,,,$2,$y'1abc',s'$12',s'$0',$y'10',s';',s'$',s'x;']"},
        {R"(["\"\\\/\b\f\n\r\t"])", "[s'\"\\/\b\f\n\r\t']"},
        {R"(["\u00e9\u20AC\u0041"])", "[s'\xC3\xA9\xE2\x82\xAC" "A']"},
        {R"(["a\u0000b"])", "[s'a']"},
        {R"({"k\u00e9y":{"in":[{"x":"y"}]}})", "{k\xC3\xA9y={in=[{x=s'y'}]}}"},
        /* control bytes other than tab, line feed and carriage return are skipped anywhere */
        {"[1,\x07 2,\"a\x01" "b\"]", "[1,2,s'ab']"},
        {"{\"a\x1f\":\x02tr\x03ue}", "{a=1}"},
        /* 0xA0 is white space alone, a character inside a UTF-8 sequence */
        {"[1,\xA0" "2]", "[1,2]"},
        {"[\"\xC2\xA0|\xE2\xA0\xA0|\xF0\x9F\xA0\xA0\"]", "[s'\xC2\xA0|\xE2\xA0\xA0|\xF0\x9F\xA0\xA0']"},
        {"[\"\xE9t\xE9\"]", "[s'\xE9t\xE9']"},
        {"[99999999999999999999,-99999999999999999999]", "[9223372036854775807,-9223372036854775808]"},
        {"[1e400,-1e400,1e-400]", "[inff,-inff,0f]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shapeOf(c.text), c.expected) << c.text;
}

TEST_F(JsonReader, DescribesRejectedFormsWithLineColumnAndContext)
{
    const Case cases[] = {
        {R"("abc")", "parsing object, possible missing initial '{' character: line=1, char=2, text='...\"'"},
        {"12", "parsing object, possible missing initial '{' character: line=1, char=2, text='...1'"},
        {"\xEF\xBB\xBF{}", "parsing object, possible missing initial '{' character: line=1, char=2, text='...\xEF'"},
        {"[0e1]", "syntax error in array: line=1, char=4, text='...[0e'"},
        {R"({"a":0e1})", "syntax error in value for key 'a': line=1, char=8, text='...{\"a\":0e'"},
        {"[1}", "'}' character unexpected: line=1, char=4, text='...[1}'"},
        {R"({"a":1])", "']' character unexpected: line=1, char=8, text='...{\"a\":1]'"},
        /* after a number only the closing characters and the comma act; anything else is a
           syntax error in the container */
        {R"({"a":1:})", "syntax error in value for key 'a': line=1, char=8, text='...{\"a\":1:'"},
        {"[1[", "syntax error in array: line=1, char=4, text='...[1['"},
        {"[-]", "syntax error in array: line=1, char=4, text='...[-]'"},
        {"[1.e]", "syntax error in array: line=1, char=6, text='...[1.e]'"},
        {"[1,,", "value expected in array, possible extra comma or missing ']': line=1, char=5, text='...[1,,'"},
        {R"({"a":})", "value expected for key 'a': line=1, char=7, text='...{\"a\":}'"},
        {R"({"a":1,})", "key expected, possible extra comma or missing '}': line=1, char=9, text='...{\"a\":1,}'"},
        {R"({"a" 1})", "':' character expected after key: line=1, char=7, text='...{\"a\" 1'"},
        {R"({"a":1 "b"})", "',' or '}' character expected after value for key 'a': line=1, char=9, text='...{\"a\":1 \"'"},
        {R"(["a" 1])", "',' or ']' character expected in array: line=1, char=7, text='...[\"a\" 1'"},
        {"[1]]", "',' or ']' or '}' character expected: line=1, char=5, text='...[1]]'"},
        {"[1],", "',' or ']' or '}' character expected: line=1, char=5, text='...[1],'"},
        {"{]", "parsing object: line=1, char=3, text='...{]'"},
        {"[}", "parsing array: line=1, char=3, text='...[}'"},
        {"[\"a\tb\"]", "parsing string, possible missing quote: line=1, char=5, text='...[\"a '"},
        {"{\"a\tb\":1}", "parsing key, possible missing quote: line=1, char=5, text='...{\"a '"},
        {R"(["\x"])", "parsing string, possible missing quote: line=1, char=5, text='...[\"\\x'"},
        {R"(["\u12g4"])", "parsing unicode escape: line=1, char=8, text='...[\"\\u12g'"},
        {"[tru]", "parsing boolean: line=1, char=6, text='...[tru]'"},
        {"[nul]", "parsing null: line=1, char=6, text='...[nul]'"},
        {"[00]", "syntax error in array: line=1, char=4, text='...[00'"},
        /* an array left open after a complete inner array */
        {"[[1]", "',' or ']' character expected in array: line=1, char=5, text='...[[1]'"},
        /* lines: CR LF once, a lone CR or LF once each; the first byte of a line is column 2 */
        {"{\r\n\"a\":\r1,\n\"b\" 2}", "':' character expected after key: line=4, char=6, text='...{ \"a\": 1, \"b\" 2'"},
        {"\n\n[x]", "parsing array: line=3, char=3, text='... [x'"},
        {"[\n\r\r\n\n]x", "',' or ']' or '}' character expected: line=5, char=3, text='...[ ]x'"},
        /* runs of spaces and tabs between tokens count a column each */
        {"{\n\t\t \"a\" \t 1}", "':' character expected after key: line=2, char=11, text='...{ \"a\" 1'"},
        {"[1,\t\t2 \t x]", "',' or ']' character expected in array: line=1, char=11, text='...[1, 2 x'"},
        /* the context is the 64 bytes before the failing one and that byte */
        {"[" + std::string(100, '1') + "x]",
         "syntax error in array: line=1, char=103, text='..." + std::string(64, '1') + "x'"},
    };
    for (const Case &c : cases) {
        Parsed p;
        parseInto(p, c.text);
        EXPECT_EQ(p.err, -1) << c.text;
        EXPECT_EQ(p.error, c.expected) << c.text;
        // parseInto fills the atom with a number beforehand, so an empty atom shows that a failing
        // parse clears it.
        EXPECT_EQ(p.value.a_type, ATOM_NONE) << c.text;
    }
}

TEST_F(JsonReader, CutsALongKeyInTheDescription)
{
    // Column 1006 follows from the key's length: the brace is column 2, the quote 3, the letters 4
    // to 1003, the closing quote 1004, the colon 1005 and the refused brace 1006. The message
    // keeps 256 letters of the key.
    const std::string key(1000, 'k');
    Parsed p;
    parseInto(p, "{\"" + key + "\":}");
    EXPECT_EQ(p.err, -1);
    const std::string expected = "value expected for key '" + key.substr(0, 256) + "': line=1, char=1006, ";
    EXPECT_EQ(p.error.substr(0, expected.size()), expected);
}

TEST_F(JsonReader, TextEndingInsideAValueAnswersZeroWithoutAValue)
{
    // Running out of text is not reported as an error: "[tru" answers 0, whereas "[tru]" answers
    // -1 because a wrong character was met. "[[1]" in the table above is also left open, yet it
    // answers -1.
    for (const char *text : {"", "   ", "{", R"({"a":1)", R"({"a":[1,2)", R"({"a":"unterminated)", "[1,2", "[tru"}) {
        Parsed p;
        parseInto(p, text);
        EXPECT_EQ(p.err, 0) << text;
        // With err at 0, as after a good parse, a caller has to look at the atom's type to learn
        // that nothing was read.
        EXPECT_EQ(p.value.a_type, ATOM_NONE) << text;
        EXPECT_EQ(p.error, "error: none") << text;
    }
}

TEST_F(JsonReader, ParsesOnlyTheGivenLength)
{
    const char text[] = "[1,2][garbage";
    t_jsonreader *reader = jsonreader_new();
    t_atom value{};
    // Length 5 covers just "[1,2]"; read further, the next bracket would be refused as text after
    // a complete value.
    EXPECT_EQ(jsonreader_parse_len(reader, text, 5, &value), 0);
    EXPECT_EQ(shape(value), "[1,2]");
    // No Parsed owns this atom and the next parse writes into it, so the array is released first.
    zov::data::freeValueDeep(value.a_w.w_obj);
    /* the terminating zero may be counted in the length */
    const char whole[] = "[3]";
    EXPECT_EQ(jsonreader_parse_len(reader, whole, sizeof whole, &value), 0);
    EXPECT_EQ(shape(value), "[3]");
    zov::data::freeValueDeep(value.a_w.w_obj);
    /* a zero byte ends the text */
    const char early[] = "[4]\0garbage";
    // The length is 11 and takes in the zero at offset 3 and the word after it; the parse has to
    // stop at that zero to succeed.
    EXPECT_EQ(jsonreader_parse_len(reader, early, sizeof early - 1, &value), 0);
    EXPECT_EQ(shape(value), "[4]");
    zov::data::freeValueDeep(value.a_w.w_obj);
    EXPECT_EQ(jsonreader_parse(reader, nullptr, &value), -1);
    EXPECT_EQ(jsonreader_parse(nullptr, "[]", &value), -1);
    EXPECT_EQ(jsonreader_parse(reader, "[]", nullptr), -1);
    object_free(reader);
}

TEST_F(JsonReader, OneReaderParsesManyTextsAndDescribesTheLast)
{
    t_jsonreader *reader = jsonreader_new();
    t_atom value{};
    char description[JSONREADER_ERRORSTRING_SIZE];
    // A failing parse comes first, so that an error or a half-built array left in the reader would
    // show in the second parse.
    EXPECT_EQ(jsonreader_parse(reader, "[1 2]", &value), -1);
    EXPECT_EQ(jsonreader_parse(reader, "{\"a\":[1]}", &value), 0);
    jsonreader_errorstring(reader, "{\"a\":[1]}", description);
    EXPECT_STREQ(description, "error: none");
    EXPECT_EQ(shape(value), "{a=[1]}");
    zov::data::freeValueDeep(value.a_w.w_obj);
    object_free(reader);
}

TEST_F(JsonReader, LeavesTextsAsStringsUntilATypedRead)
{
    t_dictionary *d = dictionary_fromjson(R"({"t":"hello","list":["a",1]})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_entryisstring(d, sym("t")), 1);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, sym("t"), &text), 0);
    EXPECT_STREQ(text, "hello");
    t_object *o = nullptr;
    // The entry is no object, so this read fails; even so, the entry must no longer count as a
    // string afterwards. The first entryisstring check therefore has to come before the reads.
    EXPECT_EQ(dictionary_getobject(d, sym("t"), &o), -1);
    EXPECT_EQ(dictionary_entryisstring(d, sym("t")), 0);
    t_symbol *s = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("t"), &s), 0);
    EXPECT_EQ(s, sym("hello"));
    std::vector<t_atom> list = atomsOf(d, "list");
    ASSERT_EQ(list.size(), 2u);
    // Texts inside a list are converted as well: the reader leaves s'a', and atomsOf gives the
    // symbol y'a'.
    EXPECT_EQ(shape(list[0]), "y'a'");
    object_free(d);
}

TEST_F(JsonReader, DictionaryFromJsonGivesOnlyDictionaries)
{
    EXPECT_EQ(dictionary_fromjson("[1,2]"), nullptr);
    // The reader itself answers 0 for a text that ends early, so the null here comes from the
    // missing value, not from an error code.
    EXPECT_EQ(dictionary_fromjson("{\"a\":"), nullptr);
    EXPECT_EQ(dictionary_fromjson("{\"a\" 1}"), nullptr);
    EXPECT_EQ(dictionary_fromjson(nullptr), nullptr);
    t_dictionary *d = dictionary_fromjson("{\"a\":{\"b\":2}}");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shape(objectAtom(d)), "{a={b=2}}");
    object_free(d);
}

TEST_F(JsonReader, ReadsWritesAndReleasesDeepNestingWithoutRecursion)
{
    // At 100 bytes of stack per level, a recursive reader would need 10 MB for this depth.
    const size_t depth = 100000;
    std::string objects;
    for (size_t i = 0; i < depth; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(depth, '}');
    {
        Parsed p;
        parseInto(p, objects);
        EXPECT_EQ(p.err, 0);
        // The end of the block frees the nested value through Parsed, before the arrays are built.
        EXPECT_EQ(p.value.a_type, ATOM_OBJECT);
    }
    /* arrays, whose written form stays small, are also written and read back */
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    Parsed p;
    parseInto(p, arrays);
    EXPECT_EQ(p.err, 0);
    ASSERT_EQ(p.value.a_type, ATOM_OBJECT);
    t_jsonwriter *w = jsonwriter_new();
    EXPECT_EQ(jsonwriter_writeatom(w, &p.value), 0);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // Copied before the writer is freed, because the writer still owns the handle.
    const std::string out = *h;
    object_free(w);
    std::string expected;
    for (size_t i = 1; i < depth; ++i)
        expected += "[ ";
    expected += "[  ]";
    for (size_t i = 1; i < depth; ++i)
        expected += " ]";
    // Both texts have 400000 bytes: 99999 times two on each side and four in the middle.
    // EXPECT_TRUE keeps them out of the failure message.
    EXPECT_TRUE(out == expected);
    /* left open or broken at the deepest point: everything built is freed */
    for (const std::string &text : {std::string(depth, '[') + "1", std::string(depth, '[') + "1}",
                                    objects.substr(0, objects.size() / 2), objects.substr(0, depth * 5) + "]"}) {
        // The first and third texts run out, the third after 60000 opened objects (300000 bytes at
        // 5 each); the other two meet a wrong closing character. Their answers differ, so only the
        // missing value is checked.
        Parsed broken;
        parseInto(broken, text);
        EXPECT_EQ(broken.value.a_type, ATOM_NONE);
    }
}

TEST_F(JsonReader, ReadsLongStrings)
{
    std::string text(20 * 1000 * 1000, 'x');
    Parsed p;
    parseInto(p, "[\"" + text + "\"]");
    ASSERT_EQ(p.err, 0);
    auto *array = reinterpret_cast<t_atomarray *>(p.value.a_w.w_obj);
    ASSERT_EQ(array->ac, 1);
    EXPECT_EQ(string_getptr(reinterpret_cast<t_string *>(array->av[0].a_w.w_obj)), text);
}

TEST_F(JsonReader, IsAClassWithItsMessages)
{
    t_object *reader = static_cast<t_object *>(object_new(sym("nobox"), sym("jsonreader")));
    ASSERT_NE(reader, nullptr);
    t_atom value{};
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(reader, sym("parse"), "[7]", &value)), 0);
    EXPECT_EQ(shape(value), "[7]");
    zov::data::freeValueDeep(value.a_w.w_obj);
    object_free(reader);
}

TEST_F(JsonReader, SkipsSections)
{
    // The result points just behind the matching brace, or is null if the braces never balance or
    // the text does not begin with one. Braces inside a string are not counted. A quote ends a
    // string even after a backslash, so in the second case the skip stops at the brace inside the
    // text.
    const Case cases[] = {
        {R"({"a":{"b":"}"}} rest)", " rest"},
        {R"({"a":"\"}"} rest)", "\"} rest"},
        {"{{}", "<null>"},
        {"[{}]", "<null>"},
    };
    for (const Case &c : cases) {
        const char *after = json_skipobject(c.text.c_str());
        EXPECT_EQ(after ? std::string(after) : "<null>", c.expected) << c.text;
    }
    // The bracket count goes 1, 2, 1, 2, 1, 0, so the skip ends after the outer bracket, not after
    // "[1]".
    EXPECT_STREQ(json_skipsection("[[1],[2]],x", '[', ']'), ",x");
}

/* What a caller does with any document, however deep: object_free releases it without one
   stack frame per level. */
TEST_F(JsonReader, DeepDocumentsAreReleasedByObjectFree)
{
    // Each round opens an object and an array, so the document is 200000 levels deep.
    const size_t depth = 100000;
    std::string objects;
    for (size_t i = 0; i < depth; ++i)
        objects += "{\"a\":[";
    objects += "1";
    for (size_t i = 0; i < depth; ++i)
        objects += "]}";
    t_dictionary *d = dictionary_fromjson(objects.c_str());
    ASSERT_NE(d, nullptr);
    object_free(d);

    Parsed arrays;
    parseInto(arrays, std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_EQ(arrays.value.a_type, ATOM_OBJECT);
    object_free(arrays.value.a_w.w_obj);
    // object_free has already released the array that this atom still names; emptying the atom
    // keeps the destructor of Parsed from releasing it a second time.
    arrays.value = t_atom{};
}

} // namespace
} // namespace zovtest
