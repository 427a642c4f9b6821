/* Loaded into pcxconv with LD_PRELOAD: the close of every file it writes
 * under a temporary name (".NAME.pcxconv-...") fails with EIO after the
 * stream is closed, as on a network file system or a full disk that reports
 * the failure only at close.  Other files close as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int IsTemporaryOutput(FILE *stream) {
    char link[64], target[4096];
    const int descriptor = fileno(stream);
    if (descriptor < 0)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return 0;
    target[length] = '\0';
    return strstr(target, ".pcxconv-") != NULL;
}

int fclose(FILE *stream) {
    int (*const close_stream)(FILE *) = (int (*)(FILE *))dlsym(RTLD_NEXT, "fclose");
    const int failing = IsTemporaryOutput(stream);
    const int result = close_stream(stream);
    if (!failing)
        return result;
    errno = EIO;
    return EOF;
}
