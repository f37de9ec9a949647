// A scripted stand-in for the libusb functions usbpaste uses: one scanner
// that can be plugged, fed with packets and pulled out.
#ifndef USBPASTE_FAKE_LIBUSB_H
#define USBPASTE_FAKE_LIBUSB_H

#include <string>
#include <vector>

namespace fakeusb {

struct Scanner {
    int vendor = 0x27DD;
    int product = 0x0002;
    std::string version_reply;      // served to the reads after the version query
    int claim_result = 0;           // what libusb_claim_interface returns
    bool kernel_driver_active = false;
};

void reset();
// Plugs the scanner in (and queues an arrival event for the hotplug callbacks
// when `notify` is set).
void plug(const Scanner& scanner, bool notify);
// Pulls it out: transfers fail from now on, and a removal event is queued.
void unplug();
// Queues one bulk IN packet.
void send_packet(const std::string& bytes);

int open_count();         // libusb_open_device_with_vid_pid successes
int close_count();        // libusb_close calls
int release_count();      // libusb_release_interface calls
int context_refs();
// Waits until the reader has made `count` bulk IN reads (the version reply
// takes three).
bool wait_in_reads(int count, int ms);
int in_read_count();       // libusb_init minus libusb_exit
std::vector<unsigned char> last_out();  // bytes of the last bulk OUT transfer

}  // namespace fakeusb

#endif  // USBPASTE_FAKE_LIBUSB_H
