#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One recognised word with its place on the stream's time line (seconds).
struct SphinxWord {
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;
};

// A result of the recogniser: a partial hypothesis while an utterance is still being heard
// (isFinal false, may change), then one final result per utterance.
struct SphinxResult {
    QString text;
    bool isFinal = false;
    // Audio range of the result on the stream's time line, in seconds. For a final result it
    // spans the recognised words (fillers and silences left out); for a partial, the utterance so far.
    double startTime = 0.0;
    double endTime = 0.0;
    // Posterior probability of the hypothesis (0..1) from the decoder's word lattice; 1 when the
    // decoder cannot compute one (grammar search without a lattice).
    double confidence = 1.0;
    QList<SphinxWord> words;
};

Q_DECLARE_METATYPE(SphinxResult)
