/* What must hold for any message text, read by a message buffer or an object box's atom
   buffer: it ends as atoms or console errors, never a crash, an overrun or a hang; the
   storage agrees with itself, and what is written reads back the same. The seeded suites and
   the fuzz target check each input with these. */
#ifndef ZOV_TESTS_KERNEL_MESSAGETEXTCHECK_H
#define ZOV_TESTS_KERNEL_MESSAGETEXTCHECK_H

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/atombuf.h"
#include "messagebuffer_fixture.h"
#include "testatoms.h"

namespace bbtest {

/* The storage agrees with itself: one type byte per atom, the terminator, and one value per
   atom that carries one. */
inline void expectConsistent(t_binbuf *b)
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
inline bool writesBackAsOneAtom(const t_atom &a)
{
    if (a.a_type != ATOM_SYMBOL && a.a_type != ATOM_DOLLARSYM)
        return true;
    const char *text = a.a_w.w_sym->s_name;
    bool dollarLike = a.a_type == ATOM_DOLLARSYM || (text[0] == '$' && text[1] >= '1' && text[1] <= '9');
    return !dollarLike || std::strpbrk(text, " \t\n\r\v\f;,\"\\") == nullptr;
}

inline bool writesBackFaithfully(t_binbuf *b)
{
    for (const t_atom &a : atomsOf(b))
        if (!writesBackAsOneAtom(a))
            return false;
    return true;
}

/* The names texts evaluate to while they are exercised: "bbfz" is the scratch buffer (a
   message buffer receiving what the texts send it) and "bbfzjunk" a binding that is not an
   object. The previous bindings come back when this goes. */
class MessageTextTargets {
public:
    explicit MessageTextTargets(t_binbuf *scratch)
        : scratch_(scratch), junk_(gensym("bbfzjunk")), self_(gensym("bbfz")), oldJunk_(junk_->s_thing),
          oldSelf_(self_->s_thing)
    {
        junk_->s_thing = &notAnObject_;
        self_->s_thing = scratch;
    }
    ~MessageTextTargets()
    {
        junk_->s_thing = oldJunk_;
        self_->s_thing = oldSelf_;
    }
    MessageTextTargets(const MessageTextTargets &) = delete;
    MessageTextTargets &operator=(const MessageTextTargets &) = delete;

    t_binbuf *scratch() const { return scratch_; }
    t_symbol *self() const { return self_; }

private:
    static inline long notAnObject_ = 7;
    t_binbuf *scratch_;
    t_symbol *junk_, *self_;
    void *oldJunk_, *oldSelf_;
};

/* Malformed text through the tokenizer, the writer, editing and evaluation: read, checked,
   written and read back, added to the scratch buffer, evaluated with "bbfz" as $1, and partly
   deleted with ranges that may or may not belong together; `rng` picks the numbers. */
inline void exerciseMessageBuffer(const std::string &input, std::mt19937 &rng, t_object *receiver,
                                  const MessageTextTargets &targets)
{
    std::string text = input;
    t_binbuf *b = binbuf_new();
    char *chars = text.data();
    ASSERT_EQ(binbuf_text(b, &chars, static_cast<long>(text.size())), 0);
    expectConsistent(b);
    EXPECT_EQ(static_cast<long>(atomsOf(b).size()), binbuf_countatoms(b));

    // What is written reads back to text that writes the same again.
    std::string written = toText(b);
    if (writesBackFaithfully(b)) {
        t_binbuf *again = fromText(written);
        EXPECT_EQ(toText(again), written);
        freeobject(reinterpret_cast<t_object *>(again));
    }

    chars = text.data();
    binbuf_addtext(targets.scratch(), &chars, static_cast<long>(text.size()));
    t_atom args[2] = {};
    args[0].a_type = ATOM_SYMBOL;
    args[0].a_w.w_sym = targets.self();
    args[1].a_type = ATOM_LONG;
    binbuf_eval(b, 2, args, receiver);
    binbuf_eval_dynamic(b, 1, args, nullptr, static_cast<long>(rng() % 40));

    long n = static_cast<long>(binbuf_countatoms(b));
    long from = n ? static_cast<long>(rng() % n) : 0;
    long to = from + (n - from ? static_cast<long>(rng() % (n - from + 1)) : 0);
    long fromValue = static_cast<long>(rng() % 4) * 8, toValue = fromValue + static_cast<long>(rng() % 6) * 8;
    binbuf_delete(b, from, to, fromValue, toValue);
    expectConsistent(b);

    freeobject(reinterpret_cast<t_object *>(b));
    binbuf_clear(targets.scratch());
}

/* Box texts from files and from typing: each must become an atom buffer of at most 4,096
   atoms that writes, saves and evaluates; everything a box does with its text, each step
   checked for what must hold whatever the text. */
inline void exerciseAtomBuffer(const std::string &input, t_object *receiver)
{
    t_atombuf *x = atombuf_new(0, nullptr);
    char *chars = const_cast<char *>(input.data());
    ASSERT_EQ(atombuf_text(&x, &chars, static_cast<long>(input.size())), 0);
    ASSERT_LE(x->a_argc, ATOMBUF_TEXT_MAX);
    EXPECT_EQ(atombuf_count(x), x->a_argc);

    t_handle h = sysmem_newhandle(0);
    long size = -1;
    ASSERT_EQ(atombuf_totext(x, h, &size), 0);
    ASSERT_EQ(static_cast<t_ptr_uint>(size), sysmem_handlesize(h));

    // The written text read again never holds more atoms than the box kept.
    t_atombuf *again = atombuf_new(0, nullptr);
    ASSERT_EQ(atombuf_text(&again, h, size), 0);
    EXPECT_LE(again->a_argc, ATOMBUF_TEXT_MAX);
    atombuf_free(again);
    sysmem_freehandle(h);

    std::vector<t_atom> saved(static_cast<size_t>(x->a_argc) + 1);
    atombuf_save(x, saved.data(), static_cast<long>(saved.size()));
    long kind = atombuf_misc(x);
    EXPECT_TRUE(kind >= 0 && kind <= 3);

    std::vector<t_atom> args;
    for (int i = 0; i < 30; i++)
        args.push_back(i % 2 ? zovtest::symbolAtom("arg") : zovtest::longAtom(i));
    for (long argc : {0L, 2L, 30L})
        atombuf_eval(x, argc, args.data(), receiver);
    atombuf_free(x);
}

} // namespace bbtest

#endif
