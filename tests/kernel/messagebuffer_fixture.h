/* What the message-buffer tests share: buffers made from text, their atoms and text, the
   console lines they post, and a receiver class that records the messages it is sent. */
#ifndef ZOV_TESTS_KERNEL_MESSAGEBUFFER_FIXTURE_H
#define ZOV_TESTS_KERNEL_MESSAGEBUFFER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace bbtest {

/* One message as a receiver saw it: selector and arguments as "sel a b c". */
struct Received {
    // Borrowed and used only for identity. TearDown frees the receiver while this entry stays
    // until the next SetUp clears the list, so do not dereference it after the test body.
    t_object *to;
    std::string message;
};

// The static sits in an inline function, so files including this header share one list. SetUp
// empties it between tests; a test that evaluates twice must clear it itself.
inline std::vector<Received> &received()
{
    static std::vector<Received> calls;
    return calls;
}

// Type is lost for whole floats: 2.0 prints as "2", just like the long 2. A type without a case
// prints as "type" and its number instead of failing.
inline std::string atomText(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", a.a_w.w_float);
        return text;
    }
    case ATOM_SYMBOL:
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : "(null)";
    default:
        return "type" + std::to_string(a.a_type);
    }
}

// Joins the selector and each argument with single spaces, so selector "list" with 7 and 8 gives
// "list 7 8". Returning x lets a test check which object answered last.
inline void *recordAny(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    std::string message = s ? s->s_name : "(null)";
    for (long i = 0; i < argc; i++)
        message += " " + atomText(argv[i]);
    received().push_back({x, message});
    return x;
}

// A typed method gets the number itself, not an atom array, so it builds the same "int 2" form by
// hand.
inline void *recordInt(t_object *x, t_atom_long n)
{
    received().push_back({x, "int " + std::to_string(n)});
    return x;
}

/* A class whose objects record "int" (a typed method) and every other message. */
inline t_class *receiverClass()
{
    // Built on the first call and kept for the whole run, so the object system must already be
    // started; SetUp does that.
    static t_class *c = [] {
        t_class *made = class_new("bbtestreceiver", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(made, zov::asMethod(&recordInt), "int", ATOM_LONG, 0);
        class_addmethod(made, zov::asMethod(&recordAny), "list", ATOM_VARLIST, 0);
        class_addmethod(made, zov::asMethod(&recordAny), "float", ATOM_VARLIST, 0);
        class_addmethod(made, zov::asMethod(&recordAny), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

inline t_object *newReceiver()
{
    return static_cast<t_object *>(object_alloc(receiverClass()));
}

inline t_binbuf *fromText(const std::string &text)
{
    t_binbuf *b = binbuf_new();
    char *chars = const_cast<char *>(text.data());
    // The length is passed, so a zero byte inside the text does not cut it short. A failed read
    // marks the test but still returns the buffer.
    EXPECT_EQ(binbuf_text(b, &chars, static_cast<long>(text.size())), 0);
    return b;
}

inline std::string toText(t_binbuf *b)
{
    // The handle starts empty and is dereferenced only after the writer has filled it. The text
    // ends at the reported size, not at a terminator.
    t_handle h = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    EXPECT_EQ(binbuf_totext(b, h, &size), 0);
    std::string text(*h, size);
    sysmem_freehandle(h);
    return text;
}

inline std::vector<t_atom> atomsOf(t_binbuf *b)
{
    std::vector<t_atom> atoms;
    // The first cursor counts atoms, the second counts bytes of values. Separators move only the
    // first.
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0)
        atoms.push_back(a);
    return atoms;
}

/* The texts of the console lines posted since the last call. */
inline std::vector<std::string> consoleTexts()
{
    std::vector<std::string> texts;
    // Taking empties the sink, so keep the result in a variable when checking several lines.
    for (const auto &line : zov::ConsoleSink::instance().take().lines)
        texts.push_back(line.text);
    return texts;
}

inline bool posted(const std::vector<std::string> &lines, const std::string &text)
{
    for (const auto &line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test a started object system, a quiet console, and empty alert and message lists.
// Buffers and receivers made through its helpers belong to the fixture, so tests must not free
// them.
class MessageBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::start_object_system();
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        // The returned alerts are dropped, so a test that counts alerts starts from zero.
        zov::app::takeAlerts();
        received().clear();
    }
    void TearDown() override
    {
        // Buffers go before receivers, so one that holds an object atom is freed while that object
        // still exists.
        for (t_binbuf *b : buffers_)
            freeobject(reinterpret_cast<t_object *>(b));
        for (t_object *o : objects_)
            freeobject(o);
        zov::ConsoleSink::instance().clear();
        zov::ConsoleSink::instance().setEcho(true);
    }
    t_binbuf *keep(t_binbuf *b)
    {
        buffers_.push_back(b);
        return b;
    }
    t_binbuf *text(const std::string &t) { return keep(fromText(t)); }
    t_binbuf *empty() { return keep(binbuf_new()); }
    t_object *receiver()
    {
        objects_.push_back(newReceiver());
        return objects_.back();
    }

private:
    std::vector<t_binbuf *> buffers_;
    std::vector<t_object *> objects_;
};

} // namespace bbtest

#endif
