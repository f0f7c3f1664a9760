// Makes libraries look as if they were not installed, for the tests of what the app does
// without them: dlopen() of a file whose name is listed in LIRRA_TEST_HIDDEN_LIBRARIES (file
// names such as "libpocketsphinx.so.3", separated by ':') fails as it does for a missing file,
// with the loader's own message. Linked into a test program ahead of the C library, or preloaded
// into the app (LD_PRELOAD); the variable is read on every call.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int isHidden(const char* file)
{
    const char* list = getenv("LIRRA_TEST_HIDDEN_LIBRARIES");
    if (!list || !file)
        return 0;
    const char* slash = strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    const size_t length = strlen(name);
    for (const char* entry = list; *entry;) {
        const char* end = strchr(entry, ':');
        const size_t entryLength = end ? (size_t)(end - entry) : strlen(entry);
        if (entryLength == length && strncmp(entry, name, length) == 0)
            return 1;
        if (!end)
            break;
        entry = end + 1;
    }
    return 0;
}

void* dlopen(const char* file, int mode)
{
    static void* (*next)(const char*, int);
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (isHidden(file)) {
        // A file that does not exist, so that dlerror() says what it says for a missing library.
        char missing[512];
        const char* slash = strrchr(file, '/');
        snprintf(missing, sizeof missing, "/nonexistent/lirra-hidden/%s", slash ? slash + 1 : file);
        return next(missing, mode);
    }
    return next(file, mode);
}
