/* A document written piece by piece through the JSON writer, for writers that hold their
   values in records of their own and would otherwise copy them into dictionaries first. The
   pieces follow the writer's layout, so the text is the same, byte for byte, as the writer
   gives for the dictionary those records would make: a dictionary opens with "{" on a line
   of its own at the current indentation, each member starts a line ("," ending the one
   before), and it closes with "}" on a line of its own; an array is "[ " and " ]" around its
   values, which ", " separates. Values inside are written with the writer itself. */
#ifndef ZOV_DATA_JSONSTREAM_H
#define ZOV_DATA_JSONSTREAM_H

#include <vector>

#include "data/jsonwriter.h"

namespace zov::data {

class JsonStream {
public:
    explicit JsonStream(t_jsonwriter *w) : w_(w) {}

    void open();
    void close();
    /* The key of the next member; its value follows (open, an array or writer values). */
    void member(const char *key);
    /* The entries of a dictionary as members of the open one. */
    void entries(t_dictionary *d);
    void openArray();
    /* Before every value of an array but the first. */
    void separator();
    void closeArray();

protected:
    t_jsonwriter *w_;

private:
    std::vector<long> saved_;
};

} // namespace zov::data

#endif
