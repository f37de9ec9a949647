/* The public headers compile as C and the libraries link from a C program;
 * fpalgo.h stands on its own, before the engine header. */
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "fperror.h"

int main(void) {
    const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    char text[8];
    int ok = FP_OK == 0 && ALGO_ERR_EXTRACT == -100010;
    ok = ok && CRC8_BlockChecksum(digits, 9) == 0xBC;
    ok = ok && SqrtLong_ID(1000000) == 1000 && SinInt1024(30) == 512;
    ok = ok && Base64Encode(digits, 3, text, sizeof text) == 4 && text[0] == 'M';
    return ok ? 0 : 1;
}
