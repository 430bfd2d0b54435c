/* What the text editor suites share: the view suites' world with the text editor installed,
   a scratch folder with its path id, and an owner object whose answers a test sets. */
#ifndef ZOV_TESTS_TEXTEDITOR_JEDTEST_H
#define ZOV_TESTS_TEXTEDITOR_JEDTEST_H

#include <filesystem>
#include <string>
#include <vector>

#include "panels/texteditor/jed.h"
#include "panels/texteditor/jedframe.h"
#include "viewtest.h"

namespace zovtest {

/* What the owner answers and what it heard. */
struct OwnerScript {
    t_symbol *syntax = nullptr; /* "getsyntax"; null: no answer */
    long edsave = 0;            /* "edsave" result; the text it got is kept */
    short okclose = -1;         /* "okclose" result; -1 leaves it */
    const char *status = nullptr;
    std::string saved, closedWith;
    std::vector<std::string> heard;
    long selectall = 0;                  /* "selectall" result: non-zero performs it */
    t_object *contextAtCommand = nullptr; /* the event context's object while it ran */
};
OwnerScript &ownerScript();
/* A new owner (class "jedtest_owner"); the caller frees it. */
t_object *newOwner();

class JedTest : public ViewTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A hidden editor of the owner (or none). */
    t_jed *newJed(t_object *owner = nullptr);
    /* An editor the test closed itself: not freed again. */
    void forget(t_jed *x);
    static zov::texteditor::JedTextEditor &editor(t_jed *x) { return *x->frame->getTextEditor(); }
    static std::string text(t_jed *x);
    static void setText(t_jed *x, const char *utf8);
    /* The scratch folder's path id, a file written there, and its bytes. */
    short folder();
    std::filesystem::path fileIn(const std::string &name) const { return dir / name; }
    void writeFile(const std::string &name, const std::string &bytes) const;
    std::string readFile(const std::string &name) const;

    std::filesystem::path dir;
    std::vector<t_object *> made;
};

} // namespace zovtest

#endif
