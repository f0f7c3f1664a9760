#include "SpeechDialogue.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int firstSpeaker(const DiarizationSpeakers& speakers)
{
    if (const int* n = std::get_if<int>(&speakers))
        return *n;
    if (const auto* list = std::get_if<std::vector<int>>(&speakers))
        return list->empty() ? -1 : list->front();
    return -1;
}

}  // namespace

SpeechDialogue::SpeechDialogue(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<std::vector<float>> SpeechDialogue::synthesize(const TestVoice& voice, const QString& text)
{
    const QString id = QString::number(++m_counter);
    const QString wav = m_folder + "/clip" + id + ".wav";
    const QString raw = m_folder + "/clip" + id + ".raw";
    if (!run("espeak-ng", {"-v", voice.name, "-p", QString::number(voice.pitch), "-s", QString::number(voice.speed), "-w", wav, "--", text}))
        return std::nullopt;
    if (!run("sox", {wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}))
        return std::nullopt;
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / 2);
    const auto* pcm = reinterpret_cast<const qint16*>(bytes.constData());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(pcm[i]) / 32768.0f;
    // The turn is the stretch from the first to the last clearly audible sample.
    const auto audible = [](float v) { return std::fabs(v) > 0.01f; };
    const auto first = std::find_if(samples.begin(), samples.end(), audible);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), audible).base();
    if (first >= last)
        return std::nullopt;
    return std::vector<float>(first, last);
}

std::optional<Dialogue> SpeechDialogue::make(const std::vector<TestVoice>& voices, const std::vector<int>& speakers,
                                             const QStringList& sentences, const std::vector<double>& pauseSeconds)
{
    Dialogue dialogue;
    std::set<int> distinct;
    std::size_t pause = 0;
    // A short lead-in of silence, as a call's audio rarely starts on a word.
    dialogue.samples.assign(8000, 0.0f);
    for (std::size_t i = 0; i < speakers.size(); ++i) {
        const auto clip = synthesize(voices.at(std::size_t(speakers[i])), sentences.at(qsizetype(i % std::size_t(sentences.size()))));
        if (!clip)
            return std::nullopt;
        const double start = double(dialogue.samples.size()) / 16000.0;
        dialogue.samples.insert(dialogue.samples.end(), clip->begin(), clip->end());
        dialogue.turns.push_back({speakers[i], start, double(dialogue.samples.size()) / 16000.0});
        distinct.insert(speakers[i]);
        const double gap = pauseSeconds.at(pause++ % pauseSeconds.size());
        dialogue.samples.insert(dialogue.samples.end(), std::size_t(gap * 16000.0), 0.0f);
    }
    dialogue.speakerCount = int(distinct.size());
    return dialogue;
}

DerResult diarizationErrorRate(const std::vector<SpeakerTurn>& reference, const std::vector<DiarizationSegment>& hypothesis,
                               double duration)
{
    const std::size_t frames = std::size_t(std::ceil(duration * 100.0));
    std::vector<int> ref(frames, -1), hyp(frames, -1);
    // Where speech overlaps, the frame belongs to the speaker who started first (turns come in
    // start order, so a frame is painted once).
    auto paint = [frames](std::vector<int>& grid, double start, double end, int who) {
        for (std::size_t f = std::size_t(std::max(0.0, std::round(start * 100.0))); f < frames && double(f) + 0.5 <= end * 100.0; ++f)
            if (grid[f] < 0)
                grid[f] = who;
    };
    for (const auto& t : reference)
        paint(ref, t.start, t.end, t.speaker);
    std::map<int, int> hypIds;
    for (const auto& s : hypothesis) {
        const int who = firstSpeaker(s.speakers);
        if (who < 0)
            continue;
        hypIds.emplace(who, int(hypIds.size()));
        paint(hyp, s.start, s.end, hypIds[who]);
    }

    int refCount = 0;
    for (int r : ref)
        refCount = std::max(refCount, r + 1);
    const int hypCount = int(hypIds.size());
    std::vector<std::vector<double>> overlap(std::size_t(hypCount), std::vector<double>(std::size_t(refCount), 0));
    double refSpeech = 0, missed = 0, falseAlarm = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (ref[f] >= 0)
            ++refSpeech;
        if (ref[f] >= 0 && hyp[f] < 0)
            ++missed;
        if (ref[f] < 0 && hyp[f] >= 0)
            ++falseAlarm;
        if (ref[f] >= 0 && hyp[f] >= 0)
            overlap[std::size_t(hyp[f])][std::size_t(ref[f])] += 1;
    }
    // Best one-to-one mapping: over the hypothesis speakers, keeping the set of reference
    // speakers already taken (a handful of them), so many hypothesis speakers stay cheap.
    double both = 0;
    for (const auto& row : overlap)
        both += std::accumulate(row.begin(), row.end(), 0.0);
    const std::size_t subsets = std::size_t(1) << refCount;
    std::vector<double> best(subsets, -1.0);
    best[0] = 0;
    for (int h = 0; h < hypCount; ++h) {
        std::vector<double> next = best;  // h left unmapped
        for (std::size_t used = 0; used < subsets; ++used) {
            if (best[used] < 0)
                continue;
            for (int r = 0; r < refCount; ++r)
                if (!(used & (std::size_t(1) << r)))
                    next[used | (std::size_t(1) << r)] =
                        std::max(next[used | (std::size_t(1) << r)], best[used] + overlap[std::size_t(h)][std::size_t(r)]);
        }
        best = std::move(next);
    }
    const double bestMatched = *std::max_element(best.begin(), best.end());

    DerResult result;
    result.hypothesisSpeakers = hypCount;
    if (refSpeech > 0) {
        result.missed = missed / refSpeech;
        result.falseAlarm = falseAlarm / refSpeech;
        result.confusion = (both - bestMatched) / refSpeech;
        result.der = result.missed + result.falseAlarm + result.confusion;
    }
    return result;
}
