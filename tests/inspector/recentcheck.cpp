/*
 * Checks that reading and writing the recent-attribute file settles after one pass. Arbitrary
 * bytes are loaded into the global recent lists and saved, which leaves a file in the program's
 * own form; that file is then loaded and saved again, and both saved files must hold equal lists.
 * The files are compared as parsed dictionaries, not as bytes.
 */
#include "recentcheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "panels/inspector/recentattributes.h"
#include "zov/dictionaryfiles.h"

namespace zovtest {

namespace {

/* Every list the file holds, read back as a dictionary: key -> names. */
std::map<std::string, std::vector<std::string>> listsInFile(short path)
{
    std::map<std::string, std::vector<std::string>> out;
    t_dictionary *d = nullptr;
    // A file that cannot be read counts as holding no lists.
    if (dictionary_read(zov::inspector::recentFileName, path, &d) != ZOV_ERR_NONE || !d)
        return out;
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (long i = 0; i < count; i++) {
        zov::OwnedAtoms atoms;
        dictionary_copyatoms(d, keys[i], &atoms.count, &atoms.atoms);
        auto &names = out[keys[i]->s_name];
        for (long k = 0; k < atoms.count; k++) {
            EXPECT_EQ(atom_gettype(atoms.atoms + k), ATOM_SYMBOL) << "only names are written";
            if (atom_gettype(atoms.atoms + k) == ATOM_SYMBOL)
                names.push_back(atom_getsym(atoms.atoms + k)->s_name);
        }
    }
    // The key array belongs to the dictionary's interface, so it is released before the dictionary
    // itself.
    if (keys)
        dictionary_freekeys(d, count, keys);
    object_free(d);
    return out;
}

} // namespace

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void checkRecentRoundTrip(const std::string &bytes, const std::string &folder, short path)
{
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before it is loaded.
    std::ofstream(folder + "/" + zov::inspector::recentFileName, std::ios::binary) << bytes;
    zov::inspector::clearRecentAttributes();
    jinspector_loadrecent(path);
    jinspector_saverecent(path);
    const auto first = listsInFile(path);
    for (const auto &entry : first) {
        EXPECT_FALSE(entry.second.empty()) << entry.first << ": empty lists are not written";
        // The "jboxattr" list holds at most 4 names, the others at most 10, however many the input
        // had.
        EXPECT_LE(entry.second.size(), entry.first == "jboxattr" ? 4u : 10u) << entry.first;
    }
    // Without this, names left in memory from the first pass could hide a loss in the file.
    zov::inspector::clearRecentAttributes();
    jinspector_loadrecent(path);
    jinspector_saverecent(path);
    EXPECT_EQ(listsInFile(path), first) << "read, written and read again: the same lists";
}

} // namespace zovtest
