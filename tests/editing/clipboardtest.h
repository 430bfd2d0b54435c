/* What the clipboard suites share: an X server of the process's own with the toolkit on it
   (the clipboard is a selection of that server), a clipboard object, and outside programs run
   against the server while the toolkit serves the selection to them. */
#ifndef ZOV_TESTS_EDITING_CLIPBOARDTEST_H
#define ZOV_TESTS_EDITING_CLIPBOARDTEST_H

#include <string>

#include "editing/clipboard.h"
#include "editing/editingtest.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "xsession.h"

namespace zovtest {

class ClipboardTest : public EditingTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A message to the clipboard object with native arguments; its answer as a number. */
    template <typename... A> long send(const char *message, A... args)
    {
        return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(clip, gensym(message), args...)));
    }
    /* Puts text on the clipboard as any caller would ("setdata"). */
    void put(const std::string &text);
    /* The clipboard's patcher or attribute data as JSON text, or "error N". */
    std::string dictionaryText();
    /* Runs a shell command line against the session's display while the toolkit serves the
       clipboard. */
    static xsession::ToolResult shell(const std::string &command);
    /* Whether another program's copy has arrived since the change count read before it. */
    static bool changedSince(t_atom_long before);

    t_clipboard *clip = nullptr;
};

/* Patcher JSON with "appversion", "boxes" and "lines", boxes of the box suites' plain class. */
std::string patcherJson(int boxes);

} // namespace zovtest

#endif
