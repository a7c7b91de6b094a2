/* Two of the private names with their plain C signatures, for loading through
   dlopen in the tests. */
#include <stdint.h>
#include <string.h>

int32_t CGSMainConnectionID(void) {
    return 4242;
}

/* Fills the 8-byte serial number with a pattern made from the process id;
   process id 0 fails as the platform's "no such process" (-600). */
int32_t GetProcessForPID(int32_t pid, void* psn) {
    if (pid == 0) return -600;
    uint8_t bytes[8] = {0xAB, 0xCD, 0, 0, 0, 0, 0, 0};
    uint32_t p = (uint32_t)pid;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = (uint8_t)(p >> (8 * i));
    memcpy(psn, bytes, sizeof bytes);
    return 0;
}
