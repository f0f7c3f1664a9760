/*
 * A test-driven speech back-end. Its starts hand out fresh streams after a short sleep and
 * remember them, its stops end them, and each segment the test sends is stored for the transcript
 * and pushed onto the current stream. Starts and stops append their names to calls, so a test can
 * check the order the code under test used. The transcript covers only segments since the last
 * startTranscription and is built anew, with a fresh id, at each read.
 */
#include "FakeSpeechService.h"

#include "platform/async/CancelledError.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/Uuid.h"

using namespace std::chrono_literals;

QCoro::Task<std::optional<AudioFormat>> FakeSpeechService::preferredAudioFormat()
{
    // Expresses no preference, leaving the format to the caller.
    co_return std::nullopt;
}

QCoro::Task<TranscriptSegmentStream> FakeSpeechService::startTranscription(QUuid meetingID, QStringList)
{
    calls << QStringLiteral("startTranscription");
    // The sleep makes every start suspend, so callers cannot count on it completing synchronously.
    co_await async::sleepFor(5ms);
    m_running = true;
    m_meetingID = meetingID;
    m_segments.clear();  // a real back-end starts its list afresh
    TranscriptSegmentStream stream;
    micStream = stream;  // a copy: co_return moves from what it is given
    // Kept so that finishAllStreams can end every stream, including those a later start has
    // replaced.
    m_handedOut.push_back(stream);
    co_return stream;
}

QCoro::Task<TranscriptSegmentStream> FakeSpeechService::startSystemTranscription(QUuid)
{
    calls << QStringLiteral("startSystemTranscription");
    // Cancellation is checked before failure, so with both set, CancelledError is thrown.
    co_await async::sleepFor(systemStartDelay);
    if (systemStartCancelled)
        throw async::CancelledError();
    if (systemStartFailure)
        throw *systemStartFailure;
    TranscriptSegmentStream stream;
    systemStream = stream;
    m_handedOut.push_back(stream);
    co_return stream;
}

void FakeSpeechService::appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    systemBuffers.emplace_back(buffer, startTime);
}

QCoro::Task<> FakeSpeechService::stopSystemTranscription()
{
    calls << QStringLiteral("stopSystemTranscription");
    co_await async::sleepFor(5ms);
    // Ends only the system stream; the microphone session keeps running.
    if (systemStream)
        systemStream->finish();
}

QCoro::Task<std::optional<Transcript>> FakeSpeechService::stopTranscription()
{
    calls << QStringLiteral("stopTranscription");
    co_await async::sleepFor(5ms);
    // A stop with no running start returns nothing, after still recording the call and sleeping.
    if (!m_running)
        co_return std::nullopt;
    if (stopFailure) {
        // Ends every stream before throwing so collectors are not left waiting, and clears the run
        // so a later stop returns nullopt.
        finishAllStreams();
        m_running = false;
        m_segments.clear();
        throw *stopFailure;
    }
    // The last words are sent before the microphone stream finishes, so they reach both the stream
    // and the transcript; clearing them keeps a later stop from resending them.
    for (const auto& [text, times] : lastWords)
        sendMic(text, times.first, times.second);
    lastWords.clear();
    if (micStream)
        micStream->finish();
    if (systemStream)
        systemStream->finish();
    m_running = false;
    // The transcript is taken before the segments are cleared, or it would come back empty.
    std::optional<Transcript> transcript = currentTranscript();
    m_segments.clear();
    co_return transcript;
}

std::optional<Transcript> FakeSpeechService::currentTranscript() const
{
    // A run that heard nothing yields no transcript at all, rather than an empty one.
    if (m_segments.empty())
        return std::nullopt;
    // A fresh id and timestamp at each call, so two reads of the same segments give different
    // transcripts.
    return Transcript{Uuid::create(), m_meetingID, m_segments, QStringLiteral("en-US"), Instant::now()};
}

void FakeSpeechService::publishVolatileText(const QString& text)
{
    m_volatileText = text;
    emit volatileTextChanged(text);
    emit changed();
}

void FakeSpeechService::publishError(const std::optional<SpeechError>& error)
{
    m_error = error;
    emit errorChanged(error);
    emit changed();
}

TranscriptSegment FakeSpeechService::record(const QString& text, double start, double end)
{
    TranscriptSegment segment{Uuid::create(), text, start, end, 1.0, std::nullopt};
    m_segments.push_back(segment);
    return segment;
}

TranscriptSegment FakeSpeechService::sendMic(const QString& text, double start, double end)
{
    const TranscriptSegment segment = record(text, start, end);
    // The segment is recorded even when no stream is open, so the transcript still includes it.
    if (micStream)
        micStream->send(segment);
    return segment;
}

TranscriptSegment FakeSpeechService::sendSystem(const QString& text, double start, double end)
{
    const TranscriptSegment segment = record(text, start, end);
    if (systemStream)
        systemStream->send(segment);
    return segment;
}

void FakeSpeechService::finishAllStreams()
{
    for (const auto& stream : m_handedOut)
        stream.finish();
}
