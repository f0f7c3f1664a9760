#include "platform/lazyload/LazyLibrary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {
// Few libraries have stubs; a fixed table filled by static initialisers keeps this free of
// allocation and of any order between them.
constexpr int kMaxLibraries = 32;
LazyLibrary* g_libraries[kMaxLibraries];
std::atomic<int> g_libraryCount{0};

// Only for a program built wrong (a call through a stub without the check before it, or a
// library of another version than the one built against): nothing else reaches it.
[[noreturn]] void fail(const char* what, const char* name, const char* detail)
{
    std::fprintf(stderr, "Lirra Notes cannot go on: %s %s (%s)\n", what, name, detail ? detail : "no detail");
    std::abort();
}

// Opens the library unless it is open; false, with the loader's words in `reason`, when it
// cannot be opened. A failure is not remembered: the next call tries again.
bool openNow(LazyLibrary& library, std::string* reason = nullptr)
{
    if (__atomic_load_n(&library.handle, __ATOMIC_ACQUIRE))
        return true;
    std::lock_guard lock(library.opening);
    if (library.handle)
        return true;
    void* handle = nullptr;
    for (int i = 0; i < library.fileCount && !handle; ++i) {
        handle = dlopen(library.files[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handle && reason) {
            const char* error = dlerror();
            *reason = error ? error : "cannot be opened";
        }
    }
    // Published atomically: hasOpened() and the check above read it without the lock.
    __atomic_store_n(&library.handle, handle, __ATOMIC_RELEASE);
    return handle != nullptr;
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

std::vector<Unopened> unopened(const char* group)
{
    std::vector<Unopened> missing;
    for (int i = 0; i < count(); ++i) {
        LazyLibrary& library = *g_libraries[i];
        std::string reason;
        if (std::strcmp(library.group, group) == 0 && !openNow(library, &reason))
            missing.push_back({library.soname, library.package, reason});
    }
    return missing;
}

bool hasOpened(const char* soname)
{
    for (int i = 0; i < count(); ++i) {
        if (std::strcmp(g_libraries[i]->soname, soname) == 0)
            return __atomic_load_n(&g_libraries[i]->handle, __ATOMIC_ACQUIRE) != nullptr;
    }
    return false;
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

const char* groupAt(int index)
{
    return index >= 0 && index < count() ? g_libraries[index]->group : nullptr;
}

const char* packageAt(int index)
{
    return index >= 0 && index < count() ? g_libraries[index]->package : nullptr;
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
    std::string reason;
    if (!openNow(*library, &reason))
        fail("cannot open", library->soname, reason.c_str());
    const char* name = library->names[index];
    void* function = dlsym(library->handle, name);
    if (!function)
        fail("cannot find the function", name, library->soname);
    // Another thread may call the same stub meanwhile: it finds the old resolver entry (and
    // resolves again, to the same address) or the function itself.
    __atomic_store_n(&library->jumpSlots[index], function, __ATOMIC_RELEASE);
    return function;
}
