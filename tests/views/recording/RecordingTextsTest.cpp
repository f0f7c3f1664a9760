#include "views/recording/RecordingTexts.h"

#include <gtest/gtest.h>
