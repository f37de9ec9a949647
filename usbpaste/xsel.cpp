// CLIPBOARD selection owner, following the ICCCM owner conventions: one new
// connection and 1x1 window per delivered text, a thread that answers
// TARGETS, UTF8_STRING and STRING requests until the selection is taken by
// another client or the next text arrives.
#include "xsel.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "gbk.h"

// The text being served, kept NUL-terminated within SEL_SIZE by xsel_clipboard.
char sel[SEL_SIZE];
// Reopened for every text; once the serving thread runs, only that thread reads from it until
// stop_serving_thread joins it.
Display* display = nullptr;
Window window = 0;
// Server time from get_timestamp, used to take the selection and to refuse requests made before
// that time.
Time timestamp = 0;
long max_req = 4000;
Atom selection = None;
Atom targets_atom = None;
Atom utf8_atom = None;
// Filled for each text with TARGETS, UTF8_STRING when the server knows it, and STRING; the TARGETS
// answer lists the first NUM_TARGETS entries.
Atom supported_targets[MAX_TARGETS];
int NUM_TARGETS = 0;
// Shared by get_timestamp and the serving thread, which never run at once because xsel_clipboard
// joins the old thread first.
XEvent event;
pthread_t mptr_copy;

namespace {

bool copy_started = false;          // a serving thread runs or awaits its join
std::atomic<bool> serving{false};  // cleared by the serving thread as it ends
Atom stop_atom = None;      // client message that ends the serving thread

}  // namespace

// Bytes that fail the UTF-8 test are taken as GBK and converted into m_buf_utf8, which is zeroed
// first because GBK_to_utf8 writes no NUL; plain ASCII passes the test unchanged.
int print(char* text, int length) {
    const char* offered = text;
    if (!IsTextUTF8(text, length)) {
        std::memset(m_buf_utf8, 0, sizeof m_buf_utf8);
        GBK_to_utf8(text, length, m_buf_utf8, UTF8_BUF_SIZE);
        offered = m_buf_utf8;
    }
    xsel_clipboard(offered);
    simulation_paste_key();
    return 0;
}

// Once own_selection installs this handler, any X error ends the process.
int handle_x_errors(Display*, XErrorEvent*) {
    std::exit(1);
}

// Needs PropertyChangeMask on window, which xsel_clipboard selects before calling; events that
// arrive before the PropertyNotify are discarded.
Time get_timestamp() {
    // A zero-length append to WM_NAME makes the server report its time.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == PropertyNotify) return event.xproperty.time;
    }
}

void xsel_clipboard(const char* text) {
    // The old serving thread reads from display, so it must end before that connection is closed
    // and replaced below.
    stop_serving_thread();
    std::memset(sel, 0, sizeof sel);
    // The memset and the SEL_SIZE - 1 bound keep a NUL at the end even when the text is longer.
    std::strncpy(sel, text, SEL_SIZE - 1);

    if (display) XCloseDisplay(display);
    display = XOpenDisplay(nullptr);
    if (!display) std::exit(1);
    int screen = DefaultScreen(display);
    Window root = DefaultRootWindow(display);
    unsigned long black = BlackPixel(display, screen);
    window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, black, black);
    XSelectInput(display, window, PropertyChangeMask);

    timestamp = get_timestamp();
    max_req = 4000;

    NUM_TARGETS = 0;
    targets_atom = XInternAtom(display, "TARGETS", False);
    supported_targets[NUM_TARGETS++] = targets_atom;
    // True makes the call return None on servers without UTF8_STRING; utf8_atom then equals
    // XA_STRING, and those requests take the STRING branch.
    Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (utf8 != None) {
        utf8_atom = utf8;
        supported_targets[NUM_TARGETS++] = utf8;
    } else {
        utf8_atom = XA_STRING;
    }
    supported_targets[NUM_TARGETS++] = XA_STRING;
    // Atoms are server-wide, so the message sent from stop_serving_thread's own connection carries
    // the same value the serving thread compares.
    stop_atom = XInternAtom(display, "_USBPASTE_STOP", False);

    selection = XInternAtom(display, "CLIPBOARD", False);
    set_selection__daemon(selection, sel);
}

void set_selection__daemon(Atom sel_atom, const char* text) {
    // An empty text gives up the CLIPBOARD instead of serving nothing.
    if (text[0] == '\0') {
        clear_selection(sel_atom);
        return;
    }
    set_selection(sel_atom);
}

int own_selection(Atom sel_atom) {
    XSetSelectionOwner(display, sel_atom, window, timestamp);
    // The server can refuse ownership without an error, for example when timestamp is older than
    // the current owner's, so ownership is read back; 0 means no serving thread starts.
    if (XGetSelectionOwner(display, sel_atom) != window) return 0;
    XSetErrorHandler(handle_x_errors);
    return 1;
}

void set_selection(Atom sel_atom) {
    if (!own_selection(sel_atom)) return;
    // Set before the thread starts so serving_thread_running is true from creation, and reset if
    // creation fails.
    serving = true;
    if (pthread_create(&mptr_copy, nullptr, USB_ReadCopy, nullptr) != 0) {
        serving = false;
        std::puts("create thread failed!");
        return;
    }
    copy_started = true;
}

void clear_selection(Atom sel_atom) {
    XSetSelectionOwner(display, sel_atom, None, timestamp);
    XSync(display, False);
}

void* USB_ReadCopy(void*) {
    for (;;) {
        XNextEvent(display, &event);
        // Losing the selection to another client or receiving the stop message ends serving; all
        // other events are ignored.
        if (event.type == SelectionClear && event.xselectionclear.selection == selection) break;
        if (event.type == ClientMessage && event.xclient.message_type == stop_atom) break;
        if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
            if (!handle_selection_request(event, sel)) break;
        }
    }
    serving = false;
    return nullptr;
}

void change_property(Display* dpy, Window requestor, Atom property, Atom type, int format,
                     int mode, const unsigned char* data, int nelements) {
    XChangeProperty(dpy, requestor, property, type, format, mode, data, nelements);
}

Atom handle_targets(Display* dpy, Window requestor, Atom property, Atom, Time) {
    // Format 32 data is handed over as the Atom array, since Xlib takes 32-bit items in longs.
    change_property(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported_targets), NUM_TARGETS);
    return property;
}

Atom handle_string(Display* dpy, Window requestor, Atom property, const char* text, Atom,
                   Time) {
    change_property(dpy, requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(std::strlen(text)));
    return property;
}

Atom handle_utf8_string(Display* dpy, Window requestor, Atom property, const char* text, Atom,
                        Time) {
    change_property(dpy, requestor, property, utf8_atom, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(std::strlen(text)));
    return property;
}

int handle_selection_request(XEvent request, const char* text) {
    const XSelectionRequestEvent& req = request.xselectionrequest;
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = req.display;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;

    Atom property = req.property == None ? req.target : req.property;  // obsolete clients
    Atom answered = None;
    // Requests timed before ownership are refused, and so are unknown targets: the reply's
    // property stays None.
    if (req.time == CurrentTime || req.time >= timestamp) {
        if (req.target == targets_atom)
            answered = handle_targets(display, req.requestor, property, req.selection, req.time);
        else if (req.target == XA_STRING)
            answered = handle_string(display, req.requestor, property, text, req.selection, req.time);
        else if (req.target == utf8_atom)
            answered = handle_utf8_string(display, req.requestor, property, text, req.selection,
                                          req.time);
    }
    reply.xselection.property = answered;
    // A send with no event mask reaches only the client that created the requestor window; the
    // function returns 1 in every case.
    XSendEvent(display, req.requestor, False, NoEventMask, &reply);
    XFlush(display);
    return 1;
}

void simulation_paste_key() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    KeyCode v = XKeysymToKeycode(dpy, XK_v);
    // Press and release are nested, Ctrl outside V, so the focused window sees Ctrl+V; delay 0
    // means at once, and closing the connection flushes the fake events.
    XTestFakeKeyEvent(dpy, ctrl, True, 0);
    XTestFakeKeyEvent(dpy, v, True, 0);
    usleep(1000);
    XTestFakeKeyEvent(dpy, v, False, 0);
    XTestFakeKeyEvent(dpy, ctrl, False, 0);
    XCloseDisplay(dpy);
}

bool serving_thread_running() { return serving; }

void stop_serving_thread() {
    if (!copy_started) return;
    // The serving thread is the only user of `display`: tell it to end with a
    // client message sent over a connection of our own, then join it.
    if (Display* dpy = XOpenDisplay(nullptr)) {
        XEvent msg;
        std::memset(&msg, 0, sizeof msg);
        msg.xclient.type = ClientMessage;
        msg.xclient.window = window;
        msg.xclient.message_type = stop_atom;
        msg.xclient.format = 32;
        // A ClientMessage sent with no mask goes to the client that created window, which is the
        // serving thread's connection.
        XSendEvent(dpy, window, False, NoEventMask, &msg);
        XCloseDisplay(dpy);
    }
    pthread_join(mptr_copy, nullptr);
    // Cleared only after the join, so later calls do nothing until set_selection starts a new
    // thread.
    copy_started = false;
}
