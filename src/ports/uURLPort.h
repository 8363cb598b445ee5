// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/uBuffer.h"
#include "core/uTerminal.h"
#include "ports/uPorts.h"

// The URL without the password of any user information in it ("user:***@"),
// for texts that are shown or traced.
std::string RedactURL(const std::string &url);

// An HTTP(S) endpoint in request/response fashion: every sent frame becomes the body
// of one POST from the port's own thread, and the first 256 bytes of each answer are
// scanned for frames. Connecting checks with one GET that the server answers.
class TURLPort final : public TZDPort
{
public:
    explicit TURLPort(IFrameReceiver &receiver = Terminal());
    ~TURLPort() override;

    TPortKind Kind() const override { return TPortKind::URL; }
    void Connect() override;
    void Disconnect() override;
    bool Start() override;
    bool Send(std::string_view text) override;
    std::string Describe() const override;

    static constexpr int ConnectCheckMs = 1000;
    static constexpr int SendQueueCapacity = 100;
    static constexpr size_t AnswerScanBytes = 256;

    std::string URL;
    int Timeout = 60000; // ms: connection timeout and watchdog time of every POST
    std::string UserName;
    // Never written to the project file (older files still bring one along); an
    // empty one is looked up in the user's stored passwords at connect.
    std::string Password;

    // The URL as connect uses it, the key of the stored password.
    std::string PasswordKey() const;
    // The password connect uses: the field, else the stored one for URL and user.
    std::string EffectivePassword() const;

    class THttpClient;
    class TTimeoutThread;

private:
    void requestLoop();
    void release();

    std::mutex m_sendLock; // the queue against a concurrent disconnect
    std::unique_ptr<THttpClient> m_client;
    std::unique_ptr<TTimeoutThread> m_watchdog;
    std::unique_ptr<TStringBuffer> m_queue;
    std::string m_url; // copies taken at connect
    int m_timeout = 60000;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
