#pragma once

#include <QString>

// What a probe of the local language-model server found.
struct LanguageModelStatus {
    enum class Kind {
        ready,         // the server answers and lists the configured model
        noServer,      // nothing listens on the endpoint
        modelMissing,  // the server answers but does not have the model
        modelLoading,  // the server is still loading its model
        other,         // anything else; `reason` says what
    };

    Kind kind = Kind::other;
    QString reason;

    friend bool operator==(const LanguageModelStatus&, const LanguageModelStatus&) = default;
};
