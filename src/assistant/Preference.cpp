/*
 * Hashes a Preference by id alone, so equal rules hash alike.
 */
#include "Preference.h"

#include <QHash>

std::size_t std::hash<Preference>::operator()(const Preference& p) const noexcept { return qHash(p.id); }
