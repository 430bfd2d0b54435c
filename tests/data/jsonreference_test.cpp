/* The reader against a general JSON library on standard JSON: documents the library writes,
   compact and indented, read into the same values in the same order. */
#include <nlohmann/json.hpp>

#include <random>
#include <string>

#include "jsontest.h"

namespace zovtest {
namespace {

class JsonReference : public DataTest {};

using Json = nlohmann::ordered_json;

/* Control bytes other than the escaped ones are written raw, which standard JSON does not
   allow; texts for documents that go the other way leave them out. */
bool g_withControlBytes = true;

std::string randomUtf8(std::mt19937 &rng)
{
    static const char *const pieces[] = {"a", "b", "Z", " ", "\"", "\\", "/", "\t", "\n", "\b", "\r",
                                         "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB5", "\xC2\xA0", "x",
                                         "\x01", "\x1f"};
    std::uniform_int_distribution<size_t> length(0, 8);
    // The two raw control bytes must stay last in the table of 18 pieces: leaving them out lowers
    // the top index from 17 to 15.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - (g_withControlBytes ? 1 : 3));
    std::string text;
    for (size_t n = length(rng); n > 0; --n)
        text += pieces[pick(rng)];
    /* texts that spell separators or dollar arguments are read as those, by design */
    if (text == ";" || text == "," || (text.size() > 1 && text[0] == '$'))
        text = "t" + text;
    return text;
}

Json randomJson(std::mt19937 &rng, int depth)
{
    // At depth 0 only the kinds 0 to 6 are drawn, which hold no children, so the recursion ends.
    std::uniform_int_distribution<int> kind(0, depth > 0 ? 9 : 6);
    switch (kind(rng)) {
    case 0: return std::uniform_int_distribution<long long>(INT64_MIN, INT64_MAX)(rng);
    case 1: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    // Spreads magnitudes from 2^-1001 up to 2^1000, finite and normal throughout, so the library
    // has no infinity to write as null.
    case 2: return std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng), std::uniform_int_distribution<int>(-1000, 1000)(rng));
    case 3: return randomUtf8(rng);
    case 4: return nullptr;
    case 5: return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    case 6: return std::uniform_int_distribution<int>(-5, 5)(rng);
    case 7:
    case 8: {
        Json array = Json::array();
        for (size_t n = std::uniform_int_distribution<size_t>(0, 4)(rng); n > 0; --n)
            array.push_back(randomJson(rng, depth - 1));
        return array;
    }
    default: {
        Json object = Json::object();
        // A key drawn twice replaces the earlier value, so the library writes each key once.
        for (size_t n = std::uniform_int_distribution<size_t>(0, 4)(rng); n > 0; --n)
            object[randomUtf8(rng)] = randomJson(rng, depth - 1);
        return object;
    }
    }
}

/* The value the reader must give for a library value, in the tests' compact form. */
std::string expectedShape(const Json &j)
{
    switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return j.get<bool>() ? "1" : "0";
    case Json::value_t::number_integer:
    // The library holds non-negative integers it has parsed as unsigned, and those built from
    // signed numbers as signed; both must print alike.
    case Json::value_t::number_unsigned: return std::to_string(j.get<long long>());
    case Json::value_t::number_float: return shape(floatAtom(j.get<double>()));
    // Holds because randomUtf8 puts a t before texts that the reader would take for separators or
    // dollar atoms.
    case Json::value_t::string: return "s'" + j.get<std::string>() + "'";
    case Json::value_t::array: {
        std::string out = "[";
        for (size_t i = 0; i < j.size(); ++i)
            out += (i ? "," : "") + expectedShape(j[i]);
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            out += (first ? "" : ",") + it.key() + "=" + expectedShape(it.value());
            first = false;
        }
        return out + "}";
    }
    default: return "?";
    }
}

TEST_F(JsonReference, ReadsWhatAGeneralLibraryWrites)
{
    // The fixed seed repeats the same documents in every run with the same standard library.
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        Json doc = i % 3 ? Json::object() : Json::array();
        for (int n = 0; n < 4; ++n) {
            if (doc.is_object())
                doc["k" + std::to_string(n)] = randomJson(rng, 4);
            else
                doc.push_back(randomJson(rng, 4));
        }
        const std::string expected = expectedShape(doc);
        // -1 asks for the compact form, the others for that many spaces per level; the value read
        // must not depend on it.
        for (int indent : {-1, 1, 4}) {
            const std::string text = doc.dump(indent);
            EXPECT_EQ(shapeOf(text), expected) << text;
        }
    }
}

TEST_F(JsonReference, WritesStandardJsonThatReadsTheSameEverywhere)
{
    // randomUtf8 reads this global, so it is set back after the loop for the tests that run later.
    g_withControlBytes = false;
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        Json doc = Json::object();
        // Wrapped in an object because dictionary_fromjson answers null for an array.
        doc["v"] = randomJson(rng, 4);
        t_dictionary *d = dictionary_fromjson(doc.dump().c_str());
        ASSERT_NE(d, nullptr);
        t_handle blob = nullptr;
        ASSERT_EQ(dictionary_serializeblob(d, &blob), 0);
        const std::string text = *blob;
        // With exceptions turned off, text that the library cannot parse gives a discarded value,
        // which the next line turns into a failure.
        const Json back = Json::parse(text, nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << text;
        // Both sides read the written text. doc itself is no measure, since the writer keeps six
        // decimals: 0.1234567 would come back as 0.123457.
        EXPECT_EQ(expectedShape(back), shapeOf(text)) << text;
        sysmem_freehandle(blob);
        object_free(d);
    }
    g_withControlBytes = true;
}

} // namespace
} // namespace zovtest
