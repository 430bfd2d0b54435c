/* Between the file layer's names and the panels: (path id, name) to files and back, type
   lists to suffixes and names through the file-format registry, and the checks every dialog
   makes first (suppression, headless, the main thread). */

#include "panels/filedialogpanels.h"

#include <atomic>
#include <cstring>

#include "files/fileentry.h"
#include "files/filedialogs.h"
#include "files/fileformats.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/linklist.h"
#include "panels/filepanel.h"
#include "panels/nameandpassword.h"

namespace zov::panels {

namespace {

// Counts the terminator. pathAndName may write this many bytes, so each name buffer passed to it
// needs that room.
constexpr size_t kNameBytes = 2048;
// The open and folder calls return these values to their callers unchanged; the save call folds
// them into 0 and -1.
enum : long { kChosen = 0, kCancelled = 1, kNotShown = -1 };

// Starts true, so no panel shows before installFilePanels has run with false. Atomic because
// mayShow reads it before it knows which thread it is on.
std::atomic<bool> g_headless{true};

/* Whether a panel may be shown now; off the message thread an error line. */
bool mayShow(const char *which)
{
    // Tested before the thread, so a suppressed or headless call is refused without an error line.
    if (zov::files::dialogSuppress() || g_headless.load())
        return false;
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        error("%s: dialogs run on the main thread only", which);
        return false;
    }
    return true;
}

juce::File folderFile(short path)
{
    // Path 0 and an id without a folder both give an empty File, which leaves the request without
    // a start folder.
    if (path == 0)
        return {};
    auto real = zov::files::folderOfPath(path);
    return real ? juce::File(juce::String::fromUTF8(real->c_str())) : juce::File();
}

std::vector<PanelType> offeredTypes(const uint32_t *types, long count)
{
    std::vector<PanelType> offered;
    // A null type list yields no entries, whatever count says.
    for (long i = 0; types && i < count; ++i) {
        PanelType t;
        t.type = types[i];
        t_symbol *suffixes[64] = {};
        t_symbol *descriptions[64] = {};
        long n = 0;
        fileformat_typetosuffix_description(types[i], suffixes, descriptions, &n);
        for (long k = 0; k < n; ++k) {
            // An entry without a suffix is skipped together with its description.
            if (!suffixes[k] || !suffixes[k]->s_name[0])
                continue;
            juce::String suffix = juce::String::fromUTF8(suffixes[k]->s_name);
            // Suffixes are kept with a leading dot: "txt" becomes ".txt", while ".txt" stays as it
            // is.
            t.suffixes.add(suffix.startsWithChar('.') ? suffix : "." + suffix);
            // The first description that is not blank names the type; later ones are ignored.
            if (t.name.isEmpty() && descriptions[k] && descriptions[k]->s_name[0])
                t.name = juce::String::fromUTF8(descriptions[k]->s_name);
        }
        if (t.name.isEmpty()) {
            char text[8] = "";
            fileformat_typetostring(types[i], text);
            t.name = juce::String::fromUTF8(text);
        }
        // Each type gets an entry, even one without suffixes, so positions here match those in the
        // caller's array.
        offered.push_back(t);
    }
    return offered;
}

/* The folder's path id and the entry's name; false when the folder cannot be named. */
bool pathAndName(const juce::File &file, short *path, char *name)
{
    t_fsref ref;
    const std::string parent = file.getParentDirectory().getFullPathName().toStdString();
    const std::string leaf = file.getFileName().toStdString();
    // A leaf of 2047 bytes still fits with its terminator; one of 2048 is refused. path and name
    // are written only after every check has passed, so a failure leaves them unchanged.
    if (leaf.size() >= kNameBytes || !zov::files::fsrefFromRealPath(parent, true, &ref))
        return false;
    const short id = path_fromfsref(&ref);
    if (id == 0)
        return false;
    *path = id;
    std::memcpy(name, leaf.c_str(), leaf.size() + 1);
    return true;
}

long panelOpen(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
               const char *, const char *prompt)
{
    if (!mayShow("jdialog_getfile"))
        return kNotShown;
    PanelRequest request;
    request.mode = PanelMode::open;
    request.title = juce::String::fromUTF8(prompt ? prompt : "");
    request.start = folderFile(start);
    request.types = offeredTypes(types, count);
    const PanelAnswer answer = runFilePanel(request);
    // A chosen file whose folder gets no path id is reported like a cancel.
    if (!answer.chosen || !pathAndName(answer.file, path, name))
        return kCancelled;
    if (type) {
        *type = 0;
        // The type comes from the chosen name, not from the offered list; it is zeroed first so
        // that no earlier value remains if the lookup sets nothing.
        fileformat_type(name, type);
    }
    return kChosen;
}

long panelSave(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
               const char *prompt, const char *, long autosuffix)
{
    if (!mayShow("jdialog_savefile"))
        return kNotShown;
    PanelRequest request;
    request.mode = PanelMode::save;
    request.title = juce::String::fromUTF8(prompt ? prompt : "");
    request.start = folderFile(start);
    // name works both ways: it holds the proposed name here and receives the chosen one below.
    request.defaultName = juce::String::fromUTF8(name ? name : "");
    request.types = offeredTypes(types, count);
    request.autoSuffix = autosuffix != 0;
    // Preselects the caller's type; a type of 0 skips the search. The loop does not stop at a
    // match, so with a type listed at 0 and 2, index 2 is selected.
    for (size_t i = 0; type && *type && i < request.types.size(); ++i) {
        if (request.types[i].type == *type)
            request.selectedType = static_cast<int>(i);
    }
    const PanelAnswer answer = runFilePanel(request);
    if (!answer.chosen || !pathAndName(answer.file, path, name))
        return kCancelled;
    // Unlike opening, saving reports the type the panel answers with.
    if (type)
        *type = answer.type;
    return kChosen;
}

long panelFolder(short *path, short start)
{
    if (!mayShow("jdialog_choosefolder"))
        return kNotShown;
    PanelRequest request;
    request.mode = PanelMode::folder;
    request.start = folderFile(start);
    const PanelAnswer answer = runFilePanel(request);
    t_fsref ref;
    // The chosen folder itself is turned into a path id, not its parent as pathAndName does for
    // files.
    if (!answer.chosen || !zov::files::fsrefFromRealPath(answer.file.getFullPathName().toStdString(), true, &ref))
        return kCancelled;
    const short id = path_fromfsref(&ref);
    if (id == 0)
        return kCancelled;
    *path = id;
    return kChosen;
}

} // namespace

// The panels are registered even when headless; mayShow then turns each call away with kNotShown.
void installFilePanels(bool headless)
{
    g_headless.store(headless);
    zov::files::DialogPanels panels;
    panels.openFile = &panelOpen;
    panels.saveFile = &panelSave;
    panels.chooseFolder = &panelFolder;
    zov::files::setDialogPanels(panels);
    bindNameAndPasswordSymbols();
}

bool panelsHeadless() { return g_headless.load(); }

bool dialogMayShow(const char *which) { return mayShow(which); }

} // namespace zov::panels

extern "C" {

long jdialog_choosefilesandfolders(t_linklist **list, short startfolder)
{
    using namespace zov::panels;
    // Cleared first, so every early return leaves the caller with a null list.
    if (list)
        *list = nullptr;
    if (!list || panelsHeadless() || !juce::MessageManager::existsAndIsCurrentThread())
        return 1;
    PanelRequest request;
    request.mode = PanelMode::several;
    request.start = folderFile(startfolder);
    const PanelAnswer answer = runFilePanel(request);
    if (!answer.chosen)
        return 1;
    t_linklist *chosen = linklist_new();
    // Tells the list that its items are plain memory blocks, not objects.
    linklist_flags(chosen, OBJ_FLAG_MEMORY);
    for (const juce::File &f : answer.files) {
        char name[kNameBytes] = "";
        short path = 0;
        // Entries that cannot be named, or whose names are too long for a record, are left out
        // without failing the call, so the list may be shorter than the selection.
        if (!pathAndName(f, &path, name) || std::strlen(name) >= MAX_FILENAME_CHARS)
            continue;
        auto *record = reinterpret_cast<t_chosenfile *>(sysmem_newptrclear(sizeof(t_chosenfile)));
        if (!record)
            continue;
        record->path = path;
        std::memcpy(record->name, name, std::strlen(name) + 1);
        // Folders get the code 'fold', packed with its first letter in the highest byte
        // (0x666F6C64), instead of a lookup by name.
        if (f.isDirectory())
            record->type = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
        else
            fileformat_type(record->name, &record->type);
        linklist_append(chosen, record);
    }
    *list = chosen;
    return 0;
}

long jdialog_getfile(char *name, short *outpath, uint32_t *outtype, const uint32_t *types, long count,
                     short startfolder, const char *message, const char *prompt)
{
    if (!name || !outpath)
        return zov::panels::kCancelled;
    return zov::panels::panelOpen(name, outpath, outtype, types, count, startfolder, message, prompt);
}

long jdialog_choosefolder(short *outpath, short startfolder)
{
    if (!outpath)
        return zov::panels::kCancelled;
    return zov::panels::panelFolder(outpath, startfolder);
}

long jdialog_savefile(char *name, short *outpath, uint32_t *type, const uint32_t *types, long count,
                      short startfolder, const char *defaultname, const char *prompt, const char *message,
                      long autosuffix)
{
    if (!name || !outpath)
        return -1;
    // Without a separate default, the text already in name is proposed, so the buffer must hold a
    // terminated string on entry.
    if (defaultname && defaultname != name) {
        const size_t n = std::strlen(defaultname);
        if (n >= zov::panels::kNameBytes)
            return -1;
        // memmove, because defaultname may point into the name buffer itself.
        std::memmove(name, defaultname, n + 1);
    }
    const long result = zov::panels::panelSave(name, outpath, type, types, count, startfolder, prompt, message,
                                               autosuffix);
    // Cancelled and not shown both become -1 here, so a caller cannot tell them apart.
    return result == zov::panels::kChosen ? 0 : -1;
}

} // extern "C"
