/* The fuzz target's exercise over hand-made rows: quotes, LIKE characters, markup, invalid
   UTF-8, empty and missing fields, for every owner. */
#include "browseruitest.h"
#include "ownerexercise.h"

namespace {

TEST(OwnerRows, HostileFieldsGiveOneStatementAndNoForeignMarkup)
{
    const std::string hostile[] = {
        "",
        "'",
        "x' OR '1'='1",
        "%_\\",
        "a\x1f'; DROP TABLE _things; --\x1f" "All",
        "<a href=\"x\">y</a>\x1f<script>\x1f<b>",
        std::string("bad\xff\xfe\x1f\xc3", 6),
        "Sivo filters,Zov timing\x1fSivo\x1f" "Filters",
        "{\"duration\": 1e999, \"channels\": -1}\x1f/p\x1f{\"format\": \"<i>\"}",
        std::string(5000, 'a') + "\x1f" + std::string(3000, '%'),
        "two\nlines\x1f\x1f\x1f\x1f\x1f\x1f\x1f",
    };
    for (int owner = 0; owner < 18; ++owner)
        for (const auto &text : hostile) {
            SCOPED_TRACE(std::to_string(owner) + ": " + text.substr(0, 40));
            browseruitest::exerciseOwnerRow(std::string(1, static_cast<char>(owner)) + text);
        }
}

} // namespace
