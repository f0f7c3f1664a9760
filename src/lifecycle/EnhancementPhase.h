#pragma once

#include <QString>

// Progress of one meeting's enhancement, as the enhancement views show it. `queued`: the
// meeting's request waits while the model writes another meeting's notes.
class EnhancementPhase {
public:
    enum class Kind { generating, failed, idle, complete, queued };

    static EnhancementPhase generating(double progress, const QString& currentStep)
    {
        return EnhancementPhase(Kind::generating, progress, currentStep);
    }
    static EnhancementPhase failed(const QString& message) { return EnhancementPhase(Kind::failed, 0, message); }
    static EnhancementPhase idle() { return EnhancementPhase(Kind::idle, 0, {}); }
    static EnhancementPhase complete() { return EnhancementPhase(Kind::complete, 0, {}); }
    static EnhancementPhase queued() { return EnhancementPhase(Kind::queued, 0, {}); }

    Kind kind() const { return m_kind; }
    // Payloads: progress and step of `generating`, the message of `failed`.
    double progress() const { return m_progress; }
    const QString& currentStep() const { return m_text; }
    const QString& message() const { return m_text; }

    // Same case and equal payloads; a not-a-number progress never equals itself.
    friend bool operator==(const EnhancementPhase& a, const EnhancementPhase& b);

private:
    EnhancementPhase(Kind kind, double progress, QString text) : m_kind(kind), m_progress(progress), m_text(std::move(text)) {}

    Kind m_kind;
    double m_progress;
    QString m_text;
};
