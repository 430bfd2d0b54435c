/* What the regular-expression suite and its fuzz target share: the check of one pattern,
   subject and substitution (matched, substituted, freed), and the split of raw bytes into the
   three. */
#ifndef ZOV_TESTS_OBJECTS_REGEXEXERCISE_H
#define ZOV_TESTS_OBJECTS_REGEXEXERCISE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "object/objects.h"
#include "objects/zovpcre.h"

namespace zovtest::regex {

/* Whatever the texts: a result is an array with ordered offsets inside the subject, no result
   leaves nothing behind, and substitution completes. */
inline void exerciseRegex(const std::string &pattern, const std::string &subject, const std::string &substitution)
{
    t_zovpcre *x = zovpcre_new(pattern.c_str(), substitution.c_str());
    ASSERT_NE(x, nullptr);
    t_atomarray *offsets = atomarray_new(0, nullptr);
    t_atomarray *results = nullptr;
    const t_zov_err rc = zovpcre_do_execute(x, subject.c_str(), offsets, &results);
    if (rc == 0) {
        ASSERT_NE(results, nullptr);
        const t_atom_long n = atomarray_getsize(offsets);
        EXPECT_EQ(n % 2, 0);
        t_atom_long last = -1;
        for (t_atom_long i = 0; i + 1 < n; i += 2) {
            t_atom s, e;
            atomarray_getindex(offsets, i, &s);
            atomarray_getindex(offsets, i + 1, &e);
            EXPECT_LE(last, s.a_w.w_long);
            EXPECT_LE(s.a_w.w_long, e.a_w.w_long);
            EXPECT_LE(e.a_w.w_long, static_cast<t_atom_long>(std::strlen(subject.c_str())));
            last = e.a_w.w_long;
        }
        t_string *out = string_new("");
        EXPECT_EQ(zovpcre_substitute(x, subject.c_str(), offsets, results, out), 0);
        object_free(out);
        object_free(results);
    } else {
        EXPECT_EQ(results, nullptr);
    }
    object_free(offsets);
    object_free(x);
}

/* Raw bytes as the three texts: the first byte gives the pattern's length (mod 64), the
   second the substitution's (mod 32), the rest is pattern, substitution, subject. */
inline void exerciseRegexBytes(const std::string &bytes)
{
    if (bytes.size() < 2) {
        exerciseRegex(bytes, bytes, bytes);
        return;
    }
    const size_t p = std::min<size_t>(static_cast<unsigned char>(bytes[0]) % 64, bytes.size() - 2);
    const size_t s = std::min<size_t>(static_cast<unsigned char>(bytes[1]) % 32, bytes.size() - 2 - p);
    exerciseRegex(bytes.substr(2, p), bytes.substr(2 + p + s), bytes.substr(2 + p, s));
}

} // namespace zovtest::regex

#endif
