#include "model_store.h"

#include <cstring>
#include <memory>
#include <new>

namespace fplive {

int assemble_store(const char* const* chunks, int count, int text_len, int decoded_len,
                   unsigned char* out) {
    if (!chunks || !out || count <= 0 || text_len <= 0 || decoded_len <= 0) return -1;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(text_len)]);
    if (!text) return -1;
    size_t filled = 0;
    for (int i = 0; i < count; ++i) {
        if (!chunks[i]) return -1;
        // Bounded: a chunk longer than the room left ends the assembly.
        const size_t room = static_cast<size_t>(text_len) - filled;
        const size_t n = strnlen(chunks[i], room + 1);
        if (n > room) return -1;
        std::memcpy(text.get() + filled, chunks[i], n);
        filled += n;
    }
    if (filled != static_cast<size_t>(text_len)) return -1;
    // Room for all the decoder may write (length / 4 * 3 bytes), whatever
    // the expected length says.
    std::unique_ptr<unsigned char[]> work(
        new (std::nothrow) unsigned char[static_cast<size_t>(text_len) / 4 * 3]);
    if (!work) return -1;
    if (B64Decode(text.get(), text_len, work.get()) != decoded_len) return -1;
    std::memcpy(out, work.get(), static_cast<size_t>(decoded_len));
    return 0;
}

}  // namespace fplive
