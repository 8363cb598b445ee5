// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>

#include "ports/uURLPort.h"
#include "portTestSupport.h"
#include "testHttpServer.h"
#include "ports/uMQTTCredentials.h"
#include "scratchConfig.h"

using namespace porttest;

namespace
{

class URLPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator(',');
        hub.SetLinks(TTerminal::TLinks{&list});
        port = list.Add(std::make_unique<TURLPort>(hub));
    }
    void TearDown() override { hub.Disconnect(); }

    void connect()
    {
        hub.Connect();
        ASSERT_TRUE(hub.Connected());
    }
    // POSTs seen by the server (the connect check is a GET).
    static std::vector<std::string> postBodies(TestHttpServer &server)
    {
        std::vector<std::string> bodies;
        for (const HttpRequest &r : server.requests())
            if (r.Method == "POST") bodies.push_back(r.Body);
        return bodies;
    }

    TTerminal hub;
    TPortList list{hub};
    TURLPort *port = nullptr;
};

} // namespace

TEST_F(URLPortTest, DefaultsAndDescribe)
{
    EXPECT_EQ(port->URL, "");
    EXPECT_EQ(port->Timeout, 60000);
    EXPECT_EQ(port->UserName, "");
    EXPECT_EQ(port->Password, "");
    EXPECT_EQ(port->Kind(), TPortKind::URL);
    port->URL = "http://127.0.0.1:8080/zd";
    EXPECT_EQ(port->Describe(), "URL http://127.0.0.1:8080/zd");
}

TEST(URLRedaction, PasswordsInURLsAreNeverShown)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://h/x", "http://h/x"},
        {"http://user@h/x", "http://user@h/x"},
        {"http://user:pw@h:81/x?a=b@c", "http://user:***@h:81/x?a=b@c"},
        {"https://u:p:q@h", "https://u:***@h"},
        {"user:pw@h", "user:***@h"},
        {"http://h/a:b@c", "http://h/a:b@c"},
        {"", ""},
    };
    for (const auto &[url, shown] : cases)
        EXPECT_EQ(RedactURL(url), shown) << url;
}

TEST_F(URLPortTest, AnswersAreDeliveredAfterEveryPost)
{
    std::atomic<int> counter{0};
    TestHttpServer server([&](const HttpRequest &r) {
        if (r.Method == "GET") return HttpAnswer{"", false, 404}; // any status completes the check
        return HttpAnswer{"#5F" + std::to_string(++counter) + ";#6S" + r.Body + ";"};
    });
    port->URL = "  " + server.url() + " \t";
    RecordingFeed feed;
    list.SetTerminalFeed(&feed);
    list.SelectTerminalPort(1);
    connect();
    EXPECT_EQ(port->URL, server.url()); // blanks are trimmed at connect
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].Method, "GET");
    EXPECT_EQ(server.requests()[0].Path, "/zd");

    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(hub.Send(25, "#25F" + std::to_string(i) + ";"));
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 5) == i; }));
    }
    EXPECT_EQ(postBodies(server), (std::vector<std::string>{"#25F1;", "#25F2;", "#25F3;"}));
    // The string frame echoes the body: "#25F3" has its "#" and ";" consumed.
    ASSERT_TRUE(waitFor([&] { return !feed.lines().empty(); }));
    EXPECT_EQ(feed.lines().front(), "'#5F1;'-");
    EXPECT_NE(feed.chars().find("#5F1;#6S#25F1;;|"), std::string::npos);
}

// The terminal view shows the port's rounds: one "|" after each batch of queued
// frames, however many answers it brought, and also when all its requests failed.
TEST_F(URLPortTest, EachBatchEndsWithOneSeparator)
{
    struct Case {
        const char *name;
        bool answer; // false: every POST hangs until the watchdog aborts it
        const char *shown;
    };
    const Case cases[] = {
        {"answered", true, "#5F1;|#5F2;#5F3;#5F4;|"},
        {"all failed", false, "||"},
    };
    for (const Case &c : cases) {
        std::atomic<int> posts{0};
        TestHttpServer server([&](const HttpRequest &r) {
            if (r.Method == "GET") return HttpAnswer{};
            // The first POST is held until the next three are queued behind it.
            const int n = ++posts;
            return HttpAnswer{"#5F" + std::to_string(n) + ";", n == 1 || !c.answer};
        });
        port->URL = server.url();
        port->Timeout = 200;
        RecordingFeed feed;
        list.SetTerminalFeed(&feed);
        list.SelectTerminalPort(1);
        connect();
        hub.Send(1, "a");
        ASSERT_TRUE(waitFor([&] { return posts.load() == 1; })) << c.name;
        hub.Send(1, "b");
        hub.Send(1, "c");
        hub.Send(1, "d");
        if (c.answer) server.Release();
        ASSERT_TRUE(waitFor([&] { return posts.load() == 4; })) << c.name;
        ASSERT_TRUE(waitFor([&] { return feed.chars() == c.shown; })) << c.name << feed.chars();
        hub.Disconnect(); // ends the batch that may still run: no further separator
        EXPECT_EQ(feed.chars(), c.shown) << c.name;
        list.SetTerminalFeed(nullptr);
    }
}

TEST_F(URLPortTest, OnlyTheFirst256BytesOfAnAnswerAreScanned)
{
    // "#7F7;" inside, "#8F8;" across byte 256, "#9F9;" after it.
    std::string body = "#7F7;";
    body += std::string(250 - body.size(), ' ');
    body += "#8F8;";  // bytes 251..255 (1-based): ends at 255, inside
    body += "#9F99;"; // starts at byte 256, cut
    body += std::string(100, ' ') + "#10F1;";
    TestHttpServer server([&](const HttpRequest &) { return HttpAnswer{body}; });
    port->URL = server.url();
    connect();
    hub.Send(1, "#1F1;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 8) == 8; }));
    hub.Disconnect(); // joins the thread: the whole answer has been scanned
    EXPECT_EQ(channelValue(hub, 7), 7);
    EXPECT_EQ(channelValue(hub, 9), 0);
    EXPECT_EQ(channelValue(hub, 10), 0);
}

TEST_F(URLPortTest, AServerThatNeverAnswersIsAbortedAfterTimeout)
{
    std::atomic<int> posts{0};
    TestHttpServer server([&](const HttpRequest &r) {
        if (r.Method == "GET") return HttpAnswer{"ok"};
        // The first POST hangs; the next is answered.
        return ++posts == 1 ? HttpAnswer{"", true} : HttpAnswer{"#11F" + r.Body + ";"};
    });
    port->URL = server.url();
    port->Timeout = 300;
    TraceCollector traces;
    connect();
    hub.Send(1, "1");
    hub.Send(1, "2");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 11) == 2; }));
    EXPECT_EQ(posts.load(), 2);
    EXPECT_NE(traces.text().find("TIMEOUT!"), std::string::npos);
}

TEST_F(URLPortTest, ConnectCheckFailsWithoutAnAnswer)
{
    TestHttpServer server([&](const HttpRequest &) { return HttpAnswer{"", true}; });
    port->URL = server.url();
    const int fds = openFdCount();
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(port->StatusMark(), TStatusMark::Red);
    EXPECT_EQ(port->Failure(), TConnectFailure::NoAnswer);
    EXPECT_EQ(port->FailureText(), "Keine Antwort von " + server.url() + ".");
    // The server closes its side once it notices the client gone.
    EXPECT_TRUE(waitFor([&] { return openFdCount() == fds; }));
}

TEST_F(URLPortTest, UnreachableOrForeignURLsFail)
{
    int closedPort = 0;
    {
        TestHttpServer gone([](const HttpRequest &) { return HttpAnswer{}; });
        closedPort = gone.port();
    }
    // Each says why, with the URL it tried.
    struct Case {
        std::string url;
        TConnectFailure failure;
        const char *words;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/",
         TConnectFailure::ConnectionRefused, "nimmt keine Verbindung an"},
        {"file:///etc/hostname", TConnectFailure::InvalidAddress, "Ungültige Adresse"}, // only HTTP(S)
        {"gopher://127.0.0.1:" + std::to_string(closedPort) + "/",
         TConnectFailure::InvalidAddress, "Ungültige Adresse"},
        {"http://127.0.0.1:99999/", TConnectFailure::InvalidAddress, "Ungültige Adresse"},
    };
    for (const Case &c : cases) {
        const std::string &url = c.url;
        port->URL = url;
        hub.Connect();
        EXPECT_FALSE(hub.Connected()) << url;
        EXPECT_EQ(port->StatusMark(), TStatusMark::Red) << url;
        EXPECT_EQ(port->Failure(), c.failure) << url;
        EXPECT_NE(port->FailureText().find(c.words), std::string::npos) << port->FailureText();
        EXPECT_NE(port->FailureText().find(url), std::string::npos) << port->FailureText();
    }
}

TEST_F(URLPortTest, EmptyOrBlankURLFailsWithoutAStatusMark)
{
    for (const char *url : {"", "   ", " \t\r\n "}) {
        port->URL = url;
        hub.Connect();
        EXPECT_FALSE(hub.Connected());
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(port->StatusMark(), TStatusMark::Hidden);
        EXPECT_EQ(port->URL, "");
        EXPECT_EQ(port->Failure(), TConnectFailure::NoURL);
        EXPECT_EQ(port->FailureText(), "Keine URL eingetragen.");
    }
}

TEST_F(URLPortTest, TheQueueKeepsAtMost99FramesPerRound)
{
    std::atomic<int> posts{0};
    TestHttpServer server([&](const HttpRequest &r) {
        if (r.Method == "GET") return HttpAnswer{};
        // Hold the first POST until all 150 frames are queued.
        return HttpAnswer{"", ++posts == 1};
    });
    port->URL = server.url();
    connect();
    hub.Send(1, "first");
    ASSERT_TRUE(waitFor([&] { return posts.load() == 1; }));
    for (int i = 0; i < 150; ++i)
        hub.Send(1, std::to_string(i));
    server.Release();
    ASSERT_TRUE(waitFor([&] { return posts.load() == 100; }));
    // Nothing more comes: the rest was lost.
    hub.Send(1, "last");
    ASSERT_TRUE(waitFor([&] { return posts.load() == 101; }));
    const std::vector<std::string> bodies = postBodies(server);
    ASSERT_EQ(bodies.size(), 101u);
    EXPECT_EQ(bodies[1], "0");
    EXPECT_EQ(bodies[99], "98");
    EXPECT_EQ(bodies[100], "last");
}

TEST_F(URLPortTest, CredentialsGoAsBasicAuthAndNeverIntoTraces)
{
    TestHttpServer server([&](const HttpRequest &) { return HttpAnswer{"#3F3;"}; });
    TraceCollector traces;
    const std::string secret = "s3cr3t-Pw";
    port->URL = server.url();
    port->UserName = "anna";
    port->Password = secret;
    connect();
    hub.Send(1, "#1F1;");
    ASSERT_TRUE(waitFor([&] { return channelValue(hub, 3) == 3; }));
    hub.Disconnect();
    for (const HttpRequest &r : server.requests())
        EXPECT_EQ(r.Headers.at("authorization"), "Basic YW5uYTpzM2NyM3QtUHc="); // anna:s3cr3t-Pw

    // Credentials inside the URL are not shown either.
    port->URL = "http://anna:" + secret + "@127.0.0.1:" + std::to_string(server.port()) + "/";
    port->Password.clear();
    connect();
    hub.Disconnect();
    port->URL = "http://anna:" + secret + "@127.0.0.1:1/"; // refused
    hub.Connect();
    EXPECT_FALSE(hub.Connected());
    EXPECT_EQ(port->Describe().find(secret), std::string::npos);
    EXPECT_FALSE(traces.text().empty());
    EXPECT_EQ(traces.text().find(secret), std::string::npos) << traces.text();
}

TEST_F(URLPortTest, APasswordKeptInTheCredentialFileIsSentForItsURLAndUser)
{
    ScratchConfig config;
    TestHttpServer server([&](const HttpRequest &) { return HttpAnswer{}; });
    port->URL = " " + server.url() + " ";
    port->UserName = "anna";
    ASSERT_TRUE(SavePortPassword(server.url(), "anna", "s3cr3t-Pw"));
    ASSERT_TRUE(SavePortPassword(server.url(), "bert", "other"));
    connect();
    hub.Disconnect();
    port->UserName = "carl"; // nothing stored for this user: no password
    connect();
    hub.Disconnect();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].Headers.at("authorization"), "Basic YW5uYTpzM2NyM3QtUHc=");
    EXPECT_EQ(server.requests()[1].Headers.at("authorization"), "Basic Y2FybDo="); // carl:
}

TEST_F(URLPortTest, WithoutAUserNoAuthorizationIsSent)
{
    TestHttpServer server([&](const HttpRequest &) { return HttpAnswer{}; });
    port->URL = server.url();
    port->Password = "ignored";
    connect();
    EXPECT_EQ(server.requests()[0].Headers.count("authorization"), 0u);
}

TEST_F(URLPortTest, DisconnectAbortsARunningRequestAndLeavesNothingBehind)
{
    TestHttpServer server([&](const HttpRequest &r) {
        return r.Method == "GET" ? HttpAnswer{} : HttpAnswer{"", true};
    });
    port->URL = server.url();
    port->Timeout = 600000; // only the disconnect can end the hanging POST
    const int fds = openFdCount();
    for (int round = 0; round < 3; ++round) {
        connect();
        hub.Send(1, "#1F1;");
        hub.Send(1, "#1F2;");
        ASSERT_TRUE(waitFor([&] { return postBodies(server).size() == size_t(round) + 1; }));
        hub.Disconnect();
        EXPECT_FALSE(port->Connected());
    }
    // The server closes its side once it notices; then every descriptor is gone.
    EXPECT_TRUE(waitFor([&] { return openFdCount() == fds; }));
}

TEST_F(URLPortTest, TrafficWhileDisconnecting)
{
    std::atomic<int> n{0};
    TestHttpServer server(
        [&](const HttpRequest &) { return HttpAnswer{"#50F" + std::to_string(++n) + ";"}; });
    port->URL = server.url();
    std::atomic<bool> stop{false};
    for (int round = 0; round < 3; ++round) {
        connect();
        std::thread sender([&] {
            while (!stop) {
                hub.Send(1, "#1F1;");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_TRUE(waitFor([&] { return channelValue(hub, 50) > 3; }));
        hub.Disconnect();
        stop = true;
        sender.join();
        stop = false;
        std::lock_guard lock(hub.HubLock);
        hub.Channels[50].Value = 0;
    }
}
