/* The class "project": its categories, creation and freeing, the current project of an event,
   and the helpers the other files of this layer share. */

#include "projects/project.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "projects/projectinternal.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "object/liveobjects.h"
#include "object/objectutilities.h"

using namespace zov::projects;

namespace {

t_class *g_projectClass = nullptr;
// Doubles as the "built" mark: makeCategories returns at once when it is set, and
// project_getcategory gives null while it is not.
t_linklist *g_categories = nullptr;
// A fixed array, so a category's address serves as its identity and its position as its index.
t_projectcategory g_records[PROJECT_NUM_CATEGORIES];

// Null until a setter runs; layerSeams and coverImageSeams then fall back to built-in values.
std::atomic<const ProjectLayerSeams *> g_seams{nullptr};
std::atomic<const CoverImageSeams *> g_coverImages{nullptr};

int64_t systemNow() { return systime_seconds(); }
long noHostDevice(t_object *) { return 0; }

// The entries are symbols, which the list does not own, so it is flagged as holding plain data.
t_linklist *kindList(std::initializer_list<const char *> names)
{
    t_linklist *list = linklist_new();
    linklist_flags(list, OBJ_FLAG_DATA);
    for (const char *n : names)
        linklist_append(list, gensym(n));
    return list;
}

// The order of the records matters, because project_category_forkind takes the first that accepts
// a kind. A record with an accepted list takes just those kinds; "other" has none and instead
// takes whatever its excluded list does not name. So "json" goes to index 3, "data", and a kind
// that no list names goes to index 5, "other".
void makeCategories()
{
    if (g_categories)
        return;
    g_categories = linklist_new();
    linklist_flags(g_categories, OBJ_FLAG_DATA);
    g_records[0] = t_projectcategory{gensym("patchers"), kindList({"patcher", "helpfile", "clipping", "snippetfile", "zovforuvra"}),
                    nullptr};
    g_records[1] = t_projectcategory{gensym("media"),
                    kindList({"audiofile", "moviefile", "imagefile", "vectorimagefile", "material", "model"}), nullptr};
    g_records[2] = t_projectcategory{gensym("code"), kindList({"javascript", "shader", "pass", "java", "lua", "ulkvor", "ulkdsp"}),
                    nullptr};
    g_records[3] = t_projectcategory{gensym("data"), kindList({"textfile", "xmlfile", "json"}), nullptr};
    g_records[4] = t_projectcategory{gensym("externals"), kindList({"object"}), nullptr};
    g_records[5] = t_projectcategory{gensym("other"), nullptr,
                    kindList({"patcher", "helpfile", "ulkvor", "ulkdsp", "audiofile", "moviefile", "imagefile",
                              "vectorimagefile", "javascript", "shader", "pass", "java", "lua", "ulkvor", "ulkdsp",
                              "textfile", "xmlfile", "json", "material", "model", "collective", "object"})};
    for (t_projectcategory &c : g_records)
        linklist_append(g_categories, &c);
}

/* One pass under one lock: asking for each index in turn took the lock and walked the list
   again for every kind, which made finding an item's category most of a project lookup. */
bool listHolds(t_linklist *list, t_symbol *kind)
{
    // gensym gives one pointer for each name, so comparing pointers is enough to match a kind. The
    // search yields an index, so a match at 0 counts too.
    return linklist_findfirst(list, nullptr, &linklist_match, kind) >= 0;
}

/* A folder where no project may live: the home folder, a volume root or a "Desktop". */
bool refusedLocation(short folder, std::string *where)
{
    char path[MAX_PATH_CHARS] = {}, home[MAX_PATH_CHARS] = {};
    // A folder that cannot be turned into a path is refused with *where left as it was;
    // project_new reads an empty string there as the sign to fail without a message.
    if (path_topathname(folder, "", path) != 0)
        return true;
    *where = path;
    std::string p = path;
    short homeFolder = path_userfolder();
    // One trailing slash is dropped from both sides before comparing, so "/home/u/" equals
    // "/home/u". Just the home folder itself matches here; "/home/u/work" goes on to the later
    // tests.
    if (homeFolder && path_topathname(homeFolder, "", home) == 0) {
        std::string h = home;
        if (!h.empty() && h.back() == '/')
            h.pop_back();
        std::string q = p;
        if (!q.empty() && q.back() == '/')
            q.pop_back();
        if (q == h)
            return true;
    }
    if (!p.empty() && p.back() == '/')
        return true;
    if (path_isroot(folder))
        return true;
    char own[MAX_PATH_CHARS] = {};
    short parent = 0;
    // An exact, case-sensitive match on the folder's own last name, wherever that folder lies.
    if (path_getname(folder, own, &parent) == 0 && std::strcmp(own, "Desktop") == 0)
        return true;
    return false;
}

bool isAscii(const char *text)
{
    // Read as unsigned bytes: where char is signed, a byte such as 0xC3 would be negative and pass
    // the comparison with 0x80.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

// An ASCII name comes back as the same symbol. Any other is copied into a buffer, which cuts it at
// MAX_PATH_CHARS - 1 bytes, conformed in place and made a symbol again. The name must not be null.
t_symbol *conformedName(t_symbol *name)
{
    if (isAscii(name->s_name))
        return name;
    char buffer[MAX_PATH_CHARS] = {};
    std::snprintf(buffer, sizeof buffer, "%s", name->s_name);
    locatefile_conformname(buffer);
    return gensym(buffer);
}

// Runs from the project's qelem, which refreshView sets. The view may be gone by then, as
// project_free clears projectview before it frees the window.
void viewUpdate(t_project *x)
{
    if (x->projectview)
        object_method(x->projectview, gensym("refresh"));
}

/* The attributes' setters and getters. */
t_zov_err setFlagAttr(t_project *x, t_object *attr, long argc, t_atom *argv, char *field)
{
    (void)x;
    (void)attr;
    *field = argc > 0 && argv && atom_getlong(argv) != 0;
    return ZOV_ERR_NONE;
}

// The new value is stored before project_organize_setup runs, so that call sees the flag as just
// set.
t_zov_err setAutoorganizeAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    x->autoorganize = argc > 0 && argv && atom_getlong(argv) != 0;
    project_organize_setup(x, 0);
    return ZOV_ERR_NONE;
}

// setFlagAttr reduces the value to 0 or 1, so 5 is stored as 1, and a call without atoms stores 0.
t_zov_err setHideAttr(t_project *x, t_object *a, long argc, t_atom *argv)
{
    return setFlagAttr(x, a, argc, argv, &x->hideprojectwindow);
}

t_zov_err setAutolocalizeAttr(t_project *x, t_object *a, long argc, t_atom *argv)
{
    return setFlagAttr(x, a, argc, argv, &x->autolocalize);
}

// The callback answers 1 for an item that is not explicit, meaning one the user did not add by
// itself, and 0 for an explicit one, which stays.
void removeImplicitItems(t_project *x)
{
    project_iterate_specs(
        x, [](t_project *, t_dataspec *item, t_projectcategory *, void *) -> long { return item->isexplicit ? 0 : 1; },
        nullptr);
}

// Turning it on when it is already on does nothing, which spares a new scan. Every other call
// first drops the implicit items, so switching off leaves the explicit ones and switching on
// collects dependencies from a clean start.
t_zov_err setShowdependenciesAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    const char on = argc > 0 && argv && atom_getlong(argv) != 0;
    if (on && x->showdependencies)
        return ZOV_ERR_NONE;
    x->showdependencies = on;
    removeImplicitItems(x);
    if (on) {
        // The patchers, category 0, are copied out first, because adding dependencies can change
        // the very list being read. Items added during the loop below are not visited by it.
        std::vector<t_dataspec *> patchers;
        const long n = static_cast<long>(linklist_getsize(x->items[0]));
        for (long i = 0; i < n; ++i)
            patchers.push_back(static_cast<t_dataspec *>(linklist_getindex(x->items[0], i)));
        for (t_dataspec *item : patchers)
            project_add_dependencies_forspec(x, item);
    }
    refreshView(x);
    return ZOV_ERR_NONE;
}

t_zov_err setBrowsertextAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    t_symbol *s = argc > 0 && argv ? atom_getsym(argv) : nullptr;
    // A missing symbol becomes the empty one, so browsertext is never left null by this setter.
    x->browsertext = s ? s : gensym("");
    return ZOV_ERR_NONE;
}

t_zov_err getFilepathAttr(t_project *x, t_object *, long *argc, t_atom **argv)
{
    // A caller that brings no atom gets one allocated here. No pointer to it is kept, so freeing
    // it is the caller's part.
    if (!*argv || *argc < 1) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    // Set before the folder is tested, so the atom holds a valid symbol on the error return as
    // well.
    atom_setsym(*argv, gensym(""));
    if (x->folder >= 0)
        return ZOV_ERR_GENERIC;
    char file[MAX_PATH_CHARS] = {}, path[MAX_PATH_CHARS] = {};
    std::snprintf(file, sizeof file, "%s.zovproj", x->name ? x->name->s_name : "");
    if (path_topotentialname(x->folder, file, path, 0) == 0)
        atom_setsym(*argv, gensym(path));
    return ZOV_ERR_NONE;
}

// Turns the stored code into its position in the "enumvals" list of the attribute. It must stay in
// step with the codes table in setAzvdtypeAttr: index 2 is stored as "mmmm" and read back as 2. An
// unknown code reads as 0.
long typeIndex(uint32_t code)
{
    switch (code) {
    case fourcc("aaaa"):
        return 1;
    case fourcc("mmmm"):
        return 2;
    case fourcc("iiii"):
        return 3;
    default:
        return 0;
    }
}

t_zov_err getAzvdtypeAttr(t_project *x, t_object *, long *argc, t_atom **argv)
{
    if (!*argv || *argc < 1) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, typeIndex(x->azvdtype));
    return ZOV_ERR_NONE;
}

t_zov_err setAzvdtypeAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    // Anything but exactly one atom leaves the value alone and still reports no error.
    if (argc != 1 || !argv)
        return ZOV_ERR_NONE;
    static const uint32_t codes[] = {0, fourcc("aaaa"), fourcc("mmmm"), fourcc("iiii")};
    t_atom_long i = atom_getlong(argv);
    // The range test guards the table access: 4 or -1 stores 0, which typeIndex reads back as 0,
    // "None".
    x->azvdtype = i >= 1 && i <= 3 ? codes[i] : 0;
    return ZOV_ERR_NONE;
}

t_zov_err setDevpathtypeAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    project_set_devpathtype(x, argc > 0 && argv ? atom_getlong(argv) : 0);
    // The path is set again from its own stored value, since its handling depends on the type that
    // has just changed. The touch then tells those watching devpath, which was not set through its
    // own attribute here.
    project_set_devpath(x, x->devpath);
    object_attr_touch(&x->ob, gensym("devpath"));
    return ZOV_ERR_NONE;
}

t_zov_err setDevpathAttr(t_project *x, t_object *, long argc, t_atom *argv)
{
    project_set_devpath(x, argc > 0 && argv ? atom_getsym(argv) : nullptr);
    // Follows the path change, so the project's own search path entry is made with the new devpath
    // already in place.
    project_searchpath_addself(x);
    return ZOV_ERR_NONE;
}

void addAttr(t_class *c, const char *name, const char *type, long offset, method get, method set, long flags = 0)
{
    class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, offset));
}

// Null for style, label or def leaves that part out. The label goes through the format call as one
// symbol, because the parse call would split a text such as "Hide Project Window After Opening" at
// its spaces.
void describe(t_class *c, const char *name, const char *style, const char *label, const char *def, bool save)
{
    if (style)
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    if (label)
        class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    if (def)
        class_attr_addattr_parse(c, name, "default", gensym("symbol"), 0, def);
    if (save)
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

void registerAttributes(t_class *c)
{
    // The sticky value is an attribute-attribute object, as every sticky table holds.
    t_atom category;
    atom_setsym(&category, gensym_tr("Project"));
    // The category sticks to the attributes added from here until class_sticky_clear at the end of
    // this function, so a new attribute of this group belongs between the two.
    class_sticky(c, gensym("sticky_attr"), gensym("category"),
                 attribute_new_atoms("category", gensym("symbol"), 0, 1, &category));
    addAttr(c, "autoorganize", "char", offsetof(t_project, autoorganize), nullptr, zov::asMethod(&setAutoorganizeAttr));
    describe(c, "autoorganize", "onoff", "Keep Project Folder Organized", "1", false);
    addAttr(c, "hideprojectwindow", "char", offsetof(t_project, hideprojectwindow), nullptr,
            zov::asMethod(&setHideAttr));
    describe(c, "hideprojectwindow", "onoff", "Hide Project Window After Opening", "0", false);
    addAttr(c, "showdependencies", "char", offsetof(t_project, showdependencies), nullptr,
            zov::asMethod(&setShowdependenciesAttr));
    describe(c, "showdependencies", "onoff", "Show Patcher Dependencies", "1", false);
    addAttr(c, "autolocalize", "char", offsetof(t_project, autolocalize), nullptr,
            zov::asMethod(&setAutolocalizeAttr));
    describe(c, "autolocalize", "onoff", "Always Localize Project Items", "0", false);
    addAttr(c, "browsertext", "symbol", offsetof(t_project, browsertext), nullptr, zov::asMethod(&setBrowsertextAttr));
    describe(c, "browsertext", "text_onesymbol", "Annotation", "", true);
    addAttr(c, "name", "symbol", offsetof(t_project, name), nullptr, nullptr, ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE);
    class_attr_addattr_parse(c, "name", "invisible", gensym("long"), 0, "1");
    // No field lies behind this one: the offset is 0 and the getter builds the path on each read.
    addAttr(c, "filepath", "symbol", 0, zov::asMethod(&getFilepathAttr), nullptr,
            ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE);
    class_attr_addattr_parse(c, "filepath", "invisible", gensym("long"), 0, "1");
    // Offset 0 again, because the field holds a code while the attribute's value is an index; both
    // directions must go through the accessors.
    addAttr(c, "azvdtype", "long", 0, zov::asMethod(&getAzvdtypeAttr), zov::asMethod(&setAzvdtypeAttr));
    describe(c, "azvdtype", "enumindex", "Zov for Uvra Device Type", "0", true);
    class_attr_addattr_parse(c, "azvdtype", "enumvals", gensym("atom"), 0, "None Audio MIDI Instrument");
    addAttr(c, "pluginvol", "short", offsetof(t_project, pluginvol), nullptr, nullptr,
            ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE);
    class_attr_addattr_parse(c, "pluginvol", "invisible", gensym("long"), 0, "1");
    addAttr(c, "readonly", "char", offsetof(t_project, readonly), nullptr, nullptr);
    describe(c, "readonly", "onoff", "Zov for Uvra Device is read only", "0", true);
    addAttr(c, "devpathtype", "long", offsetof(t_project, devpathtype), nullptr, zov::asMethod(&setDevpathtypeAttr));
    describe(c, "devpathtype", "enumindex", "Development Path Type", "0", true);
    // The inner quotes keep "relative to device" one entry, so the indexes are 0 disabled, 1
    // relative and 2 absolute.
    class_attr_addattr_parse(c, "devpathtype", "enumvals", gensym("atom"), 0,
                             "disabled \"relative to device\" absolute");
    class_attr_addattr_parse(c, "devpathtype", "order", gensym("long"), 0, "-1");
    addAttr(c, "devpath", "symbol", offsetof(t_project, devpath), nullptr, zov::asMethod(&setDevpathAttr));
    describe(c, "devpath", "filefolder", "Development Path", ".", true);
    class_attr_addattr_parse(c, "devpath", "order", gensym("long"), 0, "-2");
    class_sticky_clear(c, gensym("sticky_attr"), gensym("category"));
}

// The class constructor receives pointer-sized integers; they are narrowed here to the short and
// long that project_new takes.
void *newProject(t_symbol *name, t_ptr_int folder, t_ptr_int flags)
{
    return project_new(name, static_cast<short>(folder), static_cast<long>(flags));
}

long hasPathMessage(t_project *x) { return project_has_path(x); }

void updateMessage(t_project *x) { refreshView(x); }

void releaseResources(t_project *x) { project_filewatchers_free(x); }

long updateCommand(t_project *x, t_symbol *command, long *flag)
{
    if (flag)
        *flag = 1;
    return object_commandenabled(&x->ob, command);
}

} // namespace

namespace zov::projects {

ProjectLayerSeams defaultProjectLayerSeams() { return {&systemNow, &noHostDevice}; }

// A null member is filled from the defaults, so callers of layerSeams can call both functions
// without a test. Each set is kept for the rest of the run, because a reference handed out earlier
// by layerSeams may still be in use after a replacement.
void setProjectLayerSeams(const ProjectLayerSeams &seams)
{
    static std::vector<std::unique_ptr<ProjectLayerSeams>> kept;
    auto s = std::make_unique<ProjectLayerSeams>(seams);
    ProjectLayerSeams d = defaultProjectLayerSeams();
    if (!s->now)
        s->now = d.now;
    if (!s->isHostDevice)
        s->isHostDevice = d.isHostDevice;
    g_seams = s.get();
    kept.push_back(std::move(s));
}

// Unlike the project seams, these are stored as given, with no null member filled in; replaced
// sets are kept for the same reason.
void setCoverImageSeams(const CoverImageSeams &seams)
{
    static std::vector<std::unique_ptr<CoverImageSeams>> kept;
    kept.push_back(std::make_unique<CoverImageSeams>(seams));
    g_coverImages = kept.back().get();
}

const CoverImageSeams &coverImageSeams()
{
    // Before a set is installed, callers get this value-initialised one instead of a null
    // reference.
    static const CoverImageSeams none{};
    const CoverImageSeams *s = g_coverImages.load();
    return s ? *s : none;
}

const ProjectLayerSeams &layerSeams()
{
    static const ProjectLayerSeams fallback = defaultProjectLayerSeams();
    const ProjectLayerSeams *s = g_seams.load();
    return s ? *s : fallback;
}

// Changes just the letters A to Z, whatever the locale. Bytes of 0x80 and above pass through, so
// UTF-8 sequences stay whole.
std::string lowerCase(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Takes the time from the layer's seams, so a replaced clock also decides the dates of new
// projects.
t_datetime nowDate()
{
    t_datetime d{};
    systime_secondstodate(layerSeams().now(), &d);
    return d;
}

// Several items can share a lower-case name, so each key holds a vector in the order of adding.
// The item's lowername must not change while it is indexed; unindexItem searches under the current
// one and would miss the old entry.
void indexItem(t_project *x, t_dataspec *item)
{
    if (x->internals)
        x->internals->byName[item->lowername].push_back(item);
}

void unindexItem(t_project *x, t_dataspec *item)
{
    if (!x->internals)
        return;
    auto found = x->internals->byName.find(item->lowername);
    if (found == x->internals->byName.end())
        return;
    auto &v = found->second;
    for (auto i = v.begin(); i != v.end(); ++i)
        if (*i == item) {
            // The loop ends right after the erase, which has made its iterator invalid.
            v.erase(i);
            break;
        }
    // An emptied key is dropped, so a key in the map stands for at least one item.
    if (v.empty())
        x->internals->byName.erase(found);
}

// The message carries two atoms, the file name and the folder id. They live on this stack frame,
// so a receiver must copy what it wants to keep.
void notifyItem(t_project *x, t_symbol *message, t_dataspec *item)
{
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    project_dataspec_topath(x, item, name, &folder);
    t_atom ref[2];
    atom_setsym(ref, gensym(name));
    atom_setlong(ref + 1, folder);
    object_notify(x, message, ref);
}

// Just sets the qelem; viewUpdate does the refresh later. Without a qelem, as near the end of
// project_free, nothing happens.
void refreshView(t_project *x)
{
    if (x->viewupdate)
        qelem_set(static_cast<t_qelem *>(x->viewupdate));
}

void deferForProject(t_project *x, void (*fn)(t_project *))
{
    defer_low(x, zov::asMethod(fn), nullptr, 0, nullptr);
}

/* Looks a name up as the project's lookup does, asking for the local copy or the global
   one; the name found goes to found (2,048 bytes). */
long locateByName(t_project *x, const char *name, long wantLocal, char *found, short *folder, long *reported)
{
    // The buffer is both input and output: the lookup starts from this copy and may overwrite it.
    // In the same way local goes in as the wish and comes out as what was found, which is what
    // reported receives.
    std::snprintf(found, MAX_PATH_CHARS, "%s", name);
    uint32_t type = 0;
    long local = wantLocal ? 1 : 0;
    long result = project_locatefile_flags(x, found, folder, &type, nullptr, 0, &local, 0);
    if (reported)
        *reported = local;
    return result;
}

void updatePathIds(t_project *x)
{
    // Held for the whole loop, so that a patcher asking currentProject while it updates finds this
    // project.
    ProjectContext context(x);
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i)
            if (auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i)); item->patcher)
                object_method(item->patcher, gensym("updatepathids"));
    }
}

// Begin and end must pair and nest, so this belongs in a local variable whose scope covers the
// work. The destructor then ends the context on every way out.
ProjectContext::ProjectContext(t_project *x) { eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, &x->ob); }
ProjectContext::~ProjectContext() { eventcontext_end(); }

// Gives 0 when found and -1 for any failure, whatever code the lookup returned. A caller that does
// not want the type may pass null for outtype.
long globalLookup(char *name, short *outpath, uint32_t *outtype, const uint32_t *types, long numtypes, long flags)
{
    uint32_t type = 0;
    return locatefile_extended_flags_internal(name, outpath, outtype ? outtype : &type, types,
                                              static_cast<short>(numtypes), flags) == 0
               ? 0
               : -1;
}

} // namespace zov::projects

extern "C" {

// out needs room for the length of in plus one and must be a different buffer, as it is emptied
// before in is read. "mY fILE" becomes "My file"; a null or empty in gives an empty string.
void string_firstupper(const char *in, char *out)
{
    if (!out)
        return;
    *out = 0;
    if (!in || !*in)
        return;
    std::size_t i = 0;
    // The casts to unsigned char are needed because toupper and tolower are undefined for negative
    // values other than EOF.
    for (; in[i]; ++i)
        out[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(in[i]))
                                          : std::tolower(static_cast<unsigned char>(in[i])));
    out[i] = 0;
}

t_projectcategory *project_getcategory(long index)
{
    return index >= 0 && index < PROJECT_NUM_CATEGORIES && g_categories ? &g_records[index] : nullptr;
}

// Compares addresses, so a copy of a record gives -1, as null does.
long project_category_index(const t_projectcategory *category)
{
    for (long i = 0; i < PROJECT_NUM_CATEGORIES; ++i)
        if (category == &g_records[i])
            return i;
    return -1;
}

long project_category_accepts(const t_projectcategory *c, t_symbol *kind)
{
    if (!c || !kind)
        return 0;
    // A null accepted list means no restriction, and a null excluded list excludes nothing.
    if (c->accepted && !listHolds(c->accepted, kind))
        return 0;
    return !(c->excluded && listHolds(c->excluded, kind));
}

// Can return null even once the categories are built: "collective" is on no accepted list and
// "other" excludes it. Callers must be ready for that, as for a null kind.
t_projectcategory *project_category_forkind(t_symbol *kind)
{
    for (t_projectcategory &c : g_records)
        if (project_category_accepts(&c, kind))
            return &c;
    return nullptr;
}

void project_init(void)
{
    if (g_projectClass)
        return;
    gensym("<none>");
    gensym("project");
    gensym(".");
    // Comes before the class exists, so the first project created already finds the categories.
    makeCategories();
    t_class *c = class_new("project", zov::asMethod(&newProject), zov::asMethod(&project_free), sizeof(t_project),
                           nullptr, 0);
    zov::projects::registerSearchPathMessages(c);
    zov::projects::registerItemMessages(c);
    zov::projects::registerFileMessages(c);
    zov::projects::registerLoadingMessages(c);
    zov::projects::registerOrganiseMessages(c);
    zov::projects::registerDeviceMessages(c);
    zov::projects::registerWindowMessages(c);
    class_addmethod(c, zov::asMethod(&hasPathMessage), "haspath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&updateMessage), "update", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&releaseResources), "releaseresources", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&project_getprojectpath), "getprojectpath", ATOM_NOTCALLABLE, 0);
    registerAttributes(c);
    // The messages and attributes are all added before the class is registered and its pointer
    // published.
    class_register(gensym("nobox"), c);
    g_projectClass = c;
    /* The project's own files: opening one (the command line, File > Open, a drop) reaches
       project_load or project_unpack by its type. */
    fileformat_add(gensym(".zovproj"), gensym("zPrj"), 0, gensym("Zov project"), gensym("project"));
    fileformat_add(gensym(".zovzip"), gensym("zZip"), 0, gensym("Zov project archive"), gensym("projectarchive"));
}

void project_shutdown(void)
{
    if (g_categories) {
        for (t_projectcategory &r : g_records) {
            // Only the kind lists are freed one by one; the records are static and are just reset
            // to empty.
            if (r.accepted)
                object_free(r.accepted);
            if (r.excluded)
                object_free(r.excluded);
            r = t_projectcategory{};
        }
        object_free(g_categories);
        g_categories = nullptr;
    }
    project_clean_defaultpath(0);
    project_clean_defaultpath(1);
}

// Gives null for a refused folder, an empty name or a failed allocation, all before anything needs
// undoing. After that the members are set up first, then the object is registered, and the search
// path and loading come last, since they work on the finished project. The object's class frees it
// through project_free.
t_project *project_new(t_symbol *name, short folder, long flags)
{
    // Folder 0 and the memory folder are no places on disk, so the location test does not apply to
    // them.
    if (folder != 0 && folder != PROJECT_MEMORY_FOLDER) {
        std::string where;
        if (refusedLocation(folder, &where)) {
            if (where.empty())
                return nullptr;
            // The name is checked only further down, so it may still be null in these messages.
            const char *n = name ? name->s_name : "";
            error("The project '%s' appears to have been moved to an inappropriate location (%s).", n, where.c_str());
            error("Please put the %s.zovproj file back in its original enclosing folder and try again.", n);
            return nullptr;
        }
    }
    if (!name || !*name->s_name) {
        warn("a project without a name is like a day without sunshine. fatal.");
        return nullptr;
    }
    if (!g_projectClass)
        project_init();
    auto *x = static_cast<t_project *>(object_alloc(g_projectClass));
    if (!x)
        return nullptr;
    x->internals = new ProjectInternals;
    for (t_linklist *&list : x->items) {
        list = linklist_new();
        linklist_flags(list, OBJ_FLAG_DATA);
    }
    x->name = conformedName(name);
    x->folder = folder;
    x->preferlocal = 1;
    x->autoorganize = 1;
    x->showdependencies = 1;
    x->viewrect[2] = 300;
    x->viewrect[3] = 500;
    x->noautostart = (flags & PROJECT_FLAG_NOAUTOSTART) != 0;
    x->nodatabase = (flags & PROJECT_FLAG_NODATABASE) != 0;
    x->browsertext = gensym("");
    x->devpath = gensym(".");
    x->creationdate = nowDate();
    x->modificationdate = x->creationdate;
    x->viewupdate = qelem_new(x, zov::asMethod(&viewUpdate));
    object_register(gensym("nobox"), symbol_unique(), x);
    x->searchpath = linklist_new();
    // These entries are memory blocks that go with the list, unlike the item lists above, which
    // hold plain data.
    linklist_flags(x->searchpath, OBJ_FLAG_MEMORY);
    if (folder != PROJECT_MEMORY_FOLDER) {
        project_searchpath_addself(x);
        project_initload(x);
        // Loading may already have built the cache; the rebuild is for when it has not.
        if (!x->cache)
            project_searchpath_rebuild(x);
    } else {
        project_searchpath_rebuild(x);
    }
    // Cleared last, so changes made by the set-up itself do not count as changes to the search
    // path.
    x->searchpathchanged = 0;
    return x;
}

// The order matters. The two marks come first, so code reached during the teardown can tell that
// the project is going. Items are cleared while their lists and the name index still exist, and
// the internals go last.
void project_free(t_project *x)
{
    x->freeing = 1;
    if (x->internals)
        *x->internals->alive = false;
    project_filewatchers_free(x);
    project_unload(x);
    if (x->window) {
        t_object *w = x->window;
        // The pointers are cleared before the window is freed, so anything that runs during the
        // free finds no window or view to use.
        x->window = nullptr;
        x->projectview = x->detailsbox = x->separatorbox = nullptr;
        object_free(w);
    }
    if (x->searchpathswindow) {
        // Detached first, so the project is not notified by a window it is freeing itself.
        object_detach_byptr(x, x->searchpathswindow);
        object_free(x->searchpathswindow);
        x->searchpathswindow = nullptr;
    }
    project_clear(x);
    for (t_linklist *&list : x->items) {
        if (list)
            object_free(list);
        list = nullptr;
    }
    project_searchpath_free(x);
    if (x->searchpath)
        object_free(x->searchpath);
    x->searchpath = nullptr;
    // Freed after the steps above, which may still ask for a refresh; once the pointer is null,
    // refreshView does nothing.
    if (x->viewupdate)
        qelem_free(static_cast<t_qelem *>(x->viewupdate));
    x->viewupdate = nullptr;
    setCoverImage(x, nullptr);
    // The folder leases are given back after the items and the search path are gone, as those can
    // refer to the folder ids.
    if (x->internals)
        for (short id : x->internals->leasedFolders)
            zov::files::releaseFolderLease(id);
    delete x->internals;
    x->internals = nullptr;
}

long project_has_path(t_project *x)
{
    if (!x)
        return 0;
    if (!x->name || !*x->name->s_name) {
        warn("project has invalid name (project_has_path()): what went wrong?");
        return 0;
    }
    // Folder 0 means no folder yet, and the memory folder marks a project that has none on disk.
    return x->folder != 0 && x->folder != PROJECT_MEMORY_FOLDER;
}

short project_getprojectpath(t_project *x) { return project_getprojectfolder(x); }

} // extern "C"

// Searches from the innermost event context outwards and returns the first project found, or null.
// A context object is either a project itself, a patcher, or something inside a patcher. For a box
// in a subpatcher the way is box, its patcher, the top patcher, and then that patcher's project.
t_object *zov::projects::currentProject()
{
    t_symbol *projectName = gensym("project");
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        t_object *o = ec->ec_object;
        // A context can outlast its object, so the pointer is checked against the live objects
        // before it is used.
        if (!o || !zov::live_object_contains(o))
            continue;
        if (object_classname(o) == projectName)
            return o;
        t_object *patcher = nullptr;
        if (object_classname(o) == gensym("jpatcher"))
            patcher = o;
        else
            object_obex_lookup(o, gensym("#P"), &patcher);
        // The project is looked up on the top patcher, so nested patchers share the one of their
        // outermost parent.
        if (patcher)
            patcher = jpatcher_get_toppatcher(patcher);
        if (!patcher)
            continue;
        if (t_object *p = object_attr_getobj(patcher, projectName))
            return p;
        // The second place to look: the attribute gave nothing, but the project may be stored in
        // the patcher's obex under the same name.
        t_object *stored = nullptr;
        if (object_obex_lookup(patcher, projectName, &stored) == 0 && stored)
            return stored;
    }
    return nullptr;
}

