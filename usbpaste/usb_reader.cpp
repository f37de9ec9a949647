/*
 * Finds, opens and reads the USB text scanner. USB_Connect records the scanner's bulk endpoints
 * through printdev, opens the device and starts the USB_Read thread. The listen thread registers
 * hotplug callbacks that only set flags, and usb_listen_once then does the removal or reconnection
 * outside libusb's event handling. USB_Read checks the version reply for the identity word, then
 * assembles packets into texts with append_packet and passes each finished text to print.
 * dev_handle, the endpoints and inter_ret are shared by these threads.
 */
#include "usb_reader.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "xsel.h"

// The opened scanner, or null; USB_Connect opens one only while this is null, and finish_removal
// closes and clears it.
libusb_device_handle* dev_handle = nullptr;
// The endpoints and Inter_num are written by printdev on every USB_Connect and read by USB_Read.
unsigned char In_Endpoint = 0;
unsigned char Out_Endpoint = 0;
int Inter_num = 0;
// The reader's run flag: it holds the claim result once USB_Read starts, removal sets it to -1,
// and the reader loops only while it is 0.
std::atomic<int> inter_ret{-1};
pthread_t mptr_listen;
pthread_t mptr_read;

namespace {

// Work the hotplug callbacks leave for the hotplug loop: joining the reader
// inside a callback would wait on a transfer that needs libusb's event
// handling, which the callback itself holds.
std::atomic<bool> arrival_pending{false};
std::atomic<bool> removal_pending{false};
bool reader_started = false;

// Sent once to the Out endpoint by each reader; the reply must contain SCANNER_IDENTITY_WORD.
const unsigned char kVersionQuery[10] = {0x16, 0x4D, 0x0D, 0x25, 0x25, 0x25, 0x56, 0x45, 0x52, 0x2E};

// Order matters: dropping the flag makes the reader leave its loop within one READ_TIMEOUT_MS
// read, and the join comes before release and close so the reader no longer touches the handle.
// Without a handle this does nothing.
void finish_removal() {
    if (!dev_handle) return;
    inter_ret = -1;
    if (reader_started) {
        pthread_join(mptr_read, nullptr);
        reader_started = false;
    }
    libusb_release_interface(dev_handle, Inter_num);
    libusb_close(dev_handle);
    dev_handle = nullptr;
    libusb_exit(nullptr);  // the reference USB_Connect kept for the open scanner
}

}  // namespace

void printdev(libusb_device* dev) {
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(dev, &desc) < 0) {
        std::puts("failed to get device descriptor");
        return;
    }
    if (desc.idVendor != SCANNER_VENDOR || desc.idProduct != SCANNER_PRODUCT) return;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_config_descriptor(dev, 0, &config) < 0 || !config) return;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = itf.altsetting[a];
            // Alternate settings with fewer than two endpoints are skipped; among the rest, the
            // last bulk IN and the last bulk OUT endpoint seen are the ones kept.
            if (alt.bNumEndpoints <= 1) continue;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                if (ep.bmAttributes != LIBUSB_TRANSFER_TYPE_BULK) continue;
                if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                    In_Endpoint = ep.bEndpointAddress;
                    Inter_num = alt.bInterfaceNumber;
                    std::printf("Endpoint Address: %d\n", In_Endpoint);
                    std::printf("Interface number: %d\n", Inter_num);
                } else {
                    Out_Endpoint = ep.bEndpointAddress;
                }
            }
        }
    }
    libusb_free_config_descriptor(config);
}

void USB_Connect() {
    // Each call takes a reference on the default context and releases it at its end, unless a
    // scanner was opened here.
    bool have_context = libusb_init(nullptr) == 0;
    if (!have_context) std::fputs("failed to initialise libusb\n", stderr);
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count < 0) {
        std::perror("Get Device Error\n");
        count = 0;
        list = nullptr;
    }
    for (ssize_t i = 0; i < count; ++i) printdev(list[i]);
    if (list) libusb_free_device_list(list, 1);

    bool opened = false;
    // While a scanner is open, another arrival neither opens a second handle nor starts another
    // reader.
    if (!dev_handle) {
        dev_handle = libusb_open_device_with_vid_pid(nullptr, SCANNER_VENDOR, SCANNER_PRODUCT);
        if (dev_handle) {
            opened = true;
            if (libusb_kernel_driver_active(dev_handle, 0) == 1) {
                std::puts("Kernel Driver Active");
                if (libusb_detach_kernel_driver(dev_handle, 0) == 0) std::puts("Kernel Driver Detached!");
            }
            if (pthread_create(&mptr_read, nullptr, USB_Read, nullptr) != 0)
                std::puts("create thread failed!");
            else
                reader_started = true;
        }
    }
    // Only an opened scanner keeps its reference on the context (released at removal).
    if (have_context && !opened) libusb_exit(nullptr);
}

int hotplug_callback(libusb_context*, libusb_device*, libusb_hotplug_event, void*) {
    arrival_pending = true;
    return 0;
}

int hotplug_callback_detach(libusb_context*, libusb_device*, libusb_hotplug_event, void*) {
    std::puts("Device detached");
    if (!dev_handle) return 0;
    inter_ret = -1;  // the reader stops at its next turn
    removal_pending = true;
    return 0;
}

void usb_listen_setup() {
    // Failures are only printed; the reference taken here keeps the default context alive for the
    // endless listen loop.
    int rc = libusb_init(nullptr);
    if (rc < 0) std::printf("failed to initialise libusb: %s\n", libusb_error_name(rc));
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        std::puts("Hotplug capabilites are not supported on this platform");
    libusb_hotplug_callback_handle arrive, leave;
    if (libusb_hotplug_register_callback(nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED,
                                         LIBUSB_HOTPLUG_NO_FLAGS, SCANNER_VENDOR, SCANNER_PRODUCT,
                                         LIBUSB_HOTPLUG_MATCH_ANY, hotplug_callback, nullptr,
                                         &arrive) != LIBUSB_SUCCESS)
        std::fputs("Error registering callback 0\n", stderr);
    if (libusb_hotplug_register_callback(nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                                         LIBUSB_HOTPLUG_NO_FLAGS, SCANNER_VENDOR, SCANNER_PRODUCT,
                                         LIBUSB_HOTPLUG_MATCH_ANY, hotplug_callback_detach,
                                         nullptr, &leave) != LIBUSB_SUCCESS)
        std::fputs("Error registering callback 1\n", stderr);
}

void usb_listen_once() {
    usleep(100000);
    int rc = libusb_handle_events(nullptr);
    if (rc < 0) std::printf("libusb_handle_events() failed: %s\n", libusb_error_name(rc));
    // Removal is handled before arrival, so an unplug and replug within one turn closes the old
    // handle before USB_Connect tests dev_handle; in the reverse order USB_Connect would find the
    // stale handle and skip opening the new device.
    if (removal_pending.exchange(false)) finish_removal();
    if (arrival_pending.exchange(false)) {
        sleep(1);
        USB_Connect();
    }
}

void* USB_Listen(void*) {
    usb_listen_setup();
    for (;;) usb_listen_once();
    return nullptr;
}

// A 4-byte packet "AB\r\n" into an empty text gives the text "AB\n", length 3, and true; "AB"
// alone gives false and the text keeps growing.
bool append_packet(char* text, int* text_len, const unsigned char* packet, int packet_len) {
    int n = 0;
    while (n < packet_len && packet[n] != 0) ++n;  // up to the first NUL
    int room = TEXT_SIZE - 1 - *text_len;
    if (n > room) n = room;  // bytes beyond 1023 characters are dropped
    std::memcpy(text + *text_len, packet, static_cast<size_t>(n));
    *text_len += n;
    text[*text_len] = '\0';

    bool ends = packet_len >= 2 && packet[packet_len - 2] == '\r' && packet[packet_len - 1] == '\n';
    if (!ends) return false;
    // Only a text that really ends in CR LF is edited (a full text may have lost its end).
    if (*text_len >= 2 && text[*text_len - 2] == '\r' && text[*text_len - 1] == '\n') {
        text[*text_len - 2] = '\n';
        text[--*text_len] = '\0';
    }
    return true;
}

void* USB_Read(void*) {
    int claim = libusb_claim_interface(dev_handle, Inter_num);
    // A failed claim leaves inter_ret nonzero, so both loops below end at once.
    inter_ret = claim;
    if (claim != 0)
        std::perror("Cannot Claim Interface\n");
    else
        std::printf("Claim Interface! ");
    std::fflush(stdout);

    unsigned char reply[PACKET_SIZE + 1];
    char text[TEXT_SIZE];
    int text_len = 0;
    text[0] = '\0';

    int sent = 0;
    libusb_bulk_transfer(dev_handle, Out_Endpoint, const_cast<unsigned char*>(kVersionQuery),
                         sizeof kVersionQuery, &sent, VERSION_TIMEOUT_MS);
    usleep(10000);
    std::memset(reply, 0, sizeof reply);
    int total = 0;
    // Up to three reads of 200, 100 and 10 bytes, each ending at its own time-out, gather at most
    // 310 bytes; reply has PACKET_SIZE + 1 bytes, so the terminator always fits.
    const int parts[3] = {200, 100, 10};
    for (int want : parts) {
        int got = 0;
        if (total + want > PACKET_SIZE) break;
        libusb_bulk_transfer(dev_handle, In_Endpoint, reply + total, want, &got,
                             VERSION_TIMEOUT_MS);
        if (got > 0) total += got;
    }
    reply[total] = 0;
    if (!std::strstr(reinterpret_cast<char*>(reply), SCANNER_IDENTITY_WORD)) {
        while (inter_ret == 0) usleep(10000);
        return nullptr;
    }

    while (inter_ret == 0) {
        std::memset(reply, 0, sizeof reply);
        usleep(10000);
        int got = 0;
        int rc = libusb_bulk_transfer(dev_handle, In_Endpoint, reply, PACKET_SIZE, &got,
                                      READ_TIMEOUT_MS);
        if (rc != 0 && got <= 0) continue;  // time-out or failure: test the run flag again
        if (append_packet(text, &text_len, reply, got)) {
            // Ends the CLIPBOARD serving of the previous text before the new one is offered; the
            // text then restarts empty.
            stop_serving_thread();
            print(text, text_len);
            text_len = 0;
            text[0] = '\0';
        }
    }
    return nullptr;
}
