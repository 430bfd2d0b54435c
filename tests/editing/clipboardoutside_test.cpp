/* The clipboard between this process and other programs on one X server: what xclip and jq
   read of a copy, python3 inflating a compressed copy, and texts that xclip and xsel put
   typed, counted and read. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "clipboardtest.h"
#include "data/jsonreader.h"
#include "editing/systemclip.h"
#include "waiting.h"
#include "fixturefiles.h"

namespace {

using zovtest::ClipboardTest;
using zovtest::patcherJson;

class ClipboardOutside : public ClipboardTest {
protected:
    static std::string fixture(const std::string &name)
    {
        return zovtest::fixtureFile("clipboard/" + name);
    }
    /* A file holding the text, for outside programs to read. */
    static std::string file(const std::string &text)
    {
        static const std::string path = [] {
            char folder[] = "/tmp/zov-clipboard-XXXXXX";
            return std::string(mkdtemp(folder) ? folder : "/tmp") + "/text";
        }();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    /* Copies in another program: the command line run, then its owner change awaited. */
    void copyOutside(const std::string &command)
    {
        t_atom_long before = systemclip_changenumber();
        ASSERT_EQ(shell(command).status, 0) << command;
        ASSERT_TRUE(changedSince(before)) << command;
    }
    std::string jsonOfText(const std::string &json)
    {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        std::string text = d ? zovtest::jsonOf(d) : "not JSON";
        if (d)
            object_free(d);
        return text;
    }
};

TEST_F(ClipboardOutside, OtherProgramsReadOurCopy)
{
    t_dictionary *d = dictionary_fromjson(patcherJson(3).c_str());
    ASSERT_EQ(send("fromdictionary", d), 0);
    zovtest::xsession::ToolResult r = shell("xclip -selection clipboard -o | jq -c '[keys, (.boxes | length)]'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[[\"appversion\",\"boxes\",\"lines\"],3]\n");

    ASSERT_EQ(send("fromdictionary_compress", d, 1L), 0);
    r = shell("xclip -selection clipboard -o | python3 " + fixture("inflate.py"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, zovtest::jsonOf(d));
    object_free(d);
}

TEST_F(ClipboardOutside, TextsOtherProgramsCopyAreTypedCountedAndRead)
{
    struct Form {
        const char *name;
        std::string text;
        bool compress;
        long types;
        long count;
        std::string json; /* what "todictionary" reads, for patcher data */
    };
    const std::string old = "#N vpatcher 10 10 400 300;\r#P newex 10 10 60 196617 metro 100;\r#P pop;\r";
    const Form forms[] = {
        {"patcher JSON", patcherJson(2), false, 5, 2, jsonOfText(patcherJson(2))},
        {"compressed patcher JSON", patcherJson(1), true, 5, 1, jsonOfText(patcherJson(1))},
        {"old patcher text", old, false, 3, 1, ""},
        {"plain text", "a line of words\n", false, 1, 0, ""},
    };
    const std::string tools[] = {"xclip -selection clipboard -i", "xsel --clipboard --input"};
    for (const std::string &tool : tools) {
        for (const Form &f : forms) {
            std::string input = file(f.text);
            if (f.compress)
                copyOutside("python3 " + fixture("compress.py") + " < " + input + " | " + tool + " >/dev/null 2>&1");
            else
                copyOutside(tool + " < " + input + " >/dev/null 2>&1");
            EXPECT_EQ(send("datatypes"), f.types) << tool << ": " << f.name;
            EXPECT_EQ(send("objectcount"), f.count) << tool << ": " << f.name;
            if (!f.json.empty()) {
                EXPECT_EQ(dictionaryText(), f.json) << tool << ": " << f.name;
            }
        }
    }
}

TEST_F(ClipboardOutside, AClipboardWithoutOwnerIsEmptyWhateverIsHighlighted)
{
    ASSERT_EQ(shell("printf 'highlighted' | xclip -selection primary -i >/dev/null 2>&1").status, 0);
    copyOutside("printf 'copied' | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1");
    EXPECT_EQ(zov::editing::systemClipboardText(), "copied");
    /* Served once, the copying program goes, and CLIPBOARD with it. */
    EXPECT_TRUE(zovtest::eventually([] { return zov::editing::systemClipboardText().empty(); }));
    EXPECT_EQ(send("datatypes"), 0);
    EXPECT_EQ(send("getdatasize", 1L), 0);
}

/* Headless, copies stay inside the process: other programs keep what the display held. */
TEST_F(ClipboardOutside, HeadlessTheClipboardIsTheProcesssOwn)
{
    put("on the display");
    zov::editing::setSystemClipboardHeadless(true);
    put(patcherJson(1));
    EXPECT_EQ(send("datatypes"), 5);
    EXPECT_EQ(send("objectcount"), 1);
    zovtest::xsession::ToolResult r = shell("xclip -selection clipboard -o");
    zov::editing::setSystemClipboardHeadless(false);
    EXPECT_EQ(r.out, "on the display");
    EXPECT_EQ(zov::editing::systemClipboardText(), "on the display");
}

} // namespace
