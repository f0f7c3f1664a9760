/*
 * Runs speaker diarization for a meeting. It builds the engine off the main thread, feeds it the
 * system audio collected since the last pass, and turns its numbered segments into sorted "Speaker
 * N" time ranges. Both off-thread steps pass their result or error through a shared WorkerOutcome
 * and are awaited as QFuture<void>. A QPointer guard covers the case where the service was
 * destroyed during the wait. DiarizationSampleBuffer stores samples in fixed 16000-sample blocks,
 * so a pass takes them by swapping the block list rather than copying. m_meeting and m_numbering
 * keep a pass that finishes late from renumbering a newer meeting.
 */
#include "SpeakerDiarizationService.h"

#include "platform/diarization/ClassicalDiarizer.h"
#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <system_error>
#include <variant>

namespace {

std::shared_ptr<DiarizationEngine> makeClassicalDiarizer(const QString& folder)
{
    // The folder is converted to the local file-system encoding for the engine's std::string path.
    return ClassicalDiarizer::create({QFile::encodeName(folder).toStdString()});
}

// Hands results from the worker thread back to the awaiting coroutine. The future awaited is a
// QFuture<void>: awaiting a cancelled QFuture<T> crashes QCoro 0.8, so values travel here.
template <typename T>
struct WorkerOutcome {
    // value is meaningful only when error stays empty. Each worker sets at most one error.
    T value{};
    std::optional<QString> error;
};

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

SpeakerDiarizationService::DiarizationError::DiarizationError(Case c, const QString& message)
    : m_case(c)
    , m_message(message)
{
    // The text is built once at construction, so what() can return a pointer that stays valid for
    // the error's lifetime.
    m_what = localizedDescription().toUtf8();
}

QString SpeakerDiarizationService::DiarizationError::localizedDescription() const
{
    switch (m_case) {
    case Case::diarizationFailed:
        return tr("Speaker diarization failed: ") + m_message;
    case Case::modelsNotLoaded:
        return tr("Speaker diarization models are not loaded.");
    case Case::insufficientAudio:
        return tr("Not enough audio accumulated for speaker diarization.");
    }
    return {};
}

SpeakerDiarizationService::SpeakerDiarizationService(QObject* parent)
    : SpeakerDiarizationService(makeClassicalDiarizer, parent)
{
}

SpeakerDiarizationService::SpeakerDiarizationService(EngineFactory engineFactory, QObject* parent)
    : QObject(parent)
    , m_engineFactory(std::move(engineFactory))
{
}

SpeakerDiarizationService::~SpeakerDiarizationService() = default;

std::optional<QString> SpeakerDiarizationService::modelFolder()
{
    const auto app = AppPaths::applicationFolder();
    if (!app)
        return std::nullopt;
    return *app + QLatin1Char('/') + QLatin1String(kModelFolderName);
}

QCoro::Task<void> SpeakerDiarizationService::loadModels()
{
    // A second call made while loading is under way returns at once, without waiting for the
    // engine to be ready.
    if (isModelLoaded || isModelLoading)
        co_return;
    isModelLoading = true;

    const auto app = AppPaths::applicationFolder();
    if (!app) {
        isModelLoading = false;
        throw PassedOnError(tr("The application folder is not available."));
    }
    // The model folder and the application folder above it are owner-only and never links.
    QString failure;
    const QString folder = *modelFolder();
    if (!AppPaths::makePrivateFolder(folder, &failure)) {
        isModelLoading = false;
        throw PassedOnError(failure);
    }

    auto outcome = std::make_shared<WorkerOutcome<std::shared_ptr<DiarizationEngine>>>();
    // The lambda copies the factory and folder and shares the outcome, so it touches no member of
    // the service off the main thread.
    QFuture<void> work = QtConcurrent::run([factory = m_engineFactory, folder, outcome] {
        try {
            outcome->value = factory(folder);
            if (!outcome->value)
                outcome->error = tr("The speaker diarization engine could not be created.");
        } catch (const std::exception& e) {
            outcome->error = describe(e);
        } catch (...) {
            outcome->error = tr("The speaker diarization engine could not be created.");
        }
    });
    QPointer<SpeakerDiarizationService> self(this);
    co_await work;
    // If the service was destroyed during the wait, this returns without touching any member.
    if (!self)
        co_return;

    // isModelLoading is reset on every failure, so a later call can try again.
    if (outcome->error) {
        isModelLoading = false;
        throw PassedOnError(*outcome->error);
    }
    diarizer = outcome->value;
    isModelLoaded = true;
    isModelLoading = false;
}

QCoro::Task<QList<SpeakerDiarizationService::SpeakerTimeRange>> SpeakerDiarizationService::diarize()
{
    if (!isModelLoaded || !diarizer)
        throw DiarizationError::modelsNotLoaded();
    // With the defaults, 32000 samples is two seconds at 16000 samples per second.
    if (qint64(accumulatedSamples.size()) < minimumSamplesForDiarization)
        throw DiarizationError::insufficientAudio();

    // The pass takes the new audio with it: the coordinator goes on appending to fresh blocks on
    // the main thread while the engine runs, and nothing is copied.
    const bool restart = accumulatedSamples.startsNewRecording();
    if (restart)
        m_numbering.reset();
    // Captured before the await, so a clearSamples() call during the pass can be detected
    // afterwards.
    const quint64 meeting = m_meeting;
    // takePending() counts these samples as handed over now, even if the pass then fails.
    auto pieces = std::make_shared<const DiarizationSampleBuffer::Blocks>(accumulatedSamples.takePending());
    auto outcome = std::make_shared<WorkerOutcome<std::vector<DiarizationSegment>>>();
    QFuture<void> work = QtConcurrent::run([engine = diarizer, pieces, restart, outcome] {
        try {
            // Each span views one block of at most 16000 samples. No samples are copied.
            std::vector<std::span<const float>> spans(pieces->begin(), pieces->end());
            outcome->value = engine->diarizeMore(spans, restart);
        } catch (const std::exception& e) {
            outcome->error = describe(e);
        } catch (...) {
            outcome->error = tr("The speaker diarization engine failed.");
        }
    });
    QPointer<SpeakerDiarizationService> self(this);
    co_await work;
    if (!self)
        co_return {};
    if (outcome->error)
        throw PassedOnError(*outcome->error);
    // A pass of a meeting that has ended meanwhile leaves the new meeting's numbers alone.
    if (meeting == m_meeting)
        outcome->value = m_numbering.renumber(std::move(outcome->value));

    QList<SpeakerTimeRange> ranges;
    for (const DiarizationSegment& segment : outcome->value) {
        std::optional<qint64> number;
        // A segment's speakers is either a single number or a list, and only the list's first
        // number is used. An empty list leaves no number, and the segment is skipped.
        if (const int* one = std::get_if<int>(&segment.speakers))
            number = *one;
        else if (const auto* list = std::get_if<std::vector<int>>(&segment.speakers); list && !list->empty())
            number = list->front();
        if (!number)
            continue;
        // Engine numbers start at 0, so speaker 0 becomes "Speaker 1".
        ranges.append({QStringLiteral("Speaker ") + QString::number(*number + 1), double(segment.start), double(segment.end)});
    }
    // The sort is stable, so ranges that start at the same time keep the engine's order.
    std::stable_sort(ranges.begin(), ranges.end(), [](const SpeakerTimeRange& a, const SpeakerTimeRange& b) { return a.startTime < b.startTime; });
    currentTimeline = ranges;
    co_return ranges;
}

void SpeakerDiarizationService::clearSamples()
{
    accumulatedSamples.clear();
    currentTimeline.clear();
    m_numbering.reset();
    // A pass still running sees a different meeting number and leaves the fresh numbering alone.
    ++m_meeting;
    if (diarizer)
        diarizer->release();
#ifdef __GLIBC__
    // Freed blocks stay in the allocator's heaps otherwise, and the process keeps the meeting's size.
    malloc_trim(0);
#endif
}

void DiarizationSampleBuffer::append(std::span<const float> samples)
{
    while (!samples.empty()) {
        // Fills the last block up to 16000 samples before opening another. For example, appending
        // 20000 samples to an empty buffer gives blocks of 16000 and 4000. A further 13000 then
        // puts 12000 into the second block and 1000 into a new third one.
        if (m_blocks.empty() || m_blocks.back().size() == kBlockSamples) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(kBlockSamples);
        }
        std::vector<float>& block = m_blocks.back();
        const std::size_t n = std::min(samples.size(), kBlockSamples - block.size());
        block.insert(block.end(), samples.begin(), samples.begin() + std::ptrdiff_t(n));
        m_pending += n;
        samples = samples.subspan(n);
    }
}

void DiarizationSampleBuffer::padTo(std::size_t count)
{
    // The shared silent block is appended piece by piece. For example, padding from 10000 to 40000
    // samples appends 16000 samples, then 14000.
    static const std::vector<float> silence(kBlockSamples, 0.0f);
    while (size() < count)
        append(std::span(silence).first(std::min(kBlockSamples, count - size())));
}

void DiarizationSampleBuffer::assign(std::size_t count, float value)
{
    clear();
    // One block of the value is built and appended repeatedly until count is reached. A count of 0
    // leaves the buffer empty.
    const std::vector<float> block(std::min(count, kBlockSamples), value);
    while (size() < count)
        append(std::span(block).first(std::min(block.size(), count - size())));
}

DiarizationSampleBuffer::Blocks DiarizationSampleBuffer::takePending()
{
    Blocks taken;
    // size() does not change: the pending samples move into m_handedOver, so startsNewRecording()
    // is false from now on.
    taken.swap(m_blocks);
    m_handedOver += m_pending;
    m_pending = 0;
    return taken;
}

std::vector<float> DiarizationSampleBuffer::pendingSamples() const
{
    std::vector<float> all;
    all.reserve(m_pending);
    for (const auto& block : m_blocks)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

void DiarizationSampleBuffer::clear()
{
    // Swapping with an empty list frees the blocks' memory, where clear() would keep the capacity.
    Blocks().swap(m_blocks);
    m_pending = 0;
    m_handedOver = 0;
}
