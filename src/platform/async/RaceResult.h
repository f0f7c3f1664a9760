#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace async {

// What race() resumes with: which of the two awaitables finished first, and its value.
// A void awaitable contributes std::monostate.
template<typename A, typename B>
class RaceResult {
public:
    enum class Winner { First, Second };

    RaceResult(std::in_place_index_t<0> tag, A value) : m_value(tag, std::move(value)) {}
    RaceResult(std::in_place_index_t<1> tag, B value) : m_value(tag, std::move(value)) {}

    Winner winner() const { return m_value.index() == 0 ? Winner::First : Winner::Second; }
    bool firstWon() const { return m_value.index() == 0; }
    bool secondWon() const { return m_value.index() == 1; }

    // Only valid for the winner (std::bad_variant_access otherwise).
    A& first() { return std::get<0>(m_value); }
    B& second() { return std::get<1>(m_value); }

private:
    std::variant<A, B> m_value;
};

}  // namespace async
