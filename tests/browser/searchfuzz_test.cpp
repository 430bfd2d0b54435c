/* The search fuzz targets' exercises on seeds: hostile texts and hostile collection files. */
#include <string>

#include "searchexercise.h"
#include "searchtest.h"

namespace {

using zovtest::SearchTest;

class SearchFuzz : public SearchTest {};

TEST_F(SearchFuzz, SearchTextSeeds)
{
    // Builds 600 different terms, a0 to a599, for a long search without any brackets.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "a" + std::to_string(i) + " ";
    // Among them are a quote that would end an SQL literal if left single, 300 brackets that are
    // never closed, and bytes that aren't UTF-8 followed by an open quote.
    const std::string seeds[] = {"", "foo", "kind:audio kind:video NOT kind:other", "name:(osc OR noise) NOT tag:old",
                                 "' OR 1=1 --", "before:2013-5-7 lastadded:20 factory:true", std::string(300, '(') + "a",
                                 "package:NULL NOT package:NULL package:o'brien", deep, "\xff\xfe\"kind:\xc3",
                                 "collection:\"x\"@user recent:true"};
    for (const std::string &seed : seeds)
        zovtest::exerciseSearchBytes(seed);
}

TEST_F(SearchFuzz, CollectionFileSeeds)
{
    // These range from no JSON at all to valid JSON of the wrong shape. The last seed gives its
    // length, 13, because it holds a zero byte and would otherwise end after 10.
    const std::string seeds[] = {"", "{", "[]", "{\"name\": \"\", \"contents\": []}",
                                 "{\"name\": \"x\", \"type\": \"container\", \"contents\": [{\"name\": \"y\", "
                                 "\"type\": \"query\", \"contents\": [1, 2.5, \"z\", {\"a\": 1}]}]}",
                                 "{\"name\": \"x\", \"type\": \"filelist\", \"contents\": \"a.wav\"}",
                                 "{\"name\": [\"x\"], \"contents\": []}", std::string("{\"name\": \"\0\", ", 13)};
    for (const std::string &seed : seeds)
        zovtest::exerciseCollectionBytes(folder, seed);
}

} // namespace
