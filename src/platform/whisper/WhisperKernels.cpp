#include "WhisperKernels.h"

#include "WhisperKernelPath.h"

#include "platform/lazyload/LazyLibrary.h"

#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace WhisperKernels {

namespace {
std::atomic<int> g_threads{0};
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

// ---- The instruction set, chosen once at start ----

namespace {

#if defined(__x86_64__)
bool hasF16c()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}
#endif

bool processorRuns(InstructionSet set)
{
#if defined(__x86_64__)
    // The library's checks include the operating system's: it saves the wider registers.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && hasF16c();
    switch (set) {
    case InstructionSet::Portable: return true;
    case InstructionSet::Avx2: return avx2;
    case InstructionSet::Avx512:
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    }
    return false;
#else
    return set == InstructionSet::Portable;
#endif
}

const KernelPath& tableOf(InstructionSet set)
{
#if defined(__x86_64__)
    if (set == InstructionSet::Avx512)
        return avx512::table;
    if (set == InstructionSet::Avx2)
        return avx2::table;
#endif
    return portable::table;
}

InstructionSet bestInstructionSet()
{
    for (const InstructionSet set : {InstructionSet::Avx512, InstructionSet::Avx2}) {
        if (processorRuns(set))
            return set;
    }
    return InstructionSet::Portable;
}

// OpenBLAS chooses its kernels by the processor when it is opened, and Debian's 0.3.21 does
// not know the newest ones: on a Zen 5, which has AVX-512, it takes its Haswell (AVX2) kernels.
// It is opened lazily, by the engine's first product (after this ran, at start), and reads
// OPENBLAS_CORETYPE then; a value the user set is theirs and stays.
void askOpenBlasForAvx512Kernels()
{
#if defined(__x86_64__)
    if (!processorRuns(InstructionSet::Avx512) || !__builtin_cpu_supports("avx512cd"))
        return;
    const char* asked = std::getenv("OPENBLAS_CORETYPE");
    if ((asked && *asked) || LazyLibraries::isLoaded("libopenblas.so.0"))
        return;  // the user's choice, or a build that linked OpenBLAS as usual (it has chosen)
    ::setenv("OPENBLAS_CORETYPE", "SkylakeX", 1);
#endif
}

std::atomic<const KernelPath*> g_path{nullptr};
std::atomic<InstructionSet> g_instructionSet{InstructionSet::Portable};

const KernelPath& chooseOnce()
{
    static const KernelPath* const chosen = [] {
        const InstructionSet set = bestInstructionSet();
        askOpenBlasForAvx512Kernels();
        g_instructionSet.store(set);
        g_path.store(&tableOf(set));
        return &tableOf(set);
    }();
    return *chosen;
}

// At start, before main() and before any other thread exists: the environment is set while
// nothing can read it at the same time.
[[maybe_unused]] const KernelPath& g_chosenAtStart = chooseOnce();

inline const KernelPath& path()
{
    const KernelPath* p = g_path.load(std::memory_order_acquire);
    return p ? *p : chooseOnce();
}

}  // namespace

InstructionSet instructionSet()
{
    chooseOnce();
    return g_instructionSet.load();
}

bool supports(InstructionSet set) { return processorRuns(set); }

bool setInstructionSet(InstructionSet set)
{
    chooseOnce();
    if (!processorRuns(set))
        return false;
    g_instructionSet.store(set);
    g_path.store(&tableOf(set), std::memory_order_release);
    return true;
}

void resetInstructionSet() { setInstructionSet(bestInstructionSet()); }

const char* instructionSetName(InstructionSet set) { return tableOf(set).name; }

// ---- The kernels of the chosen path ----

void gemvRows(const uint16_t* w16, const float* w32, int rows, int cols, const float* x, const float* bias, float* y)
{
    if (w16)
        path().gemvRows16(w16, rows, cols, x, bias, y);
    else
        path().gemvRows32(w32, rows, cols, x, bias, y);
}

void gemvInputMajor(const uint16_t* w16, const float* w32, int inputs, int cols, const float* a, float* y)
{
    if (w16)
        path().gemvInputMajor16(w16, inputs, cols, a, y);
    else
        path().gemvInputMajor32(w32, inputs, cols, a, y);
}

void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y)
{
    path().layerNorm(x, rows, n, norm, y);
}

void biasLayerNorm(float* x, int rows, int n, const float* bias, const WhisperModel::Norm& norm, float* y)
{
    path().biasLayerNorm(x, rows, n, bias, norm, y);
}

void gelu(float* x, size_t n) { path().gelu(x, n); }

void biasGelu(float* x, int rows, int n, const float* bias, const float* add) { path().biasGelu(x, rows, n, bias, add); }

void softmaxRows(float* x, int rows, int n) { path().softmaxRows(x, rows, n); }

float softmaxInPlace(float* s, int n) { return path().softmaxInPlace(s, n); }

void linearTransposed(const float* x, int rows, int in, const float* wt, int out, const float* bias, float* y,
                      bool accumulate)
{
    path().linearTransposed32(x, rows, in, wt, out, bias, y, accumulate);
}

void linearTransposed(const float* x, int rows, int in, const uint16_t* wt, int out, const float* bias, float* y,
                      bool accumulate)
{
    path().linearTransposed16(x, rows, in, wt, out, bias, y, accumulate);
}

size_t attentionKeyStride(int T) { return path().attentionKeyStride(T); }

void selfAttention(const float* q, const float* qBias, const float* keysT, const float* v, const float* vBias, int T,
                   int S, int heads, float scale, float* out)
{
    path().selfAttention(q, qBias, keysT, v, vBias, T, S, heads, scale, out);
}

void toHalf(const float* x, size_t n, uint16_t* out) { path().toHalf(x, n, out); }

int keyTileWidth() { return path().keyTileWidth; }

void packKeyTiles(const float* keys, size_t ld, int count, int D, uint16_t* tiles)
{
    path().packKeyTiles(keys, ld, count, D, tiles);
}

void tileScores(const float* q, const uint16_t* tiles, int count, int D, float scale, float* scores)
{
    path().tileScores(q, tiles, count, D, scale, scores);
}

void rowScores(const float* q, const float* keys, int count, int D, float scale, float* scores)
{
    path().rowScores(q, keys, count, D, scale, scores);
}

void weightedValues(const float* p, const uint16_t* values, int count, int D, float* out)
{
    path().weightedValues16(p, values, count, D, out);
}

void weightedValues(const float* p, const float* values, int count, int D, float* out)
{
    path().weightedValues32(p, values, count, D, out);
}

void widen(const uint16_t* a, size_t n, float* out) { path().widen(a, n, out); }

bool tiledProductsPreferred() { return path().tiledProductsPreferred; }

// ---- What every path shares ----

namespace {

// Rows per block of a batch: about 16 KB of weights, a few microseconds of work.
int blockRows(int cols, bool half)
{
    const int bytesPerRow = cols * (half ? 2 : 4);
    return std::clamp(16384 / std::max(bytesPerRow, 1), 4, 256) / 4 * 4;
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
            path().transposeHalf(layer.weightF16, out, in, scratch.data(), size_t(out));
        linearTransposed(x, rows, in, scratch.data(), out, bias, y, accumulate);
        return;
    }
    const float* w = layer.weight;
    if (!w) {
        if (scratch.size() < weights)
            scratch.resize(weights);
        path().widen(layer.weightF16, weights, scratch.data());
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

}  // namespace WhisperKernels
