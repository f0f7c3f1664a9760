#pragma once

#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

// The case whose string equals `text` exactly (case and spacing count), for enumerations
// stored by their strings.
template <typename E, std::size_t N, typename ToString>
std::optional<E> enumFromString(const std::array<E, N>& allCases, ToString toString, QStringView text)
{
    for (E c : allCases)
        if (toString(c) == text)
            return c;
    return std::nullopt;
}
