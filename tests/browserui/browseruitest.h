/* What the owners' suites share: the program's start-up (headless) with this layer installed
   and the fakes registered; a fresh file database per test; the owners called as the browser
   model and panel call them. */
#ifndef ZOV_TESTS_BROWSERUI_BROWSERUITEST_H
#define ZOV_TESTS_BROWSERUI_BROWSERUITEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/database.h"
#include "data/dictionary.h"
#include "fakes.h"
#include "ownertest.h"
#include "ownerworld.h"

namespace browseruitest {

/* One row of _things, by column. */
struct Row {
    std::string filename{}, kind{}, path{}, name{}, tags{}, package{}, status{}, text{}, desc{}, meta{};
    bool metaNull = true;
};

/* The folder of the suite's run (the temporary home). */
const std::string &root();
/* The checkout's tests/fixtures folder, absolute (tests/fixturefiles.h). */
std::filesystem::path fixturesFolder();

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* An in-memory database of the interface with _things, placed as the file database. */
    t_database *placeThings(const std::vector<Row> &rows = {});
    void add(const Row &row);
    /* A new owner of the category in a class namespace of its own. */
    t_object *fresh(const char *category, const char *classnamespace = nullptr);
    /* The model's walk over the placed file database (none: no statement runs): base queries, then "query" run and every row "filter"ed; the display
       names of the rows kept, in order. */
    std::vector<std::string> listed(t_object *owner, const char *text = "", t_dictionary *extra = nullptr);
    /* The rows a statement finds on the placed file database. */
    std::vector<std::vector<std::string>> rows(const std::string &sql);
    /* "makedetails" of a row dictionary. */
    std::string details(t_object *owner, t_dictionary *row);
    /* A folder of the test's own and a file in it. */
    std::string folder() const { return folder_; }
    std::string write(const std::string &name, const std::string &bytes = "x");

    t_database *db = nullptr;

private:
    std::string folder_;
    t_object *previous = nullptr;
};

/* A folder's path in the platform's form, without a trailing "/"; "" for none. */
std::string nativeFolder(short path);

/* A row dictionary as the panel keeps it: "filename", "displayname" and a metadata copy. */
t_dictionary *rowDictionary(const char *filename, t_dictionary *metadata = nullptr, const char *displayname = nullptr);
/* "ouc_dictionary" for the tab and subtab. */
t_dictionary *extraOf(t_object *owner, long tab, long subtab = 0);
/* A file-list collection in the user's collections folder, written (which notifies). */
void writeFileList(const char *name, const std::vector<std::string> &files);
void removeCollections();

/* A stand-in panel that records what owners send it and answers "getnthresult". */
t_object *panel();
std::vector<std::string> takePanelLog();
void setPanelRows(const std::vector<t_dictionary *> &rows);
/* A patcher for option controls, and the control boxes in it of a class. */
t_object *controlPatcher();
std::vector<t_object *> boxesOf(t_object *patcher, const char *classname);

} // namespace browseruitest

#endif
