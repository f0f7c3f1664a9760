/*
 * Reruns the current test in child processes of this binary, one per OpenBLAS core type the
 * processor can run. Each child gets the core type through OPENBLAS_CORETYPE and its name through
 * a marker variable. Inside a child, the marker makes the function print the core OpenBLAS loaded
 * and run the body directly. Instruction sets are stepped through in-process instead, and the
 * default is restored afterwards.
 */
#include "WhisperCoreTypes.h"

#include "WhisperKernels.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/prctl.h>

// Declared here by hand; it reports the kernel set OpenBLAS actually loaded.
extern "C" char* openblas_get_corename(void);

namespace {

// Set only in children; it holds the requested core name, or is empty for the unset entry.
constexpr const char* kChildVariable = "LIRRA_WHISPER_CORETYPE_CHILD";

struct CoreType {
    const char* name;  // nullptr: OPENBLAS_CORETYPE unset
    bool (*runs)();
};

#if defined(__x86_64__) || defined(__i386__)
bool avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool avx512()
{
    return avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
#else
bool avx2() { return false; }
bool avx512() { return false; }
#endif
bool any() { return true; }

// A forced core type is not checked against the CPU by OpenBLAS: one this CPU lacks the
// instructions for would crash.
const CoreType kCoreTypes[] = {{nullptr, any}, {"Haswell", avx2}, {"Zen", avx2}, {"SkylakeX", avx512}};

}  // namespace

void forEachOpenBlasCoreType(const std::function<void(bool openBlasOnly)>& body)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QByteArray asked = qgetenv(kChildVariable);
        std::printf("OpenBLAS core type: %s (asked for %s)\n", openblas_get_corename(),
                    asked.isEmpty() ? "none" : asked.constData());
        // An empty marker means the first, unset entry; any named core type passes true.
        body(!asked.isEmpty());
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child runs only this test, e.g. "--gtest_filter=WhisperKernelsTest.ProductsMatch…".
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                       QString::fromLatin1(test->name()));
    for (const CoreType& core : kCoreTypes) {
        const std::string label = core.name ? core.name : "unset";
        if (!core.runs()) {
            std::printf("OpenBLAS core type %s: this CPU lacks its instructions, not run\n", label.c_str());
            continue;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited value is removed, so the unset entry leaves the choice to OpenBLAS.
        env.remove(QStringLiteral("OPENBLAS_CORETYPE"));
        if (core.name)
            env.insert(QStringLiteral("OPENBLAS_CORETYPE"), QString::fromLatin1(core.name));
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(core.name ? core.name : ""));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A child outlives nothing: should the test be stopped, its children go with it.
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(QCoreApplication::applicationFilePath(), {filter});
        // -1 waits with no timeout.
        const bool finished = child.waitForFinished(-1);
        const QByteArray output = child.readAll();
        EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << "OpenBLAS core type " << label << ":\n"
            << output.constData();
        // OpenBLAS may ignore a name it does not know; this is reported, not counted as a failure.
        if (core.name && !output.contains(QByteArray("OpenBLAS core type: ") + core.name))
            std::printf("OpenBLAS core type %s: not in this OpenBLAS, its own choice ran instead\n", label.c_str());
    }
}

void forEachInstructionSet(const std::function<void(WhisperKernels::InstructionSet)>& body)
{
    using WhisperKernels::InstructionSet;
    for (const InstructionSet set : {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512}) {
        // Paths the processor cannot run are refused here and skipped.
        if (!WhisperKernels::setInstructionSet(set))
            continue;
        SCOPED_TRACE(std::string("kernel path ") + WhisperKernels::instructionSetName(set));
        body(set);
    }
    WhisperKernels::resetInstructionSet();
}
