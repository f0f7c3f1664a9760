#pragma once

#include <mutex>
#include <string>
#include <vector>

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
//
// A library that is not installed is no reason for the app to end: the code that calls into a
// group of lazily opened libraries asks unopened() first, and fails the way that feature fails
// for any other cause, naming the package to install. A stub is never called before that check.
struct LazyLibrary {
    const char* soname;              // what the library is called ("libavcodec.so.59")
    const char* const* files;        // where to look for it, in order (a path, then the soname)
    int fileCount;
    const char* const* names;        // its exported functions, by stub index
    int count;
    void** jumpSlots;                // the stubs' jump slots, by stub index
    bool warm;                       // opened by warmUp() (needed soon after start-up)
    const char* group;               // the libraries declared together (lirra_lazy_library's target)
    const char* package;             // the package that provides it, as the build found it; "" if unknown
    std::mutex opening;
    void* handle;                    // set once it opened; never cleared
};

namespace LazyLibraries {
// Opens the library now (the calling thread waits); false when it cannot be opened. A library
// that could not be opened is tried again by the next call (it may have been installed since).
bool open(LazyLibrary& library);
// Opens every library that has stubs in this program, by soname; false when one is unknown or
// cannot be opened. For a warm-up off the main thread once the window shows.
bool open(const char* soname);
// Whether the library is open in this process (opened lazily or loaded by anything else).
bool isLoaded(const char* soname);
// Whether this loader has opened it (a first call through a stub, open() or warmUp()).
bool hasOpened(const char* soname);
// Opens the libraries marked to be warmed up (those any recording needs), so that the first
// use does not wait for them. Meant for a worker thread once the window shows.
void warmUp();

// A library of a group that cannot be opened, with why (the dynamic loader's words).
struct Unopened {
    std::string soname;
    std::string package;  // empty when the build did not know it
    std::string reason;
};
// The libraries of the group that cannot be opened now, each tried unless already open. Empty
// when all of them open, and when this program has no such group (its libraries are linked as
// usual then, and loaded before main()). Any thread.
std::vector<Unopened> unopened(const char* group);

// The sonames of the libraries that have stubs in this program.
int count();
const char* sonameAt(int index);
// The group and package of the library at that index (as sonameAt).
const char* groupAt(int index);
const char* packageAt(int index);
// Called by each library's generated table at start-up (constant data only).
void registerLibrary(LazyLibrary* library);
}  // namespace LazyLibraries

// The resolver the stubs enter on a first call: the function's address (the library opened and
// the slot filled). Every caller checked the library's group with unopened() before it called a
// stub, so a library or function that cannot be found here means the program was built wrong:
// it ends the process with a message, as it cannot go on without code it was built against.
extern "C" void* lirra_lazy_resolve(LazyLibrary* library, long index);
