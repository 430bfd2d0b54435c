/* The dispatcher of a page's requests (pagerequests.h, zovcefclient.h): it recognises a request
   by its name, does the work on the program's side and answers the requests that wait with
   "zov_v8_callback" [request id, final = true, result]. A request whose items are not as
   required is dropped unanswered. The client's lock is held for the whole dispatch so that the
   box cannot detach itself in the middle of a branch, except while the modal chooser runs:
   the reader thread takes the same lock for the program's schemes and must keep reading. */
#include "web/bridge/pagerequests.h"

#include <cstring>
#include <mutex>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/filedialogpanels.h"
#include "web/bridge/valueconversion.h"
#include "web/bridge/zovcefclient.h"
#include "web/channel/jsontext.h"
#include "zov/attributeapi.h"
#include "zov/dictobj.h"
#include "zov/memory.h"
#include "zov/pathnames.h"

namespace zov::web {
namespace {

PageRequestServices g_pageServices;

std::string pageVersionText() { return g_pageServices.versionText ? g_pageServices.versionText() : std::string(); }

long pageChoose(t_linklist **list)
{
    return g_pageServices.chooseFilesAndFolders ? g_pageServices.chooseFilesAndFolders(list) : 1;
}

CefRefPtr<CefListValue> pageAnswer(const CefListValue &request)
{
    auto answer = CefListValue::Create();
    answer->SetSize(3);
    answer->SetInt(0, request.GetInt(0));
    answer->SetBool(1, true);
    return answer;
}

/* The atoms of a list from an index on, freed after the message that used them. */
struct PageAtoms {
    long count = 0;
    t_atom *atoms = nullptr;
    PageAtoms(CefRefPtr<CefListValue> list, long offset) { SetAtomsFromListOffset(std::move(list), offset, &count, &atoms); }
    ~PageAtoms() { sysmem_freeptr(atoms); }
    PageAtoms(const PageAtoms &) = delete;
    PageAtoms &operator=(const PageAtoms &) = delete;
};

} // namespace

PageRequestServices setPageRequestServices(const PageRequestServices &services)
{
    const PageRequestServices old = g_pageServices;
    g_pageServices = services;
    return old;
}

std::string chosenItemsText(t_linklist *chosen)
{
    std::string text = "[ ";
    bool first = true;
    const long size = chosen ? linklist_getsize(chosen) : 0;
    for (long i = 0; i < size; ++i) {
        const auto *item = static_cast<const t_chosenfile *>(linklist_getindex(chosen, i));
        if (!item || item->path == 0)
            continue;
        char absolute[MAX_PATH_CHARS] = {};
        if (path_toabsolutesystempath(item->path, item->name, absolute) != 0)
            continue;
        if (!first)
            text += ", ";
        first = false;
        const uint32_t folder = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
        text += "{ \"kind\" : ";
        text += item->type == folder ? "\"folder\"" : "\"file\"";
        text += ",\"path\" : ";
        appendJsonString(text, absolute);
        text += "}";
    }
    text += " ]";
    return text;
}

bool ZovCefClient::OnProcessMessageReceived(uint32_t browser, const std::string &name, CefRefPtr<CefListValue> args)
{
    if (!args)
        return false;
    std::unique_lock<std::recursive_mutex> hold(lock_);
    const CefListValue &list = *args;
    const std::size_t size = list.GetSize();

    if (name == "zov_getDict_call") {
        if (size < 2 || list.GetType(0) != VTYPE_INT || list.GetType(1) != VTYPE_STRING)
            return true;
        // The dictionary calls need no owner; releasing a dictionary enters the registration
        // region, inside which the box is freed, and its free takes this lock.
        hold.unlock();
        auto answer = pageAnswer(list);
        auto dictionary = CefDictionaryValue::Create();
        if (t_dictionary *d = dictobj_findregistered_retain(gensym(list.GetString(1).c_str()))) {
            SetDictionaryFromZovDictionary(d, dictionary);
            dictobj_release(d);
        }
        answer->SetDictionary(2, dictionary);
        SendProcessMessage(browser, "zov_v8_callback", answer);
        return true;
    }
    if (name == "zov_setDict_call") {
        if (size < 2)
            return true;
        hold.unlock();
        t_symbol *key = gensym(list.GetString(0).c_str());
        // Anything but a dictionary would empty the registered one: left alone.
        auto source = list.GetDictionary(1);
        if (!source)
            return true;
        if (t_dictionary *d = dictobj_findregistered_retain(key)) {
            SetZovDictionaryFromDictionary(source, d);
            dictobj_release(d);
        }
        return true;
    }
    if (name == "zov_outlet_call") {
        if (size < 1)
            return true;
        PageAtoms atoms(args, 0);
        if (owner_ && atoms.count > 0)
            object_method(owner_, gensym("v8_outlet"), atoms.count, atoms.atoms);
        return true;
    }
    if (name == "zov_bindInlet_call") {
        if (size < 2)
            return true;
        const long id = list.GetInt(0);
        t_symbol *selector = gensym(list.GetString(1).c_str());
        if (owner_)
            object_method(owner_, gensym("bindinlet"), id, selector);
        return true;
    }
    if (name == "zov_getZovVersion_call") {
        if (size < 1)
            return true;
        char version[512] = {};
        const std::string text = pageVersionText();
        std::strncpy(version, text.c_str(), sizeof version - 1);
        auto answer = pageAnswer(list);
        answer->SetString(2, version);
        SendProcessMessage(browser, "zov_v8_callback", answer);
        return true;
    }
    if (name == "zov_getDraggedFiles_call" || name == "zov_getDroppedFiles_call") {
        if (size != 1)
            return false;
        const std::string text = gDroppedFiles;
        if (name == "zov_getDroppedFiles_call")
            gDroppedFiles.clear();
        auto answer = pageAnswer(list);
        answer->SetString(2, text);
        SendProcessMessage(browser, "zov_v8_callback", answer);
        return true;
    }
    if (name == "zov_openFileDialog_call" || name == "zov_openFolderDialog_call") {
        if (size < 1)
            return true;
        t_linklist *chosen = nullptr;
        hold.unlock();
        const long result = pageChoose(&chosen);
        hold.lock();
        const std::string text = chosenItemsText(result == 0 ? chosen : nullptr);
        if (chosen)
            object_free(chosen);
        auto answer = pageAnswer(list);
        answer->SetString(2, text);
        SendProcessMessage(browser, "zov_v8_callback", answer);
        return true;
    }
    if (name == "zov_v8_message_return_value") {
        if (size < 2 || list.GetType(0) != VTYPE_INT)
            return false;
        PageAtoms atoms(args, 1);
        t_object *target = owner_ ? object_attr_getobj(owner_, gensym("owner")) : nullptr;
        if (target && atoms.count > 0)
            object_method(target, gensym("retval"), static_cast<long>(list.GetInt(0)), atoms.count, atoms.atoms);
        return false;
    }
    if (name == "zov_send_call") {
        if (size < 1)
            return false;
        PageAtoms atoms(args, 0);
        t_object *target = owner_ ? object_attr_getobj(owner_, gensym("owner")) : nullptr;
        if (target && atoms.count > 0)
            object_method(target, gensym("send"), atoms.count, atoms.atoms);
        return false;
    }
    return false;
}

} // namespace zov::web
