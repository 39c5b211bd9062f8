// The video filter chain ("vf") as a filter graph per input stream: buffer source, the chain, and
// a sink in the encoder's pixel format. A joined task gets one graph per input, so that every
// part is filtered alike whatever its picture size.
#include "FFmpeg.h"

#include "FFFilterLibrary.h"
#include "FFUtils.h"
#include "FFmpegException.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <memory>

namespace
{
struct TInOutDeleter
{
    void operator()(AVFilterInOut* inOut) const { FilterApi().avfilter_inout_free(&inOut); }
};
using TInOutPtr = std::unique_ptr<AVFilterInOut, TInOutDeleter>;
} // namespace

// Frames enter with µs time stamps and leave in `format`; the graph stays with the input stream
// and is freed with its decoder.
void TFFmpeg::BuildFilterGraph(TInputStream& ist, const std::string& chain, AVPixelFormat format)
{
    const TFFFilterApi& api = FilterApi();
    const AVCodecParameters* in = ist.Stream->codecpar;
    ist.FilterGraph = api.avfilter_graph_alloc();
    if (!ist.FilterGraph)
        throw FFmpegException("Error opening filters!");
    ist.FilterGraph->scale_sws_opts = av_strdup(FormatText("flags=0x%X", m_options.Library.ScalerFlags()).c_str());
    const std::string sourceArgs = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", in->width,
                                              in->height, in->format, AV_TIME_BASE, std::max(in->sample_aspect_ratio.num, 1),
                                              std::max(in->sample_aspect_ratio.den, 1));
    int result = api.avfilter_graph_create_filter(&ist.FilterSource, api.avfilter_get_by_name("buffer"), "in",
                                                  sourceArgs.c_str(), nullptr, ist.FilterGraph);
    if (result >= 0)
        result = api.avfilter_graph_create_filter(&ist.FilterSink, api.avfilter_get_by_name("buffersink"), "out",
                                                  nullptr, nullptr, ist.FilterGraph);
    if (result >= 0)
    {
        const AVPixelFormat formats[] = {format, AV_PIX_FMT_NONE};
        result = av_opt_set_int_list(ist.FilterSink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    if (result >= 0)
    {
        TInOutPtr outputs(api.avfilter_inout_alloc());
        TInOutPtr inputs(api.avfilter_inout_alloc());
        if (!outputs || !inputs)
            throw FFmpegException("Error opening filters!");
        outputs->name = av_strdup("in");
        outputs->filter_ctx = ist.FilterSource;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = ist.FilterSink;
        AVFilterInOut* inputList = inputs.release();
        AVFilterInOut* outputList = outputs.release();
        result = api.avfilter_graph_parse_ptr(ist.FilterGraph, chain.c_str(), &inputList, &outputList, nullptr);
        api.avfilter_inout_free(&inputList);
        api.avfilter_inout_free(&outputList);
    }
    if (result >= 0)
        result = api.avfilter_graph_config(ist.FilterGraph, nullptr);
    if (result < 0)
    {
        char detail[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, detail, sizeof(detail));
        throw FFmpegException(std::string("Error opening filters: ") + detail);
    }
}

// A later input of a joined task: scaled first to the size the first input's chain takes in, then
// the same chain, then to the encoder's size, which the first input's graph has fixed. A chain
// whose result depends on the picture size (a crop in pixels, say) so treats every part alike,
// and the shared encoder always gets the pictures it was opened for.
void TFFmpeg::SetupJoinedFilterGraph(TOutputStream& ost, TInputStream& ist)
{
    const TOutputStream& first = *m_outputs.front()->Streams[static_cast<size_t>(ost.Index)];
    const AVCodecContext* enc = ost.Encoder;
    const AVCodecParameters* in = ist.Stream->codecpar;
    const int scalerFlags = m_options.Library.ScalerFlags();
    const TPictureRect rect = PictureRect(ost, ist, nullptr, first.FilterInputWidth, first.FilterInputHeight);
    std::string chain;
    if (first.FilterInputWidth > 0 && (in->width != first.FilterInputWidth || in->height != first.FilterInputHeight ||
                                       rect != TPictureRect{0, 0, first.FilterInputWidth, first.FilterInputHeight}))
        chain = FitFilterText(rect, first.FilterInputWidth, first.FilterInputHeight, scalerFlags) + ",";
    chain += m_options.VideoFilters;
    chain += FormatText(",scale=%d:%d:sws_flags=%d", enc->width, enc->height, scalerFlags);
    ost.FilterInputWidth = first.FilterInputWidth;
    ost.FilterInputHeight = first.FilterInputHeight;
    BuildFilterGraph(ist, chain, enc->pix_fmt);
}
