#pragma once

#include <cstddef>
#include <memory>

// A buffer for values the engine writes whole before it reads them: it grows when a larger one
// is asked for and is never cleared (a std::vector would write zeros over every new element,
// which costs a page fault per 4 KB and the writes, for nothing).
template <typename T>
class WhisperBuffer {
public:
    // At least n elements; their values are whatever was written last (or indeterminate after
    // growing: the old ones are not kept).
    T* atLeast(size_t n)
    {
        if (n > m_size) {
            m_data.reset();  // the old one goes first: never both at once
            m_data.reset(new T[n]);
            m_size = n;
        }
        return m_data.get();
    }
    T* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<T[]> m_data;
    size_t m_size = 0;
};
