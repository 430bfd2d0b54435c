/* The program's URL schemes (schemehandler.h). */
#include "web/bridge/schemehandler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <juce_core/juce_core.h>

#include "files/relativepath.h"
#include "zov/atomaccessors.h"
#include "zov/console.h"
#include "zov/objects.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"
#include "zov/ports.h"
#include "zov/registration.h"
#include "zov/symbols.h"

namespace zov::web {

// Turns what a page puts in a program URL into messages. splitProgramUrl cuts at the first colon,
// so "zov:ab" gives "zov" and "ab", while "zov:a" is refused and leaves both outputs untouched.
// jweb_dozovmessage collects path segments as atoms and sends them to an outlet or to the object
// bound to "zov". jweb_dorefwindowsearch builds a new page URL instead and hands it to the object
// as "read". No state is kept between calls.
bool splitProgramUrl(const std::string &url, std::string &scheme, std::string &rest)
{
    const auto colon = url.find(':');
    if (colon == std::string::npos || url.size() - colon - 1 < 2)
        return false;
    scheme = url.substr(0, colon);
    rest = url.substr(colon + 1);
    return true;
}

} // namespace zov::web

namespace {

/* Cuts a text to at most max bytes without splitting a UTF-8 sequence. */
std::string schemeCutUtf8(const std::string &text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    // text[end] is the first byte to be dropped; while it is a continuation byte the cut would
    // fall inside a character. With max 1023 and a three-byte character starting at byte 1022, end
    // goes back to 1022 and the whole character is left out.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

void schemeCloseSegment(std::vector<t_atom> &atoms, const std::string &segment)
{
    if (atoms.size() >= zov::web::kMaxAtoms)
        return;
    // Unescaping comes after the split, so a "%2F" in a segment becomes a slash in its text and
    // does not divide it. The length limit counts the unescaped bytes.
    const juce::String unescaped = juce::URL::removeEscapeChars(juce::String::fromUTF8(segment.c_str()));
    const std::string text = schemeCutUtf8(unescaped.toStdString(), zov::web::kMaxSegmentBytes);
    t_atom a{};
    make_atom(&a, text.c_str());
    atoms.push_back(a);
}

/* Percent escapes of what a URL may not hold; reserved characters stay. */
std::string schemeEscape(const std::string &text)
{
    // "%" is among the kept characters so that escapes already in the text are not escaped twice.
    // A space becomes "%20".
    static const char *const kept = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    for (unsigned char c : text) {
        // strchr also finds the terminating zero, so a zero byte has to be ruled out first.
        if (std::isalnum(c) || (c < 0x80 && c && std::strchr(kept, c)))
            out += static_cast<char>(c);
        else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace

int make_atom(t_atom *atom, const char *text)
{
    if (!text || !*text) {
        atom_setsym(atom, gensym(""));
        return 0;
    }
    const std::size_t n = std::strlen(text);
    // A lone "-" or "." would pass the character tests below, so a single character counts as a
    // number only if it is a digit.
    bool number = !(n == 1 && !std::isdigit(static_cast<unsigned char>(text[0])));
    int points = 0;
    for (std::size_t i = 0; number && i < n; ++i) {
        const char c = text[i];
        // "1.5" stays a number with one point; the second point of "1.5.2" makes it a symbol, as
        // does the inner "-" of "10-4".
        if (c == '.')
            number = ++points <= 1;
        else if (c == '-')
            number = i == 0;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            number = false;
    }
    if (!number)
        atom_setsym(atom, gensym(text));
    else if (points)
        atom_setfloat(atom, std::atof(text));
    else
        atom_setlong(atom, std::atol(text));
    return 1;
}

void jweb_dozovmessage(t_outlet *outlet, const char *scheme, const char *path)
{
    std::vector<t_atom> atoms;
    const std::string p = path ? path : "";
    std::string segment;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        // A slash at the very start is no separator but part of the first segment: "/a/b" gives
        // "/a" and "b". After a backslash the slash joins the segment, and the backslash stays in
        // it too.
        if (i > 0 && c == '/' && p[i - 1] != '\\') {
            schemeCloseSegment(atoms, segment);
            segment.clear();
        } else {
            segment += c;
        }
    }
    // A closing separator adds no empty atom: "a/b/" gives two atoms, and "/" alone gives none. An
    // empty path does not count as ending in a slash, so it gives one empty symbol.
    const bool endsInSlash = !p.empty() && p.back() == '/' && (p.size() == 1 || p[p.size() - 2] != '\\');
    if (!endsInSlash)
        schemeCloseSegment(atoms, segment);
    if (scheme && std::strcmp(scheme, "zovmessage") == 0) {
        if (outlet)
            outlet_anything(outlet, gensym("zovmessage"), static_cast<short>(atoms.size()), atoms.data());
        return;
    }
    if (atoms.empty())
        return;
    // The first atom names the message and only the rest are its arguments, hence the count less
    // one and the empty check before.
    object_method_typed(gensym("zov")->s_thing, atom_getsym(&atoms[0]), static_cast<long>(atoms.size() - 1),
                        atoms.data() + 1, nullptr);
}

void jweb_dorefwindowsearch(t_object *object, const char *url, const char *path)
{
    const std::string page = url ? url : "";
    const std::string p = path ? path : "";
    if (page.size() > zov::web::kMaxSearchBytes || p.size() > zov::web::kMaxSearchBytes)
        return;
    char temp[MAX_PATH_CHARS] = {};
    path_topathname(path_tempfolder(), "", temp);
    std::string unique = symbol_unique()->s_name;
    // Each digit becomes a letter, 0 to "a" through 9 to "j", so a part "123" turns into "bcd".
    for (char &c : unique)
        if (c >= '0' && c <= '9')
            c = static_cast<char>('a' + (c - '0'));
    std::string results = std::string(temp);
    if (!results.empty() && results.back() == '/')
        results.pop_back();
    results += "/" + unique + ".json";
    const auto slash = p.rfind('/');
    const std::string query = slash == std::string::npos ? std::string() : p.substr(slash + 1);
    std::string base = page;
    // A page that already shows a search carries its parameters; cutting them keeps a repeated
    // search from piling up a second set.
    if (const auto cut = base.find("?search_results"); cut != std::string::npos)
        base.resize(cut);
    const auto file = base.find("file://");
    if (file == std::string::npos)
        return;
    short folder = 0;
    char name[MAX_PATH_CHARS] = {};
    const std::string pagePath = base.substr(file + 7);
    if (pagePath.size() >= MAX_PATH_CHARS || path_frompathname(pagePath.c_str(), &folder, name) != 0) {
        object_error(nullptr, "could not rewrite URL for search");
        return;
    }
    char relative[MAX_PATH_CHARS] = {};
    // The results path is given relative to the page's own folder. This function only names the
    // results file; it does not create it.
    path_torelativepath(folder, results.c_str(), relative);
    const std::string rewritten = base + "?search_results=" + schemeEscape(relative) + "&query=" + schemeEscape(query);
    object_method(object, gensym("read"), gensym(rewritten.c_str()));
}
