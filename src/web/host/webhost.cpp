/* zov-webhost: the program's web engine process. It holds one end of the program's socket pair
   (the descriptor named by --channel), renders every page of the program with WebKitGTK in
   offscreen windows, and runs GTK's loop apart from the program's. It ends when the program
   asks it to or when the channel closes. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "web/channel/protocol.h"
#include "web/host/hostconnection.h"

namespace {

zov::webhost::HostConnection *g_hostConnection = nullptr;

/* Requests of the program's schemes that are not navigations (an image, a script, a frame):
   the program hears of them and the request fails, as it has nothing to serve. */
void hostSchemeRequest(WebKitURISchemeRequest *request, gpointer)
{
    WebKitWebView *view = webkit_uri_scheme_request_get_web_view(request);
    const guint id = view ? GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), "zov-browser-id")) : 0;
    if (g_hostConnection && id != 0) {
        zov::web::WebMessage m;
        m.kind = zov::web::HostMessage::schemeRequest;
        m.browser = id;
        m.args->SetString(0, webkit_uri_scheme_request_get_uri(request));
        const char *mainUri = webkit_web_view_get_uri(view);
        m.args->SetString(1, mainUri ? mainUri : "");
        m.args->SetBool(2, false);
        g_hostConnection->send(m);
    }
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "answered by the program");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

} // namespace

int main(int argc, char **argv)
{
    int channel = -1;
    std::string cache, proxy;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--channel") == 0)
            channel = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cache") == 0)
            cache = argv[i + 1];
        else if (std::strcmp(argv[i], "--proxy") == 0)
            proxy = argv[i + 1];
    }
    if (channel < 0) {
        std::fprintf(stderr, "zov-webhost: started by the program only (--channel)\n");
        return 2;
    }
    if (!cache.empty()) {
        g_mkdir_with_parents(cache.c_str(), 0700);
        const std::string log = cache + "/debug.log";
        if (!std::freopen(log.c_str(), "a", stderr))
            std::fprintf(stdout, "zov-webhost: no log at %s\n", log.c_str());
    }
    gtk_init(&argc, &argv);
    WebKitWebsiteDataManager *data =
        cache.empty() ? webkit_website_data_manager_new(nullptr)
                      : webkit_website_data_manager_new("base-cache-directory", cache.c_str(), "base-data-directory",
                                                        cache.c_str(), nullptr);
    if (!proxy.empty()) {
        WebKitNetworkProxySettings *settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
    for (const char *scheme : {"zov", "zovmessage"})
        webkit_web_context_register_uri_scheme(context, scheme, hostSchemeRequest, nullptr, nullptr);
    {
        zov::webhost::HostConnection connection(channel, context);
        g_hostConnection = &connection;
        connection.start();
        gtk_main();
        g_hostConnection = nullptr;
    }
    g_object_unref(context);
    g_object_unref(data);
    return 0;
}
