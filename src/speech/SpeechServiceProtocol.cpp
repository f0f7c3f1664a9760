#include "speech/SpeechServiceProtocol.h"

Publisher<QString> SpeechServiceProtocol::volatileTextPublisher()
{
    QPointer<SpeechServiceProtocol> self(this);
    return Publisher<QString>([self](QObject* context, Publisher<QString>::Receiver receiver) {
        if (!self)
            return QMetaObject::Connection();
        receiver(self->volatileText());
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
