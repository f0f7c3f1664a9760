#include "WhisperKernels.h"

#include <cblas.h>
#if defined(__F16C__) && defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define LIRRA_WHISPER_F16C 1
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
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
    threads = std::max(1, threads);
    g_threads = threads;
    openblas_set_num_threads(threads);
}

int threadCount()
{
    const int t = g_threads.load();
    return t > 0 ? t : int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Persistent workers for parallelFor: creating threads per loop costs milliseconds on some
// virtual machines, far more than a decoder step. Jobs never wait on each other, so a plain
// shared queue cannot deadlock, also with several transcriptions running at once.
class WorkerPool {
public:
    void run(std::vector<std::function<void()>>& jobs)
    {
        std::unique_lock lock(m_mutex);
        while (m_threads.size() < jobs.size() && m_threads.size() < 256)
            m_threads.emplace_back([this] { work(); });
        for (auto& job : jobs)
            m_queue.push_back(std::move(job));
        lock.unlock();
        m_wake.notify_all();
    }

private:
    void work()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            auto job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
};

WorkerPool& workerPool()
{
    // Never destroyed: a transcription still running on another thread at exit keeps working.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

}  // namespace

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

void gemvHalf(const uint16_t* w, int rows, int cols, const float* x, float* y, bool accumulate)
{
    parallelFor(size_t(rows), 4096, [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            const uint16_t* row = w + r * size_t(cols);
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
            y[r] = accumulate ? y[r] + sum : sum;
        }
    });
}

void linear(const float* x, int rows, const WhisperModel::Linear& layer, float* y, bool accumulate)
{
    const int in = layer.in, out = layer.out;
    const float beta = accumulate ? 1.0f : 0.0f;
    if (rows == 1 && layer.weightF16) {
        gemvHalf(layer.weightF16, out, in, x, y, accumulate);
    } else if (rows == 1) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, out, in, 1.0f, layer.weight, in, x, 1, beta, y, 1);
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

void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y)
{
    parallelFor(size_t(rows), 128, [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            const float* in = x + r * size_t(n);
            float* out = y + r * size_t(n);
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

}  // namespace WhisperKernels
