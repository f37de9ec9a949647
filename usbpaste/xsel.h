// The CLIPBOARD owner of usbpaste and the simulated Ctrl+V.
#ifndef USBPASTE_XSEL_H
#define USBPASTE_XSEL_H

#include <X11/Xlib.h>
#include <pthread.h>

constexpr int SEL_SIZE = 1024;  // offered text: at most 1023 bytes and a NUL
constexpr int MAX_TARGETS = 3;

extern char sel[SEL_SIZE];
extern Display* display;
extern Window window;
extern Time timestamp;
extern long max_req;
extern Atom selection;
extern Atom targets_atom;
extern Atom utf8_atom;
extern Atom supported_targets[MAX_TARGETS];
extern int NUM_TARGETS;
extern XEvent event;
extern pthread_t mptr_copy;

// Delivers one scanned text: UTF-8 check (GBK converted), CLIPBOARD, Ctrl+V.
int print(char* text, int length);

void xsel_clipboard(const char* text);
void set_selection__daemon(Atom sel_atom, const char* text);
void set_selection(Atom sel_atom);
int own_selection(Atom sel_atom);
void clear_selection(Atom sel_atom);
Time get_timestamp();
void* USB_ReadCopy(void* arg);
int handle_selection_request(XEvent request, const char* text);
Atom handle_targets(Display* dpy, Window requestor, Atom property, Atom sel_atom, Time time);
Atom handle_string(Display* dpy, Window requestor, Atom property, const char* text, Atom sel_atom,
                   Time time);
Atom handle_utf8_string(Display* dpy, Window requestor, Atom property, const char* text,
                        Atom sel_atom, Time time);
void change_property(Display* dpy, Window requestor, Atom property, Atom type, int format,
                     int mode, const unsigned char* data, int nelements);
int handle_x_errors(Display* dpy, XErrorEvent* error);
void simulation_paste_key();

// Ends the serving thread of the previous delivery, if one was started and not
// yet joined: it is told by a client message on its window, then joined.
void stop_serving_thread();
// Whether the serving thread of the current delivery is still serving.
bool serving_thread_running();

#endif  // USBPASTE_XSEL_H
