/*
 * Checks that the FFmpeg libraries the executable was dynamically linked against match the major
 * version it was built with, at no lower minor version. Each library has an atomic loaded flag,
 * and the logger is hooked once avutil passes. The file also keeps a per-thread registry of
 * interrupt checks, to which every context's EngineInterruptCB routes FFmpeg's blocking-call
 * polls. Both state objects are heap-allocated and never deleted, so they stay valid during static
 * destruction.
 */
#include "FFLoad.h"

#include "FFLog.h"
#include "FFUtils.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace
{
// The built version comes from the headers at compile time. runtimeVersion is the linked library's
// own function, and its address also locates the library file.
struct TLibraryItem
{
    TFFLibrary library;
    const char* baseName;
    uint32_t builtMajor;
    uint32_t builtMinor;
    unsigned (*runtimeVersion)();
};

// In load order; avutil's success hooks the logger.
const TLibraryItem kLibraries[] = {
    {TFFLibrary::AVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, &avcodec_version},
    {TFFLibrary::AVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR, &avformat_version},
    {TFFLibrary::AVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, &avutil_version},
    {TFFLibrary::SwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, LIBSWSCALE_VERSION_MINOR, &swscale_version},
    {TFFLibrary::SwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, LIBSWRESAMPLE_VERSION_MINOR,
     &swresample_version},
};
constexpr size_t kLibraryCount = std::size(kLibraries);

struct TLoaderState
{
    std::mutex lock; // guards folder and lastError
    std::string folder;
    std::string lastError;
    // Indexed like kLibraries; atomics let LibrariesLoaded and LibraryLoaded read without the
    // lock.
    std::atomic<bool> loaded[kLibraryCount] = {};
    std::atomic<bool> installLogger{true};
};

TLoaderState& Loader()
{
    static TLoaderState* state = new TLoaderState;
    return *state;
}

// The file the dynamic linker actually took the library from.
std::string LoadedFileName(const TLibraryItem& item)
{
    Dl_info info{};
    // dladdr maps the function's address to the shared object containing it. On failure the
    // conventional name "lib<base>.so.<built major>" is returned.
    if (dladdr(reinterpret_cast<void*>(item.runtimeVersion), &info) != 0 && info.dli_fname)
        return info.dli_fname;
    return FormatText("lib%s.so.%u", item.baseName, item.builtMajor);
}

size_t IndexOf(TFFLibrary library)
{
    for (size_t i = 0; i < kLibraryCount; ++i)
        if (kLibraries[i].library == library)
            return i;
    // A value absent from the table maps to index 0.
    return 0;
}

struct TInterruptEntry
{
    uint32_t threadId;
    TInterruptFunc func;
    void* opaque;
};

struct TInterruptRegistry
{
    std::mutex lock; // guards entries
    std::vector<TInterruptEntry> entries;
};

TInterruptRegistry& Registry()
{
    static TInterruptRegistry* registry = new TInterruptRegistry;
    return *registry;
}

// The opaque pointer is unused; the calling thread's registered check decides.
int EngineInterrupt(void*)
{
    return CheckThreadInterrupt();
}
} // namespace

std::string LibraryLoadError(const std::string& fileName, uint32_t runtimeVersion, uint32_t builtMajor,
                             uint32_t builtMinor)
{
    const uint32_t major = AV_VERSION_MAJOR(runtimeVersion);
    const uint32_t minor = AV_VERSION_MINOR(runtimeVersion);
    // A newer minor version keeps every entry point; an older one may lack some.
    if (major == builtMajor && minor >= builtMinor)
        return {};
    const std::string problem = FormatText("version %u.%u.%u found, %u.%u or a later %u.x needed", major, minor,
                                           AV_VERSION_MICRO(runtimeVersion), builtMajor, builtMinor, builtMajor);
    return FormatText("Load library %s error: %s", fileName.c_str(), problem.c_str());
}

bool LoadLibraries(const std::string& folder)
{
    TLoaderState& state = Loader();
    {
        std::lock_guard lock(state.lock);
        // The folder is stored even when a later check fails.
        state.folder = folder;
    }
    for (size_t i = 0; i < kLibraryCount; ++i)
    {
        const TLibraryItem& item = kLibraries[i];
        // Libraries already marked are not checked again.
        if (state.loaded[i].load())
            continue;
        const std::string error =
            LibraryLoadError(LoadedFileName(item), item.runtimeVersion(), item.builtMajor, item.builtMinor);
        if (!error.empty())
        {
            {
                std::lock_guard lock(state.lock);
                state.lastError = error;
            }
            // The first mismatch clears every flag, including earlier passes. Since avutil is
            // third, a failing avcodec or avformat stops before the logger is hooked.
            UnloadLibraries();
            return false;
        }
        state.loaded[i].store(true);
        if (item.library == TFFLibrary::AVUtil && state.installLogger.load())
            Logger().Hook();
    }
    for (const TLibraryItem& item : kLibraries)
    {
        const unsigned version = item.runtimeVersion();
        // Reports each library only after all pass; LogFmt drops this when no log handler is set.
        Logger().LogFmt(nullptr, llInfo, "%s %u.%u.%u from %s", item.baseName, AV_VERSION_MAJOR(version),
                        AV_VERSION_MINOR(version), AV_VERSION_MICRO(version), LoadedFileName(item).c_str());
    }
    return true;
}

bool LibrariesLoaded()
{
    TLoaderState& state = Loader();
    return std::all_of(std::begin(state.loaded), std::end(state.loaded), [](const auto& flag) { return flag.load(); });
}

bool LibraryLoaded(TFFLibrary library)
{
    return Loader().loaded[IndexOf(library)].load();
}

void UnloadLibraries()
{
    for (auto& flag : Loader().loaded)
        flag.store(false);
}

std::string LastLoadError()
{
    TLoaderState& state = Loader();
    std::lock_guard lock(state.lock);
    return state.lastError;
}

std::string LibraryPath()
{
    TLoaderState& state = Loader();
    std::lock_guard lock(state.lock);
    return state.folder;
}

void SetInstallLogger(bool install)
{
    Loader().installLogger.store(install);
}

void AddInterruptCallback(TInterruptFunc func, void* opaque)
{
    TInterruptRegistry& registry = Registry();
    // Entries are keyed by the calling thread, and an identical entry for the same thread is not
    // added twice.
    const uint32_t threadId = CurrentThreadID();
    std::lock_guard lock(registry.lock);
    for (const TInterruptEntry& entry : registry.entries)
        if (entry.threadId == threadId && entry.func == func && entry.opaque == opaque)
            return;
    registry.entries.push_back({threadId, func, opaque});
}

void RemoveInterruptCallback(TInterruptFunc func, void* opaque)
{
    TInterruptRegistry& registry = Registry();
    const uint32_t threadId = CurrentThreadID();
    std::lock_guard lock(registry.lock);
    // Only the calling thread's matching entry is removed; other threads' entries with the same
    // function stay.
    std::erase_if(registry.entries, [&](const TInterruptEntry& entry) {
        return entry.threadId == threadId && entry.func == func && entry.opaque == opaque;
    });
}

int CheckThreadInterrupt()
{
    TInterruptRegistry& registry = Registry();
    const uint32_t threadId = CurrentThreadID();
    TInterruptFunc func = nullptr;
    void* opaque = nullptr;
    {
        std::lock_guard lock(registry.lock);
        // The first entry added by this thread wins; later ones are not consulted while it
        // remains.
        for (const TInterruptEntry& entry : registry.entries)
            if (entry.threadId == threadId)
            {
                func = entry.func;
                opaque = entry.opaque;
                break;
            }
    }
    // Called outside the lock: a check may itself take locks of its owner.
    return func ? func(opaque) : 0;
}

AVIOInterruptCB EngineInterruptCB()
{
    // No opaque is needed because EngineInterrupt finds the check by thread.
    return AVIOInterruptCB{&EngineInterrupt, nullptr};
}
