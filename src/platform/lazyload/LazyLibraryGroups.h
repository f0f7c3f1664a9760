#pragma once

// The groups of lazily opened libraries, as declared by lirra_lazy_library() (its target's
// name), for LazyLibraries::unopened() and MissingLibraries::of().
namespace LazyLibraryGroup {
// FFmpeg's resampler and utilities: audio conversion for the recognisers and the recording.
inline constexpr const char* audioConversion = "lirra_lazy_audio_conversion";
// FFmpeg's container and codec libraries: writing and reading recordings.
inline constexpr const char* audioFiles = "lirra_lazy_audio_files";
// PocketSphinx, the system recogniser.
inline constexpr const char* speechRecognizer = "lirra_lazy_pocketsphinx";
// OpenBLAS, the Whisper engine's matrix products.
inline constexpr const char* whisperMaths = "lirra_lazy_openblas";
// Evolution Data Server's calendar libraries.
inline constexpr const char* calendars = "lirra_lazy_ecal";
}  // namespace LazyLibraryGroup
