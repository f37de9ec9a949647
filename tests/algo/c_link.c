/* The public headers compile as C and the libraries link from a C program. */
#include "fpalgo.h"
#include "fperror.h"

int main(void) {
    return (FP_OK == 0 && ALGO_ERR_EXTRACT == -100010) ? 0 : 1;
}
