#include <cstdio>

int main() {
    std::fputs("usbpaste: scanner support is not built yet\n", stderr);
    return 1;
}
