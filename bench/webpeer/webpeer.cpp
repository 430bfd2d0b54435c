/* The web benchmark's peer: WebKitGTK loading a page in a plain GtkWindow, as an application
   that embeds it directly would. It loads the page given n times and prints, per load, the
   milliseconds from the load's start to the view's first draw once the load has committed. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct PeerRun {
    WebKitWebView *view = nullptr;
    std::string uri;
    int left = 0;
    gint64 started = 0;
    bool committed = false;
};

void peerLoad(PeerRun &run)
{
    run.committed = false;
    run.started = g_get_monotonic_time();
    webkit_web_view_load_uri(run.view, run.uri.c_str());
}

void peerLoadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        static_cast<PeerRun *>(data)->committed = true;
}

gboolean peerDrawn(GtkWidget *, cairo_t *, gpointer data)
{
    auto &run = *static_cast<PeerRun *>(data);
    if (!run.committed || run.started == 0)
        return FALSE;
    std::printf("%.3f\n", static_cast<double>(g_get_monotonic_time() - run.started) / 1000.0);
    std::fflush(stdout);
    run.started = 0;
    if (--run.left <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    g_idle_add(
        [](gpointer d) -> gboolean {
            peerLoad(*static_cast<PeerRun *>(d));
            return G_SOURCE_REMOVE;
        },
        data);
    return FALSE;
}

} // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc < 3)
        return 2;
    PeerRun run;
    run.uri = argv[1];
    run.left = std::atoi(argv[2]);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 240);
    run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(run.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
    g_signal_connect(run.view, "load-changed", G_CALLBACK(peerLoadChanged), &run);
    g_signal_connect_after(run.view, "draw", G_CALLBACK(peerDrawn), &run);
    gtk_widget_show_all(window);
    peerLoad(run);
    gtk_main();
    return 0;
}
