/* pages.h as a caller written in C sees it: the header compiles as C11
 * under -Wall -Wextra -pedantic -Werror, and its callbacks take routines
 * written in C. */
#include "pcxfilter/pages.h"

static int ReadNothing(void *user, void *buffer, size_t want, size_t *got) {
    (void)user;
    (void)buffer;
    (void)want;
    *got = 0;
    return 0;
}

int main(void) {
    pcxpages_io io = {sizeof(pcxpages_io), &ReadNothing, 0, 0, 0};
    pcxpages_options options = {sizeof options, 0, PCXPAGES_KIND_AUTO, PCXPAGES_NO_LIMIT, 0};
    pcxpages_page_info info;
    size_t got = 1;
    info.size = sizeof info;
    return io.read(io.user, 0, 0, &got) != 0 || got != 0 || options.page_pixels != UINT64_MAX ||
           info.size != sizeof info || PCXPAGES_OK != 0;
}
