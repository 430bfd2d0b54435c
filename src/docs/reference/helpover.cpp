/* The popover attaches to the operator's box, its patcher and its button, and goes with the
   first of them. Its destruction is never run inside the event that asks for it (a click in
   its own markup box, the holder hiding itself): a queue element owned by the popover runs
   it afterwards, and goes with the popover if something else frees it first. */
#include "docs/markup/systemfont.h"
#include "docs/reference/helpover.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "box/boxaccessors.h"
#include "box/boxzorder.h"
#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "data/dictionary.h"
#include "docs/reference/symbolkit.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "objects/xmltree.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/dictionaryattributes.h"
#include "zov/documentation.h"
#include "zov/graphics.h"
#include "zov/jgraphics.h"
#include "zov/mainqueue.h"
#include "zov/patcherload.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace {

// The patcher, the bubble and the markup box share this width. The 184 that helpoverHeight wraps
// at is 200 less the markup box's border of 8 on both sides, so the three numbers must change
// together.
constexpr double kWidth = 200;

// `ob` must stay first, since the struct is handed out as a t_object and cast back. `view`,
// `markup` and `button` are dropped together with `patcher`. `description` is the caller's
// pointer, not a copy, and is read while helpover_new builds the patcher.
struct Helpover {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *box;
    t_object *owner;
    t_symbol *opname;
    t_symbol *helpname;
    t_symbol *classnamespace;
    t_symbol *domain;
    t_object *markup;
    t_object *button;
    const char *description;
    t_qelem *destroy;
};

// Both are set by helpover_initclass, which has to run before helpover_new can allocate from
// g_popover.
t_class *g_popover = nullptr;
t_class *g_bubble = nullptr;

// Must agree with the font name and size 11 that makePatcher gives the markup box, or
// helpoverHeight measures other lines than the box shows.
juce::Font popoverFont() { return juce::Font(zov::docs::systemFontFamily(), 11.0f, juce::Font::plain); }

/* The description's text nodes, joined as the XML tree joins them; the description itself
   when it is not well-formed once wrapped. */
std::string strippedTags(const char *description)
{
    xmltree_init();
    // The wrapper supplies the single root element an XML document needs, so plain words with a
    // few tags among them still parse.
    std::string wrapped = std::string("<desc>") + description + "</desc>";
    t_xmltree_document *doc = xmltree_document_new();
    if (!doc)
        return description;
    const bool read = xmltree_document_read_frombuffer(doc, wrapped.c_str(), static_cast<t_atom_long>(wrapped.size())) == 0;
    /* A parse that failed part way holds the text before the fault only. */
    t_linklist *nodes = read ? xmltree_document_getelementsbytagname(doc, sym("text")) : nullptr;
    std::string out = description;
    if (nodes) {
        std::string buffer(std::strlen(description) + 1, '\0');
        // The state is told one byte less than the buffer holds, which leaves room for the
        // terminating zero that the assignment below reads up to.
        t_xml_textslurp_state state{buffer.data(), static_cast<t_atom_long>(std::strlen(description)), 0};
        const t_atom_long n = linklist_getsize(nodes);
        for (t_atom_long i = 0; i < n; ++i)
            xml_textslurp(static_cast<t_xmltree_node *>(linklist_getindex(nodes, i)), &state);
        out.assign(buffer.c_str());
        // Marks the list as holding references, so that freeing it leaves the nodes to the
        // document, which is freed after it.
        linklist_flags(nodes, OBJ_FLAG_REF);
        object_free(nodes);
    }
    object_free(doc);
    return out;
}

std::string entities(const char *text)
{
    long length = static_cast<long>(std::strlen(text));
    char *converted = xmltree_convert_entities(text, &length);
    if (!converted)
        return text;
    // The result is taken by the length the conversion leaves in `length`, which can differ from
    // the input's. When the conversion gives nothing, the text is returned unchanged.
    std::string out(converted, static_cast<size_t>(length));
    sysmem_freeptr(converted);
    return out;
}

void scheduleDestruction(Helpover *x)
{
    if (x->destroy)
        qelem_set(x->destroy);
}

void sendLater(t_object *app, t_symbol *s, short argc, t_atom *argv) { object_method_typed(app, s, argc, argv, nullptr); }

// Both ways of asking for the documentation, the link and the button, end here. The domains "vor"
// and "dsp" have their own documents; any other, "common" included, gets the common one.
void openDocument(Helpover *x)
{
    const char *document = x->domain == sym("vor")   ? "ulk_vorlen_operators.zovvig.xml"
                           : x->domain == sym("dsp") ? "ulk~_operators.zovvig.xml"
                                                     : "ulk_common_operators.zovvig.xml";
    // This only queues the freeing, so x stays valid for the rest of the function. Standing before
    // the lookup of the application object, it also closes the popover when there is none.
    scheduleDestruction(x);
    auto *app = static_cast<t_object *>(sym("zov")->s_thing);
    if (!app)
        return;
    t_atom a[3];
    atom_setsym(a, sym(document));
    short count = 1;
    // With a helpname the message carries three atoms, the middle one empty: document, empty
    // symbol, helpname. Without one it carries the document alone.
    if (!isEmpty(x->helpname)) {
        atom_setsym(a + 1, sym(""));
        atom_setsym(a + 2, x->helpname);
        count = 3;
    }
    defer_low(app, zov::asMethod(&sendLater), sym("showdoc"), count, a);
}

t_object *make(Helpover *x, const char *text)
{
    // The text goes in as an argument and not as the format, so a percent sign in a font name or a
    // translated hint is taken literally.
    t_object *box = newobject_sprintf(x->patcher, "%s", text);
    return box ? jbox_get_object(box) : nullptr;
}

// The cast holds only for objects whose struct begins with a t_jbox, as t_markup does. Null is let
// through because make can fail.
void toFront(t_object *box)
{
    if (box)
        jbox_bringtofront(reinterpret_cast<t_jbox *>(box));
}

// Builds the popover's content without showing it; helpover_vis makes the view. If the patcher
// cannot be made, x->patcher stays null and helpover_vis does nothing.
void makePatcher(Helpover *x)
{
    // Its texts are links to click, not boxes to select.
    x->patcher = browserui::newUnscrolledPatcher(dictionary_sprintf(
        "@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. @presentation 0 @boxfadetime 0 @noedit 1 @toolbarid \"\""));
    if (!x->patcher)
        return;
    // The layout below hangs on this height. With H = 84 the bubble box spans 0 to 84 and the
    // markup box 16 to 84, which keeps the text clear of the strip above the bubble's body.
    const double H = helpoverHeight(x->description);
    double rect[4] = {0, 0, kWidth, H};
    object_attr_setdouble_array(x->patcher, sym("rect"), 4, rect);
    cpost("helpover height %.2f\n", H);
    char text[2048];
    std::snprintf(text, sizeof text, "@zovclass helpoverui @patching_rect %.2f %.2f %.2f %.2f", 0.0, 0.0, kWidth, H);
    make(x, text);
    std::snprintf(text, sizeof text,
                  "@zovclass markup @patching_rect %.2f %.2f %.2f %.2f @border 8 @fontname %s @fontsize 11", 0.0,
                  16.0, kWidth, H - 16, zov::docs::systemFontInBoxText().c_str());
    x->markup = make(x, text);
    toFront(x->markup);
    if (x->markup) {
        const std::string markup = helpoverMarkup(x->opname, x->description);
        object_method(x->markup, sym("prepend2"), const_cast<char *>(markup.c_str()));
        // Clicks on the markup's link come back to the popover as the message named on the next
        // line, which helpover_linkaction answers.
        object_attr_setobj(x->markup, sym("listener"), &x->ob);
        object_attr_setsym(x->markup, sym("listenermessage"), sym("linkaction"));
        t_atom white[4], link[4];
        const double w[4] = {1, 1, 1, 1}, l[4] = {.43, .82, 1, 1};
        for (int i = 0; i < 4; ++i) {
            atom_setfloat(white + i, w[i]);
            atom_setfloat(link + i, l[i]);
        }
        object_attr_setvalueof(x->markup, sym("textcolor"), 4, white);
        object_attr_setvalueof(x->markup, sym("linkcolor"), 4, link);
        object_attr_setlong(x->markup, sym("linkunderline"), 0);
        object_attr_setlong(x->markup, sym("linkbold"), 1);
    }
    std::snprintf(text, sizeof text,
                  "@zovclass %s @patching_rect %.2f %.2f %.2f %.2f @hint \"%s\" @activebgcolor .62 .66 .74 1.",
                  browserui::browserBoxClass("uvra.button"), kWidth - 18, 20.0, 13.0, 13.0,
                  gensym_tr("Open Ulk Documentation")->s_name);
    x->button = make(x, text);
    std::snprintf(text, sizeof text,
                  "@zovclass %s @patching_rect %.2f %.2f %.2f %.2f @fontname \"Times New Roman bold italic\" "
                  "@fontsize 10 @textcolor 1. 1. 1. 1. @text i",
                  browserui::browserBoxClass("comment"), kWidth - 17, 18.0, 13.0, 13.0);
    t_object *comment = make(x, text);
    // The order matters: the button goes above the markup box, then the letter "i" above the
    // button it labels.
    toFront(x->button);
    toFront(comment);
    // Attached after the boxes are built, so that changes made while setting them up do not reach
    // helpover_notify, which takes a "modified" from the button as a request for the document.
    if (x->button)
        object_attach_byptr_register(x, x->button, sym("box"));
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

void destroyNow(Helpover *x) { object_free(x); }

// The view is made on the first call and kept, so later calls just show it again. Without a
// display, or when the view cannot be made, x->view stays null and another call can try anew.
void helpover_vis(Helpover *x)
{
    if (!x->patcher || !x->owner || !x->box)
        return;
    if (!x->view) {
        if (!juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return;
        t_dictionary *d = dictionary_sprintf("@autodismiss 1 @followownerview 1 @borderthickness 0. "
                                             "@bordercornersize 2. @candragbackground 0");
        if (!d)
            return;
        t_rect r{};
        jbox_get_rect_for_view(x->box, x->owner, &r);
        double patcherRect[4] = {0, 0, kWidth, 0};
        // Reads back the size makePatcher set; only the position is replaced before the rect is
        // written again.
        object_attr_getdouble_array(x->patcher, sym("rect"), 4, patcherRect);
        long sx = 0, sy = 0;
        // Centres the popover under the box with a gap of 4. For a box at 300, 100 sized 60 by 22,
        // the canvas point is 300 + 30 - 100 = 230 across and 100 + 22 + 4 = 126 down, which is
        // then turned into screen coordinates.
        patcherview_canvas_to_screen(x->owner, r.x + r.width / 2 - patcherRect[2] / 2, r.y + r.height + 4, &sx, &sy);
        patcherRect[0] = static_cast<double>(sx);
        patcherRect[1] = static_cast<double>(sy);
        object_attr_setdouble_array(x->patcher, sym("rect"), 4, patcherRect);
        x->view = browserui::newPopupHolderView(x->patcher, d, x->owner, &x->ob);
        if (!x->view)
            return;
    }
    patcherview_set_visible(x->view, 1);
}

long helpover_isvisible(Helpover *x) { return x->view && patcherview_get_visible(x->view) ? 1 : 0; }

void helpover_invis(Helpover *x, t_object *) { scheduleDestruction(x); }

// The link's target is ignored: helpoverMarkup strips the description's own tags and writes just
// one link.
void helpover_linkaction(Helpover *x, long, t_atom *) { openDocument(x); }

// Handles the end of the box, the end of the patcher and a press of the button. After either
// object_free here x is gone, so nothing below may touch it.
t_zov_err helpover_notify(Helpover *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    auto *from = static_cast<t_object *>(sender);
    if (from == x->box && msg == sym("free")) {
        // Cleared first, so that helpover_free does not detach from a box that is already being
        // freed.
        x->box = nullptr;
        object_free(x);
    } else if (from == x->patcher && from && msg == sym("free")) {
        // The patcher is going on its own, so its boxes and view go too. Clearing the pointers
        // keeps helpover_free from freeing the patcher a second time or detaching from a button
        // that no longer exists.
        object_detach_byptr(x, x->patcher);
        if (x->button)
            object_detach_byptr(x, x->button);
        x->patcher = nullptr;
        x->button = nullptr;
        x->view = nullptr;
        x->markup = nullptr;
        object_free(x);
    } else if (from == x->button && from && msg == sym("modified")) {
        openDocument(x);
    }
    return ZOV_ERR_NONE;
}

// Asks the operator for its help name. The result is an empty symbol, not null, when there is no
// operator, no such method or no name, and openDocument tests for that.
void noteHelpname(Helpover *x, t_object *op)
{
    x->helpname = sym("");
    if (!op || !zgetfn(op, sym("helpname")))
        return;
    char buffer[256] = {};
    object_method(op, sym("helpname"), buffer);
    buffer[sizeof buffer - 1] = '\0';
    if (buffer[0])
        x->helpname = sym(buffer);
}

// Returns one of two kinds of object: the loaded patcher when a help file exists for the operator,
// otherwise a popover. A file that is found but does not load falls through to the popover.
void *helpover_new(t_object *owner, t_symbol *classnamespace, t_object *box, t_symbol *opname,
                   const char *description)
{
    if (!box || !opname)
        return nullptr;
    t_object *op = jbox_get_object(box);
    // Stays "common" unless the reference page's class info names a module that is not empty.
    t_symbol *domain = sym("common");
    if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(classnamespace, opname))
        if (t_symbol *module = ulk_class_info_get_domain(info); !isEmpty(module))
            domain = module;
    char file[2048];
    // The name is made of namespace and operator, with operator signs spelled out: "dsp" and "+"
    // give "dsp-plus.zovhelp".
    std::snprintf(file, sizeof file, "%s-%s.zovhelp", classnamespace ? classnamespace->s_name : "",
                  map_objectname_to_filename(opname)->s_name);
    short path = 0;
    uint32_t kind = 0;
    if (locatefile_extended(file, &path, &kind, nullptr, 0) == 0)
        if (void *patcher = nameload(file, 10, crosshatch, 1))
            return patcher;
    auto *x = static_cast<Helpover *>(object_alloc(g_popover));
    if (!x)
        return nullptr;
    noteHelpname(x, op);
    x->owner = owner;
    x->box = box;
    x->opname = opname;
    x->classnamespace = classnamespace ? classnamespace : sym("");
    x->domain = domain;
    x->description = description ? description : "";
    x->destroy = qelem_new(x, zov::asMethod(&destroyNow));
    object_attach_byptr_register(x, box, sym("box"));
    // Comes after the fields are filled, since makePatcher reads the operator's name and the
    // description from x.
    makePatcher(x);
    return x;
}

// Detaches before freeing, so that the patcher's own end does not come back through
// helpover_notify and free x again. The null checks let it run on a popover that is only partly
// built or whose box or patcher went first.
void helpover_free(Helpover *x)
{
    if (x->box)
        object_detach_byptr(x, x->box);
    if (x->button)
        object_detach_byptr(x, x->button);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        t_object *patcher = x->patcher;
        // Cleared before the free, so that a call arriving while the patcher goes down finds no
        // patcher.
        x->patcher = nullptr;
        object_free(patcher);
    }
    // Last: the holder view, freed with the patcher, asks for the destruction as it hides.
    if (x->destroy)
        qelem_free(x->destroy);
}

void bubblePaint(t_jbox *b, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    const double w = r.width, h = r.height;
    // The body begins 16 below the top, the same offset makePatcher gives the markup box. The
    // point at w / 2, 0 is the middle of the top edge, which helpover_vis places under the middle
    // of the operator's box.
    jgraphics_bubble(g, 0, 16, w, h - 16, 7, w / 2, 0, 0, 0.5, 16);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, h);
    for (auto [offset, grey] : {std::pair{0.0, 0.42}, std::pair{0.5, 0.36}, std::pair{0.65, 0.26}, std::pair{1.0, 0.16}})
        jgraphics_pattern_add_color_stop_rgba(p, offset, grey, grey, grey, 1);
    jgraphics_set_source(g, p);
    // Fills but keeps the path, which the stroke below needs to draw the edge along the same
    // outline.
    jgraphics_fill_preserve(g);
    jgraphics_pattern_destroy(p);
    t_jrgba edge{0.25, 0.25, 0.25, 1};
    jgraphics_set_source_jrgba(g, &edge);
    jgraphics_stroke(g);
}

void *bubbleNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    t_jbox *x = toolkitboxes::newWidgetBox(g_bubble, argc, argv, &d, 558);
    if (!x)
        return nullptr;
    // The attributes are applied before the box is declared ready, so that it starts with the
    // rectangle given in its text.
    attr_dictionary_process(x, d);
    jbox_ready(x);
    return x;
}

void bubbleFree(t_jbox *x) { jbox_free(x); }

} // namespace

// Lays the description out at the markup box's inner width to count its lines, so the height is
// known before any box is made. Null counts as empty text.
double helpoverHeight(const char *description)
{
    const juce::Font font = popoverFont();
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(juce::String::fromUTF8(description ? description : ""), font);
    juce::TextLayout layout;
    layout.createLayout(text, 184.0f, 1000.0f);
    const double line = std::floor(font.getHeight() + 0.5);
    // Three lines of 13 give (3 + 1) * 13 + 32 = 84. The 32 covers the 16 above the markup box and
    // its border of 8 at top and bottom.
    return (layout.getNumLines() + 1) * line + 32;
}

// Puts the operator's name as a link on the first line, then an empty line, then the description.
// The description is reduced to its text first and converted afterwards, so its own tags do not
// reach the markup box.
std::string helpoverMarkup(t_symbol *name, const char *description)
{
    const std::string stripped = strippedTags(description ? description : "");
    char out[4096];
    std::snprintf(out, sizeof out, "<a href=\"doc\" title=\"%s\">%s</a><br /><br />%s<br />",
                  gensym_tr("Open Operator Documentation")->s_name, entities(name ? name->s_name : "").c_str(),
                  entities(stripped.c_str()).c_str());
    return out;
}

// The cast is unchecked: pass a live popover, not null and not the help patcher that helpover_new
// may return instead.
HelpoverState helpoverState(t_object *popover)
{
    auto *x = reinterpret_cast<Helpover *>(popover);
    return {x->patcher, x->view, x->markup, x->button};
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

// Gives an empty symbol, not null, when there is no info, no "module" entry or a first atom that
// is not a symbol.
t_symbol *ulk_class_info_get_domain(t_dictionary *info)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (info && dictionary_getatoms(info, gensym("module"), &argc, &argv) == ZOV_ERR_NONE && argc > 0 && argv &&
        atom_gettype(argv) == ATOM_SYMBOL)
        return atom_getsym(argv);
    return gensym("");
}

// Spells out operators whose signs are awkward or not allowed in file names, such as "/", which
// becomes "div". Null gives an empty symbol.
t_symbol *map_objectname_to_filename(t_symbol *name)
{
    static const char *const words[][2] = {{"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"/", "div"},
                                           {"%", "mod"},  {">", "gt"},    {"<", "lt"},    {"==", "eq"},
                                           {"!=", "noteq"}, {"<=", "lte"}, {">=", "gte"}};
    if (!name)
        return gensym("");
    // The whole name has to match, so the order of the table does not matter: "<=" gives "lte" and
    // is not caught by "<". A name such as "+~" comes back as it is.
    for (const auto &w : words)
        if (!std::strcmp(name->s_name, w[0]))
            return gensym(w[1]);
    return name;
}

// Registers the popover outside the box namespace and the bubble inside it, because makePatcher
// creates the bubble by its class name in a box's text. Further calls return at once.
void helpover_initclass(void)
{
    if (g_popover)
        return;
    t_class *c = class_new("helpover", zov::asMethod(&helpover_new), zov::asMethod(&helpover_free), sizeof(Helpover),
                           nullptr, 0);
    class_addmethod(c, zov::asMethod(&helpover_vis), "vis", 0);
    class_addmethod(c, zov::asMethod(&helpover_isvisible), "isvisible", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&helpover_invis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&helpover_linkaction), "linkaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&helpover_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set before the bubble class is made, so a failure there leaves the popover class usable and
    // is not tried again.
    g_popover = c;
    t_class *b = zov::toolkitboxes::newWidgetClass("helpoverui", zov::asMethod(&bubbleNew), zov::asMethod(&bubbleFree),
                                                   sizeof(t_jbox), 0);
    if (!b)
        return;
    class_addmethod(b, zov::asMethod(&bubblePaint), "paint", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), b);
    g_bubble = b;
}

} // extern "C"
