/* The parser's exact texts. Every text here is also prepared by libsqlite3 as one whole
   statement over _things. */
#include <string>

#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::parsed;
using zovtest::prepareError;
using zovtest::SearchTest;

class SearchParser : public SearchTest {};

// The doubled percent signs are part of the exact text. Two wildcards in a row match the same as
// one, so LIKE is not affected.
const std::string kExclusion = "AND (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%') ";
// The kinds that kind:other excludes, together with kDocs. Spacing counts, because the conditions
// are compared as whole strings.
const std::string kKnown =
    "(  'object', 'patcher', 'project', 'helpfile', 'java', 'javascript', 'shader', 'pass', 'material', 'model', "
    "'textfile', 'json', 'xmlfile', 'yaml', 'audiofile', 'moviefile', 'imagefile', 'vectorimagefile', "
    "'snippetfile', 'zovforuvra', 'collective', 'ulkdsp', 'ulkvor', 'ulkexpr', 'ulkobject_common', "
    "'ulkobject_dsp', 'ulkobject_vorlen')";
const std::string kDocs = "('reffile', 'tutorial', 'vignette')";
// A word of three or more bytes searches all four columns. Only the underscore pattern carries an
// ESCAPE clause, since of the four separators only the underscore is a LIKE wildcard.
const std::string kFoo =
    "((_filename LIKE 'foo%' ) OR (_name LIKE 'foo%'  OR (_filename LIKE '%foo%' ) OR (_name LIKE '%foo%' ) OR "
    "(_tags LIKE 'foo%' OR _tags LIKE '% foo%' ) OR (_desc LIKE 'foo%' OR _desc LIKE '% foo%' OR _desc LIKE "
    "'%.foo%' OR _desc LIKE '%-foo%' OR _desc LIKE '%\\_foo%' ESCAPE '\\'))) ";
// Limits lastadded to rows added after the build date, which the statement reads from _environment
// through a subquery.
const std::string kAdded = " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) ";

// Puts the conditions after a complete SELECT. Nothing may be appended behind them, because they
// can already end in ORDER BY and LIMIT.
void expectPrepares(const std::string &conditions, const char *text)
{
    EXPECT_EQ(prepareError("SELECT _filename FROM _things WHERE " + conditions), "") << text << "\n" << conditions;
}

TEST_F(SearchParser, WholeConditionsTable)
{
    struct Case {
        const char *text;
        std::string conditions;
        // When false, the tokens go to the parser as typed, which shows its output before terms
        // with the same key are gathered.
        bool optimise = true;
    };
    // The factory exclusion ends the conditions by default. The path, package, recent and
    // lastadded keys and factory:true drop it, and factory:false brings it back. lastadded gives
    // the same text before or after foo, since its condition and order are written last, and a
    // count of 0 leaves out LIMIT. A group whose terms write nothing, such as (before:junk
    // after:junk), leaves neither parentheses nor a join word behind.
    const Case cases[] = {
        {"foo", kFoo + kExclusion},
        {"NOT foo", kFoo + kExclusion},
        {"NOT tag:foo", "NOT (_tags LIKE 'foo%' OR _tags LIKE '% foo%' OR _tags LIKE '%,foo%' ) " + kExclusion},
        {"a", "((_filename LIKE 'a%' ) OR (_name LIKE 'a%' )) " + kExclusion},
        {"ab",
         "((_filename LIKE 'ab%' ) OR (_name LIKE 'ab%'  OR _filename LIKE '% ab%' OR _filename LIKE '%.ab%' OR "
         "_filename LIKE '%-ab%' OR _filename LIKE '%\\_ab%' ESCAPE '\\' OR _name LIKE '% ab%' OR _name LIKE "
         "'%.ab%' OR _name LIKE '%-ab%' OR _name LIKE '%\\_ab%' ESCAPE '\\')) " +
             kExclusion},
        {"name:x",
         " ((_filename LIKE 'x%' OR _filename LIKE '% x%' OR _filename LIKE '%.x%' OR _filename LIKE '%-x%' OR "
         "_filename LIKE '%\\_x%' ESCAPE '\\') OR (_name LIKE 'x%' OR _name LIKE '% x%' OR _name LIKE '%.x%' OR "
         "_name LIKE '%-x%' OR _name LIKE '%\\_x%' ESCAPE '\\')) " +
             kExclusion},
        {"text:x", " (_filtertext LIKE 'x%' OR _filtertext LIKE '% x%' ) " + kExclusion},
        {"path:x", " (_path LIKE '%x%' ) "},
        {"path:x factory:false", " (_path LIKE '%x%' ) " + kExclusion},
        {"factory:true foo", kFoo},
        {"kind:audio kind:video", " ((_kind IS 'audiofile') OR (_kind IS 'moviefile') ) " + kExclusion, false},
        {"kind:audio kind:video", "  (  ((_kind IS 'moviefile') OR (_kind IS 'audiofile') )  ) " + kExclusion},
        {"kind:other", " ((_kind NOT IN " + kKnown + "AND _kind NOT IN " + kDocs + ") ) " + kExclusion},
        {"NOT kind:other", " ((_kind IN " + kKnown + "OR _kind IN " + kDocs + ") ) " + kExclusion},
        {"NOT kind:audio NOT kind:video",
         "  (  ((_kind IS NOT 'moviefile') AND (_kind IS NOT 'audiofile') )  ) " + kExclusion},
        {"kind:audio NOT kind:video", " (((_kind IS 'audiofile') ) AND (_kind IS NOT 'moviefile') ) " + kExclusion,
         false},
        {"package:NULL", " ((_package IS NULL OR _package IS '') ) "},
        {"NOT package:NULL", " ((_package IS NOT NULL AND _package IS NOT '') ) "},
        {"package:o'brien", " ((_package IS 'o''brien') ) "},
        {"before:2013-5-7", " (_modified < '2013-05-07') " + kExclusion},
        {"after:2013/5/7", " (_modified > '2013-05-07') " + kExclusion},
        {"before:5/7/2013", " (_modified < '0005-07-2013') " + kExclusion},
        {"lastadded:20", kAdded + " ORDER BY _added DESC  LIMIT 20 "},
        {"lastadded:0", kAdded + " ORDER BY _added DESC "},
        {"lastadded:20 foo", kFoo + " AND " + kAdded + " ORDER BY _added DESC  LIMIT 20 "},
        {"foo lastadded:20", kFoo + " AND " + kAdded + " ORDER BY _added DESC  LIMIT 20 "},
        {"foo NOT lastadded:20", kFoo + " AND NOT" + kAdded + " ORDER BY _added DESC  LIMIT 20 "},
        {"NOT lastadded:3", "NOT" + kAdded + " ORDER BY _added DESC  LIMIT 3 "},
        {"recent:true", " (_filename IN ()) "},
        {"recent:no", " (_filename NOT IN ()) "},
        {"foo (before:junk after:junk)", kFoo + kExclusion},
        {"(a b) OR c", "  ( ((_filename LIKE 'a%' ) OR (_name LIKE 'a%' )) AND((_filename LIKE 'b%' ) OR "
                       "(_name LIKE 'b%' ))  ) OR((_filename LIKE 'c%' ) OR (_name LIKE 'c%' )) " +
                           kExclusion},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that the 0 expected below has to come from the parser.
        long code = -1;
        const std::string conditions = parsed(c.text, &code, c.optimise);
        EXPECT_EQ(code, 0) << c.text;
        EXPECT_EQ(conditions, c.conditions) << c.text;
        // Prepares the text that was produced, not the expected one, so a case that differs still
        // shows whether its SQL compiles.
        expectPrepares(conditions, c.text);
    }
}

TEST_F(SearchParser, JoinWordsAndEscapes)
{
    struct Case {
        const char *text;
        const char *contains;
    };
    // In LIKE '50\%%' the first percent sign is the escaped one from the search and the second is
    // the wildcard. ESCAPE is written only when a backslash was added: it's merely doubles its
    // quote and needs none. Kinds are compared with IS or IN, where % and _ mean nothing, so an
    // unknown kind has only its quotes doubled. kind:ulkobject is the exception, a LIKE on a
    // prefix whose underscore must be literal.
    const Case cases[] = {
        {"foo bar", ")) AND((_filename LIKE 'bar%' )"},
        {"foo OR bar", ")) OR((_filename LIKE 'bar%' )"},
        {"foo NOT bar", ")) AND NOT((_filename LIKE 'bar%' )"},
        {"foo tag:bar", ")) AND (_tags LIKE 'bar%' "},
        {"a_b", "(_filename LIKE 'a\\_b%' ESCAPE '\\' ) OR"},
        {"50%", "(_filename LIKE '50\\%%' ESCAPE '\\' ) OR"},
        {"pa\\th", "(_filename LIKE 'pa\\\\th%' ESCAPE '\\' ) OR"},
        {"it's", "(_filename LIKE 'it''s%' ) OR"},
        {"tag:%", "(_tags LIKE '\\%%' ESCAPE '\\' OR"},
        {"kind:x'OR'1'IS'1", "(_kind IS 'x''OR''1''IS''1') "},
        {"kind:picture", "(_kind IS 'image') "},
        {"kind:image", "(_kind IN ('imagefile', 'vectorimagefile')) "},
        {"kind:sound", "(_kind IS 'audiofile') "},
        {"kind:movie", "(_kind IS 'moviefile') "},
        {"kind:snippet", "(_kind IS 'snippetfile') "},
        {"kind:code", "(_kind IN ('java', 'javascript')) "},
        {"kind:ulkobject", "(_kind LIKE 'ulkobject\\_%' ESCAPE '\\') "},
        {"kind:opengl", "(_kind IN ('shader', 'pass', 'material', 'model')) "},
        {"kind:ulk", "(_kind IN ('ulkdsp', 'ulkvor', 'ulkexpr')) "},
        {"kind:text", "(_kind IN ('textfile', 'json', 'xmlfile', 'yaml')) "},
        {"NOT kind:code", "(_kind NOT IN ('java', 'javascript')) "},
    };
    for (const Case &c : cases) {
        const std::string conditions = parsed(c.text);
        // Looks for a fragment only, so that each case shows one join or escape. The full text is
        // pinned by the table in the test above.
        EXPECT_NE(conditions.find(c.contains), std::string::npos) << c.text << "\n" << conditions;
        expectPrepares(conditions, c.text);
    }
}

TEST_F(SearchParser, NothingWrittenIsMinusOne)
{
    // Each text yields no condition for its own reason: nothing to search, a date that cannot be
    // read, a year too large, a key that only changes the exclusion, an unknown key, or a group
    // whose members all vanish. The exclusion is then not written either.
    for (const char *text : {"", "()", "before:yesterday", "after:99999999999-1-1", "factory:true", "unknownkey:x", "(before:x after:y)"}) {
        // Starts at 0, so the -1 below must have been set by the parser.
        long code = 0;
        EXPECT_EQ(parsed(text, &code), "") << text;
        EXPECT_EQ(code, -1) << text;
    }
}

TEST_F(SearchParser, FactoryExclusionIsBuiltOnce)
{
    // The same text as kExclusion without its leading AND, so the two must change together.
    EXPECT_EQ(std::string(unibrowser_search_factory_query()), " (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%') ");
    EXPECT_EQ(unibrowser_search_factory_query(), unibrowser_search_factory_query());
}

TEST_F(SearchParser, DatesAreRewrittenInPlace)
{
    struct Case {
        const char *value, *date;
    };
    // Year, month and day are read by position and padded to 4, 2 and 2 places, with hyphens or
    // slashes between them. A leading space and trailing text are ignored, but a missing part is a
    // failure. 2147483647 is the largest 32-bit int, and one more is refused.
    const Case cases[] = {{"2013-5-7", "2013-05-07"}, {"2013/5/7", "2013-05-07"}, {" 2013-5-7x", "2013-05-07"},
                          {"5/7/2013", "0005-07-2013"}, {"2147483647-1-1", "2147483647-01-01"},
                          {"2147483648-1-1", nullptr},  {"2013-5", nullptr},   {"-1--2--3", "-001--2--3"},
                          {"yesterday", nullptr}};
    for (const Case &c : cases) {
        // The token has no parent and is in no list, so the test frees it itself.
        t_searchterm_token *t = searchterm_token_new(SEARCHTERM_TERM, nullptr, "before", c.value, 0);
        EXPECT_EQ(unibrowser_search_fixdate(t), c.date ? 0 : -1) << c.value;
        // A refused date leaves the value as it was; an accepted one is replaced within the token.
        EXPECT_STREQ(t->value.text, c.date ? c.date : c.value);
        object_free(t);
    }
}

} // namespace
