// The CLIPBOARD owner and the simulated paste, under an Xvfb server started
// by the test, with xclip and small Xlib clients as independent peers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "xsel.h"

namespace {

// Stays -1 when Xvfb could not be started; ClipboardTest then skips every test.
pid_t xvfb_pid = -1;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Xvfb picks a free display itself and reports its number on a pipe,
        // so test processes running side by side never collide.
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_t pid = fork();
        // Child: keeps only the write end, silences stderr and execs Xvfb; _exit avoids running
        // the parent's exit handlers in the child.
        if (pid == 0) {
            close(fds[0]);
            if (!freopen("/dev/null", "w", stderr)) _exit(127);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its copy of the write end; otherwise, if Xvfb died before writing,
        // the read below would never see end of file.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        // No number means Xvfb exited or the exec failed; the child is only reaped, and xvfb_pid
        // stays -1.
        if (number.empty()) {
            waitpid(pid, nullptr, 0);
            return;
        }
        // Set before any test runs, so XOpenDisplay(nullptr) and the xclip children all reach this
        // server.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        xvfb_pid = pid;
    }
    void TearDown() override {
        if (xvfb_pid > 0) {
            // SIGTERM, then waitpid, so no zombie remains.
            kill(xvfb_pid, SIGTERM);
            waitpid(xvfb_pid, nullptr, 0);
        }
    }
};

// gtest takes ownership of the environment; the constant exists only to run the registration
// during static initialisation.
const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Runs a shell command; its standard output, and its exit status in *status.
std::string run(const std::string& cmd, int* status) {
    std::string out;
    // stderr is discarded; a status of -1 means the command was ended by a signal. If popen fails,
    // *status is left as the caller set it.
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string xclip_read(const char* target, int* status) {
    // timeout bounds each read, so an owner that never answers makes the status nonzero instead of
    // hanging the test.
    return run(std::string("timeout 5 xclip -selection clipboard -o -t ") + target, status);
}

// A requestor of our own: asks for CLIPBOARD as `target` at `time`, into
// `property` (None for the obsolete form); returns the reply's property and,
// through *data, what it holds.
Atom request(Display* d, Window w, Atom target, Atom property, Time time, std::string* data) {
    Atom clip = XInternAtom(d, "CLIPBOARD", False);
    XConvertSelection(d, clip, target, property, w, time);
    XFlush(d);
    XEvent ev;
    // Polls without blocking for about three seconds (300 × 10 ms); SelectionNotify is delivered
    // without any event mask.
    for (int t = 0; t < 300; ++t) {
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
            Atom got = ev.xselection.property;
            // A property of None in the reply means the owner refused the request.
            if (got != None && data) {
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* bytes = nullptr;
                // The property is deleted as it is read, so a later request on the same window
                // cannot see old data.
                XGetWindowProperty(d, w, got, 0, 4096, True, AnyPropertyType, &type, &format,
                                   &count, &after, &bytes);
                if (bytes) {
                    data->assign(reinterpret_cast<char*>(bytes), count * (format / 8));
                    XFree(bytes);
                }
            }
            return got;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no SelectionNotify";
    return None;
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // peer is a separate connection, so every request comes from a client other than the
        // owner.
        if (xvfb_pid < 0) GTEST_SKIP() << "Xvfb could not be started";
        peer = XOpenDisplay(nullptr);
        ASSERT_NE(peer, nullptr);
        peer_window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 10, 10, 0, 0, 0);
        XInternAtom(peer, "UTF8_STRING", False);  // the server now knows the atom
        XSync(peer, False);
    }
    void TearDown() override {
        // Ends any serving thread, so the next test starts without a clipboard owner of ours.
        stop_serving_thread();
        if (peer) XCloseDisplay(peer);
    }
    Display* peer = nullptr;
    Window peer_window = 0;
};

}  // namespace

TEST_F(ClipboardTest, ServesTargetsUtf8AndStringToAnIndependentRequestor) {
    xsel_clipboard("scan 42 \xE4\xBD\xA0\xE5\xA5\xBD");
    Atom clip = XInternAtom(peer, "CLIPBOARD", False);
    EXPECT_EQ(XGetSelectionOwner(peer, clip), window);
    int status = -1;
    EXPECT_EQ(xclip_read("TARGETS", &status), "TARGETS\nUTF8_STRING\nSTRING\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xclip_read("UTF8_STRING", &status), "scan 42 \xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xclip_read("STRING", &status), "scan 42 \xE4\xBD\xA0\xE5\xA5\xBD");
    // A refused target makes xclip exit nonzero.
    xclip_read("TEXT", &status);
    EXPECT_NE(status, 0);  // TEXT is refused
}

TEST_F(ClipboardTest, RefusesEarlyTimesAndAnswersObsoleteRequestsInTheTargetProperty) {
    xsel_clipboard("abc");
    Atom utf8 = XInternAtom(peer, "UTF8_STRING", False);
    Atom prop = XInternAtom(peer, "REPLY", False);
    std::string data;
    // A request time before the ownership time is refused, while exactly that time is served.
    EXPECT_EQ(request(peer, peer_window, utf8, prop, timestamp - 1, &data), None);
    EXPECT_EQ(request(peer, peer_window, utf8, prop, timestamp, &data), prop);
    EXPECT_EQ(data, "abc");
    data.clear();
    // With no property given, the reply names the target atom itself as the property holding the
    // data.
    EXPECT_EQ(request(peer, peer_window, utf8, None, CurrentTime, &data), utf8);
    EXPECT_EQ(data, "abc");
}

TEST_F(ClipboardTest, LongTextIsServedInOnePiece) {
    // request reads only one property and has no incremental transfer, so anything but a single
    // reply shows up as a mismatch.
    std::string text(1023, 'q');
    xsel_clipboard(text.c_str());
    std::string data;
    Atom prop = XInternAtom(peer, "REPLY", False);
    EXPECT_EQ(request(peer, peer_window, XA_STRING, prop, CurrentTime, &data), prop);
    EXPECT_EQ(data, text);
}

TEST_F(ClipboardTest, LetsGoWhenAnotherClientTakesTheClipboardAndTakesItBackNextScan) {
    xsel_clipboard("first");
    ASSERT_TRUE(serving_thread_running());
    Atom clip = XInternAtom(peer, "CLIPBOARD", False);
    // Another client taking CLIPBOARD should end our serving thread; the loop waits up to two
    // seconds for that.
    XSetSelectionOwner(peer, clip, peer_window, CurrentTime);
    XSync(peer, False);
    for (int t = 0; t < 200 && serving_thread_running(); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(serving_thread_running());
    xsel_clipboard("second");
    EXPECT_EQ(XGetSelectionOwner(peer, clip), window);
    int status = -1;
    EXPECT_EQ(xclip_read("UTF8_STRING", &status), "second");
}

TEST_F(ClipboardTest, NextDeliveryStopsTheServingThreadByMessage) {
    xsel_clipboard("one");
    ASSERT_TRUE(serving_thread_running());
    // The thread is checked as stopped right after the call returns, so the stop must be complete
    // by then.
    stop_serving_thread();
    EXPECT_FALSE(serving_thread_running());
    xsel_clipboard("two");
    int status = -1;
    EXPECT_EQ(xclip_read("STRING", &status), "two");
}

TEST_F(ClipboardTest, FocusedWindowReceivesCtrlVAndPastesTheConvertedText) {
    XSelectInput(peer, peer_window, KeyPressMask | KeyReleaseMask);
    XMapWindow(peer, peer_window);
    XSync(peer, False);
    // The window must be mapped before it can take focus; the pause gives the server time to map
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSetInputFocus(peer, peer_window, RevertToParent, CurrentTime);
    XSync(peer, False);

    char gbk[] = "\xC4\xE3\xBA\xC3";  // GBK text: delivered as UTF-8
    // print is expected to convert the GBK text, own the clipboard and send Ctrl+V to the focused
    // window.
    print(gbk, 4);

    bool ctrl = false, v_with_ctrl = false;
    for (int t = 0; t < 300 && !v_with_ctrl; ++t) {
        while (XPending(peer)) {
            XEvent ev;
            XNextEvent(peer, &ev);
            if (ev.type != KeyPress) continue;
            // Index 0 gives the unshifted keysym, so v is recognised whatever the modifier state
            // is.
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            if (sym == XK_Control_L) ctrl = true;
            if (sym == XK_v && (ev.xkey.state & ControlMask)) v_with_ctrl = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ctrl);
    EXPECT_TRUE(v_with_ctrl);
    std::string data;
    Atom utf8 = XInternAtom(peer, "UTF8_STRING", False);
    Atom prop = XInternAtom(peer, "PASTE", False);
    EXPECT_EQ(request(peer, peer_window, utf8, prop, CurrentTime, &data), prop);
    EXPECT_EQ(data, "\xE4\xBD\xA0\xE5\xA5\xBD");
}
