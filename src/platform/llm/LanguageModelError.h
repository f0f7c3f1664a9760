#pragma once

#include "platform/foundation/UserFacingError.h"

// Failures of a request to the local language-model server. The texts never quote the
// prompt or the answer: both hold meeting content.
class LanguageModelError : public UserFacingError {
public:
    enum class Kind {
        endpointRefused,  // not a plain http URL on a loopback address
        noServer,         // nothing listens on the endpoint
        unreachable,      // any other transport failure
        timeout,          // the request took longer than its time limit
        redirectRefused,  // the server answered with a redirect
        httpStatus,       // an error status
        tooLarge,         // the answer exceeded the size limit
        malformedAnswer,  // not the chat-completions form, or content that is not JSON
        truncatedAnswer,  // the model stopped before the answer was complete
        schemaMismatch,   // valid JSON that breaks the schema
    };

    LanguageModelError(Kind kind, const QString& description) : UserFacingError(description), m_kind(kind) {}

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
