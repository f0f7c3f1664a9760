/*
 * Phases are equal when their cases match and, after that, only the payloads that case carries are
 * equal, so any two idle, complete or queued phases are equal.
 */
#include "EnhancementPhase.h"

bool operator==(const EnhancementPhase& a, const EnhancementPhase& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case EnhancementPhase::Kind::generating:
        return a.m_progress == b.m_progress && a.m_text == b.m_text;
    case EnhancementPhase::Kind::failed:
        return a.m_text == b.m_text;
    case EnhancementPhase::Kind::idle:
    case EnhancementPhase::Kind::complete:
    case EnhancementPhase::Kind::queued:
        return true;
    }
    return false;
}
