/* What the box files share: names, the seams with their headless answers, the text-field
   calls, measurement and the construction cells.

   The headless answers of BoxServices: views are not visible (0), locked and presentation read
   the view's "locked" and "presentation" attributes, nothing is selected (0), the visible
   canvas's right edge is 600; jpatcher_hasvisibleview is 0 headless, so redraw kinds are only
   stored. Contained views: none. Help, reference and query: a console line. Z-order
   ("orderbefore", "orderfront", jbox_setbackground's move): the moves of boxzorder.cpp. Cords: the
   ends of a cord and refreshing its inlet or outlet number, filled by the cord layer. The locked
   box's menu: none shown. The file database: its entry points (which find nothing). The
   user history: none until the application installs its own.

   layoutText, headless, keeps the line counts the box was loaded with while text and width are
   unchanged. */
#include <cstring>
#include <string>
#include <vector>

#include "box/boxinternal.h"
#include "box/boxview.h"
#include "box/boxzorder.h"
#include "files/filedbservices.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/textfield.h"

namespace zov::box {

// The table is built on the first call, not during program start, and later calls return the same
// struct. Since gensym gives one symbol per string, code can compare a symbol with a member by
// pointer, as rectFor and layoutText do.
const BoxNames &names()
{
    // The strings fill the members of BoxNames by position, so their order must follow the
    // struct's declaration. A string inserted or dropped in the middle shifts every later name
    // without a compile error. "textchanged" is listed twice because two members hold the same
    // symbol.
    static const BoxNames n{
        gensym(""), gensym("patching_rect"), gensym("presentation_rect"), gensym("rect"), gensym("#B"),
        gensym("#P"), gensym("#N"), gensym("nobox"), gensym("box"), gensym("textfield"), gensym("settext"),
        gensym("gettextptr"), gensym("textchanged"), gensym("getlayoutinfo"), gensym("isediting"),
        gensym("useellipsis"), gensym("ready"), gensym("newobj"), gensym("message"), gensym("comment"),
        gensym("text"), gensym("zovclass"), gensym("free"), gensym("attr_modified"), gensym("getname"),
        gensym("paint"), gensym("style"), gensym("fontname"), gensym("fontface"), gensym("fontsize"),
        gensym("textcolor"), gensym("textjustification"), gensym("frozen"), gensym("freezevalue"),
        gensym("autofrozen"), gensym("frozen_text"), gensym("frozen_pendingattrs"),
        gensym("saved_attribute_attributes"), gensym("valueof"), gensym("replaced_args"),
        gensym("instance_attributes"), gensym("frozen_box_attributes"), gensym("arguments"), gensym("jspainter"),
        gensym("inletoutlet"), gensym("redraw"), gensym("textchanged"), gensym("fontchanged"),
        gensym("measuretext"), gensym("fontfixwidth"), gensym("varname_set"), gensym("varname_unset"),
        gensym("color"), gensym("hidden"), gensym("presentation"), gensym("background"), gensym("ignoreclick"),
        gensym("annotation"), gensym("inlet"), gensym("outlet"), gensym("imbed"), gensym("connectionaccept"),
        gensym("oksize"), gensym("hittest"), gensym("min"), gensym("max"), gensym("patching_size"),
        gensym("newobject"), gensym("g_zov_newest_box"), gensym("bold"), gensym("italic"), gensym("bold_italic"),
        gensym("id"), gensym("legacydefault"), gensym("legacyexception"), gensym("legacydefaults"),
        gensym("instanceattr"), gensym("bogus"), gensym("save"), gensym("realclass"), gensym("boxtextinfo"),
        gensym("disabled"), gensym("linecount"), gensym("presentation_linecount"), gensym("fixwidth"), gensym("attributes"),
        gensym("attr_get"), gensym("attr_getnames"), gensym("jspainterfile"), gensym("dictionary"), gensym("nextfocus")};
    return n;
}

namespace {

// Gives every service a callable answer. It is used twice: as the starting value of g_services,
// and in setBoxServices as the source for members the caller left null.
BoxServices defaultServices()
{
    BoxServices s;
    s.viewIsVisible = [](t_object *) -> long { return 0; };
    // The symbol is looked up when the service is called, not when the set is built, so filling
    // g_services at program start looks up no symbols here. A null view counts as unlocked.
    s.viewIsLocked = [](t_object *view) -> long { return view ? object_attr_getlong(view, gensym("locked")) : 0; };
    s.viewIsPresentation = [](t_object *view) -> long {
        return view ? object_attr_getlong(view, gensym("presentation")) : 0;
    };
    s.isSelectedInView = [](t_jbox *, t_object *) -> long { return 0; };
    s.visibleCanvasRight = [](t_object *) { return 600.0; };
    // These entries point straight at the contained-view functions, so they run their code even
    // without an installed application.
    s.canDisplayContainedView = &jboxview_can_display_containingview;
    s.cacheContainedViewAttributes = &jboxview_cachejboxviewattributes;
    s.restoreContainedViewAttributes = &jboxview_restorejboxviewattributes;
    s.containedViewBackgroundChanged = &jboxview_notifybgcolor;
    s.containedViewScrollBars = &jboxview_updatescrollbars;
    s.freeContainedView = &zov::box::freeBoxView;
    s.setCursor = [](t_object *, t_object *, int) {};
    s.writeClue = [](const char *, const char *) {};
    s.showClue = [](long, const char *, const char *) {};
    s.writeClueMessage = [](t_symbol *, t_symbol *) {};
    s.paintPortBox = [](t_jbox *, t_object *, long, long) {};
    s.openHelp = [](t_object *o) { object_post(o, "help is not available in this program"); };
    s.openReference = [](t_object *o) { object_post(o, "reference pages are not available in this program"); };
    s.openQuery = [](t_object *o) { object_post(o, "queries are not available in this program"); };
    s.orderBefore = [](t_jbox *b, t_jbox *other) { jbox_orderbefore(b, other); };
    s.bringToFront = [](t_jbox *b) { jbox_bringtofront(b); };
    s.sendToBack = [](t_jbox *b) { jbox_sendtoback(b); };
    // Returning false leaves the four out parameters unwritten, so a caller must test the result
    // before reading them.
    s.cordEnds = [](t_object *, t_jbox **, long *, t_jbox **, long *) { return false; };
    s.updateInletNumber = [](t_object *) {};
    s.updateOutletNumber = [](t_object *) {};
    s.contextMenu = [](t_jbox *, t_object *, long, t_symbol **, const char *) -> long { return 0; };
    // The database is fetched at each call instead of being stored in the set. One query goes
    // directly to search; any other count, zero included, goes to searchOr with the whole array.
    s.databaseSearch = [](t_dictionary *result, long count, t_dictionary **queries) -> long {
        const zov::files::FileDatabaseSeams &db = zov::files::fileDatabase();
        return count == 1 ? db.search(result, queries[0]) : db.searchOr(result, count, queries);
    };
    s.databaseTag = [](t_symbol *filename, const char *kind, t_symbol *tag) {
        zov::files::fileDatabase().tag(filename, kind, tag);
    };
    s.historyAdd = [](t_symbol *, t_symbol *, t_symbol *, t_symbol *) {};
    // The callback is never invoked, which a caller sees as a search without matches.
    s.historySearch = [](t_symbol *, const char *, void (*)(void *, t_symbol *, t_atom_long), void *) {};
    s.collectionAddText = [](t_symbol *, t_symbol *, t_symbol *, t_symbol *) {};
    return s;
}

// Starts out complete, so callers can use any member before setBoxServices has run.
BoxServices g_services = defaultServices();

} // namespace

// Installs a whole set, with gaps filled from the headless defaults and not from the set in use
// before. If one call installs only openHelp and a second only openQuery, openHelp is back to its
// default after the second. To change one member, copy boxServices(), alter the copy and pass
// that. A new member of BoxServices needs a line both here and in defaultServices.
void setBoxServices(const BoxServices &services)
{
    BoxServices d = defaultServices();
    // The gaps are filled in a copy, and g_services is assigned only at the end, so the caller's
    // struct stays as it was and may even be g_services itself.
    BoxServices s = services;
    zov::keepDefaultWhenNull(s.viewIsVisible, d.viewIsVisible);
    zov::keepDefaultWhenNull(s.viewIsLocked, d.viewIsLocked);
    zov::keepDefaultWhenNull(s.viewIsPresentation, d.viewIsPresentation);
    zov::keepDefaultWhenNull(s.isSelectedInView, d.isSelectedInView);
    zov::keepDefaultWhenNull(s.visibleCanvasRight, d.visibleCanvasRight);
    zov::keepDefaultWhenNull(s.canDisplayContainedView, d.canDisplayContainedView);
    zov::keepDefaultWhenNull(s.cacheContainedViewAttributes, d.cacheContainedViewAttributes);
    zov::keepDefaultWhenNull(s.restoreContainedViewAttributes, d.restoreContainedViewAttributes);
    zov::keepDefaultWhenNull(s.containedViewBackgroundChanged, d.containedViewBackgroundChanged);
    zov::keepDefaultWhenNull(s.containedViewScrollBars, d.containedViewScrollBars);
    zov::keepDefaultWhenNull(s.freeContainedView, d.freeContainedView);
    zov::keepDefaultWhenNull(s.setCursor, d.setCursor);
    zov::keepDefaultWhenNull(s.writeClue, d.writeClue);
    zov::keepDefaultWhenNull(s.showClue, d.showClue);
    zov::keepDefaultWhenNull(s.writeClueMessage, d.writeClueMessage);
    zov::keepDefaultWhenNull(s.paintPortBox, d.paintPortBox);
    zov::keepDefaultWhenNull(s.openHelp, d.openHelp);
    zov::keepDefaultWhenNull(s.openReference, d.openReference);
    zov::keepDefaultWhenNull(s.openQuery, d.openQuery);
    zov::keepDefaultWhenNull(s.orderBefore, d.orderBefore);
    zov::keepDefaultWhenNull(s.bringToFront, d.bringToFront);
    zov::keepDefaultWhenNull(s.sendToBack, d.sendToBack);
    zov::keepDefaultWhenNull(s.cordEnds, d.cordEnds);
    zov::keepDefaultWhenNull(s.updateInletNumber, d.updateInletNumber);
    zov::keepDefaultWhenNull(s.updateOutletNumber, d.updateOutletNumber);
    zov::keepDefaultWhenNull(s.databaseSearch, d.databaseSearch);
    zov::keepDefaultWhenNull(s.databaseTag, d.databaseTag);
    zov::keepDefaultWhenNull(s.historyAdd, d.historyAdd);
    zov::keepDefaultWhenNull(s.historySearch, d.historySearch);
    zov::keepDefaultWhenNull(s.collectionAddText, d.collectionAddText);
    zov::keepDefaultWhenNull(s.contextMenu, d.contextMenu);
    g_services = s;
}

// Refers to the live set: setBoxServices assigns in place, so a reference kept by a caller shows
// the new services afterwards.
const BoxServices &boxServices() { return g_services; }

// The result points into the box itself, so writing through it changes the box at once and
// notifies nobody. Any symbol other than the two rectangle names, "rect" included, gives null,
// which callers must check.
t_rect *rectFor(t_jbox *b, t_symbol *which)
{
    if (which == names().patching_rect)
        return &b->b_patching_rect;
    if (which == names().presentation_rect)
        return &b->b_presentation_rect;
    return nullptr;
}

// The box travels as the single constructor argument, wrapped in an object atom.
t_object *fieldNew(t_jbox *b)
{
    t_atom arg = zov::objectAtom(b);
    return static_cast<t_object *>(object_new_typed(names().nobox, names().textfield, 1, &arg));
}

// Null text is sent as an empty string. The cast only satisfies the untyped message call.
void fieldSetText(t_object *field, const char *text)
{
    if (field)
        object_method(field, names().settext, const_cast<char *>(text ? text : ""));
}

// Returns a copy, so the result stays valid when the field's text changes later. A missing field
// and an empty one both give an empty string. The size is requested but not used: the copy ends at
// the first zero byte.
std::string fieldText(t_object *field)
{
    char *text = nullptr;
    long size = 0;
    if (field)
        object_method(field, names().gettextptr, &text, &size);
    return text ? std::string(text) : std::string();
}

bool fieldFlag(t_object *field, t_symbol *attr) { return field && object_attr_getlong(field, attr) != 0; }

void fieldTextChanged(t_object *field)
{
    if (field)
        object_method(field, names().textchanged);
}

// The code is narrowed to a char, so it must fit one.
void fieldSetJustification(t_object *field, long code)
{
    if (field)
        textfield_set_justification(field, static_cast<char>(code));
}

// The colour is meaningful only when this returns true, that is, when the field exists and the
// getter reported no error.
bool fieldTextColor(t_object *field, t_jrgba *c) { return field && textfield_get_textcolor(field, c) == ZOV_ERR_NONE; }

void fieldSetTextColor(t_object *field, const t_jrgba *c)
{
    if (field)
        textfield_set_textcolor(field, const_cast<t_jrgba *>(c));
}

// The font is made and destroyed through the same measurer, and the ratio has to be read before
// the font goes. Without a font the ratio is 1.0, which leaves a height multiplied by it
// unchanged.
double fontHeightRatio(t_jbox *b)
{
    const zov::toolkit::FontMeasurer &m = zov::toolkit::fontMeasurer();
    void *font = m.createFont(&b->b_ob, 0);
    if (!font)
        return 1.0;
    const double ratio = m.heightRatio(font);
    m.destroyFont(font);
    return ratio;
}

// Takes a snapshot of the box as it is now, so the text field and both rectangles must already
// hold their loaded values. Slot 0 is patching and slot 1 presentation, the same numbering
// layoutText uses.
void rememberLoadedLines(t_jbox *b, long patchingLines, long presentationLines)
{
    if (!b->b_private)
        return;
    b->b_private->loadedLines[0] = patchingLines;
    b->b_private->loadedLines[1] = presentationLines;
    b->b_private->loadedWidth[0] = b->b_patching_rect.width;
    b->b_private->loadedWidth[1] = b->b_presentation_rect.width;
    b->b_private->loadedText = fieldText(b->b_textfield);
    // A separate flag is needed because an empty loaded text is a valid record.
    b->b_private->haveLoadedText = true;
}

// Starts from the size passed in and lets the text field overwrite it; a box without a field gets
// that size back with the other members at their defaults. The installed measurer counts as
// headless when its measureWrapped is the headless one's.
TextLayout layoutText(t_jbox *b, t_symbol *which, double width, double height)
{
    TextLayout l;
    l.width = width;
    l.height = height;
    if (!b->b_textfield)
        return l;
    object_method(b->b_textfield, names().getlayoutinfo, reinterpret_cast<void *>(1), &l.width, &l.height, &l.lines,
                  &l.minWidth, &l.minHeight);
    // Headless nothing is measured: while the text and the width are as loaded, the line
    // count the box was saved with stands.
    const bool headless = zov::toolkit::fontMeasurer().measureWrapped ==
                          zov::toolkit::headlessFontMeasurer().measureWrapped;
    // Any symbol other than presentation_rect selects the patching slot.
    const int slot = which == names().presentation_rect ? 1 : 0;
    const jbox_private *p = b->b_private;
    // The exact comparison of widths is intended: it asks whether the caller's width is the very
    // value recorded. With 3 lines recorded at width 120, a call with 120 answers 3, while 121
    // keeps the field's own count. Only the line count is replaced, not the sizes. The text is
    // compared last, since that copies it out of the field.
    if (headless && p && p->haveLoadedText && p->loadedWidth[slot] == width && p->loadedText == fieldText(b->b_textfield))
        l.lines = p->loadedLines[slot];
    return l;
}

// Sets an attribute so that its object values are clones kept with the object, not the caller's
// own objects. The caller's atoms are never modified, because the work is done on a copied array.
void setAttributeOwningCopies(t_object *o, t_symbol *key, long argc, const t_atom *argv)
{
    // A null argv or a count of zero or less gives an empty list, and the attribute is then set
    // with no values.
    std::vector<t_atom> values(argv, argv + (argv && argc > 0 ? argc : 0));
    for (size_t i = 0; i < values.size(); ++i) {
        if (atom_gettype(&values[i]) != ATOM_OBJECT || !atom_getobj(&values[i]))
            continue;
        auto *copy = static_cast<t_object *>(object_clone(atom_getobj(&values[i])));
        // The slot name is made of the attribute name and the value's position, so several objects
        // in one list do not collide: the second value of "color" is stored under
        // "##copy##color#1".
        const std::string slot = "##copy##" + std::string(key->s_name) + "#" + std::to_string(i);
        // If the store fails, nothing else holds the clone, so it is freed here and the atom
        // becomes a null object.
        if (copy && object_obex_store(o, gensym(slot.c_str()), copy) != ZOV_ERR_NONE) {
            object_free(copy);
            copy = nullptr;
        }
        // Also reached when cloning fails: the atom then holds null, never the caller's original.
        atom_setobj(&values[i], copy);
    }
    object_attr_setvalueof(o, key, static_cast<long>(values.size()), values.data());
}

// Attaches a single long value under the name attrattr to the attribute attr of this one object.
void markAttribute(t_object *o, t_symbol *attr, const char *attrattr, long value)
{
    t_atom a = zov::longAtom(value);
    object_attr_addattr_atoms(o, attr->s_name, attrattr, gensym("long"), 0, 1, &a);
}

// A null box, or one that is not in a patcher, is passed over silently.
void notifyPatcher(t_jbox *b, t_symbol *what)
{
    if (b && b->b_patcher)
        jpatcher_boxnotify(patcherOf(b), &b->b_ob, what);
}

// Records the objects bound to "#P", "#B" and "#N" and the two globals, without clearing them:
// code inside the scope still sees the outer values until it sets its own.
ConstructionCells::ConstructionCells()
    : poundP_(names().poundP->s_thing), poundB_(names().poundB->s_thing), poundN_(names().poundN->s_thing),
      newest_(g_zov_newest), fresh_(g_jnewobj_fresh_poundb)
{
}

// Puts all five values back however the scope is left, so a box built while another is under
// construction does not disturb the outer one. Whoever needs the inner g_zov_newest must read it
// before this runs. Nested guards unwind from the innermost outwards.
ConstructionCells::~ConstructionCells()
{
    names().poundP->s_thing = poundP_;
    names().poundB->s_thing = poundB_;
    names().poundN->s_thing = poundN_;
    g_zov_newest = newest_;
    g_jnewobj_fresh_poundb = fresh_;
}

} // namespace zov::box
