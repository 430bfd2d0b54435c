/*
 * Feeds pseudo-random input to the sniffing functions and the name helpers, chiefly to show that
 * they stay within their buffers. One test defines random sniffers and sniffs random data with
 * them, the other runs random names through the suffix functions. The seeds are fixed, so a
 * failing round can be repeated, and buffers of exact size let a memory checker notice an access
 * past the end.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "filestest.h"
#include "kernel/symbols.h"
#include "randomtext.h"

namespace {

using zovtest::FilesTest;

/* Random atoms for "definesniffer": any mix of integers (any value), symbols, floats. */
std::vector<t_atom> randomAtoms(std::mt19937 &rng)
{
    // Kinds 1 and 2 both make a symbol, so about half of the atoms are symbols, and integers and
    // floats get a quarter each. A count of 0 is possible too.
    std::uniform_int_distribution<int> count(0, 300), kind(0, 3);
    std::uniform_int_distribution<t_atom_long> anyLong(INT64_MIN, INT64_MAX);
    std::vector<t_atom> atoms(static_cast<std::size_t>(count(rng)));
    for (t_atom &a : atoms) {
        switch (kind(rng)) {
        case 0:
            a.a_type = ATOM_LONG;
            a.a_w.w_long = anyLong(rng);
            break;
        case 1:
        case 2:
            a.a_type = ATOM_SYMBOL;
            a.a_w.w_sym = gensym(zovtest::randomText(rng, 6).c_str());
            break;
        default:
            a.a_type = ATOM_FLOAT;
            a.a_w.w_float = 0.5;
        }
    }
    return atoms;
}

TEST_F(FilesTest, SniffingSurvivesFuzzedSniffersAndData)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255), size(0, 600), types(0, 4);
    for (int round = 0; round < 300; round++) {
        std::vector<t_atom> atoms = randomAtoms(rng);
        fileformat_definesniffer(nullptr, gensym("definesniffer"), static_cast<long>(atoms.size()),
                                 atoms.empty() ? nullptr : atoms.data());
        // Exactly as long as the data, so that a read past its end is seen by the sanitizer.
        std::vector<unsigned char> data(static_cast<std::size_t>(size(rng)));
        for (unsigned char &b : data)
            b = static_cast<unsigned char>(byte(rng));
        // The fallback for rounds whose first atom is missing or no symbol, in which no type can
        // be taken from the atoms.
        uint32_t defined = 0x54455854;
        if (!atoms.empty() && atoms[0].a_type == ATOM_SYMBOL)
            fileformat_symtofiletype(atoms[0].a_w.w_sym, &defined);
        // Between zero and four copies of one type, so a match can be checked against wanted[0]
        // alone. With an empty list any type may match, and the check is skipped.
        std::vector<uint32_t> wanted(static_cast<std::size_t>(types(rng)), defined);
        uint32_t type = 0;
        long matched = fileformat_sniffdata(data.data(), data.size(), &type, wanted.data(),
                                            static_cast<long>(wanted.size()));
        if (matched && !wanted.empty()) {
            EXPECT_EQ(type, wanted[0]);
        }
    }
}

TEST_F(FilesTest, NameHelpersSurviveAnyBytes)
{
    std::mt19937 rng(99);
    const uint32_t json = 0x4A534F4E;
    for (int round = 0; round < 2000; round++) {
        std::string name = zovtest::randomText(rng, 700);
        // A zero byte would end the name early for the functions under test, while name.size()
        // would still count the rest and the suffix comparison below would look in the wrong
        // place.
        std::replace(name.begin(), name.end(), '\0', '.');
        // Buffers of exactly the documented sizes.
        std::vector<char> suffix(256), suffix2(256), divided(256), base(2048), typed(256);
        fileformat_suffix(name.c_str(), suffix.data());
        fileformat_suffix2(name.c_str(), suffix2.data());
        fileformat_divide(name.c_str(), divided.data(), base.data());
        fileformat_typesuffix(name.c_str(), typed.data(), &json, 1);
        uint32_t type = 0;
        fileformat_type(name.c_str(), &type);
        fileformat_getflags(name.c_str());
        fileformat_suffixcouldmap(name.c_str(), json);
        // The stripping works in place, so it gets a copy and name stays whole for the checks.
        std::vector<char> stripped(name.begin(), name.end());
        stripped.push_back('\0');
        fileformat_stripsuffix(stripped.data(), &json, 1);
        // Stripping may only shorten the name: what is left has to be its unchanged beginning.
        EXPECT_EQ(std::string(stripped.data()), name.substr(0, std::strlen(stripped.data())));
        EXPECT_LE(std::strlen(suffix.data()), 255u);
        // The suffix, when there is one, is the end of the name.
        std::string s = suffix.data();
        // An empty suffix compares an empty range at the end and passes.
        EXPECT_EQ(name.compare(name.size() - s.size(), s.size(), s), 0);
    }
}

} // namespace
