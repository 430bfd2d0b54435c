#include "toolkit/fontservice.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "kernel/console.h"

namespace juce {
/* JUCE's typeface lookup, a plain global of juce_graphics (juce_Font.cpp). */
using GetTypefaceForFont = Typeface::Ptr (*)(const Font &);
extern GetTypefaceForFont juce_getTypefaceForFont;
} // namespace juce

namespace zov::toolkit {

namespace {

using Key = std::tuple<std::string, bool, bool>;

/* Guards the typeface table and the families already reported as faceless. */
std::mutex g_serviceLock;
std::map<Key, Typeface::Ptr> g_typefaces;
std::set<std::string> g_reported;

juce::String styleOf(bool bold, bool italic)
{
    return bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
}

/* The first face of the request that opens and has usable metrics. */
std::shared_ptr<FontFace> firstUsableFace(const FontRequest &request)
{
    for (const FaceChoice &choice : matchingFaces(request))
        if (auto face = FontFace::open(choice))
            return face;
    return nullptr;
}

Typeface::Ptr makeTypeface(const std::string &family, bool bold, bool italic)
{
    FontRequest request{fontconfigFamily(family), bold, italic};
    std::shared_ptr<FontFace> face = firstUsableFace(request);
    if (!face)
        face = firstUsableFace(FontRequest{"sans-serif", bold, italic});
    if (!face) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> hold(g_serviceLock);
            first = g_reported.insert(request.family).second;
        }
        if (first)
            post("font \"%s\": no font file could be found, its text has no width", request.family.c_str());
    }
    return new Typeface(juce::String::fromUTF8(request.family.c_str()), styleOf(bold, italic), request,
                        std::move(face));
}

} // namespace

Typeface::Ptr typefaceFor(const std::string &family, bool bold, bool italic)
{
    const Key key{family, bold, italic};
    {
        const std::lock_guard<std::mutex> hold(g_serviceLock);
        if (auto found = g_typefaces.find(key); found != g_typefaces.end())
            return found->second;
    }
    Typeface::Ptr made = makeTypeface(family, bold, italic);
    const std::lock_guard<std::mutex> hold(g_serviceLock);
    /* Another thread may have made it meanwhile: the first one stays. */
    return g_typefaces.emplace(key, made).first->second;
}

juce::Typeface::Ptr typefaceForFont(const juce::Font &font)
{
    return typefaceFor(font.getTypefaceName().toStdString(), font.isBold(), font.isItalic()).get();
}

void installFontService()
{
    juce::juce_getTypefaceForFont = &typefaceForFont;
    juce::Typeface::clearTypefaceCache();
}

long fontFilesOpened() { return FontFace::filesOpened(); }

} // namespace zov::toolkit
