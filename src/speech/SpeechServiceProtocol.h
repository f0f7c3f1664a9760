#pragma once

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioFormat.h"
#include "model/Transcript.h"
#include "model/TranscriptSegment.h"
#include "platform/async/Channel.h"
#include "speech/AudioTime.h"
#include "speech/SpeechError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The final segments of one source, in recognition order; it ends normally when that source's
// recognition stops and never ends with an error.
using TranscriptSegmentStream = async::Channel<TranscriptSegment>;

// A value that can be followed: a subscriber gets the current value at once, then every new one.
template <typename T>
class Publisher {
public:
    using Receiver = std::function<void(const T&)>;
    using Subscribe = std::function<QMetaObject::Connection(QObject* context, Receiver receiver)>;

    explicit Publisher(Subscribe subscribe) : m_subscribe(std::move(subscribe)) {}

    // The receiver is called while `context` lives (context = weak hold on the receiver's owner).
    QMetaObject::Connection subscribe(QObject* context, Receiver receiver) const
    {
        return m_subscribe(context, std::move(receiver));
    }

private:
    Subscribe m_subscribe;
};

// The interface of every speech back-end. Everything here is used on the main thread only, and
// the observable properties change only there. Each assignment of a property is one change and
// sends its notify signal and `changed()`, also when the value stays the same.
//
// Start operations fail by throwing SpeechError (or SpeechPlatformError, the platform's own error);
// no stream exists then. Recognition failures after a start are published through `error`.
class SpeechServiceProtocol : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QString volatileText READ volatileText NOTIFY volatileTextChanged)
    Q_PROPERTY(std::optional<SpeechError> error READ error NOTIFY errorChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)

public:
    using QObject::QObject;

    virtual bool isTranscribing() const = 0;
    virtual QString volatileText() const = 0;
    virtual std::optional<SpeechError> error() const = 0;
    virtual float audioLevel() const = 0;

    // The current volatileText at subscription, then every new value.
    Publisher<QString> volatileTextPublisher();
    // The current error at subscription, then every new value.
    Publisher<std::optional<SpeechError>> errorPublisher();

    // The format the back-end wants its microphone input in, or none. Never fails.
    virtual QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() = 0;
    virtual QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) = 0;
    // Never fails, never blocks; dropped while the microphone is not being recognised.
    virtual void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) = 0;
    virtual void updateAudioLevel(const AudioBufferPtr& buffer) = 0;
    virtual QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) = 0;
    virtual void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) = 0;
    // Ends system-audio recognition only.
    virtual QCoro::Task<> stopSystemTranscription() = 0;
    // Ends both sources; the transcript of everything recognised since startTranscription, or none.
    virtual QCoro::Task<std::optional<Transcript>> stopTranscription() = 0;
    // The same transcript so far, without stopping or clearing anything.
    virtual std::optional<Transcript> currentTranscript() const = 0;

signals:
    // The change notice: sent at every change of an observable property.
    void changed();
    void isTranscribingChanged(bool isTranscribing);
    void volatileTextChanged(const QString& volatileText);
    void errorChanged(const std::optional<SpeechError>& error);
    void audioLevelChanged(float audioLevel);
};

// The observable properties as the app's own back-ends keep them: stored here, every assignment
// announced by the property's signal and then `changed()`.
class SpeechServiceBase : public SpeechServiceProtocol {
public:
    using SpeechServiceProtocol::SpeechServiceProtocol;

    bool isTranscribing() const final { return m_isTranscribing; }
    QString volatileText() const final { return m_volatileText; }
    std::optional<SpeechError> error() const final { return m_error; }
    float audioLevel() const final { return m_audioLevel; }

protected:
    void setTranscribing(bool value);
    void setVolatileText(const QString& text);
    void setError(const std::optional<SpeechError>& error);
    void setAudioLevel(float value);

private:
    bool m_isTranscribing = false;
    QString m_volatileText;
    std::optional<SpeechError> m_error;
    float m_audioLevel = 0.0f;
};
