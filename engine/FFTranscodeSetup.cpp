// The set-up at the start of a task's run: stream tables, sources, copy or encoding, codecs,
// headers and the stream mapping.
#include "FFmpeg.h"

#include "FFFilterLibrary.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "FFTranscodeSupport.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
// Larger pictures and more channels win, as a stand-in for "the stream the analysis saw most of".
int64_t StreamWeight(const AVStream* stream)
{
    // A video stream weighs its pixel count and an audio stream its channel count; any other kind
    // weighs 0. For example, 1920x1080 weighs 2073600 and beats 1280x720 at 921600. The product is
    // taken in 64 bits so that large sizes cannot overflow int.
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        return int64_t{par->width} * par->height;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        return par->ch_layout.nb_channels;
    return 0;
}

// Appends a zeroed chapter to the context's chapter array and returns it, or nullptr when
// allocation or growing the array fails. On failure the context is left unchanged.
AVChapter* AddChapter(AVFormatContext* context)
{
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter)
        return nullptr;
    if (av_dynarray_add_nofree(&context->chapters, reinterpret_cast<int*>(&context->nb_chapters), chapter) < 0)
    {
        // av_dynarray_add_nofree does not take the element when it fails, so it is released here.
        av_free(chapter);
        return nullptr;
    }
    return chapter;
}

// Appends a copy of every chapter of from after the chapters that to already holds. It throws on
// the first allocation failure, so chapters copied before that point stay in place.
void CopyChapters(AVFormatContext* from, AVFormatContext* to)
{
    for (unsigned c = 0; c < from->nb_chapters; ++c)
    {
        const AVChapter* source = from->chapters[c];
        AVChapter* chapter = AddChapter(to);
        if (!chapter)
            throw FFmpegException("av_mallocz fail");
        chapter->id = source->id;
        chapter->time_base = source->time_base;
        chapter->start = source->start;
        chapter->end = source->end;
        // Flag 0 lets the source's keys replace any that are already present.
        av_dict_copy(&chapter->metadata, source->metadata, 0);
    }
}
} // namespace

// The steps run in a fixed order. Input streams must exist before sources are chosen, and sources
// before each stream is set up. Codecs are opened before timestamps are seeded from the decoders.
// Shared FIFOs, metadata and chapters must be in place before the headers are written.
void TFFmpeg::PrepareRun()
{
    BuildInputStreams();
    CheckOutputs();
    ChooseSources();
    for (TOutputStream* ost : m_outputStreams)
    {
        if (IsFiller(*ost))
        {
            SetupFiller(*ost);
            continue;
        }
        TInputStream& ist = m_inputStreams[static_cast<size_t>(ost->SourceIndex)];
        // In a join, later entries share the first entry's output stream, so only the first entry
        // sets its metadata and disposition.
        if (ost->FileIndex == 0 || !m_joined)
        {
            if (m_options.MetadataStreamsAutoCopy)
                av_dict_copy(&ost->Stream->metadata, ist.Stream->metadata, AV_DICT_DONT_OVERWRITE);
            ost->Stream->disposition = ist.Stream->disposition;
        }
        if (ost->Copy)
            SetupStreamCopy(*ost, ist);
        else
            SetupEncoding(*ost, &ist);
    }
    try
    {
        OpenDecoders();
        OpenEncoders();
    }
    catch (const FFmpegException& error)
    {
        // The mapping is logged before the error so the log shows which streams the failing codec
        // belonged to. The exception is then passed on unchanged.
        LogStreamMapping();
        Logger().Log(this, llError, error.what());
        throw;
    }
    for (TInputStream& ist : m_inputStreams)
    {
        // The start is set back by the decoder's reorder delay of has_b_frames frames, in
        // AV_TIME_BASE units. For example, with has_b_frames 2 at 25/1 the value is -av_rescale(2,
        // 1000000, 25) = -80000, which is 0.08 s. Without a decoder or a known rate it starts at
        // 0.
        const AVRational rate = ist.Stream->avg_frame_rate;
        ist.Pts = ist.Decoder && rate.num && rate.den
                      ? -av_rescale(ist.Decoder->has_b_frames, int64_t{AV_TIME_BASE} * rate.den, rate.num)
                      : 0;
        ist.NextPts = AV_NOPTS_VALUE;
        ist.IsStart = true;
    }
    ShareJoinedBuffers();
    CopyMetadataAndChapters();
    WriteHeaders();
    LogStreamMapping();
}

// Joined entries feed the same encoders, so they also share the audio FIFO that frames them.
void TFFmpeg::ShareJoinedBuffers()
{
    if (!m_joined)
        return;
    // Stream s of each later entry takes the FIFO pointer of stream s of the first entry. Only the
    // first entry allocates a FIFO in SetupEncoding, so this must run after that. It also relies
    // on every entry listing its streams in the same order as the first.
    const TOutputFile& first = *m_outputs.front();
    for (size_t k = 1; k < m_outputs.size(); ++k)
        for (size_t s = 0; s < m_outputs[k]->Streams.size(); ++s)
            m_outputs[k]->Streams[s]->Fifo = first.Streams[s]->Fifo;
}

void TFFmpeg::BuildInputStreams()
{
    m_inputStreams.clear();
    // One clock reading is shared by all streams, so rate emulation starts from the same moment in
    // every file.
    const int64_t now = av_gettime();
    for (size_t f = 0; f < m_inputs.size(); ++f)
    {
        TInputFile& input = *m_inputs[f];
        // FirstStream turns a per-file stream index into an index into m_inputStreams. For
        // example, if file 0 has 2 streams, file 1's stream 1 is entry 2 + 1 = 3.
        input.FirstStream = static_cast<int>(m_inputStreams.size());
        input.StreamCount = static_cast<int>(input.Context->nb_streams);
        for (unsigned s = 0; s < input.Context->nb_streams; ++s)
        {
            TInputStream ist;
            ist.FileIndex = static_cast<int>(f);
            ist.StreamIndex = static_cast<int>(s);
            ist.Stream = input.Context->streams[s];
            ist.RateEmuStart = now;
            m_inputStreams.push_back(ist);
        }
    }
}

void TFFmpeg::CheckOutputs()
{
    m_outputStreams.clear();
    for (size_t f = 0; f < m_outputs.size(); ++f)
    {
        TOutputFile& output = *m_outputs[f];
        // Outputs that share a context are not checked, and neither are formats flagged
        // AVFMT_NOSTREAMS, which may legitimately have no streams.
        if (!output.SharedContext && output.Context->nb_streams == 0 && !(output.Context->oformat->flags & AVFMT_NOSTREAMS))
        {
            av_dump_format(output.Context, static_cast<int>(f), output.FileName.c_str(), 1);
            throw FFmpegException(FormatText("Output file #%d does not contain any stream", static_cast<int>(f)));
        }
        for (auto& ost : output.Streams)
            m_outputStreams.push_back(ost.get());
    }
    const auto& maps = m_options.StreamMaps;
    if (maps.empty())
        return;
    // Maps pair with output streams by position, in the order that output files list their
    // streams, so their counts must match exactly.
    if (maps.size() != m_outputStreams.size())
        throw FFmpegException("Number of stream maps must match number of output streams");
    auto exists = [this](int file, int stream) {
        return file >= 0 && file < InputCount() && stream >= 0 &&
               stream < static_cast<int>(m_inputs[static_cast<size_t>(file)]->Context->nb_streams);
    };
    // Both the source and the sync reference are range-checked here, so ChooseSources can index
    // with them without further checks.
    for (const TStreamMap& map : maps)
    {
        if (!exists(map.FileIndex, map.StreamIndex))
            throw FFmpegException(FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
            throw FFmpegException(FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }
}

void TFFmpeg::ChooseSources()
{
    const auto& maps = m_options.StreamMaps;
    for (size_t n = 0; n < m_outputStreams.size(); ++n)
    {
        TOutputStream& ost = *m_outputStreams[n];
        int chosen = -1;
        if (!maps.empty())
        {
            const TStreamMap& map = maps[n];
            // The map's file-relative index becomes a global index through the file's FirstStream
            // offset.
            chosen = m_inputs[static_cast<size_t>(map.FileIndex)]->FirstStream + map.StreamIndex;
            const AVMediaType kind = m_inputStreams[static_cast<size_t>(chosen)].Stream->codecpar->codec_type;
            if (kind != ost.Kind)
                throw FFmpegException(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex,
                                                 map.StreamIndex, KindName(kind), ost.FileIndex, ost.Index, KindName(ost.Kind)));
            // A mapped stream keeps its separate sync reference. Automatic choice later uses the
            // source itself as its sync reference.
            ost.SyncIndex = m_inputs[static_cast<size_t>(map.SyncFileIndex)]->FirstStream + map.SyncStreamIndex;
        }
        else
        {
            int64_t bestWeight = -1;
            for (size_t i = 0; i < m_inputStreams.size(); ++i)
            {
                const TInputStream& ist = m_inputStreams[i];
                // The first pass only considers streams whose Discard flag is still set. Discard
                // is cleared at the end of this loop for each stream taken, so an earlier output
                // stream's source is not picked again while another stream of the kind is free.
                // Streams that the input file marks as discarded are always skipped.
                if (ist.Stream->codecpar->codec_type != ost.Kind || !ist.Discard ||
                    m_inputs[static_cast<size_t>(ist.FileIndex)]->StreamDiscarded[static_cast<size_t>(ist.StreamIndex)])
                    continue;
                // In a join, output entry k may only draw from input file k.
                if (m_joined && ist.FileIndex != ost.FileIndex)
                    continue;
                // The comparison is strictly greater, so on equal weight the earliest stream wins.
                if (StreamWeight(ist.Stream) > bestWeight)
                {
                    bestWeight = StreamWeight(ist.Stream);
                    chosen = static_cast<int>(i);
                }
            }
            // The fallback outside a join takes the first stream of the right kind even if another
            // output stream already uses it, so one input can feed several outputs.
            if (chosen < 0 && !m_joined)
                for (size_t i = 0; i < m_inputStreams.size() && chosen < 0; ++i)
                {
                    const TInputStream& ist = m_inputStreams[i];
                    if (ist.Stream->codecpar->codec_type == ost.Kind &&
                        !m_inputs[static_cast<size_t>(ist.FileIndex)]->StreamDiscarded[static_cast<size_t>(ist.StreamIndex)])
                        chosen = static_cast<int>(i);
                }
            // A part of a join without this kind of stream is filled (black pictures, silence).
            if (chosen < 0 && m_joined)
            {
                // A SourceIndex of -1 marks a filled stream. LogStreamMapping skips such streams,
                // and the Discard update below is not reached for them.
                ost.SourceIndex = ost.SyncIndex = -1;
                continue;
            }
            if (chosen < 0)
                throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                                 ost.FileIndex, ost.Index, KindName(ost.Kind)));
            ost.SyncIndex = chosen;
        }
        ost.SourceIndex = chosen;
        // Marks the source as taken. This drives the first-pass filter for later output streams.
        m_inputStreams[static_cast<size_t>(chosen)].Discard = false;
    }
    if (m_joined)
        CheckJoinedParts();
}

// Every part of a join must bring pictures or sound for the output, or it would add nothing.
void TFFmpeg::CheckJoinedParts()
{
    // Subtitle-only entries pass this check. An entry fails only when it has video or audio
    // streams and every one of them is filled.
    for (const auto& entry : m_outputs)
    {
        bool wantsMedia = false;
        bool bringsMedia = false;
        for (const auto& ost : entry->Streams)
            if (ost->Kind == AVMEDIA_TYPE_VIDEO || ost->Kind == AVMEDIA_TYPE_AUDIO)
            {
                wantsMedia = true;
                bringsMedia = bringsMedia || !IsFiller(*ost);
            }
        // front() is only reached when wantsMedia is set, which means Streams is not empty.
        if (wantsMedia && !bringsMedia)
            JoinedInputError(entry->Streams.front()->FileIndex, "it has no video or audio stream to join");
    }
}

// The error of a set-up step that one part of a join fails: it names the part's file.
void TFFmpeg::JoinedInputError(int input, const std::string& reason)
{
    // The failing part is recorded before throwing, so a caller catching the exception can tell
    // which input file caused it. This function never returns normally.
    m_failedInput = input;
    throw FFmpegException(m_inputs[static_cast<size_t>(input)]->FileName + ": " + reason);
}

// A record of a part that lacks its kind of stream: it encodes what the filling hands it.
void TFFmpeg::SetupFiller(TOutputStream& ost)
{
    // A filled stream has no input to copy packets from, so copy mode cannot apply to it.
    if (ost.Copy)
        JoinedInputError(ost.FileIndex, ost.Kind == AVMEDIA_TYPE_VIDEO ? "it has no video stream to copy"
                                                                       : "it has no audio stream to copy");
    SetupEncoding(ost, nullptr);
}

void TFFmpeg::SetupStreamCopy(TOutputStream& ost, TInputStream& ist)
{
    const TTaskOptions& o = m_options;
    // Volume, hooks and preview all work on decoded frames, and copy mode never decodes. Any
    // volume other than 256, any hook, or any preview flag is rejected. These checks run for every
    // entry of a join, before the early return below.
    if (ost.Kind == AVMEDIA_TYPE_AUDIO && o.AudioVolume != 256)
        throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
    if (ost.Kind == AVMEDIA_TYPE_AUDIO && o.AudioHook)
        throw FFmpegException("-acodec copy and AudioHook are incompatible (frames are not decoded)");
    if (ost.Kind == AVMEDIA_TYPE_VIDEO && (o.VideoInputHook || o.VideoOutputHook))
        throw FFmpegException("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
    if (ost.Kind == AVMEDIA_TYPE_VIDEO && PreviewFlags() != 0)
        throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    if (m_joined && ost.FileIndex > 0)
        return; // the shared stream was set up by the first entry
    AVCodecParameters* par = ost.Stream->codecpar;
    // The output's tag is saved first, because copying the parameters overwrites it with the
    // input's tag.
    const uint32_t tag = par->codec_tag;
    if (avcodec_parameters_copy(par, ist.Stream->codecpar) < 0)
        throw FFmpegException("av_mallocz fail");
    const AVOutputFormat* format = m_outputs[static_cast<size_t>(ost.FileIndex)]->Context->oformat;
    // Keep the input's tag only when the container maps it to the same codec.
    if (tag)
        par->codec_tag = tag;
    else if (!format->codec_tag || av_codec_get_id(format->codec_tag, par->codec_tag) != par->codec_id ||
             av_codec_get_tag(format->codec_tag, par->codec_id) <= 0)
        par->codec_tag = 0;
    // Packets are copied as they are, so their timestamps stay in the input's time base.
    ost.Stream->time_base = ist.Stream->time_base;
    // block_align is cleared for AC3, and for MP3 when it equals 1.
    if (ost.Kind == AVMEDIA_TYPE_AUDIO &&
        ((par->codec_id == AV_CODEC_ID_MP3 && par->block_align == 1) || par->codec_id == AV_CODEC_ID_AC3))
        par->block_align = 0;
    // A sample aspect ratio already set on the output stream is kept. Only an unset one (num 0) is
    // taken from the input.
    if (ost.Kind == AVMEDIA_TYPE_VIDEO && !ost.Stream->sample_aspect_ratio.num)
        ost.Stream->sample_aspect_ratio = ist.Stream->sample_aspect_ratio;
    // SavedCodecId records the copied codec id.
    ost.SavedCodecId = par->codec_id;
}

// ist: the source, or nullptr for a filled part of a join.
void TFFmpeg::SetupEncoding(TOutputStream& ost, TInputStream* ist)
{
    // DecodingNeeded selects which decoders OpenDecoders opens. A filled stream has no input to
    // mark.
    if (ist)
        ist->DecodingNeeded = true;
    ost.EncodingNeeded = true;
    AVCodecContext* enc = ost.Encoder;
    // SavedCodecId is only used here to name the missing encoder.
    if (!enc)
        throw FFmpegException(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                         static_cast<int>(ost.SavedCodecId), ost.FileIndex, ost.Index, KindName(ost.Kind)));
    if (ost.Kind == AVMEDIA_TYPE_VIDEO)
    {
        const AVCodecParameters* in = ist ? ist->Stream->codecpar : nullptr;
        if (in && in->format == AV_PIX_FMT_NONE)
            throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
        if (ost.FileIndex == 0 || !m_joined)
        {
            // Only a size that is unset or not positive is taken from the input. An explicit size
            // is kept and leads to scaling in the filter graph.
            if (in && (enc->width <= 0 || enc->height <= 0))
            {
                enc->width = in->width;
                enc->height = in->height;
            }
            // Without user filters no graph is built here, and the encoder keeps the size that was
            // just resolved.
            if (in && !m_options.VideoFilters.empty())
                SetupFilterGraph(ost, *ist);
            // Pass logs are set up only for the first entry of a join, so each output stream has
            // one log file.
            SetupPassLog(ost);
        }
        else if (in && !m_options.VideoFilters.empty())
            SetupJoinedFilterGraph(ost, *ist);
    }
    else if (ost.Kind == AVMEDIA_TYPE_AUDIO)
    {
        if (ost.FileIndex == 0 || !m_joined)
        {
            // The FIFO uses the encoder's sample format and channel count, with an initial room of
            // 1024 samples. In a join, later entries get the first entry's FIFO through
            // ShareJoinedBuffers.
            ost.Fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024);
            if (!ost.Fifo)
                throw FFmpegException("av_fifo_alloc fail");
        }
    }
    else if (ost.Kind != AVMEDIA_TYPE_SUBTITLE)
        throw FFmpegException("invalid codec_type of output stream");
}

// "vf": buffer source, a scaler when the size changes (into a black frame when the picture is
// fitted), the user's chain, and a sink in the encoder's pixel format. The encoder takes the
// size that comes out.
void TFFmpeg::SetupFilterGraph(TOutputStream& ost, TInputStream& ist)
{
    AVCodecContext* enc = ost.Encoder;
    const AVCodecParameters* in = ist.Stream->codecpar;
    // PictureRect gives the area of the encoder frame that the picture fills, computed from the
    // output and input streams and the encoder's size.
    const TPictureRect rect = PictureRect(ost, ist, nullptr, enc->width, enc->height);
    std::string chain;
    // A scaler is added when the size changes or the picture does not cover the whole frame. For
    // example, 1920x1080 into 1280x720 gives the fit filter text, then ",", then the user's chain.
    // With equal sizes and a full rect, only the user's chain is used.
    if (enc->width != in->width || enc->height != in->height || rect != TPictureRect{0, 0, enc->width, enc->height})
        chain = FitFilterText(rect, enc->width, enc->height, m_options.Library.ScalerFlags());
    chain += (chain.empty() ? "" : ",") + m_options.VideoFilters;
    // The requested size is stored before the graph can change the encoder's size.
    ost.FilterInputWidth = enc->width;
    ost.FilterInputHeight = enc->height;
    BuildFilterGraph(ist, chain, enc->pix_fmt);
    // The user's chain may change the size, for example by cropping, so the encoder takes the size
    // that the sink reports.
    enc->width = FilterApi().av_buffersink_get_w(ist.FilterSink);
    enc->height = FilterApi().av_buffersink_get_h(ist.FilterSink);
}

void TFFmpeg::SetupPassLog(TOutputStream& ost)
{
    AVCodecContext* enc = ost.Encoder;
    if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return;
    // The log name is base-N.log, where N is the stream's position among all output streams. For
    // example, the second output stream with no name set uses ffmpeg2pass-1.log.
    const std::string base = m_options.PassLogFileName.empty() ? "ffmpeg2pass" : m_options.PassLogFileName;
    const auto position = std::find(m_outputStreams.begin(), m_outputStreams.end(), &ost) - m_outputStreams.begin();
    const std::string name = FormatText("%s-%d.log", base.c_str(), static_cast<int>(position));
    // If both pass flags are set, pass 1 takes precedence and the file is opened for writing.
    if (enc->flags & AV_CODEC_FLAG_PASS1)
    {
        ost.PassLog = std::fopen(name.c_str(), "wb");
        if (!ost.PassLog)
            throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    // For pass 2, the whole log is read in binary mode and kept in PassStats. The encoder gets its
    // own av_strdup copy in stats_in.
    std::ifstream file(name, std::ios::binary);
    if (!file)
        throw FFmpegException(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    std::ostringstream text;
    text << file.rdbuf();
    ost.PassStats = text.str();
    enc->stats_in = av_strdup(ost.PassStats.c_str());
    if (!enc->stats_in)
        throw FFmpegException(FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                                         name.c_str()));
}

void TFFmpeg::OpenDecoders()
{
    for (TInputStream& ist : m_inputStreams)
    {
        if (!ist.DecodingNeeded)
            continue;
        const TInputFile& input = *m_inputs[static_cast<size_t>(ist.FileIndex)];
        const AVCodecParameters* par = ist.Stream->codecpar;
        // A part of a join that cannot be decoded is named, so the user knows which file to drop.
        const auto fail = [&](const std::string& text) {
            // JoinedInputError throws, so in a join the plain exception below is never reached.
            if (m_joined)
                JoinedInputError(ist.FileIndex, text);
            throw FFmpegException(text);
        };
        // A decoder forced for this stream takes precedence over the default decoder for the codec
        // id.
        const AVCodec* codec = input.ForcedDecoders[static_cast<size_t>(ist.StreamIndex)];
        if (!codec)
            codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
            fail(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                            static_cast<int>(par->codec_id), ist.FileIndex, ist.StreamIndex, KindName(par->codec_type)));
        ist.Decoder = avcodec_alloc_context3(codec);
        if (!ist.Decoder || avcodec_parameters_to_context(ist.Decoder, par) < 0)
            fail(FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                            KindName(par->codec_type)));
        // pkt_timebase tells the decoder the time base of the packets it receives, which is the
        // stream's time base.
        ist.Decoder->pkt_timebase = ist.Stream->time_base;
        ist.Decoder->thread_count = m_options.ThreadCount;
        // Any stream that is neither video nor audio takes the subtitle option set.
        const TOptionObject object = par->codec_type == AVMEDIA_TYPE_VIDEO   ? ooVideo
                                     : par->codec_type == AVMEDIA_TYPE_AUDIO ? ooAudio
                                                                             : ooSubtitle;
        // Only options flagged as decoding parameters are applied, and they are applied before
        // avcodec_open2 so that opening sees them.
        m_options.Library.CopyToCodec(ist.Decoder, object, AV_OPT_FLAG_DECODING_PARAM);
        if (avcodec_open2(ist.Decoder, codec, nullptr) < 0)
            fail(FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                            KindName(par->codec_type)));
    }
}

void TFFmpeg::OpenEncoders()
{
    for (TOutputStream* ost : m_outputStreams)
    {
        // Copied streams have no encoder to open. A stream with SharedEncoder set is skipped here,
        // and so is one without an encoder.
        if (ost->Copy || ost->SharedEncoder || !ost->Encoder)
            continue;
        AVCodecContext* enc = ost->Encoder;
        const AVCodecContext* decoder =
            IsFiller(*ost) ? nullptr : m_inputStreams[static_cast<size_t>(ost->SourceIndex)].Decoder;
        if (ost->Kind == AVMEDIA_TYPE_SUBTITLE && decoder && decoder->subtitle_header)
        {
            // One extra zeroed byte follows the copied header, so it stays NUL-terminated. If
            // allocation fails, the encoder opens without a header.
            enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(decoder->subtitle_header_size) + 1));
            if (enc->subtitle_header)
            {
                memcpy(enc->subtitle_header, decoder->subtitle_header, static_cast<size_t>(decoder->subtitle_header_size));
                enc->subtitle_header_size = decoder->subtitle_header_size;
            }
            // Subtitle encoding runs in AV_TIME_BASE units.
            enc->time_base = AV_TIME_BASE_Q;
        }
        if (avcodec_open2(enc, enc->codec, nullptr) < 0)
            throw FFmpegException(FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                                             "parameters such as bit_rate, rate, width or height. Please check error log "
                                             "message to find out more detail information.",
                                             ost->FileIndex, ost->Index, KindName(ost->Kind)));
        // The stream's parameters are taken from the opened encoder, so they include what opening
        // filled in, such as extradata.
        if (avcodec_parameters_from_context(ost->Stream->codecpar, enc) < 0)
            throw FFmpegException("av_mallocz fail");
        // The stream starts in the encoder's time base.
        ost->Stream->time_base = enc->time_base;
        if (ost->Kind == AVMEDIA_TYPE_VIDEO)
            ost->Stream->avg_frame_rate = enc->framerate;
        // m_extraBytes sums the extradata of every encoder opened here.
        m_extraBytes += enc->extradata_size;
    }
    // Bitstream filters, after the encoders so they see the final parameters.
    for (TOutputStream* ost : m_outputStreams)
    {
        for (const std::string& name : ost->BitstreamFilterNames)
        {
            const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
            AVBSFContext* context = nullptr;
            if (!filter || av_bsf_alloc(filter, &context) < 0)
                throw FFmpegException(FormatText("Unknown bitstream filter %s", name.c_str()));
            ost->BitstreamFilters.push_back(context);
            // The filters form a chain. The first filter reads the stream's parameters, and each
            // later one reads the output parameters of the filter before it.
            const AVCodecParameters* in = ost->BitstreamFilters.size() == 1 ? ost->Stream->codecpar
                                                                            : ost->BitstreamFilters[ost->BitstreamFilters.size() - 2]->par_out;
            avcodec_parameters_copy(context->par_in, in);
            // Every filter in the chain is given the stream's time base as its input time base.
            context->time_base_in = ost->Stream->time_base;
            if (av_bsf_init(context) < 0)
                throw FFmpegException(FormatText("Unknown bitstream filter %s", name.c_str()));
        }
        // The stream takes the last filter's output parameters. In a join, only the first entry
        // writes them, because the stream is shared.
        if (!ost->BitstreamFilters.empty() && (ost->FileIndex == 0 || !m_joined))
            avcodec_parameters_copy(ost->Stream->codecpar, ost->BitstreamFilters.back()->par_out);
    }
}

void TFFmpeg::CopyMetadataAndChapters()
{
    const TTaskOptions& o = m_options;
    // Resolves a metadata spec to the dictionary it names: 's' is a stream, 'c' a chapter, 'p' a
    // program, and any other type is the file's global metadata. On a bad index it returns nullptr
    // and sets error to the kind of item that was out of range.
    auto dictOf = [this](bool output, const TMetaDataSpec& desc, const char*& error) -> AVDictionary** {
        const int files = output ? OutputCount() : InputCount();
        if (desc.FileIndex < 0 || desc.FileIndex >= files)
        {
            error = output ? "output file" : "input file";
            return nullptr;
        }
        AVFormatContext* context = output ? m_outputs[static_cast<size_t>(desc.FileIndex)]->Context
                                          : m_inputs[static_cast<size_t>(desc.FileIndex)]->Context;
        switch (desc.Type)
        {
        case 's':
            if (desc.Index < 0 || desc.Index >= static_cast<int>(context->nb_streams))
                return error = "stream", nullptr;
            return &context->streams[desc.Index]->metadata;
        case 'c':
            // Chapter specs for an output only see chapters already in its context. Chapters are
            // copied further down, after these maps are applied.
            if (desc.Index < 0 || desc.Index >= static_cast<int>(context->nb_chapters))
                return error = "chapter", nullptr;
            return &context->chapters[desc.Index]->metadata;
        case 'p':
            if (desc.Index < 0 || desc.Index >= static_cast<int>(context->nb_programs))
                return error = "program", nullptr;
            return &context->programs[desc.Index]->metadata;
        default:
            return &context->metadata;
        }
    };
    for (const TMetaDataMap& map : o.MetaDataMaps)
    {
        const char* error = nullptr;
        AVDictionary** to = dictOf(true, map.Output, error);
        // The first letter of error tells which index was wrong. For example, "output file" starts
        // with 'o' and reports the file index, while "stream" reports the item index.
        if (!to)
            throw FFmpegException(FormatText("Invalid %s index %d while processing metadata maps", error,
                                             error[0] == 'o' ? map.Output.FileIndex : map.Output.Index));
        AVDictionary** from = dictOf(false, map.Input, error);
        if (!from)
            throw FFmpegException(FormatText("Invalid %s index %d while processing metadata maps", error,
                                             error[0] == 'i' ? map.Input.FileIndex : map.Input.Index));
        // AV_DICT_DONT_OVERWRITE means earlier maps and existing values take precedence over later
        // maps.
        av_dict_copy(to, *from, AV_DICT_DONT_OVERWRITE);
    }
    // Global metadata comes only from the first input. It is copied to each output with its own
    // context and never overwrites existing keys.
    if (o.MetadataGlobalAutoCopy && !m_inputs.empty())
        for (auto& output : m_outputs)
            if (!output->SharedContext)
                av_dict_copy(&output->Context->metadata, m_inputs.front()->Context->metadata, AV_DICT_DONT_OVERWRITE);

    for (const TChapterMap& map : o.ChapterMaps)
    {
        // Both file indices are range-checked before chapters are copied, so an invalid map throws
        // before it changes anything.
        if (map.InputFile < 0 || map.InputFile >= InputCount())
            throw FFmpegException(FormatText("Invalid input file index %d in chapter mapping.", map.InputFile));
        if (map.OutputFile < 0 || map.OutputFile >= OutputCount())
            throw FFmpegException(FormatText("Invalid output file index %d in chapter mapping.", map.OutputFile));
        CopyChapters(m_inputs[static_cast<size_t>(map.InputFile)]->Context,
                     m_outputs[static_cast<size_t>(map.OutputFile)]->Context);
    }
    // Chapters are copied automatically only when there are no chapter maps and the task is not a
    // join. The first input that has chapters supplies them to every output, and the loop then
    // stops.
    if (o.ChapterMaps.empty() && o.MetadataChaptersAutoCopy && !m_joined)
        for (const auto& input : m_inputs)
            if (input->Context->nb_chapters)
            {
                for (auto& output : m_outputs)
                    CopyChapters(input->Context, output->Context);
                break;
            }
}

void TFFmpeg::WriteHeaders()
{
    for (size_t f = 0; f < m_outputs.size(); ++f)
    {
        TOutputFile& output = *m_outputs[f];
        // An output that shares a context gets its header written through the entry that owns the
        // context, so each header is written once.
        if (output.SharedContext)
            continue;
        // avformat_write_header takes the options it recognises out of MuxOptions and leaves the
        // rest there.
        if (avformat_write_header(output.Context, &output.MuxOptions) < 0)
        {
            const std::string text =
                FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", static_cast<int>(f));
            LogStreamMapping();
            Logger().Log(this, llError, text);
            throw FFmpegException(text);
        }
        // HeaderWritten is set only after a header has been written successfully.
        output.HeaderWritten = true;
    }
}

void TFFmpeg::LogStreamMapping()
{
    // Any verbosity below 0 suppresses both the format dumps and the mapping.
    if (m_options.Verbosity < 0)
        return;
    for (size_t f = 0; f < m_outputs.size(); ++f)
        if (!m_outputs[f]->SharedContext)
            av_dump_format(m_outputs[f]->Context, static_cast<int>(f), m_outputs[f]->FileName.c_str(), 1);
    Logger().Log(this, llVerbose, "Stream mapping:");
    for (const TOutputStream* ost : m_outputStreams)
    {
        if (ost->SourceIndex < 0)
            continue;
        const TInputStream& ist = m_inputStreams[static_cast<size_t>(ost->SourceIndex)];
        // In a join every entry writes into one file, so the output file index is shown as 0.
        Logger().LogFmt(this, llVerbose, "  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                        m_joined ? 0 : ost->FileIndex, ost->Index, KindName(ost->Kind));
        // A sync reference is shown only when it differs from the stream's own source.
        if (ost->SyncIndex >= 0 && ost->SyncIndex != ost->SourceIndex)
        {
            const TInputStream& sync = m_inputStreams[static_cast<size_t>(ost->SyncIndex)];
            Logger().LogFmt(this, llVerbose, " [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                            KindName(sync.Stream->codecpar->codec_type));
        }
    }
}
