/* The "clipboard" class on the system clipboard: patcher data written and read back, plain and
   compressed, refusals, the data types and object count read once per change, the text
   messages and New From Clipboard. */
#include <gtest/gtest.h>

#include <string>

#include "clipboardtest.h"
#include "data/jsonreader.h"
#include "editing/systemclip.h"
#include "files/compressedtext.h"
#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "kernel/messagebuffer.h"
#include "object/attributeapi.h"
#include "box/boxaccessors.h"
#include "patcher/patcher.h"

namespace {

using zovtest::ClipboardTest;
using zovtest::patcherJson;

class Clipboard : public ClipboardTest {
protected:
    // A failed parse is recorded as a test failure but does not stop the test, which then goes on
    // with a null dictionary. The caller owns the result and releases it with object_free.
    t_dictionary *dictionary(const std::string &json)
    {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        EXPECT_NE(d, nullptr) << json;
        return d;
    }
};

TEST_F(Clipboard, PatcherDataGoesAndComesBackPlainOrCompressed)
{
    t_dictionary *d = dictionary(patcherJson(2));
    // The expected text is the dictionary's own JSON form, not the patcherJson input, because the
    // plain copy below is compared character by character and spacing would differ.
    const std::string written = zovtest::jsonOf(d);
    // The loop value serves both as the compress argument and as the answer expected from
    // compression_istextcompressedjson, so it has to stay 0 or 1.
    for (long compress : {0L, 1L}) {
        ASSERT_EQ(send("fromdictionary_compress", d, compress), 0);
        const std::string text = zov::editing::systemClipboardText();
        EXPECT_EQ(compression_istextcompressedjson(text.c_str(), static_cast<long>(text.size())), compress);
        if (!compress) {
            EXPECT_EQ(text, written);
        }
        // The type answer is a sum of bits: 1 for text plus 4 for patcher data gives 5, whether or
        // not the copy is compressed.
        EXPECT_EQ(send("datatypes"), 5) << compress;
        EXPECT_EQ(send("objectcount"), 2) << compress;
        EXPECT_EQ(dictionaryText(), written) << compress;
    }
    ASSERT_EQ(send("fromdictionary", d), 0);
    EXPECT_EQ(zov::editing::systemClipboardText(), written);
    // The messages leave the dictionary with the caller: the same one is sent three times and
    // freed here once.
    object_free(d);
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(Clipboard, UnreadableDataPastesNothingWithAtMostTheReadersError)
{
    t_dictionary *d = dictionary(patcherJson(1));
    send("fromdictionary_compress", d, 1L);
    object_free(d);
    std::string damaged = zov::editing::systemClipboardText();
    // The offset lands past the count: the marker name takes 18 characters, its dashes 10 and the
    // line break 1, which leaves 11 for the digits and the dot. Ten characters replace ten, so the
    // length still fits the count.
    damaged.replace(damaged.find("begin_zov5_patcher") + 40, 10, "!!!!!!!!!!");
    struct Case {
        const char *name;
        std::string text;
        size_t errorLines;
    };
    // Faults in compressed text log one line and malformed JSON logs two, while JSON that merely
    // stops early, a top-level array and empty text fail silently.
    const Case cases[] = {
        {"damaged compressed text", damaged, 1},
        {"a count larger than the characters", "----------begin_zov5_patcher----------\r99999999.ABCD\r", 1},
        {"JSON that does not parse", "{\"boxes\": ]}", 2},
        {"JSON cut short", "{\"boxes\": [{\"box\": {", 0},
        {"an array", "[1, 2]", 0},
        {"empty", "", 0},
    };
    for (const Case &c : cases) {
        put(c.text);
        t_dictionary *out = nullptr;
        EXPECT_NE(send("todictionary", &out), 0) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        // The expected numbers are per case, not running totals, so this relies on consoleTexts
        // handing over just the lines logged since it was last called.
        EXPECT_EQ(consoleTexts().size(), c.errorLines) << c.name;
    }
    // The loop has already taken this input's lines from the console, so the failure is provoked
    // again to look at their wording.
    put("{\"boxes\": ]}");
    t_dictionary *out = nullptr;
    send("todictionary", &out);
    std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "clipboard JSON conversion");
    EXPECT_NE(lines[1].find("line=1"), std::string::npos) << lines[1];
}

TEST_F(Clipboard, TypesAndCountAreReadOncePerChange)
{
    put(patcherJson(1));
    // Taken after the copy, so that reads made while putting the text are not counted. The 3000
    // questions that follow may add one read between them.
    long reads = zov::editing::systemClipboardReads();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(send("datatypes"), 5);
        ASSERT_EQ(send("objectcount"), 1);
        ASSERT_EQ(jclipboard_datatypes(), 5);
    }
    EXPECT_EQ(zov::editing::systemClipboardReads(), reads + 1);
    /* A copy is seen by the very next question, before its owner change arrives. */
    put("#P newex 1;\r#P newex 2;");
    // Two box records are message text: 1 for text plus 2 for message text gives 3.
    EXPECT_EQ(send("datatypes"), 3);
    EXPECT_EQ(send("objectcount"), 2);
    // The argument is a mask and one shared bit is enough: 3 and 4 share none, which gives 0,
    // while 3 and 6 share bit 2, which gives 1.
    EXPECT_EQ(send("hasdatatype", 4L), 0);
    EXPECT_EQ(send("hasdatatype", 6L), 1);
}

TEST_F(Clipboard, TextMessagesUseTheSystemClipboard)
{
    put("caf\xc3\xa9");
    // Sizes are in bytes, not characters: the accented letter takes two bytes in UTF-8, so four
    // letters make 5.
    EXPECT_EQ(send("getdatasize", 1L), 5);
    EXPECT_EQ(send("getdatasize", 8L), 0);
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(send("getdata", h, 256L), 0);
    EXPECT_STREQ(*h, "caf\xc3\xa9");
    EXPECT_EQ(send("datatypes"), 1);
    EXPECT_EQ(send("getimage", static_cast<void *>(nullptr)), -1);
    EXPECT_EQ(send("setdata", 3L, 8L, "abc"), -1);
    EXPECT_EQ(send("clear"), 0);
    // The handle holds the caller's own copy of the text, so clearing the clipboard must not
    // change it.
    EXPECT_STREQ(*h, "caf\xc3\xa9");
    sysmem_freehandle(h);

    /* Older message text: copy text and conversion; other text leaves the outputs alone. */
    put("zov v2;\r#P window clipboard copytext \"metro 100\" #E;");
    h = sysmem_newhandle(0);
    EXPECT_EQ(send("getcopytext", h), 0);
    EXPECT_STREQ(*h, "metro 100");
    t_binbuf *b = binbuf_new();
    // Going in, 1 asks for a patcher to be wrapped around text without a header; coming back, it
    // tells whether the text had one. Here the header is present, so 1 stays 1.
    short header = 1;
    EXPECT_EQ(send("tobinbuf", b, &header), 0);
    EXPECT_EQ(header, 1);
    put("");
    // Neither answer a conversion gives is 5, so finding it afterwards proves that the refused
    // call did not write to the output.
    header = 5;
    EXPECT_NE(send("tobinbuf", b, &header), 0);
    EXPECT_EQ(header, 5);
    EXPECT_NE(send("getcopytext", h), 0);
    EXPECT_STREQ(*h, "metro 100");
    // The buffer still holds the records of the earlier successful conversion, and these are what
    // goes back to the clipboard.
    EXPECT_EQ(send("frombinbuf", b), 0);
    EXPECT_EQ(zov::editing::systemClipboardText().rfind("zov v2;", 0), 0u);
    freeobject(reinterpret_cast<t_object *>(b));
    sysmem_freehandle(h);
}

TEST_F(Clipboard, AnyTextComesBackAsUtf8WithoutLimit)
{
    struct Case {
        const char *name;
        std::string text;
        long types;
    };
    std::string big(10 << 20, 'x');
    // The x characters in the middle become one quoted run of about 10 MB, behind a "boxes" key
    // that gives the text its patcher type.
    big.replace(0, 16, "{\"boxes\": [], \"");
    big.replace(big.size() - 2, 2, "\"}");
    // The two stray bytes stand before the "#P", so that text no longer begins as message text and
    // keeps the text bit alone. The last case needs its explicit length, since a string built from
    // the bare literal would stop at the zero byte and never carry the JSON behind it.
    const Case cases[] = {
        {"10 MB of patcher JSON", big, 5},
        {"invalid UTF-8", "\xff\xfe#P newex 1;", 1},
        {"a zero byte ends the text", std::string("#P newex 1;\0{\"boxes\": []}", 26), 3},
    };
    for (const Case &c : cases) {
        put(c.text);
        EXPECT_EQ(send("datatypes"), c.types) << c.name;
    }
    put(big);
    EXPECT_EQ(zov::editing::systemClipboardText(), big);
}

// Each call takes the list anew; the tests compare its size before and after "newfrom" and expect
// a new patcher at the end.
std::vector<t_object *> patchers() { return zov::patcher::topLevelPatchers(); }

TEST_F(Clipboard, NewFromClipboardMakesAPatcherOfItsData)
{
    struct Case {
        const char *name;
        std::string text;
        long boxes;
    };
    // The message text has no "#N vpatcher" record around its boxes, and its class does not exist
    // in this suite, yet both records must still become boxes.
    const Case cases[] = {
        {"patcher JSON", patcherJson(2), 2},
        {"message text", "#P newex 10 10 60 196617 oldthing a;\r#P newex 10 40 60 196617 oldthing b;\r", 2},
    };
    for (const Case &c : cases) {
        put(c.text);
        size_t before = patchers().size();
        object_method(clip, gensym("newfrom"));
        std::vector<t_object *> now = patchers();
        // This has to stop the test on a mismatch: the lines below take the last patcher for the
        // new one and finally free it.
        ASSERT_EQ(now.size(), before + 1) << c.name;
        t_object *made = now.back();
        long count = 0;
        for (t_object *b = jpatcher_get_firstobject(made); b; b = jbox_get_nextobject(b))
            ++count;
        EXPECT_EQ(count, c.boxes) << c.name;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the name open.
        EXPECT_EQ(std::string(object_attr_getsym(made, gensym("name"))->s_name).rfind("Untitled", 0), 0u) << c.name;
        EXPECT_EQ(object_attr_getlong(made, gensym("locked")), 0) << c.name;
        object_free(made);
    }
}

/* Text from any program reaches only the patcher it makes: other records are dropped, with
   one warning. */
TEST_F(Clipboard, NewFromClipboardEvaluatesOnlyPatcherRecords)
{
    put("#P newex 10 10 60 196617 oldthing a;\rzov quit;\rmessagebus hello 1;\r");
    size_t before = patchers().size();
    object_method(clip, gensym("newfrom"));
    std::vector<t_object *> now = patchers();
    ASSERT_EQ(now.size(), before + 1);
    EXPECT_NE(jpatcher_get_firstobject(now.back()), nullptr);
    object_free(now.back());
    /* The suite has no application object and no class "oldthing": their lines are the
       environment's. */
    std::vector<std::string> lines = consoleTexts();
    std::erase(lines, "zov: no such object");
    std::erase(lines, "oldthing: No such object");
    // The two ignored messages are "zov quit;" and "messagebus hello 1;", which share a single
    // line that carries their number.
    EXPECT_EQ(lines, std::vector<std::string>{"paste: 2 messages of the pasted text ignored: not patcher text"});
}

TEST_F(Clipboard, NewFromClipboardOpensOtherTextAsText)
{
    // Other text opens through the text editor layer, so it must be installed before "newfrom" is
    // sent. It is emptied again below, after the editor is freed, so that it does not reach later
    // tests.
    zov::texteditor::installLayer();
    put("just some words");
    size_t before = patchers().size();
    object_method(clip, gensym("newfrom"));
    EXPECT_EQ(patchers().size(), before);
    EXPECT_EQ(zov::texteditor::editorText(zov::texteditor::newestEditor()), "just some words");
    EXPECT_TRUE(consoleTexts().empty());
    object_free(zov::texteditor::newestEditor());
    zov::files::setTextEditorLayer({});

    t_dictionary *d = dictionary(patcherJson(1));
    send("fromdictionary_compress", d, 1L);
    object_free(d);
    std::string damaged = zov::editing::systemClipboardText();
    // Damaged compressed text still has the patcher type, so "newfrom" tries to read it as patcher
    // data: that fails with one console line and makes no patcher.
    put(damaged.replace(damaged.find("begin_zov5_patcher") + 40, 10, "!!!!!!!!!!"));
    object_method(clip, gensym("newfrom"));
    EXPECT_EQ(patchers().size(), before);
    EXPECT_EQ(consoleTexts().size(), 1u);
}

} // namespace
