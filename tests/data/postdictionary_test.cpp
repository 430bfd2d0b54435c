/* Posting a dictionary: its JSON text as one console line, never read as a format. */
#include <string>

#include "data/jsonwriter.h"
#include "data/postdictionary.h"
#include "datatest.h"
#include "kernel/console.h"

namespace {

using namespace zovtest;

std::string jsonOf(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle out = nullptr;
    jsonwriter_getoutput(w, &out);
    std::string text = out && *out ? *out : "";
    object_free(w);
    return text;
}

class PostDictionary : public DataTest {};

TEST_F(PostDictionary, PostsTheJsonTextAsItStands)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("a%s%n"), gensym("50%d {x}"));
    dictionary_appendlong(d, gensym("n"), 7);
    std::string expected = jsonOf(d);
    /* The console keeps lines without their final line feed. */
    if (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    ASSERT_NE(expected.find("50%d {x}"), std::string::npos);
    consoleLines();
    postdictionary(d);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{CONSOLE_POST, expected}}));
    object_free(d);
}

TEST_F(PostDictionary, NullDictionaryPostsNothing)
{
    consoleLines();
    postdictionary(nullptr);
    EXPECT_TRUE(consoleLines().empty());
}

} // namespace
