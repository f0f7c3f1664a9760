/*
 * Keeps one connection to the sound server on a threaded mainloop and answers the directory's
 * queries through it. ensureConnected builds the mainloop and context, waits for READY and
 * subscribes to server, sink and source changes. Each query then locks the mainloop and starts an
 * introspection operation whose callbacks fill a Query on the caller's stack. It blocks in
 * waitLocked until the operation ends or the deadline passes, and a context that leaves READY is
 * rebuilt on the next call.
 */
#include "PulseContext.h"

#include <QElapsedTimer>
#include <QMutex>
#include <pulse/pulseaudio.h>

namespace {

// State callback: wakes the wait in ensureConnected on each change of the context's state so it
// can check again for READY or failure.
void signalMainloop(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void onSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self)
{
    // Runs on the mainloop thread: only post; the signal goes out on the context's own thread.
    auto* ctx = static_cast<PulseContext*>(self);
    void (AudioDeviceDirectory::*signal)() = nullptr;
    // Only the facility is looked at, so new, change and remove events of one kind all give the
    // same signal, and other facilities give none.
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SERVER: signal = &AudioDeviceDirectory::serverChanged; break;
    case PA_SUBSCRIPTION_EVENT_SINK: signal = &AudioDeviceDirectory::sinksChanged; break;
    case PA_SUBSCRIPTION_EVENT_SOURCE: signal = &AudioDeviceDirectory::sourcesChanged; break;
    default: return;
    }
    // Queued, so the lambda runs on the thread ctx lives on and receivers never run on the
    // mainloop thread.
    QMetaObject::invokeMethod(ctx, [ctx, signal] { emit (ctx->*signal)(); }, Qt::QueuedConnection);
}

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

constexpr pa_usec_t kWakeInterval = 100 * PA_USEC_PER_MSEC;

// Timer callback: wakes any waitLocked and re-arms itself 100 ms ahead, so a wait on a silent
// server still comes back to check its deadline.
void wake(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    timeval next;
    pa_timeval_add(pa_gettimeofday(&next), kWakeInterval);
    api->time_restart(event, &next);
}

// Runs one introspection operation to its end (or cancels it at the deadline), mainloop locked.
void runToEnd(PulseContext& ctx, pa_operation* op)
{
    if (!op)
        return;
    // Cancelling at the deadline keeps the operation's callback from running later against a Query
    // that is gone once the caller returns.
    if (!ctx.waitLocked([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }))
        pa_operation_cancel(op);
    pa_operation_unref(op);
}

// Results gathered by the introspection callbacks; loop lets each callback wake the waiting
// caller.
struct Query {
    pa_threaded_mainloop* loop;
    std::optional<AudioServerInfo> server;
    std::vector<AudioSourceInfo> sources;
    std::vector<AudioSinkInfo> sinks;
};

}  // namespace

PulseContext::PulseContext(QObject* parent) : AudioDeviceDirectory(parent) {}

PulseContext::~PulseContext() { teardown(); }

std::shared_ptr<PulseContext> PulseContext::shared()
{
    // The weak pointer keeps the connection alive only while some holder has it; once all are
    // released, the next call builds a new one. The mutex stops two first calls from each making
    // one.
    static QMutex mutex;
    static std::weak_ptr<PulseContext> weak;
    QMutexLocker lock(&mutex);
    auto ctx = weak.lock();
    if (!ctx) {
        ctx = std::make_shared<PulseContext>();
        weak = ctx;
    }
    return ctx;
}

bool PulseContext::isConnected() const
{
    if (!m_context)
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    const bool ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(m_mainloop);
    return ready;
}

QString PulseContext::lastError() const
{
    if (!m_context)
        return QStringLiteral("No connection to the sound server.");
    pa_threaded_mainloop_lock(m_mainloop);
    const int err = pa_context_errno(m_context);
    pa_threaded_mainloop_unlock(m_mainloop);
    return QString::fromUtf8(pa_strerror(err));
}

bool PulseContext::ensureConnected(QString* error)
{
    if (isConnected())
        return true;
    teardown();  // a context that failed or was dropped by the server cannot be reused

    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop || pa_threaded_mainloop_start(m_mainloop) < 0) {
        if (error)
            *error = QStringLiteral("Could not start the sound server client.");
        teardown();
        return false;
    }
    pa_threaded_mainloop_lock(m_mainloop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Lirra Notes");
    bool ok = false;
    QString reason = QStringLiteral("Could not create a sound server connection.");
    if (m_context) {
        pa_context_set_state_callback(m_context, signalMainloop, m_mainloop);
        // With no autospawn, the connect fails when no server runs instead of starting one.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            // Ends on READY or on any failed or terminated state, whichever comes first within the
            // timeout.
            waitLocked([this] {
                const auto state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
            ok = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        }
        // A state still good after the wait means time ran out (3 s with the default); a bad state
        // carries the server's error text.
        if (!ok && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            reason = QStringLiteral("The sound server did not answer within %1 s.").arg(kTimeoutMs / 1000);
        else if (!ok)
            reason = QStringLiteral("No sound server is running (%1).").arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
    }
    if (ok) {
        pa_context_set_subscribe_callback(m_context, onSubscription, this);
        if (auto* op = pa_context_subscribe(m_context,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                nullptr, nullptr))
            pa_operation_unref(op);
    }
    // Unlocked before teardown, which takes the lock itself and then stops the mainloop thread.
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!ok) {
        teardown();
        if (error)
            *error = reason;
    }
    return ok;
}

bool PulseContext::waitLocked(const std::function<bool()>& done, int timeoutMs)
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    timeval first;
    pa_timeval_add(pa_gettimeofday(&first), kWakeInterval);
    pa_time_event* timer = api->time_new(api, &first, wake, m_mainloop);
    QElapsedTimer elapsed;
    elapsed.start();
    bool ok = done();
    // With the default 3000 ms and the 100 ms timer, a silent server costs about 30 wake-ups
    // before this gives up.
    while (!ok && elapsed.elapsed() < timeoutMs) {
        // Releases the lock while asleep so callbacks can run, and takes it back before done() is
        // checked again.
        pa_threaded_mainloop_wait(m_mainloop);
        ok = done();
    }
    // Freed on every path, so no timer keeps firing between waits.
    api->time_free(timer);
    return ok;
}

void PulseContext::teardown()
{
    if (m_mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
        if (m_context) {
            // Callbacks are cleared before the disconnect so none runs against an object being
            // torn down.
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_mainloop);
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

std::optional<AudioServerInfo> PulseContext::serverInfo()
{
    if (!ensureConnected())
        return std::nullopt;
    Query q{m_mainloop, {}, {}, {}};
    pa_threaded_mainloop_lock(m_mainloop);
    // The callback runs once, with i null on failure, and then leaves server empty.
    runToEnd(*this, pa_context_get_server_info(m_context, [](pa_context*, const pa_server_info* i, void* data) {
        auto* q = static_cast<Query*>(data);
        if (i)
            q->server = AudioServerInfo{text(i->default_sink_name), text(i->default_source_name)};
        pa_threaded_mainloop_signal(q->loop, 0);
    }, &q));
    pa_threaded_mainloop_unlock(m_mainloop);
    return q.server;
}

std::vector<AudioSourceInfo> PulseContext::sources()
{
    if (!ensureConnected())
        return {};
    Query q{m_mainloop, {}, {}, {}};
    pa_threaded_mainloop_lock(m_mainloop);
    // Called once per source, then a last time with eol set (1 at the end, negative on error);
    // only real entries are kept.
    runToEnd(*this, pa_context_get_source_info_list(m_context, [](pa_context*, const pa_source_info* i, int eol, void* data) {
        auto* q = static_cast<Query*>(data);
        if (eol == 0 && i) {
            AudioSourceInfo s;
            s.index = i->index;
            s.name = text(i->name);
            s.description = text(i->description);
            // A source that monitors a sink names that sink's index; any other has
            // PA_INVALID_INDEX.
            s.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
            s.card = i->card;
            s.sampleRate = i->sample_spec.rate;
            s.channelCount = i->sample_spec.channels;
            q->sources.push_back(std::move(s));
        }
        // Signalled on every call, so the waiter checks the operation again after each entry and
        // after the end.
        pa_threaded_mainloop_signal(q->loop, 0);
    }, &q));
    pa_threaded_mainloop_unlock(m_mainloop);
    // Empty when there is no server, no source, or no entry before the deadline cancelled the
    // query.
    return q.sources;
}

std::vector<AudioSinkInfo> PulseContext::sinks()
{
    if (!ensureConnected())
        return {};
    Query q{m_mainloop, {}, {}, {}};
    pa_threaded_mainloop_lock(m_mainloop);
    // Same pattern as sources(): entries while eol is 0, then a final call that ends the list.
    runToEnd(*this, pa_context_get_sink_info_list(m_context, [](pa_context*, const pa_sink_info* i, int eol, void* data) {
        auto* q = static_cast<Query*>(data);
        if (eol == 0 && i)
            q->sinks.push_back(AudioSinkInfo{i->index, text(i->name), text(i->description), text(i->monitor_source_name), i->card});
        pa_threaded_mainloop_signal(q->loop, 0);
    }, &q));
    pa_threaded_mainloop_unlock(m_mainloop);
    return q.sinks;
}
