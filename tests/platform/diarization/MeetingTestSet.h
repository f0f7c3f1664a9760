#pragma once

#include "SpeechDialogue.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Harder meetings for diarization tests, made from espeak-ng voices with sox: same-sex voices,
// short turns with backchannels over the end of a turn, pink noise, phone channels, speakers at
// different levels, and a local microphone voice mixed with the far side. Every meeting comes from
// a fixed seed, so a case is the same on every machine. The spoken clips are cached in a folder
// (the build tree) so that only the first run pays for synthesis; the meetings mixed from them
// are made afresh each time, which costs little and keeps the cache off the disk's last gigabyte.
//
// The set has two halves with different voices and seeds: the engine's parameters are tuned on the
// "tuning" half only, and the "held-out" half checks that they carry over. A third set,
// "validation", has voices, texts, backchannels and seeds of its own, for a blind check of a rule
// once it is fixed.
struct MeetingSpeaker {
    TestVoice voice;
    double gainDb = 0;     // level relative to the others
    bool phone = false;    // band-limited to 300-3400 Hz and companded, as on a phone line
    bool microphone = false;  // the local voice: a room's reverberation and a microphone's hiss
};

struct MeetingCase {
    std::string name;
    std::string half;  // "tuning" or "held-out"
    std::vector<MeetingSpeaker> speakers;
    double seconds = 180;
    double minTurn = 2, maxTurn = 8;  // seconds of a speaker's turn
    double backchannelShare = 0;       // chance that a short "yes" or "right" follows a turn
    std::optional<double> noiseSnrDb;  // pink noise at this signal-to-noise ratio
    bool phoneBridge = false;          // the whole meeting passes through a phone channel
    std::uint32_t seed = 1;
    int texts = 0;  // which of the set's own texts and backchannels the voices read
    int clipSentences = 0;  // sentences per synthesised clip; 0: all of the text at once
    // Every turn spoken at a pitch and pace of its own, as people speak: the voice's pitch moved by
    // up to 20% either way and 140 to 175 words a minute. false: every turn at the voice's own.
    bool variedTurns = false;
};

// For test names and messages.
inline void PrintTo(const MeetingCase& meeting, std::ostream* out)
{
    *out << meeting.half << " / " << meeting.name;
}

class MeetingTestSet {
public:
    // Both halves of the set: same kinds of meeting, different voices and texts.
    static std::vector<MeetingCase> cases();
    // The validation set: the same kinds of meeting again, with voices, texts and seeds that the
    // engine was never tuned or checked on.
    static std::vector<MeetingCase> validationCases();
    // Short exchanges of two to four people in under a minute (turns of 2-5 s, mixed sexes,
    // same-sex pairs, accents, noise and phone lines), in a tuning and a held-out half with voices
    // and seeds of their own; and a validation set of them made afterwards.
    static std::vector<MeetingCase> shortCases();
    static std::vector<MeetingCase> shortValidationCases();
    // A second validation set of both kinds, made after the first had been looked at.
    static std::vector<MeetingCase> secondValidationCases();
    // A third one, made before the rules for short exchanges were fixed and first run after.
    static std::vector<MeetingCase> thirdValidationCases();
    // A fourth one, made after the third had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> fourthValidationCases();
    // A fifth one, made after the fourth had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> fifthValidationCases();
    // A sixth one, made after the fifth had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> sixthValidationCases();
    // A seventh one, made after the sixth had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> seventhValidationCases();
    // An eighth one, made after the seventh had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> eighthValidationCases();
    // A ninth one, made after the eighth had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> ninthValidationCases();
    // A tenth one, made after the ninth had been looked at, before the next rules were fixed.
    static std::vector<MeetingCase> tenthValidationCases();
    // An eleventh one, made after the tenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> eleventhValidationCases();
    // A twelfth one, made after the eleventh had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> twelfthValidationCases();
    // A thirteenth one, made after the twelfth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> thirteenthValidationCases();
    // A fourteenth one, made after the thirteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> fourteenthValidationCases();
    // A fifteenth one, made after the fourteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> fifteenthValidationCases();
    // A sixteenth one, made after the fifteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> sixteenthValidationCases();
    // A seventeenth one, made after the sixteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> seventeenthValidationCases();
    // An eighteenth one, made after the seventeenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> eighteenthValidationCases();
    // A nineteenth one, made after the eighteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> nineteenthValidationCases();
    // A twentieth one, made after the nineteenth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> twentiethValidationCases();
    // A twenty-first one, made after the twentieth had been looked at, before the next rule was fixed.
    static std::vector<MeetingCase> twentyFirstValidationCases();
    // A twenty-second one, made after the twenty-first had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentySecondValidationCases();
    // A twenty-third one, made after the twenty-second had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentyThirdValidationCases();
    // A twenty-fourth one, made after the twenty-third had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentyFourthValidationCases();
    // A twenty-fifth one, made after the twenty-fourth had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentyFifthValidationCases();
    // A twenty-sixth one, made after the twenty-fifth had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentySixthValidationCases();
    // A twenty-seventh one, made after the twenty-sixth had been run, before the next rule was fixed.
    static std::vector<MeetingCase> twentySeventhValidationCases();
    // A twenty-eighth one, made after the twenty-seventh had been run, before the next rule was fixed;
    // every turn at its own pitch and pace (see varied).
    static std::vector<MeetingCase> twentyEighthValidationCases();
    static bool isShort(const MeetingCase& meeting) { return meeting.seconds <= 60; }
    // The same meetings with every turn at a pitch and pace of its own: the short exchanges whole,
    // the long meetings' first kVariedSeconds seconds.
    static constexpr double kVariedSeconds = 180;
    static std::vector<MeetingCase> varied(std::vector<MeetingCase> meetings);

    // The folder of the cached spoken clips; made when missing.
    explicit MeetingTestSet(QString cacheFolder);

    // The meeting's audio and reference turns (in start order; turns may overlap). Nothing when
    // espeak-ng or sox fail.
    std::optional<Dialogue> make(const MeetingCase& meeting);

private:
    // A voice's speech, its clips one after another; clipStarts holds where each clip starts.
    struct VoiceStream {
        std::vector<float> samples;
        std::vector<std::size_t> clipStarts;
    };
    // The first `variedSeconds` of the stream are clips of two sentences, each at its own pitch and
    // pace.
    std::optional<VoiceStream> voiceStream(const MeetingSpeaker& speaker, std::uint32_t seed, double seconds, int texts, int clipSentences,
                                           double variedSeconds);
    std::optional<std::vector<float>> shortWord(const MeetingSpeaker& speaker, const QString& word);
    // Through sox to an intermediate format with effects, and back to 16 kHz floats.
    std::optional<std::vector<float>> throughSox(const std::vector<float>& samples, const QStringList& midFormat, const QStringList& effects);
    std::optional<std::vector<float>> synthesize(const TestVoice& voice, const QString& text);

    QString m_folder;
};
