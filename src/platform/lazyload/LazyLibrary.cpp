#include "platform/lazyload/LazyLibrary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {
// Few libraries have stubs; a fixed table filled by static initialisers keeps this free of
// allocation and of any order between them.
constexpr int kMaxLibraries = 32;
LazyLibrary* g_libraries[kMaxLibraries];
std::atomic<int> g_libraryCount{0};

[[noreturn]] void fail(const char* what, const char* name, const char* detail)
{
    std::fprintf(stderr, "Lirra Notes cannot go on: %s %s (%s)\n", what, name, detail ? detail : "no detail");
    std::abort();
}

bool openNow(LazyLibrary& library)
{
    std::call_once(library.opened, [&library] {
        for (int i = 0; i < library.fileCount && !library.handle; ++i)
            library.handle = dlopen(library.files[i], RTLD_NOW | RTLD_GLOBAL);
    });
    return library.handle != nullptr;
}
}  // namespace

namespace LazyLibraries {

bool open(LazyLibrary& library)
{
    return openNow(library);
}

bool open(const char* soname)
{
    for (int i = 0; i < count(); ++i) {
        if (std::strcmp(g_libraries[i]->soname, soname) == 0)
            return openNow(*g_libraries[i]);
    }
    return false;
}

void warmUp()
{
    for (int i = 0; i < count(); ++i) {
        if (g_libraries[i]->warm)
            openNow(*g_libraries[i]);
    }
}

bool isLoaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

int count()
{
    return g_libraryCount.load(std::memory_order_acquire);
}

const char* sonameAt(int index)
{
    return index >= 0 && index < count() ? g_libraries[index]->soname : nullptr;
}

void registerLibrary(LazyLibrary* library)
{
    const int at = g_libraryCount.load(std::memory_order_relaxed);
    if (at >= kMaxLibraries)
        fail("too many lazily opened libraries at", library->soname, nullptr);
    g_libraries[at] = library;
    g_libraryCount.store(at + 1, std::memory_order_release);
}

}  // namespace LazyLibraries

extern "C" void* lirra_lazy_resolve(LazyLibrary* library, long index)
{
    if (!openNow(*library)) {
        const char* error = dlerror();
        fail("cannot open", library->soname, error);
    }
    const char* name = library->names[index];
    void* function = dlsym(library->handle, name);
    if (!function)
        fail("cannot find the function", name, library->soname);
    // Another thread may call the same stub meanwhile: it finds the old resolver entry (and
    // resolves again, to the same address) or the function itself.
    __atomic_store_n(&library->jumpSlots[index], function, __ATOMIC_RELEASE);
    return function;
}
