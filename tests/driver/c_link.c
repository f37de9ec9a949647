/* The driver's public header compiles as C and the library links from a C program. */
#include <string.h>

#include "fpdriver.h"

int main(void) {
    const char* first = pvGetErrorMsg(0);
    int ok = strcmp(first, "Operation success") == 0;
    ok = ok && strcmp(pvGetErrorMsg(SDK_ERR_BUSY), "[SDK] Device is busy") == 0;
    ok = ok && strcmp(pvGetErrorMsg(MODULE_ERROR_CODE(77)), "[Module] no templates available") == 0;
    ok = ok && pvGetErrorMsg(-1) == first;
    return ok ? 0 : 1;
}
