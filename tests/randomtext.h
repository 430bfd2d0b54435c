/* Random text for the tests that feed arbitrary input to readers: weighted towards the
   characters the tokenizer treats specially. Callers seed the generator so that failures are
   reproducible. */
#ifndef ZOV_TESTS_RANDOMTEXT_H
#define ZOV_TESTS_RANDOMTEXT_H

#include <cstddef>
#include <random>
#include <string>

namespace zovtest {

inline std::string randomText(std::mt19937 &rng, std::size_t maxLength)
{
    static const std::string special = "\"\\;,$.-x0123456789 \t\r\n";
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<std::size_t> fromSpecial(0, special.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> letter('a', 'f');
    std::string text(length(rng), ' ');
    for (char &c : text) {
        int kind = pick(rng);
        c = kind < 6 ? special[fromSpecial(rng)] : kind < 8 ? static_cast<char>(letter(rng)) : static_cast<char>(anyByte(rng));
    }
    return text;
}

/* Truncation, flipped bytes, inserted random text, or the text as it was. */
inline std::string mutatedText(std::mt19937 &rng, std::string text)
{
    switch (rng() % 4) {
    case 0: return text.substr(0, rng() % (text.size() + 1));
    case 1:
        for (int i = 0; i < 4 && !text.empty(); ++i)
            text[rng() % text.size()] = static_cast<char>(rng() % 256);
        return text;
    case 2: return text.insert(rng() % (text.size() + 1), randomText(rng, 16));
    default: return text;
    }
}

} // namespace zovtest

#endif
