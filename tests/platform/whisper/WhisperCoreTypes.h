#pragma once

#include <functional>

// Results that must not depend on the machine are checked under several OpenBLAS core types
// in one run: OpenBLAS reads OPENBLAS_CORETYPE once, when it is loaded, so each core type
// needs a process of its own. Called from a test, forEachOpenBlasCoreType() runs that same
// test again in a child process of this binary for each core type this CPU can run (Haswell,
// Zen, SkylakeX and the one OpenBLAS picks itself, with the variable unset) and expects every
// child to pass; inside such a child it simply runs body. The children end with their parent.
// body's argument is true in every child but the first: what does not go through OpenBLAS has
// been checked there already and need not run again.
void forEachOpenBlasCoreType(const std::function<void(bool openBlasOnly)>& body);

namespace WhisperKernels {
enum class InstructionSet;
}

// Runs body once per kernel path this processor runs (portable first, then the wider ones),
// with that path in use and its name in the failure messages; the default path again after.
// What must hold on any processor is checked on each path the test machine has: CI's
// processor, whatever it is, checks every path it can run.
void forEachInstructionSet(const std::function<void(WhisperKernels::InstructionSet set)>& body);
