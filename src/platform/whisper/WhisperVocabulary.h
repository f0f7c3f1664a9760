#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The token table of a Whisper model: the regular byte-level BPE pieces stored in the model
// file, and the special tokens above them, whose ids follow from the vocabulary size (the
// same layout for English-only, multilingual and later multilingual models).
class WhisperVocabulary {
public:
    // Throws WhisperError(InvalidModel) when nVocab leaves no room for the special tokens.
    WhisperVocabulary(std::vector<std::string> pieces, int nVocab);

    int size() const { return m_size; }
    int regularCount() const { return static_cast<int>(m_pieces.size()); }
    bool isMultilingual() const { return m_size != kEnglishOnlyVocabSize; }

    int eot() const { return regularCount(); }
    int sot() const { return eot() + 1; }
    int firstLanguage() const { return sot() + 1; }
    int languageCount() const { return translate() - firstLanguage(); }
    int translate() const { return m_size - 1507; }
    int transcribe() const { return m_size - 1506; }
    int startOfLm() const { return m_size - 1505; }
    int startOfPrev() const { return m_size - 1504; }
    int noSpeech() const { return m_size - 1503; }
    int noTimestamps() const { return m_size - 1502; }
    // <|0.00|>; the 1501 timestamp tokens run to <|30.00|> in steps of 0.02 s.
    int timestampBegin() const { return m_size - kTimestampCount; }
    bool isTimestamp(int token) const { return token >= timestampBegin(); }

    // The raw bytes of a regular token; empty for special tokens and out-of-range ids.
    std::string_view piece(int token) const;
    // Concatenates the pieces of the regular tokens (special tokens are skipped); the result
    // is raw bytes, UTF-8 for whole sequences of pieces.
    std::string decode(std::span<const int> tokens) const;
    std::optional<int> tokenForPiece(std::string_view bytes) const;

    // Tokens suppressed as the first sampled token: the space and end of text.
    std::vector<int> blankTokens() const;
    // Symbol tokens that are not speech (brackets, music signs, ...), suppressed throughout.
    std::vector<int> nonSpeechTokens() const;

    static constexpr int kTimestampCount = 1501;
    static constexpr int kEnglishOnlyVocabSize = 51864;

private:
    // First token of a byte string as a left-to-right longest-match split would give it.
    std::optional<int> firstToken(std::string_view bytes) const;

    std::vector<std::string> m_pieces;
    std::unordered_map<std::string, int> m_byPiece;
    size_t m_longestPiece = 0;
    int m_size = 0;
};
