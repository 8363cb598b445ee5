// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over of deferred updates and send animations from any thread to the GUI
// thread. Requests wait in one queue guarded by a std::mutex; a single queued call
// wakes the GUI thread, which checks each instrument against the registry of live
// instruments before touching it. Requests are coalesced: per instrument at most one
// animation (the newest kind wins) and one request per deferred code wait, so a
// flood of values never grows the queue beyond the number of instruments.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "instruments/uSendAnim.h"
#include "instruments/uZDControls.h"

namespace {
struct TRequest
{
    TZDElement *El = nullptr;
    uint64_t Serial = 0;
    bool Anim = false;
    int Code = 0;
};

// Lives on the GUI thread; its drain slot runs the queued requests.
class TRequestPump final : public QObject
{
    Q_OBJECT
public:
    explicit TRequestPump(QObject *parent) : QObject(parent) {}
    ~TRequestPump() override;
    Q_INVOKABLE void drain() { ProcessZDRequests(); }
};

std::mutex g_lock;
std::unordered_map<const TZDElement *, uint64_t> g_live;
uint64_t g_nextSerial = 1;
std::vector<TRequest> g_pending;
// Where each waiting request stands in g_pending, by instrument, kind and code.
struct TRequestKey
{
    const TZDElement *El;
    bool Anim;
    int Code;
    bool operator==(const TRequestKey &) const = default;
};
struct TRequestKeyHash
{
    size_t operator()(const TRequestKey &k) const
    {
        return std::hash<const void *>()(k.El) ^ (std::hash<int>()(k.Code) << 1)
               ^ (k.Anim ? 0x9e3779b9u : 0u);
    }
};
std::unordered_map<TRequestKey, size_t, TRequestKeyHash> g_waiting;
bool g_wakeUpPosted = false;
TRequestPump *g_pump = nullptr;

TRequestPump::~TRequestPump()
{
    std::lock_guard lock(g_lock);
    if (g_pump == this)
        g_pump = nullptr;
}

bool stillAlive(const TRequest &r)
{
    std::lock_guard lock(g_lock);
    const auto it = g_live.find(r.El);
    return it != g_live.end() && it->second == r.Serial;
}

void post(TZDElement *el, bool anim, int code)
{
    std::lock_guard lock(g_lock);
    const auto it = g_live.find(el);
    if (it == g_live.end())
        return;
    // Animations of one instrument share a key whatever their kind.
    const TRequestKey key{el, anim, anim ? 0 : code};
    if (const auto w = g_waiting.find(key); w != g_waiting.end()) {
        if (anim)
            g_pending[w->second].Code = code;
        return;
    }
    g_waiting.emplace(key, g_pending.size());
    g_pending.push_back({el, it->second, anim, code});
    // Posted under the lock, so the GUI thread's drain (which takes the lock) is
    // ordered after everything done here, including the queued call itself.
    if (!g_wakeUpPosted && g_pump) {
        g_wakeUpPosted = true;
        QMetaObject::invokeMethod(g_pump, "drain", Qt::QueuedConnection);
    }
}
} // namespace

void RegisterZDElement(TZDElement *el)
{
    // Instruments are created on the GUI thread, which is where the pump must live.
    std::lock_guard lock(g_lock);
    if (!g_pump && QCoreApplication::instance())
        g_pump = new TRequestPump(QCoreApplication::instance());
    g_live[el] = g_nextSerial++;
}

void UnregisterZDElement(TZDElement *el)
{
    std::lock_guard lock(g_lock);
    g_live.erase(el);
    // Its waiting requests are dropped when the queue is taken; a new instrument born
    // at the same address must not be coalesced into them and lose its own.
    std::erase_if(g_waiting, [el](const auto &w) { return w.first.El == el; });
}

void PostDeferred(TZDElement *el, int code)
{
    post(el, false, code);
}

void PostAnim(TZDElement *el, int kind)
{
    post(el, true, kind);
}

size_t PendingZDRequests()
{
    std::lock_guard lock(g_lock);
    return g_pending.size();
}

void ProcessZDRequests()
{
    // One batch per call: requests posted meanwhile wake the GUI thread again, so a
    // flood never keeps it in here.
    std::vector<TRequest> batch;
    {
        std::lock_guard lock(g_lock);
        batch.swap(g_pending);
        g_waiting.clear();
        g_wakeUpPosted = false;
    }
    for (const TRequest &r : batch) {
        // A handler may destroy instruments, so each request is checked anew.
        if (!stillAlive(r))
            continue;
        IZDHost *host = ZDHost();
        if (r.Anim) {
            if (host)
                host->HandleAnimRequest(r.El, r.Code);
            else
                TAnim::Restart(r.El, r.El->width(), 6, r.Code);
        } else if (host) {
            host->HandleDeferredRequest(r.El, r.Code);
        } else {
            r.El->HandleDeferred(r.Code);
        }
    }
}

#include "uZDRequests.moc"
