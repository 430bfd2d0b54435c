/* A system view that a ZovWeb drives, over a windowless page of the web host: the view's
   operations become the host's messages, and the page's events (loads, failures, titles,
   resources, navigations waiting for a policy, new-window requests, calls of a script object)
   reach the delegate as its operations, on the main thread. The page is opened when the view
   is made and closed with it; while no delegate is set, every navigation is used.
   Threads: the web host's reader thread hands the events to the main thread, except the answer
   to documentOuterHtml, which the main thread waits for (a hang guard of kAnswerWait). */
#ifndef ZOV_WEB_SYSTEMVIEW_HOSTPAGEVIEW_H
#define ZOV_WEB_SYSTEMVIEW_HOSTPAGEVIEW_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "web/engine/webhostprocess.h"
#include "web/webkit/zovweb.h"

namespace zov::web {

class HostPageView : public zov::webkit::ZovWebView,
                     public WebHostListener,
                     public std::enable_shared_from_this<HostPageView> {
public:
    static constexpr std::chrono::seconds kAnswerWait{10};

    /* A view of that size with its page opened (the web host started when none runs); a view
       without a page when no host can be had, which loads nothing and reports nothing. */
    static std::shared_ptr<HostPageView> open(int width = 800, int height = 600);
    ~HostPageView() override;
    HostPageView(const HostPageView &) = delete;
    HostPageView &operator=(const HostPageView &) = delete;

    bool hasPage() const { return browser_.load() != 0; }
    /* The page's browser in the web host (0 without a page). */
    uint32_t browserId() const { return browser_.load(); }

    // ZovWebView, on the main thread
    void setDelegate(zov::webkit::ZovWeb *delegate) override;
    void setApplicationNameForUserAgent(const std::string &name) override;
    void setBackForwardListEnabled(bool enabled) override;
    void loadRequest(const std::string &url) override;
    void loadHtmlString(const std::string &html) override;
    /* Waits for the page's answer; "" when the page is gone or does not answer in time. */
    std::string documentOuterHtml() override;
    void scrollTo(float x, float y) override;
    void setWindowScriptValue(const std::string &name, zov::webkit::WebScriptObject *object) override;

    // WebHostListener, on the reader thread
    void hostMessage(const WebMessage &message, ReceivedFd fd) override;
    void hostGone(uint32_t browser) override;

private:
    HostPageView() = default;
    bool send(HostMessage kind, CefRefPtr<CefListValue> args = CefListValue::Create());
    /* A host event on the main thread. */
    void deliver(const WebMessage &message);
    void pageLoad(int32_t event, const std::string &url);
    void loadFailed(const CefListValue &args);
    void resource(int32_t event, const std::string &url);
    void scriptCall(const CefListValue &args);
    zov::webkit::WebFrame mainFrame() const;

    std::atomic<uint32_t> browser_{0};
    // The main thread's.
    zov::webkit::ZovWeb *delegate_ = nullptr;
    std::string address_, title_;
    bool htmlString_ = false; // the page shown came from loadHtmlString: it has no address
    std::map<std::string, zov::webkit::WebScriptObject *> scriptObjects_;
    int32_t nextRequest_ = 0;
    // The outer HTML answers, met by the reader thread.
    std::mutex answerLock_;
    std::condition_variable answered_;
    std::map<int32_t, std::optional<std::string>> answers_;
    bool gone_ = false;
};

} // namespace zov::web

#endif
