/*
 * Turns text into "window" messages for one window object and checks that what it saves, replayed
 * into another, saves the same. Input goes line by line through the atom parser into the first
 * window; the saved text is cut at semicolons and takes the same path into the second. The replay
 * adds no "exec" of its own, so the second window depends on the saved messages alone.
 */
#include "windowexercise.h"

#include <gtest/gtest.h>

#include <sstream>

#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "testowner.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"

namespace zovtest {

namespace {

void sendWindow(t_object *w, long argc, t_atom *argv)
{
    object_method_typed(w, gensym("window"), argc, argv, nullptr);
}

void sendLine(t_object *w, const std::string &line)
{
    long argc = 0;
    t_atom *argv = nullptr;
    // A line that does not parse is dropped without failing the test; argv is freed either way.
    if (atom_setparse(&argc, &argv, line.c_str()) == ZOV_ERR_NONE)
        sendWindow(w, argc, argv);
    sysmem_freeptr(argv);
}

void sendExec(t_object *w)
{
    t_atom exec;
    atom_setsym(&exec, gensym("exec"));
    sendWindow(w, 1, &exec);
}

/* The saved text's messages, each without its receiver, sent to w. */
void replay(t_object *w, const std::string &saved)
{
    std::stringstream in(saved);
    std::string message;
    while (std::getline(in, message, ';')) {
        // The cut drops everything through the 7 characters of "window ", so "#P window size 10
        // 20" is sent as "size 10 20"; a piece without the word is skipped.
        const std::string::size_type window = message.find("window ");
        if (window != std::string::npos)
            sendLine(w, message.substr(window + 7));
    }
}

void expectInRange(t_object *w)
{
    zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    // A failed ASSERT leaves only this helper; the caller carries on.
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->getWidth(), 0);
    EXPECT_LE(t->getWidth(), 32768);
    EXPECT_GE(t->getHeight(), 0);
    EXPECT_LE(t->getHeight(), 32768);
    const auto &c = t->childConstrainer();
    EXPECT_LE(c.getMinimumWidth(), c.getMaximumWidth());
    EXPECT_LE(c.getMinimumHeight(), c.getMaximumHeight());
}

} // namespace

std::string savedWindowText(t_object *w)
{
    t_binbuf *b = binbuf_new();
    object_method(w, gensym("savewindow"), b, gensym("#P"));
    t_handle h = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    binbuf_totext(b, h, &size);
    // Copied by the reported length, not up to a zero byte, and before the handle is freed.
    std::string out(*h ? *h : "", size);
    sysmem_freehandle(h);
    object_free(b);
    return out;
}

void windowMessagesRoundTrip(const std::string &text)
{
    TestOwner *first = newOwner("first");
    TestOwner *second = newOwner("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        sendLine(first->window, line);
    sendExec(first->window);
    expectInRange(first->window);
    const std::string saved = savedWindowText(first->window);
    replay(second->window, saved);
    expectInRange(second->window);
    EXPECT_EQ(savedWindowText(second->window), saved);
    freeOwner(second);
    freeOwner(first);
}

} // namespace zovtest
