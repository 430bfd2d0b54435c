/*
 * Derives a snippet's describing entries from a set of boxes and writes them into an info
 * dictionary. jpatcher_getsnippetinfo drives the work: it settles which boxes and view to use,
 * walks the boxes once to gather class names and kinds, then writes the entries and renders the
 * picture. The same code-generation type serves both the "type" entry and the end of the tags. The
 * one thing kept between calls is the encoded default picture.
 */
#include "docs/snippets/snippetinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/quickmap.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "view/viewexport.h"
#include "zov/attributeapi.h"
#include "zov/dictionary.h"
#include "zov/jbox.h"
#include "zov/patcher.h"

namespace zov::docs {

namespace {

/* The kinds in the order the tags list them. */
enum Kind { Midi, Javascript, Java, Audio, Video, Opengl, Z4u, Ulk, KindCount };
// Indexed by Kind, so the two lists must keep the same order.
const char *const kKindNames[KindCount] = {"midi", "javascript", "java", "audio", "video", "opengl", "z4u", "ulk"};

bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Tells whether the attribute exists and its first value is something other than an empty atom, a
// null object or a null symbol. A number counts as set even when it is 0.
bool hasNonNullAttribute(t_object *o, t_symbol *name)
{
    if (!object_attr_get(o, name))
        return false;
    long argc = 0;
    t_atom *argv = nullptr;
    bool set = false;
    if (object_attr_getvalueof(o, name, &argc, &argv) == ZOV_ERR_NONE && argc > 0 && argv) {
        const t_atom &a = argv[0];
        set = !(a.a_type == ATOM_NONE || (a.a_type == ATOM_OBJECT && !a.a_w.w_obj) || (a.a_type == ATOM_SYMBOL && !a.a_w.w_sym));
    }
    if (argv)
        sysmem_freeptr(argv);
    return set;
}

// Adds to found and never clears it, so one array collects the kinds of many boxes. An object can
// have several kinds: "vor.gl.x~" is marked both opengl and audio.
void findKinds(t_object *o, const char *c, bool (&found)[KindCount])
{
    if (my_object_getmethod(o, gensym("inportdeleted")) || my_object_getmethod(o, gensym("outportdeleted")) ||
        std::strstr(c, "midi"))
        found[Midi] = true;
    // The longer prefix is tested first, because "vor.gl." names also begin with "vor." and would
    // otherwise be marked as video.
    if (startsWith(c, "vor.gl."))
        found[Opengl] = true;
    else if (startsWith(c, "vor."))
        found[Video] = true;
    if (startsWith(c, "uvra."))
        found[Z4u] = true;
    if (startsWith(c, "js"))
        found[Javascript] = true;
    if (startsWith(c, "zvj"))
        found[Java] = true;
    if (std::strchr(c, '~'))
        found[Audio] = true;
    if (hasNonNullAttribute(o, gensym("ulk")))
        found[Ulk] = true;
}

bool hasText(t_symbol *s) { return s && s->s_name && *s->s_name; }

// Names the snippet after the top patcher's file, or its name when it has no file: "Untitled
// Snippet (from a.zovpat)". The text begins with the prefix that freeSnippetName recognises, so a
// repeat becomes "Untitled Snippet 1 (from a.zovpat)".
std::string defaultName(t_object *patcher)
{
    t_object *top = jpatcher_get_toppatcher(patcher);
    if (!top)
        top = patcher;
    t_symbol *filename = jpatcher_get_filename(top);
    t_symbol *name = jpatcher_get_name(top);
    const char *shown = hasText(filename) ? filename->s_name : hasText(name) ? name->s_name : "untitled patcher";
    return std::string("Untitled Snippet (from ") + shown + ")";
}

/* "ulkaudio", "ulkvorlen", "ulkpatcher", or empty for the box namespace. */
std::string codeGenerationType(t_object *patcher)
{
    t_symbol *space = object_attr_getsym(patcher, gensym("classnamespace"));
    const std::string text = hasText(space) ? space->s_name : "box";
    if (text == "box")
        return {};
    if (text == "dsp.ulk")
        return "ulkaudio";
    if (text == "vor.ulk")
        return "ulkvorlen";
    return "ulkpatcher";
}

std::string join(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Empty when there is no view, no box or no surface, or when encoding gives nothing; the caller
// then uses the default picture. The encoded text is copied by its size before its buffer is
// freed.
std::string pictureOf(t_object *view, long count, t_atom *boxes)
{
    if (!view || count <= 0)
        return {};
    t_jsurface *surface = patcherview_getexportimagesurface_ex(view, 72, count, boxes, 0, 1, nullptr);
    if (!surface)
        return {};
    char *base64 = nullptr;
    long size = 0;
    jgraphics_write_image_surface_to_base64(surface, 0, &base64, &size);
    std::string text = base64 && size > 0 ? std::string(base64, static_cast<std::size_t>(size)) : std::string();
    if (base64)
        sysmem_freeptr(base64);
    jgraphics_surface_destroy(surface);
    return text;
}

} // namespace

const std::string &defaultSnippetImage()
{
    // The picture is made on the first call and reused from then on. If that first attempt fails,
    // the empty text is what later calls get too.
    static const std::string image = [] {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 256, 256);
        char *base64 = nullptr;
        long size = 0;
        if (surface)
            jgraphics_write_image_surface_to_base64(surface, 0, &base64, &size);
        std::string text = base64 && size > 0 ? std::string(base64, static_cast<std::size_t>(size)) : std::string();
        if (base64)
            sysmem_freeptr(base64);
        if (surface)
            jgraphics_surface_destroy(surface);
        return text;
    }();
    return image;
}

} // namespace zov::docs

long jpatcher_getsnippetinfo(t_object *patcher, t_object *view, t_dictionary *info, long count, t_atom *boxes)
{
    if (!patcher || !info)
        return 0;
    // Holds the array fetched here and stays null when the caller's boxes are used, so the
    // caller's array is never freed.
    t_atom *owned = nullptr;
    if (count <= 0 || !boxes) {
        count = 0;
        jpatcher_getboxes(reinterpret_cast<t_jpatcher *>(patcher), &count, &owned);
        boxes = owned;
    }
    if (!view)
        view = jpatcher_get_firstview(patcher);
    if (!dictionary_hasentry(info, gensym("name")))
        dictionary_appendstring(info, gensym("name"), zov::docs::defaultName(patcher).c_str());
    const std::string type = zov::docs::codeGenerationType(patcher);
    // The old type is deleted even when there is no new one; otherwise an info used again would
    // keep a type that no longer applies.
    dictionary_deleteentry(info, gensym("type"));
    if (!type.empty())
        dictionary_appendstring(info, gensym("type"), type.c_str());

    bool found[zov::docs::KindCount] = {};
    std::vector<std::string> classes;
    for (long i = 0; i < count && boxes; ++i) {
        t_object *box = static_cast<t_object *>(atom_getobj(&boxes[i]));
        t_object *o = box ? jbox_get_object(box) : nullptr;
        t_symbol *c = o ? object_classname(o) : nullptr;
        if (!zov::docs::hasText(c))
            continue;
        zov::docs::findKinds(o, c->s_name, found);
        // Each class is listed once, in the order in which it is first met.
        if (std::find(classes.begin(), classes.end(), c->s_name) == classes.end())
            classes.emplace_back(c->s_name);
    }
    dictionary_deleteentry(info, gensym("objects"));
    dictionary_appendstring(info, gensym("objects"), zov::docs::join(classes).c_str());

    // Tags follow the order of Kind, not of the boxes, with the type last. Boxes that yield opengl
    // and then audio in a "dsp.ulk" patcher give "audio, opengl, ulkaudio".
    if (!dictionary_hasentry(info, gensym("tags"))) {
        std::vector<std::string> tags;
        for (int k = 0; k < zov::docs::KindCount; ++k)
            if (found[k])
                tags.emplace_back(zov::docs::kKindNames[k]);
        if (!type.empty())
            tags.push_back(type);
        dictionary_appendstring(info, gensym("tags"), zov::docs::join(tags).c_str());
    }
    if (!dictionary_hasentry(info, gensym("description"))) {
        // The span starts at zero, so an empty patcher reads "0 x 0, containing 0 objects". The
        // casts drop fractions: 200.7 by 90.2 with three boxes gives "200 x 90, containing 3
        // objects".
        t_rect span{};
        if (count > 0)
            jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, count, boxes, &span);
        char text[256];
        std::snprintf(text, sizeof text, "%d x %d, containing %ld %s", static_cast<int>(span.width),
                      static_cast<int>(span.height), count, count == 1 ? "object" : "objects");
        dictionary_appendstring(info, gensym("description"), text);
    }
    std::string picture = zov::docs::pictureOf(view, count, boxes);
    dictionary_deleteentry(info, gensym("image"));
    dictionary_appendstring(info, gensym("image"),
                            picture.empty() ? zov::docs::defaultSnippetImage().c_str() : picture.c_str());
    // boxes may point at this array, so it is released after the picture, its last use.
    if (owned)
        sysmem_freeptr(owned);
    return 0;
}
