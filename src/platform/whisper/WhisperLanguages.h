#pragma once

#include <string_view>

// The languages of Whisper's language tokens, in token order: index 0 ("en") is the first
// language token after start-of-transcript. Multilingual models know the first 99; the later
// large models add "yue" as the 100th (a model's own count is WhisperVocabulary::languageCount()).

// Number of entries in the table.
int whisperLanguageTableSize();

// Index of an ISO-639-1 code ("de") in the table; -1 when Whisper has no token for it. Case is
// ignored and a region or script after '-' or '_' ("de-AT", "pt_BR", "zh-Hant") is dropped;
// the newer codes of three languages ("nb" Norwegian Bokmål, "jv" Javanese, "iw" → "he") map to
// the codes Whisper's tokens carry.
int whisperLanguageIndex(std::string_view code);

// The code at an index of the table ("" when out of range).
std::string_view whisperLanguageCode(int index);
