/* The client of one page (zovcefclient.h). */
#include "web/bridge/zovcefclient.h"

#include <algorithm>
#include <cstring>

#include "web/bridge/schemehandler.h"
#include "web/bridge/valueconversion.h"
#include "web/channel/jsontext.h"
#include "zov/appservices.h"
#include "zov/boxes.h"
#include "zov/classes.h"
#include "zov/console.h"
#include "zov/patcher.h"
#include "zov/pathnames.h"
#include "zov/symbols.h"

namespace zov::web {

// Links one owner object to one page in a web host process. Commands go out through WebHostProcess
// under the page number in browser_, where 0 means no page. What comes back enters at hostMessage,
// which answers scheme requests and popups at once and posts the rest to the message thread, where
// deliver drops words for another page number. The owner is reached only under lock_, and posted
// calls hold the client weakly, so they lapse if it is gone. The text of the last dropped files is
// global, shared by all clients.
std::string gDroppedFiles;

// Builds a JSON array with one object per path. A path that is too long or cannot be resolved is
// left out, and if none remain the result is "[  ]".
std::string droppedFilesText(const juce::StringArray &files)
{
    std::string text = "[ ";
    bool first = true;
    for (const juce::String &file : files) {
        short path = 0;
        char name[MAX_PATH_CHARS] = {};
        const std::string utf8 = file.toStdString();
        if (utf8.size() >= MAX_PATH_CHARS || path_frompathname(utf8.c_str(), &path, name) != 0)
            continue;
        if (!first)
            text += ", ";
        // Cleared only once an item is accepted, so a skipped path never leaves a stray comma.
        first = false;
        text += "{ \"kind\" : ";
        // An empty name after path_frompathname means the whole path was a folder.
        text += name[0] ? "\"file\"" : "\"folder\"";
        text += ", \"path\" : ";
        appendJsonString(text, utf8);
        text += " }";
    }
    text += " ]";
    return text;
}

// The owner is a plain pointer that the client does not keep alive, so DetachDelegate has to be
// called before that object goes away.
ZovCefClient::ZovCefClient(std::shared_ptr<CefRenderHandler> renderer, t_object *owner)
    : renderer_(std::move(renderer)), owner_(owner)
{
}

ZovCefClient::~ZovCefClient()
{
    // Taking the number with exchange means that close is sent once, whether the page ends here or
    // in CloseBrowser.
    if (const uint32_t id = browser_.exchange(0)) {
        WebHostProcess::instance().send(id, HostMessage::close);
        WebHostProcess::instance().forget(id);
    }
}

void ZovCefClient::DetachDelegate()
{
    // Waits for a call into the owner that is running on another thread; after it returns no new
    // one can start. The mutex is recursive because an owner may call back into the client, for
    // instance LoadUrl, from inside such a call.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    owner_ = nullptr;
}

// Picks the page size, then posts the load to the message thread. 360 by 240 is the fallback, the
// box's rectangle in the first view replaces it, and the renderer's view rectangle wins over both.
void ZovCefClient::LoadUrl(const char *url)
{
    int width = 360, height = 240;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (owner_) {
            t_object *patcher = jbox_get_patcher(owner_);
            t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
            t_rect rect{};
            // Sizes under 1 are refused because the cast to int would turn 0.5 into 0.
            if (view && jbox_get_rect_for_view(owner_, view, &rect) == 0 && rect.width >= 1 && rect.height >= 1) {
                width = static_cast<int>(rect.width);
                height = static_cast<int>(rect.height);
            }
        }
    }
    juce::Rectangle<int> view;
    if (renderer_ && renderer_->GetViewRect(view) && view.getWidth() > 0 && view.getHeight() > 0) {
        width = view.getWidth();
        height = view.getHeight();
    }
    std::weak_ptr<ZovCefClient> self = weak_from_this();
    // The address is copied because the caller's pointer may no longer be valid when the posted
    // call runs.
    std::string text = url ? url : "";
    juce::MessageManager::callAsync([self, text, width, height] {
        if (auto client = self.lock())
            client->doLoadUrl(text, width, height);
    });
}

// Sends the address to the open page if there is one, else opens a page. The size matters only for
// a new page, since the load message carries the address alone.
void ZovCefClient::doLoadUrl(const std::string &url, int width, int height)
{
    if (const uint32_t id = browser_.load()) {
        auto args = CefListValue::Create();
        args->SetString(0, url);
        if (WebHostProcess::instance().send(id, HostMessage::load, args))
            return;
        // Its host has gone and the word of it is still on its way here: start afresh.
        uint32_t expected = id;
        // Clears the number only if it is still the one that failed, so a newer value is not wiped
        // out.
        browser_.compare_exchange_strong(expected, 0);
    }
    // shared_from_this requires that the client is held by a shared_ptr, as does the weak
    // reference in LoadUrl.
    const uint32_t id = WebHostProcess::instance().open(shared_from_this());
    if (id == 0) {
        cpost("jweb: no web host to show %s\n", url.c_str());
        return;
    }
    attach(id);
    auto args = CefListValue::Create();
    args->SetInt(0, width);
    args->SetInt(1, height);
    args->SetString(2, url);
    WebHostProcess::instance().send(id, HostMessage::create, args);
}

// Closes the page but leaves the client usable: a later LoadUrl opens a new page. The renderer's
// buffer is dropped even if no page was open.
void ZovCefClient::CloseBrowser()
{
    if (const uint32_t id = browser_.exchange(0)) {
        WebHostProcess::instance().send(id, HostMessage::close);
        WebHostProcess::instance().forget(id);
    }
    if (renderer_)
        renderer_->dropBuffer();
}

// Without a page the command is silently dropped, and a failed send is not reported; sendInput is
// the variant that tells its caller.
void ZovCefClient::command(HostMessage kind, CefRefPtr<CefListValue> args)
{
    if (const uint32_t id = browser_.load())
        WebHostProcess::instance().send(id, kind, std::move(args));
}

std::shared_ptr<CefBrowserHost> ZovCefClient::GetBrowserHost()
{
    if (!hasBrowser())
        return nullptr;
    // Each call makes a new object that holds the client shared, so keeping it also keeps the
    // client alive.
    return std::make_shared<CefBrowserHost>(shared_from_this(), renderer_);
}

// Wraps the message as [name, argument list], the same layout that deliver reads from a
// pageMessage coming the other way.
void ZovCefClient::SendProcessMessage(uint32_t browser, const std::string &name, CefRefPtr<CefListValue> args)
{
    auto message = CefListValue::Create();
    message->SetString(0, name);
    message->SetList(1, std::move(args));
    WebHostProcess::instance().send(browser, HostMessage::pageMessage, message);
}

namespace {

/* [id, (slot 1 left for the caller), the atoms...]: exactly two items more than atoms. */
CefRefPtr<CefListValue> pageListWithAtoms(int32_t id, long count, t_atom *atoms)
{
    auto list = CefListValue::Create();
    // Sized up front so that trailing atoms without a mapping still count: 3 atoms always make 5
    // slots. A negative count is taken as 0 and makes 2.
    list->SetSize(static_cast<std::size_t>(std::max(0L, count)) + 2);
    list->SetInt(0, id);
    SetListFromAtoms(count, atoms, list, 2);
    return list;
}

} // namespace

void ZovCefClient::SendMessage(int32_t callId, t_symbol *selector, long count, t_atom *atoms)
{
    // Read once, so the test and the send use the same number even if the page closes in between.
    const uint32_t id = browser_.load();
    if (!id)
        return;
    auto list = pageListWithAtoms(callId, count, atoms);
    list->SetString(1, selector ? selector->s_name : "");
    SendProcessMessage(id, "zov_v8_message", list);
}

// Answers a callback by its number. The selector is ignored, and slot 1 holds false where
// SendMessage puts the selector's name.
void ZovCefClient::SendInletMessage(int32_t callbackId, t_symbol *, long count, t_atom *atoms)
{
    const uint32_t id = browser_.load();
    if (!id)
        return;
    auto list = pageListWithAtoms(callbackId, count, atoms);
    list->SetBool(1, false);
    SendProcessMessage(id, "zov_v8_callback", list);
}

// False means either that no page is open or that the send failed.
bool ZovCefClient::sendInput(HostMessage kind, CefRefPtr<CefListValue> args)
{
    const uint32_t id = browser_.load();
    return id != 0 && WebHostProcess::instance().send(id, kind, std::move(args));
}

// Back, forward and reload share the navigate message and differ only in slot 0: 0, 1 and 2.
void ZovCefClient::GoBack()
{
    auto args = CefListValue::Create();
    args->SetInt(0, 0);
    command(HostMessage::navigate, args);
}

void ZovCefClient::GoForward()
{
    auto args = CefListValue::Create();
    args->SetInt(0, 1);
    command(HostMessage::navigate, args);
}

void ZovCefClient::Reload()
{
    auto args = CefListValue::Create();
    args->SetInt(0, 2);
    command(HostMessage::navigate, args);
}

void ZovCefClient::Find(const char *text, char forward, char matchCase, char findNext)
{
    auto args = CefListValue::Create();
    args->SetString(0, text ? text : "");
    args->SetBool(1, forward != 0);
    args->SetBool(2, matchCase != 0);
    args->SetBool(3, findNext != 0);
    command(HostMessage::find, args);
}

void ZovCefClient::StopFinding() { command(HostMessage::stopFinding, CefListValue::Create()); }

// The six edit methods below differ only in the name they put in slot 0.
void ZovCefClient::editCommand(const char *name)
{
    auto args = CefListValue::Create();
    args->SetString(0, name);
    command(HostMessage::edit, args);
}

void ZovCefClient::Cut() { editCommand("Cut"); }
void ZovCefClient::Copy() { editCommand("Copy"); }
void ZovCefClient::Paste() { editCommand("Paste"); }
void ZovCefClient::Undo() { editCommand("Undo"); }
void ZovCefClient::Redo() { editCommand("Redo"); }
void ZovCefClient::SelectAll() { editCommand("SelectAll"); }

void ZovCefClient::ExecuteJavaScript(const std::string &code)
{
    auto args = CefListValue::Create();
    args->SetString(0, code);
    // The last address the page reported goes along with the code, as kept by deliver.
    args->SetString(1, address_);
    command(HostMessage::evaluate, args);
}

void ZovCefClient::filesDragged(const juce::StringArray &files)
{
    // An empty list leaves the text of the previous drop in place, while a list with no usable
    // path replaces it with an empty array.
    if (files.isEmpty())
        return;
    gDroppedFiles.clear();
    gDroppedFiles = droppedFilesText(files);
}

void ZovCefClient::programUrl(const std::string &url, const std::string &mainFrameUrl)
{
    std::string scheme, rest;
    if (!splitProgramUrl(url, scheme, rest))
        return;
    if (scheme == "zov" && mainFrameUrl.rfind("file://", 0) != 0) {
        cpost("jweb: a zov: address from %s is ignored: only the program's own pages may use it\n",
              mainFrameUrl.c_str());
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Both pointers lead into local strings that end with this function, so the owner must copy
    // what it wants to keep.
    if (owner_)
        object_method(owner_, gensym("zovurlcallback"), scheme.c_str(), rest.c_str());
}

void ZovCefClient::hostMessage(const WebMessage &message, ReceivedFd fd)
{
    const CefListValue &args = *message.args;
    switch (message.kind) {
    case HostMessage::schemeRequest: programUrl(argString(args, 0), argString(args, 1)); return;
    // No new window is made; the popup's address is loaded into this same page.
    case HostMessage::popup: {
        const std::string url = argString(args, 0);
        cpost("Navigation to popups disabled for now. URL attempted was %s\n", url.c_str());
        LoadUrl(url.c_str());
        return;
    }
    default: break;
    }
    std::weak_ptr<ZovCefClient> self = weak_from_this();
    // callAsync needs a copyable function, so the move-only descriptor is held through a shared
    // pointer. If the client is gone when the call runs, release is not reached and the descriptor
    // stays with its holder.
    auto held = std::make_shared<ReceivedFd>(std::move(fd));
    juce::MessageManager::callAsync([self, message, held] {
        if (auto client = self.lock())
            client->deliver(message, held->release());
    });
}

void ZovCefClient::tellOwner(const char *selector, const std::string &text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (owner_)
        object_method(owner_, gensym(selector), text.c_str());
}

// Handles one posted message and is responsible for fd: each path either passes it to the renderer
// or closes it.
void ZovCefClient::deliver(const WebMessage &message, int fd)
{
    const CefListValue &args = *message.args;
    if (message.browser != browser_.load()) {
        if (fd >= 0)
            ::close(fd);
        return; // a closed browser's late word
    }
    switch (message.kind) {
    case HostMessage::buffer:
        // The renderer takes over the descriptor here, which is why this case returns and does not
        // break to the close at the end.
        if (renderer_)
            renderer_->setBuffer(fd, argInt(args, 0), argInt(args, 1), argInt(args, 2));
        else if (fd >= 0)
            ::close(fd);
        return;
    case HostMessage::paint:
        if (renderer_ && args.GetType(0) == VTYPE_LIST)
            renderer_->paint(*args.GetList(0));
        // Sent even when there is no renderer or the list is missing, so each paint gets its
        // answer.
        command(HostMessage::ack, CefListValue::Create());
        break;
    case HostMessage::loadChanged: {
        // Stored before the owner is told, so an owner that asks the client during the call sees
        // the new state.
        canBack_ = argBool(args, 1);
        canForward_ = argBool(args, 2);
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (owner_)
            object_method(owner_, gensym("onloadingstatechange"), static_cast<long>(argBool(args, 0)),
                          static_cast<long>(canBack_.load()), static_cast<long>(canForward_.load()));
        break;
    }
    case HostMessage::address:
        address_ = argString(args, 0);
        tellOwner("onaddresschange", address_);
        break;
    case HostMessage::title: tellOwner("ontitlechange", argString(args, 0)); break;
    case HostMessage::cursor:
        if (renderer_)
            renderer_->setCursor(argInt(args, 0));
        break;
    // The host has already closed the page, so nothing is sent back; later commands are dropped
    // until a load opens a new one.
    case HostMessage::closed: browser_ = 0; break;
    case HostMessage::pageMessage:
        if (args.GetType(1) == VTYPE_LIST)
            OnProcessMessageReceived(message.browser, argString(args, 0), args.GetList(1));
        break;
    default: break;
    }
    if (fd >= 0)
        ::close(fd);
}

void ZovCefClient::hostGone(uint32_t dead)
{
    /* The page of the host that died, not the one the client has now: a load that came here
       before this word may already have opened the page again in a new host. */
    std::weak_ptr<ZovCefClient> self = weak_from_this();
    juce::MessageManager::callAsync([self, dead] {
        auto client = self.lock();
        if (!client)
            return;
        uint32_t expected = dead;
        // If page 7 died but the client already has page 9, the exchange fails and nothing is
        // reset. The test for 0 is needed because a client without a page holds 0 and would
        // otherwise match.
        if (dead == 0 || !client->browser_.compare_exchange_strong(expected, 0))
            return; // the page lives on in a newer host

        // The old page's history and picture go before the owner hears of it, so a reload it
        // starts from "onbrowsergone" begins clean.
        client->canBack_ = false;
        client->canForward_ = false;
        if (client->renderer_)
            client->renderer_->forgetPage();
        std::lock_guard<std::recursive_mutex> hold(client->lock_);
        if (client->owner_)
            object_method(client->owner_, gensym("onbrowsergone"));
    });
}

} // namespace zov::web
