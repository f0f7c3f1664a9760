#include "SpeechDialogue.h"
#include "platform/diarization/ClassicalDiarizer.h"
#include "speech/SpeakerDiarizationService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

// The smallest meeting a user records with a call: four sentences from the other side, two voices
// taking turns ("high", "low", "high", "low", about two seconds of speech each), heard on the
// computer's output after some seconds of silence. Each sentence is made as the end-to-end road
// makes it (espeak-ng, then sox to 16 kHz mono with 0.3 s of quiet before and 0.8 s after) and fed
// to the diarization service as the transcription coordinator does: all system audio so far, a
// pass every 30 s, and a final pass at the stop. Every pass that has both voices, and the final
// one, must give the two voices different labels, and the labels the live transcript keeps (a
// segment's first label is never replaced) must too.
namespace {

struct Sentence {
    const char* text;
    bool high;
};

const Sentence kSentences[] = {
    {"we will ship the new version on friday", true},
    {"please send the meeting notes to everyone", false},
    {"the new office opens in march", true},
    {"i will call the client tomorrow morning", false},
};

constexpr double kRate = 16000;
constexpr std::uint64_t kRuns = 8;

// One sentence as the road makes it: espeak-ng's voice, resampled by sox and padded, before sox
// reduces it to 16 bits (see dithered()).
std::optional<std::vector<float>> roadClip(const QString& folder, int index, const Sentence& sentence)
{
    const QString raw = folder + "/sentence" + QString::number(index) + "-raw.wav";
    const QString out = folder + "/sentence" + QString::number(index) + ".f32";
    const QStringList voice = sentence.high ? QStringList{"-v", "en-us+f3", "-s", "150", "-p", "70"} : QStringList{"-v", "en-us", "-s", "150", "-p", "35"};
    if (!runTool("espeak-ng", voice + QStringList{"-w", raw, sentence.text}))
        return std::nullopt;
    if (!runTool("sox", {"-D", raw, "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", "-t", "raw", out, "pad", "0.3", "0.8"}))
        return std::nullopt;
    return readFloatFile(out);
}

// The 16-bit samples the road plays: sox reduces its output with triangular dither of one step,
// drawn afresh on every run, so that no two runs play quite the same audio. A seed stands for one
// run here.
std::vector<float> dithered(const std::vector<float>& clip, std::uint64_t seed)
{
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto uniform = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / double(1ull << 53);
    };
    std::vector<float> out(clip.size());
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const double step = std::clamp(std::round(double(clip[i]) * 32768.0 + uniform() - uniform()), -32768.0, 32767.0);
        out[i] = float(step / 32768.0);
    }
    return out;
}

struct SegmentOfSentence {
    double startTime = 0;
    double endTime = 0;
    std::optional<QString> speaker;
};

struct Exchange {
    std::vector<float> samples;                 // the system capture: silence, the four sentences, silence
    std::vector<SegmentOfSentence> sentences;  // where each sentence's speech is on the meeting's line
};

// The clips one after the other, `rounds` times (each player starts a little after the last one
// ended), after `leadIn` seconds of silence, and silence after them up to `total` seconds.
Exchange layOut(const std::vector<std::vector<float>>& clips, int rounds, double leadIn, double gap, double total, std::uint64_t seed)
{
    Exchange exchange;
    exchange.samples.assign(std::size_t(leadIn * kRate), 0.0f);
    for (std::size_t c = 0; c < clips.size() * std::size_t(rounds); ++c) {
        const std::vector<float> clip = dithered(clips[c % clips.size()], seed * 16 + c);
        const std::size_t at = exchange.samples.size();
        const auto audible = [](float v) { return std::fabs(v) > 0.01f; };
        const std::size_t first = std::size_t(std::find_if(clip.begin(), clip.end(), audible) - clip.begin());
        const std::size_t last = std::size_t(std::find_if(clip.rbegin(), clip.rend(), audible).base() - clip.begin());
        exchange.sentences.push_back({double(at + first) / kRate, double(at + last) / kRate, std::nullopt});
        exchange.samples.insert(exchange.samples.end(), clip.begin(), clip.end());
        exchange.samples.insert(exchange.samples.end(), std::size_t(gap * kRate), 0.0f);
    }
    if (double(exchange.samples.size()) < total * kRate)
        exchange.samples.resize(std::size_t(total * kRate), 0.0f);
    return exchange;
}

// The labels of the high and of the low sentences never meet, and every sentence has one.
::testing::AssertionResult twoVoices(const std::vector<SegmentOfSentence>& labelled)
{
    std::set<QString> high, low;
    QString shown;
    for (std::size_t i = 0; i < labelled.size(); ++i) {
        const QString label = labelled[i].speaker.value_or(QStringLiteral("(none)"));
        shown += QStringLiteral(" [%1: %2]").arg(kSentences[i % std::size(kSentences)].high ? "high" : "low", label);
        if (!labelled[i].speaker)
            return ::testing::AssertionFailure() << "a sentence has no label:" << shown.toStdString();
        (kSentences[i % std::size(kSentences)].high ? high : low).insert(label);
    }
    for (const QString& label : high)
        if (low.count(label))
            return ::testing::AssertionFailure() << "both voices share a label:" << shown.toStdString();
    return ::testing::AssertionSuccess() << shown.toStdString();
}

class TwoRemoteVoicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_clips.clear();
        for (std::size_t i = 0; i < std::size(kSentences); ++i) {
            auto clip = roadClip(s_folder->path(), int(i), kSentences[i]);
            if (!clip) {
                s_clips.clear();
                return;
            }
            s_clips.push_back(std::move(*clip));
        }
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::vector<std::vector<float>> s_clips;
};

TEST_F(TwoRemoteVoicesTest, EveryPassWithBothVoicesGivesThemTwoLabels)
{
    ASSERT_EQ(s_clips.size(), std::size(kSentences)) << "espeak-ng and sox are needed to make the sentences";
    struct Layout {
        int rounds;     // times the four sentences are played
        double leadIn;  // silence on the system line before the first sentence
        double gap;     // between one player's end and the next one's start
        double total;   // the system line's length at the stop
    };
    // As the road plays them (a few seconds of recording and the user's own sentence first), and
    // later, so that the first 30-s pass sees only the first two or three sentences; and played
    // twice, about where the engine moves from its rules for a few seconds of speech to those
    // for more.
    const Layout layouts[] = {{1, 6.5, 0.15, 75}, {1, 5, 0.4, 50}, {1, 21, 0.2, 80}, {1, 24.5, 0.1, 62}, {2, 6, 0.2, 65}, {2, 14, 0.3, 70}};
    std::vector<std::pair<Layout, std::uint64_t>> runs;
    for (const Layout& layout : layouts)
        for (std::uint64_t seed = 1; seed <= kRuns; ++seed)
            runs.emplace_back(layout, seed);
    for (const auto& [layout, seed] : runs) {
        SCOPED_TRACE(QStringLiteral("%1 round(s), lead-in %2 s, gap %3 s, run %4").arg(layout.rounds).arg(layout.leadIn).arg(layout.gap).arg(seed).toStdString());
        const Exchange exchange = layOut(s_clips, layout.rounds, layout.leadIn, layout.gap, layout.total, seed);

        SpeakerDiarizationService service;
        QTemporaryDir models;
        service.diarizer = ClassicalDiarizer::create({models.path().toStdString()});
        service.isModelLoaded = true;

        std::vector<SegmentOfSentence> live;  // the live transcript's rows, labelled once
        std::size_t fed = 0;
        const std::size_t step = std::size_t(30 * kRate);
        QList<SpeakerDiarizationService::SpeakerTimeRange> ranges;
        while (fed < exchange.samples.size()) {
            // The periodic passes every 30 s; at the stop, the final pass over all of it.
            const std::size_t end = std::min(exchange.samples.size(), fed + step);
            service.accumulatedSamples.append(std::span(exchange.samples).subspan(fed, end - fed));
            fed = end;
            const double now = double(fed) / kRate;
            // A sentence is a row of the live transcript once it has been said.
            while (live.size() < exchange.sentences.size() && exchange.sentences[live.size()].endTime + 1.0 <= now)
                live.push_back({exchange.sentences[live.size()].startTime, exchange.sentences[live.size()].endTime, std::nullopt});
            ranges = QCoro::waitFor(service.diarize());
            QList<SegmentOfSentence> rows(live.begin(), live.end());
            SpeakerDiarizationService::assignSpeakers(rows, ranges);
            live.assign(rows.begin(), rows.end());

            // This pass alone, on every sentence it has heard.
            QList<SegmentOfSentence> heard;
            for (const SegmentOfSentence& s : exchange.sentences)
                if (s.endTime <= now)
                    heard.append({s.startTime, s.endTime, std::nullopt});
            SpeakerDiarizationService::assignSpeakers(heard, ranges);
            const bool bothVoices = heard.size() >= 2;
            const auto verdict = twoVoices(std::vector<SegmentOfSentence>(heard.begin(), heard.end()));
            std::fprintf(stderr, "%d round(s), lead-in %.1f s, run %d, pass at %.0f s:%s\n", layout.rounds, layout.leadIn, int(seed), now,
                         verdict.message());
            if (bothVoices)
                EXPECT_TRUE(verdict) << "the pass at " << now << " s";
        }
        // The final pass relabels the stored transcript afresh.
        std::vector<SegmentOfSentence> stored;
        for (const SegmentOfSentence& s : exchange.sentences)
            stored.push_back({s.startTime, s.endTime, std::nullopt});
        QList<SegmentOfSentence> rows(stored.begin(), stored.end());
        SpeakerDiarizationService::assignSpeakers(rows, ranges);
        EXPECT_TRUE(twoVoices(std::vector<SegmentOfSentence>(rows.begin(), rows.end()))) << "the final pass";
        EXPECT_TRUE(twoVoices(live)) << "the live transcript";
        service.clearSamples();
    }
}

}  // namespace
