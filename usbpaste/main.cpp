// usbpaste: waits for the USB text scanner and pastes every scanned text into
// the focused X11 window through the CLIPBOARD.
#include <cstdio>
#include <pthread.h>

#include "usb_reader.h"

int main() {
    USB_Connect();
    if (pthread_create(&mptr_listen, nullptr, USB_Listen, nullptr) != 0) {
        std::puts("create thread failed!");
        return 1;
    }
    pthread_join(mptr_listen, nullptr);
    return 0;
}
