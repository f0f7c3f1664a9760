/*
 * Turns the service's volatile text and error into publishers that hand a subscriber the current
 * value and then follow the property's notify signal. The base class's setters store a value and
 * announce it, with no comparison to the old one.
 */
#include "speech/SpeechServiceProtocol.h"

Publisher<QString> SpeechServiceProtocol::volatileTextPublisher()
{
    // Held weakly so that a publisher outliving the service subscribes to nothing and gives back
    // an empty connection instead of touching a destroyed object.
    QPointer<SpeechServiceProtocol> self(this);
    return Publisher<QString>([self](QObject* context, Publisher<QString>::Receiver receiver) {
        if (!self)
            return QMetaObject::Connection();
        receiver(self->volatileText());
        // The receiver is called with the current value before connecting, so it starts from that
        // value; the connection uses `context`, so Qt drops it when `context` is destroyed.
        return QObject::connect(self, &SpeechServiceProtocol::volatileTextChanged, context, receiver);
    });
}

Publisher<std::optional<SpeechError>> SpeechServiceProtocol::errorPublisher()
{
    QPointer<SpeechServiceProtocol> self(this);
    using ErrorPublisher = Publisher<std::optional<SpeechError>>;
    return ErrorPublisher([self](QObject* context, ErrorPublisher::Receiver receiver) {
        if (!self)
            return QMetaObject::Connection();
        receiver(self->error());
        return QObject::connect(self, &SpeechServiceProtocol::errorChanged, context, receiver);
    });
}

void SpeechServiceBase::setTranscribing(bool value)
{
    m_isTranscribing = value;
    emit isTranscribingChanged(m_isTranscribing);
    emit changed();
}

void SpeechServiceBase::setVolatileText(const QString& text)
{
    m_volatileText = text;
    emit volatileTextChanged(m_volatileText);
    emit changed();
}

void SpeechServiceBase::setError(const std::optional<SpeechError>& error)
{
    m_error = error;
    emit errorChanged(m_error);
    emit changed();
}

void SpeechServiceBase::setAudioLevel(float value)
{
    m_audioLevel = value;
    emit audioLevelChanged(m_audioLevel);
    emit changed();
}
