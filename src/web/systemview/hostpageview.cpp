/* A system view over a web-host page (hostpageview.h). */
#include "web/systemview/hostpageview.h"

#include <juce_events/juce_events.h>

namespace zov::web {

using zov::webkit::NavigationPolicy;
using zov::webkit::WebFrame;
using zov::webkit::WebLoadError;

// Gets a browser id from the host process, then sends the create message with the size; the id is
// stored first because send reads it. With id 0 the view is still returned, but its sends answer
// false. Requests leave through send; the host's messages enter at hostMessage, and those meant
// for the delegate reach it through deliver, on the message thread.
std::shared_ptr<HostPageView> HostPageView::open(int width, int height)
{
    std::shared_ptr<HostPageView> view(new HostPageView);
    const uint32_t id = WebHostProcess::instance().open(view);
    if (id == 0)
        return view;
    view->browser_ = id;
    auto args = CefListValue::Create();
    args->SetInt(0, width);
    args->SetInt(1, height);
    args->SetString(2, "");
    view->send(HostMessage::create, args);
    return view;
}

// Taking the id and leaving 0 means that a view whose browser hostGone already cleared sends
// nothing more.
HostPageView::~HostPageView()
{
    if (const uint32_t id = browser_.exchange(0)) {
        WebHostProcess::instance().send(id, HostMessage::close);
        WebHostProcess::instance().forget(id);
    }
}

// The id is loaded once, so that the one tested is the one used even if hostGone clears it
// meanwhile.
bool HostPageView::send(HostMessage kind, CefRefPtr<CefListValue> args)
{
    const uint32_t id = browser_.load();
    return id != 0 && WebHostProcess::instance().send(id, kind, std::move(args));
}

// The view keeps a plain pointer and does not own the delegate: null must be set before the
// delegate is destroyed. The host learns only whether there is one.
void HostPageView::setDelegate(zov::webkit::ZovWeb *delegate)
{
    delegate_ = delegate;
    auto args = CefListValue::Create();
    args->SetBool(0, delegate != nullptr);
    send(HostMessage::observe, args);
}

void HostPageView::setApplicationNameForUserAgent(const std::string &name)
{
    auto args = CefListValue::Create();
    args->SetString(0, name);
    send(HostMessage::applicationName, args);
}

void HostPageView::setBackForwardListEnabled(bool)
{
    // WebKitGTK keeps a page's history whatever it is told; nothing here goes back or forward
    // through it, so the list being on changes nothing the delegate reports.
}

void HostPageView::loadRequest(const std::string &url)
{
    // A new document is about to get its window: its script objects go first, so that the
    // page has them from its start.
    if (delegate_)
        delegate_->windowScriptObjectAvailable();
    htmlString_ = false;
    auto args = CefListValue::Create();
    args->SetString(0, url);
    send(HostMessage::load, args);
}

void HostPageView::loadHtmlString(const std::string &html)
{
    if (delegate_)
        delegate_->windowScriptObjectAvailable();
    // Makes mainFrame report an empty URL while the page's address is "about:blank".
    htmlString_ = true;
    auto args = CefListValue::Create();
    args->SetString(0, html);
    send(HostMessage::loadHtml, args);
}

// Turns a message and its answer into one blocking call: hostMessage fills the slot of the same
// number and wakes the wait. The text is empty if the send fails, the host goes away or
// kAnswerWait passes.
std::string HostPageView::documentOuterHtml()
{
    const int32_t request = nextMessageId(nextRequest_);
    std::unique_lock<std::mutex> hold(answerLock_);
    if (gone_)
        return {};
    // The slot exists before the request leaves, so that a quick answer finds it. The lock is
    // released for the send, since hostMessage needs it to store the answer.
    answers_[request] = std::nullopt;
    hold.unlock();
    auto args = CefListValue::Create();
    args->SetInt(0, request);
    const bool sent = send(HostMessage::outerHtml, args);
    hold.lock();
    if (sent)
        answered_.wait_for(hold, kAnswerWait, [&] { return gone_ || answers_[request].has_value(); });
    std::string text = answers_[request].value_or(std::string());
    // With the slot gone, an answer that comes too late finds no entry and is dropped.
    answers_.erase(request);
    return text;
}

void HostPageView::scrollTo(float x, float y)
{
    auto args = CefListValue::Create();
    args->SetDouble(0, x);
    args->SetDouble(1, y);
    send(HostMessage::scroll, args);
}

void HostPageView::setWindowScriptValue(const std::string &name, zov::webkit::WebScriptObject *object)
{
    if (!validScriptName(name))
        return;
    // Setting a name again replaces its object. The map holds a plain pointer, so the object must
    // live as long as its entry points to it; a null entry makes scriptCall answer null.
    scriptObjects_[name] = object;
    auto args = CefListValue::Create();
    args->SetString(0, name);
    send(HostMessage::scriptObject, args);
}

// The document text is stored right here on the calling thread: sent through the message queue, it
// could not reach a documentOuterHtml that is blocking the message thread.
void HostPageView::hostMessage(const WebMessage &message, ReceivedFd)
{
    if (message.kind == HostMessage::outerHtmlText) {
        std::lock_guard<std::mutex> hold(answerLock_);
        auto it = answers_.find(argInt(*message.args, 0, -1));
        if (it != answers_.end() && !it->second) {
            it->second = argString(*message.args, 1);
            answered_.notify_all();
        }
        return;
    }
    // The page's pixels are nobody's: the first paint goes unacknowledged, so the host copies
    // no more of them.
    if (message.kind == HostMessage::buffer || message.kind == HostMessage::paint)
        return;
    // The view may be destroyed before the queued call runs; the weak pointer then yields null and
    // the message is dropped.
    std::weak_ptr<HostPageView> self = weak_from_this();
    juce::MessageManager::callAsync([self, message] {
        if (auto view = self.lock())
            view->deliver(message);
    });
}

// Acts only if the browser is still this view's. Clearing the id makes later sends fail and
// deliver drop what is still queued; gone_ ends a running wait and makes later documentOuterHtml
// calls return at once.
void HostPageView::hostGone(uint32_t browser)
{
    uint32_t expected = browser;
    if (!browser_.compare_exchange_strong(expected, 0))
        return;
    std::lock_guard<std::mutex> hold(answerLock_);
    gone_ = true;
    answered_.notify_all();
}

WebFrame HostPageView::mainFrame() const
{
    WebFrame frame;
    frame.url = htmlString_ && address_ == "about:blank" ? std::string() : address_;
    frame.dataSourceTitle = title_;
    return frame;
}

void HostPageView::deliver(const WebMessage &message)
{
    if (message.browser != browser_.load())
        return; // a closed page's late word
    const CefListValue &args = *message.args;
    switch (message.kind) {
    case HostMessage::address: address_ = argString(args, 0); break;
    case HostMessage::title:
        title_ = argString(args, 0);
        // A new document clears its title first; that is no title of the page.
        if (delegate_ && !title_.empty())
            delegate_->didReceiveTitle(title_, mainFrame());
        break;
    case HostMessage::pageLoad: pageLoad(argInt(args, 0, -1), argString(args, 1)); break;
    case HostMessage::loadFailed: loadFailed(args); break;
    case HostMessage::resource: resource(argInt(args, 0, -1), argString(args, 1)); break;
    case HostMessage::policy: {
        // The question is answered under its own number with or without a delegate; without one
        // the navigation goes ahead.
        const bool use = !delegate_ || delegate_->decidePolicyForNavigationAction(argString(args, 1)) ==
                                           NavigationPolicy::use;
        auto answer = CefListValue::Create();
        answer->SetInt(0, argInt(args, 0, -1));
        answer->SetBool(1, use);
        send(HostMessage::policyAnswer, answer);
        break;
    }
    case HostMessage::popup:
        if (delegate_)
            delegate_->createWebViewWithRequest(argString(args, 0));
        break;
    case HostMessage::scriptCall: scriptCall(args); break;
    default: break;
    }
}

void HostPageView::pageLoad(int32_t event, const std::string &url)
{
    switch (static_cast<PageLoadEvent>(event)) {
    case PageLoadEvent::started:
        address_ = url;
        // After loadHtmlString, a start at "about:blank" keeps the mark and mainFrame gives an
        // empty URL; a start at another URL clears it.
        if (url != "about:blank")
            htmlString_ = false;
        if (delegate_)
            delegate_->didStartProvisionalLoadForFrame(mainFrame());
        break;
    case PageLoadEvent::committed:
        address_ = url;
        if (delegate_)
            delegate_->windowScriptObjectAvailable();
        break;
    case PageLoadEvent::finished:
        if (delegate_)
            delegate_->didFinishLoadForFrame(mainFrame());
        break;
    case PageLoadEvent::movedWithinPage:
        address_ = url;
        if (delegate_)
            delegate_->didChangeLocationWithinPageForFrame(mainFrame());
        break;
    default: break;
    }
}

// Argument 2 settles the error's code, 3 to 5 fill the error, and 1 tells a provisional failure
// from a later one.
void HostPageView::loadFailed(const CefListValue &args)
{
    if (!delegate_)
        return;
    WebLoadError error{argString(args, 3), argInt(args, 4), argString(args, 5)};
    switch (static_cast<LoadFailure>(argInt(args, 2))) {
    case LoadFailure::cancelled: error.code = zov::webkit::kCancelled; break;
    case LoadFailure::plugInTakesOver:
        error.domain = zov::webkit::kWebKitErrorDomain;
        error.code = zov::webkit::kPlugInWillHandleLoad;
        break;
    default:
        // Only the two failures above may carry their codes.
        if (error.code == zov::webkit::kCancelled ||
            (error.domain == zov::webkit::kWebKitErrorDomain && error.code == zov::webkit::kPlugInWillHandleLoad))
            error.code = 0;
        break;
    }
    WebFrame frame = mainFrame();
    // The URL that failed comes with the message, since address_ may still name another page.
    frame.url = argString(args, 0);
    if (argBool(args, 1))
        delegate_->didFailProvisionalLoadWithError(error, frame);
    else
        delegate_->didFailLoadWithError(error, frame);
}

// Event 0 is a resource's start, 1 its end and 2 its failure; other numbers are ignored.
void HostPageView::resource(int32_t event, const std::string &url)
{
    if (!delegate_)
        return;
    switch (event) {
    case 0:
        delegate_->identifierForInitialRequest();
        // The delegate's callbacks may have let it go meanwhile.
        if (delegate_)
            delegate_->willSendRequest(url);
        break;
    case 1: delegate_->didFinishLoadingFromDataSource(); break;
    case 2: delegate_->didFailLoadingWithError(); break;
    default: break;
    }
}

// Runs the named object's callFromPage and replies under the call's own number. An unknown name or
// a null object still gets a reply, with null in place of text, which differs from an empty
// string.
void HostPageView::scriptCall(const CefListValue &args)
{
    auto found = scriptObjects_.find(argString(args, 1));
    std::optional<std::string> text;
    if (found != scriptObjects_.end() && found->second)
        text = found->second->callFromPage(argString(args, 2), argString(args, 3));
    auto answer = CefListValue::Create();
    answer->SetInt(0, argInt(args, 0, -1));
    if (text)
        answer->SetString(1, *text);
    else
        answer->SetNull(1);
    send(HostMessage::scriptReply, answer);
}

} // namespace zov::web
