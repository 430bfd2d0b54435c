/* The writer's bytes against a plain second writer kept here: recursive, one snprintf per
   number, one byte at a time per text. Generated documents hold every value kind, so any
   shortcut the writer takes (number forms, escape runs, indentation, output growth) must
   give the same bytes as the rules written out the slow way. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jsontest.h"
#include "randomtext.h"

namespace zovtest {
namespace {

// Generates random dictionaries and atoms, has both the library's writer and SlowWriter turn them
// into text, and compares the results. randomAtom and randomDocument call each other to nest,
// passing a depth that falls by one per container so the recursion ends. SlowWriter's methods
// recurse the same way through value, object and dictionary, appending to one shared string and
// handing the indentation level down as an argument. Each test seeds its own engine with a fixed
// number, so a failing document number leads back to the same data on the next run.
class JsonWriterBytes : public DataTest {};

/* Whether the 0xA0 at text[pos] continues a UTF-8 sequence begun before it. */
bool continuesSequence(const unsigned char *text, size_t pos)
{
    // Positions before the start of the text read as 0, which is neither a lead nor a continuation
    // byte, so the first bytes need no bounds checks of their own.
    auto at = [&](size_t back) -> unsigned { return pos >= back ? text[pos - back] : 0u; };
    auto lead2 = [](unsigned b) { return (b & 0xE0) == 0xC0; };
    auto lead3 = [](unsigned b) { return (b & 0xF0) == 0xE0; };
    auto lead4 = [](unsigned b) { return (b & 0xF8) == 0xF0; };
    auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
    // Looks back up to three bytes, the longest distance from a continuation byte to its lead. In
    // E2 80 A0 the 0xA0 has a continuation byte before it and a three-byte lead before that, so it
    // belongs to a sequence. In C2 A0 A0 the second 0xA0 does not, because C2 leads only one
    // further byte.
    return lead2(at(1)) || lead3(at(1)) || lead4(at(1)) || (cont(at(1)) && (lead3(at(2)) || lead4(at(2)))) ||
           (cont(at(1)) && cont(at(2)) && lead4(at(3)));
}

// Text piles up in out across calls, so several values given to one instance follow each other
// without a separator. The level matters only where a dictionary puts lines on the page; plain
// values ignore it.
class SlowWriter {
public:
    std::string out;

    void value(const t_atom &a, long level)
    {
        // Holds only integers and short escapes. Symbol names go through string(), which has no
        // length limit, and floats use a larger buffer in number().
        char text[512];
        switch (a.a_type) {
        case ATOM_NONE:
            out += "null";
            return;
        case ATOM_LONG:
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(a.a_w.w_long));
            out += text;
            return;
        case ATOM_FLOAT:
            number(a.a_w.w_float);
            return;
        case ATOM_SYMBOL: {
            const char *name = a.a_w.w_sym ? a.a_w.w_sym->s_name : nullptr;
            if (name && std::strlen(name) == 1 && std::strchr("$,;", name[0])) {
                std::snprintf(text, sizeof text, "\"\\u%.4x\"", name[0]);
                out += text;
            } else {
                string(name);
            }
            return;
        }
        case ATOM_OBJECT:
            object(a.a_w.w_obj, level);
            return;
        case ATOM_SEMICOLON:
            string(";");
            return;
        case ATOM_COMMA:
            string(",");
            return;
        case ATOM_DOLLAR:
            // The number is kept in w_long and may be negative: -3 gives "$-3", quotes included.
            std::snprintf(text, sizeof text, "$%lld", static_cast<long long>(a.a_w.w_long));
            string(text);
            return;
        case ATOM_DOLLARSYM:
            // Without a symbol the result is an empty pair of quotes, with no "$" in it.
            if (!a.a_w.w_sym) {
                string(nullptr);
            } else {
                std::string dollar = std::string("$") + a.a_w.w_sym->s_name;
                string(dollar.c_str());
            }
            return;
        default:
            out += "null";
            return;
        }
    }

    // Both braces stand on lines of their own and a line feed follows the closing one, also when
    // nested, so the comma after a nested dictionary starts a new line. An empty dictionary at
    // level 0 gives "{\n\n}\n".
    void dictionary(t_dictionary *d, long level)
    {
        indent(level);
        out += "{\n";
        long n = 0;
        t_symbol **keys = nullptr;
        // The order of the keys shows in the output, so the ordered listing is needed for a
        // comparison byte by byte. The key array is released with dictionary_freekeys after the
        // loop.
        dictionary_getkeys_ordered(d, &n, &keys);
        for (long i = 0; i < n; ++i) {
            if (i > 0)
                out += ",\n";
            indent(level + 1);
            string(keys[i]->s_name);
            out += " : ";
            long argc = 0;
            t_atom *argv = nullptr;
            t_object *held = nullptr;
            /* the entry's own atom: an array is held as an object, one atom as itself */
            if (dictionary_getatomarray(d, keys[i], &held) == ZOV_ERR_NONE && held) {
                object(held, level + 1);
            } else {
                dictionary_getatoms_ext(d, keys[i], 0, &argc, &argv);
                // argc starts at 0, so a lookup that yields nothing writes a zeroed atom instead
                // of reading through a null argv.
                value(argc > 0 ? argv[0] : t_atom{}, level + 1);
            }
        }
        dictionary_freekeys(d, n, keys);
        out += "\n";
        indent(level);
        out += "}\n";
    }

private:
    void indent(long level)
    {
        // Indentation stops growing at 511 tabs, however deep the level.
        for (long i = 0; i < level && i < 511; ++i)
            out += '\t';
    }

    void number(double v)
    {
        // NaN and both infinities come out as "0.", without a sign and without a digit after the
        // point.
        if (!std::isfinite(v)) {
            out += "0.";
            return;
        }
        // The largest finite double has 309 digits before the point; with a sign, the point, six
        // decimals and the ending zero, %f needs at most 318 bytes.
        std::vector<char> text(400);
        std::snprintf(text.data(), text.size(), "%f", v);
        std::string s = text.data();
        const size_t point = s.find('.');
        // Drops trailing zeros but keeps at least one decimal: 2.500000 becomes 2.5 and 3.000000
        // becomes 3.0. Small values such as 1e-7 have already been rounded to 0.000000 and end as
        // 0.0.
        while (point != std::string::npos && s.size() - point > 2 && s.back() == '0')
            s.pop_back();
        out += s;
    }

    void string(const char *text)
    {
        out += '"';
        // A null text is written as an empty one. The bytes are read as unsigned so that 0xA0
        // compares equal; as signed char it would be negative.
        const auto *bytes = reinterpret_cast<const unsigned char *>(text ? text : "");
        for (size_t i = 0; bytes[i]; ++i) {
            const unsigned char b = bytes[i];
            // Only the bytes tested here are changed. Other control bytes such as 0x01 and 0x0C,
            // and "/", go out as they are, and 0xA0 is escaped only when it is not part of a UTF-8
            // sequence.
            if (b == '\\')
                out += "\\\\";
            else if (b == '"')
                out += "\\\"";
            else if (b == 8)
                out += "\\b";
            else if (b == 9)
                out += "\\t";
            else if (b == 10)
                out += "\\n";
            else if (b == 13)
                out += "\\r";
            else if (b == 0xA0 && !continuesSequence(bytes, i))
                out += "\\u00a0";
            else
                out += static_cast<char>(b);
        }
        out += '"';
    }

    void object(t_object *o, long level)
    {
        // The class name decides which cast is valid. An object of a class not handled here is
        // written as its class name in quotes.
        t_symbol *cls = object_classname(o);
        if (cls == gensym("dictionary")) {
            dictionary(reinterpret_cast<t_dictionary *>(o), level);
        } else if (cls == gensym("atomarray")) {
            long argc = 0;
            t_atom *argv = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &argc, &argv);
            // Elements stay on one line, and an empty array gives "[  ]" with two spaces. A
            // dictionary among the elements still writes its own indentation and line feeds.
            out += "[ ";
            for (long i = 0; i < argc; ++i) {
                if (i > 0)
                    out += ", ";
                value(argv[i], level + 1);
            }
            out += " ]";
        } else if (cls == gensym("string")) {
            string(string_getptr(reinterpret_cast<t_string *>(o)));
        } else {
            string(cls->s_name);
        }
    }
};

/* Texts weighted towards what the writer treats specially, 0xA0 inside and outside UTF-8. */
std::string randomWriterText(std::mt19937 &rng)
{
    static const char *const fragments[] = {"\xC2\xA0", "\xE2\x80\xA0", "\xE2\xA0\x80", "\xF0\x9F\x82\xA0",
                                         "\xA0",     "\x80\xA0",     "\x0c",         "\x01",
                                         "/",        "\xC3\xA9"};
    std::string text = randomText(rng, 10);
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
        text += fragments[pick(rng)];
    // About one text in 41 becomes longer than 5000 bytes, with a tab that the shuffle moves
    // somewhere into the long run.
    if (std::uniform_int_distribution<int>(0, 40)(rng) == 0)
        text += std::string(5000, 'x') + "\t";
    // Bytes are shuffled, not characters, so UTF-8 sequences are torn apart and 0xA0 lands behind
    // all sorts of neighbours.
    std::shuffle(text.begin(), text.end(), rng);
    /* a zero byte ends a text early; the writer never sees one */
    for (char &c : text)
        if (c == 0)
            c = 'z';
    return text;
}

double randomDouble(std::mt19937 &rng)
{
    // Kinds 6 and 7 both fall to the default, so plain values up to 1000 in size come twice as
    // often as each other kind.
    std::uniform_int_distribution<int> kind(0, 7);
    switch (kind(rng)) {
    case 0:
        return std::uniform_real_distribution<double>(-1e4, 1e4)(rng);
    case 1:
        return std::uniform_real_distribution<double>(-1e-5, 1e-5)(rng);
    case 2: /* ties and near-ties of the sixth decimal */
        // Adding a half before dividing puts the value midway between two six-decimal numbers: 1
        // gives 0.0000015, where the stored binary value decides which way it rounds.
        return (std::uniform_int_distribution<long long>(-10000000, 10000000)(rng) + 0.5) / 1e6;
    case 3:
        // Multiples of 1/64 are exact in binary and need at most six decimals (1/64 is 0.015625),
        // so nothing is rounded when they print.
        return std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(rng) * 64) / 64;
    case 4:
        // Spans values small enough to print as 0.0 up to whole numbers of about 61 digits.
        return std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng),
                          std::uniform_int_distribution<int>(-60, 200)(rng));
    case 5: {
        // Edges of the number forms: negative zero keeps its sign as "-0.0", 9007199254740993 is
        // 2^53 + 1 and has no double of its own, and 2^64 and -1e19 lie outside the 64-bit integer
        // ranges.
        static const double special[] = {0.0, -0.0, 1e308, -1e-308, 9007199254740993.0, 0.0000005, 0.0000015,
                                         999999.9999995, 1e15 + 0.3, 18446744073709551616.0, -1e19, 4.35,
                                         std::nan(""), HUGE_VAL};
        return special[std::uniform_int_distribution<size_t>(0, std::size(special) - 1)(rng)];
    }
    default:
        return std::uniform_real_distribution<double>(-1000, 1000)(rng);
    }
}

t_dictionary *randomDocument(std::mt19937 &rng, int depth);

t_atom randomAtom(std::mt19937 &rng, int depth)
{
    // At depth 0 the draw stops at 12, which leaves out the arrays and dictionaries that would
    // recurse.
    std::uniform_int_distribution<int> kind(0, depth > 0 ? 15 : 12);
    t_atom a{};
    switch (kind(rng)) {
    case 0:
        return a;
    case 1:
        return longAtom(std::uniform_int_distribution<t_atom_long>(INT64_MIN, INT64_MAX)(rng));
    case 2:
    case 3:
        return floatAtom(randomDouble(rng));
    case 4: {
        static const char *const names[] = {"$", ",", ";", "", "$1", "x", ",,"};
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
            return symbolAtom(names[std::uniform_int_distribution<size_t>(0, std::size(names) - 1)(rng)]);
        return symbolAtom(randomWriterText(rng).c_str());
    }
    case 5:
    case 6:
        return objectAtom(string_new(randomWriterText(rng).c_str()));
    case 7:
        return objectAtom(newCounted(1));
    case 8:
        a.a_type = ATOM_SEMICOLON;
        return a;
    case 9:
        a.a_type = ATOM_COMMA;
        return a;
    case 10:
        a.a_type = ATOM_DOLLAR;
        a.a_w.w_long = std::uniform_int_distribution<t_atom_long>(-20, 20)(rng);
        return a;
    case 11:
        a.a_type = ATOM_DOLLARSYM;
        // One time in five the symbol is null, to reach the branch that writes empty quotes.
        a.a_w.w_sym = std::uniform_int_distribution<int>(0, 4)(rng) ? gensym(randomWriterText(rng).c_str()) : nullptr;
        return a;
    case 12:
        return objectAtom(string_new(nullptr));
    case 13:
    case 14: {
        std::vector<t_atom> items(std::uniform_int_distribution<size_t>(0, 5)(rng));
        for (t_atom &item : items)
            item = randomAtom(rng, depth - 1);
        t_atomarray *array = atomarray_new(static_cast<long>(items.size()), items.data());
        // The tests free only the outermost object, so the array has to take the objects in its
        // elements with it.
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        return objectAtom(array);
    }
    default:
        return objectAtom(randomDocument(rng, depth - 1));
    }
}

t_dictionary *randomDocument(std::mt19937 &rng, int depth)
{
    t_dictionary *d = dictionary_new();
    for (size_t n = std::uniform_int_distribution<size_t>(0, 7)(rng); n > 0; --n) {
        t_atom value = randomAtom(rng, depth);
        /* a repeated key is stored again in its first place, as the writer must show */
        std::string key = std::uniform_int_distribution<int>(0, 3)(rng) ? randomWriterText(rng) : "k";
        dictionary_appendatom(d, gensym(key.c_str()), &value);
    }
    return d;
}

TEST_F(JsonWriterBytes, WritesWhatTheRulesSpellOutByteForByte)
{
    std::mt19937 rng(7140);
    for (int i = 0; i < 400; ++i) {
        t_dictionary *d = randomDocument(rng, 5);
        SlowWriter slow;
        slow.dictionary(d, 0);
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle h = nullptr;
        ASSERT_EQ(jsonwriter_getoutput(w, &h), 0);
        // Built from the writer's own length, not up to the first zero. The strlen check below
        // then shows that the text holds no zero byte and that one follows directly after it.
        const std::string fast(*h, static_cast<size_t>(w->length));
        ASSERT_EQ(fast, slow.out) << "document " << i;
        EXPECT_EQ(std::strlen(*h), fast.size());
        object_free(w);
        object_free(d);
    }
}

/* One writer takes several values in a row, each at the level the writer is at. */
TEST_F(JsonWriterBytes, ValuesWrittenInARowFollowEachOther)
{
    std::mt19937 rng(2145);
    for (int i = 0; i < 100; ++i) {
        std::vector<t_atom> values;
        for (int n = 0; n < 4; ++n)
            values.push_back(randomAtom(rng, 3));
        t_jsonwriter *w = jsonwriter_new();
        SlowWriter slow;
        for (const t_atom &a : values) {
            jsonwriter_writeatom(w, &a);
            // Level 0 each time and nothing in between: the longs 1 and 2 in a row give "12".
            slow.value(a, 0);
        }
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        EXPECT_EQ(std::string(*h), slow.out);
        object_free(w);
        // No container holds these atoms, so each object among them is freed here, once both
        // writers are done with it.
        for (const t_atom &a : values)
            if (a.a_type == ATOM_OBJECT)
                zov::data::freeValueDeep(a.a_w.w_obj);
    }
}

} // namespace
} // namespace zovtest
