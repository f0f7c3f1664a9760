#pragma once

#include "model/EnhancedNote.h"
#include "model/Meeting.h"
#include "model/Transcript.h"

#include <QDateTime>

// The three meetings an empty store is filled with, so a new user sees a finished standup
// (with transcript and enhanced note), a finished one-to-one (with transcript) and a planned
// brainstorm. Dates count from `now` in local time: the finished ones on earlier days, the
// planned one later today (never on a later day).
struct SampleMeetings {
    Meeting standup;
    Transcript standupTranscript;
    EnhancedNote standupNotes;
    Meeting oneOnOne;
    Transcript oneOnOneTranscript;
    Meeting brainstorm;

    static SampleMeetings make(const QDateTime& now);
};
