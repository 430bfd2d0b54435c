/* What the snippet suites share: the view suites' world in a home folder of its own with the
   editing layer started, the database engine loaded and an empty file database placed per test, the snippet layer's
   services installed for the suite (and put back after it), a user snippet folder and a
   factory folder emptied per test, rows of the file database, and drags of snippet files and
   URLs. */
#ifndef ZOV_TESTS_DOCS_SNIPPETS_SNIPPETTEST_H
#define ZOV_TESTS_DOCS_SNIPPETS_SNIPPETTEST_H

#include <string>
#include <vector>

#include "toolkit/dragobject.h"
#include "viewtest.h"
#include "zov/database.h"

namespace zovtest {

class SnippetTest : public ViewTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A row of the file database's snippet files; the folder as a path text. */
    void addRow(long id, const std::string &filename, const std::string &folder, const std::string &name,
                const std::string &meta = "<null>");
    /* Writes a snippet file whose info has the name (and the type unless empty). */
    static void writeSnippet(const std::string &folder, const std::string &filename, const std::string &name,
                             const std::string &type = "");
    static std::string read(const std::string &path);
    static bool exists(const std::string &path);
    /* The user snippet folder's path text (made as "Snippets" when make is true). */
    std::string userFolder(bool make = true);
    short folderId(const std::string &path);
    /* A drag of one item (role, name), with the "url" attribute when not empty, dropped at
       (x, y); freed with the fixture. There is one drag at a time: a new one ends the last. */
    t_jdrag *drag(const char *role, const std::string &name, const std::string &url = "", double x = 0, double y = 0);

    std::string library, factory;
    t_database *db = nullptr;

private:
    std::vector<t_object *> owned_;
};

} // namespace zovtest

#endif
