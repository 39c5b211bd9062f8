/*
 * Holds the fixed table of the eight high-quality encodings and maps between quality indices,
 * tags, itags, extensions and the texts the dialog and link page show. Out-of-range indices and
 * unknown tags fall back to the default stream's description or extension, or to index 0, rather
 * than failing, so settings values can be passed in unchecked. The attempt functions turn a
 * 1-based attempt number into a position of the preference order, with attempt 0 standing for the
 * default stream.
 */
#include "Quality.h"

namespace
{
// The dialog texts are shown as the catalogue has always had them, "480 x 36" included.
constexpr std::array<TQualityRow, QualityCount> Table = {{
    {6, "[HQ6]", ".flv", "FLV", "480 x 36", "Mono 44KHz MP3", "[HQ6] - (FLV, 480 x 360, Mono 44KHz MP3)", 134, 140},
    {18, "[HQ18]", ".mp4", "MP4(H.264)", "640 x 360", "Stereo 44KHz AAC",
     "[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)", 134, 140},
    {35, "[HQ35]", ".flv", "FLV", "854 x 480", "Stereo 44KHz AAC", "[HQ35] - (FLV, 854 x 480, Stereo 44KHz AAC)", 135, 140},
    {22, "[HQ22]", ".mp4", "MP4(H.264)", "1280x720", "Stereo 44KHz AAC",
     "[HQ22] - (MP4(H.264), 1280 x 720, Stereo 44KHz AAC)", 136, 140},
    {13, "[HQ13]", ".3gp", "3GP", "176x144", "Stereo 8KHz", "[HQ13] - (3GP, 176 x 144, Stereo 8KHz)", 160, 139},
    {17, "[HQ17]", ".3gp", "3GP", "176x144", "Stereo 44KHz AAC", "[HQ17] - (3GP, 176 x 144, Stereo 44KHz AAC)", 160, 139},
    {34, "[HQ34]", ".flv", "FLV", "640 x 360", "Stereo 44KHz AAC)", "[HQ34] - (FLV, 640 x 360, Stereo 44KHz AAC)", 134, 140},
    {37, "[HQ37]", ".mp4", "MP4(H.264)", "1920x1080", "Stereo 44KHz AAC)",
     "[HQ37] - (MP4(H.264), 1920 x 1080, Stereo 44KHz AAC)", 137, 140},
}};

bool IsQualityIndex(int index)
{
    return index >= 0 && index < QualityCount;
}

// Attempts count from 1: attempt 3 reads order[2], while 0 and anything past the order's size are
// not positions.
bool IsPosition(int attempt, std::span<const uint8_t> order)
{
    return attempt >= 1 && static_cast<size_t>(attempt) <= order.size();
}
} // namespace

const std::array<TQualityRow, QualityCount>& QualityTable()
{
    return Table;
}

std::string QualityTag(int qualityIndex)
{
    return IsQualityIndex(qualityIndex) ? Table[qualityIndex].Tag : DefaultQualityDescription;
}

std::string QualityDescription(const std::string& tag)
{
    for (const TQualityRow& row : Table)
        if (tag == row.Tag)
            return row.Description;
    return DefaultQualityDescription;
}

std::string QualityExtension(int qualityIndex)
{
    return IsQualityIndex(qualityIndex) ? Table[qualityIndex].Extension : DefaultStreamExtension;
}

int QualityIndexOfTag(const std::string& tag)
{
    for (int i = 0; i < QualityCount; ++i)
        if (tag == Table[i].Tag)
            return i;
    // An unknown tag yields row 0, not an error value, so the result can always index the table;
    // it cannot be told apart from the first row's tag.
    return 0;
}

int QualityIndexOfItag(int itag)
{
    for (int i = 0; i < QualityCount; ++i)
        if (itag == Table[i].Itag)
            return i;
    // Unlike QualityIndexOfTag, -1 lets the caller tell an itag outside the table, such as the
    // default stream's 5.
    return -1;
}

std::string AttemptLabel(int attempt, std::span<const uint8_t> order)
{
    if (attempt == 0)
        return DefaultQualityDescription;
    // An attempt past the order gives empty text rather than the default description; with eight
    // positions, attempt 9 gives "".
    return IsPosition(attempt, order) ? QualityTag(order[attempt - 1]) : std::string();
}

std::string AttemptExtension(int attempt, std::span<const uint8_t> order)
{
    // Attempt 0 and attempts past the order both fall back to the default extension.
    return IsPosition(attempt, order) ? QualityExtension(order[attempt - 1]) : DefaultStreamExtension;
}

std::string QualitySummary(bool preferQuality, std::span<const uint8_t> order)
{
    if (!preferQuality)
        return DefaultQualityDescription;
    std::string text = "Prefer: ";
    // Order {1, 2} gives "Prefer: [HQ18] > [HQ35]"; an empty order leaves just "Prefer: ", and an
    // entry outside the table shows the default description.
    for (size_t i = 0; i < order.size(); ++i)
        text += (i ? " > " : "") + QualityTag(order[i]);
    return text;
}

bool ValidQualityOrder(std::span<const uint8_t> order)
{
    // An empty order passes.
    for (const uint8_t index : order)
        if (!IsQualityIndex(index))
            return false;
    return true;
}
