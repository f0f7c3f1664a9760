#pragma once

#include "platform/sphinx/SphinxModel.h"
#include "platform/sphinx/SphinxResult.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Streaming recogniser over PocketSphinx 0.8. The decoder lives on one worker thread of its own
// that consumes an unbounded input queue; feed() and endInput() only queue and never block.
// Results are delivered on the thread that owns this object (the main thread) as queued signals,
// in order: partial hypotheses while speech is heard, one final result at every end of an
// utterance, finished() once the input has ended and everything before it is decoded.
//
// An utterance ends at every in-speech true -> false transition of the decoder's voice activity
// detector, and a new one starts right away. Word frames count from the start of the decoder's
// stream, so a result's times are the stream's start time plus frames / frame rate; a jump in the
// buffers' start times starts a new stream.
class SphinxRecognizer : public QObject {
    Q_OBJECT

public:
    static constexpr int kSampleRate = 16000;

    struct Options {
        SphinxModel model;
        // A JSGF grammar that replaces the language model (fixed phrases, tests); empty: none.
        QString grammarPath;
    };

    explicit SphinxRecognizer(QObject* parent = nullptr);
    ~SphinxRecognizer() override;  // stops and joins the worker; nothing is delivered afterwards

    // Starts the worker, which loads the decoder (about a second with the general language model)
    // and reports prepared() with an empty error on success. Call once.
    void prepare(const Options& options);

    // 16 kHz mono samples whose first sample lies at startSample on the stream's time line.
    void feed(std::vector<std::int16_t> samples, std::int64_t startSample);
    // No more input: the open utterance is ended after the queued audio, then finished() follows.
    void endInput();
    // Asks the worker to stop at the next slice; nothing more is decoded or delivered.
    void stop();
    // True while one of the signals above is being delivered (the object must not be deleted then).
    bool isDelivering() const { return m_delivering > 0; }
    // CPU time the worker thread has used so far (loading and decoding), in seconds.
    double workerCpuSeconds() const;

signals:
    void prepared(const QString& error);
    void resultReady(const SphinxResult& result);
    // The decoder failed; no results follow, only finished() once the input ends.
    void failed(const QString& description);
    void finished();

private:
    struct Queue;
    void run(Options options);

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
    int m_delivering = 0;
};
