#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error with a user-facing description, thrown by the capture services. Platform failures
// (no folder, a stream the server refuses) are thrown as this type with the platform's text.
class AudioError : public std::exception {
public:
    explicit AudioError(QString description);
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
