#pragma once

#include <QString>
#include <exception>
#include <string>

// Base of every error the app shows to the user: description() is the text shown.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString description) : m_description(std::move(description)), m_utf8(m_description.toStdString()) {}
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
};
