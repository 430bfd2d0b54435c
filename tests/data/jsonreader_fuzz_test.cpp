/* Arbitrary and damaged documents: every input gives a value or a described error, never a
   crash; and whatever value comes out, the writer and the reader agree on it. Run in the
   sanitizer build to catch reads past the text and leaks of half-built values. */
#include <cstdlib>
#include <random>
#include <string>

#include "jsonreadercheck.h"
#include "randomtext.h"

namespace zovtest {
namespace {

class JsonReaderFuzz : public DataTest {};

/* Bytes weighted towards the ones the grammar cares about. */
std::string jsonishBytes(std::mt19937 &rng, size_t maxLength)
{
    static const std::string alphabet = "{}[]:,\"\\/+-.0123456789eEabcdefnrstuAF \t\r\n\x07\xA0\xC3";
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string text(length(rng), ' ');
    for (char &c : text)
        c = kind(rng) < 8 ? alphabet[pick(rng)] : static_cast<char>(anyByte(rng));
    if (!text.empty() && kind(rng) < 7)
        text[0] = kind(rng) < 5 ? '{' : '[';
    return text;
}

const char *const kDocument = R"({
	"patcher" : 	{
		"rect" : [ 34.0, 79.0, 640.0, 480.0 ],
		"boxes" : [ 	{
				"box" : 	{
					"id" : "obj-1",
					"maxclass" : "newobj",
					"numinlets" : 2,
					"patching_rect" : [ 50.0, 100.5, 62.0, 22.0 ],
					"text" : "metro 100 \"q\" \u00e9 $1 ; , $2x",
					"list" : [ ";", ",", "$3", "$4abc", null, true, false, -0, 1.e3, {} , [] ]
				}

			}
 ],
		"lines" : [  ]
	}

}
)";

/* The suite's seed, or ZOV_FUZZ_SEED's when given, so that a longer run can try new inputs
   while the default run stays the same. */
unsigned seedOr(unsigned fixed)
{
    const char *given = std::getenv("ZOV_FUZZ_SEED");
    return given ? fixed ^ static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : fixed;
}

TEST_F(JsonReaderFuzz, RandomBytesGiveAValueOrADescribedError)
{
    std::mt19937 rng(seedOr(7));
    for (int i = 0; i < 4000; ++i)
        checkJsonReading(i % 2 ? jsonishBytes(rng, 60) : randomText(rng, 60));
}

TEST_F(JsonReaderFuzz, DamagedDocumentsGiveAValueOrADescribedError)
{
    const std::string document = kDocument;
    checkJsonReading(document);
    std::mt19937 rng(seedOr(11));
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int i = 0; i < 4000; ++i) {
        std::string text = document;
        const int edits = 1 + i % 3;
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::uniform_int_distribution<size_t> at(0, text.size() - 1);
            const size_t p = at(rng);
            const size_t n = std::min<size_t>(text.size() - p, 1 + at(rng) % 24);
            switch (kind(rng)) {
            case 0: text[p] = static_cast<char>(anyByte(rng)); break;
            case 1: text.erase(p, n); break;
            case 2: text.insert(p, text.substr(at(rng) % text.size(), n)); break;
            case 3: text.insert(p, jsonishBytes(rng, 8)); break;
            case 4: text.resize(p); break;
            default: text.insert(p, 1, "{}[]\",:"[anyByte(rng) % 7]); break;
            }
        }
        checkJsonReading(text);
    }
}

} // namespace
} // namespace zovtest
