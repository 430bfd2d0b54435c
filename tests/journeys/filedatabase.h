/* The file database a browser journey hands the program through ZOV_TEST_FILEDATABASE: the
   table the category owners read, with the rows the journey lists, and the panel a Browse
   command shows. */
#ifndef ZOV_TESTS_JOURNEYS_FILEDATABASE_H
#define ZOV_TESTS_JOURNEYS_FILEDATABASE_H

#include <filesystem>
#include <string>
#include <vector>

#include "journeys/screen.h"

namespace zovtest::journeys {

/* Writes the table with rows: `values` is the text after "INSERT INTO _things (columns)
   VALUES", the columns named in `columns`. False when SQLite refused either. */
bool writeFileDatabase(const std::filesystem::path &file, const std::string &columns, const std::string &values);

/* A window that came after the ones given and is about as wide as a panel. */
WindowId panelAmong(const std::vector<WindowId> &before);

} // namespace zovtest::journeys

#endif
