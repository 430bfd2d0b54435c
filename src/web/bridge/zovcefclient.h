/* The client of one page: the web box makes one and drives its page through it; the web host's
   events for the page come back here and reach the owner object (the box) by named messages.
   The browser is made on the first load. The reader thread (the web host's events) handles the
   program's schemes and popups itself and moves everything else to the main thread.
   The owner pointer is guarded by the client's own recursive lock, held while a message is
   sent to the owner; DetachDelegate clears it under that lock, so nothing reaches a freed box. */
#ifndef ZOV_WEB_BRIDGE_ZOVCEFCLIENT_H
#define ZOV_WEB_BRIDGE_ZOVCEFCLIENT_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "web/engine/browserhost.h"
#include "web/engine/renderhandler.h"
#include "web/engine/webhostprocess.h"
#include "zov/types.h"

namespace zov::web {

/* The text of the last drag of files into any page, for the page to ask for (main thread). */
extern std::string gDroppedFiles;

/* The drag layout of a file list: "[ { "kind" : "file", "path" : "..." }, ... ]", each path the
   absolute path as a JSON string ('"', '\\' and controls escaped); names that do not resolve to
   a file or folder are left out. */
std::string droppedFilesText(const juce::StringArray &files);

class ZovCefClient : public WebHostListener,
                     public WebInputTarget,
                     public std::enable_shared_from_this<ZovCefClient> {
public:
    /* The web box gives its image renderer and itself; the box-less browser object its own
       render handler and no owner. */
    ZovCefClient(std::shared_ptr<CefRenderHandler> renderer, t_object *owner);
    ~ZovCefClient() override;

    /* Any thread: the load or the browser's creation happens on the main thread. */
    void LoadUrl(const char *url);
    void CloseBrowser();
    void GoBack();
    void GoForward();
    void Reload();
    bool CanGoBack() const { return canBack_; }
    bool CanGoForward() const { return canForward_; }
    void Find(const char *text, char forward, char matchCase, char findNext);
    void StopFinding();
    void Cut();
    void Copy();
    void Paste();
    void Undo();
    void Redo();
    void SelectAll();
    /* Runs the script in the page, with the page's address as the script's. */
    void ExecuteJavaScript(const std::string &code);

    /* The browser's input operations; none without a browser. */
    std::shared_ptr<CefBrowserHost> GetBrowserHost();

    /* A page's request, on the main thread: the dispatcher of the program's side of the page
       bridge (pagerequests.cpp). True when the request was handled. */
    bool OnProcessMessageReceived(uint32_t browser, const std::string &name, CefRefPtr<CefListValue> args);
    /* "zov_v8_message" [call id, the function's name, the atoms...]: calls a page function. */
    void SendMessage(int32_t callId, t_symbol *selector, long count, t_atom *atoms);
    /* "zov_v8_callback" [callback id, false, the atoms...]: a bound selector's message to the
       page's callback; the selector itself is not sent. Both send nothing without a browser. */
    void SendInletMessage(int32_t callbackId, t_symbol *selector, long count, t_atom *atoms);
    /* A message to the page of that browser; nothing when the host is gone. */
    void SendProcessMessage(uint32_t browser, const std::string &name, CefRefPtr<CefListValue> args);

    bool hasBrowser() const { return browser_.load() != 0; }
    uint32_t browserId() const { return browser_.load(); }
    const std::string &address() const { return address_; }
    t_object *GetClientDelegate() const { return owner_; }
    void DetachDelegate();

    /* The scheme rule for a program URL from a page: "zov:" only from a page whose main frame
       is a file:// page, "zovmessage:" from any; the owner hears "zovurlcallback". */
    void programUrl(const std::string &url, const std::string &mainFrameUrl);

    /* The browser this client's page has in the running host (made by the first load). */
    void attach(uint32_t browser) { browser_ = browser; }
    /* A host event on the main thread (hostMessage moves them here); fd is the frame's
       descriptor or -1, and is the client's from then on. */
    void deliver(const WebMessage &message, int fd);

    // WebHostListener, on the reader thread
    void hostMessage(const WebMessage &message, ReceivedFd fd) override;
    void hostGone(uint32_t browser) override;
    // WebInputTarget
    bool sendInput(HostMessage kind, CefRefPtr<CefListValue> args) override;
    void filesDragged(const juce::StringArray &files) override;

private:
    void doLoadUrl(const std::string &url, int width, int height);
    void command(HostMessage kind, CefRefPtr<CefListValue> args);
    void editCommand(const char *name);
    void tellOwner(const char *selector, const std::string &text);

    std::shared_ptr<CefRenderHandler> renderer_;
    mutable std::recursive_mutex lock_; // guards owner_
    t_object *owner_;
    std::atomic<uint32_t> browser_{0};
    std::atomic<bool> canBack_{false}, canForward_{false};
    std::string address_; // main thread
};

} // namespace zov::web

#endif
