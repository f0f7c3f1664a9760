#include "WhisperKernels.h"

#include <cblas.h>
#if defined(__F16C__) && defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define LIRRA_WHISPER_F16C 1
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

void setThreadCount(int threads)
{
    g_threads = std::max(0, threads);
    openblas_set_num_threads(threadCount());
}

int threadCount()
{
    const int t = g_threads.load();
    return t > 0 ? t : int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The tasks of one parallelTasks call, taken one at a time by whoever is free.
struct Team {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<long> seats{0};  // helpers that may still join
    size_t tasks = 0;
    const std::function<void(size_t)>* fn = nullptr;

    void work()
    {
        for (size_t t = next++; t < tasks; t = next++) {
            (*fn)(t);
            done.fetch_add(1, std::memory_order_release);
        }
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
                        team->work();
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
    local.tasks = tasks;
    local.fn = &fn;
    if (pool.lead(&local, helpers)) {
        local.work();
        // Only the tasks already taken are waited for; they are short.
        WorkerPool::waitUntil([&] { return local.done.load(std::memory_order_acquire) >= tasks; });
        pool.dismiss();
        return;
    }
    // Another team holds the slot (a second transcription): queue jobs. The helpers may wake
    // after the caller has returned; they then find no task left and never touch fn.
    auto shared = std::make_shared<Team>();
    shared->tasks = tasks;
    shared->fn = &fn;
    std::vector<std::function<void()>> jobs(helpers, [shared] { shared->work(); });
    pool.run(jobs);
    shared->work();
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

float dotHalf(const uint16_t* row, const float* x, int cols)
{
    int c = 0;
    float sum = 0.0f;
#ifdef LIRRA_WHISPER_F16C
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    for (; c + 32 <= cols; c += 32) {
        a0 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c))), _mm256_loadu_ps(x + c), a0);
        a1 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c + 8))), _mm256_loadu_ps(x + c + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c + 16))), _mm256_loadu_ps(x + c + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c + 24))), _mm256_loadu_ps(x + c + 24), a3);
    }
    const __m256 a = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 h2 = _mm_add_ps(h, _mm_movehl_ps(h, h));
    sum = _mm_cvtss_f32(_mm_add_ss(h2, _mm_shuffle_ps(h2, h2, 1)));
#endif
    for (; c < cols; ++c)
        sum += halfToFloat(row[c]) * x[c];
    return sum;
}

float dotFloat(const float* row, const float* x, int cols)
{
    int c = 0;
    float sum = 0.0f;
#ifdef LIRRA_WHISPER_F16C
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    for (; c + 32 <= cols; c += 32) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + c), _mm256_loadu_ps(x + c), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + c + 8), _mm256_loadu_ps(x + c + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(row + c + 16), _mm256_loadu_ps(x + c + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(row + c + 24), _mm256_loadu_ps(x + c + 24), a3);
    }
    const __m256 a = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 h2 = _mm_add_ps(h, _mm_movehl_ps(h, h));
    sum = _mm_cvtss_f32(_mm_add_ss(h2, _mm_shuffle_ps(h2, h2, 1)));
#else
    float acc[kLanes] = {};
    for (; c + kLanes <= cols; c += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += row[c + l] * x[c + l];
    for (int l = 0; l < kLanes; ++l)
        sum += acc[l];
#endif
    for (; c < cols; ++c)
        sum += row[c] * x[c];
    return sum;
}

// Rows per block: about 16 KB of weights, a few microseconds of work, so a 384-row layer
// still splits over eight cores and the vocabulary product over any number.
int blockRows(int cols, bool half)
{
    const int bytesPerRow = cols * (half ? 2 : 4);
    return std::clamp(16384 / std::max(bytesPerRow, 1), 4, 256);
}

}  // namespace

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
        const int r1 = std::min(job.rows, r0 + rowsPerBlock[j]);
        for (int r = r0; r < r1; ++r) {
            const size_t off = size_t(r) * size_t(job.cols);
            float v = job.w16 ? dotHalf(job.w16 + off, job.x, job.cols) : dotFloat(job.w32 + off, job.x, job.cols);
            if (job.accumulate)
                v += job.y[r];
            if (job.bias)
                v += job.bias[r];
            job.y[r] = v;
        }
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

void gemvHalf(const uint16_t* w, int rows, int cols, const float* x, float* y, bool accumulate)
{
    const GemvJob job{w, nullptr, rows, cols, x, nullptr, y, accumulate};
    gemvBatch(std::span<const GemvJob>(&job, 1));
}

void linear(const float* x, int rows, const WhisperModel::Linear& layer, float* y, bool accumulate)
{
    const int in = layer.in, out = layer.out;
    const float beta = accumulate ? 1.0f : 0.0f;
    if (rows == 1) {
        // The engine's own product rather than sgemv: it splits a few hundred rows over the
        // workers and gives the same bits on any number of them.
        const GemvJob job{layer.weightF16, layer.weightF16 ? nullptr : layer.weight, out, in, x, layer.bias, y, accumulate};
        gemvBatch(std::span<const GemvJob>(&job, 1));
        return;
    } else {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, out, in, 1.0f, x, in, layer.weight, in, beta, y, out);
    }
    if (layer.bias) {
        parallelFor(size_t(rows), 256, [&](size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r) {
                float* row = y + r * size_t(out);
                for (int i = 0; i < out; ++i)
                    row[i] += layer.bias[i];
            }
        });
    }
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
template <int NV>
void productTile(const float* const* x, int K, const float* b, size_t ldb, const float* bias, bool accumulate,
                 float* const* y, int rows)
{
    Vec acc[kSumRows][NV] = {};
    for (int k = 0; k < K; ++k) {
        Vec bv[NV];
        for (int n = 0; n < NV; ++n)
            bv[n] = loadVec(b + size_t(k) * ldb + size_t(n) * kVec);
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

void linearTransposed(const float* x, int rows, int in, const float* wt, int out, const float* bias, float* y,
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
                            sum += xr[i][k] * wt[size_t(k) * size_t(out) + size_t(c)];
                        yr[i][c] = accumulate ? yr[i][c] + sum : sum;
                    }
                }
            }
        }
    });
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

}  // namespace WhisperKernels
