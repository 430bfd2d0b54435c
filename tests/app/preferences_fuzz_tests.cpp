/*
 * Feeds preferences_restore wrong shapes, very large files and random text. Each text is written
 * to a file in a temporary folder and restored into a holder object, whose attributes then show
 * what was taken over. The restore helper checks on every call that the answer is 0 or -1 and that
 * a file dictionary is given back exactly on success.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

#include "app/preferences.h"
#include "interfacetest.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "randomtext.h"
#include "testconsole.h"

namespace {

using apptest::TemporaryFolder;

/* An object with attributes of its own, to restore into. */
struct t_holder {
    t_object ob;
    // The slot for the attributes an object gains on its own. The class is told its offset, so
    // that restored keys can become attributes of the holder.
    void *obex;
};

t_class *holderClass()
{
    static t_class *const c = [] {
        t_class *made = class_new("pf_holder", nullptr, nullptr, sizeof(t_holder), nullptr, 0);
        class_obexoffset_set(made, offsetof(t_holder, obex));
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

class PreferencesFuzz : public ::testing::Test {
protected:
    void SetUp() override { holder_ = static_cast<t_object *>(object_alloc(holderClass())); }
    void TearDown() override
    {
        object_free(holder_);
        // Empties the console, so that messages from the restores do not reach the next test's
        // checks.
        zovtest::consoleLines();
    }
    /* Restores the text as a preferences file: 0 or -1. */
    t_zov_err restore(const std::string &text)
    {
        // The same file is overwritten each time, so it holds the last text restored.
        folder_.write("p.zovpref", text);
        t_dictionary *file = nullptr;
        t_dictionary *prefs = nullptr;
        t_zov_err err = preferences_restore(holder_, "p.zovpref", "preferences", folder_.id(), &file, &prefs);
        EXPECT_TRUE(err == 0 || err == -1) << err;
        EXPECT_EQ(err == 0, file != nullptr);
        // The caller owns the file dictionary and frees it; prefs is not freed separately.
        if (file)
            object_free(file);
        return err;
    }

    TemporaryFolder folder_;
    t_object *holder_ = nullptr;
};

TEST_F(PreferencesFuzz, WrongShapesAnswerMinusOneOrRestoreWhatFits)
{
    struct Case {
        const char *text;
        t_zov_err expected;
    };
    // The answer is -1 unless the file is a dictionary whose "preferences" is a dictionary too; an
    // empty one is enough for 0. Odd values inside do not fail the restore.
    const Case cases[] = {
        {"", -1},
        {"[ 1, 2 ]", -1},
        {R"("preferences")", -1},
        {R"({ "preferences" : [ { "a" : 1 } ] })", -1},
        {R"({ "preferences" : "text" })", -1},
        {R"({ "preferences" : { } })", 0},
        {R"({ "preferences" : { "pf_nested" : { "deep" : [ 1, { "x" : 2 } ] }, "pf_null" : null,
             "pf_mixed" : [ 1, [ 2, 3 ], "s" ], "pf_fine" : 5 } })", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(restore(c.text), c.expected) << c.text;
    // The last case put "pf_fine" beside a nested dictionary, a null and a mixed list. The plain
    // number is restored, while the nested dictionary leaves no attribute.
    EXPECT_EQ(object_attr_getlong(holder_, gensym("pf_fine")), 5);
    EXPECT_EQ(object_attr_get(holder_, gensym("pf_nested")), nullptr);
    // Both output pointers may be null when the caller does not want the dictionaries. The file
    // still holds the last case, hence the 0.
    EXPECT_EQ(preferences_restore(holder_, "p.zovpref", "preferences", folder_.id(), nullptr, nullptr), 0);
    EXPECT_EQ(preferences_restore(holder_, "absent.zovpref", "preferences", folder_.id(), nullptr, nullptr), -1);
}

TEST_F(PreferencesFuzz, AHundredThousandKeysAndAMegabyteValueRestore)
{
    std::string text = R"({ "preferences" : { )";
    for (int i = 0; i < 100000; ++i)
        text += "\"k" + std::to_string(i) + "_pf\" : " + std::to_string(i) + ", ";
    text += R"("pf_big" : ")" + std::string(1 << 20, 'v') + "\" } }";
    ASSERT_EQ(restore(text), 0);
    // Steps of 1009 sample 100 of the keys, from 0 to 99891, instead of reading every one.
    for (int i = 0; i < 100000; i += 1009)
        EXPECT_EQ(object_attr_getlong(holder_, gensym(("k" + std::to_string(i) + "_pf").c_str())), i);
    const std::string big = object_attr_getsym(holder_, gensym("pf_big"))->s_name;
    EXPECT_FALSE(big.empty()); /* as long as the symbol table keeps */
    // The value may come back shorter than the 1048576 characters written, but must hold nothing
    // except 'v'.
    EXPECT_EQ(big.find_first_not_of('v'), std::string::npos);
}

TEST_F(PreferencesFuzz, RandomTextNeverCrashesTheRestore)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    const std::string pieces[] = {"{", "}", "[", "]", ",", ":", "\"preferences\"", "\"k\"", "\"v\"", "1", "2.5",
                                  "null", "true"};
    for (int i = 0; i < 1500; ++i) {
        // Three texts in four start inside an opened "preferences" dictionary, to get past the
        // outer checks; every fourth starts from nothing. Up to 29 pieces follow, mostly JSON
        // tokens with some random text.
        std::string text = i % 4 ? "{ \"preferences\" : {" : "";
        for (int n = static_cast<int>(rng() % 30); n > 0; --n)
            text += rng() % 4 ? pieces[rng() % std::size(pieces)] : zovtest::randomText(rng, 8);
        // The answer is not used, since either one is fine; the checks inside restore do the
        // judging.
        restore(text);
    }
}

} // namespace
