/* The public headers compile as C and the libraries link from a C program;
 * fpalgo.h stands on its own, before the engine header. */
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "fperror.h"

/* The format identifiers and buffer sizes are compile-time constants in C. */
static const enum TemplateFormat kFormats[] = {FP_FORMAT_IDCARD,  FP_FORMAT_ANSI2004,
                                               FP_FORMAT_ANSI2009, FP_FORMAT_ISO2005,
                                               FP_FORMAT_ISO2011, FP_FORMAT_ISOONCARD};
static uint8_t card[FP_IDCARD_SIZE];
static uint8_t record[FP_TEMPLATE_SIZE];
static uint8_t scratch[ID_SCRATCH_SIZE];

/* Exported matcher tables, declared as a C program declares them: the
 * symbols must hold the arrays themselves. */
extern const uint32_t dwMulMap24[2049];
extern const int16_t sin_x16384[256];
extern const uint8_t d3d[512];
extern const int16_t wBadOnL[760];

int main(void) {
    const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    char text[8];
    unsigned i;
    int ok = FP_OK == 0 && ALGO_ERR_EXTRACT == -100010;
    ok = ok && CRC8_BlockChecksum(digits, 9) == 0xBC;
    ok = ok && SqrtLong_ID(1000000) == 1000 && SinInt1024(30) == 512;
    ok = ok && Base64Encode(digits, 3, text, sizeof text) == 4 && text[0] == 'M';
    /* Identifiers 1..6 in order; the library accepts each and nothing beside. */
    for (i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        ok = ok && (int)kFormats[i] == (int)i + 1;
        ok = ok && pvFeatureFormatJudge(kFormats[i], record) != ALGO_ERR_PARAM;
    }
    ok = ok && pvFeatureFormatJudge(FP_FORMAT_IDCARD - 1, record) == ALGO_ERR_PARAM;
    ok = ok && pvFeatureFormatJudge(FP_FORMAT_ISOONCARD + 1, record) == ALGO_ERR_PARAM;
    card[0] = 'C';
    ok = ok && pvFeatureFormatJudge(FP_FORMAT_IDCARD, card) == FP_OK;
    ok = ok && sizeof card == 512 && sizeof record == 1024 && sizeof scratch == 102400;
    ok = ok && ID_TEMPLATE_SIZE == FP_TEMPLATE_SIZE;
    ok = ok && dwMulMap24[255] == 65808 && dwMulMap24[256] == 65537;
    ok = ok && sin_x16384[0] == 0 && sin_x16384[64] == 16384 && sin_x16384[192] == -16384;
    ok = ok && d3d[0] == 255 && d3d[64] == 161 && d3d[400] == 0;
    ok = ok && wBadOnL[379] == 4096 && wBadOnL[380] == 0;
    return ok ? 0 : 1;
}
