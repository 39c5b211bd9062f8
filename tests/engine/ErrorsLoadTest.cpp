// Error texts, the library check and the per-thread interrupt registry.
#include "EngineTestSupport.h"
#include "FFDecode.h"
#include "FFErrors.h"
#include "FFmpegException.h"
#include "MediaFixtures.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

TEST(ErrorTexts, TableAndFallback)
{
    // The source name is put in front with ": ". Codes without a text of their own fall back to
    // "Error number N occurred", as 0, -41, -58 and -132 show.
    EXPECT_EQ(FormatErrorText("in.avi", -2), "in.avi: No such file or directory");
    EXPECT_EQ(FormatErrorText("out%.avi", -33), "out%.avi: Number syntax expected in filename");
    EXPECT_EQ(FormatErrorText("x", -41), "x: Error number -41 occurred");
    EXPECT_EQ(FormatErrorText("x", -58), "x: Error number -58 occurred");
    EXPECT_EQ(FormatErrorText("x", -132), "x: Error number -132 occurred");
    EXPECT_EQ(FormatErrorText("x", 0), "x: Error number 0 occurred");
    // These large negative codes are looked up in the same table as the small system codes.
    EXPECT_EQ(ErrorText(-1128613112), "Decoder not found");
    EXPECT_EQ(ErrorText(-1481985528), "Muxer not found");
    EXPECT_EQ(ErrorText(-1163346256), "Not yet implemented in FFmpeg");
    EXPECT_EQ(ErrorText(-22), "Invalid argument / Invalid data found when processing input");
    EXPECT_EQ(ErrorText(-131), "State not recoverable");
    EXPECT_EQ(ErrorText(-10035), "WSAEWOULDBLOCK");
    EXPECT_EQ(ErrorText(-11004), "WSANO_DATA");
    EXPECT_EQ(FormatErrorText("av_interleaved_write_frame()", -28),
              "av_interleaved_write_frame(): No space left on device");

    // Every Linux code of the range has its own text, apart from the two unused numbers.
    for (int32_t code = -1; code >= -131; --code)
    {
        // These are the two codes that the earlier checks show falling back.
        if (code == -41 || code == -58)
            continue;
        // rfind with position 0 is a prefix test, so npos means the text does not begin with the
        // fallback wording.
        EXPECT_EQ(ErrorText(code).rfind("Error number", 0), std::string::npos) << code;
    }

    // Codes of the current FFmpeg that a user would otherwise see as bare numbers.
    EXPECT_EQ(ErrorText(AVERROR_EOF), "End of file");
    EXPECT_EQ(ErrorText(AVERROR_INVALIDDATA), "Invalid data found when processing input");
    EXPECT_EQ(ErrorText(AVERROR_EXIT), "Immediate exit requested");
    EXPECT_EQ(ErrorText(AVERROR_HTTP_NOT_FOUND), "Server returned 404 Not Found");
}

TEST(ErrorTexts, RealFailuresOfTheLibraries)
{
    AVFormatContext* context = nullptr;
    const std::string missing = MediaFixtures::FixtureFolder() + "missing.avi";
    const int code = avformat_open_input(&context, missing.c_str(), nullptr, nullptr);
    EXPECT_EQ(FormatErrorText(missing, code), missing + ": No such file or directory");

    const std::string text = MediaFixtures::TextFile("notes.avi", "just some words, not a movie\n");
    EXPECT_EQ(FormatErrorText(text, avformat_open_input(&context, text.c_str(), nullptr, nullptr)),
              text + ": Invalid data found when processing input");
    // avformat_open_input sets the pointer back to null when it fails, so this second call also
    // started from null.
    EXPECT_EQ(context, nullptr);
}

TEST(Loader, VersionCheck)
{
    const std::string lib = "/opt/vantorix/lib/libavcodec.so.59";
    // The major version must match and the minor must be at least the one given. 59.40.0 passes,
    // 59.20.100 fails, and 60.3.100 fails against major 59 even though it is higher. An empty
    // string means the library passes.
    EXPECT_EQ(LibraryLoadError(lib, AV_VERSION_INT(59, 37, 100), 59, 37), "");
    EXPECT_EQ(LibraryLoadError(lib, AV_VERSION_INT(59, 40, 0), 59, 37), "");
    EXPECT_EQ(LibraryLoadError(lib, AV_VERSION_INT(59, 20, 100), 59, 37),
              "Load library /opt/vantorix/lib/libavcodec.so.59 error: version 59.20.100 found, 59.37 or a later 59.x "
              "needed");
    EXPECT_EQ(LibraryLoadError(lib, AV_VERSION_INT(60, 3, 100), 59, 0),
              "Load library /opt/vantorix/lib/libavcodec.so.59 error: version 60.3.100 found, 59.0 or a later 59.x "
              "needed");
}

TEST(Loader, LoadUnloadAndTheProbesCheck)
{
    // Loading succeeds for a folder that does not exist, records the folder exactly as given, and
    // leaves no error text.
    ASSERT_TRUE(LoadLibraries("/nonexistent/lib")) << LastLoadError();
    EXPECT_TRUE(LibrariesLoaded());
    EXPECT_EQ(LibraryPath(), "/nonexistent/lib");
    EXPECT_EQ(LastLoadError(), "");

    // With the libraries unloaded, LoadFile throws instead of returning false.
    UnloadLibraries();
    EXPECT_FALSE(LibrariesLoaded());
    TFFDecoder decoder;
    try
    {
        decoder.LoadFile(MediaFixtures::AviMpeg4Mp2());
        ADD_FAILURE() << "probing without libraries was allowed";
    }
    catch (const FFmpegException& error)
    {
        EXPECT_STREQ(error.what(), "LibAVCodec not loaded.");
    }
    AVFormatContext* context = nullptr;
    // Calls made straight into libavformat still work here; only the engine's own entry points
    // refuse, as AttachContext does next.
    ASSERT_EQ(avformat_open_input(&context, MediaFixtures::AviMpeg4Mp2().c_str(), nullptr, nullptr), 0);
    EXPECT_THROW(decoder.AttachContext(context), FFmpegException);
    avformat_close_input(&context);
    // Reloading lets the same decoder object succeed, and leaves the libraries loaded for later
    // tests.
    ASSERT_TRUE(LoadLibraries("lib"));
    EXPECT_TRUE(decoder.LoadFile(MediaFixtures::AviMpeg4Mp2())) << decoder.LastError();
}

namespace
{
// Counts the calls so the test can confirm that FFmpeg actually consulted the callback.
std::atomic<int> g_abortRequests{0};

// A nonzero return tells FFmpeg to abandon the blocking operation.
int AlwaysAbort(void*)
{
    ++g_abortRequests;
    return 1;
}

// Returns the int it was registered with, so the answer shows which entry was asked.
int ValueOf(void* value)
{
    return *static_cast<int*>(value);
}
} // namespace

TEST(InterruptRegistry, ChecksBelongToTheirThread)
{
    EXPECT_EQ(CheckThreadInterrupt(), 0);
    int seven = 7;
    int nine = 9;
    {
        TInterruptScope first(&ValueOf, &seven);
        // Removing the callback once below leaves 9 as the answer. This shows that the repeated
        // add did not create a second entry for 7.
        AddInterruptCallback(&ValueOf, &seven); // the same entry again: no second entry
        TInterruptScope second(&ValueOf, &nine);
        EXPECT_EQ(CheckThreadInterrupt(), 7); // the thread's first entry answers
        int otherThread = -1;
        // A new thread has its own registry and sees none of this thread's entries.
        std::thread([&] { otherThread = CheckThreadInterrupt(); }).join();
        EXPECT_EQ(otherThread, 0);
        RemoveInterruptCallback(&ValueOf, &seven);
        EXPECT_EQ(CheckThreadInterrupt(), 9);
    }
    // Both scopes have ended by this point, and their destructors removed the entries.
    EXPECT_EQ(CheckThreadInterrupt(), 0);
}

TEST(InterruptRegistry, AbortsABlockingOpenOnlyOnTheRegisteredThread)
{
    const std::string path = MediaFixtures::AviMpeg4Mp2();
    auto openWithEngineCallback = [&path] {
        AVFormatContext* context = avformat_alloc_context();
        // EngineInterruptCB's callback consults the registry of the thread that runs the open.
        context->interrupt_callback = EngineInterruptCB();
        const int result = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
        if (result >= 0)
            avformat_close_input(&context);
        return result;
    };
    {
        TInterruptScope abort(&AlwaysAbort, nullptr);
        const int result = openWithEngineCallback();
        EXPECT_EQ(result, AVERROR_EXIT);
        EXPECT_EQ(FormatErrorText(path, result), path + ": Immediate exit requested");
        EXPECT_GT(g_abortRequests.load(), 0);

        int otherResult = -1;
        std::thread([&] { otherResult = openWithEngineCallback(); }).join();
        // The worker thread has nothing registered, so its open succeeds.
        EXPECT_EQ(otherResult, 0);
    }
    // The abort entry left with its scope, so the same open now succeeds on this thread.
    EXPECT_EQ(openWithEngineCallback(), 0);
}
