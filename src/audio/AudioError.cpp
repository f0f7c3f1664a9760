/*
 * Stores the description and a UTF-8 copy that what() returns.
 */
#include "AudioError.h"

AudioError::AudioError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}
