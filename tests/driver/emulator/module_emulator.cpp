// The module emulator: a pseudo-terminal whose master side answers frames.
#include "module_emulator.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

// XOR of the n bytes starting at p, 0 when n is 0; serves as the checksum byte of reply and
// request records and of image frames.
uint8_t xor_bytes(const uint8_t* p, std::size_t n) {
    uint8_t x = 0;
    for (std::size_t k = 0; k < n; ++k) x ^= p[k];
    return x;
}

// Appends v high byte first, keeping only its low 16 bits: 0x0104 gives 0x01 then 0x04.
void be16(Bytes& out, unsigned v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// An empty payload stays empty even with a key, so a status-only reply carries no cipher block.
Bytes maybe_encrypt(const Bytes& plain, const uint8_t* key) {
    return key && !plain.empty() ? aes_ecb_encrypt(plain, key) : plain;
}

// Layout: 0x02, format as two big-endian bytes, status, 0x00, four geometry bytes, data, XOR,
// 0x03. Unlike nibble frames, the data goes out as raw bytes, so 0x02 and 0x03 may appear inside
// it.
Bytes image_frame(uint16_t format, uint8_t status, const uint8_t geometry[4], const Bytes& data) {
    Bytes f{0x02};
    be16(f, format);
    f.push_back(status);
    f.push_back(0x00);
    f.insert(f.end(), geometry, geometry + 4);
    f.insert(f.end(), data.begin(), data.end());
    // The checksum skips the start byte and covers format through data.
    f.push_back(xor_bytes(f.data() + 1, f.size() - 1));
    f.push_back(0x03);
    return f;
}

}  // namespace

Reply now(const Bytes& bytes) { return Reply{Chunk{0, bytes, false}}; }

// Cuts are ascending offsets into bytes. The first part goes at once and each later part after
// gap_ms: 10 bytes with cuts {3,7} and gap 50 give [0,3) at once, [3,7) after 50 ms and [7,10)
// after another 50 ms. No cuts gives the same as now(). A leading cut of 0 yields an empty first
// chunk, and the next chunk then also has no delay because from is still 0.
Reply bursts(const Bytes& bytes, const std::vector<std::size_t>& cuts, int gap_ms) {
    Reply r;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        r.push_back(Chunk{from == 0 ? 0 : gap_ms, Bytes(bytes.begin() + from, bytes.begin() + cut), false});
        from = cut;
    }
    r.push_back(Chunk{from == 0 ? 0 : gap_ms, Bytes(bytes.begin() + from, bytes.end()), false});
    return r;
}

// The buffer is 16 bytes longer because PKCS#7 padding adds 1 to 16 bytes; the result is then
// trimmed to the count written, always a multiple of 16: 20 bytes give 32, and 16 bytes also give
// 32.
Bytes aes_ecb_encrypt(const Bytes& plain, const uint8_t* key) {
    Bytes out(plain.size() + 16);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_EncryptUpdate(c, out.data(), &n1, plain.data(), int(plain.size()));
    EVP_EncryptFinal_ex(c, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(c);
    out.resize(std::size_t(n1 + n2));
    return out;
}

// On success plain holds the unpadded bytes; on failure (for example a length that is not a
// multiple of 16, or bad padding) it is emptied and false is returned.
bool aes_ecb_decrypt(const Bytes& cipher, const uint8_t* key, Bytes* plain) {
    plain->assign(cipher.size() + 16, 0);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    EVP_DecryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr);
    bool ok = EVP_DecryptUpdate(c, plain->data(), &n1, cipher.data(), int(cipher.size())) == 1 &&
              EVP_DecryptFinal_ex(c, plain->data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(c);
    plain->resize(ok ? std::size_t(n1 + n2) : 0);
    return ok;
}

// Each byte becomes two characters 0x30 plus a nibble, high nibble first, so every character lies
// in 0x30..0x3F. Because 0x02 and 0x03 never occur inside, the frame ends can be found by those
// bytes alone, as loop does.
Bytes nibble_frame(const Bytes& record) {
    Bytes w{0x02};
    for (uint8_t b : record) {
        w.push_back(uint8_t(0x30 + (b >> 4)));
        w.push_back(uint8_t(0x30 + (b & 15)));
    }
    w.push_back(0x03);
    return w;
}

// The length field counts the body plus status and the zero byte. Example: status 0, payload {7},
// no key gives 00 03 00 00 07, and then the XOR of those five bytes, 0x04.
Bytes reply_record(uint8_t status, const Bytes& payload, const uint8_t* key) {
    const Bytes body = maybe_encrypt(payload, key);
    Bytes d;
    be16(d, unsigned(body.size() + 2));
    d.push_back(status);
    d.push_back(0x00);
    d.insert(d.end(), body.begin(), body.end());
    d.push_back(xor_bytes(d.data(), d.size()));
    return d;
}

Bytes command_reply(uint8_t status, const Bytes& payload, const uint8_t* key) {
    return nibble_frame(reply_record(status, payload, key));
}

// The length counts code, mode, the two zero bytes and the payload, so the whole record is length
// plus 3 bytes, the relation handle checks. The payload is never encrypted here.
Bytes request_record(uint8_t code, uint8_t mode, const Bytes& payload) {
    Bytes r;
    be16(r, unsigned(payload.size() + 4));
    r.push_back(code);
    r.push_back(mode);
    r.push_back(0);
    r.push_back(0);
    r.insert(r.end(), payload.begin(), payload.end());
    r.push_back(xor_bytes(r.data(), r.size()));
    return r;
}

// Geometry is width then height, each big-endian: 400x500 gives 01 90 01 F4.
Bytes raster_frame(uint16_t width, uint16_t height, const Bytes& pixels, uint8_t status,
                   const uint8_t* key) {
    const uint8_t g[4] = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
    return image_frame(0xFFFF, status, g, maybe_encrypt(pixels, key));
}

// Geometry holds the plain data length least significant byte first, unlike raster_frame; 300
// bytes give 2C 01 00 00, even when the encrypted data is longer.
Bytes block_frame(const Bytes& data, uint8_t status, const uint8_t* key) {
    const uint32_t n = uint32_t(data.size());
    const uint8_t g[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return image_frame(0xFFFE, status, g, maybe_encrypt(data, key));
}

// On any failure master_ stays -1, so ok() is false and no thread is started.
ModuleEmulator::ModuleEmulator() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    slave_path_ = ptsname(master_);
    // Our own slave descriptor keeps the line up while the driver closes and
    // re-opens it for every command.
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode keeps the slave's line discipline from echoing, buffering lines, translating CR/NL
    // or treating bytes as signal characters, so frame bytes pass through unchanged.
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    // A non-blocking master makes write_reply get EAGAIN rather than block when the driver is not
    // reading, so it can keep checking stop_.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread(&ModuleEmulator::loop, this);
}

// stop_ ends loop within about one 10 ms poll. The join comes before the closes so the thread
// never uses a closed descriptor; after vanish both are already -1 and are not closed again.
ModuleEmulator::~ModuleEmulator() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

// Replaces any earlier handler for the code. handle runs the handler on the emulator thread with
// mutex_ released.
void ModuleEmulator::on(uint8_t code, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[code] = std::move(handler);
}

void ModuleEmulator::set_key(const uint8_t key[16]) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(key_, key, 16);
    have_key_ = true;
}

// The reply is queued; loop writes it at the start of its next round, after any frame it is
// handling.
void ModuleEmulator::send(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    outbox_.push_back(reply);
}

std::vector<Request> ModuleEmulator::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t ModuleEmulator::request_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

// Checks every 5 ms; on timeout the log is returned anyway, possibly with fewer than n entries,
// and it may hold more than n.
std::vector<Request> ModuleEmulator::wait_requests(std::size_t n, int timeout_ms) const {
    for (int waited = 0; request_count() < n && waited < timeout_ms; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return requests();
}

// Includes bytes before a 0x02 whose 0x03 has not yet arrived.
Bytes ModuleEmulator::unparsed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

// Queues a chunk that closes both ends, waits until the thread has done so and set stop_, then
// joins.
void ModuleEmulator::vanish() {
    send(Reply{Chunk{0, {}, true}});
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (thread_.joinable()) thread_.join();
}

// Each round flushes the outbox, polls up to 10 ms for bytes from the driver, appends them to
// pending_, then cuts out and handles every complete frame.
void ModuleEmulator::loop() {
    while (!stop_) {
        std::vector<Reply> out;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Writing happens outside the lock, so tests can call send or requests while a slow
            // reply is under way.
            out.swap(outbox_);
        }
        for (const Reply& r : out) write_reply(r);
        if (stop_) break;

        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        uint8_t buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        Bytes frame;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.insert(pending_.end(), buf, buf + n);
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // A frame runs from the first 0x02 to the next 0x03; bytes before that 0x02 are
                // dropped along with it. Example: pending "x x 02 .. 03 02 .." handles "02 .. 03",
                // discards the x bytes and leaves "02 .." pending. Without any 0x02, start is
                // already the end and nothing is taken.
                auto start = std::find(pending_.begin(), pending_.end(), uint8_t(0x02));
                auto end = std::find(start, pending_.end(), uint8_t(0x03));
                if (end == pending_.end()) break;
                frame.assign(start, end + 1);
                pending_.erase(pending_.begin(), end + 1);
            }
            handle(frame);
            if (stop_) break;
        }
    }
}

void ModuleEmulator::handle(const Bytes& wire) {
    Request req;
    req.wire = wire;
    // Every frame holds at least its 0x02 and 0x03, so chars cannot underflow. An odd count drops
    // the last character, and checks_ok then fails.
    const std::size_t chars = wire.size() - 2;
    Bytes rec(chars / 2);
    for (std::size_t k = 0; k < rec.size(); ++k)
        rec[k] = uint8_t((((wire[1 + 2 * k] - 0x30) & 15) << 4) | ((wire[2 + 2 * k] - 0x30) & 15));
    Handler handler;
    uint8_t key[16];
    bool have_key;
    // Seven bytes is the minimum record: two length bytes, code, mode, two zero bytes and the XOR.
    // Shorter records keep code 0 and mode 0 with no payload and are still logged and answered, by
    // code 0's handler if one is set.
    if (rec.size() >= 7) {
        const std::size_t l = (std::size_t(rec[0]) << 8) | rec[1];
        req.code = rec[2];
        req.mode = rec[3];
        // Example: request_record(0x31, 0, {}) gives 00 04 31 00 00 00 X, so rec.size() is 7, l is
        // 4, and X must equal the XOR of the first 6 bytes.
        req.checks_ok = chars % 2 == 0 && l >= 4 && rec.size() == l + 3 && rec[4] == 0 &&
                        rec[5] == 0 && xor_bytes(rec.data(), l + 2) == rec[l + 2];
        // The payload is taken whenever the length fits, even when the zero bytes or the XOR are
        // wrong.
        if (l >= 4 && l + 3 <= rec.size())
            req.raw_payload.assign(rec.begin() + 6, rec.begin() + std::ptrdiff_t(l + 2));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handlers_.find(req.code);
        if (it != handlers_.end()) handler = it->second;
        // Handler and key are copied under the lock so that on and set_key calls from the test
        // thread do not race with this thread.
        std::memcpy(key, key_, 16);
        have_key = have_key_;
    }
    req.payload = req.raw_payload;
    // Only mode 2 is decrypted. If decryption fails, payload ends up empty while raw_payload keeps
    // the frame's bytes.
    if (req.mode == 2 && have_key && !req.raw_payload.empty())
        aes_ecb_decrypt(req.raw_payload, key, &req.payload);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is logged before its reply is written, so once the driver has the reply, the
        // test sees the request in the log.
        requests_.push_back(req);
    }
    write_reply(handler ? handler(req) : now(command_reply(0)));
}

void ModuleEmulator::write_reply(const Reply& reply) {
    for (const Chunk& c : reply) {
        if (c.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
        std::size_t sent = 0;
        // Partial writes are resumed. On EAGAIN, EINTR or a zero return the loop waits up to 10 ms
        // for room; any other error abandons this chunk but not the following ones. stop_ cuts the
        // rest short.
        while (sent < c.bytes.size() && !stop_) {
            const ssize_t w = write(master_, c.bytes.data() + sent, c.bytes.size() - sent);
            if (w > 0) {
                sent += std::size_t(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 10);
        }
        // Any chunks after a vanishing one are never written.
        if (c.vanish_after) {
            // Let the last bytes reach the reader, then hang up both ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close(master_);
            close(slave_);
            master_ = slave_ = -1;
            stop_ = true;
            return;
        }
    }
}

PortLink::PortLink(const std::string& target) {
    if (!running_as_root() || target.empty()) return;
    // Numbers are tried from 40 upwards and the first successful link wins. A number gets a second
    // attempt only after its stale link was removed.
    for (int n = 40; n < 80 && port_ < 0; ++n) {
        const std::string path = "/dev/ttyACM" + std::to_string(n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (symlink(target.c_str(), path.c_str()) == 0) {
                port_ = n;
                break;
            }
            // A link older than any test run was left by a killed run and is
            // reclaimed; links of running tests are skipped.
            struct stat st;
            // Only an existing symbolic link (lstat looks at the link itself) at least 600 s old
            // is unlinked and retried; any other failure moves on to the next number.
            if (errno != EEXIST || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
                std::time(nullptr) - st.st_mtime < 600 || unlink(path.c_str()) != 0)
                break;
        }
    }
}

// Also removes the dead-end link that remove() put in place, which frees the number.
PortLink::~PortLink() {
    if (port_ >= 0) unlink(path_of(port_).c_str());
}

// rename replaces the existing link in one step, so the name never goes missing in between.
// /dev/null is not a directory, so opening through the new link fails. The pid in the temporary
// name keeps processes apart.
void PortLink::remove() {
    // The name stays taken (a link to nowhere) so that no other test claims
    // the number while this one still expects the device to be gone.
    if (port_ < 0 || gone_) return;
    const std::string path = path_of(port_);
    const std::string tmp = path + ".gone" + std::to_string(getpid());
    // Clears a temporary link left by an earlier call in this process so that symlink does not
    // fail with EEXIST.
    unlink(tmp.c_str());
    if (symlink("/dev/null/gone", tmp.c_str()) == 0) rename(tmp.c_str(), path.c_str());
    gone_ = true;
}

std::string PortLink::path_of(int n) { return "/dev/ttyACM" + std::to_string(n); }

// Tests on the effective user, the one the /dev link creation runs as.
bool running_as_root() { return geteuid() == 0; }

}  // namespace emu
