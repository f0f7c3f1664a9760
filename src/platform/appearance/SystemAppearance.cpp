/*
 * Defines the abstract appearance class's destructor out of line.
 */
#include "SystemAppearance.h"

SystemAppearance::~SystemAppearance() = default;
