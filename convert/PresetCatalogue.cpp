/*
 * Keeps the output catalogue as constant data: a caption array per format, and the table kFormats,
 * which lists the 24 formats class by class (9 video, then 7 device, then 8 audio). Each table
 * entry ties a format to its captions, default preset, settings key, extension, edition switch,
 * preset slot and widget object names. A compile-time check proves that order, so ClassFormats can
 * cut each class out of the table with fixed offsets. FindFormat, FormatCount, PresetCount and
 * PresetCaption all go through ClassFormats, so a bad class or index ends as null, 0 or an empty
 * string instead of a read past the table. CurrentFormatOfClass reads the matching format field of
 * TGlobalVars.
 */
#include "PresetCatalogue.h"

#include <array>

namespace
{

// Captions are shown exactly as the program always showed them, odd spellings and blanks included.
constexpr const char* kWAVCaptions[] = {
    "For Mobiles - PCM: 11025 Hz, Mono, 16 bits",
    "AM Radio Quality - PCM: 22050 Hz, Mono, 16 bits",
    "FM Radio Quality - PCM: 22050 Hz, Sterro, 24 bits",
    "HiFi Quality - PCM: 48000Hz, Stereo, 32 bits",
    "Uncompressed (CD Audio Quality)",
};
constexpr const char* kMP3Captions[] = {
    "For Mobile - MP3: 44100 Hz, Stereo, 112 kbps",
    "For Media Player - MP3: 48000 Hz, Stereo, 128 kbps",
    "Normal Quality - MP3: 48000 Hz, Stereo, 256 kbps",
    "Best Quality - MP3: 48000 Hz, Stereo, 320 kbps",
};
constexpr const char* kWMACaptions[] = {
    "For Media Player Best Quality",
    "For Media Player Economy Quality",
    "For Pocket PCs/PDAs Normal Quality",
    "For PC Normal Quality",
    "WMA Losslesss Audio",
};
constexpr const char* kOGGCaptions[] = {
    "Telephone Quality - Ogg Vorbis: Quality - 4.97; 11025 Hz, Mono",
    "AM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Mono",
    "FM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Stereo",
    "CD Quality - Ogg Vorbis: Quality - 4.97; 44100 Hz, Stereo",
    "HiFi Quality - Ogg Vorbis: Quality - 8.05; 48000 Hz, Stereo",
};
constexpr const char* kAACCaptions[] = {
    "For Mobiles - MPEG2/4 LC: 16000 Hz, Mono, 96 kbps",
    "AM Quality - MPEG2/4 LC: 22500 Hz, Mono, 112 kbps",
    "FM Quality - MPEG2/4 LC: 22500 Hz, Stereo, 224 kbps",
    "CD Quality - MPEG2/4 LC: 44100 Hz, Stereo, 256 kbps",
    "HiFi Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps",
};
// Only two captions, so the entry below that points here can only default to index 0 or 1; it uses
// 0.
constexpr const char* kM4ACaptions[] = {
    "Normal Quality - MPEG2/4 LC: 44100 Hz, Stereo, 96 kbps",
    "Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps",
};
constexpr const char* kMP2Captions[] = {
    "For Mobiles - MPEG layer-2: 22050 Hz, Mono, 96 kbps",
    "AM Quality - MPEG layer-2: 22050 Hz, Mono, 112 kbps",
    "FM Quality - MPEG layer-2: 22050 Hz, Stereo, 128 kbps",
};
// Nine captions, indices 0 to 8. Index 5, the one marked default, is also the DefaultPreset that
// the entry below gives this list.
constexpr const char* kFLACCaptions[] = {
    "Compression Level 0", "Compression Level 1", "Compression Level 2",
    "Compression Level 3", "Compression Level 4", "Compression Level 5 (Default)",
    "Compression Level 6", "Compression Level 7", "Compression Level 8",
};
// Twenty-nine captions, the longest list, indices 0 to 28; its entry below opens on index 3. A
// stored preset index is a position in this array, so inserting, removing or reordering lines
// changes what every stored index means.
constexpr const char* kAVICaptions[] = {
    "HD Video 720p: MPEG4 (DivX, XviD), 4500 kbps; Audio: MP3, 192 kbps",
    "HD Video 1080p: H.264/AVC, 4200 kbps; Audio: MP3, 256 kbps",
    "Video: MPEG4 (DivX, XviD), 2500 kbps, Original; Audio: MP3, 256 kbps",
    "Video: MPEG4 (DivX, XviD), 1500 kbps, Original; Audio: MP3, 192 kbps",
    "Video: MPEG4 (DivX, XviD), 768 kbps, Original; Audio: MP3, 96 kbps",
    "Video: MPEG4 (DivX, XviD), 2500 kbps, 720x540; Audio: MP3, 256 kbps",
    "Video: MPEG4 (DivX, XviD), 1500 kbps, 512x384; Audio: MP3, 192 kbps",
    "Video: MPEG4 (DivX, XviD), 768 kbps, 320x240; Audio: MP3, 96 kbps",
    "Video: H.264/AVC, 1200 kbps; Audio: MP3, 192 kbps",
    "Video: H.264/AVC, 768 kbps; Audio: MP3, 96 kbps",
    "BlackBerry 81xx - (MPEG4, 560 kbps, 320x240)",
    "BlackBerry 8xxx - (MPEG4, 420 kbps, 240x180)",
    "Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 1800 kbps, Original)",
    "Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 900 kbps, 480x272)",
    "Creative Zen Vision W - (MPEG4, 1800 kbps, 720x480)",
    "Creative Zen Vision - (MPEG4, 1200 kbps, 640x480)",
    "Creative Zen Vision M - (MPEG4, 720 kbps, 320x240)",
    "Epson P3000/P4500/P5000 - (MPEG4, 2 mbps, 720x480, 30 fps)",
    "iRiver U20(Clix) - (MPEG4, 320 kbps, 320x240, 15 fps)",
    "iRiver U10 Clix - (MPEG4, 560 kbps, 320x240, 15 fps)",
    "iAudio X5 - Optimized for hardware - (MPEG4, 600 kbps, 160x120, 15 fps)",
    "Nindendo Wii Clip",
    "SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MP3, 128kbps)",
    "SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MP3, 96kbps)",
    "Video for Google Video",
    "Video for YouTube",
    "Video for Myspace",
    "Video: DivX; Audio: MP3, 192 kbps",
    "Video: Uncompressed, Original; Audio: PCM",
};
constexpr const char* kMP4Captions[] = {
    "Apple iPod - (H.264, 320x240)",
    "Apple iPod - (H.264, 640x480)",
    "Apple iPod - (MPEG4, 320x240)",
    "Apple iPhone/iTouch - (H.264,640x420)",
    "Microsoft XBox360 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)",
    "Sony PS3 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)",
    "Sony PS3 - Normal HD Quality 480p, Surround - (H.264, 29.97 fps, 848x480)",
    "Sony PSP - Normal - (H.264, 29.97 fps, 368x208)",
    "Sony PSP - High Resolution - (H264, 29.97 fps, 480x272)",
    "Epson P2000/P4000 - High Quality - (MPEG4, 640x480)",
    "Epson P2000/P4000 - Economy Quality - (MPEG4, 320x240)",
    "Epson P3000/P4500/P5000 - Best Quality - (MPEG4, 720x480)",
    "Mobile - Standard Quality - (MPEG4, 176x144, 15 fps)",
    "Mobile - Economy Quality - (MPEG4, 128x96, 12 fps)",
    "PC - High Quality - (MPEG4, 2500 kbps, Original Size, 25 fps)",
    "PC - Standard Quality - (MPEG4, 1200 kbps, Original Size, 25 fps)",
    "PC - Economy Quality - (MPEG4, 700 kbps, Original Size, 25 fps)",
    "SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MPEG2/4 Audio, 128kbps)",
    "SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MPEG2/4 Audio, 96kbps)",
};
constexpr const char* kFLVCaptions[] = {
    "FLV - Best Quality - (H.264, 1200 kbps, Original; MP3, 160 kbps)",
    "FLV - Normal Quality - (H.264, 920 kbps, Original size, 20 fps; MP3, 112 kbps)",
    "FLV - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)",
    "FLV - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)",
    "FLV - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)",
};
constexpr const char* kSWFCaptions[] = {
    "SWF - Best Quality - (H.263, Original; MP3, 160 kbps)",
    "SWF - Normal Quality - (H.263, 920 kbps, Original size, 20 fps; MP3, 112 kbps)",
    "SWF - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)",
    "SWF - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)",
    "SWF - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)",
};
constexpr const char* kMPEGCaptions[] = {
    "HD Video 1080p - (MPEG2, 15000 kbps, 1920x1080, 29.97 fps)",
    "HD Video 720p - (MPEG2, 9000 kbps, 1280x720, 29.97 fps)",
    "DVD NTSC compatible - (MPEG2, 4000 kbps, 720x480, 29.97 fps)",
    "DVD PAL compatible - (MPEG2, 4000 kbps, 720x576, 25 fps)",
    "Video: MPEG1, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps",
    "Video: MPEG2, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps",
    "Creative ZEN Vision W - Best Quality - (MPEG1, 1150 kbps, 720x480, 29.97 fps)",
    "Creative ZEN Vision - Standard Quality - (MPEG1, 860 kbps, 480x360, 29.97 fps)",
    "Creative ZEN Vision M - Normal Quality - (MPEG1, 780 kbps, 320x240, 29.97 fps)",
    "Epson P3000/P4500/P5000 - (MPEG2, 2000 kbps, 720x480, 30 fps)",
    "SVCD NTSC compatible - (MPEG2, 2376 kbps, 480x480, 29.97 fps)",
    "SVCD PAL compatible - (MPEG2, 2376 kbps, 480x576, 25 fps)",
    "VCD NTSC compatible - (MPEG1, 1150 kbps, 352x240, 29.97 fps)",
    "VCD PAL compatible - (MPEG1, 1150 kbps, 352x288, 25 fps)",
};
constexpr const char* kRMCaptions[] = {
    "RM - Best Quality - (1024 kbps, Original)",   "RM - Normal Quality - (750 kbps, Original)",
    "RM - Optimal Quality - (512 kbps, Original)", "RM - Low Quality  - (256 kbps, Original)",
    "RM - Least Quality  - (128 kbps, Original)",
};
// Eighteen captions, indices 0 to 17. The entry below defaults to 16, the highest default in the
// table, which is still inside this range.
constexpr const char* kWMVCaptions[] = {
    "HD Video 1080p: WMV 9, 9000 kbps; Audio: WMA Pro, 384kbps",
    "HD Video 720p: WMV 9, 7000 kbps; Audio: WMA Pro, 384kbps",
    "Microsoft Zune - Best Quality - (1112 kbps, 320x240, 25 fps)",
    "Microsoft Zune - Normal Quality - (568 kbps, 320x240, 25 fps)",
    "Video for Pocket PCs/PDAs",
    "Archos AV500/700; 4-series (704,604,504,404) - Highest Available Quality",
    "Archos AV500/700; 4-series (704,604,504,404) - Good Quality",
    "Archos AV500/700; 4-series (704,604,504,404) - Low Quality",
    "Creative ZEN Vision W - Highest Available Quality",
    "Creative ZEN Vision - Good Quality",
    "Creative ZEN Vision M - Normal Quality",
    "Epson Multimedia Storage Viewer P3000/P5000",
    "SanDisk Sansa View",
    "Palm Treo series",
    "HP iPaq series",
    "Windows Media Video 9 High Quality",
    "Windows Media Video 9 Standard Quality",
    "Windows Media Video 9 Low Quality",
};
constexpr const char* kMOVCaptions[] = {
    "Apple TV - Best Quality - (H.264, Original; MP2/4 (AAC), 320 kbps)",
    "Quick Time - HD Quality 480p - (H.264, 848x480; MP2/4 (AAC), 320 kbps)",
    "Quick Time - DVD Quality - (H.264, 720x576; MP2/4 (AAC), 320 kbps)",
    "Quick Time - Photo Quality - (Photo Jpeg, Original; MP3, 256 kbps)",
    "Quick Time - Optimal Quality - (H.263, 352x288; MP3, 128 kbps)",
    "Quick Time - Highest Available Quality - (MPEG4, Original; MP3, 192 kbps)",
    "Quick Time - Standard Quality - (H.263, 176x144; MP3, 128 kbps)",
    "Quick Time - Balanced Quality - (MPEG4, Original; MP3, 96 kbps)",
    "Quick Time - Economy Quality - (Sorenson Video; MP3, 96 kbps)",
    "Quick Time - Economy Quality - (Sorenson Video; IMA ADPCM)",
};
constexpr const char* k3GPCaptions[] = {
    "3GPP - Extended Mobile Support - (H.263, 240 kbps, 176x144, 12 fps; AMR)",
    "3GPP - Mobile Highest Available Quality - (MPEG4, 104 kbps, 176x144, 15 fps; AAC)",
    "3GPP - Mobile Standard Quality - (MPEG4, 64 kbps, 176x144, 12 fps; AMR)",
    "3GPP - Mobile Balanced Quality - (H.263, 140 kbps, 128x96, 10 fps; AMR)",
    "3GPP - Mobile Smallest Size with Audio - (MPEG4, 44 kbps, 128x96, 10 fps; AMR)",
};
constexpr const char* kiPodCaptions[] = {
    "iPod Highest Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
    "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ",
    "iPod Touch Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
    "iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ",
    "iPod Classic High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)",
    "iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)",
    "iPod Classic Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
    "iPod Nano High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)",
    "iPod Nano Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)",
    "iPod Nano Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
};
constexpr const char* kiPhoneCaptions[] = {
    "iPhone High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
    "iPhone Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
    "iPhone Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
};
constexpr const char* kAppleTVCaptions[] = {
    "AppleTV High Quality (H264, 24 fps, 1280x720, 5000 kbps; AAC - 160 kbps)",
    "AppleTV Standard Quality (H264, 24 fps, 720x540, 2000 kbps; AAC - 128 kbps)",
    "AppleTV Economy Quality (H264, 24 fps, 480x360, 1000 kbps; AAC - 128 kbps)",
};
constexpr const char* kPSPCaptions[] = {
    "PSP Highest Quality (H264, 30 fps, 480x272, 1500 kbps; AAC - 160 kbps)",
    "PSP Optimal Quality (H264, 24 fps, 368x208, 1000 kbps; AAC - 128 kbps)",
    "PSP Economy Quality (H264, 15 fps, 368x208, 500 kbps; AAC - 128 kbps)",
};
constexpr const char* kBlackBerryCaptions[] = {
    "BlackBerry High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
    "BlackBerry Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
    "BlackBerry Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
};
constexpr const char* kMobilePhoneCaptions[] = {
    "Mobile MP4 High Quality (MPEG4, 15 fps, 320x240, 600 kbps; AAC - 192 kbps)",
    "Mobile MP4 Standard Quality (MPEG4, 15 fps, 176x144, 256 kbps; AAC - 128 kbps)",
    "Mobile MP4 Balanced Quality (MPEG4, 12 fps, 176x144, 146 kbps; AAC - 96 kbps)",
    "Mobile MP4 Economy Quality (MPEG4, 10 fps, 128x96, 119 kbps; AAC - 64 kbps)",
};
constexpr const char* kiPadCaptions[] = {
    "iPad High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
    "iPad Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
    "iPad Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
};

// An entry's position here is its class's offset plus its Index: the first video entry sits at 0,
// the first device entry at 9 + 0 = 9, and the first audio entry at 9 + 7 = 16. That position is
// not the slot. Each entry names its TPresetSlot explicitly, and Slot, not position, links a
// format to its stored preset index and to its recipe; kRecipes in PresetRecipes.cpp lists audio
// first. Every DefaultPreset lies inside its caption list, e.g. 16 of 18 and 5 of 9.
constexpr std::array<TFormatInfo, PresetSlotCount> kFormats = {{
    {fcVideo, 0, "AVI", kAVICaptions, 3, "OutputAVIPreset", ".avi", "AVI", psAVI, "ButtonFormatAVI",
     "ImageComboBoxAVIPresets"},
    {fcVideo, 1, "MP4", kMP4Captions, 3, "OutputMP4Preset", ".mp4", "MP4", psMP4, "ButtonFormatMP4",
     "ImageComboBoxMP4Presets"},
    {fcVideo, 2, "FLV", kFLVCaptions, 1, "OutputFLVPreset", ".flv", "FLV", psFLV, "ButtonFormatFLV",
     "ImageComboBoxFLVPresets"},
    {fcVideo, 3, "SWF", kSWFCaptions, 1, "OutputSWFPreset", ".swf", "SWF", psSWF, "ButtonFormatSWF",
     "ImageComboBoxSWFPresets"},
    {fcVideo, 4, "MPEG", kMPEGCaptions, 5, "OutputMPEGPreset", ".mpg", "MPEG", psMPEG, "ButtonFormatMPEG",
     "ImageComboBoxMPEGPresets"},
    {fcVideo, 5, "RM", kRMCaptions, 1, "OutputRMPreset", ".rm", "RM", psRM, "ButtonFormatRM",
     "ImageComboBoxRMPresets"},
    {fcVideo, 6, "WMV", kWMVCaptions, 16, "OutputWMVPreset", ".wmv", "WMV", psWMV, "ButtonFormatWMV",
     "ImageComboBoxWMVPresets"},
    {fcVideo, 7, "MOV", kMOVCaptions, 7, "OutputMOVPreset", ".mov", "MOV", psMOV, "ButtonFormatMOV",
     "ImageComboBoxMOVPresets"},
    {fcVideo, 8, "3GP", k3GPCaptions, 2, "Output3GPPreset", ".3gp", "3GP", ps3GP, "ButtonFormat3GP",
     "ImageComboBox3GPPresets"},
    {fcDevice, 0, "iPod", kiPodCaptions, 5, "OutputiPodPreset", ".mp4", "IPOD", psIPod, "ButtonFormatiPod",
     "ImageComboBoxiPodPresets"},
    {fcDevice, 1, "iPhone", kiPhoneCaptions, 1, "OutputiPhonePreset", ".mp4", "IPHONE", psIPhone,
     "ButtonFormatiPhone", "ImageComboBoxiPhonePresets"},
    {fcDevice, 2, "AppleTV", kAppleTVCaptions, 1, "OutputAppleTVPreset", ".mp4", "APPLETV", psAppleTV,
     "ButtonFormatAppleTV", "ImageComboBoxAppleTVPresets"},
    {fcDevice, 3, "PSP", kPSPCaptions, 1, "OutputPSPPreset", ".mp4", "PSP", psPSP, "ButtonFormatPSP",
     "ImageComboBoxPSPPresets"},
    {fcDevice, 4, "BlackBerry", kBlackBerryCaptions, 1, "OutputBlackBerryPreset", ".mp4", "BLACKBERRY",
     psBlackBerry, "ButtonFormatBlackBerry", "ImageComboBoxBlackBerryPresets"},
    {fcDevice, 5, "MobilePhone", kMobilePhoneCaptions, 1, "OutputMobilePhonePreset", ".mp4", "MOBILEPHONE",
     psMobilePhone, "ButtonFormatMobilePhone", "ImageComboBoxMobilePhonePresets"},
    {fcDevice, 6, "iPad", kiPadCaptions, 0, "OutputiPadPreset", ".mp4", "IPAD", psIPad, "ButtonFormatiPad",
     "ImageComboBoxiPadPresets"},
    {fcAudio, 0, "WAV", kWAVCaptions, 3, "OutputWAVPreset", ".wav", "WAV", psWAV, "ButtonFormatWAV",
     "ImageComboBoxWAVPresets"},
    {fcAudio, 1, "MP3", kMP3Captions, 2, "OutputMP3Preset", ".mp3", "MP3", psMP3, "ButtonFormatMP3",
     "ImageComboBoxMP3Presets"},
    {fcAudio, 2, "WMA", kWMACaptions, 1, "OutputWMAPreset", ".wma", "WMA", psWMA, "ButtonFormatWMA",
     "ImageComboBoxWMAPresets"},
    {fcAudio, 3, "OGG", kOGGCaptions, 3, "OutputOGGPreset", ".ogg", "OGG", psOGG, "ButtonFormatOGG",
     "ImageComboBoxOGGPresets"},
    {fcAudio, 4, "AAC", kAACCaptions, 3, "OutputAACPreset", ".aac", "AAC", psAAC, "ButtonFormatAAC",
     "ImageComboBoxAACPresets"},
    {fcAudio, 5, "M4A", kM4ACaptions, 0, "OutputM4APreset", ".m4a", "M4A", psM4A, "ButtonFormatM4A",
     "ImageComboBoxM4APresets"},
    {fcAudio, 6, "FLAC", kFLACCaptions, 5, "OutputFLACPreset", ".flac", "FLAC", psFLAC, "ButtonFormatFLAC",
     "ImageComboBoxFLACPresets"},
    {fcAudio, 7, "MP2", kMP2Captions, 0, "OutputMP2Preset", ".mp2", "MP2", psMP2, "ButtonFormatMP2",
     "ImageComboBoxMP2Presets"},
}};

// These are the entry counts of each class's run in kFormats; they must add up to the table size
// (9 + 7 + 8 = 24). CatalogueIsOrdered checks this at compile time.
constexpr int32_t kVideoFormatCount = 9;
constexpr int32_t kDeviceFormatCount = 7;
constexpr int32_t kAudioFormatCount = 8;

// Walks the table once with a running position and, for class c and index i, expects the entry at
// that position to have Class c and Index i; any mismatch fails. Because the entries are written
// with fcVideo, fcDevice and fcAudio, passing this check also pins those constants to 0, 1 and 2,
// so ClassFormats answers exactly the class values 0, 1 and 2.
constexpr bool CatalogueIsOrdered()
{
    const int32_t counts[FormatClassCount] = {kVideoFormatCount, kDeviceFormatCount, kAudioFormatCount};
    // Both loops advance position, so it is 9 when the device run starts and 16 when the audio run
    // starts.
    size_t position = 0;
    for (int32_t formatClass = 0; formatClass < FormatClassCount; ++formatClass)
        for (int32_t index = 0; index < counts[formatClass]; ++index, ++position)
            if (kFormats[position].Class != formatClass || kFormats[position].Index != index)
                return false;
    // If PresetSlotCount were larger than 24, the trailing default-filled entries would never be
    // visited by the loops. This comparison is what rejects them.
    return position == kFormats.size();
}
// Evaluated when compiling, so a misplaced or miscounted entry stops the build instead of giving
// ClassFormats wrong slices.
static_assert(CatalogueIsOrdered(), "formats must be listed class by class in index order");

} // namespace

std::span<const TFormatInfo> AllFormats()
{
    // The span only views the static table, with no copy made, and stays valid for the whole run.
    return kFormats;
}

// Slices kFormats by the counts above. Video is entries 0 to 8, device starts at 9 and takes 7,
// and audio starts at 9 + 7 = 16 and takes 8. The slices are correct only because of the
// static_assert. Any other class value, such as 3 or 255, gives an empty span, which the lookups
// below turn into null or 0.
std::span<const TFormatInfo> ClassFormats(uint8_t formatClass)
{
    const std::span<const TFormatInfo> all = kFormats;
    switch (formatClass)
    {
    case fcVideo:
        return all.subspan(0, kVideoFormatCount);
    case fcDevice:
        return all.subspan(kVideoFormatCount, kDeviceFormatCount);
    case fcAudio:
        return all.subspan(kVideoFormatCount + kDeviceFormatCount, kAudioFormatCount);
    default:
        return {};
    }
}

// Bounds the index against the class's own slice, so FindFormat(fcDevice, 6) is the last device
// entry while FindFormat(fcDevice, 7) is null, even though table entry 16 exists. A negative index
// is rejected before the cast to size_t could wrap it into a huge value.
const TFormatInfo* FindFormat(uint8_t formatClass, int32_t formatIndex)
{
    const std::span<const TFormatInfo> formats = ClassFormats(formatClass);
    if (formatIndex < 0 || static_cast<size_t>(formatIndex) >= formats.size())
        return nullptr;
    return &formats[static_cast<size_t>(formatIndex)];
}

int32_t FormatCount(uint8_t formatClass)
{
    // Sizes come from the same slices: 9, 7 and 8 for the three classes, and 0 for any other
    // value.
    return static_cast<int32_t>(ClassFormats(formatClass).size());
}

int32_t PresetCount(uint8_t formatClass, int32_t formatIndex)
{
    const TFormatInfo* format = FindFormat(formatClass, formatIndex);
    // A format outside the catalogue counts as having 0 presets rather than failing, so
    // PresetCaption's range check then rejects every index for it.
    return format ? static_cast<int32_t>(format->Captions.size()) : 0;
}

std::string PresetCaption(uint8_t formatClass, int32_t formatIndex, int32_t presetIndex)
{
    // The range check runs first, so -1 (no preset), an index past the list, or an unknown format
    // all give an empty string. A count above 0 guarantees that FindFormat below is non-null.
    // Example: (fcAudio, 6, 5) passes 5 < 9 and returns the FLAC caption marked default.
    if (presetIndex < 0 || presetIndex >= PresetCount(formatClass, formatIndex))
        return {};
    // Returns a new std::string copied from the caption; callers never get a pointer into the
    // table.
    return FindFormat(formatClass, formatIndex)->Captions[static_cast<size_t>(presetIndex)];
}

// Returns the stored field as it is, without checking it against FormatCount. The 0 returned for
// an unknown class is also a valid format index, the first of each class, so a caller cannot tell
// the two cases apart.
uint8_t CurrentFormatOfClass(const TGlobalVars& vars, uint8_t formatClass)
{
    switch (formatClass)
    {
    case fcVideo:
        return vars.OutputVideoFormat;
    case fcDevice:
        return vars.OutputDeviceFormat;
    case fcAudio:
        return vars.OutputAudioFormat;
    default:
        return 0;
    }
}
