// The I/O time-out over a real HTTP server on loopback that stops answering: an open that stalls
// fails, a run whose input stalls ends with an error, and a stop request ends a stalled run
// without one. None of them may hang (the test's own time-out would catch it).
#include "FFEncode.h"
#include "LoopbackServer.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace
{
using IOTimeoutTest = EngineTest;

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers with the full length announced, sends the first half of the body, then goes silent
// (setting `silent` when it does).
TLoopbackServer::THandler HalfThenSilence(const std::string& body, std::atomic<bool>* silent = nullptr)
{
    return [body, silent](const TLoopbackRequest&, TLoopbackConnection& connection) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n";
        if (!connection.Send(head) || !connection.Send(std::string_view(body).substr(0, body.size() / 2)))
            return;
        if (silent)
            *silent = true;
        connection.Stall();
    };
}
} // namespace

TEST_F(IOTimeoutTest, AnOpenThatGetsNoAnswerFails)
{
    TLoopbackServer server([](const TLoopbackRequest&, TLoopbackConnection& connection) { connection.Stall(); });
    TFFEncoder encoder;
    EXPECT_EQ(encoder.IOTimeout(), 10000);
    encoder.SetIOTimeout(500);
    EXPECT_EQ(encoder.AddTask(server.Url("/clip.mkv")), -1);
    EXPECT_EQ(encoder.LastErrorMessage(), server.Url("/clip.mkv") + ": Immediate exit requested");
    EXPECT_TRUE(m_log->Contains(llInfo, "connecting/reading/writing timeout"));
    EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(IOTimeoutTest, AnInputThatStallsDuringTheRunEndsItsTaskWithAnError)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = "stalling.mkv";
    desc.DurationSec = 4;
    TLoopbackServer server(HalfThenSilence(FileBytes(MediaFixtures::Generate(desc))));
    const std::string url = server.Url("/stalling.mkv");

    TFFEncoder encoder;
    encoder.SetIOTimeout(1000);
    TEventRecorder events(encoder);
    const int task = encoder.AddTask(url);
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    const std::string output = OutputPath("stalled.avi");
    ASSERT_TRUE(encoder.SetOutputFile(task, output)) << encoder.LastErrorMessage();
    encoder.StartTask(1);
    ASSERT_TRUE(events.WaitForFinal());
    const TTerminateInfo end = events.Ends().front().Info;
    EXPECT_FALSE(end.Finished);
    EXPECT_TRUE(end.Exception);
    EXPECT_EQ(end.ExceptionMsg, url + ": Connection timed out");
    EXPECT_TRUE(m_log->Contains(llInfo, "connecting/reading/writing timeout"));
}

TEST_F(IOTimeoutTest, AStopEndsARunWaitingOnAStalledInput)
{
    MediaFixtures::TMediaSpec desc;
    desc.Name = "stalling.mkv";
    desc.DurationSec = 4;
    std::atomic<bool> silent{false};
    TLoopbackServer server(HalfThenSilence(FileBytes(MediaFixtures::Generate(desc)), &silent));

    TFFEncoder encoder;
    encoder.SetIOTimeout(0); // no time-out: only the stop can end the wait
    encoder.SetProgressInterval(100);
    TEventRecorder events(encoder);
    const int task = encoder.AddTask(server.Url("/stalling.mkv"));
    ASSERT_GE(task, 0) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.SetOutputFile(task, OutputPath("stopped-stalled.avi"))) << encoder.LastErrorMessage();
    encoder.StartTask(1);
    // The server has gone silent; the run may or may not have read up to the silence yet.
    ASSERT_TRUE(events.WaitFor([&] { return silent.load(); }));
    encoder.Stop(false);
    ASSERT_TRUE(events.WaitForFinal());
    const TTerminateInfo end = events.Ends().front().Info;
    EXPECT_FALSE(end.Finished);
    EXPECT_FALSE(end.Exception) << end.ExceptionMsg;
    EXPECT_TRUE(ReadWrittenFile(OutputPath("stopped-stalled.avi")).Opened);
}
