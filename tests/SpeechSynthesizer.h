#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment espeak-ng runs in to make test speech. espeak-ng sets up an audio connection
// even when it only writes a file, and where the audio client has to make its runtime folder
// afresh (as under a test's own configuration folder) the samples it writes differ from run to
// run. With no server to reach it never gets that far, so every run on every machine makes the
// same clip.
inline QProcessEnvironment speechSynthesizerEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/lirra-no-server"));
    return environment;
}
