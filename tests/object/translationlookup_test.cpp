/* The interface-text lookups: identity without a table, the published table's answers, the
   formatting forms and quoting, and lookups from many threads at once. */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/hashtab.h"
#include "object/translationlookup.h"
#include "object/translationstring.h"
#include "objecttest.h"

namespace {

using namespace zovtest;

using zovtest::sym;

// The published table is shared by the whole process, so each test has to leave none behind for
// the next. Publishing hands over just a pointer; freeing the table stays with the tests.
class TranslationLookup : public ObjectSystemTest {
protected:
    /* No lookup runs once a test has ended, so its table can go. */
    void TearDown() override
    {
        // The pointer is fetched first, as it can't be asked for once null is published, and the
        // table is freed only when lookups no longer reach it. It is null here when a test
        // published nothing or cleaned up itself.
        t_hashtab *table = zov::translationTable();
        zov::publishTranslationTable(nullptr);
        if (table)
            object_free(table);
    }

    /* Publishes a table of the pairs for the rest of the test. */
    static void publish(const std::vector<std::pair<const char *, const char *>> &pairs)
    {
        t_hashtab *table = hashtab_new(0);
        // The translations are symbols, cast only to fit the value type of the hashtab.
        for (const auto &[english, translation] : pairs)
            hashtab_storeflags(table, sym(english), reinterpret_cast<t_object *>(sym(translation)), 1);
        zov::publishTranslationTable(table);
    }
};

TEST_F(TranslationLookup, WithoutATableEveryTextIsItsOwn)
{
    const char *text = "Open Recent";
    // Compares addresses: without a table the caller gets its own pointer back, not a copy.
    EXPECT_EQ(str_tr(text), text);
    EXPECT_EQ(gensym_tr(text), sym(text));
    EXPECT_EQ(symbol_tr(sym(text)), sym(text));
    EXPECT_EQ(String_tr(text), juce::String("Open Recent"));
    EXPECT_EQ(gensym_tr(nullptr), nullptr);
    EXPECT_EQ(symbol_tr(nullptr), nullptr);
    EXPECT_EQ(str_tr(nullptr), nullptr);
    char out[64];
    // The count leaves out the terminating zero: "3 of four" has 9 characters.
    EXPECT_EQ(sprintf_tr(out, "%ld of %s", 3L, "four"), 9);
    EXPECT_STREQ(out, "3 of four");
}

TEST_F(TranslationLookup, APublishedTableTranslatesItsTextsAndLeavesOthers)
{
    // A format is looked up as a whole, before its arguments are filled in. The translation must
    // keep the same conversions in the same order, because the arguments are passed on as they
    // are.
    publish({{"Open", "Öffnen"}, {"%ld of %s", "%ld von %s"}, {"Close", "Schließen"}});
    EXPECT_STREQ(str_tr("Open"), "Öffnen");
    EXPECT_EQ(gensym_tr("Close"), sym("Schließen"));
    EXPECT_EQ(symbol_tr(sym("Open")), sym("Öffnen"));
    // The translation holds a character outside ASCII, so its bytes have to be read as UTF-8.
    EXPECT_EQ(String_tr("Close"), juce::String::fromUTF8("Schließen"));
    EXPECT_STREQ(str_tr("Save"), "Save");
    EXPECT_EQ(symbol_tr(sym("Save")), sym("Save"));

    char out[64];
    EXPECT_EQ(sprintf_tr(out, "%ld of %s", 3L, "vier"), 10);
    EXPECT_STREQ(out, "3 von vier");
    char small[6];
    // Six bytes hold "3 von" and the terminating zero. As with snprintf, the result is the full
    // length of "3 von vier", 10, so a caller can tell that text was cut off.
    EXPECT_EQ(zov::snprintf_tr(small, sizeof small, "%ld of %s", 3L, "vier"), 10);
    EXPECT_STREQ(small, "3 von");

    t_hashtab *table = zov::translationTable();
    zov::publishTranslationTable(nullptr);
    EXPECT_STREQ(str_tr("Open"), "Open");
    // TearDown finds null after this and doesn't free the table a second time.
    object_free(table);
}

TEST_F(TranslationLookup, MayquoteQuotesTextsWithSpacesOnly)
{
    const char *plain = "word";
    const char *quoted = "\"two words\"";
    // A text without spaces, or one already in quotes, comes back as the same pointer.
    EXPECT_EQ(mayquote(plain), plain);
    EXPECT_EQ(mayquote(quoted), quoted);
    EXPECT_STREQ(mayquote("two words"), "\"two words\"");
    // An opening quote alone doesn't count as quoted. The text gets a full pair around it, and the
    // quote inside is not escaped.
    EXPECT_STREQ(mayquote("\"open only"), "\"\"open only\"");
    EXPECT_EQ(mayquote(nullptr), nullptr);
    // One space in 5000 characters is enough to need quotes, and the result of 5002 must not be
    // cut short.
    std::string longText(5000, 'x');
    longText[2500] = ' ';
    const char *out = mayquote(longText.c_str());
    ASSERT_EQ(std::strlen(out), longText.size() + 2);
    EXPECT_EQ(out[0], '"');
    EXPECT_EQ(std::string(out + 1, longText.size()), longText);
    EXPECT_EQ(out[longText.size() + 1], '"');
}

/* Eight threads look up and quote at once, each checking its own answers. */
TEST_F(TranslationLookup, EightThreadsLookUpAndQuoteAtOnce)
{
    std::vector<std::string> english, translated;
    for (int i = 0; i < 200; ++i) {
        english.push_back("text number " + std::to_string(i));
        translated.push_back("Text Nummer " + std::to_string(i));
    }
    t_hashtab *table = hashtab_new(0);
    for (size_t i = 0; i < english.size(); ++i)
        hashtab_storeflags(table, sym(english[i].c_str()), reinterpret_cast<t_object *>(sym(translated[i].c_str())),
                           1);
    // Published once it is complete and before the threads start, so the table isn't written to
    // while they read it.
    zov::publishTranslationTable(table);

    // Each thread counts in its own element, and the totals are read only after the joins, so no
    // lock is needed.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (size_t i = 0; i < english.size(); ++i) {
                    if (translated[i] != str_tr(english[i].c_str()))
                        ++wrong[t];
                    // The text carries the thread's number, so a result that another thread had
                    // overwritten would not match. It contains spaces and therefore gets quotes
                    // every time.
                    std::string mine = "thread " + std::to_string(t) + " " + std::to_string(i);
                    if (std::string(mayquote(mine.c_str())) != "\"" + mine + "\"")
                        ++wrong[t];
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
