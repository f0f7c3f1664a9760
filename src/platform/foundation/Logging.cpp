/*
 * Defines each logging category, every one at Info level through the shared macro, and logExcerpt,
 * which quotes outside text for a log line. logExcerpt walks the text one code point at a time. It
 * escapes quotes, backslashes and unprintable, format or separator characters, stops after
 * maxChars code points, and then appends the total length.
 */
#include "Logging.h"

LIRRA_LOGGING_CATEGORY(lcAudioCapture, "AudioCapture")
LIRRA_LOGGING_CATEGORY(lcAudioDeviceManager, "AudioDeviceManager")
LIRRA_LOGGING_CATEGORY(lcSystemAudioCapture, "SystemAudioCapture")
LIRRA_LOGGING_CATEGORY(lcRecordingCoordinator, "RecordingCoordinator")
LIRRA_LOGGING_CATEGORY(lcTranscriptionCoordinator, "TranscriptionCoordinator")
LIRRA_LOGGING_CATEGORY(lcSpeechService, "SpeechService")
LIRRA_LOGGING_CATEGORY(lcWhisperSpeechService, "WhisperSpeechService")
LIRRA_LOGGING_CATEGORY(lcSpeakerDiarization, "SpeakerDiarization")
LIRRA_LOGGING_CATEGORY(lcMeetingLifecycle, "MeetingLifecycle")
LIRRA_LOGGING_CATEGORY(lcMeetingViewModel, "MeetingViewModel")
LIRRA_LOGGING_CATEGORY(lcEnhancementCoordinator, "EnhancementCoordinator")
LIRRA_LOGGING_CATEGORY(lcNotesCoordinator, "NotesCoordinator")
LIRRA_LOGGING_CATEGORY(lcNotesViewModel, "NotesViewModel")
LIRRA_LOGGING_CATEGORY(lcAgentBrain, "AgentBrain")
LIRRA_LOGGING_CATEGORY(lcAgentBrainWrapper, "AgentBrainWrapper")
LIRRA_LOGGING_CATEGORY(lcDatabase, "Database")
LIRRA_LOGGING_CATEGORY(lcUpdaterService, "UpdaterService")
LIRRA_LOGGING_CATEGORY(lcCalendar, "Calendar")
LIRRA_LOGGING_CATEGORY(lcApp, "App")

QByteArray logExcerpt(QStringView text, qsizetype maxChars)
{
    QByteArray out("\"");
    qsizetype shown = 0;
    qsizetype i = 0;
    // shown counts code points, so a surrogate pair uses one of maxChars. i counts UTF-16 units
    // and drives both the bounds checks and the ellipsis.
    for (; i < text.size() && shown < maxChars; ++shown) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        i += width;
        const auto category = QChar::category(c);
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else if (!QChar::isPrint(c) || category == QChar::Other_Format || category == QChar::Separator_Line
                   || category == QChar::Separator_Paragraph || QChar::isSurrogate(c)) {
            out += (c > 0xffff ? QByteArray("\\U%1").replace("%1", QByteArray::number(uint(c), 16).toUpper().rightJustified(8, '0'))
                               : QByteArray("\\u%1").replace("%1", QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0')));
        } else {
            // Printable characters outside ASCII pass through as their UTF-8 bytes.
            out += QString::fromUcs4(&c, 1).toUtf8();
        }
    }
    out += '"';
    // The ellipsis appears only when units are left unread. The count after it is text.size(),
    // which counts UTF-16 units, not code points.
    if (i < text.size())
        out += "…";
    out += " (" + QByteArray::number(text.size()) + " chars)";
    return out;
}
