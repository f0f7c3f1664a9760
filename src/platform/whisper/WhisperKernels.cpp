#include "WhisperKernels.h"

#include <cblas.h>
#if defined(__F16C__) && defined(__AVX2__) && defined(__FMA__)
#define LIRRA_WHISPER_F16C 1
#endif
#if defined(LIRRA_WHISPER_F16C) || defined(__AVX512F__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace WhisperKernels {

namespace {
std::atomic<int> g_threads{0};

// Sum and maximum with independent lanes, so the loops vectorise without reassociating
// floating point behind the compiler's back.
constexpr int kLanes = 16;

float laneSum(const float* x, int n)
{
    float acc[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += x[i + l];
    float sum = 0.0f;
    for (int l = 0; l < kLanes; ++l)
        sum += acc[l];
    for (; i < n; ++i)
        sum += x[i];
    return sum;
}

float laneMax(const float* x, int n)
{
    float acc[kLanes];
    for (int l = 0; l < kLanes; ++l)
        acc[l] = -INFINITY;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] = acc[l] > x[i + l] ? acc[l] : x[i + l];
    float m = -INFINITY;
    for (int l = 0; l < kLanes; ++l)
        m = std::max(m, acc[l]);
    for (; i < n; ++i)
        m = std::max(m, x[i]);
    return m;
}
}  // namespace

void setThreadCount(int threads) { g_threads = std::max(0, threads); }

int threadCount()
{
    const int t = g_threads.load();
    return t > 0 ? t : int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The tasks of one parallelTasks call. Each of the team's members first takes the tasks of its
// own stride (member m: tasks m, m + members, ...), so that from one call to the next the same
// worker reads the same weights and finds them in its own caches; then it takes whatever no
// other member has claimed yet, so that a member held up (a busy machine) delays nobody.
struct Team {
    std::atomic<size_t> done{0};
    std::atomic<long> seats{0};  // helpers that may still join
    size_t tasks = 0;
    size_t members = 1;
    std::unique_ptr<std::atomic<bool>[]> claimed;
    const std::function<void(size_t)>* fn = nullptr;

    void prepare(size_t count, size_t memberCount, const std::function<void(size_t)>& task)
    {
        tasks = count;
        members = std::max<size_t>(1, memberCount);
        claimed.reset(new std::atomic<bool>[count]());
        fn = &task;
    }

    void run(size_t t)
    {
        if (claimed[t].load(std::memory_order_relaxed) || claimed[t].exchange(true, std::memory_order_acquire))
            return;
        (*fn)(t);
        done.fetch_add(1, std::memory_order_release);
    }

    void work(size_t member)
    {
        for (size_t t = member; t < tasks; t += members)
            run(t);
        for (size_t t = 0; t < tasks; ++t)
            run(t);
    }
};

// Persistent workers for parallelFor: creating threads per loop costs milliseconds on some
// virtual machines, far more than a decoder step. Jobs never wait on each other, so a plain
// shared queue cannot deadlock, also with several transcriptions running at once.
// parallelTasks has a faster way in: one team at a time is published in a slot that idle
// workers watch, with no lock on the way, since a decoder step runs some thirty such loops.
class WorkerPool {
public:
    void run(std::vector<std::function<void()>>& jobs)
    {
        std::unique_lock lock(m_mutex);
        addThreads(jobs.size());
        for (auto& job : jobs)
            m_queue.push_back(std::move(job));
        m_queued.fetch_add(jobs.size(), std::memory_order_release);
        const size_t sleepers = m_sleepers.load();
        lock.unlock();
        // Workers still spinning pick the jobs up without a wake-up call.
        if (sleepers > 0) {
            for (auto& wake : m_wakes)
                wake->notify_one();
        }
    }

    // Publishes the team for up to `helpers` idle workers; false when another team holds the
    // slot (the caller then queues jobs instead).
    bool lead(Team* team, size_t helpers)
    {
        if (m_threadCount.load(std::memory_order_acquire) < helpers) {
            std::lock_guard lock(m_mutex);
            addThreads(helpers);
        }
        team->seats = long(helpers);
        Team* expected = nullptr;
        if (!m_team.compare_exchange_strong(expected, team))
            return false;
        m_wanted.store(helpers);
        m_generation.fetch_add(1);
        if (m_sleepers.load() > 0) {
            // Only the workers asked for: the others would wake just to sleep again.
            std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < helpers && i < m_wakes.size(); ++i)
                m_wakes[i]->notify_one();
        }
        return true;
    }

    // Takes the team out of the slot and waits until no worker can still reach it.
    void dismiss()
    {
        m_team.store(nullptr);
        waitUntil([this] { return m_entered.load() == 0; });
    }

    // Spins a little, then yields: on a busy machine the thread waited for may be off its
    // core, and spinning would only keep it there longer.
    template <typename Ready>
    static void waitUntil(Ready ready)
    {
        for (int spin = 0; !ready(); ++spin) {
            if (spin < 256)
                pause();
            else
                std::this_thread::yield();
        }
    }

private:
    void addThreads(size_t wanted)
    {
        while (m_threads.size() < wanted && m_threads.size() < 256) {
            const size_t index = m_threads.size();
            m_wakes.push_back(std::make_unique<std::condition_variable>());
            m_threads.emplace_back([this, index] { work(index); });
        }
        m_threadCount.store(m_threads.size(), std::memory_order_release);
    }

    void work(size_t index)
    {
        uint64_t joined = 0;  // generation of the last team this worker looked at
        // Only as many workers as the thread count asks for watch the slot; the others sleep
        // rather than take cores from those that work.
        auto teamFor = [&] {
            return m_team.load(std::memory_order_relaxed) && index < m_wanted.load(std::memory_order_relaxed)
                && m_generation.load(std::memory_order_relaxed) != joined;
        };
        for (;;) {
            // A decoder step runs some thirty short loops, a few dozen microseconds apart:
            // spinning that long before sleeping saves a wake-up per loop and worker.
            if (index < m_wanted.load(std::memory_order_relaxed)) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                for (int spin = 1; m_queued.load(std::memory_order_relaxed) == 0 && !teamFor(); ++spin) {
                    pause();
                    if (spin % 64 == 0 && std::chrono::steady_clock::now() > until)
                        break;
                }
            }
            if (teamFor()) {
                // Announced before the slot is read: dismiss() waits for it.
                m_entered.fetch_add(1);
                const uint64_t generation = m_generation.load();
                Team* team = m_team.load();
                if (team && generation != joined) {
                    joined = generation;
                    if (team->seats.fetch_sub(1) > 0)
                        team->work(index + 1);
                }
                m_entered.fetch_sub(1);
                continue;
            }
            std::unique_lock lock(m_mutex);
            if (m_queue.empty()) {
                auto ready = [&] { return !m_queue.empty() || teamFor(); };
                if (!ready()) {
                    ++m_sleepers;
                    std::condition_variable& wake = *m_wakes[index];
                    wake.wait(lock, ready);
                    --m_sleepers;
                }
                if (m_queue.empty())
                    continue;
            }
            auto job = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.fetch_sub(1, std::memory_order_release);
            lock.unlock();
            job();
        }
    }

public:
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::condition_variable>> m_wakes;  // one per worker, under m_mutex
    std::deque<std::function<void()>> m_queue;
    std::atomic<size_t> m_queued{0};
    std::atomic<size_t> m_sleepers{0};
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_threadCount{0};
    std::atomic<Team*> m_team{nullptr};
    std::atomic<size_t> m_wanted{0};  // helpers the last team asked for
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int> m_entered{0};
};

WorkerPool& workerPool()
{
    // Never destroyed: a transcription still running on another thread at exit keeps working.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

}  // namespace

void parallelTasks(size_t tasks, const std::function<void(size_t)>& fn)
{
    const size_t helpers = std::min(tasks, size_t(threadCount())) - (tasks > 0 ? 1 : 0);
    if (helpers == 0) {
        for (size_t t = 0; t < tasks; ++t)
            fn(t);
        return;
    }
    WorkerPool& pool = workerPool();
    Team local;
    local.prepare(tasks, helpers + 1, fn);
    if (pool.lead(&local, helpers)) {
        local.work(0);
        // Only the tasks already taken are waited for; they are short.
        WorkerPool::waitUntil([&] { return local.done.load(std::memory_order_acquire) >= tasks; });
        pool.dismiss();
        return;
    }
    // Another team holds the slot (a second transcription): queue jobs. The helpers may wake
    // after the caller has returned; they then find no task left and never touch fn.
    auto shared = std::make_shared<Team>();
    shared->prepare(tasks, helpers + 1, fn);
    std::vector<std::function<void()>> jobs;
    for (size_t member = 1; member <= helpers; ++member)
        jobs.emplace_back([shared, member] { shared->work(member); });
    pool.run(jobs);
    shared->work(0);
    while (shared->done.load(std::memory_order_acquire) < tasks)
        std::this_thread::yield();
}

void parallelFor(size_t n, size_t minChunk, const std::function<void(size_t, size_t)>& fn)
{
    const size_t parts = std::min<size_t>(size_t(threadCount()), std::max<size_t>(1, n / std::max<size_t>(1, minChunk)));
    if (parts <= 1) {
        fn(0, n);
        return;
    }
    const size_t step = (n + parts - 1) / parts;
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        size_t remaining = 0;
    } done;
    std::vector<std::function<void()>> jobs;
    for (size_t p = 1; p < parts; ++p) {
        const size_t begin = p * step, end = std::min(n, begin + step);
        if (begin >= end)
            continue;
        jobs.emplace_back([&fn, &done, begin, end] {
            fn(begin, end);
            std::lock_guard lock(done.mutex);
            if (--done.remaining == 0)
                done.cv.notify_one();
        });
    }
    done.remaining = jobs.size();
    workerPool().run(jobs);
    fn(0, std::min(n, step));
    std::unique_lock lock(done.mutex);
    done.cv.wait(lock, [&] { return done.remaining == 0; });
}

float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        exponent = 113;
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

namespace {

// The register tiles below are sized to the vector registers: 32 of 16 floats with AVX-512,
// else 16 of 8 floats (the compiler splits the vectors further where it must).
#if defined(__AVX512F__)
constexpr int kVec = 16;
constexpr int kWide = 4;        // vectors across a product tile
constexpr int kScoreRows = 8;   // rows of a score tile (two vectors wide)
#else
constexpr int kVec = 8;
constexpr int kWide = 2;
constexpr int kScoreRows = 4;
#endif
using Vec = float __attribute__((vector_size(kVec * sizeof(float))));

inline Vec loadVec(const float* p)
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeVec(float* p, Vec v) { std::memcpy(p, &v, sizeof v); }

// Half-precision weights widened as they are loaded.
inline Vec loadHalfVec(const uint16_t* p)
{
#if defined(__AVX512F__)
    return Vec(_mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
#elif defined(LIRRA_WHISPER_F16C)
    return Vec(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#else
    Vec v;
    for (int l = 0; l < kVec; ++l)
        v[l] = halfToFloat(p[l]);
    return v;
#endif
}

inline Vec loadW(const float* p) { return loadVec(p); }
inline Vec loadW(const uint16_t* p) { return loadHalfVec(p); }
inline float loadW1(const float* p) { return *p; }
inline float loadW1(const uint16_t* p) { return halfToFloat(*p); }

// Sum of the lanes, as a tree in a fixed order.
inline float hsum(Vec v)
{
#if defined(__AVX512F__)
    using V8 = float __attribute__((vector_size(8 * sizeof(float))));
    const V8 a = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7) + __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
#else
    using V8 = Vec;
    const V8 a = v;
#endif
    using V4 = float __attribute__((vector_size(4 * sizeof(float))));
    const V4 b = __builtin_shufflevector(a, a, 0, 1, 2, 3) + __builtin_shufflevector(a, a, 4, 5, 6, 7);
    const float c0 = b[0] + b[2], c1 = b[1] + b[3];
    return c0 + c1;
}

// W_r·x for one row, in four chains of sums. One row at a time: the weights are then read as
// one sequential stream, which the prefetchers serve best (several rows at once, sharing the
// loads of x, read measurably slower).
template <typename W>
inline float dotRow(const W* w, const float* x, int cols)
{
    Vec a0 = {}, a1 = {}, a2 = {}, a3 = {};
    int c = 0;
    for (; c + 4 * kVec <= cols; c += 4 * kVec) {
        a0 += loadW(w + c) * loadVec(x + c);
        a1 += loadW(w + c + kVec) * loadVec(x + c + kVec);
        a2 += loadW(w + c + 2 * kVec) * loadVec(x + c + 2 * kVec);
        a3 += loadW(w + c + 3 * kVec) * loadVec(x + c + 3 * kVec);
    }
    for (; c + kVec <= cols; c += kVec)
        a0 += loadW(w + c) * loadVec(x + c);
    float sum = hsum((a0 + a1) + (a2 + a3));
    for (; c < cols; ++c)
        sum += loadW1(w + c) * x[c];
    return sum;
}

template <typename W>
void gemvRowsOf(const W* w, int rows, int cols, const float* x, const float* bias, float* y)
{
    for (int r = 0; r < rows; ++r) {
        const float v = dotRow(w + size_t(r) * size_t(cols), x, cols);
        y[r] = bias ? v + bias[r] : v;
    }
}

// y[c] += a · x[c].
template <typename W>
inline void axpy(float a, const W* x, int n, float* y)
{
    int c = 0;
    for (; c + kVec <= n; c += kVec)
        storeVec(y + c, loadVec(y + c) + a * loadW(x + c));
    for (; c < n; ++c)
        y[c] += a * loadW1(x + c);
}

// y[c] += Σ_i a[i] · Wt[i][c] over the rows of an input-major slice, one row at a time (one
// sequential stream of weights; y stays in L1).
template <typename W>
void gemvInputMajorOf(const W* wt, int inputs, int cols, const float* a, float* y)
{
    for (int i = 0; i < inputs; ++i)
        axpy(a[i], wt + size_t(i) * size_t(cols), cols, y);
}

// Rows per block of a batch: about 16 KB of weights, a few microseconds of work.
int blockRows(int cols, bool half)
{
    const int bytesPerRow = cols * (half ? 2 : 4);
    return std::clamp(16384 / std::max(bytesPerRow, 1), 4, 256) / 4 * 4;
}

}  // namespace

void gemvRows(const uint16_t* w16, const float* w32, int rows, int cols, const float* x, const float* bias, float* y)
{
    if (w16)
        gemvRowsOf(w16, rows, cols, x, bias, y);
    else
        gemvRowsOf(w32, rows, cols, x, bias, y);
}

void gemvInputMajor(const uint16_t* w16, const float* w32, int inputs, int cols, const float* a, float* y)
{
    if (w16)
        gemvInputMajorOf(w16, inputs, cols, a, y);
    else
        gemvInputMajorOf(w32, inputs, cols, a, y);
}

void gemvBatch(std::span<const GemvJob> jobs)
{
    // Block boundaries depend on the shapes only, never on the thread count.
    std::vector<size_t> firstBlock(jobs.size() + 1, 0);
    std::vector<int> rowsPerBlock(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        rowsPerBlock[j] = blockRows(jobs[j].cols, jobs[j].w16 != nullptr);
        firstBlock[j + 1] = firstBlock[j] + size_t((jobs[j].rows + rowsPerBlock[j] - 1) / rowsPerBlock[j]);
    }
    const size_t blocks = firstBlock.back();
    auto runBlock = [&](size_t block) {
        const size_t j = size_t(std::upper_bound(firstBlock.begin(), firstBlock.end(), block) - firstBlock.begin()) - 1;
        const GemvJob& job = jobs[j];
        const int r0 = int(block - firstBlock[j]) * rowsPerBlock[j];
        const int n = std::min(job.rows, r0 + rowsPerBlock[j]) - r0;
        const size_t off = size_t(r0) * size_t(job.cols);
        float out[256];
        gemvRows(job.w16 ? job.w16 + off : nullptr, job.w16 ? nullptr : job.w32 + off, n, job.cols, job.x,
                 job.bias ? job.bias + r0 : nullptr, out);
        for (int i = 0; i < n; ++i)
            job.y[r0 + i] = job.accumulate ? job.y[r0 + i] + out[i] : out[i];
    };
    // Small batches are not worth waking the workers for.
    size_t bytes = 0;
    for (const GemvJob& job : jobs)
        bytes += size_t(job.rows) * size_t(job.cols) * (job.w16 ? 2 : 4);
    if (bytes < 48 * 1024 || threadCount() == 1) {
        for (size_t b = 0; b < blocks; ++b)
            runBlock(b);
        return;
    }
    parallelTasks(blocks, runBlock);
}

namespace {
// in and out may be the same row: the statistics are taken before anything is written.
void normRow(const float* in, float* out, int n, const WhisperModel::Norm& norm)
{
    const float mean = laneSum(in, n) / float(n);
    float acc[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += (in[i + l] - mean) * (in[i + l] - mean);
    float var = 0.0f;
    for (int l = 0; l < kLanes; ++l)
        var += acc[l];
    for (; i < n; ++i)
        var += (in[i] - mean) * (in[i] - mean);
    const float inv = 1.0f / std::sqrt(var / float(n) + 1e-5f);
    for (int j = 0; j < n; ++j)
        out[j] = (in[j] - mean) * inv * norm.weight[j] + norm.bias[j];
}
}  // namespace

void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y)
{
    parallelFor(size_t(rows), 128, [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r)
            normRow(x + r * size_t(n), y + r * size_t(n), n, norm);
    });
}

void biasLayerNorm(float* x, int rows, int n, const float* bias, const WhisperModel::Norm& norm, float* y)
{
    parallelFor(size_t(rows), 128, [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            float* in = x + r * size_t(n);
            if (bias) {
                for (int i = 0; i < n; ++i)
                    in[i] += bias[i];
            }
            normRow(in, y + r * size_t(n), n, norm);
        }
    });
}

void gelu(float* x, size_t n)
{
    parallelFor(n, 1 << 16, [x](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const float v = x[i];
            x[i] = 0.5f * v * (1.0f + fastErf(v * 0.70710678118654752f));
        }
    });
}

void biasGelu(float* x, int rows, int n, const float* bias, const float* add)
{
    parallelFor(size_t(rows), std::max<size_t>(1, size_t(65536 / std::max(n, 1))), [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            float* row = x + r * size_t(n);
            const float* extra = add ? add + r * size_t(n) : nullptr;
            for (int i = 0; i < n; ++i) {
                const float v = bias ? row[i] + bias[i] : row[i];
                row[i] = 0.5f * v * (1.0f + fastErf(v * 0.70710678118654752f));
            }
            if (extra) {
                for (int i = 0; i < n; ++i)
                    row[i] += extra[i];
            }
        }
    });
}

void softmaxRows(float* x, int rows, int n)
{
    parallelFor(size_t(rows), std::max<size_t>(1, size_t(65536 / std::max(n, 1))), [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            float* row = x + r * size_t(n);
            const float maxv = laneMax(row, n);
            for (int i = 0; i < n; ++i)
                row[i] = fastExp(row[i] - maxv);
            const float inv = 1.0f / laneSum(row, n);
            for (int i = 0; i < n; ++i)
                row[i] *= inv;
        }
    });
}

namespace {

// Tiles: scores in kScoreRows × kKeyTile, products (the weighted sum of values among them) in
// kSumRows × kWide vectors; a block of kBlockRows queries (a multiple of both row counts) keeps
// its scores (kBlockRows × T) in L2.
constexpr int kKeyTile = 2 * kVec;
constexpr int kSumRows = 6;
constexpr int kBlockRows = 48;

// s[r][0..kKeyTile) = scale · Σ_d q[r][d] · kT[d][0..kKeyTile) for kScoreRows packed query rows.
void scoreTile(const float* q, int D, const float* kT, size_t ldk, float scale, float* s, size_t lds)
{
    Vec acc[kScoreRows][2] = {};
    for (int d = 0; d < D; ++d) {
        const Vec k0 = loadVec(kT + size_t(d) * ldk), k1 = loadVec(kT + size_t(d) * ldk + kVec);
        for (int r = 0; r < kScoreRows; ++r) {
            const float qv = q[r * D + d];
            acc[r][0] += qv * k0;
            acc[r][1] += qv * k1;
        }
    }
    for (int r = 0; r < kScoreRows; ++r) {
        storeVec(s + size_t(r) * lds, acc[r][0] * scale);
        storeVec(s + size_t(r) * lds + kVec, acc[r][1] * scale);
    }
}

// out[r][0..kVec·NV) = inv[r] · Σ_j p[r][j] · v[j][0..kVec·NV) + bias, for the first `rows` of kSumRows.
template <int NV>
void sumTile(const float* p, size_t ldp, const float* v, size_t ldv, int T, const float* inv, const float* bias,
             int rows, float* out, size_t ldo)
{
    Vec acc[kSumRows][NV] = {};
    for (int j = 0; j < T; ++j) {
        Vec vv[NV];
        for (int n = 0; n < NV; ++n)
            vv[n] = loadVec(v + size_t(j) * ldv + size_t(n) * kVec);
        for (int r = 0; r < kSumRows; ++r) {
            const float pr = p[size_t(r) * ldp + size_t(j)];
            for (int n = 0; n < NV; ++n)
                acc[r][n] += pr * vv[n];
        }
    }
    // A fixed trip count with a test inside: indexing acc by a run-time bound would keep it in memory.
    for (int r = 0; r < kSumRows; ++r) {
        if (r >= rows)
            continue;
        for (int n = 0; n < NV; ++n) {
            Vec o = acc[r][n] * inv[r];
            if (bias)
                o += loadVec(bias + n * kVec);
            storeVec(out + size_t(r) * ldo + size_t(n) * kVec, o);
        }
    }
}

// One head's rows [row0, row0 + rows) with rows ≤ kBlockRows; scratch holds kBlockRows · (D + ldk + 1).
void attentionBlock(const float* q, const float* qBias, const float* kT, size_t ldk, const float* v,
                    const float* vBias, int T, int S, int D, float scale, int row0, int rows, float* out, float* scratch)
{
    float* qp = scratch;                           // kBlockRows × D, rows past `rows` zero
    float* sc = qp + size_t(kBlockRows) * size_t(D);  // kBlockRows × ldk
    float* inv = sc + size_t(kBlockRows) * ldk;     // kBlockRows
    for (int r = 0; r < kBlockRows; ++r) {
        float* dst = qp + size_t(r) * size_t(D);
        if (r >= rows) {
            std::fill(dst, dst + D, 0.0f);
            continue;
        }
        const float* src = q + size_t(row0 + r) * size_t(S);
        for (int d = 0; d < D; ++d)
            dst[d] = qBias ? src[d] + qBias[d] : src[d];
    }
    // Key tiles outermost: a tile of kT (D × 32) stays in L1 across the block's query rows.
    const int blockRows = (rows + kScoreRows - 1) / kScoreRows * kScoreRows;
    for (size_t j = 0; j < size_t(T); j += kKeyTile)
        for (int r = 0; r < blockRows; r += kScoreRows)
            scoreTile(qp + size_t(r) * size_t(D), D, kT + j, ldk, scale, sc + size_t(r) * ldk + j, ldk);
    for (int r = 0; r < rows; ++r) {
        float* row = sc + size_t(r) * ldk;
        const float maxv = laneMax(row, T);
        for (int i = 0; i < T; ++i)
            row[i] = fastExp(row[i] - maxv);
        inv[r] = 1.0f / laneSum(row, T);
    }
    for (int r = 0; r < rows; r += kSumRows) {
        const int n = std::min(kSumRows, rows - r);
        const float* p = sc + size_t(r) * ldk;
        float* o = out + size_t(row0 + r) * size_t(S);
        int c = 0;
        for (; c + kWide * kVec <= D; c += kWide * kVec)
            sumTile<kWide>(p, ldk, v + c, size_t(S), T, inv + r, vBias ? vBias + c : nullptr, n, o + c, size_t(S));
        for (; c + kVec <= D; c += kVec)
            sumTile<1>(p, ldk, v + c, size_t(S), T, inv + r, vBias ? vBias + c : nullptr, n, o + c, size_t(S));
        // Narrow heads: the last columns one at a time.
        for (; c < D; ++c) {
            for (int i = 0; i < n; ++i) {
                const float* pr = p + size_t(i) * ldk;
                float sum = 0.0f;
                for (int j = 0; j < T; ++j)
                    sum += pr[j] * v[size_t(j) * size_t(S) + size_t(c)];
                o[size_t(i) * size_t(S) + size_t(c)] = sum * inv[r + i] + (vBias ? vBias[c] : 0.0f);
            }
        }
    }
}

// y[r][0..kVec·NV) = Σ_k x_r[k] · b[k][0..kVec·NV) (+ bias, + y) for kSumRows rows x_r, y_r, of
// which the first `rows` are stored (the others repeat a valid row and are dropped).
template <int NV, typename W>
void productTile(const float* const* x, int K, const W* b, size_t ldb, const float* bias, bool accumulate,
                 float* const* y, int rows)
{
    Vec acc[kSumRows][NV] = {};
    for (int k = 0; k < K; ++k) {
        Vec bv[NV];
        for (int n = 0; n < NV; ++n)
            bv[n] = loadW(b + size_t(k) * ldb + size_t(n) * kVec);
        for (int r = 0; r < kSumRows; ++r) {
            const float xr = x[r][k];
            for (int n = 0; n < NV; ++n)
                acc[r][n] += xr * bv[n];
        }
    }
    for (int r = 0; r < kSumRows; ++r) {
        if (r >= rows)
            continue;
        for (int n = 0; n < NV; ++n) {
            Vec o = acc[r][n];
            if (bias)
                o += loadVec(bias + n * kVec);
            if (accumulate)
                o += loadVec(y[r] + n * kVec);
            storeVec(y[r] + n * kVec, o);
        }
    }
}

constexpr int kProductRows = 48;
constexpr int kProductColumns = kWide * kVec;

}  // namespace

bool tiledProductsPreferred() { return kVec == 16; }

namespace {
std::atomic<ProductKernel> g_productKernel{ProductKernel::Automatic};
}

void setProductKernel(ProductKernel kernel) { g_productKernel = kernel; }

void transpose(const float* a, int rows, int cols, float* at, size_t ldat)
{
    // Sixteen columns at a time: each row of a gives one cache line to sixteen rows of at.
    parallelFor(size_t(cols + 15) / 16, 2, [&](size_t begin, size_t end) {
        for (size_t c0 = begin * 16; c0 < std::min(end * 16, size_t(cols)); c0 += 16) {
            const size_t c1 = std::min(c0 + 16, size_t(cols));
            for (size_t r = 0; r < size_t(rows); ++r) {
                const float* src = a + r * size_t(cols);
                for (size_t c = c0; c < c1; ++c)
                    at[c * ldat + r] = src[c];
            }
        }
    });
}

namespace {

template <typename W>
void linearTransposedOf(const float* x, int rows, int in, const W* wt, int out, const float* bias, float* y,
                        bool accumulate)
{
    const size_t rowBlocks = size_t(rows + kProductRows - 1) / kProductRows;
    const size_t colBlocks = size_t(out + kProductColumns - 1) / kProductColumns;
    const size_t tasks = rowBlocks * colBlocks;
    std::atomic<size_t> next{0};
    parallelFor(std::min(tasks, size_t(threadCount())), 1, [&](size_t, size_t) {
        for (size_t task = next++; task < tasks; task = next++) {
            const int r0 = int(task / colBlocks) * kProductRows, c0 = int(task % colBlocks) * kProductColumns;
            const int r1 = std::min(rows, r0 + kProductRows), c1 = std::min(out, c0 + kProductColumns);
            for (int r = r0; r < r1; r += kSumRows) {
                const int n = std::min(kSumRows, r1 - r);
                const float* xr[kSumRows];
                float* yr[kSumRows];
                for (int i = 0; i < kSumRows; ++i) {
                    const int row = r + std::min(i, n - 1);
                    xr[i] = x + size_t(row) * size_t(in);
                    yr[i] = y + size_t(row) * size_t(out);
                }
                int c = c0;
                if (c + kWide * kVec <= c1) {
                    float* yc[kSumRows];
                    for (int i = 0; i < kSumRows; ++i)
                        yc[i] = yr[i] + c;
                    productTile<kWide>(xr, in, wt + c, size_t(out), bias ? bias + c : nullptr, accumulate, yc, n);
                    c += kWide * kVec;
                }
                for (; c + kVec <= c1; c += kVec) {
                    float* yc[kSumRows];
                    for (int i = 0; i < kSumRows; ++i)
                        yc[i] = yr[i] + c;
                    productTile<1>(xr, in, wt + c, size_t(out), bias ? bias + c : nullptr, accumulate, yc, n);
                }
                // Outputs past the last whole vector one at a time.
                for (; c < c1; ++c) {
                    for (int i = 0; i < n; ++i) {
                        float sum = bias ? bias[c] : 0.0f;
                        for (int k = 0; k < in; ++k)
                            sum += xr[i][k] * loadW1(wt + size_t(k) * size_t(out) + size_t(c));
                        yr[i][c] = accumulate ? yr[i][c] + sum : sum;
                    }
                }
            }
        }
    });
}

}  // namespace

void linearTransposed(const float* x, int rows, int in, const float* wt, int out, const float* bias, float* y,
                      bool accumulate)
{
    linearTransposedOf(x, rows, in, wt, out, bias, y, accumulate);
}

void linearTransposed(const float* x, int rows, int in, const uint16_t* wt, int out, const float* bias, float* y,
                      bool accumulate)
{
    linearTransposedOf(x, rows, in, wt, out, bias, y, accumulate);
}

size_t attentionKeyStride(int T) { return (size_t(std::max(T, 1)) + kKeyTile - 1) / kKeyTile * kKeyTile; }

void selfAttention(const float* q, const float* qBias, const float* keysT, const float* v, const float* vBias, int T,
                   int S, int heads, float scale, float* out)
{
    const int D = S / heads;
    const size_t ldk = attentionKeyStride(T);
    // The last block of each head may be partial (1500 = 31 · 48 + 12).
    const int blocks = (T + kBlockRows - 1) / kBlockRows;
    const size_t tasks = size_t(heads) * size_t(blocks);
    // Blocks are handed out one at a time: a core slowed by other work takes fewer.
    std::atomic<size_t> next{0};
    parallelFor(std::min(tasks, size_t(threadCount())), 1, [&](size_t, size_t) {
        thread_local std::vector<float> scratch;
        const size_t need = size_t(kBlockRows) * (size_t(D) + ldk + 1);
        if (scratch.size() < need)
            scratch.resize(need);
        for (size_t task = next++; task < tasks; task = next++) {
            const int head = int(task / size_t(blocks)), block = int(task % size_t(blocks));
            const size_t off = size_t(head) * size_t(D);
            const int row0 = block * kBlockRows;
            attentionBlock(q + off, qBias ? qBias + off : nullptr, keysT + off * ldk, ldk, v + off,
                           vBias ? vBias + off : nullptr, T, S, D, scale, row0, std::min(kBlockRows, T - row0),
                           out + off, scratch.data());
        }
    });
}

namespace {

// Blocks of a product run on OpenBLAS: bounds fixed by the shape, each block one call.
constexpr int kBlasBlockRows = 192;
constexpr int kBlasBlockColumns = 192;

// OpenBLAS cuts a product differently for every thread count and core type, which changes the
// order of its sums: it is kept at one thread, and the engine's workers run the blocks.
void ensureBlasSingleThreaded()
{
    static const bool once = [] {
        openblas_set_num_threads(1);
        return true;
    }();
    (void)once;
}

// at[c][r] = widened a[r][c], a vector of columns at a time.
void transposeHalf(const uint16_t* a, int rows, int cols, float* at, size_t ldat)
{
    constexpr size_t w = size_t(kVec);
    parallelFor(size_t(cols) / w + 1, 2, [&](size_t begin, size_t end) {
        for (size_t c0 = begin * w; c0 < std::min(end * w, size_t(cols)); c0 += w) {
            const size_t c1 = std::min(c0 + w, size_t(cols));
            for (size_t r = 0; r < size_t(rows); ++r) {
                const uint16_t* src = a + r * size_t(cols);
                if (c1 - c0 == size_t(kVec)) {
                    const Vec v = loadHalfVec(src + c0);
                    for (int l = 0; l < kVec; ++l)
                        at[(c0 + size_t(l)) * ldat + r] = v[l];
                    continue;
                }
                for (size_t c = c0; c < c1; ++c)
                    at[c * ldat + r] = halfToFloat(src[c]);
            }
        }
    });
}

void widen(const uint16_t* a, size_t n, float* out)
{
    parallelFor(n, 1 << 16, [&](size_t begin, size_t end) {
        size_t i = begin;
        for (; i + kVec <= end; i += kVec)
            storeVec(out + i, loadHalfVec(a + i));
        for (; i < end; ++i)
            out[i] = halfToFloat(a[i]);
    });
}

}  // namespace

void product(const float* x, int rows, const WhisperModel::Linear& layer, const float* bias, float* y, bool accumulate,
             std::vector<float>& scratch)
{
    const int in = layer.in, out = layer.out;
    const size_t weights = size_t(in) * size_t(out);
    if (rows == 1 && !layer.inputMajor) {
        const GemvJob job{layer.weightF16, layer.weightF16 ? nullptr : layer.weight, out, in, x, bias, y, accumulate};
        gemvBatch(std::span<const GemvJob>(&job, 1));
        return;
    }
    const ProductKernel kernel = g_productKernel.load();
    if (kernel == ProductKernel::Tiled || (kernel == ProductKernel::Automatic && tiledProductsPreferred())) {
        // The tiled kernel reads Wᵀ, in f16 or f32: the model holds the matrices of products over
        // many rows that way; others are transposed first.
        if (layer.inputMajor) {
            if (layer.weight)
                linearTransposed(x, rows, in, layer.weight, out, bias, y, accumulate);
            else
                linearTransposed(x, rows, in, layer.weightF16, out, bias, y, accumulate);
            return;
        }
        if (scratch.size() < weights)
            scratch.resize(weights);
        if (layer.weight)
            transpose(layer.weight, out, in, scratch.data(), size_t(out));
        else
            transposeHalf(layer.weightF16, out, in, scratch.data(), size_t(out));
        linearTransposed(x, rows, in, scratch.data(), out, bias, y, accumulate);
        return;
    }
    const float* w = layer.weight;
    if (!w) {
        if (scratch.size() < weights)
            scratch.resize(weights);
        widen(layer.weightF16, weights, scratch.data());
        w = scratch.data();
    }
    ensureBlasSingleThreaded();
    const int rowBlocks = (rows + kBlasBlockRows - 1) / kBlasBlockRows;
    const int colBlocks = (out + kBlasBlockColumns - 1) / kBlasBlockColumns;
    parallelTasks(size_t(rowBlocks) * size_t(colBlocks), [&](size_t task) {
        const int r0 = int(task / size_t(colBlocks)) * kBlasBlockRows, c0 = int(task % size_t(colBlocks)) * kBlasBlockColumns;
        const int rb = std::min(kBlasBlockRows, rows - r0), cb = std::min(kBlasBlockColumns, out - c0);
        float* yb = y + size_t(r0) * size_t(out) + size_t(c0);
        const float beta = accumulate ? 1.0f : 0.0f;
        if (layer.inputMajor)
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rb, cb, in, 1.0f, x + size_t(r0) * size_t(in), in,
                        w + c0, out, beta, yb, out);
        else
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rb, cb, in, 1.0f, x + size_t(r0) * size_t(in), in,
                        w + size_t(c0) * size_t(in), in, beta, yb, out);
        if (bias) {
            for (int r = 0; r < rb; ++r)
                for (int c = 0; c < cb; ++c)
                    yb[size_t(r) * size_t(out) + size_t(c)] += bias[c0 + c];
        }
    });
}

uint16_t floatToHalf(float value)
{
    uint32_t x;
    std::memcpy(&x, &value, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const uint32_t absx = x & 0x7fffffff;
    if (absx >= 0x7f800000)  // inf / nan
        return uint16_t(sign | 0x7c00 | (absx > 0x7f800000 ? 0x200 : 0));
    if (absx >= 0x477ff000)  // rounds past the largest half
        return uint16_t(sign | 0x7c00);
    if (absx < 0x38800000) {  // subnormal half (or zero)
        const float scaled = std::fabs(value) * 16777216.0f;  // 2^24: units of the smallest half
        return uint16_t(sign | uint32_t(std::nearbyint(scaled)));
    }
    const uint32_t mant = absx & 0x7fffff;
    const uint32_t exp = (absx >> 23) - 112;
    uint32_t h = (exp << 10) | (mant >> 13);
    const uint32_t rest = mant & 0x1fff;
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1)))
        ++h;
    return uint16_t(sign | h);
}

void toHalf(const float* x, size_t n, uint16_t* out)
{
    size_t i = 0;
#if defined(__AVX512F__)
    for (; i + 16 <= n; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtps_ph(_mm512_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT));
#elif defined(LIRRA_WHISPER_F16C)
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(_mm256_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT));
#endif
    for (; i < n; ++i)
        out[i] = floatToHalf(x[i]);
}

int keyTileWidth() { return 4 * kVec; }

void packKeyTiles(const float* keys, size_t ld, int count, int D, uint16_t* tiles)
{
    const int w = keyTileWidth();
    const int tileCount = (count + w - 1) / w;
    std::vector<float> column(static_cast<size_t>(w));
    for (int t = 0; t < tileCount; ++t) {
        uint16_t* tile = tiles + size_t(t) * size_t(D) * size_t(w);
        for (int d = 0; d < D; ++d) {
            for (int i = 0; i < w; ++i) {
                const int j = t * w + i;
                column[size_t(i)] = j < count ? keys[size_t(j) * ld + size_t(d)] : 0.0f;
            }
            toHalf(column.data(), size_t(w), tile + size_t(d) * size_t(w));
        }
    }
}

void tileScores(const float* q, const uint16_t* tiles, int count, int D, float scale, float* scores)
{
    constexpr int w = 4 * kVec;
    const int tileCount = (count + w - 1) / w;
    for (int t = 0; t < tileCount; ++t) {
        const uint16_t* tile = tiles + size_t(t) * size_t(D) * size_t(w);
        Vec a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int d = 0; d < D; ++d) {
            const float qd = q[d];
            const uint16_t* row = tile + size_t(d) * size_t(w);
            a0 += qd * loadHalfVec(row);
            a1 += qd * loadHalfVec(row + kVec);
            a2 += qd * loadHalfVec(row + 2 * kVec);
            a3 += qd * loadHalfVec(row + 3 * kVec);
        }
        float* s = scores + size_t(t) * size_t(w);
        storeVec(s, a0 * scale);
        storeVec(s + kVec, a1 * scale);
        storeVec(s + 2 * kVec, a2 * scale);
        storeVec(s + 3 * kVec, a3 * scale);
    }
}

void rowScores(const float* q, const float* keys, int count, int D, float scale, float* scores)
{
    for (int j = 0; j < count; ++j) {
        const float* k = keys + size_t(j) * size_t(D);
        Vec acc = {};
        int d = 0;
        for (; d + kVec <= D; d += kVec)
            acc += loadVec(q + d) * loadVec(k + d);
        float sum = hsum(acc);
        for (; d < D; ++d)
            sum += q[d] * k[d];
        scores[j] = scale * sum;
    }
}

float softmaxInPlace(float* s, int n)
{
    const float maxv = laneMax(s, n);
    for (int i = 0; i < n; ++i)
        s[i] = fastExp(s[i] - maxv);
    return laneSum(s, n);
}

namespace {

// out[0..NV·kVec) = Σ_j p[j] · v_j, the rows D apart, in two interleaved chains of sums.
template <int NV, typename V>
void weightedValuesOf(const float* p, const V* values, int count, int D, float* out)
{
    Vec even[NV] = {}, odd[NV] = {};
    int j = 0;
    for (; j + 2 <= count; j += 2) {
        const V* v0 = values + size_t(j) * size_t(D);
        const V* v1 = v0 + D;
        for (int n = 0; n < NV; ++n) {
            even[n] += p[j] * loadW(v0 + n * kVec);
            odd[n] += p[j + 1] * loadW(v1 + n * kVec);
        }
    }
    if (j < count) {
        const V* v0 = values + size_t(j) * size_t(D);
        for (int n = 0; n < NV; ++n)
            even[n] += p[j] * loadW(v0 + n * kVec);
    }
    for (int n = 0; n < NV; ++n)
        storeVec(out + n * kVec, even[n] + odd[n]);
}

template <typename V>
void weightedValuesAny(const float* p, const V* values, int count, int D, float* out)
{
    switch (D % kVec == 0 ? D / kVec : 0) {
    case 1: return weightedValuesOf<1>(p, values, count, D, out);
    case 2: return weightedValuesOf<2>(p, values, count, D, out);
    case 4: return weightedValuesOf<4>(p, values, count, D, out);
    case 8: return weightedValuesOf<8>(p, values, count, D, out);
    default: break;
    }
    // Heads of other sizes: row by row, each output its own chain of sums.
    std::fill(out, out + D, 0.0f);
    for (int j = 0; j < count; ++j)
        axpy(p[j], values + size_t(j) * size_t(D), D, out);
}

}  // namespace

void weightedValues(const float* p, const uint16_t* values, int count, int D, float* out)
{
    weightedValuesAny(p, values, count, D, out);
}

void weightedValues(const float* p, const float* values, int count, int D, float* out)
{
    weightedValuesAny(p, values, count, D, out);
}

}  // namespace WhisperKernels
