/*
 * Opens libavfilter at run time with dlopen, looks up every entry point the engine uses into a
 * TFFFilterApi, and checks the loaded library's version. OpenFilterLibrary runs once, from the
 * function-local static in FilterApi, so its outcome is kept for the life of the program: either a
 * complete table or the first error message met. Each later call to FilterApi returns that same
 * table or throws that same message again. On success the version and the file the loader chose
 * are logged.
 */
#include "FFFilterLibrary.h"

#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"

#include <dlfcn.h>

namespace
{
// Carries the major version the engine was compiled against, so with major 9 this is
// "libavfilter.so.9".
const std::string kFileName = FormatText("libavfilter.so.%d", LIBAVFILTER_VERSION_MAJOR);

struct TFilterLibrary
{
    TFFFilterApi api{};
    std::string error; // empty when api is complete
};

// Keeps the first failure's message.
template <typename T> void Bind(void* handle, const char* name, T& entry, std::string& error)
{
    // A missing symbol leaves the entry null, so a failed table is never half trusted: the stored
    // error blocks its use in FilterApi.
    entry = reinterpret_cast<T>(dlsym(handle, name));
    if (entry || !error.empty())
        return;
    // Binding goes on after a failure; only the first missing name reaches the message, since the
    // early return above skips the rest.
    const char* reason = dlerror();
    error = FormatText("Load function %s@%s error: %s", name, kFileName.c_str(), reason ? reason : "not exported");
}

// The file the loader took the library from, for the messages.
std::string OpenedFileName(const TFFFilterApi& api)
{
    Dl_info info{};
    // Maps the address of a function already resolved back to the object that holds it, so the
    // message names the path the loader really used rather than the bare name.
    if (dladdr(reinterpret_cast<void*>(api.avfilter_version), &info) != 0 && info.dli_fname)
        return info.dli_fname;
    return kFileName;
}

TFilterLibrary OpenFilterLibrary()
{
    TFilterLibrary library;
    // Never closed: graphs may outlive any owner we could give the handle.
    void* handle = dlopen(kFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* reason = dlerror();
        library.error = FormatText("Load library %s error: %s", kFileName.c_str(), reason ? reason : "not found");
        return library;
    }
    TFFFilterApi& api = library.api;
    std::string& error = library.error;
// Stringizing the argument keeps the looked-up symbol name and the field name the same.
#define VX_BIND(name) Bind(handle, #name, api.name, error)
    VX_BIND(avfilter_version);
    VX_BIND(avfilter_get_by_name);
    VX_BIND(avfilter_graph_alloc);
    VX_BIND(avfilter_graph_create_filter);
    VX_BIND(avfilter_graph_parse_ptr);
    VX_BIND(avfilter_graph_config);
    VX_BIND(avfilter_graph_free);
    VX_BIND(avfilter_inout_alloc);
    VX_BIND(avfilter_inout_free);
    VX_BIND(av_buffersrc_add_frame_flags);
    VX_BIND(av_buffersink_get_frame);
    VX_BIND(av_buffersink_get_time_base);
    VX_BIND(av_buffersink_get_w);
    VX_BIND(av_buffersink_get_h);
#undef VX_BIND
    // avfilter_version may be null here, so the version is only queried once every symbol was
    // found.
    if (!error.empty())
        return library;
    const unsigned version = api.avfilter_version();
    const std::string fileName = OpenedFileName(api);
    // An empty result means the version was accepted; otherwise its message becomes the stored
    // error and FilterApi throws it.
    error = LibraryLoadError(fileName, version, LIBAVFILTER_VERSION_MAJOR, LIBAVFILTER_VERSION_MINOR);
    if (error.empty())
        Logger().LogFmt(nullptr, llInfo, "avfilter %u.%u.%u from %s", AV_VERSION_MAJOR(version),
                        AV_VERSION_MINOR(version), AV_VERSION_MICRO(version), fileName.c_str());
    return library;
}
} // namespace

const TFFFilterApi& FilterApi()
{
    // Initialised once even when opening fails; C++ makes this first-call initialisation safe when
    // several threads get here at once.
    static const TFilterLibrary library = OpenFilterLibrary();
    if (!library.error.empty())
        throw FFmpegException(library.error);
    return library.api;
}
