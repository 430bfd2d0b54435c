/* ZovWeb and ZovScript (zovweb.h). */
#include "web/webkit/zovweb.h"

#include <algorithm>
#include <array>

namespace zov::webkit {

namespace {

// The search may only match at position 0, so a long address isn't scanned to its end.
bool beginsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Gives 0 to 15, or -1 for any other character, which unescapeProgramUrl takes as the sign of a
// malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* The scheme of an address: what comes before its first ":", or nothing. */
std::string schemeOf(const std::string &url)
{
    const std::size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

/* WebKit's tags of the items a page in a view of its own must not offer: open link, image or
   frame in a new window, download the linked file or image, back, forward, other. */
constexpr std::array<int, 8> kRemovedMenuTags{1, 2, 4, 5, 7, 9, 10, 19};

} // namespace

// One pass, so the result of an escape is not unescaped again: "%2541" gives "%41", not "A".
std::string unescapeProgramUrl(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text, and the low digit is read only once the
        // high one has proved good, which implies that bound.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        // Only the "%" itself is copied here and the scan goes on with the next character, so
        // "%%41" gives "%A".
        if (low < 0) {
            out += text[i];
            continue;
        }
        // For "%41" this is 4 * 16 + 1 = 65, "A"; "%2F" gives "/" and is copied as its three
        // characters instead.
        const char c = static_cast<char>(high * 16 + low);
        if (c == '/' || c == '\0')
            out.append(text, i, 3);
        else
            out += c;
        i += 2;
    }
    return out;
}

ZovWeb::ZovWeb() = default;

// Without a view the object stays as the default constructor leaves it. The view must be stored
// before setup, which does nothing without one.
ZovWeb::ZovWeb(std::shared_ptr<ZovWebView> view, void *context)
{
    if (!view)
        return;
    webView_ = std::move(view);
    callbackContext_ = context;
    freeing_ = 0;
    setup();
}

ZovWeb::~ZovWeb()
{
    // A view that outlives its delegate must not call it.
    if (webView_ && !freeing_)
        webView_->setDelegate(nullptr);
}

// The view gets a plain pointer to this object, so free or the destructor has to take it back.
void ZovWeb::setup()
{
    if (!webView_)
        return;
    webView_->setDelegate(this);
    webView_->setApplicationNameForUserAgent("Safari");
    webView_->setBackForwardListEnabled(false);
}

// The flag is set first, so that an event the view reports while its delegate is being removed is
// already ignored. The view itself stays held until destruction.
void ZovWeb::free()
{
    freeing_ = 1;
    if (webView_)
        webView_->setDelegate(nullptr);
}

void ZovWeb::setScroll(float x, float y)
{
    if (webView_)
        webView_->scrollTo(x, y);
}

// Only stores the pair: the page gets the object at the next windowScriptObjectAvailable, and the
// object must live as long as pages may call it.
void ZovWeb::setScriptObject(WebScriptObject *object, const std::string &name)
{
    scriptObject_ = object;
    scriptName_ = name;
}

// A program address goes to the callback with its escapes untouched, unlike one met in
// decidePolicyForNavigationAction, and is not loaded even when no callback is set. The text passed
// is valid only during the call.
void ZovWeb::connectURL(const std::string &text)
{
    if (freeing_ || !webView_)
        return;
    std::string url = text;
    if (url.empty()) {
        url = "about:blank";
    } else {
        // The offsets 4 and 11 are the lengths of the two prefixes. "zovmessage:" does not begin
        // with "zov:", so the order of the tests is free.
        if (beginsWith(url, "zov:")) {
            if (zovUrlCallback_)
                zovUrlCallback_(callbackContext_, 0, url.c_str() + 4);
            return;
        }
        if (beginsWith(url, "zovmessage:")) {
            if (zovUrlCallback_)
                zovUrlCallback_(callbackContext_, 1, url.c_str() + 11);
            return;
        }
        if (url.find(':') == std::string::npos)
            url = "http://" + url;
        if (url.find('.') == std::string::npos)
            url += ".com";
    }
    gotTitle_ = 0;
    webView_->loadRequest(url);
}

void ZovWeb::goToHistoryItem(const std::string &url)
{
    if (webView_)
        webView_->loadRequest(url);
}

// The answer replaces the stored source even when it is empty, and an empty page text is still a
// value, not none. A HostPageView makes the main thread wait here.
std::optional<std::string> ZovWeb::dataRepresentationOfType(const std::string &type)
{
    if (type != "HTML Document" || !webView_)
        return std::nullopt;
    source_ = webView_->documentOuterHtml();
    return source_;
}

// A page loaded this way has no address, so with an empty frame address and no title finishLoad
// reports "Untitled" and leaves the history callback out.
bool ZovWeb::loadDataRepresentation(const std::string &data, const std::string &type)
{
    if (type != "HTML Document" || !webView_)
        return false;
    source_ = data;
    webView_->loadHtmlString(source_);
    return true;
}

// "zov:a%20b%2Fc" calls back with kind 0 and "a b%2Fc", then is ignored; without a callback it is
// ignored all the same. After free every navigation is used.
NavigationPolicy ZovWeb::decidePolicyForNavigationAction(const std::string &url)
{
    if (freeing_)
        return NavigationPolicy::use;
    const std::string scheme = schemeOf(url);
    struct Program {
        const char *scheme;
        const char *prefix;
        long kind;
    };
    for (const Program &p : {Program{"zov", "zov:", 0}, Program{"zovmessage", "zovmessage:", 1}}) {
        if (scheme != p.scheme)
            continue;
        if (beginsWith(url, p.prefix) && zovUrlCallback_) {
            const std::string rest = unescapeProgramUrl(url.substr(std::string(p.prefix).size()));
            zovUrlCallback_(callbackContext_, p.kind, rest.c_str());
        }
        return NavigationPolicy::ignore;
    }
    return NavigationPolicy::use;
}

// The counts and the title flag belong to one main-frame load; a subframe's start must not reset
// them halfway.
void ZovWeb::didStartProvisionalLoadForFrame(const WebFrame &frame)
{
    if (freeing_ || !frame.main)
        return;
    gotTitle_ = 0;
    resourceCount_ = resourceCompletedCount_ = resourceFailedCount_ = 0;
}

// The flag is set even when no callback is, and keeps finishLoad from replacing the real title
// with the address.
void ZovWeb::didReceiveTitle(const std::string &title, const WebFrame &frame)
{
    if (freeing_ || !frame.main)
        return;
    if (titleCallback_)
        titleCallback_(callbackContext_, title.c_str());
    if (!frame.url.empty() && historyCallback_)
        historyCallback_(callbackContext_, frame.url.c_str());
    gotTitle_ = 1;
}

void ZovWeb::didFinishLoadForFrame(const WebFrame &frame)
{
    if (!freeing_ && frame.main)
        finishLoad(frame);
}

void ZovWeb::reportUrlAsTitle(const WebFrame &frame, const std::string &title)
{
    if (titleCallback_)
        titleCallback_(callbackContext_, title.c_str());
    if (!frame.url.empty() && historyCallback_)
        historyCallback_(callbackContext_, frame.url.c_str());
}

// Doesn't check for the main frame itself: didFinishLoadForFrame does so before calling, while
// loadError passes on whichever frame failed.
void ZovWeb::finishLoad(const WebFrame &frame)
{
    if (freeing_)
        return;
    if (!gotTitle_)
        reportUrlAsTitle(frame, frame.url.empty() ? "Untitled" : frame.url);
    if (finishLoadCallback_)
        finishLoadCallback_(callbackContext_);
}

// Reports title, address and end of load in one go, preferring the title the data source already
// has. gotTitle_ is neither read nor changed.
void ZovWeb::didChangeLocationWithinPageForFrame(const WebFrame &frame)
{
    if (freeing_ || !frame.main)
        return;
    reportUrlAsTitle(frame, !frame.dataSourceTitle.empty() ? frame.dataSourceTitle
                            : !frame.url.empty()           ? frame.url
                                                           : "Untitled");
    if (finishLoadCallback_)
        finishLoadCallback_(callbackContext_);
}

// Code 204 in WebKit's domain counts as a finished load, but in another domain it is an error like
// the rest. Code -999 is dropped whatever its domain. After a reported error the finish callback
// is not called.
void ZovWeb::loadError(const WebLoadError &error, const WebFrame &frame)
{
    if (freeing_)
        return;
    if (error.domain == kWebKitErrorDomain && error.code == kPlugInWillHandleLoad)
        finishLoad(frame);
    else if (error.code != kCancelled && errorCallback_)
        errorCallback_(callbackContext_, error.description.c_str());
}

void ZovWeb::didFailLoadWithError(const WebLoadError &error, const WebFrame &frame) { loadError(error, frame); }

void ZovWeb::didFailProvisionalLoadWithError(const WebLoadError &error, const WebFrame &frame)
{
    loadError(error, frame);
}

// The pointer returned is the view this object already holds, so the caller must not delete it.
ZovWebView *ZovWeb::createWebViewWithRequest(const std::string &url)
{
    if (!webView_)
        return nullptr;
    webView_->loadRequest(url);
    return webView_.get();
}

// Tags 1, 3, 10, 8 leave 3, 8.
std::vector<WebMenuItem> keptMenuItems(const std::vector<WebMenuItem> &items)
{
    std::vector<WebMenuItem> kept;
    for (const WebMenuItem &item : items)
        if (std::find(kRemovedMenuTags.begin(), kRemovedMenuTags.end(), item.tag) == kRemovedMenuTags.end())
            kept.push_back(item);
    return kept;
}

std::optional<std::vector<WebMenuItem>> ZovWeb::contextMenuItemsForElement(const std::vector<WebMenuItem> &defaults)
{
    std::vector<WebMenuItem> kept = keptMenuItems(defaults);
    if (kept.empty())
        return std::nullopt;
    return kept;
}

void ZovWeb::windowScriptObjectAvailable()
{
    if (!freeing_ && webView_ && scriptObject_ && !scriptName_.empty())
        webView_->setWindowScriptValue(scriptName_, scriptObject_);
}

// Identifiers run 0, 1, 2 and start again at 0 with the next main-frame load, so they are unique
// only within one. The new count is reported by willSendRequest, not here.
int ZovWeb::identifierForInitialRequest()
{
    return resourceCount_++;
}

std::string ZovWeb::willSendRequest(const std::string &url)
{
    if (!freeing_)
        updateResourceStatus();
    return url;
}

// With three requests, one failed and a second one now completed, the callback gets 3, 2, 1 after
// one more completion.
void ZovWeb::didFinishLoadingFromDataSource()
{
    if (freeing_)
        return;
    ++resourceCompletedCount_;
    updateResourceStatus();
}

void ZovWeb::didFailLoadingWithError()
{
    if (freeing_)
        return;
    ++resourceFailedCount_;
    updateResourceStatus();
}

void ZovWeb::updateResourceStatus()
{
    if (!freeing_ && resourceCallback_)
        resourceCallback_(callbackContext_, resourceCount_, resourceCompletedCount_, resourceFailedCount_);
}

std::unique_ptr<ZovScript> ZovScript::zovScript()
{
    return std::make_unique<ZovScript>();
}

std::string ZovScript::exec(const std::string &) const
{
    return "A String\n";
}

// The page must use the script name "exec"; the selector "exec:" itself gives none.
std::optional<std::string> ZovScript::callFromPage(const std::string &method, const std::string &argument)
{
    if (method == webScriptNameForSelector("exec:"))
        return exec(argument);
    return std::nullopt;
}

std::optional<std::string> ZovScript::webScriptNameForSelector(const std::string &selector)
{
    if (selector == "exec:")
        return std::string("exec");
    return std::nullopt;
}

} // namespace zov::webkit
