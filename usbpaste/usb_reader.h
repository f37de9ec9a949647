// The USB side of usbpaste: hotplug, endpoint discovery and the reader thread
// of the text scanner.
#ifndef USBPASTE_USB_READER_H
#define USBPASTE_USB_READER_H

#include <atomic>
#include <libusb.h>
#include <pthread.h>

constexpr int SCANNER_VENDOR = 0x27DD;
constexpr int SCANNER_PRODUCT = 0x0002;
// The word every scanner's version reply carries.
constexpr const char* SCANNER_IDENTITY_WORD = "SCANR";
// The reader's transfer time-outs: a blocked read must end so that a removal
// can stop the reader.
constexpr unsigned READ_TIMEOUT_MS = 200;
constexpr unsigned VERSION_TIMEOUT_MS = 500;
constexpr int PACKET_SIZE = 1024;
constexpr int TEXT_SIZE = 1024;  // at most 1023 characters and a NUL

extern libusb_device_handle* dev_handle;
extern unsigned char In_Endpoint;
extern unsigned char Out_Endpoint;
extern int Inter_num;
extern std::atomic<int> inter_ret;
extern pthread_t mptr_listen;
extern pthread_t mptr_read;

void USB_Connect();
void printdev(libusb_device* dev);
void* USB_Listen(void* arg);
void* USB_Read(void* arg);
int hotplug_callback(libusb_context* ctx, libusb_device* dev, libusb_hotplug_event ev, void* user);
int hotplug_callback_detach(libusb_context* ctx, libusb_device* dev, libusb_hotplug_event ev,
                            void* user);

// The two halves of USB_Listen: registration, then one turn of its loop (a
// 100 ms pause, event handling, then the arrival and removal work that the
// callbacks left for outside libusb's event handling).
void usb_listen_setup();
void usb_listen_once();

// Text framing of the reader: appends one received packet to the text
// (bounded by TEXT_SIZE - 1) and returns true when the packet ends the text
// with CR LF, in which case the final CR LF has become a single LF.
bool append_packet(char* text, int* text_len, const unsigned char* packet, int packet_len);

#endif  // USBPASTE_USB_READER_H
