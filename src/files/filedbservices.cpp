/* The file database's entry points as this layer calls them, behind the seam the browser
   layer fills. The defaults are a database that holds nothing: folders and files are never
   recorded, and a database path form is never written. */

#include "files/filedbservices.h"

#include "kernel/seamdefaults.h"

namespace zov::files {
namespace {

// Callers reach the file database through the table of function pointers that fileDatabase() hands
// out. It starts with the do-nothing functions here, so calls work before setFileDatabaseSeams is
// used. A replacement table may be partial: null entries take their defaults before it is
// published.
long noFolderAdded(short) { return 0; }
void noFolder(short) {}
long noFileAdded(const char *, long) { return -1; }
long noFile(const char *) { return -1; }
void noTransaction() {}
void noNotifications(long) {}
// Leaves the output buffer untouched, so a caller that reads it afterwards must have set it first.
void noConform(const char *, char *) {}
void noSingleton(const char *) {}
long noSingletonFound(const char *) { return 0; }
long noTypedRecord(t_object *, t_symbol *) { return 0; }
long noMatch(struct dictionary *, struct dictionary *) { return -1; }
long noMatchOfAny(struct dictionary *, long, struct dictionary **) { return -1; }
void noTag(t_symbol *, const char *, t_symbol *) {}

PublishedSeams<FileDatabaseSeams> &published()
{
    // Made on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto *seams = new PublishedSeams<FileDatabaseSeams>(defaultFileDatabaseSeams());
    return *seams;
}

} // namespace

FileDatabaseSeams defaultFileDatabaseSeams()
{
    // Order matters: noFile and noSingletonFound have the same type, so swapping them would
    // compile yet answer 0 for -1.
    return {&noFolderAdded,   &noFolder,    &noFileAdded,      &noFile,           &noTransaction,  &noTransaction,
            &noNotifications, &noConform,   &noSingleton,      &noSingleton,      &noSingletonFound, &noTypedRecord,
            &noMatch,         &noMatchOfAny, &noTag};
}

void setFileDatabaseSeams(const FileDatabaseSeams &seams)
{
    // The argument is const, so the gaps are filled in a copy. A seam added later needs its own
    // line below.
    FileDatabaseSeams s = seams;
    const FileDatabaseSeams d = defaultFileDatabaseSeams();
    keepDefaultWhenNull(s.addFolder, d.addFolder);
    keepDefaultWhenNull(s.removeFolder, d.removeFolder);
    keepDefaultWhenNull(s.addFile, d.addFile);
    keepDefaultWhenNull(s.removeFile, d.removeFile);
    keepDefaultWhenNull(s.transactionStart, d.transactionStart);
    keepDefaultWhenNull(s.transactionEnd, d.transactionEnd);
    keepDefaultWhenNull(s.enableNotifications, d.enableNotifications);
    keepDefaultWhenNull(s.pathnameConform, d.pathnameConform);
    keepDefaultWhenNull(s.singletonAdd, d.singletonAdd);
    keepDefaultWhenNull(s.singletonRemove, d.singletonRemove);
    keepDefaultWhenNull(s.singletonExists, d.singletonExists);
    keepDefaultWhenNull(s.objectTyped, d.objectTyped);
    keepDefaultWhenNull(s.search, d.search);
    keepDefaultWhenNull(s.searchOr, d.searchOr);
    keepDefaultWhenNull(s.tag, d.tag);
    // Published last, once the defaults are in place.
    published().publish(s);
}

const FileDatabaseSeams &fileDatabase() { return published().get(); }

} // namespace zov::files
