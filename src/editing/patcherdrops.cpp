/* Drops on a patcher: which actions it offers for the roles of the dragged items (one drop spec
   a role, in a fixed order), the message sequence of entering, moving, leaving and dropping,
   and what each action makes. The messages belong to the patcher class; they are added here,
   above the patcher model, because every action makes its boxes through the controller. */
#include "editing/patcherdrops.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "editing/controller.h"
#include "editing/dropboxes.h"
#include "files/prototypes.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/translationlookup.h"
#include "box/boxview.h"
#include "patcher/patcherrecord.h"
#include "toolkit/dragobject.h"
#include "zov/attributeapi.h"
#include "zov/boxes.h"
#include "zov/classes.h"
#include "zov/controller.h"
#include "zov/atomarray.h"
#include "zov/dictionary.h"
#include "zov/dictionaryfiles.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/objectstore.h"
#include "zov/pathnames.h"
#include "zov/patcher.h"
#include "zov/registration.h"
#include "zov/searchpath.h"
#include "zov/soundfileheader.h"

namespace zov::editing {
namespace {

// Turns a drag over a patcher into boxes or patcher changes. On "acceptsdrag" the roles of the
// drag select one spec from a fixed table, and the actions in it that the patcher has methods for
// are recorded on the drag. When the drop is processed, the chosen action's selector is sent to
// the patcher and reaches one of the handlers below, which builds a box or pastes through the
// controller. The table and the methods registered at the end are tied together by selector
// strings alone, so a new action needs an entry in both.
struct DropAction {
    const char *selector;
    const char *description;
    const char *argument;
};

// The name is the key that specNamed searches for. Where the role loops pass a role straight to
// specNamed, the spec must carry exactly that role's name.
struct DropSpec {
    const char *name;
    std::vector<DropAction> actions;
};

const std::vector<DropSpec> &dropSpecs()
{
    // Built on first use and kept for the whole run, so the DropSpec pointers handed out by
    // specNamed stay valid. The order of actions within a spec is the order in which they are
    // recorded on the drag.
    static const std::vector<DropSpec> specs = {
        {"attribute",
         {{"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
          {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
          {"drag_attr_values", "Create a message box with this attribute's current values", nullptr}}},
        {"docattribute",
         {{"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
          {"drag_attr_noargs", "Create a message box with this attribute name", nullptr}}},
        {"message", {{"drag_message", "Create a message box with this message name", nullptr}}},
        {"patcher",
         {{"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
          {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
          {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
          {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
          {"drag_patcher_open", "Open %s in a new window", nullptr}}},
        {"patcherdictionary", {{"drag_patcher_dictionary", "Insert the contents into the patcher", nullptr}}},
        {"object", {{"drag_object_new", "Create a new instance of %s", nullptr}}},
        {"prototype", {{"drag_prototype", "Create a new instance of the %s prototype", nullptr}}},
        {"clipping", {{"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr}}},
        {"imagefile",
         {{"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
          {"drag_image_embedded", "Create an embedded image from %s", nullptr},
          {"drag_file_message", "Create a message box with 'read %s'", "read"}}},
        {"audiofile",
         {{"drag_audiofile_sound", "Create a playlist~ object with %s", nullptr},
          {"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
          {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
          {"drag_file_message", "Create a message box with 'open %s'", "open"}}},
        {"pfft_patcher", {{"drag_patcher_pfft", "Create a pfft~ object with %s", nullptr}}},
        {"poly_patcher", {{"drag_patcher_poly", "Create a poly~ object with %s", nullptr}}},
        {"audioplugin",
         {{"drag_audioplugin_vst", "Create a vst~ object with %s", nullptr},
          {"drag_file_message", "Create a message box with 'plug %s'", "plug"}}},
        {"zovforuvra", {{"drag_zovforuvra", "Create an azvd~ object with %s", nullptr}}},
        {"moviefile",
         {{"drag_movie_playlist", "Create a vor.playlist object with %s", nullptr},
          {"drag_movie_qtmovie", "Create an vor.movie object that loads %s", nullptr},
          {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
          {"drag_file_message", "Create a message box with 'read %s'", "read"}}},
        {"dict", {{"drag_dict_playlist", "Create a playlist object with %s", nullptr}}},
        {"javascript",
         {{"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
          {"drag_javascript_js", "Create a js object that loads %s", nullptr}}},
        {"textfile",
         {{"drag_text_text", "Create a text object that loads %s", nullptr},
          {"drag_file_message", "Create a message box with 'read %s'", "read"}}},
        {"shader",
         {{"drag_shader_slab", "Create a vor.gl.slab object that loads %s", nullptr},
          {"drag_shader_shader", "Create a vor.gl.shader object that loads %s", nullptr}}},
        {"pass", {{"drag_pass", "Create a vor.gl.pass object that loads %s", nullptr}}},
        {"model", {{"drag_model", "Create a vor.gl.model object that loads %s", nullptr}}},
        {"material", {{"drag_material", "Create a vor.gl.material object that loads %s", nullptr}}},
        {"ulkdsp", {{"drag_ulkdsp", "Create a ulk~ object with %s", nullptr}}},
        {"ulkvor", {{"drag_ulkvor", "Create a vor.ulk object with %s", nullptr}}},
        {"webpage", {{"drag_webpage_jweb", "Create a web browser object that loads %s", nullptr}}},
        {"folder",
         {{"drag_folder_umenu", "Create a umenu object populated with the contents of %s", nullptr},
          {"drag_folder_folder", "Create a folder object that loads %s", nullptr}}},
        {"file", {{"drag_file_message", "Create a message box with 'read %s'", "read"}}},
        {"color",
         {{"drag_color_bg", "Set the background color", nullptr},
          {"drag_color_editingbg", "Set the editing background color", nullptr}}},
        {"url", {{"drag_url", "Do something with this URL", nullptr}}},
    };
    return specs;
}

const DropSpec *specNamed(const char *name)
{
    // A linear search is enough for a table this small. An unknown name gives null, which
    // patcherAcceptsDrag treats as "nothing to offer".
    for (const DropSpec &s : dropSpecs())
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

/* Patchers asked "couldacceptdrag": while one asks itself, nothing is recorded. */
std::vector<t_object *> g_acceptingOnly;

// The vector works as a stack, so a question asked while another is being answered is handled too;
// a patcher counts as asking while it is anywhere on it.
bool acceptingOnly(t_object *p)
{
    for (t_object *o : g_acceptingOnly)
        if (o == p)
            return true;
    return false;
}

/* Offers the drop's actions that the patcher carries out (an action without a handler would
   drop nothing yet report success); answers how many it has. */
long dragAdd(t_object *patcher, t_object *drag, const DropSpec &spec, const std::string &itemText)
{
    long handled = 0;
    for (const DropAction &a : spec.actions) {
        // This check ties the table to the registered methods: an action whose selector the
        // patcher does not understand is left out and not counted.
        if (!zov::toolkit::understands(patcher, gensym(a.selector)))
            continue;
        // Counted before the recording is skipped, so a patcher that is only asking still gets the
        // true number of actions.
        ++handled;
        if (acceptingOnly(patcher))
            continue;
        char text[2048];
        // The translated description is itself the format, with itemText for its %s. A description
        // without %s ignores the extra argument, and a long text is cut at 2047 characters.
        std::snprintf(text, sizeof text, str_tr(a.description), itemText.c_str());
        // The argument symbol travels with the action and comes back as the handler's last
        // parameter; that is how one "drag_file_message" handler can write "read", "open" or
        // "plug".
        jdrag_add(drag, patcher, gensym(a.selector), text, a.argument ? gensym(a.argument) : nullptr);
    }
    return handled;
}

bool hasRole(t_object *drag, const char *role) { return jdrag_matchdragrole(drag, gensym(role), 1) != 0; }

t_symbol *classNamespace(t_object *patcher)
{
    t_symbol *ns = object_attr_getsym(patcher, gensym("classnamespace"));
    // A patcher with no namespace, or an empty one, counts as an ordinary "box" patcher.
    return ns && ns != gensym("") ? ns : gensym("box");
}

/* Snippets that suit a patcher and snippet URLs are the snippet layer's to tell. */
bool snippetSuits(t_object *patcher, t_object *drag) { return editingSeams().snippetFileSuits(patcher, drag) != 0; }
bool snippetUrlSuits(t_object *patcher, t_object *drag) { return editingSeams().snippetUrlSuits(patcher, drag) != 0; }

long acceptsLocked(t_object *patcher, t_object *drag)
{
    // A locked patcher would offer module insertion, but nothing carries it out yet: an
    // accepted drop doing nothing would report success.
    (void)patcher;
    (void)drag;
    return 0;
}

/* The first role of the box name space's table that the drag has, and the item text to use. */
const DropSpec *boxSpaceSpec(t_object *patcher, t_object *drag, std::string &itemText)
{
    // The order of the tests below is the priority. A drag can carry several roles, and the first
    // match decides the one spec that is offered, so specific roles must be tested before general
    // ones such as "file".
    const std::string item = jdrag_getitemstring(drag, 0, 0, 0);
    itemText = item;
    if (hasRole(drag, "attribute")) {
        // The descriptions of the attribute and message specs have no place for a name, so the
        // item text is dropped.
        itemText.clear();
        t_object *o = zov::toolkit::dragItemObject(drag, 0);
        // Only an item that answers "getformat" can supply the argument pattern that the message
        // box action writes, so other attribute items get the shorter "docattribute" spec.
        return specNamed(o && zov::toolkit::understands(o, gensym("getformat")) ? "attribute" : "docattribute");
    }
    if (hasRole(drag, "message")) {
        itemText.clear();
        return specNamed("message");
    }
    // A help file is offered the same actions as any patcher file.
    if (hasRole(drag, "patcher") || hasRole(drag, "helpfile"))
        return specNamed("patcher");
    for (const char *role : {"patcherdictionary", "object", "prototype", "clipping"})
        if (hasRole(drag, role))
            return specNamed(role);
    const bool snippet = hasRole(drag, "snippetfile");
    if (snippet && snippetSuits(patcher, drag))
        return specNamed("clipping");
    // A snippet file that does not suit the patcher skips all the content roles and the dictionary
    // test. If it also has the role "file", it still ends up with the plain file actions.
    if (!snippet) {
        if (hasRole(drag, "imagefile") || hasRole(drag, "vectorimagefile"))
            return specNamed("imagefile");
        for (const char *role : {"audiofile", "pfft_patcher", "poly_patcher", "audioplugin", "moviefile", "javascript",
                                 "textfile", "shader", "pass", "model", "material", "ulkdsp", "ulkvor", "zovforuvra",
                                 "webpage"})
            if (hasRole(drag, role))
                return specNamed(role);
        // The name to look up is the item string without its first character, so at least two
        // characters are needed: "xabc" is looked up as "abc". The class is checked as well,
        // because the registered object could be of another kind.
        if (item.size() > 1) {
            t_object *d = static_cast<t_object *>(object_findregistered(gensym("dictionary"), gensym(item.substr(1, 2047).c_str())));
            if (d && object_classname(d) == gensym("dictionary")) {
                // The description must show the dictionary's name without the leading character,
                // so the item text is replaced here.
                itemText = item.substr(1, 2047);
                return specNamed("dict");
            }
        }
    }
    for (const char *role : {"folder", "file", "color"})
        if (hasRole(drag, role))
            return specNamed(role);
    if (hasRole(drag, "url") && snippetUrlSuits(patcher, drag))
        return specNamed("url");
    return nullptr;
}

const DropSpec *otherSpaceSpec(t_object *patcher, t_object *drag, std::string &itemText)
{
    itemText = jdrag_getitemstring(drag, 0, 0, 0);
    t_symbol *ns = classNamespace(patcher);
    // Unlike in a box patcher, the class must exist in this patcher's own namespace before the
    // action is offered. Each role test here returns at once, so a failed check is final and no
    // later role is tried.
    if (hasRole(drag, "object"))
        return class_findbyname(ns, gensym(itemText.c_str())) ? specNamed("object") : nullptr;
    if (hasRole(drag, "clipping"))
        return specNamed("clipping");
    if (hasRole(drag, "snippetfile"))
        return snippetSuits(patcher, drag) ? specNamed("clipping") : nullptr;
    if (hasRole(drag, "url"))
        return snippetUrlSuits(patcher, drag) ? specNamed("url") : nullptr;
    // The file must fit the kind of patcher: in "dsp.ulk" the role "ulkvor" is not accepted, and
    // the reverse holds for "vor.ulk".
    if (ns == gensym("dsp.ulk") && hasRole(drag, "ulkdsp"))
        return specNamed("ulkdsp");
    if (ns == gensym("vor.ulk") && hasRole(drag, "ulkvor"))
        return specNamed("ulkvor");
    return nullptr;
}

bool viewLocked(t_object *patcher, t_object *view)
{
    // The view's own lock state wins, since a view can be locked on its own; the patcher's field
    // is read only when there is no view, as patcherCouldAcceptDrag relies on.
    return view ? object_attr_getlong(view, gensym("locked")) != 0 : reinterpret_cast<t_jpatcher *>(patcher)->locked != 0;
}

void setDragActive(t_object *view, long on)
{
    // A drop can close the view it landed in, so the view must be known to be alive before it is
    // sent anything.
    if (view && live_object_contains(view) && zov::toolkit::understands(view, gensym("dragactive")))
        object_method(view, gensym("dragactive"), reinterpret_cast<void *>(static_cast<t_ptr_int>(on)));
}

/* The patcher's messages. */

long patcherAcceptsDrag(t_object *x, t_object *drag, t_object *view)
{
    if (!x || !drag)
        return 0;
    // A locked view records no actions, and patcherDragMove takes that empty count as the cue to
    // look for the option key.
    if (viewLocked(x, view))
        return acceptsLocked(x, drag);
    std::string itemText;
    const DropSpec *spec =
        classNamespace(x) == gensym("box") ? boxSpaceSpec(x, drag, itemText) : otherSpaceSpec(x, drag, itemText);
    // A matching spec is not enough: if the patcher handles none of its actions, the drag is
    // refused.
    return spec && dragAdd(x, drag, *spec, itemText) > 0 ? 1 : 0;
}

bool displayedInBox(t_object *x)
{
    // The box is asked for directly first and then looked up under "#B", so a patcher whose box is
    // known only by that entry is still found.
    t_object *box = jpatcher_get_box(x);
    if (!box)
        object_obex_lookup(x, gensym("#B"), &box);
    return box && jboxview_display_containingview(reinterpret_cast<t_jbox *>(box)) != 0;
}

long patcherCouldAcceptDrag(t_object *x, t_object *drag)
{
    auto *p = reinterpret_cast<t_jpatcher *>(x);
    // Asked only of a locked patcher that could be edited once unlocked. Patchers that may not be
    // edited, abstractions, patchers shown inside a box and unlocked ones answer 0.
    if (!x || !drag || p->noedit || p->abstraction || displayedInBox(x) || !p->locked)
        return 0;
    // The lock is lifted just for the question, because a locked patcher would refuse. Together
    // with the null view this makes viewLocked read the cleared field. The entry on
    // g_acceptingOnly keeps actions off the drag, and both changes must be undone before
    // returning.
    p->locked = 0;
    g_acceptingOnly.push_back(x);
    const long answer = patcherAcceptsDrag(x, drag, nullptr);
    g_acceptingOnly.pop_back();
    p->locked = 1;
    return answer;
}

void patcherDragEnter(t_object *, t_object *drag, t_object *view)
{
    // Relies on "acceptsdrag" having run before: the view is highlighted only if that recorded at
    // least one action.
    setDragActive(view, jdrag_actioncount(drag) > 0 ? 1 : 0);
}

void patcherDragMove(t_object *, t_object *drag, t_object *view, void *, long, long, long *reask)
{
    // Continues only for a drag without actions over a locked view while the option key is held.
    // The cheap tests come first, as this runs on each move.
    if (jdrag_actioncount(drag) > 0 || !view || !object_attr_getlong(view, gensym("locked")) || !zov::toolkit::dropSeams().optionKeyDown())
        return;
    // Unlocking alone records no actions, so the caller is told through *reask to send
    // "acceptsdrag" again, this time to an unlocked view.
    object_attr_setlong(view, gensym("locked"), 0);
    setDragActive(view, 1);
    if (reask)
        *reask = 1;
}

void patcherDragExit(t_object *, t_object *, t_object *view) { setDragActive(view, 0); }

void patcherDragDrop(t_object *x, t_object *drag, t_object *view, t_object *component, long px, long py)
{
    // While the drop is processed the drag hangs on the patcher under this name, which is what
    // "isindrop" reads. It is stored as a reference, so the patcher does not take ownership of it.
    object_obex_storeflags(x, gensym("###dropitem###"), drag, OBJ_FLAG_REF);
    jdrag_process_drop(drag, x, view, gensym("dropaction"), component, static_cast<double>(px),
                       static_cast<double>(py));
    // The action may have freed the patcher, so the entry is removed only if the patcher is still
    // alive. Without the removal "isindrop" would go on answering 1 after the drop.
    if (live_object_contains(x))
        object_obex_chuck(x, gensym("###dropitem###"));
    setDragActive(view, 0);
}

void patcherDragFail(t_object *) {}

void patcherInsertDrag(t_object *x, t_object *drag, t_object *view)
{
    if (!view || object_attr_getlong(view, gensym("locked")))
        return;
    t_rect r{};
    double rv[4] = {0, 0, 0, 0};
    // The attribute gives x, y, width and height in that order, matching the fields of t_rect.
    object_attr_getdouble_array(view, gensym("rect"), 4, rv);
    r = {rv[0], rv[1], rv[2], rv[3]};
    // No "acceptsdrag" message comes before this one, so the actions are recorded here; without
    // them there would be nothing to process.
    patcherAcceptsDrag(x, drag, view);
    // The drop point is the middle of the view: a view 400 wide and 300 high gives (200, 150). The
    // drag is not stored on the patcher, so "isindrop" does not report an inserted drag.
    jdrag_process_drop(drag, x, view, gensym("dropaction"), nullptr, r.width * 0.5, r.height * 0.5);
}

long patcherIsInDrop(t_object *x, t_object **drag)
{
    t_object *d = nullptr;
    if (object_obex_lookup(x, gensym("###dropitem###"), &d) != 0 || !d)
        return 0;
    // The out argument is optional; a caller that only needs the yes or no can pass null.
    if (drag)
        *drag = d;
    return 1;
}

/* The handlers: each is called as handler(patcher, drag, item index, view, argument). */

void setBoxText(t_object *view, t_object *box, t_symbol *text)
{
    // The view is asked first, so a view without this message leaves the box empty instead of
    // failing.
    if (zov::toolkit::understands(view, gensym("insertboxtext")))
        object_method(view, gensym("insertboxtext"), box, text->s_name);
}

void beginEditing(t_object *view, t_object *box)
{
    // Sent as a typed message with the box as its one atom, unlike "insertboxtext", which takes
    // plain C arguments.
    t_atom a = zov::objectAtom(box);
    if (zov::toolkit::understands(view, gensym("begineditbox")))
        object_method_typed(view, gensym("begineditbox"), 1, &a, nullptr);
}

std::string plainItem(t_object *drag, long i) { return jdrag_getitemstring(drag, i, 0, 0); }
// The quoted form is for names that become part of an object box's text, where a space would
// otherwise split them. Calls that take the name as a string or a symbol use plainItem.
std::string quotedItem(t_object *drag, long i) { return quotedDropName(plainItem(drag, i)); }

t_object *fromTemplate(t_object *drag, t_object *view, const char *format, long index = 0)
{
    // The index picks the item whose name fills the format and is passed on to jdrag_createobject,
    // so several items of one drag can each make a box.
    t_dictionary *d = dropTemplate(format, plainItem(drag, index).c_str());
    if (!d)
        return nullptr;
    t_object *made = jdrag_createobject(drag, view, d, index);
    // The template dictionary belongs to this function and is freed whether or not a box was made.
    object_free(d);
    return made;
}

/* An object box: the class text, one space, the quoted item. */
t_object *objectBox(t_object *drag, t_object *view, const char *classText)
{
    return jdrag_createnewobj(drag, view, classText, quotedItem(drag, 0).c_str());
}

struct ObjectBoxHandler {
    const char *selector;
    const char *classText;
};
const ObjectBoxHandler kObjectBoxes[] = {
    {"drag_patcher_pfft", "pfft~"},
    {"drag_patcher_poly", "poly~"},
    {"drag_audioplugin_vst", "vst~"},
    {"drag_movie_qtmovie", "vor.movie @moviefile"},
    {"drag_javascript_js", "js"},
    {"drag_text_text", "text"},
    {"drag_shader_shader", "vor.gl.shader @name new_shader @file"},
    {"drag_shader_slab", "vor.gl.slab @file"},
    {"drag_pass", "vor.gl.pass @file"},
    {"drag_model", "vor.gl.model @file"},
    {"drag_material", "vor.gl.material @matfile"},
    {"drag_folder_folder", "folder"},
    {"drag_zovforuvra", "azvd~"},
    {"drag_zovforuvra_azvd", "azvd~"},
};

// One row per action that needs a box with several attributes set; %s stands for the first item's
// plain name. A new row is registered without further code, but it is offered only if dropSpecs
// names its selector.
struct TemplateHandler {
    const char *selector;
    const char *format;
};
const TemplateHandler kTemplates[] = {
    {"drag_image_fpic", "@zovclass fpic @pic %s @autofit 1 @forceaspect 1"},
    {"drag_image_embedded", "@zovclass fpic @embed 1 @pic %s @autofit 1 @forceaspect 1"},
    {"drag_patcher_bpatcher", "@zovclass bpatcher @embed 1 @name %s"},
    {"drag_clipping_bpatcher", "@zovclass bpatcher @embed 1 @name %s"},
    {"drag_movie_imovie", "@zovclass imovie @name %s"},
    {"drag_javascript_jsui", "@zovclass jsui @filename %s"},
    {"drag_webpage_jweb", "@zovclass jweb @url %s"},
    {"drag_folder_umenu", "@zovclass umenu @prefix %s @autopopulate 1 @depth 1"},
};

/* The selector of the call names the row; one function per table serves every row. */
template <std::size_t I>
t_object *objectBoxHandler(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    return jdrag_getobject(drag, 0) ? objectBox(drag, view, kObjectBoxes[I].classText) : nullptr;
}

template <std::size_t I>
t_object *templateHandler(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    // The result is null when no template could be built or no box was made, and the caller gets
    // it unchanged.
    return fromTemplate(drag, view, kTemplates[I].format);
}

template <std::size_t... I>
void addObjectBoxHandlers(t_class *c, std::index_sequence<I...>)
{
    (class_addmethod(c, asMethod(&objectBoxHandler<I>), kObjectBoxes[I].selector, ATOM_NOTCALLABLE, 0), ...);
}

template <std::size_t... I>
void addTemplateHandlers(t_class *c, std::index_sequence<I...>)
{
    (class_addmethod(c, asMethod(&templateHandler<I>), kTemplates[I].selector, ATOM_NOTCALLABLE, 0), ...);
}

t_object *dragFileMessage(t_object *, t_object *drag, long, t_object *view, t_symbol *arg)
{
    if (!arg || !jdrag_getobject(drag, 0))
        return nullptr;
    // The name is one symbol atom, so it stays whole even with spaces in it, and the plain form is
    // right here.
    t_atom item = zov::symbolAtom(gensym(plainItem(drag, 0).c_str()));
    return jdrag_createmessage(drag, view, &arg, 1, &item);
}

t_object *dragAbstraction(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    t_dictionary *d = dictionary_sprintf("@zovclass newobj");
    // The text is added to the finished dictionary instead of the template string, so the name is
    // not parsed as template syntax.
    dictionary_appendstring(d, gensym("text"), quotedItem(drag, 0).c_str());
    t_object *made = jdrag_createobject(drag, view, d, 0);
    object_free(d);
    return made;
}

t_object *dragSubpatcher(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    t_object *made = objectBox(drag, view, "p");
    // The file's contents can be pasted only once the "p" box exists. The box is returned whatever
    // the paste does, so a failed paste leaves an empty subpatcher named after the file.
    if (made)
        jpatchercontroller_pastefileintoobject(jpatcher_get_controller(x), made, plainItem(drag, 0).c_str());
    return made;
}

/* Where a dropped name lies on the search path, and whether it is a regular file. Another
   program names the files it drops: a pipe or a device would hold a read up for good, so such
   a file is neither read nor pasted. */
enum class DroppedFile { missing, regular, special };

DroppedFile locateDroppedFile(const std::string &name, char (&filename)[MAX_PATH_CHARS], short &path)
{
    std::snprintf(filename, sizeof filename, "%s", name.c_str());
    path = 0;
    uint32_t type = 0;
    // An empty name is caught before the search. No type list is given, so a file of any type is
    // found.
    if (!filename[0] || locatefile_extended(filename, &path, &type, nullptr, 0) != 0)
        return DroppedFile::missing;
    char full[MAX_PATH_CHARS] = {0};
    struct stat st {};
    // stat follows symbolic links, so a link to an ordinary file counts as regular and a link to a
    // pipe counts as special. A name that cannot be turned into a system path, or that no longer
    // exists, is reported as missing.
    if (path_toabsolutesystempath(path, filename, full) != 0 || ::stat(full, &st) != 0)
        return DroppedFile::missing;
    return S_ISREG(st.st_mode) ? DroppedFile::regular : DroppedFile::special;
}

/* The contents of item i's file pasted at the drop point, moved 15 down and right per item. */
void insertDroppedItem(t_object *x, t_object *drag, t_object *view, long i)
{
    char filename[MAX_PATH_CHARS];
    short folder = 0;
    // Only special files stop here. A missing one goes on to the controller, which gets the item's
    // name as dropped, not the location found here.
    if (locateDroppedFile(plainItem(drag, i), filename, folder) == DroppedFile::special)
        return;
    double px = 0, py = 0;
    jdrag_getlocation(drag, view, &px, &py);
    // With the drop at (100, 40), item 0 lands there and item 2 at (130, 70), so the pasted
    // contents do not cover each other exactly.
    jpatchercontroller_pastefileat(jpatcher_get_controller(x), plainItem(drag, i).c_str(), 0, px + 15.0 * i,
                                   py + 15.0 * i);
}

void dragPatcherInsert(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    // The index parameter is not used: one call inserts all the items of the drag.
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n; ++i)
        insertDroppedItem(x, drag, view, i);
}

/* The "box" dictionary of the first element of a dictionary's "boxes" array, or null. */
t_dictionary *firstBoxOf(t_dictionary *patcher)
{
    t_object *boxes = nullptr;
    long ac = 0;
    t_atom *av = nullptr;
    // Each condition guards the next, so an empty array or a first element that is not a
    // dictionary ends in null before it is read.
    if (!patcher || dictionary_getatomarray(patcher, gensym("boxes"), &boxes) != 0 || !boxes ||
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(boxes), &ac, &av) != 0 || ac < 1 ||
        atom_gettype(av) != ATOM_OBJECT)
        return nullptr;
    t_object *box = nullptr;
    auto *element = static_cast<t_dictionary *>(atom_getobj(av));
    // The result points into the given dictionary and is valid only as long as that is;
    // dragPrototype therefore frees the prototype last.
    return element && dictionary_getdictionary(element, gensym("box"), &box) == 0 ? reinterpret_cast<t_dictionary *>(box)
                                                                                   : nullptr;
}

/* Whether a patcher file's first subpatcher box ("bpatcher") embeds its patcher. */
bool fileEmbedsSubpatcher(const std::string &name)
{
    char filename[MAX_PATH_CHARS];
    short path = 0;
    // Only a regular file is opened, because this runs before insertDroppedItem could turn a
    // special file away.
    if (locateDroppedFile(name, filename, path) != DroppedFile::regular)
        return false;
    t_dictionary *file = nullptr;
    if (dictionary_read(filename, path, &file) != 0 || !file)
        return false;
    bool embeds = false;
    t_object *patcher = nullptr;
    long ac = 0;
    t_atom *av = nullptr;
    t_object *boxes = nullptr;
    if (dictionary_getdictionary(file, gensym("patcher"), &patcher) == 0 && patcher &&
        dictionary_getatomarray(reinterpret_cast<t_dictionary *>(patcher), gensym("boxes"), &boxes) == 0 && boxes &&
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(boxes), &ac, &av) == 0) {
        for (long i = 0; i < ac; ++i) {
            t_object *box = nullptr;
            auto *element = atom_gettype(av + i) == ATOM_OBJECT ? static_cast<t_dictionary *>(atom_getobj(av + i)) : nullptr;
            if (!element || dictionary_getdictionary(element, gensym("box"), &box) != 0 || !box)
                continue;
            auto *b = reinterpret_cast<t_dictionary *>(box);
            t_symbol *zovclass = nullptr;
            // Elements that are malformed or of another class are passed over; the search goes on
            // to the first "bpatcher".
            if (dictionary_getsym(b, gensym("zovclass"), &zovclass) != 0 || zovclass != gensym("bpatcher"))
                continue;
            t_atom_long embed = 0;
            // That first one decides, and the loop ends with it. With a number box, a bpatcher
            // with embed 0 and a bpatcher with embed 1, the answer is false.
            embeds = dictionary_getlong(b, gensym("embed"), &embed) == 0 && embed != 0;
            break;
        }
    }
    // The box and array pointers used above all lead into this dictionary, so it is freed only
    // after the answer is known.
    object_free(file);
    return embeds;
}

/* Each clipping: a file embedding a subpatcher box becomes a subpatcher box extracting it,
   any other is inserted. */
void dragClippingPatcher(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    const long n = jdrag_itemcount(drag);
    // The role belongs to the whole drag, so it is read once and either all items go to the
    // snippet layer or none do.
    const bool snippet = hasRole(drag, "snippetfile");
    for (long i = 0; i < n; ++i) {
        if (snippet)
            editingSeams().dropSnippetFile(x, drag, i, view, plainItem(drag, i).c_str());
        else if (fileEmbedsSubpatcher(plainItem(drag, i)))
            fromTemplate(drag, view, "@zovclass bpatcher @extract 1 @name %s", i);
        else
            insertDroppedItem(x, drag, view, i);
    }
}

/* A new instance of the dragged prototype: the first box of its file, named after it. */
t_object *dragPrototype(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    t_symbol *name = jdrag_getitemsymbol(drag, 0);
    t_dictionary *prototype = nullptr;
    if (!name || name == gensym("") || prototype_getdictionary(nullptr, name, &prototype) != 0 || !prototype)
        return nullptr;
    t_object *made = nullptr;
    if (t_dictionary *box = firstBoxOf(prototype)) {
        // The name must be in the dictionary before the box is created from it, so that the new
        // box carries it.
        dictionary_appendsym(box, gensym("prototypename"), name);
        made = jdrag_createobject(drag, view, box, 0);
    }
    object_free(prototype);
    return made;
}

/* What an attribute row being dragged answers through out arguments. */
bool attributeGoesToBox(t_object *item)
{
    // The item answers through the pointer, so the variable starts at 0: an item without this
    // message is treated as an attribute of the object, not of the box.
    long flag = 0;
    if (zov::toolkit::understands(item, gensym("sendboxattr")))
        object_method(item, gensym("sendboxattr"), &flag);
    return flag != 0;
}

t_symbol *attributeMessageName(t_object *item)
{
    t_symbol *name = nullptr;
    if (zov::toolkit::understands(item, gensym("getmsgname")))
        object_method(item, gensym("getmsgname"), &name);
    // An empty name is turned into null, so the callers need a single test to give up.
    return name && name != gensym("") ? name : nullptr;
}

/* A message box of the selector and atoms; for an attribute of the box itself, "sendbox" with
   the selector first. */
t_object *attributeMessage(t_object *drag, t_object *view, bool toBox, t_symbol *selector, long argc, t_atom *argv)
{
    if (!toBox)
        return jdrag_createmessage(drag, view, &selector, argc, argv);
    // One place more than the arguments, for the selector. The selector "color" with 1 0 0 1
    // becomes "sendbox color 1 0 0 1", with five atoms after "sendbox". With argc 0 the vector
    // still holds the selector and argv is not read.
    std::vector<t_atom> atoms(static_cast<std::size_t>(argc) + 1);
    atom_setsym(atoms.data(), selector);
    for (long i = 0; i < argc; ++i)
        atoms[static_cast<std::size_t>(i) + 1] = argv[i];
    t_symbol *sendbox = gensym("sendbox");
    return jdrag_createmessage(drag, view, &sendbox, argc + 1, atoms.data());
}

/* The attribute's message with its argument pattern ($1, $2...). */
t_object *dragAttrDollarArgs(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    t_symbol *name = item ? attributeMessageName(item) : nullptr;
    if (!name)
        return nullptr;
    t_atom pattern[16];
    // Goes in as the room in the local array and comes back as the number of atoms. The item may
    // fill that array or point av at one of its own.
    long ac = 16;
    t_atom *av = pattern;
    if (zov::toolkit::understands(item, gensym("getformat")))
        object_method(item, gensym("getformat"), &ac, &av);
    if (!av)
        ac = 0;
    // The count is limited only for the local array, which has 16 places; an array supplied by the
    // item may be longer.
    if (av == pattern && ac > 16)
        ac = 16;
    t_object *made = attributeMessage(drag, view, attributeGoesToBox(item), name, ac, av);
    // An array that came from the item belongs to this function now. It is freed after the message
    // box has been made from it, while the local one must not be passed to the memory manager.
    if (av != pattern)
        sysmem_freeptr(av);
    return made;
}

/* The attribute's name with its current values; nothing without a value. */
t_object *dragAttrValues(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    // The name comes from the drag item here, not from "getmsgname" as in dragAttrDollarArgs.
    t_symbol *name = zov::toolkit::dragItemName(drag, 0);
    if (!item || !name || name == gensym(""))
        return nullptr;
    long ac = 0;
    t_atom *av = nullptr;
    if (zov::toolkit::understands(item, gensym("getcurrentvalue")))
        object_method(item, gensym("getcurrentvalue"), &ac, &av);
    // The values are used before the array is freed on the next line, which happens whether or not
    // a box was made.
    t_object *made = ac > 0 && av ? attributeMessage(drag, view, attributeGoesToBox(item), name, ac, av) : nullptr;
    sysmem_freeptr(av);
    return made;
}

/* The attribute's message name alone. */
t_object *dragAttrNoArgs(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    t_symbol *name = item ? attributeMessageName(item) : nullptr;
    // Passing 0 atoms is allowed: the result is the bare name or, for an attribute of the box,
    // "sendbox" and the name.
    return name ? attributeMessage(drag, view, attributeGoesToBox(item), name, 0, nullptr) : nullptr;
}

void dragPatcherOpen(t_object *, t_object *drag, long, t_object *, t_symbol *)
{
    // The application object is found through the symbol it is bound to; if none is bound, or it
    // cannot open files, the drop has no effect.
    t_object *app = zov::symbol_bound_object(gensym("zov"));
    if (app && jdrag_getobject(drag, 0) && zov::toolkit::understands(app, gensym("openfile")))
        object_method(app, gensym("openfile"), symbol_unique(), gensym(plainItem(drag, 0).c_str()));
}

void setPatcherColour(t_object *x, t_object *drag, const char *attr)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    // Alpha starts at 1, so a colour given with three parts is opaque: 0.2 0.4 0.6 is set as 0.2
    // 0.4 0.6 1. Fewer than three parts change nothing.
    double c[4] = {0, 0, 0, 1};
    if (!item || object_attr_getdouble_array(item, gensym("color"), 4, c) < 3)
        return;
    t_atom a[4] = {zov::floatAtom(c[0]), zov::floatAtom(c[1]), zov::floatAtom(c[2]), zov::floatAtom(c[3])};
    // Set through the controller, as the other changes to the patcher here are, and not directly
    // on the patcher object.
    jpatchercontroller_setpatcherattr(jpatcher_get_controller(x), gensym(attr), 4, a);
}

void dragColorBg(t_object *x, t_object *drag, long, t_object *, t_symbol *) { setPatcherColour(x, drag, "locked_bgcolor"); }
void dragColorEditingBg(t_object *x, t_object *drag, long, t_object *, t_symbol *)
{
    setPatcherColour(x, drag, "editing_bgcolor");
}

/* The argument list of every item: the prefix, then each item, quoted. */
std::string everyItemArguments(t_object *drag, const char *prefix)
{
    // The prefix comes first and each item adds its own space, so "@sources" with a.wav and b.wav
    // gives "@sources a.wav b.wav" without a trailing space.
    std::string out = prefix;
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n; ++i) {
        out += ' ';
        out += quotedItem(drag, i);
    }
    return out;
}

// Shared by the three playlist actions, which differ only in the class text. All items go into one
// box, not one box per item.
t_object *dragPlaylist(t_object *drag, t_object *view, const char *classText)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    return jdrag_createnewobj(drag, view, classText, everyItemArguments(drag, "@sources").c_str());
}

t_object *dragAudioSound(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    return dragPlaylist(drag, view, "playlist~");
}
t_object *dragMoviePlaylist(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    return dragPlaylist(drag, view, "vor.playlist");
}
t_object *dragDictPlaylist(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    return dragPlaylist(drag, view, "playlist");
}

t_object *dragSfplay(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    t_object *made = jdrag_createnewobj(drag, view, "sfplay~", ("2 @audiofile " + quotedItem(drag, 0)).c_str());
    // The made result is the box; the message has to go to the object inside it, which may be null
    // if the object could not be created.
    t_object *o = made ? jbox_get_object(made) : nullptr;
    // "open" takes the name as a single symbol, so the plain form is used here although the box
    // text holds the quoted one.
    if (o && zov::toolkit::understands(o, gensym("open")))
        object_method(o, gensym("open"), gensym(plainItem(drag, 0).c_str()));
    return made;
}

t_object *dragBuffer(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    const std::string q = quotedItem(drag, 0);
    std::string channels;
    // Starts zeroed, so the two pointers freed below have a defined value even when the header
    // cannot be read.
    t_soundfileinfo info{};
    if (sndfile_info(plainItem(drag, 0).c_str(), 0, 0, &info) == 0 && info.channels > 0)
        channels = std::to_string(info.channels);
    sysmem_freeptr(info.inst);
    sysmem_freeptr(info.mark);
    // The name is given twice, as the buffer's name and as the file to read. A stereo drum.wav
    // gives "drum.wav drum.wav -1 2"; if the channel count is unknown, the last argument is simply
    // left out.
    const std::string args = q + " " + q + " -1 " + channels;
    return jdrag_createnewobj(drag, view, "buffer~", args.c_str());
}

t_object *dragUlk(t_object *x, t_object *drag, long, t_object *view, t_symbol *, const char *inBox)
{
    if (!jdrag_getobject(drag, 0))
        return nullptr;
    // In an ordinary patcher the caller's class text is used. In any other namespace the same file
    // is loaded by "ulk", so both roles share that text.
    return objectBox(drag, view, classNamespace(x) == gensym("box") ? inBox : "ulk @ulk");
}
t_object *dragUlkDsp(t_object *x, t_object *drag, long i, t_object *view, t_symbol *a)
{
    return dragUlk(x, drag, i, view, a, "ulk~ @ulk");
}
t_object *dragUlkVor(t_object *x, t_object *drag, long i, t_object *view, t_symbol *a)
{
    return dragUlk(x, drag, i, view, a, "vor.ulk @ulk");
}

t_object *dragMessage(t_object *, t_object *drag, long, t_object *view, t_symbol *)
{
    t_symbol *name = zov::toolkit::dragItemName(drag, 0);
    if (!name)
        return nullptr;
    const char *n = name->s_name;
    // The default for a name without a box of its own: a message box with the item's text. The
    // names tested below get a fixed box, so "int" makes a number box and "bang" a button.
    const char *format = "@zovclass message @text %s";
    if (!std::strcmp(n, "int"))
        format = "@zovclass number";
    else if (!std::strcmp(n, "float"))
        format = "@zovclass flonum";
    else if (!std::strcmp(n, "bang"))
        format = "@zovclass button";
    else if (!std::strcmp(n, "list") || !std::strcmp(n, "anything"))
        format = "@zovclass message @text \"$1 $2\"";
    // Only the default format has a place for the item; the fixed ones take the path below.
    if (std::strstr(format, "%s"))
        return fromTemplate(drag, view, format);
    // The fixed text is passed as an argument to "%s", so that it is not itself read as a format.
    t_dictionary *d = dictionary_sprintf("%s", format);
    t_object *made = d ? jdrag_createobject(drag, view, d, 0) : nullptr;
    if (d)
        object_free(d);
    return made;
}

t_object *dragAttrui(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    t_symbol *name = zov::toolkit::dragItemName(drag, 0);
    if (!item || !name)
        return nullptr;
    t_dictionary *d = dictionary_sprintf("@zovclass newobj @text attrui");
    t_object *made = d ? jdrag_createobject(drag, view, d, 0) : nullptr;
    if (d)
        object_free(d);
    // The attribute can be chosen only once the box exists, so "attr" is set in a second step,
    // through the controller. If no box was made, nothing is set.
    if (made) {
        t_atom box = zov::objectAtom(made);
        t_atom value = zov::symbolAtom(name);
        jpatchercontroller_setattr(jpatcher_get_controller(x), 1, &box, gensym("attr"), 0, 1, &value);
    }
    return made;
}

/* An instance of the dragged class: a box of a user-interface class (text entry begun for the
   three text boxes), else an empty object box with the name typed into it. */
t_object *dragObjectNew(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    t_symbol *name = zov::toolkit::dragItemName(drag, 0);
    // The class is looked up in the patcher's own namespace, so a name unknown there makes no box,
    // even if another namespace has it.
    t_class *c = name ? class_findbyname(classNamespace(x), name) : nullptr;
    if (!c)
        return nullptr;
    const bool ui = class_is_ui(c) != 0;
    t_dictionary *d = dictionary_new();
    // A user-interface class is its own box class; any other class lives inside a "newobj" box and
    // gets its name as text afterwards.
    dictionary_appendsym(d, gensym("zovclass"), ui ? name : gensym("newobj"));
    t_object *made = jdrag_createobject(drag, view, d, 0);
    object_free(d);
    // Typing text or starting an edit needs a view. Without one the box is returned as it was
    // created, which for an ordinary class means without its name.
    if (!made || !view)
        return made;
    if (!ui)
        setBoxText(view, made, name);
    else if (name == gensym("newobj") || name == gensym("message") || name == gensym("comment"))
        beginEditing(view, made);
    return made;
}

void dragPatcherDictionary(t_object *x, t_object *drag, long, t_object *view, t_symbol *)
{
    double px = 0, py = 0;
    jdrag_getlocation(drag, view, &px, &py);
    // The item string is handed over as a symbol, and the contents go in at the drop point.
    jpatchercontroller_pastedictionaryat(jpatcher_get_controller(x), gensym(plainItem(drag, 0).c_str()), nullptr, px,
                                         py);
}

} // namespace

void addPatcherDropMessages()
{
    // The patcher class must be registered before this runs; otherwise the function returns
    // without a sign and patchers get none of the messages.
    t_class *c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    if (!c)
        return;
    class_addmethod(c, asMethod(&patcherAcceptsDrag), "acceptsdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherCouldAcceptDrag), "couldacceptdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherDragEnter), "dragenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherDragMove), "dragmove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherDragExit), "dragexit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherDragDrop), "dragdrop", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherDragFail), "dragfail", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherInsertDrag), "insertdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&patcherIsInDrop), "isindrop", ATOM_NOTCALLABLE, 0);
    // The index sequences come from the table sizes, so a row added to either table is registered
    // without a change here.
    addObjectBoxHandlers(c, std::make_index_sequence<std::size(kObjectBoxes)>());
    addTemplateHandlers(c, std::make_index_sequence<std::size(kTemplates)>());
    // From here on a selector must be spelled as in dropSpecs. A mismatch gives no error: dragAdd
    // finds the action not understood and leaves it out.
    class_addmethod(c, asMethod(&dragFileMessage), "drag_file_message", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAbstraction), "drag_patcher_abstraction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragSubpatcher), "drag_patcher_subpatcher", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragPatcherInsert), "drag_patcher_insert", ATOM_NOTCALLABLE, 0);
    // One handler serves both selectors, since opening a file needs only the item's name.
    class_addmethod(c, asMethod(&dragPatcherOpen), "drag_patcher_open", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragPatcherOpen), "drag_clipping_open", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragColorBg), "drag_color_bg", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragColorEditingBg), "drag_color_editingbg", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAudioSound), "drag_audiofile_sound", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragMoviePlaylist), "drag_movie_playlist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragDictPlaylist), "drag_dict_playlist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragSfplay), "drag_audiofile_sfplay", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragBuffer), "drag_audiofile_buffer", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragUlkDsp), "drag_ulkdsp", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragUlkVor), "drag_ulkvor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragMessage), "drag_message", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragPatcherDictionary), "drag_patcher_dictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAttrui), "drag_attr_attrui", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAttrDollarArgs), "drag_attr_dollarargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAttrValues), "drag_attr_values", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragAttrNoArgs), "drag_attr_noargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragPrototype), "drag_prototype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragClippingPatcher), "drag_clipping_patcher", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragObjectNew), "drag_object_new", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::editing
