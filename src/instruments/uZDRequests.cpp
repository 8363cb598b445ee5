// The hand-over of deferred updates and send animations from any thread to the GUI
// thread. Requests wait in one queue guarded by a std::mutex; a single queued call
// wakes the GUI thread, which checks each instrument against the registry of live
// instruments before touching it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>
#include <unordered_map>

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
std::deque<TRequest> g_pending;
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
}

void PostDeferred(TZDElement *el, int code)
{
    post(el, false, code);
}

void PostAnim(TZDElement *el, int kind)
{
    post(el, true, kind);
}

void ProcessZDRequests()
{
    for (;;) {
        std::deque<TRequest> batch;
        {
            std::lock_guard lock(g_lock);
            batch.swap(g_pending);
            g_wakeUpPosted = false;
        }
        if (batch.empty())
            return;
        for (const TRequest &r : batch) {
            // A handler may destroy instruments, so each request is checked anew.
            if (!stillAlive(r))
                continue;
            IZDHost *host = ZDHost();
            if (r.Anim) {
                if (host)
                    host->HandleAnimRequest(r.El, r.Code);
                else
                    TAnim::Create(r.El, r.El->width(), 6, r.Code);
            } else if (host) {
                host->HandleDeferredRequest(r.El, r.Code);
            } else {
                r.El->HandleDeferred(r.Code);
            }
        }
    }
}

#include "uZDRequests.moc"
