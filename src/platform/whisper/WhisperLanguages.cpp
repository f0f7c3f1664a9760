/*
 * Maps locale codes to positions in a fixed table of Whisper language codes and back.
 * whisperLanguageIndex normalises a code and scans the table in order; whisperLanguageCode reads
 * an entry by position.
 */
#include "WhisperLanguages.h"

#include <array>
#include <cctype>
#include <string>

namespace {

// The order of the language tokens in every multilingual Whisper vocabulary.
constexpr std::array<std::string_view, 100> kCodes{
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};

// Codes a locale may carry for a language whose token uses another code.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {{"nb", "no"}, {"jv", "jw"}, {"iw", "he"}};

}  // namespace

int whisperLanguageTableSize() { return int(kCodes.size()); }

int whisperLanguageIndex(std::string_view code)
{
    // Only the part before the first '-' or '_' is kept, lowercased: "PT_br" becomes "pt", index
    // 8.
    std::string primary;
    for (char c : code) {
        if (c == '-' || c == '_')
            break;
        primary += char(std::tolower(static_cast<unsigned char>(c)));
    }
    // Aliases are applied after normalising, so "NB-no" becomes "nb" and then "no".
    for (const auto& [alias, target] : kAliases) {
        if (primary == alias)
            primary = target;
    }
    for (size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i] == primary)
            return int(i);
    }
    return -1;
}

std::string_view whisperLanguageCode(int index)
{
    // Negative and too-large indices both give an empty view rather than reading outside the
    // table.
    if (index < 0 || index >= int(kCodes.size()))
        return {};
    return kCodes[size_t(index)];
}
