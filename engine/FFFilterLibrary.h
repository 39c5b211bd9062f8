#pragma once
// The filter library, opened on the first filter graph instead of being linked.
//
// libavfilter brings some fifty libraries of its own (GPU and OCR filters, audio effects, network
// sinks), and loading them took about 15 ms of every start of the program and of each
// vantorix-cli run, while only a task with a "vf" chain builds a graph. The library is looked up
// like the linked ones (the "lib" folder beside the program first, then the system's) and must
// have the major version the engine was built against, and at least its minor version.
//
// Threads: any; the first caller opens the library, later ones share the result.

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

// The entry points the engine uses, named as in the library.
struct TFFFilterApi
{
    decltype(&::avfilter_version) avfilter_version;
    decltype(&::avfilter_get_by_name) avfilter_get_by_name;
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter;
    decltype(&::avfilter_graph_parse_ptr) avfilter_graph_parse_ptr;
    decltype(&::avfilter_graph_config) avfilter_graph_config;
    decltype(&::avfilter_graph_free) avfilter_graph_free;
    decltype(&::avfilter_inout_alloc) avfilter_inout_alloc;
    decltype(&::avfilter_inout_free) avfilter_inout_free;
    decltype(&::av_buffersrc_add_frame_flags) av_buffersrc_add_frame_flags;
    decltype(&::av_buffersink_get_frame) av_buffersink_get_frame;
    decltype(&::av_buffersink_get_time_base) av_buffersink_get_time_base;
    decltype(&::av_buffersink_get_w) av_buffersink_get_w;
    decltype(&::av_buffersink_get_h) av_buffersink_get_h;
};

// The opened library's entry points; throws FFmpegException with "Load library %s error: %s"
// (or "Load function %s@%s error: %s") when it cannot be opened, every time it is asked again.
const TFFFilterApi& FilterApi();
