/* XML trees on their hot paths, each beside a peer:
   - Read: "readbuffer" of a 1.27 MB document (20,000 items with attributes and text) and freeing
     the tree, beside libxml2's xmlReadMemory plus xmlFreeDoc, and beside expat with empty
     handlers (the parse alone: the floor under any tree);
   - Write: the document's text as "write" makes it, beside libxml2's xmlDocDumpMemory.
   Run with --benchmark_repetitions for medians. */
#include <benchmark/benchmark.h>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "benchobjects.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "objects/xmltree.h"

namespace {

// The library enters a benchmark function several times while it settles the iteration count, so
// this call has to bear repeating within one process.
void start()
{
    zovbench::startObjectSystem();
}

const std::string &documentText()
{
    // Built on the first call and kept, so every reader and writer gets the same bytes. The
    // benchmarks fetch it before their timed loops, which keeps the string building out of the
    // figures.
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
        for (int i = 0; i < 20000; ++i)
            t += "  <item id=\"" + std::to_string(i) + "\" kind=\"tone\" level=\"0.5\">Item number " +
                 std::to_string(i) + " of the list</item>\n";
        t += "</items>\n";
        return t;
    }();
    return text;
}

// The caller owns the result and releases it with object_free.
t_xmltree_document *newDocument()
{
    return static_cast<t_xmltree_document *>(object_new(gensym("nobox"), gensym("xmltree_document")));
}

void BM_ReadBuffer(benchmark::State &state)
{
    start();
    const std::string &text = documentText();
    for (auto _ : state) {
        t_xmltree_document *d = newDocument();
        // The null test comes first, so the read is never given a missing document. Any result but
        // 0 counts as a failure, and SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!d || xmltree_document_read_frombuffer(d, text.data(), static_cast<t_atom_long>(text.size())) != 0) {
            state.SkipWithError(d ? "the document did not read" : "no document was made");
            break;
        }
        // Freed inside the timed loop, to match the xmlFreeDoc in the libxml2 peer.
        object_free(d);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadBuffer)->Unit(benchmark::kMillisecond);

void BM_Libxml2Read(benchmark::State &state)
{
    const std::string &text = documentText();
    for (auto _ : state) {
        // "bench.xml" only names the document in messages and as its base address; no file is
        // opened.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Libxml2Read)->Unit(benchmark::kMillisecond);

void BM_ExpatEmptyHandlers(benchmark::State &state)
{
    const std::string &text = documentText();
    for (auto _ : state) {
        // A parser that has taken its final chunk cannot parse another document without a reset,
        // so each round makes its own and pays for it.
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
        XML_SetCharacterDataHandler(p, [](void *, const XML_Char *, int) {});
        // The last argument, 1, marks this chunk as the final one, so the whole document is parsed
        // in a single call.
        benchmark::DoNotOptimize(XML_Parse(p, text.data(), static_cast<int>(text.size()), 1));
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpatEmptyHandlers)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State &state)
{
    start();
    const std::string &text = documentText();
    t_xmltree_document *d = newDocument();
    // Read once before the loop, so only the writing is timed.
    xmltree_document_read_frombuffer(d, text.data(), static_cast<t_atom_long>(text.size()));
    std::string out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(zov::objects::xmlDocumentText(d, out));
    }
    // A coarse check on the last round's text: it catches a missing or badly cut result, while
    // differences in spacing from the source pass.
    if (out.size() < text.size() / 2)
        state.SkipWithError("the document did not write whole");
    object_free(d);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_Libxml2Write(benchmark::State &state)
{
    const std::string &text = documentText();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
    for (auto _ : state) {
        xmlChar *out = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &out, &size);
        benchmark::DoNotOptimize(out);
        // xmlDocDumpMemory allocates a new buffer on each call and leaves it to the caller, so the
        // allocation and this release are part of the peer's time.
        xmlFree(out);
    }
    xmlFreeDoc(doc);
}
BENCHMARK(BM_Libxml2Write)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
