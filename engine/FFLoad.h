#pragma once
// Loading of the FFmpeg libraries and the per-thread interrupt registry.
//
// The program links the system's FFmpeg 5.1 shared libraries; the executable's run-time search
// path also looks in "lib" beside it, so another build of the same major versions can be dropped
// there (the filter library is opened on its first use instead: FFFilterLibrary.h). "Loading"
// therefore checks at run time that every library present has the major version the program was
// built against (and at least its minor version, so no entry point is missing), then installs
// the engine logger's hook. FFmpeg 5.1 serialises codec opening itself and opens
// UTF-8 file names directly, so there is no codec lock manager and no file-name protocol; and
// Linux starts every thread with floating-point exceptions masked, so nothing needs masking.
//
// Threads: LoadLibraries, UnloadLibraries and SetInstallLogger on the main thread;
// LibrariesLoaded, LibraryLoaded and LastLoadError from any thread. The interrupt registry is
// used from any thread; each entry belongs to the thread that added it.

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

enum class TFFLibrary
{
    AVCodec,
    AVFormat,
    AVUtil,
    SwScale,
    SwResample,
};

// Remembers the library folder, then checks every library of the engine in order. Stops at the
// first mismatch with "Load library %s error: %s" in LastLoadError() and leaves all unloaded.
bool LoadLibraries(const std::string& folder);
bool LibrariesLoaded();
bool LibraryLoaded(TFFLibrary library);
void UnloadLibraries();
std::string LastLoadError();
std::string LibraryPath();

// Whether a successful load hooks the engine logger into av_log (on by default).
void SetInstallLogger(bool install);

// The check of one library as LoadLibraries makes it: empty when the library file of
// runtimeVersion (AV_VERSION_INT form) serves a program built against builtMajor.builtMinor,
// else "Load library <file> error: version ... found, ... needed".
std::string LibraryLoadError(const std::string& fileName, uint32_t runtimeVersion, uint32_t builtMajor,
                             uint32_t builtMinor);

// Interrupt registry. A thread registers its stop/timeout check while it does blocking work;
// every context opened by the engine carries EngineInterruptCB(), which asks the first check
// registered by the calling thread (non-zero aborts the blocking call) and returns 0 when the
// thread has none. Adding an entry equal to an existing one does nothing.
using TInterruptFunc = int (*)(void* opaque);
void AddInterruptCallback(TInterruptFunc func, void* opaque);
void RemoveInterruptCallback(TInterruptFunc func, void* opaque);
int CheckThreadInterrupt();
AVIOInterruptCB EngineInterruptCB();

// Registers a check for the lifetime of the scope, on the constructing thread.
class TInterruptScope
{
public:
    TInterruptScope(TInterruptFunc func, void* opaque) : m_func(func), m_opaque(opaque)
    {
        AddInterruptCallback(func, opaque);
    }
    ~TInterruptScope() { RemoveInterruptCallback(m_func, m_opaque); }
    TInterruptScope(const TInterruptScope&) = delete;
    TInterruptScope& operator=(const TInterruptScope&) = delete;

private:
    TInterruptFunc m_func;
    void* m_opaque;
};
