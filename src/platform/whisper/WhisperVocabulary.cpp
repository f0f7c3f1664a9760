/*
 * Holds a model's regular token pieces with a reverse map from bytes to id, and derives the token
 * lists the sampler suppresses. The constructor checks that the size leaves room for the special
 * ids, then fills the map and the longest piece length. tokenForPiece looks up whole pieces,
 * firstToken uses that length for a longest-prefix match, and blankTokens and nonSpeechTokens are
 * built from those two lookups.
 */
#include "WhisperVocabulary.h"

#include "WhisperError.h"

#include <algorithm>

WhisperVocabulary::WhisperVocabulary(std::vector<std::string> pieces, int nVocab)
    : m_pieces(std::move(pieces))
    , m_size(nVocab)
{
    // sot, at least one language token, then the six task/control tokens and the timestamps.
    const long long needed = static_cast<long long>(m_pieces.size()) + 2 + 1 + 6 + kTimestampCount;
    // Example: nVocab 51864 accepts at most 50354 pieces; with exactly that many, languageCount()
    // is 50357 − 50356 = 1. A larger nVocab leaves more ids for languages.
    if (nVocab < needed)
        throw WhisperError(WhisperError::Kind::InvalidModel,
                           "Whisper model vocabulary is inconsistent: " + std::to_string(m_pieces.size())
                               + " regular tokens do not fit a vocabulary of " + std::to_string(nVocab));
    m_byPiece.reserve(m_pieces.size());
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        m_byPiece.emplace(m_pieces[i], static_cast<int>(i));  // the first of duplicates wins
        // The longest piece bounds the prefix lengths firstToken() tries.
        m_longestPiece = std::max(m_longestPiece, m_pieces[i].size());
    }
}

std::string_view WhisperVocabulary::piece(int token) const
{
    // Ids from eot upward and negative ids have no bytes, so decode() simply drops them.
    if (token < 0 || token >= regularCount())
        return {};
    return m_pieces[static_cast<size_t>(token)];
}

std::string WhisperVocabulary::decode(std::span<const int> tokens) const
{
    std::string text;
    for (int t : tokens)
        text += piece(t);
    return text;
}

std::optional<int> WhisperVocabulary::tokenForPiece(std::string_view bytes) const
{
    // The map is keyed by std::string, so each lookup first builds a string from the view.
    auto it = m_byPiece.find(std::string(bytes));
    if (it == m_byPiece.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> WhisperVocabulary::firstToken(std::string_view bytes) const
{
    // Tries the longest prefix first, down to one byte: for " -" it tries both bytes, then the
    // lone space. An empty string gives nullopt.
    for (size_t len = std::min(bytes.size(), m_longestPiece); len > 0; --len) {
        if (auto t = tokenForPiece(bytes.substr(0, len)))
            return t;
    }
    return std::nullopt;
}

std::vector<int> WhisperVocabulary::blankTokens() const
{
    std::vector<int> tokens;
    if (auto space = tokenForPiece(" "))
        tokens.push_back(*space);
    // End of text is always listed; the space only when the vocabulary has it as one piece.
    tokens.push_back(eot());
    return tokens;
}

std::vector<int> WhisperVocabulary::nonSpeechTokens() const
{
    // The symbol list of the published reference decoder. A symbol counts when it (or it with
    // a leading space) is a single token; the music signs always count with their first token.
    static const char* const symbols[] = {
        "\"", "#", "(", ")", "*", "+", "/", ":", ";", "<", "=", ">", "@", "[", "\\", "]", "^",
        "_", "`", "{", "|", "}", "~", "\u300c", "\u300d", "\u300e", "\u300f",
        "<<", ">>", "<<<", ">>>", "--", "---", "-(", "-[", "('", "(\"", "((", "))", "(((", ")))",
        "[[", "]]", "{{", "}}", "\u266a\u266a", "\u266a\u266a\u266a"};
    static const char* const music[] = {"\u2669", "\u266a", "\u266b", "\u266c", "\u266d", "\u266e", "\u266f"};

    std::vector<int> result;
    // These take the first token of the split, which can be a lone space; the filter below removes
    // that again.
    for (const char* leading : {" -", " '"}) {
        if (auto t = firstToken(leading))
            result.push_back(*t);
    }
    for (const char* s : symbols) {
        for (const std::string& form : {std::string(s), " " + std::string(s)}) {
            if (auto t = tokenForPiece(form))
                result.push_back(*t);
        }
    }
    for (const char* s : music) {
        for (const std::string& form : {std::string(s), " " + std::string(s)}) {
            if (auto t = firstToken(form))
                result.push_back(*t);
        }
    }
    // A bare space (a first token of " ♪" in a small vocabulary) is speech-neutral: keep it.
    std::erase_if(result, [this](int t) {
        // An empty piece also counts as blank here, since find_first_not_of finds nothing in it.
        const std::string_view p = piece(t);
        return p.find_first_not_of(" \t\n") == std::string_view::npos;
    });
    // Sorted and deduplicated, because a symbol and its spaced form, or two music signs, can yield
    // the same token.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}
