/* Vector images. SVG text reaches the toolkit's XML parser and SVG reader only after two
   checks, since both recurse once per level and the text comes from files: at most 16 MB and
   elements nested at most 256 deep. Embedded pictures are decoded by this layer's decoders
   through the SVG reader's image hooks (installSeams), which also keep it from following
   links to files. Making a Drawable from a file and deleting one hold the message-manager
   lock, so other threads may read SVG files while the main thread paints. */

#include "graphics/jsvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "graphics/graphicsinternal.h"
#include "graphics/imagecodecs.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "object/objects.h"

// Owns the Drawable, which jsvg_destroy deletes. The pointer may be null in a valid record when
// the SVG reader produced nothing, so users test both the record and the pointer.
struct _jsvg {
    juce::Drawable *drawable = nullptr;
};

// Allocated as zeroed raw memory and freed the same way, so no constructor or destructor runs; a
// member that needs either would break it.
struct _jsvg_remap {
    DrawableRemapper *remapper = nullptr;
};

namespace {

constexpr size_t kMaxSvgBytes = 16u << 20;
constexpr int kMaxNesting = 256;

/* Whether no element of the text lies deeper than the limit. Counts start tags against end
   tags and empty elements; comments, declarations, processing instructions and CDATA sections
   are skipped. Damaged text may count deeper than the parser would see it, never shallower. */
bool nestingWithin(const char *text, size_t size, int limit)
{
    int depth = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != '<')
            continue;
        const char *rest = text + i;
        const size_t left = size - i;
        auto skipTo = [&](const char *end) {
            const char *found = static_cast<const char *>(memmem(rest, left, end, std::strlen(end)));
            // i is left on the last character of the end mark, and the loop's own step moves past
            // it. Without an end mark the scan stops, since the rest belongs to the unclosed
            // section.
            i = found ? static_cast<size_t>(found - text) + std::strlen(end) - 1 : size;
        };
        // Comments and CDATA must be tested before the general "<!" case: they may contain '>' and
        // tags, and ending at the first '>' would count their contents as elements.
        if (left >= 4 && std::memcmp(rest, "<!--", 4) == 0)
            skipTo("-->");
        else if (left >= 9 && std::memcmp(rest, "<![CDATA[", 9) == 0)
            skipTo("]]>");
        else if (left >= 2 && (rest[1] == '?' || rest[1] == '!'))
            skipTo(">");
        else if (left >= 2 && rest[1] == '/')
            --depth;
        else {
            // The first '>' ends the tag even inside a quoted attribute, which can make an empty
            // element count as an open one. With limit 2, <a><b><c/></b></a> passes, as c adds no
            // level, while <a><b><c> reaches 3 and fails.
            const char *close = static_cast<const char *>(std::memchr(rest, '>', left));
            const bool empty = close && close > rest && close[-1] == '/';
            if (!empty && ++depth > limit)
                return false;
            if (close)
                i = static_cast<size_t>(close - text);
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseDocument(const char *text, size_t size)
{
    // The size is tested first, so the scan for nesting never runs over more than 16 MB.
    if (size > kMaxSvgBytes || !nestingWithin(text, size, kMaxNesting))
        return nullptr;
    juce::XmlDocument document(juce::String(juce::CharPointer_UTF8(text), size));
    document.setEmptyTextElementsIgnored(true);
    return document.getDocumentElement();
}

// A document that the reader cannot turn into a drawing still gives a record, with a null
// Drawable: its size is 0 by 0 and rendering it does nothing. Null is returned only when the
// record cannot be allocated.
t_jsvg *fromDocument(const juce::XmlElement &element)
{
    t_jsvg *svg = new (std::nothrow) t_jsvg;
    if (svg)
        svg->drawable = juce::Drawable::createFromSVG(element).release();
    return svg;
}

// No lock is taken on this route, unlike in jsvg_create_from_file.
t_jsvg *fromText(const char *text, size_t size)
{
    std::unique_ptr<juce::XmlElement> element = parseDocument(text, size);
    return element ? fromDocument(*element) : nullptr;
}

bool readFile(const char *real, std::string &bytes)
{
    std::ifstream in(real, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // The size is checked before the buffer is allocated. An empty file passes here and is left
    // for the parser to refuse.
    if (size < 0 || static_cast<size_t>(size) > kMaxSvgBytes)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), size));
}

/* The cache: filled and read on the main thread; its records are never freed. */
std::unordered_map<t_symbol *, t_jsvg *> &cache()
{
    // The table is allocated and never deleted, so no static destructor touches it at exit.
    // Symbols serve as keys by address, which is enough because equal names share one symbol.
    static auto *table = new std::unordered_map<t_symbol *, t_jsvg *>;
    return *table;
}

juce::Image decodeEmbedded(const void *data, size_t size)
{
    return zov::graphics::decodeImage(data, size);
}

bool embeddedSizeAllowed(int width, int height)
{
    return zov::graphics::imageSizeAllowed(width, height);
}

} // namespace

namespace zov::graphics {

void installSvgSuffix()
{
    // The cache looks files up by the type 'svg ', which the suffix gives.
    if (fileformat_suffixtotype(".svg") == 0)
        fileformat_add(gensym(".svg"), gensym("svg "), 0, gensym("SVG Image"), gensym("image"));
}

// The hooks belong to the Drawable class and not to one image, so they must be set before the
// first SVG with an embedded picture is read.
void installSvgImageHooks()
{
    juce::Drawable::SVGImageHooks hooks;
    hooks.decode = &decodeEmbedded;
    hooks.sizeAllowed = &embeddedSizeAllowed;
    juce::Drawable::setSVGImageHooks(hooks);
}

} // namespace zov::graphics

extern "C" {

t_jsvg *jsvg_create_from_file(const char *filename, short path)
{
    if (!filename)
        return nullptr;
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, filename, sizeof name);
    short readPath = path;
    char copy[MAX_PATH_CHARS] = "";
    if (path > 0) {
        short tempPath = 0;
        if (path_copytotempfile(path, name, &tempPath, copy) != 0) {
            error("jsvg_create_from_file: unable to write temp file");
            return nullptr;
        }
        readPath = tempPath;
    }
    char real[MAX_PATH_CHARS];
    // A folder must be refused here, because it can open as a stream and report a meaningless
    // size. Past this point failures return null without a console message.
    if (path_toabsolutesystempath(readPath, path > 0 ? copy : name, real) != 0 || !juce::File(real).existsAsFile()) {
        error("jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    std::string bytes;
    if (!readFile(real, bytes))
        return nullptr;
    std::unique_ptr<juce::XmlElement> element = parseDocument(bytes.data(), bytes.size());
    if (!element)
        return nullptr;
    // Reading and parsing are done by now, so the lock covers only the building of the Drawable.
    // The main thread must not be waiting for the calling thread here, or neither would go on.
    const juce::MessageManagerLock lock;
    return fromDocument(*element);
}

t_jsvg *jsvg_create_from_xmlstring(const char *svgXML)
{
    return svgXML ? fromText(svgXML, std::strlen(svgXML)) : nullptr;
}

t_jsvg *jsvg_create_from_resource(const void *bundle, const char *resname)
{
    t_atom type;
    atom_setsym(&type, gensym("svg"));
    void *data = nullptr;
    unsigned long size = 0;
    // The call reports success only through data, which is why it starts as null. It tries the
    // name with the svg suffix first and then the bare name.
    jgraphics_get_resource_data(bundle, resname, 1, &type, &data, &size);
    if (!data)
        return nullptr;
    t_jsvg *svg = fromText(static_cast<const char *>(data), size);
    sysmem_freeptr(data);
    return svg;
}

// *psvg is written only on success, so callers set it to null first. The record stays in the cache
// and is shared, so it must not be passed to jsvg_destroy.
void jsvg_load_cached(t_symbol *name, t_jsvg **psvg)
{
    if (!name || !psvg)
        return;
    auto found = cache().find(name);
    if (found != cache().end()) {
        *psvg = found->second;
        return;
    }
    char file[MAX_PATH_CHARS];
    strncpy_zero(file, name->s_name, sizeof file);
    short path = 0;
    uint32_t outType = 0;
    const uint32_t svgType = 0x73766720; /* 'svg ' */
    if (locatefile_extended(file, &path, &outType, &svgType, 1) != 0)
        return;
    t_jsvg *svg = jsvg_create_from_file(file, path);
    // A failed load is not remembered, so the next call searches again and finds a file added in
    // the meantime.
    if (!svg)
        return;
    cache()[name] = svg;
    *psvg = svg;
}

void jsvg_get_size(t_jsvg *svg, double *width, double *height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (!svg || !svg->drawable)
        return;
    const juce::Rectangle<int> bounds = svg->drawable->getBounds();
    // The right and bottom edges are given rather than the width and height, so space before the
    // drawing counts: bounds that start at x 10 and are 90 wide give 100.
    if (width)
        *width = bounds.getRight();
    if (height)
        *height = bounds.getBottom();
}

void jsvg_render(t_jsvg *svg, t_jgraphics *g)
{
    juce::Graphics *graphics = g ? zov::graphics::graphicsOf(g) : nullptr;
    if (!svg || !svg->drawable || !graphics)
        return;
    svg->drawable->draw(*graphics, 1.0f, zov::graphics::userToGraphics(g));
}

void jgraphics_draw_jsvg(t_jgraphics *g, t_jsvg *svg, t_rect *r, int, double opacity)
{
    juce::Graphics *graphics = g ? zov::graphics::graphicsOf(g) : nullptr;
    if (!svg || !svg->drawable || !graphics || !r)
        return;
    const juce::Rectangle<float> area(static_cast<float>(r->x), static_cast<float>(r->y),
                                      static_cast<float>(r->width), static_cast<float>(r->height));
    if (!zov::graphics::drawable(area))
        return;
    // The drawing keeps its proportions and is centred: one of 100 by 50 in an area of 200 by 200
    // is doubled to 200 by 100, with 50 left above and below. The fit is applied first and the
    // context's own transform after it; swapped, the area would be in the wrong coordinates.
    const juce::AffineTransform fit =
        juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(svg->drawable->getDrawableBounds(), area);
    svg->drawable->draw(*graphics, static_cast<float>(opacity), fit.followedBy(zov::graphics::userToGraphics(g)));
}

void jsvg_destroy(t_jsvg *svg)
{
    if (!svg)
        return;
    {
        // The lock is held only while the Drawable is deleted; the record itself is plain memory.
        const juce::MessageManagerLock lock;
        delete svg->drawable;
    }
    delete svg;
}

t_jsvg_remap *jsvg_remap_create(t_jsvg *svg)
{
    // The memory is zeroed and freed with sysmem_freeptr, while the remapper comes from new, so
    // jsvg_remap_destroy must delete the two separately.
    auto *remap = reinterpret_cast<t_jsvg_remap *>(sysmem_newptrclear(sizeof(t_jsvg_remap)));
    if (remap)
        remap->remapper = new DrawableRemapper(svg ? svg->drawable : nullptr);
    return remap;
}

void jsvg_remap_addcolor(t_jsvg_remap *remap, const t_jrgba *from, const t_jrgba *to)
{
    if (remap && from && to)
        remap->remapper->setMapColor(juce_color_from_jrgba(from), juce_color_from_jrgba(to));
}

void jsvg_remap_destroy(t_jsvg_remap *remap)
{
    if (!remap)
        return;
    // The remapper goes first, since its pointer is lost once the record is freed.
    delete remap->remapper;
    sysmem_freeptr(remap);
}

} // extern "C"

// With out given, the new record owns the copy and the returned pointer only borrows it, so the
// caller destroys the record alone. Without out, the caller owns the returned Drawable.
juce::Drawable *jsvg_remap_perform(t_jsvg_remap *remap, t_jsvg **out)
{
    juce::Drawable *copy = remap ? remap->remapper->copyAndRemap() : nullptr;
    if (out) {
        t_jsvg *svg = new (std::nothrow) t_jsvg;
        if (svg)
            svg->drawable = copy;
        else
            delete copy;
        *out = svg;
        // The copy was deleted just above in this case, so returning it would hand out a dangling
        // pointer.
        if (!svg)
            return nullptr;
    }
    return copy;
}

// Both pointers are borrowed from the cached record, so the caller must not delete them, and a
// change to the Drawable shows for each user of that name.
juce::Drawable *jsvg_load_drawable(t_symbol *name, juce::Drawable **out)
{
    t_jsvg *svg = nullptr;
    jsvg_load_cached(name, &svg);
    if (!svg || !svg->drawable)
        return nullptr;
    if (out)
        *out = svg->drawable;
    return svg->drawable;
}
