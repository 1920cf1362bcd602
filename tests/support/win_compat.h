// The few POSIX calls the tests and benchmarks use for set-up (environment, temporary folders,
// UTC time conversion), spelled with the C runtime of Windows. Included first in every test and
// benchmark file of the Windows build only (the -include option in CMakeLists.txt).
#pragma once

#if defined(_WIN32) && defined(__cplusplus)
#include <cstdlib>
#include <ctime>
#include <direct.h>
#include <io.h>
#include <process.h>
#include <string.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
inline char* mkdtemp(char* templ) {
    if (_mktemp_s(templ, strlen(templ) + 1) != 0) return nullptr;
    return _mkdir(templ) == 0 ? templ : nullptr;
}
inline time_t timegm(struct tm* t) { return _mkgmtime(t); }
// Folder permission bits do not stop writes on Windows (nor under Wine, which runs as the Unix
// user); the tests treat that like root, who writes into read-only folders anyway.
inline unsigned geteuid() { return 0; }
#endif
