/* The JSON reader. One pass over the bytes: each byte's class and the current state pick the
   next state or an action from the transition table; actions open and close containers on
   the reader's stack. The stack is an array of entries that grows with the nesting, so no
   depth of input can exhaust the thread's stack, and popped entries are kept for the next
   push instead of being made again for every member.

   Members go into the dictionaries it makes through appendAbsentKey; each open dictionary
   remembers its first 16 keys (past them its table is asked), so a repeated key still takes the
   ordinary store and keeps its first place. Numbers are read without the locale. */
#include "data/jsonreader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "data/dictionaryinternals.h"
#include "data/stringobject.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

struct jsonreader_stack {
    /* entries[0 .. depth) are the open entries, bottom first; the rest wait for reuse. */
    std::vector<t_jsonreader_stack_entry *> entries;
    size_t depth = 0;
    /* For an open dictionary at entries[i], keys[i] lists its first keys, so that a member
       can tell at a glance whether its key is new; past the list's bound the dictionary's own
       table is asked. */
    std::vector<std::vector<t_symbol *>> keys;
};

namespace {

t_class *g_readerClass = nullptr;
t_class *g_entryClass = nullptr;

/* Byte classes: the columns of the transition table. */
enum Class : int8_t {
    // The order counts: makeTables adds an index into its punctuation and letter strings to
    // OpenBrace and LowA, so the names from OpenBrace to Zero and from LowA to LowU must follow
    // those strings. For example, the quote is at index 6 and lands on Quote, 2 + 6 = 8.
    Space, White, OpenBrace, CloseBrace, OpenBracket, CloseBracket, Colon, Comma, Quote, Backslash, Slash,
    Plus, Minus, Point, Zero, Digit,
    LowA, LowB, LowC, LowD, LowE, LowF, LowL, LowN, LowR, LowS, LowT, LowU,
    UpperHex, UpperE, Other,
    ClassCount,
    Ignored = -2
};

/* Actions: negative cells of the table. */
enum Action : int8_t {
    // Negative values let one cell hold either an action or a state, told apart by the sign. After
    // a number the scan may leave such a value in the reader's state, and jsonreader_statestring
    // then indexes its messages with state + 9.
    CloseEmptyObject = -9, OpenObject = -8, CloseObject = -7, OpenArray = -6, CloseArray = -5,
    EndString = -4, CommaAction = -3, ColonAction = -2, SyntaxError = -1
};

enum State : int8_t {
    // jsonreader_statestring tests these values as bare numbers, so renumbering means changing
    // both. Gaps in the names are the middle states of a word or escape: True1, 11 and True3 wait
    // for the r, u and e of true.
    Start = 0, AfterBrace = 1, AfterBracket = 2, InString = 3, AfterEscape = 4, Hex0 = 5, Hex3 = 8,
    AfterValue = 9, True1 = 10, True3 = 12, False1 = 13, False4 = 16, Null1 = 17, Null3 = 19,
    NumberSign = 20, NumberZero = 21, NumberDigits = 22, NumberFraction = 23, NumberE = 24, NumberESign = 25,
    NumberExponent = 26, AfterKey = 27, ValueExpected = 28, KeyExpected = 29, StateCount = 30
};

bool isNumberState(int state) { return state >= NumberSign && state <= NumberExponent; }

struct Tables {
    int8_t classOf[256];
    int8_t next[StateCount][ClassCount];
    bool plainStringByte[256]; /* bytes a string run may copy without a closer look */
    bool blanksStay[StateCount]; /* states that a space or a tab leaves as they are */
};

Tables makeTables()
{
    Tables t{};
    // Broad rules go first and narrower ones overwrite them: every byte starts as Other, the
    // control bytes become Ignored, and tab, line feed and carriage return are then taken back as
    // White.
    for (int b = 0; b < 256; ++b)
        t.classOf[b] = Other;
    for (int b = 1; b < 0x20; ++b)
        t.classOf[b] = Ignored;
    t.classOf[' '] = Space;
    t.classOf['\t'] = t.classOf['\n'] = t.classOf['\r'] = White;
    const char *punctuation = "{}[]:,\"\\/+-.0";
    for (int i = 0; punctuation[i]; ++i)
        t.classOf[static_cast<unsigned char>(punctuation[i])] = static_cast<int8_t>(OpenBrace + i);
    // Zero has a class of its own so that a number starting with 0 cannot go on with more digits:
    // in 05 the 5 meets an error cell in NumberZero.
    for (int b = '1'; b <= '9'; ++b)
        t.classOf[b] = Digit;
    const char *letters = "abcdeflnrstu";
    for (int i = 0; letters[i]; ++i)
        t.classOf[static_cast<unsigned char>(letters[i])] = static_cast<int8_t>(LowA + i);
    for (char c : {'A', 'B', 'C', 'D', 'F'})
        t.classOf[static_cast<unsigned char>(c)] = UpperHex;
    // E is kept apart from the other capital hex digits because it also starts an exponent.
    t.classOf['E'] = UpperE;

    for (auto &row : t.next)
        for (int8_t &cell : row)
            cell = SyntaxError;
    auto set = [&](int state, int cls, int value) { t.next[state][cls] = static_cast<int8_t>(value); };
    auto white = [&](int state, int value) {
        set(state, Space, value);
        set(state, White, value);
    };
    auto valueStart = [&](int state) {
        set(state, OpenBrace, OpenObject);
        set(state, OpenBracket, OpenArray);
        set(state, Quote, InString);
        set(state, Minus, NumberSign);
        set(state, Zero, NumberZero);
        set(state, Digit, NumberDigits);
        set(state, LowF, False1);
        set(state, LowN, Null1);
        set(state, LowT, True1);
    };
    // Used for the number states as well as AfterValue, since a number has no closing mark and
    // ends on the byte that follows it.
    auto valueEnd = [&](int state) {
        white(state, AfterValue);
        set(state, CloseBrace, CloseObject);
        set(state, CloseBracket, CloseArray);
        set(state, Comma, CommaAction);
    };
    auto digits = [&](int state, int value) {
        set(state, Zero, value);
        set(state, Digit, value);
    };
    const int hexClasses[] = {Zero, Digit, LowA, LowB, LowC, LowD, LowE, LowF, UpperHex, UpperE};

    white(Start, Start);
    set(Start, OpenBrace, OpenObject);
    set(Start, OpenBracket, OpenArray);
    // AfterBrace allows an immediate closing brace while KeyExpected, reached after a comma, does
    // not: {} passes and {"a":1,} fails. AfterBracket and ValueExpected differ in the same way for
    // arrays.
    white(AfterBrace, AfterBrace);
    set(AfterBrace, CloseBrace, CloseEmptyObject);
    set(AfterBrace, Quote, InString);
    white(AfterBracket, AfterBracket);
    valueStart(AfterBracket);
    set(AfterBracket, CloseBracket, CloseArray);
    // Strings take every class first, and the exceptions then overwrite their cells. White is an
    // error here, so a raw tab or line end inside quotes stops the parse.
    for (int cls = 0; cls < ClassCount; ++cls)
        set(InString, cls, InString);
    set(InString, White, SyntaxError);
    set(InString, Quote, EndString);
    set(InString, Backslash, AfterEscape);
    for (int cls : {Quote, Backslash, Slash, LowB, LowF, LowN, LowR, LowT})
        set(AfterEscape, cls, InString);
    set(AfterEscape, LowU, Hex0);
    for (int state = Hex0; state <= Hex3; ++state)
        for (int cls : hexClasses)
            set(state, cls, state == Hex3 ? InString : state + 1);
    valueEnd(AfterValue);
    set(True1, LowR, True1 + 1);
    set(True1 + 1, LowU, True3);
    set(True3, LowE, AfterValue);
    set(False1, LowA, False1 + 1);
    set(False1 + 1, LowL, False1 + 2);
    set(False1 + 2, LowS, False4);
    set(False4, LowE, AfterValue);
    set(Null1, LowU, Null1 + 1);
    set(Null1 + 1, LowL, Null3);
    set(Null3, LowL, AfterValue);
    set(NumberSign, Zero, NumberZero);
    set(NumberSign, Digit, NumberDigits);
    valueEnd(NumberZero);
    set(NumberZero, Point, NumberFraction);
    valueEnd(NumberDigits);
    set(NumberDigits, Point, NumberFraction);
    digits(NumberDigits, NumberDigits);
    set(NumberDigits, LowE, NumberE);
    set(NumberDigits, UpperE, NumberE);
    valueEnd(NumberFraction);
    digits(NumberFraction, NumberFraction);
    set(NumberFraction, LowE, NumberE);
    set(NumberFraction, UpperE, NumberE);
    set(NumberE, Plus, NumberESign);
    set(NumberE, Minus, NumberESign);
    digits(NumberE, NumberExponent);
    digits(NumberESign, NumberExponent);
    valueEnd(NumberExponent);
    digits(NumberExponent, NumberExponent);
    white(AfterKey, AfterKey);
    set(AfterKey, Colon, ColonAction);
    white(ValueExpected, ValueExpected);
    valueStart(ValueExpected);
    white(KeyExpected, KeyExpected);
    set(KeyExpected, Quote, InString);

    // 0xA0 is left out because its class depends on the bytes before it, and bytes under 0x20
    // because they are skipped or refused rather than copied.
    for (int b = 0; b < 256; ++b)
        t.plainStringByte[b] = b >= 0x20 && b != '"' && b != '\\' && b != 0xA0;
    // Both columns must stay put, since the shortcut takes spaces and tabs alike. InString fails
    // the test on White, so blanks within a string are not skipped.
    for (int state = 0; state < StateCount; ++state)
        t.blanksStay[state] = t.next[state][Space] == state && t.next[state][White] == state;
    return t;
}

const Tables &tables()
{
    static const Tables t = makeTables();
    return t;
}

// In UTF-8 the byte 0xA0 can be the tail of a longer character, as in C3 A0; standing alone it
// counts as White.
int classOfA0(const unsigned char *text, t_atom_long pos)
{
    return zov::data::a0ContinuesSequence(text, pos) ? Other : White;
}

const char *modeName(long mode)
{
    static const char *const names[] = {"unknown", "done",   "dictionary", "key",    "string",
                                         "dictvalue", "value", "number",   "string", "array"};
    return mode >= 0 && mode <= 9 ? names[mode] : "unknown";
}

t_symbol *symbolOf(const char *text) { return gensym(text); }

/* Frees the objects among the atoms and forgets them. */
void freeHeldObjects(t_jsonreader_stack_entry *e)
{
    for (t_atom_long i = 0; i < e->count; ++i)
        if (e->atoms[i].a_type == ATOM_OBJECT)
            zov::data::freeValueDeep(e->atoms[i].a_w.w_obj);
    e->count = 0;
}

t_jsonreader_stack_entry *topEntry(t_jsonreader *x)
{
    jsonreader_stack *s = x->stack;
    return s && s->depth > 0 ? s->entries[s->depth - 1] : nullptr;
}

t_jsonreader_stack_entry *parentEntry(t_jsonreader *x)
{
    jsonreader_stack *s = x->stack;
    return s && s->depth > 1 ? s->entries[s->depth - 2] : nullptr;
}

t_zov_err appendAtom(t_jsonreader_stack_entry *e, const t_atom &a)
{
    if (e->count < e->capacity) {
        e->atoms[e->count++] = a;
        return ZOV_ERR_NONE;
    }
    return jsonreader_stack_entry_appendatoms(e, 1, &a);
}

/* A key or value atom: a string object becomes the symbol of its text. */
t_symbol *keyOf(t_atom *a)
{
    string_toatom(a);
    return a->a_type == ATOM_SYMBOL ? a->a_w.w_sym : nullptr;
}

/* Keys a dictionary being read remembers for the duplicate check; most have a handful. */
constexpr size_t trackedKeys = 16;

/* Stores the member into the dictionary held at parentIndex. A key met for the first time
   takes the builder's store; a repeated one the ordinary store, which keeps its place and
   frees the earlier value. */
t_zov_err storeMember(t_jsonreader *x, size_t parentIndex, t_dictionary *d, t_symbol *key, const t_atom &value)
{
    std::vector<t_symbol *> &seen = x->stack->keys[parentIndex];
    bool fresh;
    // Until the list is full it holds every key stored so far, so a miss proves the key new. The
    // 17th distinct key finds it full, and from then on the dictionary itself answers.
    if (seen.size() < trackedKeys) {
        fresh = std::find(seen.begin(), seen.end(), key) == seen.end();
        if (fresh)
            seen.push_back(key);
    } else {
        fresh = !dictionary_hasentry(d, key);
    }
    if (fresh)
        return zov::data::appendAbsentKey(d, key, value);
    return dictionary_appendatom(d, key, &value);
}

t_zov_err popDictionaryValue(t_jsonreader *x, t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *parent)
{
    if (e->count < 1)
        return ZOV_ERR_GENERIC;
    t_symbol *key = keyOf(&e->atoms[0]);
    t_atom value{};
    if (e->count > 1)
        value = e->atoms[1];
    if (!parent || parent->count < 1 || parent->atoms[0].a_type != ATOM_OBJECT) {
        post("jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
        return ZOV_ERR_GENERIC;
    }
    // The index passed on below is depth - 2 because jsonreader_pop lowers the depth only after
    // the transfer, so the parent is still second from the top.
    auto *d = reinterpret_cast<t_dictionary *>(parent->atoms[0].a_w.w_obj);
    if (!key)
        return ZOV_ERR_GENERIC;
    /* Only a dictionary this parse opened is known to be fresh and private. */
    if (parent->mode == JSONREADER_MODE_DICTIONARY)
        return storeMember(x, x->stack->depth - 2, d, key, value);
    return dictionary_appendatom(d, key, &value);
}

t_zov_err popArray(t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *parent)
{
    if (!parent)
        return ZOV_ERR_GENERIC;
    t_atomarray *array = atomarray_new(static_cast<long>(e->count), e->atoms);
    if (!array)
        return ZOV_ERR_OUT_OF_MEM;
    if (array->ac != e->count) {
        object_free(array);
        return ZOV_ERR_OUT_OF_MEM;
    }
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    t_zov_err err = appendAtom(parent, zov::objectAtom(array));
    if (err != ZOV_ERR_NONE) {
        // The flag is dropped again before the free, because jsonreader_pop will free the same
        // objects through the entry that still lists them; with the flag on they would go twice.
        atomarray_flags(array, 0);
        object_free(array);
    }
    return err;
}

// Hands what the closing entry gathered to the place that wants it: a dictionary or array goes to
// the parent's atoms, a key to the reader, a finished member into the parent's dictionary. The
// entry's count is left alone, because jsonreader_pop needs it to clean up after an error.
t_zov_err transfer(t_jsonreader *x, t_jsonreader_stack_entry *e, t_jsonreader_stack_entry *parent)
{
    switch (e->mode) {
    case JSONREADER_MODE_DICTIONARY:
        if (!parent)
            return ZOV_ERR_GENERIC;
        if (e->count != 1)
            post("jsonreader_pop: MODE_DICTIONARY: argc not 1!");
        return jsonreader_stack_entry_appendatoms(parent, static_cast<long>(e->count), e->atoms);
    case JSONREADER_MODE_KEY:
        // The key waits in the reader between two entries: the push of DICTVALUE that follows a
        // colon copies it, and the error text names it. Closing an empty object leaves it null.
        x->key = e->count > 0 ? keyOf(&e->atoms[0]) : nullptr;
        return ZOV_ERR_NONE;
    case JSONREADER_MODE_DICTVALUE:
        return popDictionaryValue(x, e, parent);
    case JSONREADER_MODE_ARRAY:
        return popArray(e, parent);
    default:
        return ZOV_ERR_NONE;
    }
}

/* Decimal text to numbers without the locale's say: the integer saturates at the bounds of
   64 bits; a double too large or too small for the fast conversion is read again by the
   C library in the "C" locale, which gives infinity or the nearest small value. */
t_atom numberAtom(const char *text, t_atom_long length, bool integer)
{
    const char *end = text + length;
    if (integer) {
        long long value = 0;
        auto [ptr, ec] = std::from_chars(text, end, value);
        // Out of range leaves value unchanged, so the sign picks the bound: 9223372036854775808
        // becomes INT64_MAX, which is one less.
        if (ec == std::errc::result_out_of_range)
            value = text[0] == '-' ? INT64_MIN : INT64_MAX;
        (void)ptr;
        return zov::longAtom(value);
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
        value = strtod_l(text, nullptr, c);
    }
    return zov::floatAtom(value);
}

/* Appends the UTF-8 form of a code point of up to 16 bits. */
int encodeUtf8(unsigned code, char *out)
{
    // Under 0x80 one byte, under 0x800 two, otherwise three. For instance 0xE9 gives C3 A9 and
    // 0x20AC gives E2 82 AC. The caller's buffer needs room for three bytes.
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds capitals onto small letters, so F and f both give 15. Only bytes the
    // hex columns accepted may come here; no check is made.
    return (c | 0x20) - 'a' + 10;
}

constexpr t_atom_long initialTokenCapacity = 8192;

/* One parse over the reader's text. Counters live in locals during the scan and go back to
   the reader when it ends, so that errorstring can describe where it stopped. */
class Parse {
public:
    explicit Parse(t_jsonreader *x) : x_(x), text_(reinterpret_cast<const unsigned char *>(x->text)) {}

    t_zov_err run();

private:
    bool reserveToken(t_atom_long extra);
    void addTokenByte(char c)
    {
        // Eight bytes are kept spare, which leaves room for the closing zero that endString writes
        // without a check. When growing fails the byte is dropped and tokenFailed_ makes endString
        // report it.
        if (x_->tokenlength + 8 >= x_->tokencapacity && !reserveToken(1))
            return;
        x_->token[x_->tokenlength++] = c;
    }
    void addTokenBytes(const unsigned char *bytes, t_atom_long n)
    {
        if (x_->tokenlength + n + 8 >= x_->tokencapacity && !reserveToken(n))
            return;
        std::memcpy(x_->token + x_->tokenlength, bytes, static_cast<size_t>(n));
        x_->tokenlength += n;
    }
    t_zov_err endString();
    t_symbol *internKey(const char *text, t_atom_long length);
    t_zov_err endNumber();
    /* Runs an action; answers 0, or the error that ends the parse. */
    t_zov_err act(int action);

    t_jsonreader *x_;
    const unsigned char *text_;
    bool tokenFailed_ = false;
    unsigned hex_ = 0;
    t_zov_err remembered_ = ZOV_ERR_NONE;
    /* Keys met in this parse by a hash of their text: a document repeats a few keys many
       times, and the symbol table's own look-up costs more than this one. */
    static constexpr size_t kKeyCacheSize = 1024;
    t_symbol *keyCache_[kKeyCacheSize] = {};
};

t_symbol *Parse::internKey(const char *text, t_atom_long length)
{
    uint64_t hash = 1469598103934665603ull;
    for (t_atom_long i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    // The low ten bits of the hash choose the slot. Two names may share one, so the text is
    // compared before the cached symbol is used, and on a mismatch the newer key takes the slot.
    t_symbol *&cached = keyCache_[hash & (kKeyCacheSize - 1)];
    /* A name the symbol table rewrites never matches its text, so it is always asked. */
    if (cached && std::strcmp(cached->s_name, text) == 0)
        return cached;
    t_symbol *made = symbolOf(text);
    if (made)
        cached = made;
    return made;
}

bool Parse::reserveToken(t_atom_long extra)
{
    t_atom_long capacity = x_->tokencapacity;
    // Doubles until the need fits: with 8184 bytes in a token of 8192, one more gives 8184 + 1 + 8
    // = 8193, so the size goes to 16384. On failure the token pointer and the capacity are left
    // unchanged.
    while (x_->tokenlength + extra + 8 >= capacity)
        capacity *= 2;
    char *grown = sysmem_resizeptr(x_->token, static_cast<t_ptr_uint>(capacity));
    if (!grown) {
        tokenFailed_ = true;
        return false;
    }
    x_->token = grown;
    x_->tokencapacity = capacity;
    return true;
}

t_zov_err Parse::endNumber()
{
    // The state before the ending byte tells the kind: 12 stops in NumberDigits and becomes an
    // integer, 1.5 stops in NumberFraction and 2e3 in NumberExponent, both doubles. This must
    // therefore run before the scan moves the state on.
    const bool integer = x_->state == NumberZero || x_->state == NumberDigits;
    t_jsonreader_stack_entry *top = topEntry(x_);
    if (!top)
        return ZOV_ERR_GENERIC;
    return appendAtom(top, numberAtom(x_->token, x_->tokenlength, integer));
}

/* The text of a value becomes a separator atom when it spells one, else a string object. */
t_zov_err Parse::endString()
{
    if (tokenFailed_)
        return ZOV_ERR_OUT_OF_MEM;
    // Terminated in place, since the comparisons below, the symbol table and string_new take C
    // strings.
    x_->token[x_->tokenlength] = 0;
    t_jsonreader_stack_entry *top = topEntry(x_);
    if (!top)
        return ZOV_ERR_GENERIC;
    const char *t = x_->token;
    t_atom a{};
    // Keys become symbols ahead of the separator tests, so a key spelled ; stays a plain name.
    if (top->mode == JSONREADER_MODE_KEY) {
        a = zov::symbolAtom(internKey(t, x_->tokenlength));
    } else if (!x_->escaped && t[0] == ';' && t[1] == 0) {
        a.a_type = ATOM_SEMICOLON;
    } else if (!x_->escaped && t[0] == ',' && t[1] == 0) {
        a.a_type = ATOM_COMMA;
    } else if (!x_->escaped && t[0] == '$' && t[1] >= '1' && t[1] <= '9' && t[2] == 0) {
        a.a_type = ATOM_DOLLAR;
        a.a_w.w_long = t[1] - '0';
    } else if (!x_->escaped && t[0] == '$' && t[1] >= '1' && t[1] <= '9' && !(t[2] >= '1' && t[2] <= '9')) {
        a.a_type = ATOM_DOLLARSYM;
        // The symbol leaves out the dollar sign: $1foo is stored as 1foo. A second digit from 1 to
        // 9, as in $12, rules this case out and the text stays a string.
        a.a_w.w_sym = symbolOf(t + 1);
    } else {
        t_string *s = string_new(t);
        if (!s || !s->s_text) {
            if (s)
                object_free(s);
            return ZOV_ERR_OUT_OF_MEM;
        }
        a = zov::objectAtom(s);
    }
    t_zov_err err = appendAtom(top, a);
    if (err != ZOV_ERR_NONE && a.a_type == ATOM_OBJECT)
        object_free(a.a_w.w_obj);
    if (err != ZOV_ERR_NONE)
        return err;
    // What may follow depends on whose string it was: after a key only a colon, after a value a
    // comma or a closing mark. The state is set here because the EndString cell held an action and
    // no next state.
    if (top->mode == JSONREADER_MODE_DICTVALUE || top->mode == JSONREADER_MODE_ARRAY)
        x_->state = AfterValue;
    else if (top->mode == JSONREADER_MODE_KEY)
        x_->state = AfterKey;
    else
        return ZOV_ERR_GENERIC;
    return ZOV_ERR_NONE;
}

// Cases that push or pop do so first and move the state only if all of it worked, so on an error
// the state is left as it was.
t_zov_err Parse::act(int action)
{
    t_zov_err err = ZOV_ERR_NONE;
    switch (action) {
    case OpenObject:
        if ((err = jsonreader_push(x_, JSONREADER_MODE_DICTIONARY)) == ZOV_ERR_NONE &&
            (err = jsonreader_push(x_, JSONREADER_MODE_KEY)) == ZOV_ERR_NONE)
            x_->state = AfterBrace;
        return err;
    case CloseEmptyObject:
        if ((err = jsonreader_pop(x_, JSONREADER_MODE_KEY)) == ZOV_ERR_NONE &&
            (err = jsonreader_pop(x_, JSONREADER_MODE_DICTIONARY)) == ZOV_ERR_NONE)
            x_->state = AfterValue;
        return err;
    case CloseObject:
        // Popping the value stores the last member, which has to happen before the dictionary
        // itself is handed to the entry below.
        if ((err = jsonreader_pop(x_, JSONREADER_MODE_DICTVALUE)) == ZOV_ERR_NONE &&
            (err = jsonreader_pop(x_, JSONREADER_MODE_DICTIONARY)) == ZOV_ERR_NONE)
            x_->state = AfterValue;
        return err;
    case OpenArray:
        if ((err = jsonreader_push(x_, JSONREADER_MODE_ARRAY)) == ZOV_ERR_NONE)
            x_->state = AfterBracket;
        return err;
    case CloseArray:
        // The table allows ] after a value of either container; the mode test in jsonreader_pop is
        // what refuses it when an object is open, as in {"a":1].
        if ((err = jsonreader_pop(x_, JSONREADER_MODE_ARRAY)) == ZOV_ERR_NONE)
            x_->state = AfterValue;
        return err;
    case EndString:
        return endString();
    case CommaAction: {
        t_jsonreader_stack_entry *top = topEntry(x_);
        if (top && top->mode == JSONREADER_MODE_ARRAY) {
            x_->state = ValueExpected;
            remembered_ = ZOV_ERR_NONE;
            return ZOV_ERR_NONE;
        }
        if (!top || top->mode != JSONREADER_MODE_DICTVALUE)
            return ZOV_ERR_GENERIC;
        if ((err = jsonreader_pop(x_, JSONREADER_MODE_DICTVALUE)) == ZOV_ERR_NONE &&
            (err = jsonreader_push(x_, JSONREADER_MODE_KEY)) == ZOV_ERR_NONE)
            x_->state = KeyExpected;
        remembered_ = err;
        return ZOV_ERR_NONE;
    }
    case ColonAction:
        // The key must be popped first: that puts it in x_->key, from where the push copies it
        // into the value entry.
        if ((err = jsonreader_pop(x_, JSONREADER_MODE_KEY)) == ZOV_ERR_NONE &&
            (err = jsonreader_push(x_, JSONREADER_MODE_DICTVALUE)) == ZOV_ERR_NONE)
            x_->state = ValueExpected;
        return err;
    case SyntaxError:
        return ZOV_ERR_GENERIC;
    default:
        return ZOV_ERR_NONE;
    }
}

t_zov_err Parse::run()
{
    const Tables &tab = tables();
    const unsigned char *text = text_;
    const t_atom_long length = x_->length;
    t_atom_long pos = 0;
    t_zov_err failure = ZOV_ERR_NONE;
    while (pos < length) {
        ++x_->column;
        const unsigned char byte = text[pos];
        // A zero byte ends the text even when length says there is more.
        if (byte == 0)
            break;
        const int state = x_->state;
        /* A run of plain bytes inside a string is copied in one step. */
        if (state == InString && tab.plainStringByte[byte]) {
            t_atom_long end = pos + 1;
            while (end < length && tab.plainStringByte[text[end]])
                ++end;
            addTokenBytes(text + pos, end - pos);
            x_->column += end - pos - 1;
            pos = end;
            continue;
        }
        /* So is a run of indentation between tokens: spaces and tabs only move the column. */
        if ((byte == '\t' || byte == ' ') && tab.blanksStay[state]) {
            t_atom_long end = pos + 1;
            while (end < length && (text[end] == '\t' || text[end] == ' '))
                ++end;
            x_->column += end - pos - 1;
            x_->position = end - 1;
            pos = end;
            continue;
        }
        int cls = byte == 0xA0 ? classOfA0(text, pos) : tab.classOf[byte];
        // Control bytes vanish without a state change, inside strings and numbers too.
        if (cls == Ignored) {
            ++pos;
            continue;
        }
        // A CR LF pair counts as one line: the CR adds it, and the LF adds nothing when the byte
        // before it is a CR. A lone CR or LF adds one each.
        if (byte == '\n') {
            x_->column = 1;
            x_->linebreak = pos;
            if (pos == 0 || text[pos - 1] != '\r')
                ++x_->line;
        } else if (byte == '\r') {
            x_->column = 1;
            x_->linebreak = pos;
            ++x_->line;
        }
        x_->position = pos;
        int next = tab.next[state][cls];
        // A number is known to be over only when a byte that cannot belong to it turns up, and
        // that byte still has its own step to make. In [12] the bracket first has 12 appended to
        // the array's entry and then closes the array. The state takes next here even when it is
        // an action or an error, which is how negative states reach the error text.
        if (isNumberState(state) && !isNumberState(next)) {
            if ((failure = endNumber()) != ZOV_ERR_NONE)
                break;
            x_->state = next;
        } else if (next == AfterValue && (state == True3 || state == False4 || state == Null3)) {
            // The words end on their last letter. true becomes the integer 1, false 0, and null
            // the empty atom.
            t_atom a{};
            if (state == True3)
                a = zov::longAtom(1);
            else if (state == False4)
                a = zov::longAtom(0);
            t_jsonreader_stack_entry *top = topEntry(x_);
            failure = ZOV_ERR_GENERIC;
            if (!top || (failure = appendAtom(top, a)) != ZOV_ERR_NONE)
                break;
            x_->state = AfterValue;
            ++pos;
            continue;
        }
        if (next < 0) {
            if ((failure = act(next)) != ZOV_ERR_NONE)
                break;
        } else if (next == InString || isNumberState(next)) {
            // Coming from outside a token, this byte starts one, so the buffer and the escape mark
            // are reset. An opening quote is not part of the text; the first byte of a number is.
            if (state != InString && state != AfterEscape && state != Hex3 && !isNumberState(state)) {
                x_->tokenlength = 0;
                x_->escaped = 0;
                if (byte != '"')
                    addTokenByte(static_cast<char>(byte));
            } else if (state == AfterEscape) {
                char c = static_cast<char>(byte);
                switch (byte) {
                case 'b': c = 8; break;
                case 't': c = 9; break;
                case 'n': c = 10; break;
                case 'f': c = 12; break;
                case 'r': c = 13; break;
                default: break;
                }
                addTokenByte(c);
            } else if (state == Hex3) {
                // The fourth digit completes the code; the first three were gathered in the last
                // branch below.
                hex_ = (hex_ << 4) | static_cast<unsigned>(hexValue(byte));
                char utf8[3];
                int n = encodeUtf8(hex_, utf8);
                addTokenBytes(reinterpret_cast<unsigned char *>(utf8), n);
                x_->escaped = 1;
            } else {
                addTokenByte(static_cast<char>(byte));
            }
            x_->state = next;
        } else {
            if (next == Hex0)
                hex_ = 0;
            else if (next > Hex0 && next <= Hex3)
                hex_ = (hex_ << 4) | static_cast<unsigned>(hexValue(byte));
            x_->state = next;
        }
        ++pos;
    }
    // Reaching the end leaves position one past the last byte read; a failure keeps the byte that
    // caused it.
    if (failure == ZOV_ERR_NONE)
        x_->position = pos;
    if (failure != ZOV_ERR_NONE)
        return failure;
    return remembered_;
}

/* The reader's counters, stack and token for a new parse. */
bool beginParse(t_jsonreader *x, const char *text, t_atom_long length)
{
    x->result = ZOV_ERR_NONE;
    x->position = 0;
    x->text = text;
    x->length = length;
    x->key = nullptr;
    x->line = 1;
    x->column = 1;
    x->linebreak = 0;
    x->topmode = 0;
    x->state = Start;
    x->stack = new (std::nothrow) jsonreader_stack;
    x->token = sysmem_newptr(initialTokenCapacity);
    x->tokenlength = 0;
    x->tokencapacity = x->token ? initialTokenCapacity : 0;
    x->escaped = 0;
    // The DONE entry lies at the bottom and receives the top-level value. When a step fails the
    // caller still runs endParse, which frees whatever was made.
    return x->stack && x->token && jsonreader_push(x, JSONREADER_MODE_DONE) == ZOV_ERR_NONE;
}

/* Frees the stack and the token. Values still held by open entries were never handed out,
   so they are freed whatever the result. */
void endParse(t_jsonreader *x)
{
    if (jsonreader_stack *s = x->stack) {
        // All entries are visited, including popped ones kept for reuse; those have a count of 0
        // and hold nothing.
        for (t_jsonreader_stack_entry *e : s->entries) {
            freeHeldObjects(e);
            object_free(e);
        }
        delete s;
        x->stack = nullptr;
    }
    sysmem_freeptr(x->token);
    x->token = nullptr;
    x->tokenlength = 0;
    x->tokencapacity = 0;
    x->text = nullptr;
}

/* Text from 64 bytes before the failure up to the byte at it, white space runs as one space. */
void contextOf(const t_jsonreader *x, const char *text, char *out, size_t size)
{
    size_t n = 0;
    out[0] = 0;
    if (!text || x->length < 1)
        return;
    // At the end of input position equals length, so it is pulled back to the last byte. A failure
    // at 100 shows bytes 36 to 100, at most 65 characters, which fit the 72-byte buffer of
    // jsonreader_errorstring.
    t_atom_long last = std::min(x->position, x->length - 1);
    t_atom_long first = std::max<t_atom_long>(0, last - 64);
    bool inWhite = false;
    for (t_atom_long i = first; i <= last && n + 1 < size; ++i) {
        char c = text[i];
        if (c == 0)
            break;
        bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (white && inWhite)
            continue;
        inWhite = white;
        out[n++] = white ? ' ' : c;
    }
    out[n] = 0;
}

} // namespace

namespace zov::data {

bool a0ContinuesSequence(const unsigned char *text, t_atom_long pos)
{
    auto at = [&](t_atom_long back) -> int { return pos - back >= 0 ? text[pos - back] : 0; };
    auto lead2 = [](int b) { return (b & 0xE0) == 0xC0; };
    auto lead3 = [](int b) { return (b & 0xF0) == 0xE0; };
    auto lead4 = [](int b) { return (b & 0xF8) == 0xF0; };
    auto cont = [](int b) { return (b & 0xC0) == 0x80; };
    const int b1 = at(1), b2 = at(2), b3 = at(3);
    // True directly after a lead byte, as third byte behind a three- or four-byte lead, or as
    // fourth behind a four-byte lead. In E4 B8 A0, B8 continues and E4 leads three bytes, so the
    // A0 belongs to the character.
    return lead2(b1) || lead3(b1) || lead4(b1) || (cont(b1) && (lead3(b2) || lead4(b2))) ||
           (cont(b1) && cont(b2) && lead4(b3));
}

/* Containers that nothing else can reach (no store: not retained, registered or watched)
   are emptied into a work list before they are freed, so each free releases one level only.
   The document's own records (dictionaries with their entries, tables and lists, atom arrays,
   strings) then go without the full release sequence each: with no store there is nobody to
   tell, nothing to unregister or purge. A value that something else holds, or of another
   class, goes through the ordinary release, which decides whether it goes and then frees
   what it owns itself. */
void freeValueDeep(t_object *value)
{
    const DictionaryNames &names = dictionaryNames();
    bool (*const hasSideRecords)(t_object *) = zov::freeObjectHooks().hasSideRecords;
    // The list replaces recursion, so deep nesting costs heap memory and not thread stack.
    std::vector<t_object *> pending{value};
    while (!pending.empty()) {
        t_object *o = pending.back();
        pending.pop_back();
        if (!o)
            continue;
        /* The next value is somewhere else in memory: its load overlaps this one's free. */
        if (!pending.empty() && pending.back())
            __builtin_prefetch(pending.back());
        if (hasSideRecords(o)) {
            object_free(o);
            continue;
        }
        t_symbol *cls = object_classname(o);
        if (cls == names.atomarray) {
            // Children are queued only when the array owns them; without the flag they are left to
            // whoever does. They must be queued before the clear, while the atoms can still be
            // read.
            auto *a = reinterpret_cast<t_atomarray *>(o);
            if (a->flags & ATOMARRAY_FLAG_FREECHILDREN)
                for (t_atom_long i = 0; i < a->ac; ++i)
                    if (a->av[i].a_type == ATOM_OBJECT)
                        pending.push_back(a->av[i].a_w.w_obj);
            atomarray_clear(a);
        } else if (cls == names.dictionary) {
            auto *d = reinterpret_cast<t_dictionary *>(o);
            releaseContentsOfUnreachable(d, pending);
            dictionary_free(d);
        } else if (cls == names.string) {
            string_free(reinterpret_cast<t_string *>(o));
        } else {
            object_free(o);
            continue;
        }
        zov::freeUnreachedObject(o);
    }
}

} // namespace zov::data

extern "C" {

void jsonreader_initclass(void)
{
    // A repeated call returns at once. The globals are set last, after registration, so a failed
    // attempt leaves them null and the next call tries again.
    if (g_readerClass)
        return;
    dictionary_initclass();
    t_class *entry = class_new("jsonreader_stack_entry", zov::asMethod(&jsonreader_stack_entry_new),
                               zov::asMethod(&jsonreader_stack_entry_free), sizeof(t_jsonreader_stack_entry),
                               nullptr, ATOM_NOTCALLABLE, 0);
    t_class *c = class_new("jsonreader", zov::asMethod(&jsonreader_new), zov::asMethod(&jsonreader_free),
                           sizeof(t_jsonreader), nullptr, 0);
    if (!c || !entry)
        return;
    class_addmethod(c, zov::asMethod(&jsonreader_parse), "parse", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonreader_parse_len), "parse_len", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jsonreader_errorstring), "errorstring", ATOM_NOTCALLABLE, 0);
    t_symbol *nobox = gensym("nobox");
    class_register(nobox, entry);
    class_register(nobox, c);
    g_entryClass = entry;
    g_readerClass = c;
}

t_jsonreader *jsonreader_new(void)
{
    jsonreader_initclass();
    if (!g_readerClass)
        return nullptr;
    auto *x = static_cast<t_jsonreader *>(object_alloc(g_readerClass));
    if (!x)
        return nullptr;
    x->topmode = -1;
    return x;
}

void jsonreader_free(t_jsonreader *x)
{
    if (x)
        endParse(x);
}

t_zov_err jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result)
{
    if (!x || !text || !result)
        return ZOV_ERR_GENERIC;
    return jsonreader_parse_len(x, text, static_cast<t_atom_long>(std::strlen(text)), result);
}

t_zov_err jsonreader_parse_len(t_jsonreader *x, const char *text, t_atom_long length, t_atom *result)
{
    if (!x || !text || !result)
        return ZOV_ERR_GENERIC;
    *result = t_atom{};
    if (length > 0 && text[length - 1] == 0)
        --length;
    t_zov_err err = ZOV_ERR_OUT_OF_MEM;
    // A negative length is read as an empty text. That ends in the Start state with no error, and
    // the result stays an empty atom.
    if (beginParse(x, text, std::max<t_atom_long>(length, 0)))
        err = Parse(x).run();
    // AfterValue also holds inside an unclosed container, as when the text stops after [[]. The
    // pop of DONE then fails on the mode, and the result is cleared again because the value still
    // belongs to the stack, which endParse frees.
    if (err == ZOV_ERR_NONE && x->state == AfterValue) {
        t_jsonreader_stack_entry *top = topEntry(x);
        if (top->mode == JSONREADER_MODE_DONE && top->count != 1)
            post("jsonreader_parse: done but e->s_argc != 1");
        if (top->count > 0)
            *result = top->atoms[0];
        err = jsonreader_pop(x, JSONREADER_MODE_DONE);
        if (err != ZOV_ERR_NONE)
            *result = t_atom{};
    }
    // Stored before endParse, since jsonreader_stack_entry_free reads it through its reader. The
    // top mode must be taken while the stack exists, so that the error text can still name the
    // place.
    x->result = err;
    t_jsonreader_stack_entry *top = topEntry(x);
    x->topmode = top ? top->mode : -1;
    endParse(x);
    return err;
}

t_zov_err jsonreader_errorstring(t_jsonreader *x, const char *text, char *out)
{
    if (!out)
        return ZOV_ERR_GENERIC;
    if (!x || x->result == ZOV_ERR_NONE) {
        std::snprintf(out, JSONREADER_ERRORSTRING_SIZE, "error: none");
        return ZOV_ERR_NONE;
    }
    // The longest message frame is 52 characters and a key is cut at 256, so 308 and the closing
    // zero fit.
    char description[320];
    char context[72];
    jsonreader_statestring(x, description, sizeof description);
    contextOf(x, text, context, sizeof context);
    std::snprintf(out, JSONREADER_ERRORSTRING_SIZE, "%s: line=%ld, char=%ld, text='...%s'", description,
                  static_cast<long>(x->line), static_cast<long>(x->column), context);
    return ZOV_ERR_NONE;
}

t_jsonreader_stack_entry *jsonreader_stack_entry_new(t_jsonreader *reader, long mode)
{
    jsonreader_initclass();
    if (!g_entryClass)
        return nullptr;
    auto *e = static_cast<t_jsonreader_stack_entry *>(object_alloc(g_entryClass));
    if (!e)
        return nullptr;
    // jsonreader_push stores the first atom of a dictionary or value entry without a capacity
    // check, so an entry must not be without a buffer.
    e->atoms = reinterpret_cast<t_atom *>(sysmem_newptr(4 * sizeof(t_atom)));
    if (!e->atoms) {
        object_free(e);
        return nullptr;
    }
    e->reader = reader;
    e->mode = static_cast<int32_t>(mode);
    e->capacity = 4;
    return e;
}

void jsonreader_stack_entry_free(t_jsonreader_stack_entry *x)
{
    if (!x)
        return;
    // With a failed result the values were not handed out and go with the entry; otherwise they
    // are left alone. endParse empties each entry before freeing it, so at the end of a parse this
    // finds nothing.
    if (x->reader && x->reader->result != ZOV_ERR_NONE)
        freeHeldObjects(x);
    sysmem_freeptr(x->atoms);
    x->atoms = nullptr;
    x->count = 0;
    x->capacity = 0;
}

t_zov_err jsonreader_stack_entry_appendatoms(t_jsonreader_stack_entry *x, long count, const t_atom *atoms)
{
    if (!x || count < 0 || (count > 0 && !atoms))
        return ZOV_ERR_GENERIC;
    // Doubling keeps a long array cheap to fill: 4 atoms full and one more gives 8. When the
    // resize fails, count, capacity and buffer pointer are left as they were.
    if (x->count + count > x->capacity) {
        t_atom_long capacity = std::max<t_atom_long>(x->capacity, 4);
        while (capacity < x->count + count)
            capacity *= 2;
        auto *grown = reinterpret_cast<t_atom *>(
            sysmem_resizeptr(x->atoms, static_cast<t_ptr_uint>(capacity) * sizeof(t_atom)));
        if (!grown)
            return ZOV_ERR_OUT_OF_MEM;
        x->atoms = grown;
        x->capacity = capacity;
    }
    std::copy(atoms, atoms + count, x->atoms + x->count);
    x->count += count;
    return ZOV_ERR_NONE;
}

t_zov_err jsonreader_push(t_jsonreader *x, long mode)
{
    if (!x || !x->stack)
        return ZOV_ERR_GENERIC;
    jsonreader_stack *s = x->stack;
    // A new entry is made only when nesting goes deeper than before in this parse; it joins
    // entries at once, so endParse frees it even if the push fails further on.
    if (s->depth == s->entries.size()) {
        t_jsonreader_stack_entry *made = jsonreader_stack_entry_new(x, mode);
        if (!made)
            return ZOV_ERR_OUT_OF_MEM;
        s->entries.push_back(made);
    }
    t_jsonreader_stack_entry *e = s->entries[s->depth];
    e->mode = static_cast<int32_t>(mode);
    // The buffer of a reused entry keeps the size it grew to; only the count starts over.
    e->count = 0;
    if (mode == JSONREADER_MODE_DICTVALUE) {
        e->atoms[e->count++] = zov::symbolAtom(x->key);
    } else if (mode == JSONREADER_MODE_DICTIONARY) {
        if (s->keys.size() <= s->depth)
            s->keys.resize(s->depth + 1);
        // Keys left by an earlier dictionary at this depth would make new ones look repeated.
        s->keys[s->depth].clear();
        t_dictionary *d = dictionary_new();
        if (!d)
            return ZOV_ERR_OUT_OF_MEM;
        dictionary_readonly(d, 1);
        e->atoms[e->count++] = zov::objectAtom(d);
    }
    ++s->depth;
    return ZOV_ERR_NONE;
}

t_zov_err jsonreader_pop(t_jsonreader *x, long mode)
{
    t_jsonreader_stack_entry *e = x ? topEntry(x) : nullptr;
    if (!e || e->mode != mode)
        return ZOV_ERR_GENERIC;
    t_zov_err err = transfer(x, e, parentEntry(x));
    // After a good transfer the objects have a new owner, so they are only forgotten. After a
    // failed one they are freed here. The depth drops either way, so the entry is not left open.
    if (err == ZOV_ERR_NONE)
        e->count = 0;
    else
        freeHeldObjects(e);
    --x->stack->depth;
    return err;
}

void jsonreader_statestring(t_jsonreader *x, char *out, long size)
{
    if (!out || size < 1)
        return;
    if (!x) {
        out[0] = 0;
        return;
    }
    const size_t n = static_cast<size_t>(size);
    const long top = x->topmode;
    const char *key = x->key && x->key->s_name ? x->key->s_name : "<unknown>";
    const int state = x->state;
    // The numbers are those of State, and the branches follow its order; the negative ones are
    // actions. When a table step is refused outside a number, the state has not moved, so the
    // message tells what was expected at that point.
    if (state == 0) {
        std::snprintf(out, n, "parsing object, possible missing initial '{' character");
    } else if (state == 1) {
        std::snprintf(out, n, "parsing object");
    } else if (state == 2) {
        std::snprintf(out, n, "parsing array");
    } else if (state == 3 || state == 4) {
        std::snprintf(out, n, top == JSONREADER_MODE_KEY ? "parsing key, possible missing quote"
                                                         : "parsing string, possible missing quote");
    } else if (state >= 5 && state <= 8) {
        std::snprintf(out, n, "parsing unicode escape");
    } else if (state == 9) {
        if (top == JSONREADER_MODE_DICTVALUE)
            std::snprintf(out, n, "',' or '}' character expected after value for key '%.256s'", key);
        else if (top == JSONREADER_MODE_ARRAY)
            std::snprintf(out, n, "',' or ']' character expected in array");
        else
            std::snprintf(out, n, "',' or ']' or '}' character expected");
    } else if (state >= 10 && state <= 16) {
        std::snprintf(out, n, "parsing boolean");
    } else if (state >= 17 && state <= 19) {
        std::snprintf(out, n, "parsing null");
    } else if (state >= 20 && state <= 26) {
        std::snprintf(out, n, "parsing number");
    } else if (state == 27) {
        std::snprintf(out, n, top == JSONREADER_MODE_KEY || top == JSONREADER_MODE_DICTVALUE
                                  ? "':' character expected after key"
                                  : "':' character expected");
    } else if (state == 28) {
        if (top == JSONREADER_MODE_DICTVALUE)
            std::snprintf(out, n, "value expected for key '%.256s'", key);
        else if (top == JSONREADER_MODE_ARRAY)
            std::snprintf(out, n, "value expected in array, possible extra comma or missing ']'");
        else
            std::snprintf(out, n, "value expected, possible extra comma");
    } else if (state == 29) {
        std::snprintf(out, n, "key expected, possible extra comma or missing '}'");
    } else if (state == -1) {
        // Reached when a number is followed by a byte that cannot follow it, as in [12x: the state
        // then holds SyntaxError itself.
        if (top == JSONREADER_MODE_DICTVALUE)
            std::snprintf(out, n, "syntax error in value for key '%.256s'", key);
        else
            std::snprintf(out, n, "syntax error in %s", modeName(top));
    } else if (state >= -9 && state <= -2) {
        static const char *const unexpected[] = {"'}' character unexpected (empty)", "'{' character unexpected",
                                                 "'}' character unexpected", "'[' character unexpected",
                                                 "']' character unexpected", "'\"' character unexpected",
                                                 "',' character unexpected", "':' character unexpected"};
        // Index 0 is CloseEmptyObject at -9 and index 7 ColonAction at -2, in the order of Action.
        // A closing mark of the wrong kind after a number ends here: in [1} the state is -7, so
        // index 2 is chosen.
        std::snprintf(out, n, "%s", unexpected[state + 9]);
    } else {
        std::snprintf(out, n, "state=%d", state);
    }
}

const char *json_skipsection(const char *text, char open, char close)
{
    if (!text || *text != open)
        return nullptr;
    long nesting = 0;
    bool inString = false;
    for (const char *p = text; *p; ++p) {
        if (inString) {
            if (*p == '"')
                inString = false;
        } else if (*p == '"') {
            inString = true;
        } else if (*p == open) {
            ++nesting;
        } else if (*p == close && --nesting == 0) {
            // Nesting falls to 0 at the mark that closes the first one: for {{}}x it runs 1, 2, 1,
            // 0 and the result points at x.
            return p + 1;
        }
    }
    return nullptr;
}

const char *json_skipobject(const char *text) { return json_skipsection(text, '{', '}'); }

t_dictionary *dictionary_fromjson(const char *text)
{
    if (!text)
        return nullptr;
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return nullptr;
    t_atom result{};
    t_zov_err err = jsonreader_parse(reader, text, &result);
    object_free(reader);
    if (err != ZOV_ERR_NONE || result.a_type != ATOM_OBJECT)
        return nullptr;
    t_object *value = result.a_w.w_obj;
    // An array at the top is freed, as the caller can only be given a dictionary, which it then
    // owns.
    if (object_classname(value) != zov::data::dictionaryNames().dictionary) {
        zov::data::freeValueDeep(value);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(value);
}

} // extern "C"
