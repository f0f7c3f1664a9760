#pragma once

#include <mutex>

// A shared library that is opened on the first call of one of its functions rather than when
// the program starts. Each lazily opened library has a jump stub in the program for every
// function it exports (generated at build time, cmake/LazyLibraries.cmake): the program calls
// the stub, the stub jumps through its slot, and a slot starts out pointing at the resolver,
// which opens the library (once), looks the function up, stores it in the slot and goes on to
// it with the caller's arguments untouched. Later calls cost one indirect jump.
//
// Why: every library loaded at start-up is relocated before main() runs (Debian builds them with
// immediate binding), and each relocation looks its symbol up through every loaded library. The
// recording, calendar and speech libraries and their dependencies were more than half of the
// libraries the app loaded and three quarters of that work, for code that runs only later.
struct LazyLibrary {
    const char* soname;              // what the library is called ("libavcodec.so.59")
    const char* const* files;        // where to look for it, in order (a path, then the soname)
    int fileCount;
    const char* const* names;        // its exported functions, by stub index
    int count;
    void** jumpSlots;                // the stubs' jump slots, by stub index
    bool warm;                       // opened by warmUp() (needed soon after start-up)
    std::once_flag opened;
    void* handle;
};

namespace LazyLibraries {
// Opens the library now (the calling thread waits); false when it cannot be opened.
bool open(LazyLibrary& library);
// Opens every library that has stubs in this program, by soname; false when one is unknown or
// cannot be opened. For a warm-up off the main thread once the window shows.
bool open(const char* soname);
// Whether the library is open in this process (opened lazily or loaded by anything else).
bool isLoaded(const char* soname);
// Opens the libraries marked to be warmed up (those any recording needs), so that the first
// use does not wait for them. Meant for a worker thread once the window shows.
void warmUp();
// The sonames of the libraries that have stubs in this program.
int count();
const char* sonameAt(int index);
// Called by each library's generated table at start-up (constant data only).
void registerLibrary(LazyLibrary* library);
}  // namespace LazyLibraries

// The resolver the stubs enter on a first call: the function's address (the library opened and
// the slot filled). A library or function that cannot be found ends the process with a message:
// the program cannot go on without code it was built against.
extern "C" void* lirra_lazy_resolve(LazyLibrary* library, long index);
