// Linked into every program of the AddressSanitizer build only (ARROWFALL_SANITIZE=address).
//
// LeakSanitizer looks for leaks at exit, but by then SDL has unloaded the GL driver it loaded for
// the window's renderer. The driver's globals, which still point at what it allocated, are
// unmapped by then, so those blocks count as leaked, and their stacks name no library at all
// ("<unknown module>"), which no suppression can take. A program's own dlclose comes before the
// C library's (and the sanitizer's) for every library it loads, so this one keeps every library
// mapped until the process ends: their globals are scanned and their code keeps its name.
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
