#pragma once

#include "platform/lazyload/LazyLibrary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

// Hides the lazily opened libraries of the given groups (LazyLibraryGroup) for as long as it
// lives, as if they were not installed: a program linked with lirra_test_hidden_libraries cannot
// open them then. Only libraries this process has not opened yet can be hidden: CTest runs each
// case in a process of its own, and a case checks hiddenAll() first.
class HiddenLibraries {
public:
    HiddenLibraries(std::initializer_list<const char*> groups)
    {
        QStringList names;
        for (int i = 0; i < LazyLibraries::count(); ++i) {
            for (const char* group : groups) {
                if (std::strcmp(LazyLibraries::groupAt(i), group) == 0) {
                    names << QString::fromLatin1(LazyLibraries::sonameAt(i));
                    m_allHidden = m_allHidden && !LazyLibraries::hasOpened(LazyLibraries::sonameAt(i));
                }
            }
        }
        m_any = !names.isEmpty();
        qputenv(kVariable, names.join(QLatin1Char(':')).toLatin1());
    }
    ~HiddenLibraries() { qunsetenv(kVariable); }
    HiddenLibraries(const HiddenLibraries&) = delete;
    HiddenLibraries& operator=(const HiddenLibraries&) = delete;

    // Every library of the groups is hidden (they are opened lazily in this build, and none was
    // opened before).
    bool hiddenAll() const { return m_any && m_allHidden; }

    static constexpr const char* kVariable = "LIRRA_TEST_HIDDEN_LIBRARIES";

private:
    bool m_any = false;
    bool m_allHidden = true;
};

// In a test: ASSERT_HIDDEN(hidden) before anything that opens them.
#define ASSERT_HIDDEN(hidden) \
    ASSERT_TRUE((hidden).hiddenAll()) << "the libraries are linked as usual in this build, or were opened before the case"
