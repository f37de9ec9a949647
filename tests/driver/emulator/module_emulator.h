// A fingerprint module on a pseudo-terminal, for the driver tests: it answers
// command frames as scripted by the test, builds its replies with its own
// frame code and OpenSSL's AES (independent of the driver's), and offers the
// line faults a real module shows (late or split replies, bad frames,
// stale bytes, vanishing).
#ifndef FPKIT_TESTS_MODULE_EMULATOR_H
#define FPKIT_TESTS_MODULE_EMULATOR_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// A request frame as the emulator decoded it.
struct Request {
    uint8_t code = 0;
    uint8_t mode = 0;
    Bytes payload;      // plain (decrypted in mode 2 when a key is set)
    Bytes raw_payload;  // as carried by the frame
    bool checks_ok = false;  // start/end bytes, length and XOR all right
    Bytes wire;
};

// Bytes written back after a delay; vanish_after closes the line afterwards.
struct Chunk {
    int delay_ms = 0;
    Bytes bytes;
    bool vanish_after = false;
};
using Reply = std::vector<Chunk>;

// One chunk, sent at once.
Reply now(const Bytes& bytes);
// The bytes split at the given offsets, each later part after gap_ms.
Reply bursts(const Bytes& bytes, const std::vector<std::size_t>& cuts, int gap_ms);

// Frame builders.  With a key, the payload/data are AES-128-ECB encrypted
// with PKCS#7 padding (the module's side of the payload mode).
Bytes nibble_frame(const Bytes& record);  // 0x02, nibble characters, 0x03
Bytes reply_record(uint8_t status, const Bytes& payload, const uint8_t* key = nullptr);
Bytes command_reply(uint8_t status, const Bytes& payload = {}, const uint8_t* key = nullptr);
Bytes request_record(uint8_t code, uint8_t mode, const Bytes& payload);
Bytes raster_frame(uint16_t width, uint16_t height, const Bytes& pixels, uint8_t status = 0,
                   const uint8_t* key = nullptr);
Bytes block_frame(const Bytes& data, uint8_t status = 0, const uint8_t* key = nullptr);
Bytes aes_ecb_encrypt(const Bytes& plain, const uint8_t* key);
bool aes_ecb_decrypt(const Bytes& cipher, const uint8_t* key, Bytes* plain);

class ModuleEmulator {
public:
    using Handler = std::function<Reply(const Request&)>;

    ModuleEmulator();
    ~ModuleEmulator();
    ModuleEmulator(const ModuleEmulator&) = delete;
    ModuleEmulator& operator=(const ModuleEmulator&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_path_; }

    // Handler for one command code; codes without one get status 0, no payload.
    void on(uint8_t code, Handler handler);
    // Key used to decrypt mode-2 request payloads.
    void set_key(const uint8_t key[16]);
    // Writes bytes towards the driver from the emulator's thread.
    void send(const Reply& reply);

    std::vector<Request> requests() const;
    std::size_t request_count() const;
    // Waits up to timeout_ms until n requests have arrived; their log.
    std::vector<Request> wait_requests(std::size_t n, int timeout_ms = 2000) const;
    // Bytes that arrived but formed no frame (after the last end byte).
    Bytes unparsed() const;

    // Closes both ends of the terminal: the device disappears.
    void vanish();

private:
    void loop();
    void handle(const Bytes& wire);
    void write_reply(const Reply& reply);

    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<uint8_t, Handler> handlers_;
    std::vector<Reply> outbox_;
    std::vector<Request> requests_;
    Bytes pending_;
    uint8_t key_[16] = {0};
    bool have_key_ = false;
    std::thread thread_;
};

// Claims a free /dev/ttyACM<n> (n in 40..79) as a symbolic link to target and
// removes it on destruction.  port() is -1 when no link could be made
// (not root, or every number taken).
class PortLink {
public:
    explicit PortLink(const std::string& target);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    int port() const { return port_; }
    std::string name() const { return "ttyACM" + std::to_string(port_); }
    // The device disappears: opening the name fails from now on.
    void remove();

private:
    static std::string path_of(int n);
    int port_ = -1;
    bool gone_ = false;
};

bool running_as_root();

}  // namespace emu

#endif  // FPKIT_TESTS_MODULE_EMULATOR_H
