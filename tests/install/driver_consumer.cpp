// A C++ application of the driver's engine interface: it drives CComDevice
// commands itself, without the pv functions, against the module emulator on a
// pseudo-terminal behind a /dev/ttyACM<n> link.  Exit 0 when every step gives
// its expected result, 1 on a failure, 77 when no link can be made (needs root).
#include <fpdriver_engine.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "module_emulator.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "driver consumer: %s\n", what);
        ++failures;
    }
}

// The last request the module saw: its command code, plain payload and checks.
bool last_request_is(const emu::ModuleEmulator& module, std::size_t count, uint8_t code,
                     const emu::Bytes& payload) {
    const std::vector<emu::Request> seen = module.wait_requests(count);
    return seen.size() == count && seen.back().code == code && seen.back().checks_ok &&
           seen.back().payload == payload;
}

}  // namespace

int main() {
    emu::ModuleEmulator module;
    if (!module.ok() || !emu::running_as_root()) {
        std::printf("driver consumer: skipped (a /dev/ttyACM<n> link needs root and a pseudo-terminal)\n");
        return 77;
    }
    emu::PortLink link(module.slave_path());
    if (link.port() < 0) {
        std::printf("driver consumer: skipped (no free /dev/ttyACM40..79)\n");
        return 77;
    }
    const emu::Bytes serial = {'S', 'N', '-', '0', '0', '4', '2'};
    const uint8_t key[16] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2};
    module.on(0x0E, [&](const emu::Request&) { return emu::now(emu::command_reply(0, serial)); });
    module.on(0x69, [](const emu::Request&) {
        return emu::now(emu::command_reply(0, {0x01, 0x2C, 0x00, 0x00}));
    });
    module.on(0x6E, [&](const emu::Request&) {
        return emu::now(emu::command_reply(0, {0x00, 0x05, 0x01, 0x00}, key));
    });
    module.set_key(key);

    {
        CComDevice dev;
        expect(dev.OpenDevice(link.name().c_str()) == 0, "OpenDevice does not open the port");
        expect(g_nPort == link.port(), "OpenDevice does not record the port number");

        unsigned char sn[64] = {0};
        expect(dev.Com_GetDeviceSN(sn) == 0, "Com_GetDeviceSN fails");
        expect(std::memcmp(sn, serial.data(), serial.size()) == 0 && sn[serial.size()] == 0,
               "Com_GetDeviceSN delivers another serial");
        expect(last_request_is(module, 1, 0x0E, {}), "Com_GetDeviceSN sends another request");

        int id = -1;
        expect(dev.Com_SearchFeature(1, 2, 3, &id) == 0 && id == 300,
               "Com_SearchFeature does not answer 300");
        expect(last_request_is(module, 2, 0x69, {0, 1, 0, 2, 0, 3}),
               "Com_SearchFeature sends another payload");

        // Payload mode 2: the answer travels AES-encrypted under the session key.
        g_p2 = 2;
        std::memcpy(g_SessionKey, key, sizeof key);
        int first = -1, second = -1;
        expect(dev.Com_GetStoreNum(&first, &second) == 0 && first == 5 && second == 256,
               "Com_GetStoreNum in mode 2 does not answer 5 and 256");
        expect(last_request_is(module, 3, 0x6E, {}), "Com_GetStoreNum sends another request");
        g_p2 = 0;
    }

    // The frame layer's nibble coding and the padding routine.
    CComDevice* dev = new CComDevice;
    unsigned char record[2] = {0x3C, 0xA5}, chars[5];
    dev->_EncData(record, 2, chars);
    expect(std::memcmp(chars, "3<:5", 5) == 0, "_EncData codes another text");
    delete dev;
    unsigned char plain[3] = {1, 2, 3}, padded[32];
    expect(_padding(plain, 3, 1, padded) == 16 && padded[15] == 13, "_padding pads otherwise");

    if (failures == 0) std::printf("driver consumer: CComDevice commands answered as expected\n");
    return failures == 0 ? 0 : 1;
}
