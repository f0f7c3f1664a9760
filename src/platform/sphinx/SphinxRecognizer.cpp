#include "platform/sphinx/SphinxRecognizer.h"

#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>

namespace {

LIRRA_LOGGING_CATEGORY(lcSphinx, "SpeechRecognizer")

// Audio is decoded in slices this long, so that an utterance ends within 100 ms of the decoder
// noticing the silence, whatever the size of the buffers fed.
constexpr std::size_t kSliceSamples = SphinxRecognizer::kSampleRate / 10;
// Partial hypotheses cost a backtrace: ask at most every 200 ms of audio.
constexpr std::int64_t kPartialEverySamples = SphinxRecognizer::kSampleRate / 5;
// A buffer stamped further than this from where the previous one ended starts a new stream.
constexpr std::int64_t kMaxStampDrift = SphinxRecognizer::kSampleRate / 10;

struct Item {
    std::vector<std::int16_t> samples;
    std::int64_t startSample = 0;
    bool end = false;
};

// Fillers, silences and sentence marks carry no words: "<s>", "</s>", "<sil>", "[NOISE]", "++UH++".
bool isFiller(const char* word)
{
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// "read(2)" -> "read": the alternative pronunciation is not part of the word.
QString plainWord(const char* word)
{
    QString text = QString::fromUtf8(word);
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren > 0 && text.endsWith(QLatin1Char(')')))
        text.truncate(paren);
    return text;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

struct SphinxRecognizer::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> items;
    std::atomic<bool> stop = false;
    std::atomic<double> workerCpuSeconds = 0.0;
    bool started = false;
};

SphinxRecognizer::SphinxRecognizer(QObject* parent) : QObject(parent), m_queue(std::make_shared<Queue>())
{
    qRegisterMetaType<SphinxResult>();
}

SphinxRecognizer::~SphinxRecognizer()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stop = true;
    }
    m_queue->wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SphinxRecognizer::prepare(const Options& options)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->started)
            return;
        m_queue->started = true;
    }
    m_thread = std::thread([this, options] { run(options); });
}

void SphinxRecognizer::feed(std::vector<std::int16_t> samples, std::int64_t startSample)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.push_back(Item{std::move(samples), startSample, false});
    }
    m_queue->wake.notify_one();
}

double SphinxRecognizer::workerCpuSeconds() const { return m_queue->workerCpuSeconds; }

void SphinxRecognizer::stop()
{
    m_queue->stop = true;
    m_queue->wake.notify_all();
}

void SphinxRecognizer::endInput()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.push_back(Item{{}, 0, true});
    }
    m_queue->wake.notify_one();
}

void SphinxRecognizer::run(Options options)
{
    // Posted events to this object are dropped when it is destroyed, and the destructor joins this
    // thread before that, so `this` is valid whenever one of these runs.
    auto post = [this](auto fn) {
        QMetaObject::invokeMethod(
            this,
            [this, fn = std::move(fn)] {
                if (m_queue->stop)
                    return;
                ++m_delivering;
                fn();
                --m_delivering;
            },
            Qt::QueuedConnection);
    };

    // The decoder's libraries are opened on first use: none of their functions is called
    // unless they open.
    if (const auto missing = MissingLibraries::of({LazyLibraryGroup::speechRecognizer})) {
        qCWarning(lcSphinx, "PocketSphinx cannot be opened: %s", qUtf8Printable(missing->details()));
        const QString error = QStringLiteral("PocketSphinx is not installed. ") + missing->installAdvice();
        post([this, error] { emit prepared(error); });
        return;
    }

    QString problem;
    if (!options.model.looksLoadable(&problem)) {
        qCWarning(lcSphinx, "%s", qUtf8Printable(problem));
        post([this, problem] { emit prepared(problem); });
        return;
    }

    // An utterance ends after 0.3 s without speech (the default 0.5 s put the final result about
    // 1 s behind the end of speech once the second decoding pass was counted).
    QList<QByteArray> args{"-hmm", QFile::encodeName(options.model.acousticModel),
                           "-dict", QFile::encodeName(options.model.dictionary), "-logfn", "/dev/null",
                           "-vad_postspeech", "30"};
    if (options.grammarPath.isEmpty())
        args << "-lm" << QFile::encodeName(options.model.languageModel);
    else
        // A grammar leaves few paths, and the default beams, sized for a large vocabulary, can
        // prune the only one through a sentence: at some positions of the speech in the 10 ms
        // frame grid (set by when the capture started) a whole sentence came back as nothing.
        // Wider beams cost little with so few words.
        args << "-jsgf" << QFile::encodeName(options.grammarPath) << "-beam" << "1e-80" << "-pbeam" << "1e-80"
             << "-wbeam" << "1e-60";
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());

    // Options go in through the parser: changing them on a live decoder is not reliable in 0.8.
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), FALSE);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder) {
        if (config)
            cmd_ln_free_r(config);
        const QString error = QStringLiteral("The PocketSphinx decoder could not be loaded from %1.").arg(options.model.folder);
        qCWarning(lcSphinx, "%s", qUtf8Printable(error));
        post([this, error] { emit prepared(error); });
        return;
    }
    const double frameRate = cmd_ln_int32_r(config, "-frate");
    // Debug lines name the recogniser by its address: a meeting runs one per source.
    qCDebug(lcSphinx, "Recogniser %p: decoder ready", static_cast<void*>(this));
    post([this] { emit prepared(QString()); });

    bool failedOnce = false;
    bool inUtterance = false;
    bool wasInSpeech = false;
    std::int64_t streamStart = -1;   // sample time of the decoder stream's frame 0
    std::int64_t nextSample = 0;     // sample time expected of the next buffer
    std::int64_t utteranceStart = 0; // sample time where the open utterance began
    std::int64_t lastPartialAt = 0;
    QString lastPartial;

    // Live cepstral mean normalisation learns each utterance's mean when it ends. An utterance
    // without words is the room's noise (a faint noise floor even sets off the voice detector as
    // a stream starts): learning its mean shifts the next sentence's features so far that a
    // grammar search finds nothing in it, and a language-model search loses words. Such an
    // utterance gets the mean back that it started with.
    cmn_t* const cmn = ps_get_feat(decoder) ? ps_get_feat(decoder)->cmn_struct : nullptr;
    std::vector<mfcc_t> cmnAtUtteranceStart(cmn ? std::size_t(cmn->veclen) : 0);

    auto fail = [&](const QString& description) {
        failedOnce = true;
        qCWarning(lcSphinx, "%s", qUtf8Printable(description));
        post([this, description] { emit failed(description); });
    };

    auto endUtterance = [&] {
        inUtterance = false;
        lastPartial.clear();
        if (ps_end_utt(decoder) < 0) {
            fail(QStringLiteral("PocketSphinx could not end the utterance."));
            return;
        }
        SphinxResult result;
        result.isFinal = true;
        std::int32_t score = 0;
        if (const char* hyp = ps_get_hyp(decoder, &score))
            result.text = QString::fromUtf8(hyp);
        const double base = double(streamStart) / kSampleRate;
        for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
            const char* word = ps_seg_word(seg);
            if (!word || isFiller(word))
                continue;
            int startFrame = 0;
            int endFrame = 0;
            ps_seg_frames(seg, &startFrame, &endFrame);
            result.words.append(SphinxWord{plainWord(word), base + startFrame / frameRate, base + (endFrame + 1) / frameRate});
        }
        if (result.words.isEmpty()) {
            result.startTime = double(utteranceStart) / kSampleRate;
            result.endTime = double(nextSample) / kSampleRate;
            if (cmn)
                cmn_live_set(cmn, cmnAtUtteranceStart.data());
        } else {
            result.startTime = result.words.first().startTime;
            result.endTime = result.words.last().endTime;
        }
        qCDebug(lcSphinx, "Recogniser %p: utterance %.2f-%.2f s, %lld words", static_cast<void*>(this), result.startTime,
                result.endTime, static_cast<long long>(result.words.size()));
        // Posterior of the best path in the word lattice; a grammar search has no competing
        // paths and answers log 0, that is 1.
        result.confidence = logmath_exp(ps_get_logmath(decoder), ps_get_prob(decoder));
        post([this, result] { emit resultReady(result); });
    };

    m_queue->workerCpuSeconds = threadCpuSeconds();
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_queue->mutex);
            m_queue->wake.wait(lock, [&] { return m_queue->stop || !m_queue->items.empty(); });
            if (m_queue->stop)
                break;
            item = std::move(m_queue->items.front());
            m_queue->items.pop_front();
        }
        m_queue->workerCpuSeconds = threadCpuSeconds();
        if (item.end) {
            qCDebug(lcSphinx, "Recogniser %p: end of input at %.2f s", static_cast<void*>(this),
                    double(nextSample) / kSampleRate);
            if (inUtterance && !failedOnce)
                endUtterance();
            post([this] { emit finished(); });
            break;
        }
        if (failedOnce)
            continue;

        if (streamStart < 0) {
            qCDebug(lcSphinx, "Recogniser %p: first audio at %.2f s", static_cast<void*>(this),
                    double(item.startSample) / kSampleRate);
            streamStart = item.startSample;
            nextSample = item.startSample;
        } else if (std::llabs(item.startSample - nextSample) > kMaxStampDrift) {
            qCDebug(lcSphinx, "Recogniser %p: audio at %.2f s does not follow the last buffer's end (%.2f s): a new stream",
                    static_cast<void*>(this), double(item.startSample) / kSampleRate, double(nextSample) / kSampleRate);
            // The buffer does not follow the previous one: a new stream puts frame 0 at its start.
            if (inUtterance)
                endUtterance();
            ps_start_stream(decoder);
            streamStart = item.startSample;
            nextSample = item.startSample;
        }
        // Within the drift, the stream's own sample count stays the time line: resampled buffers
        // stamped by their source's clock differ from it by a few frames.

        for (std::size_t offset = 0; offset < item.samples.size() && !failedOnce && !m_queue->stop; offset += kSliceSamples) {
            const std::size_t count = std::min(kSliceSamples, item.samples.size() - offset);
            if (!inUtterance) {
                if (cmn)
                    cmn_live_get(cmn, cmnAtUtteranceStart.data());
                if (ps_start_utt(decoder) < 0) {
                    fail(QStringLiteral("PocketSphinx could not start an utterance."));
                    break;
                }
                inUtterance = true;
                wasInSpeech = false;
                utteranceStart = nextSample;
                lastPartialAt = nextSample;
            }
            if (ps_process_raw(decoder, item.samples.data() + offset, count, FALSE, FALSE) < 0) {
                fail(QStringLiteral("PocketSphinx could not process the audio."));
                break;
            }
            nextSample += std::int64_t(count);
            const bool inSpeech = ps_get_in_speech(decoder) != 0;
            if (inSpeech && nextSample - lastPartialAt >= kPartialEverySamples) {
                lastPartialAt = nextSample;
                std::int32_t score = 0;
                const char* hyp = ps_get_hyp(decoder, &score);
                const QString text = hyp ? QString::fromUtf8(hyp) : QString();
                if (!text.isEmpty() && text != lastPartial) {
                    lastPartial = text;
                    SphinxResult partial;
                    partial.text = text;
                    partial.startTime = double(utteranceStart) / kSampleRate;
                    partial.endTime = double(nextSample) / kSampleRate;
                    post([this, partial] { emit resultReady(partial); });
                }
            }
            if (wasInSpeech && !inSpeech)
                endUtterance();
            else
                wasInSpeech = inSpeech;
        }
        m_queue->workerCpuSeconds = threadCpuSeconds();
    }

    // An utterance left open keeps a few of the decoder's allocations that ps_free misses.
    if (inUtterance)
        ps_end_utt(decoder);
    ps_free(decoder);
    cmd_ln_free_r(config);
}
