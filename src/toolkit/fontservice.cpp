#include "toolkit/fontservice.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/console.h"
#include "toolkit/lookandfeel.h"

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

namespace {

/* JUCE's own default look, with the service's typefaces. Every look and feel's constructor
   points JUCE's typeface lookup at the default look (a popup menu's look made headless did, and
   every font measured after it had a typeface without metrics): while this is the default, that
   lookup ends at the service too. */
class ServiceLookAndFeel : public juce::LookAndFeel_V4 {
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override { return typefaceForFont(font); }
};

} // namespace

void installFontService()
{
    /* Kept to the end: windows and looks made later may hold on to it. */
    static ServiceLookAndFeel *const look = new ServiceLookAndFeel;
    if (!dynamic_cast<ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        juce::LookAndFeel::setDefaultLookAndFeel(look);
    juce::juce_getTypefaceForFont = &typefaceForFont;
    juce::Typeface::clearTypefaceCache();
}

long fontFilesOpened() { return FontFace::filesOpened(); }

} // namespace zov::toolkit
