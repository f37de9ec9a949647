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
    return ok ? 0 : 1;
}
