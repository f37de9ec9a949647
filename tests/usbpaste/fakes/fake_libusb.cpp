/*
 * Stands in for libusb: the C entry points a scanner driver calls are served from one
 * mutex-guarded state that tests drive through the fakeusb functions. plug and unplug set whether
 * the device is present and queue hotplug events, which libusb_handle_events later delivers to
 * registered callbacks. An OUT bulk transfer records its bytes and arms the scanner's version
 * reply. IN transfers drain that reply first, then block on the condition variable for packets
 * queued by send_packet. Counters record opens, closes, releases, context references and IN reads.
 */
#include "fake_libusb.h"

#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

struct libusb_device {
    int id;
};
struct libusb_device_handle {
    int id;
};

namespace fakeusb {
namespace {

// Guards all the state below. cv is signalled on new packets, on unplug and on each IN read.
std::mutex m;
std::condition_variable cv;
Scanner scanner;
bool present = false;
bool query_seen = false;
std::string reply_left;
std::deque<std::string> packets;
std::deque<libusb_hotplug_event> events;
std::vector<unsigned char> out_bytes;
// refs rises on libusb_init and falls on libusb_exit.
int opens = 0, closes = 0, releases = 0, refs = 0, in_reads = 0;

// These are the only device and handle; only their addresses are handed out.
libusb_device the_device{1};
libusb_device_handle the_handle{1};

struct Callback {
    libusb_hotplug_event events;
    libusb_hotplug_callback_fn fn;
    void* user;
};
std::vector<Callback> callbacks;

libusb_endpoint_descriptor endpoints[2];
libusb_interface_descriptor altsetting;
libusb_interface interface_;
libusb_config_descriptor config;

// Rebuilds one static tree on each call: a configuration with one interface, one alternate setting
// and two bulk endpoints, IN 0x81 and OUT 0x02.
void build_config() {
    std::memset(endpoints, 0, sizeof endpoints);
    endpoints[0].bEndpointAddress = 0x81;
    endpoints[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoints[1].bEndpointAddress = 0x02;
    endpoints[1].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    std::memset(&altsetting, 0, sizeof altsetting);
    altsetting.bInterfaceNumber = 0;
    altsetting.bNumEndpoints = 2;
    altsetting.endpoint = endpoints;
    interface_.altsetting = &altsetting;
    interface_.num_altsetting = 1;
    std::memset(&config, 0, sizeof config);
    config.bNumInterfaces = 1;
    config.interface = &interface_;
}

}  // namespace

// Clears queues, flags and counters, but keeps the last plugged scanner.
void reset() {
    std::lock_guard<std::mutex> lock(m);
    present = false;
    query_seen = false;
    reply_left.clear();
    packets.clear();
    events.clear();
    out_bytes.clear();
    opens = closes = releases = refs = in_reads = 0;
    callbacks.clear();
}

void plug(const Scanner& s, bool notify) {
    std::lock_guard<std::mutex> lock(m);
    scanner = s;
    present = true;
    // Drops packets queued for an earlier device.
    query_seen = false;
    packets.clear();
    // With notify false, the device is present but no arrival event is queued.
    if (notify) events.push_back(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
}

void unplug() {
    std::lock_guard<std::mutex> lock(m);
    present = false;
    events.push_back(LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    // Wakes IN reads blocked for packets so they return LIBUSB_ERROR_NO_DEVICE.
    cv.notify_all();
}

void send_packet(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m);
    packets.push_back(bytes);
    cv.notify_all();
}

int open_count() { std::lock_guard<std::mutex> lock(m); return opens; }
int close_count() { std::lock_guard<std::mutex> lock(m); return closes; }
int release_count() { std::lock_guard<std::mutex> lock(m); return releases; }
int in_read_count() { std::lock_guard<std::mutex> lock(m); return in_reads; }
// Returns true once in_reads reaches count, or false when ms milliseconds pass first. Each IN read
// notifies cv, so the wait ends as soon as the read starts.
bool wait_in_reads(int count, int ms) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return in_reads >= count; });
}
int context_refs() { std::lock_guard<std::mutex> lock(m); return refs; }
std::vector<unsigned char> last_out() { std::lock_guard<std::mutex> lock(m); return out_bytes; }

}  // namespace fakeusb

using namespace fakeusb;

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context**) {
    std::lock_guard<std::mutex> lock(m);
    ++refs;
    return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {
    std::lock_guard<std::mutex> lock(m);
    --refs;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    std::lock_guard<std::mutex> lock(m);
    // Static storage holds the one device and a null terminator. The returned count is 0 or 1, and
    // libusb_free_device_list has nothing to release.
    static libusb_device* items[2];
    int n = 0;
    if (present) items[n++] = &the_device;
    items[n] = nullptr;
    *list = items;
    return n;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device**, int) {}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* desc) {
    std::lock_guard<std::mutex> lock(m);
    std::memset(desc, 0, sizeof *desc);
    desc->idVendor = static_cast<uint16_t>(scanner.vendor);
    desc->idProduct = static_cast<uint16_t>(scanner.product);
    desc->bNumConfigurations = 1;
    return 0;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device*, uint8_t, libusb_config_descriptor** out) {
    build_config();
    *out = &config;
    return 0;
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor*) {}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context*, uint16_t vid,
                                                                  uint16_t pid) {
    std::lock_guard<std::mutex> lock(m);
    // Returns null unless a device is present and both ids match the plugged scanner.
    if (!present || vid != scanner.vendor || pid != scanner.product) return nullptr;
    ++opens;
    return &the_handle;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle*, int) {
    std::lock_guard<std::mutex> lock(m);
    return scanner.kernel_driver_active ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle*, int) { return 0; }

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle*, int) {
    std::lock_guard<std::mutex> lock(m);
    // Returns the scanner's configured result, so tests can make claiming fail.
    return scanner.claim_result;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle*, int) {
    std::lock_guard<std::mutex> lock(m);
    ++releases;
    return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle*) {
    std::lock_guard<std::mutex> lock(m);
    ++closes;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle*, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    std::unique_lock<std::mutex> lock(m);
    *transferred = 0;
    if (!present) return LIBUSB_ERROR_NO_DEVICE;
    // An OUT transfer (direction bit clear) succeeds in full, keeps a copy for last_out, and
    // replaces any unread reply with a fresh version reply.
    if (!(endpoint & LIBUSB_ENDPOINT_IN)) {
        out_bytes.assign(data, data + length);
        query_seen = true;
        reply_left = scanner.version_reply;
        *transferred = length;
        return 0;
    }
    // The read is counted and signalled before any data is served, so wait_in_reads also sees
    // reads that go on to block.
    ++in_reads;
    cv.notify_all();
    if (!reply_left.empty()) {
        // The reply is served in pieces of at most length bytes: a 10-byte reply read with length
        // 4 takes three reads (4, 4, 2).
        int n = std::min<int>(length, static_cast<int>(reply_left.size()));
        std::memcpy(data, reply_left.data(), static_cast<size_t>(n));
        reply_left.erase(0, static_cast<size_t>(n));
        *transferred = n;
        return 0;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (present && packets.empty()) {
        // A timeout of 0 waits without limit. Otherwise one fixed deadline covers all wake-ups, so
        // spurious wake-ups do not extend it.
        if (timeout == 0)
            cv.wait(lock);
        else if (cv.wait_until(lock, deadline) == std::cv_status::timeout)
            return LIBUSB_ERROR_TIMEOUT;
    }
    if (!present) return LIBUSB_ERROR_NO_DEVICE;
    std::string p = packets.front();
    packets.pop_front();
    // A packet is consumed whole: bytes beyond length are discarded, not kept for the next read.
    int n = std::min<int>(length, static_cast<int>(p.size()));
    std::memcpy(data, p.data(), static_cast<size_t>(n));
    *transferred = n;
    return 0;
}

int LIBUSB_CALL libusb_has_capability(uint32_t) { return 1; }

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int events_mask, int, int, int,
                                                 int, libusb_hotplug_callback_fn fn, void* user,
                                                 libusb_hotplug_callback_handle* handle) {
    std::lock_guard<std::mutex> lock(m);
    callbacks.push_back({static_cast<libusb_hotplug_event>(events_mask), fn, user});
    // Handles are 1-based registration positions.
    if (handle) *handle = static_cast<int>(callbacks.size());
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events(libusb_context*) {
    std::deque<libusb_hotplug_event> pending;
    std::vector<Callback> cbs;
    {
        std::lock_guard<std::mutex> lock(m);
        // Takes the queued events and a copy of the callbacks under the lock, then calls back
        // without it. A callback can therefore call into this fake, which locks the non-recursive
        // mutex, without deadlocking.
        pending.swap(events);
        cbs = callbacks;
    }
    // Each event goes to every callback whose mask includes it, with a null context and the single
    // device.
    for (auto ev : pending)
        for (const auto& cb : cbs)
            if (cb.events & ev) cb.fn(nullptr, &the_device, ev, cb.user);
    return 0;
}

const char* LIBUSB_CALL libusb_error_name(int) { return "LIBUSB_ERROR_FAKE"; }

}  // extern "C"
