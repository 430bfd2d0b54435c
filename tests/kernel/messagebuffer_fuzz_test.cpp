// Malformed text through the tokenizer, the writer, editing and evaluation: every input must
// end as atoms or console errors, never a crash, an overrun or a hang. The seeds are fixed so
// a failure reproduces; the sanitizer build runs the same cases.
#include "messagebuffer_fixture.h"

#include <random>

using namespace bbtest;

namespace {

/* Pieces that stress quoting, escaping, dollars, separators, numbers and encodings. */
const char *const kPieces[] = {
    "\"", "\\", "$", "$1", "$0-", "$12", "#1", "#2-x", ";", ",", " ", "\t", "\n", "\r", "0x", "-",
    ".", "1", "2.5", "-0x1F", "1e5", "9.999999", "a", "bbfz", "bbfzjunk", "set", "append", "\xE2\x80\x98",
    "\xE2\x80", "\xC3", "\xFF", "\x8A", std::string_view("\0", 1).data(), "\"a b\"", "\\;", "(", "int", "list",
};

std::string randomText(std::mt19937 &rng, size_t pieces)
{
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    for (size_t i = 0; i < pieces; i++) {
        size_t k = pick(rng);
        if (kPieces[k][0] == 0)
            text += '\0';
        else
            text += kPieces[k];
    }
    return text;
}

/* The storage agrees with itself: one type byte per atom, the terminator, and one value per
   atom that carries one. */
void expectConsistent(t_binbuf *b)
{
    long valued = 0;
    for (long i = 0; i < b->b_count; i++) {
        unsigned char t = static_cast<unsigned char>((*b->b_storage)[i]);
        if (t != ATOM_SEMICOLON && t != ATOM_COMMA)
            valued++;
    }
    EXPECT_EQ((*b->b_storage)[b->b_count], 0);
    EXPECT_GT(b->b_valoffset, b->b_count);
    EXPECT_EQ(b->b_valoffset % 8, 0);
    EXPECT_EQ(b->b_size, b->b_valoffset + valued * 8);
    EXPECT_GE(static_cast<t_atom_long>(sysmem_handlesize(b->b_storage)), b->b_size);
}

/* The writer puts a symbol that begins with "$" and a digit 1-9 out with one backslash and
   no further escaping, and a dollar symbol's text without quotes; such atoms holding white
   space or separators do not read back as one atom, so the round trip is not asked of them. */
bool writesBackAsOneAtom(const t_atom &a)
{
    if (a.a_type != ATOM_SYMBOL && a.a_type != ATOM_DOLLARSYM)
        return true;
    const char *text = a.a_w.w_sym->s_name;
    bool dollarLike = a.a_type == ATOM_DOLLARSYM || (text[0] == '$' && text[1] >= '1' && text[1] <= '9');
    return !dollarLike || std::strpbrk(text, " \t\n\r\v\f;,\"\\") == nullptr;
}

bool writesBackFaithfully(t_binbuf *b)
{
    for (const t_atom &a : atomsOf(b))
        if (!writesBackAsOneAtom(a))
            return false;
    return true;
}

} // namespace

TEST_F(MessageBufferTest, MalformedTextNeverBreaksReadingWritingOrEvaluation)
{
    t_object *r = receiver();
    t_binbuf *scratch = empty();
    static long notAnObject = 7;
    t_symbol *junk = gensym("bbfzjunk");
    t_symbol *self = gensym("bbfz");
    void *oldJunk = junk->s_thing, *oldSelf = self->s_thing;
    junk->s_thing = &notAnObject;
    self->s_thing = scratch;

    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        std::string input = randomText(rng, 1 + rng() % 200);
        t_binbuf *b = binbuf_new();
        char *chars = input.data();
        ASSERT_EQ(binbuf_text(b, &chars, static_cast<long>(input.size())), 0) << seed;
        expectConsistent(b);
        EXPECT_EQ(static_cast<long>(atomsOf(b).size()), binbuf_countatoms(b)) << seed;

        // What is written reads back to text that writes the same again.
        std::string written = toText(b);
        if (writesBackFaithfully(b)) {
            t_binbuf *again = fromText(written);
            EXPECT_EQ(toText(again), written) << seed;
            freeobject(reinterpret_cast<t_object *>(again));
        }

        chars = input.data();
        binbuf_addtext(scratch, &chars, static_cast<long>(input.size()));
        t_atom args[2] = {};
        args[0].a_type = ATOM_SYMBOL;
        args[0].a_w.w_sym = self;
        args[1].a_type = ATOM_LONG;
        binbuf_eval(b, 2, args, r);
        binbuf_eval_dynamic(b, 1, args, nullptr, static_cast<long>(rng() % 40));

        // Deletion with ranges that may or may not belong together.
        long n = static_cast<long>(binbuf_countatoms(b));
        long from = n ? static_cast<long>(rng() % n) : 0;
        long to = from + (n - from ? static_cast<long>(rng() % (n - from + 1)) : 0);
        long fromValue = static_cast<long>(rng() % 4) * 8, toValue = fromValue + static_cast<long>(rng() % 6) * 8;
        binbuf_delete(b, from, to, fromValue, toValue);
        expectConsistent(b);

        freeobject(reinterpret_cast<t_object *>(b));
        binbuf_clear(scratch);
        zov::ConsoleSink::instance().clear();
        zov::app::takeAlerts();
    }
    junk->s_thing = oldJunk;
    self->s_thing = oldSelf;
}

TEST_F(MessageBufferTest, AHundredThousandAtomsReadAndEvaluate)
{
    std::string input;
    for (int i = 0; i < 100000; i++)
        input += i % 1000 == 999 ? "x;" : "1 ";
    t_binbuf *b = text(input);
    EXPECT_EQ(binbuf_countatoms(b), 100000 + 100);
    t_object *r = receiver();
    binbuf_eval(b, 0, nullptr, r);
    // The first message goes to the receiver; "x" then names an unbound target.
    EXPECT_EQ(received().size(), 1u);
    std::string written = toText(b);
    // Each "x;" gains a carriage return and the space before it; "x;1" loses none.
    EXPECT_EQ(written.size(), input.size() + 100);
    EXPECT_EQ(written.substr(0, 8), "1 1 1 1 ");
    EXPECT_EQ(written.substr(written.size() - 6), " 1 x;\r");
}
