/* Readers of the translation string files and the printf-format check.

   Quoted-pair strings are read whole (no length cut). In them a backslash makes the next
   character literal (two in a row are both dropped), and a percent sign gets a space before
   it unless one is there or the string ends right after it; spaces right after a percent sign
   are dropped.

   A CSV line splits with two flags, inside quotes and field started; a quotation mark inside a
   field is kept only between two characters that are not commas, from the fourth character
   on. A line whose quotes are left open loses its unfinished last field.

   The format check gives each text the list of argument types its conversions take, by
   position, and compares the two lists. A text that printf would reject, or that writes
   through "%n", has no list and never agrees. */
#include "app/translationfiles.h"

#include <cstring>
#include <optional>
#include <vector>

namespace zov::app {

namespace {

/* The position just after the next quotation mark at or after `at`, or npos. */
size_t afterNextQuote(std::string_view text, size_t at)
{
    size_t quote = text.find('"', at);
    return quote == std::string_view::npos ? quote : quote + 1;
}

bool isNextCharacterEscapable(std::string_view line, size_t at)
{
    return at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\');
}

bool isNextCharacterEscapedQuote(std::string_view line, size_t at)
{
    return at + 1 < line.size() && line[at + 1] == '"';
}

/* Reads a quoted string from just after its opening mark; the position after its closing
   mark, or npos when the text ends first. */
size_t translation_getstring(std::string_view text, size_t at, std::string &out)
{
    out.clear();
    bool afterPercent = false;
    while (at < text.size()) {
        char c = text[at++];
        if (c == '\\') {
            if (at < text.size() && text[at] == '\\')
                ++at;
            if (at >= text.size())
                return std::string_view::npos;
            out.push_back(text[at++]);
            afterPercent = false;
            continue;
        }
        if (c == '"')
            return at;
        if (c == ' ' && afterPercent)
            continue;
        afterPercent = false;
        if (c == '%') {
            bool closesNext = at < text.size() && text[at] == '"';
            if (!closesNext && (out.empty() || out.back() != ' '))
                out.push_back(' ');
            afterPercent = true;
        }
        out.push_back(c);
    }
    return std::string_view::npos;
}

/* One entry: two quoted strings with anything between; the position after it, or npos. */
size_t translation_getentry(std::string_view text, size_t at, std::string &english, std::string &translation)
{
    at = afterNextQuote(text, at);
    if (at == std::string_view::npos)
        return at;
    at = translation_getstring(text, at, english);
    if (at == std::string_view::npos)
        return at;
    at = afterNextQuote(text, at);
    if (at == std::string_view::npos)
        return at;
    return translation_getstring(text, at, translation);
}

/* One CSV line from `at`: the line without its break, and the position of the next line. */
size_t translation_getcsventry(std::string_view text, size_t at, std::string_view &line)
{
    size_t feed = text.find('\n', at);
    size_t end = feed == std::string_view::npos ? text.size() : feed;
    line = text.substr(at, end - at);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}

/* The argument one conversion takes, as a short code ("i" int, "li" long, "d" double, "s"
   text, "p" pointer...), or nothing when printf would not take it or it writes ("%n"). */
std::optional<std::string> conversionType(std::string_view length, char conversion)
{
    std::string l(length);
    if (std::strchr("diouxX", conversion)) {
        if (l == "hh" || l == "h" || l.empty())
            return "i"; /* promoted to int */
        if (l == "l" || l == "ll" || l == "j" || l == "z" || l == "t" || l == "q")
            return l == "q" ? "lli" : l + "i";
        return std::nullopt;
    }
    if (std::strchr("fFeEgGaA", conversion)) {
        if (l.empty() || l == "l")
            return "d";
        if (l == "L")
            return "Ld";
        return std::nullopt;
    }
    if (conversion == 'c')
        return l.empty() ? std::optional<std::string>("i") : l == "l" ? std::optional<std::string>("wc") : std::nullopt;
    if (conversion == 's')
        return l.empty() ? std::optional<std::string>("s") : l == "l" ? std::optional<std::string>("ws") : std::nullopt;
    if (conversion == 'p' && l.empty())
        return "p";
    return std::nullopt;
}

/* Reads "<digits>$" at `at`: the position (1-based) and moves past it; 0 when not there. */
int readPosition(std::string_view text, size_t &at)
{
    size_t i = at;
    int n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000)
        n = n * 10 + (text[i++] - '0');
    if (i == at || i >= text.size() || text[i] != '$' || n == 0)
        return 0;
    at = i + 1;
    return n;
}

/* The argument types of a format by position; nothing when the format is refused. */
std::optional<std::vector<std::string>> argumentTypes(std::string_view text)
{
    std::vector<std::string> types;
    int sequential = 0;
    bool positional = false;
    auto place = [&](int position, const std::string &type) {
        if (position > 512)
            return false;
        if (types.size() < static_cast<size_t>(position))
            types.resize(static_cast<size_t>(position));
        std::string &slot = types[static_cast<size_t>(position) - 1];
        if (!slot.empty() && slot != type)
            return false;
        slot = type;
        return true;
    };
    /* a position for the next argument, in the form the format uses throughout */
    auto next = [&](int explicitPosition) -> int {
        if (explicitPosition) {
            if (sequential)
                return 0;
            positional = true;
            return explicitPosition;
        }
        if (positional)
            return 0;
        return ++sequential;
    };
    size_t at = 0;
    while ((at = text.find('%', at)) != std::string_view::npos) {
        ++at;
        if (at >= text.size())
            break; /* a lone percent sign at the end stays literal */
        if (text[at] == '%') {
            ++at;
            continue;
        }
        int position = readPosition(text, at);
        while (at < text.size() && std::strchr("-+ #0'", text[at]))
            ++at;
        for (int part = 0; part < 2; ++part) { /* width, then precision */
            if (part == 1) {
                if (at >= text.size() || text[at] != '.')
                    break;
                ++at;
            }
            if (at < text.size() && text[at] == '*') {
                ++at;
                int starPosition = readPosition(text, at);
                int p = next(starPosition);
                if (!p || !place(p, "i"))
                    return std::nullopt;
            } else {
                while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    ++at;
            }
        }
        size_t lengthStart = at;
        while (at < text.size() && std::strchr("hlLqjzt", text[at]))
            ++at;
        if (at >= text.size())
            return std::nullopt;
        std::optional<std::string> type = conversionType(text.substr(lengthStart, at - lengthStart), text[at]);
        ++at;
        if (!type)
            return std::nullopt;
        int p = next(position);
        if (!p || !place(p, *type))
            return std::nullopt;
    }
    for (const std::string &slot : types) {
        if (slot.empty())
            return std::nullopt; /* printf cannot skip an argument */
    }
    return types;
}

} // namespace

void translation_processfile(std::string_view text, const TranslationPairSink &sink)
{
    std::string english;
    std::string translation;
    size_t at = 0;
    while ((at = translation_getentry(text, at, english, translation)) != std::string_view::npos)
        sink(english, translation);
}

bool translation_parsecsvline(std::string_view line, std::string &english, std::string &translation)
{
    bool quoted = false;  /* Q */
    bool started = false; /* S */
    bool haveEnglish = false;
    std::string field;
    english.clear();
    translation.clear();
    auto complete = [&] {
        if (haveEnglish)
            translation = field;
        else
            english = field;
        haveEnglish = true;
        field.clear();
        started = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            if ((quoted || started) && isNextCharacterEscapedQuote(line, i)) {
                ++i;
                field.push_back('"');
            } else {
                bool inside = i >= 3 && line[i - 1] != ',' && i + 1 < line.size() && line[i + 1] != ',';
                if (inside)
                    field.push_back('"');
                quoted = !quoted;
            }
            started = !started;
        } else if (c == ',') {
            if (quoted) {
                field.push_back(c);
                started = true;
            } else {
                complete();
            }
        } else if (c == '\\') {
            if ((quoted || started) && isNextCharacterEscapable(line, i))
                field.push_back(line[++i]);
        } else {
            field.push_back(c);
            started = true;
        }
    }
    if (!quoted && !field.empty())
        complete();
    return haveEnglish;
}

void translation_processcsvfile(std::string_view text, const TranslationPairSink &sink)
{
    std::string english;
    std::string translation;
    size_t at = 0;
    while (at < text.size()) {
        std::string_view line;
        at = translation_getcsventry(text, at, line);
        if (translation_parsecsvline(line, english, translation))
            sink(english, translation);
    }
}

bool translationFormatsAgree(std::string_view english, std::string_view translation)
{
    // Most texts hold no conversion at all; only texts with a percent sign need the check.
    if (english.find('%') == std::string_view::npos && translation.find('%') == std::string_view::npos)
        return true;
    std::optional<std::vector<std::string>> a = argumentTypes(english);
    if (!a)
        return false;
    std::optional<std::vector<std::string>> b = argumentTypes(translation);
    return b && *a == *b;
}

} // namespace zov::app
