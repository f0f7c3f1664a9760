#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The models the recogniser may load, each pinned to the exact file published on the model
// hub: its file name, byte size and SHA-256. A file is used only when both match.
class WhisperModelCatalog {
public:
    struct Entry {
        QString name;  // e.g. "openai_whisper-tiny"
        QString fileName;  // e.g. "ggml-tiny.bin"
        qint64 size = 0;
        QByteArray sha256Hex;  // lower-case hex
    };

    // tiny, base and small (multilingual, f16) as published.
    static WhisperModelCatalog builtIn();

    void add(const Entry& entry);  // replaces an entry of the same name
    std::optional<Entry> find(const QString& name) const;
    const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};
