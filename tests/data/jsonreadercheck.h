/* What must hold for any text given to the JSON reader: it gives a value or a described
   error, never a crash; and whatever value comes out, the writer and the reader agree on it.
   The seeded suite and the fuzz target both check each input with checkJsonReading. */
#ifndef ZOV_TESTS_DATA_JSONREADERCHECK_H
#define ZOV_TESTS_DATA_JSONREADERCHECK_H

#include <cctype>
#include <string>

#include "jsontest.h"

namespace zovtest {

inline std::string writtenAtom(const t_atom &a)
{
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writeatom(w, &a);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text(*h, static_cast<size_t>(w->length));
    object_free(w);
    return text;
}

/* Bytes the reader skips inside strings come back dropped: one round of writing and
   reading removes them, after which the text stays the same. */
inline bool holdsSkippedBytes(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 8)
            return true;
    return false;
}

/* An infinite float (a huge number read) is written as the substitute "0.", which reads back
   as 0.0: that one round changes the text. Every float the writer writes otherwise has a
   digit after its point. */
inline bool holdsSubstitutedFloat(const std::string &text)
{
    for (size_t at = text.find("0."); at != std::string::npos; at = text.find("0.", at + 1))
        if (at + 2 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 2])))
            return true;
    return false;
}

inline void checkJsonReading(const std::string &text)
{
    Parsed p;
    parseInto(p, text);
    ASSERT_TRUE(p.err == 0 || p.err == -1) << p.err;
    if (p.err != 0) {
        EXPECT_EQ(p.value.a_type, ATOM_NONE);
        EXPECT_NE(p.error.find(": line="), std::string::npos) << p.error;
        return;
    }
    EXPECT_EQ(p.error, "error: none");
    if (p.value.a_type == ATOM_NONE)
        return;
    ASSERT_EQ(p.value.a_type, ATOM_OBJECT);
    const std::string first = writtenAtom(p.value);
    Parsed second;
    parseInto(second, first);
    ASSERT_EQ(second.err, 0) << second.error << "\n" << first;
    const std::string again = writtenAtom(second.value);
    if (!holdsSkippedBytes(first) && !holdsSubstitutedFloat(first)) {
        EXPECT_EQ(again, first);
    }
    Parsed third;
    parseInto(third, again);
    EXPECT_EQ(writtenAtom(third.value), again);
}

} // namespace zovtest

#endif
