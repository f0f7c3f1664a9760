/*
 * Carries one enhancement failure as a kind plus an optional detail, and hands the sentence from
 * message() to the UserFacingError base when it is built. Instances come only from the four static
 * factories, because the constructor is private.
 */
#pragma once

#include "platform/foundation/UserFacingError.h"

// Failures of the note enhancer, each with its fixed user-facing text.
class EnhancementError : public UserFacingError {
public:
    enum class Kind { summaryFailed, invalidResponse, modelUnavailable, timeout };

    static EnhancementError summaryFailed(const QString& message) { return {Kind::summaryFailed, message}; }
    static EnhancementError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static EnhancementError modelUnavailable() { return {Kind::modelUnavailable, {}}; }
    static EnhancementError timeout() { return {Kind::timeout, {}}; }

    Kind kind() const { return m_kind; }
    // The payload of summaryFailed; empty for the other cases.
    const QString& detail() const { return m_detail; }

    static QString message(Kind kind, const QString& detail);

    // Compares kind and detail only; the base's text is derived from those two, so it needs no
    // separate check.
    friend bool operator==(const EnhancementError& a, const EnhancementError& b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    EnhancementError(Kind kind, const QString& detail) : UserFacingError(message(kind, detail)), m_kind(kind), m_detail(detail) {}

    Kind m_kind;
    QString m_detail;
};
