// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uURLPort.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/uVirtualTickCount64.h"
#include "ports/uMQTTCredentials.h"

namespace
{

// curl_global_init must finish before any easy handle is made and must not run concurrently, so
// call_once runs it a single time whichever thread creates the first client.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trimBlanks(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

namespace
{

TConnectFailure failureOf(CURLcode code, bool aborted)
{
    // An abort from the watchdog or from Stop can end the transfer with various libcurl codes, so
    // the abort flag is checked first and always counts as no answer.
    if (aborted) return TConnectFailure::NoAnswer;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return TConnectFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return TConnectFailure::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return TConnectFailure::NoAnswer;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return TConnectFailure::InvalidAddress;
    default:
        return TConnectFailure::Other;
    }
}

// The host part of a URL ("http://user@host:80/x" -> "host"), for the user's message.
std::string hostOf(const std::string &url)
{
    const size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    // Only an '@' before the end of the authority part counts; the end == 0 case keeps end - 1
    // from wrapping around.
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start) start = at + 1;
    size_t stop = url.find(start < end && url[start] == '[' ? ']' : ':', start);
    if (stop == std::string::npos || stop > end)
        stop = end;
    else if (url[stop] == ']')
        ++stop;
    return url.substr(start, stop - start);
}

} // namespace

std::string RedactURL(const std::string &url)
{
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    const size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

// ---------------------------------------------------------------------------------

// One libcurl easy handle. Requests run on one thread; Abort may come from any
// other: it flags the transfer and shuts its sockets down, which wakes the request
// at once instead of at libcurl's next progress call.
class TURLPort::THttpClient
{
public:
    THttpClient()
    {
        initCurlOnce();
        m_curl = curl_easy_init();
        if (!m_curl) return;
        // Keeps libcurl from using signals for its timeouts, which it must not do when transfers
        // run on threads other than the main one.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // Only HTTP(S): a URL from a project file must not read files or talk other protocols.
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Loopback addresses are never sent through a proxy taken from the environment.
        curl_easy_setopt(m_curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &THttpClient::onWrite);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
        // Progress calls are switched on because onProgress is the libcurl-side way to stop a
        // transfer once the abort flag is set.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &THttpClient::onProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
        // libcurl opens and closes every socket through these two callbacks, so m_sockets always
        // lists the open ones that Abort can shut down.
        curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &THttpClient::onOpenSocket);
        curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &THttpClient::onCloseSocket);
        curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, this);
    }
    ~THttpClient()
    {
        if (m_curl) curl_easy_cleanup(m_curl); // closes its sockets through onCloseSocket
    }
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    void SetCredentials(const std::string &user, const std::string &password)
    {
        // With an empty user name nothing is set, so the request carries no credentials.
        if (!m_curl || user.empty()) return;
        curl_easy_setopt(m_curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, password.c_str());
    }
    void SetConnectTimeout(int ms)
    {
        if (m_curl)
            curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(ms, 1)));
    }

    // True when the transfer completed, whatever the HTTP status.
    bool Get(const std::string &url)
    {
        if (!m_curl) return false;
        curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        return perform(url);
    }
    bool Post(const std::string &url, std::string_view body)
    {
        if (!m_curl) return false;
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl does not copy POSTFIELDS; the body stays valid here because perform runs the
        // whole transfer before Post returns.
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
        return perform(url);
    }
    // The first AnswerScanBytes bytes of the last answer.
    const std::string &Body() const { return m_body; }
    const char *LastError() const { return curl_easy_strerror(m_lastCode); }
    CURLcode LastCode() const { return m_lastCode; }
    // The last request was cut off by Abort (the watchdog's deadline).
    bool WasAborted() const { return m_abort.load(std::memory_order_acquire); }

    // Before each request: forget an abort aimed at the previous one.
    void ClearAbort() { m_abort.store(false, std::memory_order_release); }
    void Abort()
    {
        // The flag is set before the sockets are shut down: a socket libcurl tries to open
        // afterwards is refused in onOpenSocket, and the ones already open are shut down, which
        // wakes a blocked connect or read.
        m_abort.store(true, std::memory_order_release);
        std::lock_guard lock(m_socketLock);
        for (int fd : m_sockets)
            shutdown(fd, SHUT_RDWR);
    }
    // For good: every running and later request fails at once.
    void Stop()
    {
        // Unlike m_abort, which ClearAbort resets before each request, m_stopped is never cleared,
        // so a stopped client refuses all later requests.
        m_stopped.store(true, std::memory_order_release);
        Abort();
    }

private:
    bool aborted() const
    {
        return m_abort.load(std::memory_order_acquire) || m_stopped.load(std::memory_order_acquire);
    }
    bool perform(const std::string &url)
    {
        m_body.clear();
        // An abort that came before the request makes it fail without any network use; Body is
        // then empty.
        if (aborted()) return false;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        m_lastCode = curl_easy_perform(m_curl);
        // A transfer that completes despite a concurrent abort still counts as failed.
        return m_lastCode == CURLE_OK && !aborted();
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *self)
    {
        auto *c = static_cast<THttpClient *>(self);
        const size_t n = size * count;
        // Example: with 10 bytes of room left and 30 arriving, 10 are kept and 30 reported as
        // handled, since returning less than n makes libcurl end the transfer with a write error.
        const size_t room = AnswerScanBytes - std::min(AnswerScanBytes, c->m_body.size());
        c->m_body.append(data, std::min(n, room));
        return n; // the rest is read and ignored
    }
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero result makes libcurl stop the transfer as aborted by callback.
        return static_cast<THttpClient *>(self)->aborted() ? 1 : 0;
    }
    static curl_socket_t onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *c = static_cast<THttpClient *>(self);
        std::lock_guard lock(c->m_socketLock);
        // Checking the flag and recording the socket under the same lock as Abort means a socket
        // is either refused here or listed in time to be shut down by Abort.
        if (c->aborted()) return CURL_SOCKET_BAD;
        const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        c->m_sockets.push_back(fd);
        return fd;
    }
    static int onCloseSocket(void *self, curl_socket_t fd)
    {
        auto *c = static_cast<THttpClient *>(self);
        std::lock_guard lock(c->m_socketLock);
        c->m_sockets.erase(std::remove(c->m_sockets.begin(), c->m_sockets.end(), fd),
                           c->m_sockets.end());
        // The entry is removed under the lock before close, so Abort never shuts down a descriptor
        // number the system has already reused.
        return close(fd);
    }

    CURL *m_curl = nullptr;
    CURLcode m_lastCode = CURLE_OK;
    std::string m_body;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_stopped{false};
    std::mutex m_socketLock;
    std::vector<int> m_sockets;
};

// ---------------------------------------------------------------------------------

// Aborts the client's request once its deadline has passed, so that a server that
// never answers costs at most the armed time per request.
class TURLPort::TTimeoutThread
{
public:
    explicit TTimeoutThread(THttpClient &client) : m_client(client) {}
    // False, with the system's words in `error`, if the thread could not start.
    bool Start(std::string &error) { return StartThread(m_thread, [this] { run(); }, &error); }
    ~TTimeoutThread()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    TTimeoutThread(const TTimeoutThread &) = delete;
    TTimeoutThread &operator=(const TTimeoutThread &) = delete;

    void Arm(int ms)
    {
        {
            std::lock_guard lock(m_lock);
            // Deadline is measured on the virtual tick count; a negative time is treated as 0, so
            // the request is aborted in the watchdog's next round.
            Deadline = VirtualTickcount().GetTickCount64() + static_cast<uint64_t>(std::max(ms, 0));
            Armed = true;
        }
        m_wake.notify_all();
    }
    // Waits for an abort in progress, so that it cannot reach the next request.
    void Disarm()
    {
        std::lock_guard lock(m_lock);
        Armed = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            if (!Armed) {
                // Sleeps until Arm or the destructor signals; after any wakeup the loop checks
                // m_stop and Armed again.
                m_wake.wait(lock);
                continue;
            }
            const uint64_t now = VirtualTickcount().GetTickCount64();
            if (now >= Deadline) {
                PortTrace("TIMEOUT!");
                // Abort runs while m_lock is held, so Disarm, which needs that lock, cannot return
                // in the middle of it.
                m_client.Abort();
                Armed = false;
                continue;
            }
            // Waits at most 100 ms at a time: with a deadline 250 ms away it waits 100, 100 and 50
            // ms. An earlier notify from Arm ends the wait so a new deadline takes effect.
            m_wake.wait_for(lock,
                            std::chrono::milliseconds(std::min<uint64_t>(Deadline - now, 100)));
        }
    }

    THttpClient &m_client;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Deadline and Armed are read and written only under m_lock.
    uint64_t Deadline = 0;
    bool Armed = false;
    bool m_stop = false;
    std::thread m_thread;
};

// ---------------------------------------------------------------------------------

TURLPort::TURLPort(IFrameReceiver &receiver) : TZDPort(receiver) {}

TURLPort::~TURLPort()
{
    notifyBoxDestroyed();
    Disconnect();
}

void TURLPort::Connect()
{
    if (Connected()) {
        PortTrace("URL: Verbindung ist bereits vorhanden");
        return;
    }
    // The stored URL itself is trimmed, so the setting, the request and the password key all use
    // the same text.
    URL = trimBlanks(URL);
    clearFailure();
    if (URL.empty()) {
        PortTrace("URL: keine URL");
        setFailure(TConnectFailure::NoURL);
        if (Box) Box->StatusMarkChanged(); // the reason shows, though no mark does
        return;
    }
    resetErrorReport();
    // The URL and timeout are copied so that editing the settings does not change a connection
    // already made.
    m_url = URL;
    m_timeout = Timeout;
    m_client = std::make_unique<THttpClient>();
    // A new client and watchdog for each connection; the watchdog holds a reference to the client,
    // which is why release destroys it first.
    m_watchdog = std::make_unique<TTimeoutThread>(*m_client);
    if (std::string error; !m_watchdog->Start(error)) {
        PortTrace("URL: Verbindung fehlgeschlagen: " + RedactURL(m_url) + "; " + error);
        setFailure(TConnectFailure::NoThread, {}, error);
        release();
        TZDPort::Connect();
        return;
    }
    m_client->SetCredentials(UserName, EffectivePassword());
    // The probe GET is limited to ConnectCheckMs both by libcurl's connect timeout and by the
    // watchdog; afterwards the configured Timeout applies to the posts.
    m_client->SetConnectTimeout(ConnectCheckMs);
    m_watchdog->Arm(ConnectCheckMs);
    const bool ok = m_client->Get(m_url);
    m_watchdog->Disarm();
    m_client->SetConnectTimeout(m_timeout);
    // Any completed transfer counts as connected, whatever HTTP status the server answered with.
    if (ok) {
        PortTrace("URL: Verbindung erfolgreich: " + RedactURL(m_url));
        prepareReceive();
        std::lock_guard lock(m_sendLock);
        // The queue is made under m_sendLock together with the connected flag, so Send finds both
        // or neither.
        m_queue = std::make_unique<TStringBuffer>(SendQueueCapacity);
        setConnected(true);
    } else {
        PortTrace("URL: Verbindung fehlgeschlagen: " + RedactURL(m_url) + "; " +
                  m_client->LastError());
        const TConnectFailure failure = failureOf(m_client->LastCode(), m_client->WasAborted());
        // A host lookup failure names only the host; every other failure shows the URL with its
        // password hidden.
        setFailure(failure,
                   failure == TConnectFailure::HostNotFound ? hostOf(m_url) : RedactURL(m_url),
                   m_client->LastError());
        release();
    }
    TZDPort::Connect();
}

bool TURLPort::Start()
{
    // Nothing to do when not connected or when the request thread already runs; both count as
    // success.
    if (!Connected() || m_thread.joinable()) return true;
    m_stop.store(false, std::memory_order_relaxed);
    return startThread(m_thread, [this] { requestLoop(); });
}

void TURLPort::Disconnect()
{
    {
        std::lock_guard lock(m_sendLock);
        // Clearing the flag under m_sendLock first makes every later Send return false before the
        // thread is stopped.
        setConnected(false);
    }
    {
        std::lock_guard lock(m_wakeLock);
        // Setting m_stop under m_wakeLock keeps the request loop from missing it between testing
        // its wait predicate and going to sleep.
        m_stop.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    // Stop aborts a post in progress, so the join below does not have to wait out the request
    // timeout.
    if (m_client) m_client->Stop();
    if (m_thread.joinable()) m_thread.join();
    // The client, watchdog and queue are released only after the request thread has ended, as that
    // thread uses all three.
    release();
}

void TURLPort::release()
{
    m_watchdog.reset(); // before the client it watches
    m_client.reset();
    std::lock_guard lock(m_sendLock);
    m_queue.reset();
}

bool TURLPort::Send(std::string_view text)
{
    {
        std::lock_guard lock(m_sendLock);
        if (!Connected() || !m_queue) return false;
        m_queue->Put(text);
    }
    m_wake.notify_one();
    return true;
}

void TURLPort::requestLoop()
{
    std::string text;
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (!m_queue->Swap()) {
            std::unique_lock lock(m_wakeLock);
            // Waits until Send notifies, Disconnect sets m_stop or 10 ms pass, then checks the
            // queue again.
            m_wake.wait_for(lock, std::chrono::milliseconds(10),
                            [this] { return m_stop.load(std::memory_order_relaxed); });
            continue;
        }
        // The whole batch is read, so that the queue is empty for the next swap even
        // when the port stops halfway.
        bool posted = false;
        while (m_queue->Get(text)) {
            // Once stopped, the remaining entries are still taken out of the queue but no longer
            // posted.
            if (m_stop.load(std::memory_order_relaxed)) continue;
            // A previous watchdog abort must not fail this request; a Stop still does, as it sets
            // a flag ClearAbort leaves alone.
            m_client->ClearAbort();
            m_watchdog->Arm(m_timeout);
            const bool ok = m_client->Post(m_url, text);
            m_watchdog->Disarm();
            posted = true;
            const std::string &body = m_client->Body();
            // Only the answers of successful posts are scanned, and only their first
            // AnswerScanBytes bytes.
            if (ok && !body.empty()) scanner().ScanChunk(body.data(), body.size());
        }
        // One separator per batch, also when every request of it failed: the terminal
        // view shows the port's rounds, not its answers.
        if (posted) scanner().PutSeparator();
    }
}

std::string TURLPort::PasswordKey() const
{
    // The key is the trimmed URL, the same form Connect uses for the connection.
    return trimBlanks(URL);
}

std::string TURLPort::EffectivePassword() const
{
    // An entered password is used as it is; with no user name the result is Password even if
    // empty; only an empty password with a user name set is looked up in the stored credentials.
    if (!Password.empty() || UserName.empty()) return Password;
    return LoadPortPassword(PasswordKey(), UserName);
}

std::string TURLPort::Describe() const
{
    // The password is hidden, so the text can be shown or traced.
    return "URL " + RedactURL(URL);
}
