/* One page of the web host: a WebKitWebView in a GtkOffscreenWindow. Its damage is copied into
   a memfd buffer that the program maps; after a paint is announced the next waits for the
   program's acknowledgement, and damage merges meanwhile. Input arrives as synthesised GDK
   events. */
#ifndef ZOV_WEB_HOST_HOSTVIEW_H
#define ZOV_WEB_HOST_HOSTVIEW_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "web/channel/protocol.h"

namespace zov::webhost {

class HostConnection;
class ScriptObjects;

class HostView {
public:
    HostView(HostConnection &connection, WebKitWebContext *context, uint32_t id, int width, int height);
    ~HostView();
    HostView(const HostView &) = delete;
    HostView &operator=(const HostView &) = delete;

    uint32_t id() const { return id_; }
    void handle(const zov::web::WebMessage &message);

private:
    void load(const std::string &url);
    void resize(int width, int height);
    bool makeBuffer(int width, int height);
    void acknowledged();
    void damaged(const GdkRectangle &area);
    void flushDamage();
    void mouse(const CefListValue &args);
    void wheel(const CefListValue &args);
    void key(const CefListValue &args);
    void focus(bool in);
    void find(const CefListValue &args);
    void sendLoadState(bool loading, int event);
    void sendPageLoad(zov::web::PageLoadEvent event);
    void decided(int32_t decision, bool use);
    void outerHtml(int32_t request);
    void scrollTo(double x, double y);
    void exposeScriptObject(const std::string &name);
    void send(zov::web::HostMessage kind, CefRefPtr<CefListValue> args = CefListValue::Create());
    GdkEvent *newEvent(GdkEventType type);

    static gboolean onDamage(GtkWidget *, GdkEventExpose *event, gpointer self);
    static gboolean onFlush(gpointer self);
    static void onPageRequest(void *self, const std::string &name, CefRefPtr<CefListValue> args);
    static void onLoadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer self);
    static void onUri(GObject *, GParamSpec *, gpointer self);
    static void onHistory(WebKitBackForwardList *, WebKitBackForwardListItem *, gpointer, gpointer self);
    static void onTitle(GObject *, GParamSpec *, gpointer self);
    static void onMouseTarget(WebKitWebView *, WebKitHitTestResult *hit, guint, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static GtkWidget *onCreate(WebKitWebView *, WebKitNavigationAction *action, gpointer self);
    static gboolean onContextMenu(WebKitWebView *, WebKitContextMenu *, GdkEvent *, WebKitHitTestResult *, gpointer);
    static void onFoundText(WebKitFindController *, guint matches, gpointer self);
    static gboolean onLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *error, gpointer self);
    static void onResourceStarted(WebKitWebView *, WebKitWebResource *resource, WebKitURIRequest *, gpointer self);
    static void onResourceFailed(WebKitWebResource *resource, GError *, gpointer view);
    static void onResourceFinished(WebKitWebResource *resource, gpointer view);
    static void onOuterHtml(GObject *view, GAsyncResult *result, gpointer request);
    static void onFinishedTitle(GObject *view, GAsyncResult *result, gpointer load);
    static void onScriptCall(void *self, CefRefPtr<CefListValue> args);
    static HostView *ofView(gpointer view);

    HostConnection &connection_;
    uint32_t id_;
    GtkWidget *window_ = nullptr;
    WebKitWebView *view_ = nullptr;
    int width_ = 0, height_ = 0, stride_ = 0;
    int memfd_ = -1;
    unsigned char *pixels_ = nullptr;
    std::size_t mapped_ = 0;
    cairo_region_t *damage_ = nullptr;
    bool awaitingAck_ = false;
    guint flushSource_ = 0;
    int cursor_ = -1;
    std::string findText_;
    // A page that a system view's delegate drives (observe): its loads, failures and resources
    // are reported, and its navigations wait here for the program's decision.
    bool observed_ = false;
    bool committed_ = false;
    bool loadFailed_ = false;
    int32_t loads_ = 0;        // main-frame loads started: a late end of an earlier one is dropped
    std::string committedUri_; // the address of the document shown
    std::string lastTitle_;    // the title last sent
    std::map<int32_t, WebKitPolicyDecision *> decisions_;
    int32_t nextDecision_ = 0;
    std::unique_ptr<ScriptObjects> scriptObjects_;
    GCancellable *cancellable_ = nullptr; // the page's scripts run for this view while it lives
};

} // namespace zov::webhost

#endif
