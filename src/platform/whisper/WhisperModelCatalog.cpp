/*
 * Keeps the list of pinned models. Names stay unique because add() overwrites an entry of the same
 * name in its current place rather than appending. find() returns a copy of the entry whose name
 * matches exactly, or nothing.
 */
#include "WhisperModelCatalog.h"

WhisperModelCatalog WhisperModelCatalog::builtIn()
{
    WhisperModelCatalog catalog;
    catalog.add({"openai_whisper-tiny", "ggml-tiny.bin", 77691713,
                 "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"});
    catalog.add({"openai_whisper-base", "ggml-base.bin", 147951465,
                 "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"});
    catalog.add({"openai_whisper-small", "ggml-small.bin", 487601967,
                 "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"});
    return catalog;
}

void WhisperModelCatalog::add(const Entry& entry)
{
    // A linear scan is enough for a handful of entries, and because duplicates are replaced, no
    // entry can shadow another.
    for (Entry& e : m_entries) {
        if (e.name == entry.name) {
            e = entry;
            return;
        }
    }
    m_entries.append(entry);
}

std::optional<WhisperModelCatalog::Entry> WhisperModelCatalog::find(const QString& name) const
{
    for (const Entry& e : m_entries) {
        if (e.name == name)
            return e;
    }
    return std::nullopt;
}
