/* Two classes for loadable code that drives a system web view of its own: ZovWeb, the
   delegate of one view, which fixes up typed addresses, hands the program's schemes ("zov:",
   "zovmessage:") to a callback instead of loading them, and reports a page's title, address,
   errors, resource counts and end of load to C callbacks; and ZovScript, an object a page's
   script may call. Nothing in the program makes either.

   The view is what ZovWeb drives (ZovWebView); its owner calls the delegate operations below
   as the view's events come (a WebKitGTK view: "decide-policy", "load-changed",
   "notify::title", "resource-load-started" and the resource's "finished" and "failed",
   "create", "context-menu", and a script message handler for the script object). All on the
   main thread. */
#ifndef ZOV_WEB_WEBKIT_ZOVWEB_H
#define ZOV_WEB_WEBKIT_ZOVWEB_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zov::webkit {

class ZovWeb;

/* An object a page's script may call by name: the method the page names, with its argument as
   text; none when the object has no such method (the page's call then fails). */
class WebScriptObject {
public:
    virtual ~WebScriptObject() = default;
    virtual std::optional<std::string> callFromPage(const std::string &method, const std::string &argument) = 0;
};

/* What ZovWeb asks of its view. */
class ZovWebView {
public:
    virtual ~ZovWebView() = default;
    /* Makes the delegate the view's UI, frame-load, resource-load and policy delegate; null
       removes it from all four. */
    virtual void setDelegate(ZovWeb *delegate) = 0;
    virtual void setApplicationNameForUserAgent(const std::string &name) = 0;
    virtual void setBackForwardListEnabled(bool enabled) = 0;
    /* A request for the address in the main frame. */
    virtual void loadRequest(const std::string &url) = 0;
    /* HTML text into the main frame, without a base address. */
    virtual void loadHtmlString(const std::string &html) = 0;
    /* The outer HTML of the main frame's document element. */
    virtual std::string documentOuterHtml() = 0;
    /* Scrolls the view enclosing the main frame's document to the point. */
    virtual void scrollTo(float x, float y) = 0;
    /* Sets a value of the page's window object under the name. */
    virtual void setWindowScriptValue(const std::string &name, WebScriptObject *object) = 0;
};

/* A frame as a delegate operation sees it. */
struct WebFrame {
    bool main = true;
    std::string url;             // the frame's request address; empty when it has none
    std::string dataSourceTitle; // the page title of the frame's data source; empty when none
};

/* A load error: its domain, code and localized description. */
struct WebLoadError {
    std::string domain;
    long code = 0;
    std::string description;
};

/* WebKit's error domain and the codes the delegate treats apart. */
inline constexpr const char *kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long kPlugInWillHandleLoad = 204;
inline constexpr long kCancelled = -999;

/* A context-menu item with its WebKit tag. */
struct WebMenuItem {
    int tag = 0;
    std::string title;
};

/* The items a page in a view of its own may offer: the others less the new-window, download,
   back, forward and other entries, in their order. */
std::vector<WebMenuItem> keptMenuItems(const std::vector<WebMenuItem> &items);

enum class NavigationPolicy { use, ignore };

class ZovWeb {
public:
    using TitleCallback = void (*)(void *context, const char *title);
    using ResourceCallback = void (*)(void *context, int requested, int completed, int failed);
    using HistoryCallback = void (*)(void *context, const char *url);
    using ErrorCallback = void (*)(void *context, const char *text);
    using ZovUrlCallback = void (*)(void *context, long kind, const char *text);
    using FinishLoadCallback = void (*)(void *context);

    /* init: no view, no context; nothing is set up. */
    ZovWeb();
    /* initWithView:context: with a view keeps it, clears the callbacks and calls setup. */
    ZovWeb(std::shared_ptr<ZovWebView> view, void *context);
    ~ZovWeb();
    ZovWeb(const ZovWeb &) = delete;
    ZovWeb &operator=(const ZovWeb &) = delete;

    void setup();
    /* The delegate's work stops; the view's delegates are removed. */
    void free();

    void setScroll(float x, float y);
    void setTitleCallback(TitleCallback callback) { titleCallback_ = callback; }
    void setResourceCallback(ResourceCallback callback) { resourceCallback_ = callback; }
    void setHistoryCallback(HistoryCallback callback) { historyCallback_ = callback; }
    void setErrorCallback(ErrorCallback callback) { errorCallback_ = callback; }
    void setZovUrlCallback(ZovUrlCallback callback) { zovUrlCallback_ = callback; }
    void setFinishLoadCallback(FinishLoadCallback callback) { finishLoadCallback_ = callback; }
    /* The object is not owned; the name is kept. */
    void setScriptObject(WebScriptObject *object, const std::string &name);
    WebScriptObject *scriptObject() const { return scriptObject_; }
    ZovWebView *webView() const { return webView_.get(); }
    int resourceCount() const { return resourceCount_; }
    int resourceCompletedCount() const { return resourceCompletedCount_; }
    int resourceFailedCount() const { return resourceFailedCount_; }
    const std::string &source() const { return source_; }
    void setSource(const std::string &source) { source_ = source; }

    /* Opens a typed address (see zovweb.cpp). */
    void connectURL(const std::string &text);
    /* Loads a history item's address as a new request. */
    void goToHistoryItem(const std::string &url);
    /* "HTML Document": the page's outer HTML (kept as the source) as UTF-8; other types none. */
    std::optional<std::string> dataRepresentationOfType(const std::string &type);
    /* "HTML Document": the data becomes the source and is loaded as HTML; false otherwise. */
    bool loadDataRepresentation(const std::string &data, const std::string &type);

    // Delegate operations.
    NavigationPolicy decidePolicyForNavigationAction(const std::string &url);
    void didStartProvisionalLoadForFrame(const WebFrame &frame);
    void didReceiveTitle(const std::string &title, const WebFrame &frame);
    void didFinishLoadForFrame(const WebFrame &frame);
    void finishLoad(const WebFrame &frame);
    void didChangeLocationWithinPageForFrame(const WebFrame &frame);
    void didFailLoadWithError(const WebLoadError &error, const WebFrame &frame);
    void didFailProvisionalLoadWithError(const WebLoadError &error, const WebFrame &frame);
    /* Loads the request in this view and answers it: a page never opens a second window. */
    ZovWebView *createWebViewWithRequest(const std::string &url);
    /* The default items less the new-window, download, back, forward and other entries; none
       (no menu) when nothing remains. */
    std::optional<std::vector<WebMenuItem>> contextMenuItemsForElement(const std::vector<WebMenuItem> &defaults);
    void windowScriptObjectAvailable();
    int identifierForInitialRequest();
    std::string willSendRequest(const std::string &url);
    void didFinishLoadingFromDataSource();
    void didFailLoadingWithError();
    void updateResourceStatus();

private:
    void loadError(const WebLoadError &error, const WebFrame &frame);
    void reportUrlAsTitle(const WebFrame &frame, const std::string &title);

    std::shared_ptr<ZovWebView> webView_;
    int resourceCount_ = 0;
    int resourceFailedCount_ = 0;
    int resourceCompletedCount_ = 0;
    int gotTitle_ = 0;
    TitleCallback titleCallback_ = nullptr;
    ResourceCallback resourceCallback_ = nullptr;
    HistoryCallback historyCallback_ = nullptr;
    ErrorCallback errorCallback_ = nullptr;
    ZovUrlCallback zovUrlCallback_ = nullptr;
    FinishLoadCallback finishLoadCallback_ = nullptr;
    WebScriptObject *scriptObject_ = nullptr;
    std::string scriptName_;
    std::string source_;
    void *callbackContext_ = nullptr;
    int freeing_ = 0;
};

/* The text of a program address after its scheme with its percent escapes replaced, except
   those that stand for "/" (and for a zero byte, which no C text holds); a malformed escape
   stays as it is. */
std::string unescapeProgramUrl(const std::string &text);

class ZovScript : public WebScriptObject {
public:
    static std::unique_ptr<ZovScript> zovScript();
    /* The page's "exec" is exec:; every other method is none. */
    std::optional<std::string> callFromPage(const std::string &method, const std::string &argument) override;
    /* "A String\n", whatever the argument. */
    std::string exec(const std::string &argument) const;
    /* "exec" for the selector "exec:", none for every other. */
    static std::optional<std::string> webScriptNameForSelector(const std::string &selector);
    /* Page scripts may call every method and read every key. */
    static bool isSelectorExcludedFromWebScript(const std::string &) { return false; }
    static bool isKeyExcludedFromWebScript(const std::string &) { return false; }
};

} // namespace zov::webkit

#endif
