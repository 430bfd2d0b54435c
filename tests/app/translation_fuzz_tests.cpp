/* Arbitrary bytes to the string-file readers with the format check, and mangled files to the
   element-label reader and the user-history restore: pairs or nothing, never a crash, an
   over-read or a hang (the sanitizer build checks the reads). */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "app/translationfiles.h"
#include "app/userhistory.h"
#include "files/localizedlabels.h"
#include "interfacetest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "randomtext.h"
#include "testconsole.h"

namespace {

using apptest::TemporaryFolder;

/* Text weighted towards what the readers and the format check treat specially. */
std::string stringFileText(std::mt19937 &rng, size_t maxLength)
{
    // The percent sign stands here three times, so 3 of the 22 characters a draw can pick start a
    // conversion, which the format check depends on.
    static const std::string special = "\"\\,%%%$*.lhzd0123sn \r\n";
    std::string text = zovtest::randomText(rng, maxLength);
    std::uniform_int_distribution<size_t> from(0, special.size() - 1);
    std::uniform_int_distribution<int> coin(0, 2);
    for (char &c : text) {
        // The coin falls on 0, 1 or 2, so about a third of the random characters are swapped for a
        // special one and the rest stay as they were.
        if (coin(rng) == 0)
            c = special[from(rng)];
    }
    return text;
}

/* A valid text with a few bytes replaced, inserted or removed. */
std::string mangled(std::mt19937 &rng, std::string text)
{
    std::uniform_int_distribution<int> edits(1, 6);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> byte(0, 255);
    // Between one and six edits are made. The loop also ends once removals have emptied the text,
    // because size() - 1 would then wrap round to a huge index.
    for (int n = edits(rng); n > 0 && !text.empty(); --n) {
        // The distribution is built anew for each edit, since an insertion or a removal changes
        // the last valid index.
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        size_t i = at(rng);
        switch (kind(rng)) {
        case 0: text[i] = static_cast<char>(byte(rng)); break;
        // The literal holds eight characters that JSON gives a meaning or accepts as a value; the
        // remainder by 8 keeps the index off its terminating null.
        case 1: text.insert(i, 1, "{}[]\",:0"[byte(rng) % 8]); break;
        default: text.erase(i, 1); break;
        }
    }
    return text;
}

TEST(TranslationFuzz, StringFileReadersTakeAnyBytes)
{
    // The seed is fixed, so a failing round comes back when the test is run again with the same
    // standard library.
    std::mt19937 rng(7101);
    long pairs = 0;
    auto sink = [&](const std::string &english, const std::string &translation) {
        pairs += 1;
        // Each pair is checked in both directions, so mangled formats reach both parameters. The
        // answers are dropped, because only getting through the call matters here.
        zov::app::translationFormatsAgree(english, translation);
        zov::app::translationFormatsAgree(translation, english);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = stringFileText(rng, 300);
        zov::app::translation_processfile(text, sink);
        zov::app::translation_processcsvfile(text, sink);
    }
    // Without at least one pair the sink would never have run the format check, and the loop would
    // have passed without testing it.
    EXPECT_GT(pairs, 0);
    // A line of 4 << 20 = 4194304 characters opens a quote and never closes it. A reader that
    // searched again from every position would take far too long here.
    std::string longLine(4 << 20, 'x');
    longLine[0] = '"';
    zov::app::translation_processfile(longLine, sink);
    zov::app::translation_processcsvfile(longLine, sink);
}

TEST(TranslationFuzz, MangledElementFilesLoadWhatTheyCan)
{
    TemporaryFolder folder;
    // The element "e" has no label, so even the unmangled text takes the readers through an
    // incomplete entry.
    const std::string valid = R"({ "zovelements" : [ { "class" : "c", "elements" : [ { "id" : "a", "label" : "A" },
        { "id" : "b", "label" : "B" } ] }, { "class" : "d", "elements" : [ { "id" : "e" } ] } ] })";
    std::mt19937 rng(7102);
    for (int round = 0; round < 400; ++round) {
        folder.write("zovelements.json", mangled(rng, valid));
        localize_interface_fromjsonfile("zovelements.json", folder.id());
        const char *text = nullptr;
        // The pointer starts as null and the label may have been mangled away, so the assertion
        // demands that the lookup sets a text even when it has no label to give.
        localize_lookupstring(gensym("c"), gensym("a"), &text);
        ASSERT_NE(text, nullptr);
    }
    // Loaded labels outlive the test's folder, so they are dropped before other tests look
    // anything up.
    zov::files::forgetLocalizedLabels();
    zovtest::consoleLines();
}

TEST(TranslationFuzz, MangledHistoryFilesRestoreWhatTheyCan)
{
    TemporaryFolder config;
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive a change of the environment. An unset variable is remembered as empty.
    std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::filesystem::path folder = config.path() / "Ostrand" / "Zov 7";
    std::filesystem::create_directories(folder);
    const std::string valid = R"({ "newobj" : [ { "kind" : "obj", "othertext" : "o", "date" : 2, "text" : "metro" },
        { "kind" : "obj", "date" : 1, "text" : "print" } ], "message" : [ { "kind" : "m", "date" : 1, "text" : "set" } ] })";
    std::mt19937 rng(7103);
    for (int round = 0; round < 400; ++round) {
        // The history is read from the file when it is first used after a reset. Without this call
        // every round after the first would search the entries of an earlier file.
        zov::app::resetUserHistoryForTests();
        std::ofstream(folder / "userhistory.zovpref", std::ios::binary) << mangled(rng, valid);
        // Both outputs start empty because a search of a class without history leaves them alone;
        // the loop below then has nothing to visit.
        long count = 0;
        t_userhistory_record *records = nullptr;
        userhistory_search(gensym("newobj"), "", &count, &records);
        for (long i = 0; i < count; ++i) {
            ASSERT_NE(records[i].text, nullptr);
            // Times are renumbered on restoring, newest first, whatever dates the mangled file
            // holds: two surviving records must carry 2 and 1, a single one 1.
            EXPECT_EQ(records[i].time, count - i);
        }
        sysmem_freeptr(records);
    }
    zov::app::resetUserHistoryForTests();
    setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    zovtest::consoleLines();
}

} // namespace
