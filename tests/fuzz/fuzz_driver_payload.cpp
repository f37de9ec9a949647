// Fuzzes the payload-mode decryption and unpadding with any key and bytes:
// the result is either a refusal or a plain text shorter than the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "aes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const uint8_t* key = data;
    const uint8_t* in = data + 16;
    const unsigned length = unsigned(size - 16);
    std::vector<uint8_t> out(length + 16, 0);
    unsigned plain = 0;
    const int r = Aes_Decrypt(in, length, out.data(), &plain, key);
    if (r == 0 && (plain == 0 || plain >= length)) __builtin_trap();

    // Padding round trip of the same bytes.
    std::vector<uint8_t> padded(length + 16), back(length + 16);
    const int n = _padding(const_cast<uint8_t*>(in), int(length), 1, padded.data());
    if (n <= 0 || unsigned(n) > length + 16 || n % 16 != 0) __builtin_trap();
    const int m = _padding(padded.data(), n, 0, back.data());
    if (m != int(length) && !(length == 0 && m < 0)) __builtin_trap();
    if (length > 0 && std::memcmp(back.data(), in, length) != 0) __builtin_trap();
    return 0;
}
