#pragma once

// The colour scheme in force: which of each palette colour's two values is drawn.
enum class ColorScheme { light, dark };
