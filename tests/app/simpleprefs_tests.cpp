/* The simple preferences: read at start-up from the file an earlier run wrote (the test
   environment seeds it), written back once per burst of added keys, and the object collections
   kept in them. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/simpleprefs.h"
#include "data/dictionary.h"
#include "editing/objectcollection.h"
#include "kernel/symbols.h"
#include "time/mainqueue.h"

namespace {

namespace fs = std::filesystem;

fs::path simplePreferencesFile()
{
    // XDG_CONFIG_HOME must be set before a case asks for this path, since a null from getenv
    // cannot make one.
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Ostrand" / "Zov 7" / "zovsimplepreferences.json";
}

std::string fileText()
{
    // A file that cannot be opened gives an empty string, so the searches in it fail as ordinary
    // expectations.
    std::ifstream in(simplePreferencesFile());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* The main loop's passes, where the queued writes run. */
void drain()
{
    // Repeating the pass lets work that an earlier pass queued run as well, before the file is
    // read.
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
}

TEST(SimplePreferences, AnEarlierRunsEntriesAndCollectionsAreReadAtStartUp)
{
    t_dictionary *d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    t_symbol *kept = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("earlier_run"), &kept), ZOV_ERR_NONE);
    EXPECT_EQ(kept, gensym("kept"));
    EXPECT_EQ(zov::editing::collectionTexts(gensym("box"), gensym("earlier_class"), gensym("recent")),
              std::vector<std::string>{"earlier 1"});
}

TEST(SimplePreferences, AddedKeysAreWrittenWithEverythingElse)
{
    t_dictionary *d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    // Writes still queued by earlier cases run first, so the text read below follows from the key
    // added next.
    drain();
    dictionary_appendsym(d, gensym("sp_first"), gensym("one"));
    drain();
    std::string text = fileText();
    EXPECT_NE(text.find("\"sp_first\" : \"one\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"earlier_run\" : \"kept\""), std::string::npos) << text;

    // Appending under a key already there replaces its value. Both appends come before one drain,
    // so a single burst has to carry the changed entry and the new one.
    dictionary_appendsym(d, gensym("sp_first"), gensym("changed"));
    dictionary_appendsym(d, gensym("sp_second"), gensym("two"));
    drain();
    text = fileText();
    EXPECT_NE(text.find("\"sp_first\" : \"changed\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"sp_second\" : \"two\""), std::string::npos) << text;
}

TEST(SimplePreferences, ObjectCollectionsAreKeptInTheFile)
{
    objectcollection_addtext(gensym("box"), gensym("sp_class"), gensym("recent"), gensym("sp_class 3"));
    drain();
    const std::string text = fileText();
    // A collection is stored under its two names joined by a bar: "box" and "sp_class" give
    // "box|sp_class".
    EXPECT_NE(text.find("\"box|sp_class\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"sp_class 3\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"earlier 1\""), std::string::npos) << "the earlier run's list stays: " << text;
}

} // namespace
