/* The file browser page's requests and the reference page reader on any bytes, with the checks
   the seeded suite and the fuzz targets share. Works in any world where the file and patcher
   layers have started; the sandbox folder is the caller's. */
#ifndef ZOV_TESTS_APP_BROWSERREQUESTEXERCISE_H
#define ZOV_TESTS_APP_BROWSERREQUESTEXERCISE_H

#include <string>

namespace zovtest::browserrequests {

/* Makes the sandbox (a patcher, a text file and a sentinel) in realFolder and the two page
   objects, which each request exercise binds while it runs. Call once. */
void prepare(const std::string &realFolder);

/* The bytes as a request dictionary (JSON; "$SANDBOX" stands for the sandbox folder's path
   name) sent as "openfiles_from_virerorud", "removefiles_from_virerorud" and
   "tagfiles_from_virerorud": the page answers exactly when the request is complete, the marks
   land only on entries that could earn them, and no file of the sandbox changes. Answers the
   number of "opened" and "removed" marks made. */
int exercise(const std::string &bytes);

/* The bytes as a reference page: its dictionary holds the page text cut at the first zero
   byte, escaped, under "xml", and nothing when that text is empty. */
void exerciseReferencePage(const std::string &bytes);

} // namespace zovtest::browserrequests

#endif
