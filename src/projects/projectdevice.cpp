/* Device projects: a project held by a device patcher, its development path and device type. */

#include <cstdio>
#include <cstring>
#include <string>

#include "collectives/entrynames.h"
#include "files/devicefilewriter.h"
#include "files/filedialogs.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "files/relativepath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherseams.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

// The message carries a pointer-sized integer, of which the low 32 bits are kept. Setting 0 takes
// the type away, and exportDevice then refuses the project.
void setAzvdtypeMessage(t_project *x, t_ptr_int code) { x->azvdtype = static_cast<uint32_t>(code); }
t_ptr_int getAzvdtypeMessage(t_project *x) { return x->azvdtype; }
t_object *getCoverImageMessage(t_project *x) { return x->coverimage; }
long buildToHandleMessage(t_project *) { return 0; }
void parentPatcherChanged(t_project *) {}
long getPlugDeviceMessage(t_project *x, t_object **device) { return project_getplugdevice(x, device); }
void getFolderNameMessage(t_project *x, char *text) { project_getprojectfoldername(x, text); }

/* The project's one top-level item; null when it has none or several. */
t_dataspec *onlyTopLevelItem(t_project *x)
{
    // Walks every category list, since a top-level item may sit in any of them. With one such item
    // in list 0 and another in list 2, the first is remembered and the second ends the search with
    // null.
    t_dataspec *found = nullptr;
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i));
            if (!item->toplevel)
                continue;
            if (found)
                return nullptr;
            found = item;
        }
    }
    return found;
}

/* The leading blocks of a device file, before its "ptch" block. */
struct DeviceHeader {
    // Holds tags, lengths and data together, 128 bytes in all. The bytes past used are not
    // initialised, so readers must stop at used.
    char bytes[128];
    t_ptr_uint used = 0;
};

bool readExactly(t_filehandle fh, void *buffer, t_ptr_uint count)
{
    // sysfile_read takes the wanted count and leaves the count it read in the same variable.
    // Comparing the two turns a short read near the end of the file into a failure, even when the
    // call itself reports success.
    t_ptr_uint got = count;
    return sysfile_read(fh, &got, buffer) == 0 && got == count;
}

/* Reads the blocks (a four-character tag, a little-endian 32-bit length, the data) up to the
   one tagged "ptch"; false for a block that does not fit the header, a short read, or a file
   without "ptch". */
bool readBlocksBeforePatcher(t_filehandle fh, DeviceHeader &header)
{
    for (;;) {
        unsigned char head[8];
        if (!readExactly(fh, head, sizeof head))
            return false;
        // Tested before the length is looked at or anything is stored, so the "ptch" tag and its
        // length stay out of the header and the patcher's size does not count against the 128
        // bytes.
        if (std::memcmp(head, "ptch", 4) == 0)
            return true;
        // Built byte by byte so that the result does not depend on the machine's byte order. Bytes
        // 10 01 00 00 (hex) give 16 + 256 = 272. The casts come before the shifts to keep the top
        // byte out of a signed int's sign bit.
        const uint32_t length = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                                uint32_t(head[7]) << 24;
        // Checked before either copy below, and counts the 8 bytes of tag and length as well. From
        // an empty header, a block of 120 bytes fits exactly (0 + 8 + 120 = 128), while one of 121
        // is refused.
        if (header.used + sizeof head + t_ptr_uint(length) > sizeof header.bytes)
            return false;
        std::memcpy(header.bytes + header.used, head, sizeof head);
        // Moves past the tag and length first, so that the data read next lands right behind them
        // and the block is kept as it stood in the file.
        header.used += sizeof head;
        if (!readExactly(fh, header.bytes + header.used, length))
            return false;
        header.used += length;
    }
}

bool readDeviceHeader(const char *name, short folder, DeviceHeader &header)
{
    char file[MAX_PATH_CHARS];
    // The open call gets a local copy instead of the caller's const text; a name longer than the
    // buffer is cut short.
    std::snprintf(file, sizeof file, "%s", name);
    t_filehandle fh = nullptr;
    if (path_opensysfile(file, folder, &fh, PATH_READ_PERM) != 0 || !fh)
        return false;
    // The result is kept in a variable so that the file is closed on success and failure alike.
    const bool read = readBlocksBeforePatcher(fh, header);
    sysfile_close(fh);
    return read;
}

long exportEnabledMessage(t_project *x) { return canExportDevice(x); }
long exportMessage(t_project *x) { return exportDevice(x); }

} // namespace

namespace zov::projects {

// Passing null clears the cover. The previous image is given to the release seam if one is
// installed; the project then just stores the new pointer.
void setCoverImage(t_project *x, t_object *image)
{
    if (x->coverimage && coverImageSeams().release)
        coverImageSeams().release(x->coverimage);
    x->coverimage = image;
}

// Decides whether the export command is enabled, without loading the patcher. It does not look at
// the device type or the item's kind, so an enabled command can still end in exportDevice with a
// message or with nothing done.
long canExportDevice(t_project *x)
{
    t_dataspec *item = x ? onlyTopLevelItem(x) : nullptr;
    if (!item || item->folder == PROJECT_MEMORY_FOLDER)
        return 0;
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    // The folder is tested again because an item located by name has folder 0, which passes the
    // test above, and may still turn out to be held in memory.
    return project_locate_dataspec(x, item, name, &folder) == 0 && folder != PROJECT_MEMORY_FOLDER;
}

/* The device project of the exported patcher: the project's contents (device mode) and
   search path, its folder and device settings, embedded in the patcher, which frees it. */
void embedDeviceProject(t_project *x, t_object *patcher, const char *name)
{
    // Both dictionaries are taken from x up front; the project made below is a separate object
    // filled from them, with x left as it was.
    t_dictionary *contents = project_serialize_contents(x, 1);
    t_dictionary *searchpath = project_serialize_searchpath(x);
    // Stores a marker with a null object. project_is_device goes by the result of the lookup and
    // not by the object, so the new project counts as a device project even though no host device
    // is attached to the patcher.
    object_obex_storeflags(patcher, gensym("##azvd##"), nullptr, OBJ_FLAG_REF);
    if (t_project *device = project_newfromdevicepatcher(gensym(name), patcher)) {
        // Replaces the PROJECT_MEMORY_FOLDER the project was created with, before its search path
        // and contents are read in.
        device->folder = x->folder;
        device->azvdtype = x->azvdtype;
        device->browsertext = x->browsertext;
        device->readonly = x->readonly;
        // The development path is copied field by field. Going through project_set_devpath would
        // call project_updateprojectpath and throw away the folder copied above.
        device->devpathtype = x->devpathtype;
        device->devpath = x->devpath;
        if (searchpath)
            project_deserialize_searchpath(device, searchpath);
        // The project's own folder is added after the stored search path has been read, and the
        // rebuild follows both, so that it covers them before the contents come in.
        project_searchpath_addself(device);
        project_searchpath_rebuild(device);
        if (contents)
            project_deserialize_contents(device, contents);
    }
    // Freed here whether or not the device project could be made, since this function holds both
    // dictionaries throughout.
    if (contents)
        object_free(contents);
    if (searchpath)
        object_free(searchpath);
}

/* The patcher's file text, with the project it embeds; false when it cannot be written. */
bool patcherText(t_object *patcher, std::string &out)
{
    t_handle text = sysmem_newhandle(0);
    const bool written = text && jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(patcher), text) == ZOV_ERR_NONE;
    if (written) {
        // The length comes from the handle's size and not from a search for a terminator. The text
        // is copied, so the handle can be freed below.
        out.assign(*text, static_cast<std::size_t>(sysmem_handlesize(text)));
        if (!out.empty() && out.back() == '\0')
            out.pop_back(); // the handle's terminator is not part of the file
    }
    if (text)
        sysmem_freehandle(text);
    // Empty text counts as a failure too, so exportDevice does not write a device without a
    // patcher.
    return written && !out.empty();
}

// Returns 0 for a written device, but also when the dialog is left or the item is no patcher that
// can be loaded from a file. It returns -1 when the export is refused or fails, with a message
// unless x is null. From fileload on, each way out has to free the patcher.
long exportDevice(t_project *x)
{
    if (!x)
        return -1;
    t_dataspec *item = onlyTopLevelItem(x);
    if (!item) {
        object_error(&x->ob, "Project needs to have exactly one top-level patcher.");
        return -1;
    }
    if (!x->azvdtype) {
        object_error(&x->ob, "Please define a Zov for Uvra device type in the Project Inspector");
        return -1;
    }
    char source[MAX_PATH_CHARS] = {};
    short from = 0;
    // The order counts: project_locate_dataspec fills source and from, and only then is from
    // compared with the memory folder.
    if (!project_spec_ispatcher(item) || item->folder == PROJECT_MEMORY_FOLDER ||
        project_locate_dataspec(x, item, source, &from) != 0 || from == PROJECT_MEMORY_FOLDER)
        return 0;
    // Loads the patcher from its file instead of using item->patcher, because the steps below
    // embed a second project in it and then free it.
    auto *patcher = static_cast<t_object *>(fileload(source, from));
    if (!patcher)
        return 0;
    if (!jpatcher_is_patcher(patcher)) {
        object_free(patcher);
        return 0;
    }
    char name[MAX_PATH_CHARS] = {};
    // Proposes the project's name, so "Echo" becomes "Echo.azvd". The dialog writes the user's
    // choice back into the same buffer.
    std::snprintf(name, sizeof name, "%s.azvd", x->name->s_name);
    uint32_t types[] = {fourcc("azvd")};
    uint32_t type = 0;
    short folder = 0;
    dialog_setkey(fourcc("azvd"));
    saveas_promptset("Export as Zov for Uvra Device...");
    saveas_autoextension(1);
    saveas_setselectedtype(fourcc("azvd"));
    // A nonzero result includes a cancelled dialog, so it ends quietly with 0 and no message.
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0) {
        object_free(patcher);
        return 0;
    }
    // The name is used together with the chosen folder, so it has to be a single component that
    // cannot lead to another place.
    if (!zov::collectives::isSafeComponent(name)) {
        object_free(patcher);
        object_error(&x->ob, "Could not open %s for writing", name);
        return -1;
    }
    embedDeviceProject(x, patcher, name);
    std::string text;
    // Has to follow the embedding, as the saved text includes the embedded project. The text is a
    // copy of its own, so the patcher can be freed before the file is written.
    const bool made = patcherText(patcher, text);
    object_free(patcher);
    // The device carries the patcher with its project, the project's device type and its
    // browser text as the annotation.
    const char *annotation = x->browsertext ? x->browsertext->s_name : "";
    // When no text was made, the test stops at the first part and writeDeviceFile is not called,
    // so no file is begun.
    if (!made || zov::files::writeDeviceFile(name, folder, x->azvdtype, annotation, text.data(), text.size()) != 0) {
        object_error(&x->ob, "Could not open %s for writing", name);
        return -1;
    }
    return 0;
}

void registerDeviceMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&exportMessage), "exportazvd_internal", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&exportEnabledMessage), "exportazvdenable_internal", ATOM_NOTCALLABLE, 0);
    /* The patcher makes the device project of a patcher loaded in the host or from a device. */
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    // Set on a copy of the current seams, which is then stored back whole; the entries set
    // elsewhere keep their values.
    seams.projectFromDictionary = [](t_object *patcher, t_dictionary *d) {
        return reinterpret_cast<t_object *>(project_newfrompatcherdictionary(patcher, d));
    };
    seams.projectFromDevice = [](t_symbol *name, t_object *patcher) {
        return reinterpret_cast<t_object *>(project_newfromdevicepatcher(name, patcher));
    };
    zov::patcher::setPatcherSeams(seams);
    class_addmethod(c, zov::asMethod(&getPlugDeviceMessage), "getplugdevice", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setAzvdtypeMessage), "setazvdtype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getAzvdtypeMessage), "getazvdtype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCoverImageMessage), "getcoverimage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&parentPatcherChanged), "parentpatcher_changed", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&buildToHandleMessage), "buildtohandle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getFolderNameMessage), "getfoldername", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::projects

extern "C" {

long project_getplugdevice(t_project *x, t_object **device)
{
    // Stays null without a project, an owner or a stored device, and is handed out in that state
    // so that callers do not read an old pointer.
    t_object *found = nullptr;
    if (x && x->owner)
        object_obex_lookup(x->owner, gensym("##plugdevice##"), &found);
    if (device)
        *device = found;
    return found ? 0 : -1;
}

long project_is_device(t_project *x)
{
    // A device project needs an owner, so this answers 0 until project_setowner has run.
    if (!x || !x->owner)
        return 0;
    t_object *device = nullptr;
    project_getplugdevice(x, &device);
    // Either the class name or the host's own test is enough. When neither matches, the "##azvd##"
    // marker decides, which covers patchers prepared for export.
    if (device && (object_classname(device) == gensym("uvraowner") || layerSeams().isHostDevice(device)))
        return 1;
    t_object *marker = nullptr;
    return object_obex_lookup(x->owner, gensym("##azvd##"), &marker) == 0 ? 1 : 0;
}

long project_is_frozendevice(t_project *x, t_object **collective)
{
    // Cleared before the first early return, so the caller gets null whenever the answer is 0.
    if (collective)
        *collective = nullptr;
    if (!project_is_device(x))
        return 0;
    // What makes a device project frozen is that its owner patcher carries a collective.
    t_object *coll = jpatcher_get_collective(x->owner);
    if (!coll)
        return 0;
    if (collective)
        *collective = coll;
    return 1;
}

void project_setowner(t_project *x, t_object *patcher)
{
    x->owner = patcher;
    // Reset first, so that an owner without a "vol" entry, or no owner at all, does not leave the
    // previous owner's folder behind.
    x->ownervol = 0;
    t_atom_long vol = 0;
    if (patcher && object_obex_lookuplong(patcher, gensym("vol"), &vol) == 0)
        x->ownervol = static_cast<short>(vol);
}

void project_embed_in_existing_patcher(t_project *x, t_object *patcher)
{
    if (!x || !patcher)
        return;
    t_object *existing = object_attr_getobj(patcher, gensym("project"));
    // Leaves the project alone when it is already the one embedded, so a repeated call does not
    // free x itself.
    if (existing && existing != &x->ob) {
        cpost("existing project found while embedding project in patcher. freeing, but this should be "
              "investigated.\n");
        object_free(existing);
    }
    object_method(patcher, gensym("embedproject"), x);
    // Reads the attribute back after the message and sets it directly if the patcher did not take
    // the project that way.
    if (object_attr_getobj(patcher, gensym("project")) != &x->ob)
        object_attr_setobj(patcher, gensym("project"), &x->ob);
    // The patcher itself becomes an item of its project. If the project refuses the item, nothing
    // else holds it and it is freed here.
    if (t_dataspec *item = project_create_dataspec_forjpatcher(x, patcher))
        if (project_add_dataspec(x, item) != 0)
            sysmem_freeptr(item);
}

t_project *project_newfromdevicepatcher(t_symbol *name, t_object *patcher)
{
    // Starts in memory with no folder on disk, and with the flag that turns autostart off.
    t_project *x = project_new(name, PROJECT_MEMORY_FOLDER, PROJECT_FLAG_NOAUTOSTART);
    if (!x)
        return nullptr;
    x->hideprojectwindow = 1;
    // The owner is set before embedding, so that project_is_device can already recognise the
    // project while its first item is made.
    project_setowner(x, patcher);
    project_embed_in_existing_patcher(x, patcher);
    return x;
}

t_project *project_newfrompatcherdictionary(t_object *patcher, t_dictionary *d)
{
    if (!patcher || !d)
        return nullptr;
    t_object *name = nullptr;
    // The slot holds a symbol stored under an object pointer, hence the cast back to t_symbol
    // below. Without a name no project is made.
    if (object_obex_lookup(patcher, gensym("##devicename##"), &name) != 0 || !name) {
        warn("device project: device patcher has no name!");
        return nullptr;
    }
    t_project *x = project_new(reinterpret_cast<t_symbol *>(name), PROJECT_MEMORY_FOLDER, PROJECT_FLAG_NOAUTOSTART);
    if (!x)
        return nullptr;
    project_setowner(x, patcher);
    project_embed_in_existing_patcher(x, patcher);
    // The saved state is read after embedding, when the project already has its owner and the item
    // for the patcher.
    project_deserialize(x, d);
    refreshView(x);
    // The open actions are handed to deferForProject and not run inside this call, which is still
    // part of loading the patcher.
    deferForProject(x, &project_openactions_read);
    return x;
}

void project_getprojectfoldername(t_project *x, char *text)
{
    if (!text)
        return;
    *text = 0;
    if (!x || !x->name)
        return;
    const bool device = project_is_device(x);
    // Text is already empty here: a device with a development path type gets no default folder
    // name.
    if (device && x->devpathtype != 0)
        return;
    std::string name = x->name->s_name;
    if (device) {
        // The length test comes first because size() - 5 would wrap round to a huge number for a
        // shorter name. "Echo.azvd" has 9 characters, matches at position 4 and is cut to "Echo",
        // which gives "Echo Project"; an ordinary project keeps its name unchanged.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".azvd") == 0)
            name.resize(name.size() - 5);
        name += " Project";
    }
    std::snprintf(text, MAX_PATH_CHARS, "%s", name.c_str());
}

void project_set_devpathtype(t_project *x, t_atom_long type)
{
    // Accepts 0, 1 and 2. A value such as 3 or -1, or a project that is no device, ends up as type
    // 0 with the devpath attribute disabled.
    if (project_is_device(x) && type >= 0 && type < 3) {
        x->devpathtype = type;
        object_attr_setdisabled(&x->ob, gensym("devpath"), type == 0);
    } else {
        x->devpathtype = 0;
        object_attr_setdisabled(&x->ob, gensym("devpath"), 1);
    }
}

void project_set_devpath(t_project *x, t_symbol *path)
{
    if (!project_is_device(x)) {
        // An ordinary project gets the neutral path "." and returns without touching its folder.
        x->devpath = gensym(".");
        return;
    }
    if (!path || !*path->s_name)
        path = gensym(".");
    const char *text = path->s_name;
    if (x->devpathtype == 2) {
        char name[MAX_PATH_CHARS] = {}, formed[MAX_PATH_CHARS] = {};
        short folder = 0;
        // Type 2 wants an absolute path. A relative one is resolved against pluginvol, with the
        // last argument 0 so that storing a path does not create a folder. If a conversion fails,
        // the path is kept as it was given.
        if (path_isrelativepath(text) && x->pluginvol) {
            if (path_fromrelativepath(x->pluginvol, text, name, &folder, 0) == 0 &&
                path_topathname(folder, name, formed) == 0)
                path = gensym(formed);
        } else if (path_nameconform(text, formed, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) == 0) {
            path = gensym(formed);
        }
    } else if (x->devpathtype == 1 && x->pluginvol && !path_isrelativepath(text)) {
        char relative[MAX_PATH_CHARS] = {};
        if (path_torelativepath(x->pluginvol, text, relative) == 0)
            path = gensym(relative);
    }
    x->devpath = path;
    // Comes after the new path is stored, since it drops the cached folder and works out the
    // project folder afresh.
    project_updateprojectpath(x);
}

short project_get_devpath(t_project *x)
{
    if (!project_is_device(x) || x->devpathtype < 1 || !x->devpath || !*x->devpath->s_name)
        return 0;
    // A folder found earlier is returned without going to the disk again; failures are not cached,
    // so they are tried anew on the next call.
    if (x->devpathfolder)
        return x->devpathfolder;
    const char *text = x->devpath->s_name;
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (path_isrelativepath(text) && x->pluginvol) {
        // A development folder is made only below the device's own folder.
        long create = std::strstr(text, "..") == nullptr;
        // An empty name means that the path led to a folder and not to a file. For "Media/Loops"
        // create is 1, for "../Shared" it is 0 and the folder must already exist.
        if (path_fromrelativepath(x->pluginvol, text, name, &folder, create) == 0 && !*name)
            return x->devpathfolder = folder;
        return 0;
    }
    if (path_frompathname(text, &folder, name) == 0 && folder && !*name)
        return x->devpathfolder = folder;
    return 0;
}

void project_updateprojectpath(t_project *x)
{
    if (!project_is_device(x))
        return;
    // Both values are reset before the lookup, so that it starts from the current devpath and not
    // from an earlier result.
    x->devpathfolder = 0;
    x->folder = PROJECT_MEMORY_FOLDER;
    short folder = project_getprojectfolder(x);
    // A result of 0 means no folder was found, and the project goes back to being held in memory.
    x->folder = folder ? folder : short(PROJECT_MEMORY_FOLDER);
}

long project_freezedevice_and_ziptofile(t_project *x, const char *basename, short, const char *)
{
    if (!x || !x->name || !basename || !zov::collectives::isSafeComponent(basename) || !project_is_device(x) ||
        !x->owner)
        return -1;
    // The owner's "vol" entry is the folder in which the device file is opened under the project's
    // name; 0 counts as having none.
    t_atom_long vol = 0;
    if (object_obex_lookuplong(x->owner, gensym("vol"), &vol) != 0 || !vol)
        return -1;
    DeviceHeader header;
    if (!readDeviceHeader(x->name->s_name, static_cast<short>(vol), header))
        return -1;
    const short temporary = path_tempfolder();
    t_filehandle out = nullptr;
    if (!temporary || path_createsysfile(basename, temporary, fourcc("azvd"), &out) != 0)
        return -1;
    t_ptr_uint count = header.used;
    sysfile_write(out, &count, header.bytes);
    sysfile_close(out);
    // What follows the header (the frozen patcher, the device's files, the archive) has no
    // settled form: the partial file goes and the snapshot reports its failure.
    path_deletefile(basename, temporary);
    return -1;
}

} // extern "C"
