/* host_interface.h as a host written in C sees it: the header compiles as
 * C11 under -Wall -Wextra -pedantic -Werror, and its call forms take
 * routines written in C. */
#include "pcxfilter/host_interface.h"

static int32_t VW_CALL ReadNothing(HostFile *file, void *dst, uint32_t want, uint32_t *got) {
    (void)file;
    (void)dst;
    (void)want;
    *got = 0;
    return 0;
}

static uint32_t VW_CALL StopAtEveryBreak(uint32_t code, uint32_t zero, void *user1, void *user2) {
    (void)code;
    (void)zero;
    (void)user1;
    (void)user2;
    return 1;
}

int main(void) {
    HostFile file = {0};
    OutBreakFn onBreak = &StopAtEveryBreak;
    file.fileRead = &ReadNothing;
    return file.fileRead == 0 || onBreak(BreakEnd, 0, 0, 0) != 1;
}
