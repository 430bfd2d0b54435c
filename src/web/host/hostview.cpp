/* One page of the web host (hostview.h). */
#include "web/host/hostview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "web/host/contextmenu.h"
#include "web/host/hostconnection.h"
#include "web/host/pagebridge.h"
#include "web/host/scriptobjects.h"

namespace zov::webhost {

using zov::web::argBool;
using zov::web::argDouble;
using zov::web::argInt;
using zov::web::argString;
using zov::web::HostMessage;
using zov::web::LoadFailure;
using zov::web::PageLoadEvent;

namespace {

// Runs one WebKitGTK page in an offscreen window and shares its pixels with the program through a
// memfd. Requests enter at handle(), signal handlers turn WebKit's events into messages, and both
// leave through the connection with the page's id. Damage gathers in a region, is copied into the
// shared buffer, and the next paint waits until the last one is acknowledged. Once the program
// observes the page, it also hears of load steps and resources and decides navigations.
// Asynchronous answers find the page through a pointer stored on the view.
constexpr int kMaxSide = 16384;
constexpr const char *kHostViewKey = "zov-host-view";
constexpr const char *kResourceFailedKey = "zov-resource-failed";
/* Navigations waiting for the program at once; past them a page's new ones are ignored. */
constexpr std::size_t kMaxDecisions = 256;

// The colon is part of the match, so "zovmessage:x" is not taken by the first test. A null address
// is no program address.
bool isProgramUrl(const char *uri)
{
    return uri && (std::strncmp(uri, "zov:", 4) == 0 || std::strncmp(uri, "zovmessage:", 11) == 0);
}

GdkModifierType hostModifiers(int flags)
{
    // The program sends the engine's event flags: caps lock 1, shift 2, control 4, alt 8,
    // buttons 16/32/64, command 0x80 (the control key here, as the toolkit has it).
    int state = 0;
    // Flags 22 (2 + 4 + 16) become shift, control and the first button. Command and control set
    // the same GDK bit, so either or both give one control key.
    if (flags & 1)
        state |= GDK_LOCK_MASK;
    if (flags & 0x80)
        state |= GDK_CONTROL_MASK;
    if (flags & 2)
        state |= GDK_SHIFT_MASK;
    if (flags & 4)
        state |= GDK_CONTROL_MASK;
    if (flags & 8)
        state |= GDK_MOD1_MASK;
    if (flags & 16)
        state |= GDK_BUTTON1_MASK;
    if (flags & 32)
        state |= GDK_BUTTON2_MASK;
    if (flags & 64)
        state |= GDK_BUTTON3_MASK;
    return static_cast<GdkModifierType>(state);
}

} // namespace

HostView::HostView(HostConnection &connection, WebKitWebContext *context, uint32_t id, int width, int height)
    : connection_(connection), id_(id)
{
    // An offscreen window draws to a surface of its own and is never on the screen; flushDamage()
    // reads the page from that surface.
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_set_data(G_OBJECT(view_), "zov-browser-id", GUINT_TO_POINTER(id));
    // Lets callbacks that are handed only the view find this object through ofView(); the
    // destructor clears it.
    g_object_set_data(G_OBJECT(view_), kHostViewKey, this);
    cancellable_ = g_cancellable_new();
    WebKitSettings *settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Has to exist before resize() below, which destroys the region it finds and makes a new one.
    damage_ = cairo_region_create();
    g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(onUri), this);
    // A link within the page moves through the history without a load: the list tells of it.
    g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(onHistory), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(onTitle), this);
    g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(onMouseTarget), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(onResourceStarted), this);
    // Both signals carry a match count and share one handler, so a single search can send more
    // than one findResult.
    g_signal_connect(webkit_web_view_get_find_controller(view_), "counted-matches", G_CALLBACK(onFoundText), this);
    g_signal_connect(webkit_web_view_get_find_controller(view_), "found-text", G_CALLBACK(onFoundText), this);
    installPageBridge(view_, &HostView::onPageRequest, this);
    // Makes and announces the first buffer. The window is not realized yet, so nothing is copied
    // and the whole page stays marked as damaged.
    resize(width, height);
    gtk_widget_show_all(window_);
}

// A static function, so that the bridge can call it with a plain pointer. The program receives the
// name first and the page's arguments as a nested list.
void HostView::onPageRequest(void *self, const std::string &name, CefRefPtr<CefListValue> args)
{
    auto message = CefListValue::Create();
    message->SetString(0, name);
    message->SetList(1, std::move(args));
    static_cast<HostView *>(self)->send(HostMessage::pageMessage, message);
}

HostView::~HostView()
{
    // The idle call holds a bare pointer to this object and must not run after it.
    if (flushSource_)
        g_source_remove(flushSource_);
    // Scripts still under way end as cancelled, and their callbacks then do not look for a host.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    // Each waiting decision holds a reference taken in onDecidePolicy(). It is answered with
    // "ignore" and released, as decided() can no longer come.
    for (auto &[id, decision] : decisions_) {
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    scriptObjects_.reset();
    // From here ofView() gives null, which late resource signals check for.
    g_object_set_data(G_OBJECT(view_), kHostViewKey, nullptr);
    removePageBridge(view_);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
    // Takes the view down with it as its child, so whatever needs the view has to be done above.
    gtk_widget_destroy(window_);
    cairo_region_destroy(damage_);
    if (pixels_)
        munmap(pixels_, mapped_);
    if (memfd_ >= 0)
        close(memfd_);
}

void HostView::send(HostMessage kind, CefRefPtr<CefListValue> args)
{
    zov::web::WebMessage m;
    m.kind = kind;
    m.browser = id_;
    m.args = std::move(args);
    connection_.send(m);
}

// Runs on GTK's loop, called from the connection's dispatch(). Arguments are read by position, and
// a kind without a case is ignored.
void HostView::handle(const zov::web::WebMessage &message)
{
    const CefListValue &args = *message.args;
    switch (message.kind) {
    case HostMessage::load: load(argString(args, 0)); break;
    case HostMessage::resize: resize(argInt(args, 0), argInt(args, 1)); break;
    case HostMessage::ack: acknowledged(); break;
    case HostMessage::mouse: mouse(args); break;
    case HostMessage::wheel: wheel(args); break;
    case HostMessage::key: key(args); break;
    case HostMessage::focus: focus(argBool(args, 0)); break;
    case HostMessage::navigate:
        // 0 goes back, 1 forward, 2 reloads; other numbers stop the load.
        switch (argInt(args, 0)) {
        case 0: webkit_web_view_go_back(view_); break;
        case 1: webkit_web_view_go_forward(view_); break;
        case 2: webkit_web_view_reload(view_); break;
        default: webkit_web_view_stop_loading(view_); break;
        }
        break;
    case HostMessage::edit: {
        const std::string command = argString(args, 0);
        // Only these six commands reach WebKit; a name outside the list does nothing.
        static const char *const known[] = {WEBKIT_EDITING_COMMAND_CUT,  WEBKIT_EDITING_COMMAND_COPY,
                                            WEBKIT_EDITING_COMMAND_PASTE, WEBKIT_EDITING_COMMAND_UNDO,
                                            WEBKIT_EDITING_COMMAND_REDO,  WEBKIT_EDITING_COMMAND_SELECT_ALL};
        for (const char *name : known)
            if (command == name)
                webkit_web_view_execute_editing_command(view_, name);
        break;
    }
    case HostMessage::find: find(args); break;
    case HostMessage::pageMessage:
        // The type is checked before GetList, so an answer without a list is dropped.
        if (args.GetType(1) == VTYPE_LIST)
            answerPage(view_, argString(args, 0), args.GetList(1));
        break;
    case HostMessage::observe: observed_ = argBool(args, 0); break;
    case HostMessage::policyAnswer: decided(argInt(args, 0, -1), argBool(args, 1, true)); break;
    case HostMessage::loadHtml: {
        const std::string html = argString(args, 0);
        webkit_web_view_load_html(view_, html.c_str(), nullptr);
        break;
    }
    case HostMessage::outerHtml: outerHtml(argInt(args, 0)); break;
    // A missing coordinate becomes NaN, which scrollTo() refuses, so half a position does not
    // scroll to 0.
    case HostMessage::scroll: scrollTo(argDouble(args, 0, NAN), argDouble(args, 1, NAN)); break;
    case HostMessage::applicationName: {
        const std::string name = argString(args, 0);
        if (zov::web::validApplicationName(name))
            webkit_settings_set_user_agent_with_application_details(webkit_web_view_get_settings(view_),
                                                                    name.c_str(), nullptr);
        break;
    }
    case HostMessage::scriptObject: exposeScriptObject(argString(args, 0)); break;
    case HostMessage::scriptReply:
        // Before the first object is exposed there is nobody to take a reply. A reply that is not
        // a string is passed as no value, which keeps it apart from an empty string.
        if (scriptObjects_)
            scriptObjects_->reply(argInt(args, 0, -1), args.GetType(1) == VTYPE_STRING
                                                           ? std::optional<std::string>(argString(args, 1))
                                                           : std::nullopt);
        break;
    case HostMessage::stopFinding:
        // Forgetting the text makes the next find for the same words start a new search instead of
        // stepping through the one ended here.
        findText_.clear();
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
        break;
    case HostMessage::evaluate: {
        const std::string script = argString(args, 0);
        const std::string source = argString(args, 1);
        // The script goes with its byte length, so it need not end at a zero byte. No callback is
        // given, so its result and errors are not reported.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            source.empty() ? nullptr : source.c_str(), nullptr, nullptr, nullptr);
        break;
    }
    default: break;
    }
}

void HostView::load(const std::string &url) { webkit_web_view_load_uri(view_, url.c_str()); }

// Puts a new buffer in place before the widgets change size, then marks the whole page as damaged.
// A width of 0 becomes 1 and one of 20000 becomes 16384.
void HostView::resize(int width, int height)
{
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    if (width == width_ && height == height_)
        return;
    // On failure the old size, buffer and damage all stay, and the page goes on painting as
    // before.
    if (!makeBuffer(width, height))
        return;
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    cairo_region_destroy(damage_);
    // The new memfd is all zeros, so each pixel has to be copied, not just what changes next.
    const cairo_rectangle_int_t all{0, 0, width, height};
    damage_ = cairo_region_create_rectangle(&all);
    // A new buffer is announced at once; the old one's paint needs no acknowledgement.
    awaitingAck_ = false;
    flushDamage();
}

// Creates, sizes and maps a new memfd, and lets go of the old one only when all three have worked.
// Then it announces the new one.
bool HostView::makeBuffer(int width, int height)
{
    // Cairo picks the row length; at four bytes a pixel a page of 800 by 600 has a stride of 3200
    // and takes 1920000 bytes.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("zov-webpage", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return false;
    }
    if (pixels_)
        munmap(pixels_, mapped_);
    if (memfd_ >= 0)
        close(memfd_);
    // The view keeps this descriptor until the next buffer or its own end; the message below
    // passes it to the program.
    memfd_ = fd;
    pixels_ = static_cast<unsigned char *>(p);
    mapped_ = bytes;
    width_ = width;
    height_ = height;
    stride_ = stride;
    auto args = CefListValue::Create();
    args->SetInt(0, width);
    args->SetInt(1, height);
    args->SetInt(2, stride);
    zov::web::WebMessage m;
    m.kind = HostMessage::buffer;
    m.browser = id_;
    m.args = args;
    // Goes straight to the connection, since send() has no way to pass a descriptor.
    connection_.send(m, memfd_);
    return true;
}

// Damage that came while the program was busy with the last paint was only gathered; it now goes
// out as one paint.
void HostView::acknowledged()
{
    awaitingAck_ = false;
    if (!cairo_region_is_empty(damage_))
        flushDamage();
}

// Many damage events become one flush: the first sets an idle call and later ones only grow the
// region. While an acknowledgement is due no call is set, because acknowledged() does the flush.
void HostView::damaged(const GdkRectangle &area)
{
    const cairo_rectangle_int_t r{area.x, area.y, area.width, area.height};
    cairo_region_union_rectangle(damage_, &r);
    if (!flushSource_ && !awaitingAck_)
        flushSource_ = g_idle_add(onFlush, this);
}

gboolean HostView::onFlush(gpointer self)
{
    auto *view = static_cast<HostView *>(self);
    // Cleared first because this source ends with the return; a stale number would make the
    // destructor remove a source that is gone.
    view->flushSource_ = 0;
    view->flushDamage();
    return G_SOURCE_REMOVE;
}

// Copies the damaged parts of the window into the shared buffer and tells the program which
// rectangles they were. When it returns early the region is kept, so a later flush still covers
// it.
void HostView::flushDamage()
{
    // Before the window is realized there is nothing to copy; its first damage comes after.
    if (awaitingAck_ || !pixels_ || cairo_region_is_empty(damage_) || !gtk_widget_get_realized(window_))
        return;
    cairo_surface_t *page = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window_));
    if (!page)
        return;
    const cairo_rectangle_int_t all{0, 0, width_, height_};
    // Damage may reach past the buffer, for instance at x 700 after a page shrank from 800 to 600
    // wide. The receiving side drops a rectangle that is not wholly inside, so it is cut to fit
    // here.
    cairo_region_intersect_rectangle(damage_, &all);
    // The surface has no pixels of its own: cairo draws straight into the shared memory.
    cairo_surface_t *target =
        cairo_image_surface_create_for_data(pixels_, CAIRO_FORMAT_ARGB32, width_, height_, stride_);
    cairo_t *cr = cairo_create(target);
    // Replaces the old pixels, alpha included; cairo's default operator would blend a translucent
    // page over what was painted before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    auto rects = CefListValue::Create();
    const int count = cairo_region_num_rectangles(damage_);
    // The same rectangles serve as the clip of the copy and as the list sent, so what is announced
    // is what was written.
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(damage_, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        auto rect = CefListValue::Create();
        rect->SetInt(0, r.x);
        rect->SetInt(1, r.y);
        rect->SetInt(2, r.width);
        rect->SetInt(3, r.height);
        rects->SetList(static_cast<std::size_t>(i), rect);
    }
    cairo_clip(cr);
    cairo_set_source_surface(cr, page, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishes cairo's writes to the memory before the paint message tells the program to read it.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_region_destroy(damage_);
    damage_ = cairo_region_create();
    // All the damage lay outside the buffer. Without a message no acknowledgement will come, so
    // awaitingAck_ must not be set, or painting would stop.
    if (rects->GetSize() == 0)
        return;
    auto args = CefListValue::Create();
    args->SetList(0, rects);
    // From here until acknowledged() or a resize, new damage is only gathered; the program is not
    // sent a second paint while it copies the first.
    awaitingAck_ = true;
    send(HostMessage::paint, args);
}

// Builds an event with the fields that input events here share; the caller fills in the rest and
// frees it.
GdkEvent *HostView::newEvent(GdkEventType type)
{
    GdkEvent *event = gdk_event_new(type);
    GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(view_));
    // The event owns a reference to its window, which gdk_event_free releases, so one is taken
    // here.
    event->any.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
    event->any.send_event = TRUE;
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    // Key events name the seat's keyboard as their device, the others its pointer.
    GdkDevice *device = (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) ? gdk_seat_get_keyboard(seat)
                                                                           : gdk_seat_get_pointer(seat);
    gdk_event_set_device(event, device);
    return event;
}

// The arguments are kind, x, y, button, click count and modifier flags. Kind 0 is a move, 1 a
// press, 2 a release and 3 the pointer leaving the page.
void HostView::mouse(const CefListValue &args)
{
    const int kind = argInt(args, 0);
    const double x = argInt(args, 1), y = argInt(args, 2);
    // Keeps the number within GDK's left, middle and right: 0 becomes 1 and 9 becomes 3.
    const int button = std::clamp(argInt(args, 3), 1, 3);
    const int clicks = argInt(args, 4, 1);
    const GdkModifierType state = hostModifiers(argInt(args, 5));
    GdkEvent *event = nullptr;
    if (kind == 0 || kind == 3) {
        event = newEvent(kind == 0 ? GDK_MOTION_NOTIFY : GDK_LEAVE_NOTIFY);
        if (kind == 0) {
            event->motion.x = x;
            event->motion.y = y;
            event->motion.state = state;
            event->motion.time = GDK_CURRENT_TIME;
        } else {
            event->crossing.x = x;
            event->crossing.y = y;
            event->crossing.mode = GDK_CROSSING_NORMAL;
        }
    } else {
        // A press with 2 clicks is a double press and one with 3 or more a triple press. A release
        // has one type whatever the count.
        GdkEventType type = kind == 2 ? GDK_BUTTON_RELEASE
                                      : (clicks == 2 ? GDK_2BUTTON_PRESS : (clicks >= 3 ? GDK_3BUTTON_PRESS : GDK_BUTTON_PRESS));
        if (kind == 1 && clicks >= 2) {
            // GTK sees a double click as a press and then the double-press event.
            GdkEvent *press = newEvent(GDK_BUTTON_PRESS);
            press->button.x = x;
            press->button.y = y;
            press->button.button = static_cast<guint>(button);
            press->button.state = state;
            press->button.time = GDK_CURRENT_TIME;
            gtk_widget_event(GTK_WIDGET(view_), press);
            gdk_event_free(press);
        }
        event = newEvent(type);
        event->button.x = x;
        event->button.y = y;
        event->button.button = static_cast<guint>(button);
        event->button.state = state;
        event->button.time = GDK_CURRENT_TIME;
        // An offscreen window gets no focus from a window manager, so a press takes it for the
        // view, and keys then reach the page.
        if (kind == 1)
            gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

void HostView::wheel(const CefListValue &args)
{
    GdkEvent *event = newEvent(GDK_SCROLL);
    event->scroll.x = argInt(args, 0);
    event->scroll.y = argInt(args, 1);
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    // The program's deltas are in the engine's pixels, up positive; GTK's smooth deltas count
    // steps of WebKit's scroll line, down positive.
    event->scroll.delta_x = -argInt(args, 2) / 10.0;
    // A delta of 120 (up) becomes -12.0.
    event->scroll.delta_y = -argInt(args, 3) / 10.0;
    event->scroll.state = hostModifiers(argInt(args, 4));
    event->scroll.time = GDK_CURRENT_TIME;
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

// The arguments are kind, key value, text and modifier flags. Kind 0 is a press; kinds other than
// 0 and 2 are sent as a release.
void HostView::key(const CefListValue &args)
{
    const int kind = argInt(args, 0);
    if (kind == 2)
        return; // the key press below already carries its text
    guint keyval = static_cast<guint>(argInt(args, 1));
    const std::string text = argString(args, 2);
    // The text wins over the key value sent with it, so "A" gives the key value of a capital A.
    // Only its first character counts. Broken or incomplete UTF-8 (-1 and -2) and control
    // characters such as a carriage return leave the value as sent.
    if (!text.empty()) {
        const gunichar c = g_utf8_get_char_validated(text.c_str(), static_cast<gssize>(text.size()));
        if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && c >= 0x20)
            keyval = gdk_unicode_to_keyval(c);
    }
    // Neither a key value nor usable text came, so there is no key to send.
    if (keyval == 0)
        return;
    GdkEvent *event = newEvent(kind == 0 ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.keyval = keyval;
    event->key.state = hostModifiers(argInt(args, 3));
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    // Finds a physical key that can give this value and takes the first entry. When the keymap has
    // none, the code and group stay as the new event has them.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    const gunichar c = gdk_keyval_to_unicode(keyval);
    // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeros already in the array
    // end the string.
    char utf8[8] = {};
    if (c >= 0x20 && c != 0x7f)
        g_unichar_to_utf8(c, utf8);
    // Copied to the heap because gdk_event_free frees the string. Control characters and delete
    // (0x7f) leave it empty.
    event->key.string = g_strdup(utf8);
    event->key.length = static_cast<gint>(std::strlen(utf8));
    gtk_widget_event(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

// Gaining focus first makes the view the window's focus widget, then the event tells it; losing
// focus sends only the event.
void HostView::focus(bool in)
{
    if (in)
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    GdkEvent *event = newEvent(GDK_FOCUS_CHANGE);
    event->focus_change.in = in ? TRUE : FALSE;
    gtk_widget_send_focus_change(GTK_WIDGET(view_), event);
    gdk_event_free(event);
}

// The arguments are text, forward, match case and "next". It either steps through the running
// search or starts a new one.
void HostView::find(const CefListValue &args)
{
    const std::string text = argString(args, 0);
    const bool forward = argBool(args, 1, true);
    const bool matchCase = argBool(args, 2);
    const bool next = argBool(args, 3);
    WebKitFindController *controller = webkit_web_view_get_find_controller(view_);
    // Stepping needs the same text as last time. A "next" with changed words falls through and
    // starts a new search, so it does not step through the old matches.
    if (next && text == findText_) {
        if (forward)
            webkit_find_controller_search_next(controller);
        else
            webkit_find_controller_search_previous(controller);
        return;
    }
    findText_ = text;
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!matchCase)
        options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    if (!forward)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    // The search marks and shows a match, the count runs over the whole page; both results come
    // back later through onFoundText().
    webkit_find_controller_search(controller, text.c_str(), options, G_MAXUINT);
    webkit_find_controller_count_matches(controller, text.c_str(), options, G_MAXUINT);
}

gboolean HostView::onDamage(GtkWidget *, GdkEventExpose *event, gpointer self)
{
    static_cast<HostView *>(self)->damaged(event->area);
    return FALSE;
}

// The program gets the loading flag, whether it can go back and forward, and WebKit's load event
// number, or -1 when the history changed without one.
void HostView::sendLoadState(bool loading, int event)
{
    auto args = CefListValue::Create();
    args->SetBool(0, loading);
    args->SetBool(1, webkit_web_view_can_go_back(view_));
    args->SetBool(2, webkit_web_view_can_go_forward(view_));
    args->SetInt(3, event);
    send(HostMessage::loadChanged, args);
}

void HostView::sendPageLoad(PageLoadEvent event)
{
    const char *uri = webkit_web_view_get_uri(view_);
    auto args = CefListValue::Create();
    args->SetInt(0, static_cast<int32_t>(event));
    args->SetString(1, uri ? uri : "");
    send(HostMessage::pageLoad, args);
}

// Each page reports its loading state, but the numbered load steps below go only to a program that
// observes the page.
void HostView::onLoadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    host->sendLoadState(event != WEBKIT_LOAD_FINISHED, static_cast<int>(event));
    if (!host->observed_)
        return;
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Until the new document is committed, onUri() must not take a change of address for a
        // move within the old one.
        host->committed_ = false;
        host->loadFailed_ = false;
        // Gives this load its own number, by which onFinishedTitle() tells whether its answer
        // still belongs to the current load.
        zov::web::nextMessageId(host->loads_);
        host->sendPageLoad(PageLoadEvent::started);
        break;
    case WEBKIT_LOAD_COMMITTED: {
        host->committed_ = true;
        const char *uri = webkit_web_view_get_uri(host->view_);
        // Kept so that onUri() can compare later addresses with that of the document on show.
        host->committedUri_ = uri ? uri : "";
        host->sendPageLoad(PageLoadEvent::committed);
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        // WebKitGTK ends a failed load too; the failure has told of it already. The end is
        // told after a round trip to the page, so that its title, which may come after the
        // end, comes first.
        if (!host->loadFailed_)
            webkit_web_view_evaluate_javascript(host->view_, "document.title", -1, nullptr, nullptr,
                                                host->cancellable_, &onFinishedTitle,
                                                GINT_TO_POINTER(host->loads_));
        break;
    default: break;
    }
}

// Comes before the "finished" event of the same load, so the flag set here keeps onLoadChanged()
// from reporting a good end. Returning FALSE leaves WebKit's own handling of the failure in place.
gboolean HostView::onLoadFailed(WebKitWebView *, WebKitLoadEvent event, gchar *uri, GError *error, gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    if (!host->observed_ || !error)
        return FALSE;
    host->loadFailed_ = true;
    LoadFailure failure = LoadFailure::other;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        failure = LoadFailure::cancelled;
    else if (error->domain == WEBKIT_PLUGIN_ERROR && error->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)
        failure = LoadFailure::plugInTakesOver;
    auto args = CefListValue::Create();
    args->SetString(0, uri ? uri : "");
    // True when the load failed before its document was committed, that is, while the old page was
    // still on show.
    args->SetBool(1, event != WEBKIT_LOAD_COMMITTED);
    args->SetInt(2, static_cast<int32_t>(failure));
    args->SetString(3, g_quark_to_string(error->domain));
    args->SetInt(4, error->code);
    args->SetString(5, error->message ? error->message : "");
    host->send(HostMessage::loadFailed, args);
    return FALSE;
}

// Gives null once the destructor has cleared the pointer, so callers that may run late check the
// result.
HostView *HostView::ofView(gpointer view)
{
    return static_cast<HostView *>(g_object_get_data(G_OBJECT(view), kHostViewKey));
}

void HostView::onResourceStarted(WebKitWebView *view, WebKitWebResource *resource, WebKitURIRequest *request,
                                 gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    if (!host->observed_)
        return;
    const char *uri = webkit_uri_request_get_uri(request);
    auto args = CefListValue::Create();
    // The first value is the step of the resource: 0 started, 1 finished, 2 failed.
    args->SetInt(0, 0);
    args->SetString(1, uri ? uri : "");
    host->send(HostMessage::resource, args);
    // Tied to the view: a resource that ends after its page has gone tells no one.
    g_signal_connect_object(resource, "failed", G_CALLBACK(onResourceFailed), view, G_CONNECT_DEFAULT);
    g_signal_connect_object(resource, "finished", G_CALLBACK(onResourceFinished), view, G_CONNECT_DEFAULT);
}

void HostView::onResourceFailed(WebKitWebResource *resource, GError *, gpointer view)
{
    // Marked before the checks below, so that onResourceFinished() knows of the failure even if
    // this call sends nothing.
    g_object_set_data(G_OBJECT(resource), kResourceFailedKey, GINT_TO_POINTER(1));
    HostView *host = ofView(view);
    if (!host || !host->observed_)
        return;
    const char *uri = webkit_web_resource_get_uri(resource);
    auto args = CefListValue::Create();
    args->SetInt(0, 2);
    args->SetString(1, uri ? uri : "");
    host->send(HostMessage::resource, args);
}

void HostView::onResourceFinished(WebKitWebResource *resource, gpointer view)
{
    // "finished" follows "failed" too: a failed resource is counted once.
    HostView *host = ofView(view);
    if (!host || !host->observed_ || g_object_get_data(G_OBJECT(resource), kResourceFailedKey))
        return;
    const char *uri = webkit_web_resource_get_uri(resource);
    auto args = CefListValue::Create();
    args->SetInt(0, 1);
    args->SetString(1, uri ? uri : "");
    host->send(HostMessage::resource, args);
}

// Carries out the program's answer to a policy message. An id that is unknown or already answered
// is ignored, as each decision leaves the map with its first answer.
void HostView::decided(int32_t decision, bool use)
{
    auto it = decisions_.find(decision);
    if (it == decisions_.end())
        return;
    if (use)
        webkit_policy_decision_use(it->second);
    else
        webkit_policy_decision_ignore(it->second);
    // Gives back the reference onDecidePolicy() took; WebKit has its answer by now.
    g_object_unref(it->second);
    decisions_.erase(it);
}

// The script runs in the page and answers later. The request number travels as the callback's
// pointer value, so several requests may be under way at once.
void HostView::outerHtml(int32_t request)
{
    static const char script[] = "document.documentElement ? document.documentElement.outerHTML : ''";
    webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, cancellable_, &onOuterHtml,
                                        GINT_TO_POINTER(request));
}

void HostView::onOuterHtml(GObject *view, GAsyncResult *result, gpointer request)
{
    GError *error = nullptr;
    // The finish call is made in each case, a cancelled one included, and the value or error it
    // gives is released at the end.
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Cancelled: the view's host is being destroyed and nobody waits here.
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    HostView *host = cancelled ? nullptr : ofView(view);
    if (host) {
        auto args = CefListValue::Create();
        args->SetInt(0, static_cast<int32_t>(GPOINTER_TO_INT(request)));
        // A script error or a result that is no string is answered with empty text, so the program
        // is not left waiting for its request.
        char *text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        args->SetString(1, text ? text : "");
        g_free(text);
        host->send(HostMessage::outerHtmlText, args);
    }
    if (error)
        g_error_free(error);
    if (value)
        g_object_unref(value);
}

void HostView::onFinishedTitle(GObject *view, GAsyncResult *result, gpointer load)
{
    GError *error = nullptr;
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    HostView *host = cancelled ? nullptr : ofView(view);
    // If load 5 began while load 4's script was under way, 4 no longer equals 5 and nothing is
    // sent: the newer load tells of its own end.
    if (host && host->observed_ && host->loads_ == GPOINTER_TO_INT(load)) {
        char *title = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        // Compared with the last title sent, which onTitle() shares, so the program does not get
        // the same title from both places.
        if (title && *title && host->lastTitle_ != title) {
            host->lastTitle_ = title;
            auto args = CefListValue::Create();
            args->SetString(0, title);
            host->send(HostMessage::title, args);
        }
        g_free(title);
        host->sendPageLoad(PageLoadEvent::finished);
    }
    if (error)
        g_error_free(error);
    if (value)
        g_object_unref(value);
}

void HostView::scrollTo(double x, double y)
{
    // Infinity and NaN would not be printed as JavaScript numbers.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    char script[96];
    // 17 digits carry a double over exactly. Each number takes at most 24 characters, so the text
    // needs at most 67 and fits.
    std::snprintf(script, sizeof script, "window.scrollTo(%.17g, %.17g)", x, y);
    webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void HostView::onScriptCall(void *self, CefRefPtr<CefListValue> args)
{
    static_cast<HostView *>(self)->send(HostMessage::scriptCall, std::move(args));
}

void HostView::exposeScriptObject(const std::string &name)
{
    // The name has to pass the shared check before it gets to the page's scripts.
    if (!zov::web::validScriptName(name))
        return;
    // Made with the first exposed name, so a page without script objects does not carry the
    // machinery; later names join the same set.
    if (!scriptObjects_)
        scriptObjects_ = std::make_unique<ScriptObjects>(view_, &HostView::onScriptCall, this);
    scriptObjects_->expose(name);
}

// Sends the back and forward flags again with event -1, so the program can tell this from a step
// of a load.
void HostView::onHistory(WebKitBackForwardList *, WebKitBackForwardListItem *, gpointer, gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    host->sendLoadState(webkit_web_view_is_loading(host->view_), -1);
}

void HostView::onUri(GObject *object, GParamSpec *, gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    const char *uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(object));
    auto args = CefListValue::Create();
    args->SetString(0, uri ? uri : "");
    host->send(HostMessage::address, args);
    // An address of the document shown that changes in its fragment alone (a link to a place
    // in the page) moved within the page; a new document's address differs before the "#".
    if (host->observed_ && host->committed_ && uri) {
        const std::string now = uri;
        const std::string was = host->committedUri_;
        // From "a.html#x" to "a.html#y" both cut to "a.html", a move within the page; "b.html"
        // differs and is left to the load events. An address without "#" is compared whole.
        if (now != was && now.substr(0, now.find('#')) == was.substr(0, was.find('#'))) {
            // Set before sending, so the next move is measured from here and a repeated notice of
            // the same address is not told again.
            host->committedUri_ = now;
            host->sendPageLoad(PageLoadEvent::movedWithinPage);
        }
    }
}

// An empty title is passed on without the comparison, so a page that loses its title clears it in
// the program too.
void HostView::onTitle(GObject *object, GParamSpec *, gpointer self)
{
    auto *host = static_cast<HostView *>(self);
    const char *title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
    // The end of a load may have told of this title already.
    if (title && *title && host->lastTitle_ == title)
        return;
    host->lastTitle_ = title ? title : "";
    auto args = CefListValue::Create();
    args->SetString(0, host->lastTitle_);
    host->send(HostMessage::title, args);
}

void HostView::onMouseTarget(WebKitWebView *, WebKitHitTestResult *hit, guint, gpointer self)
{
    auto *view = static_cast<HostView *>(self);
    int cursor = 0;
    // A link wins over text: a selected link still shows the hand.
    if (webkit_hit_test_result_context_is_link(hit))
        cursor = 1;
    else if (webkit_hit_test_result_context_is_editable(hit) || webkit_hit_test_result_context_is_selection(hit))
        cursor = 2;
    // This signal comes often as the pointer moves; only a change of shape is worth a message.
    if (cursor == view->cursor_)
        return;
    view->cursor_ = cursor;
    auto args = CefListValue::Create();
    args->SetInt(0, cursor);
    view->send(HostMessage::cursor, args);
}

// Returning TRUE means the decision is answered here, now or later; FALSE leaves it to WebKit's
// default. Kinds other than navigations and new windows, such as responses, take the default.
gboolean HostView::onDecidePolicy(WebKitWebView *view, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                                  gpointer self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto *host = static_cast<HostView *>(self);
    WebKitNavigationAction *action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest *request = webkit_navigation_action_get_request(action);
    const char *uri = webkit_uri_request_get_uri(request);
    // A new window of an observed page is asked of the program as a request for this view
    // ("create"), whose own navigation the program then decides.
    if (host->observed_ && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    if (host->observed_) {
        // The program decides; GTK's loop goes on meanwhile, the decision kept until it answers.
        if (host->decisions_.size() >= kMaxDecisions) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const int32_t id = zov::web::nextMessageId(host->nextDecision_);
        // WebKit drops its own reference after this handler, so one is taken here; decided() or
        // the destructor gives it back.
        host->decisions_[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
        auto args = CefListValue::Create();
        args->SetInt(0, id);
        args->SetString(1, uri ? uri : "");
        host->send(HostMessage::policy, args);
        return TRUE;
    }
    // A page that is not observed follows ordinary addresses without asking the program.
    if (!isProgramUrl(uri))
        return FALSE;
    // The program's own schemes are messages, not places: answered there, the page stays.
    auto args = CefListValue::Create();
    args->SetString(0, uri);
    const char *mainUri = webkit_web_view_get_uri(view);
    args->SetString(1, mainUri ? mainUri : "");
    args->SetBool(2, true);
    host->send(HostMessage::schemeRequest, args);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Returning no widget means that WebKit opens no new view; the program learns the address and
// chooses what to do with it.
GtkWidget *HostView::onCreate(WebKitWebView *, WebKitNavigationAction *action, gpointer self)
{
    WebKitURIRequest *request = webkit_navigation_action_get_request(action);
    const char *uri = webkit_uri_request_get_uri(request);
    auto args = CefListValue::Create();
    args->SetString(0, uri ? uri : "");
    static_cast<HostView *>(self)->send(HostMessage::popup, args);
    return nullptr;
}

gboolean HostView::onContextMenu(WebKitWebView *, WebKitContextMenu *menu, GdkEvent *, WebKitHitTestResult *,
                                 gpointer self)
{
    if (static_cast<HostView *>(self)->observed_)
        filterContextMenu(menu);
    return TRUE; // an offscreen page has no menu to show
}

void HostView::onFoundText(WebKitFindController *, guint matches, gpointer self)
{
    auto args = CefListValue::Create();
    // The message holds a signed number, so a count of 4294967295 is sent as 2147483647 instead of
    // turning into -1.
    args->SetInt(0, static_cast<int32_t>(std::min<guint>(matches, 0x7fffffff)));
    static_cast<HostView *>(self)->send(HostMessage::findResult, args);
}

} // namespace zov::webhost
