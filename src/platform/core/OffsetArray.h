#pragma once
// A fixed array indexed from Lo to Hi inclusive (such as the -32..19 period
// slots of the balance rows). An index outside the range throws instead of
// reading or writing beside the array.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

template <typename T, int Lo, int Hi>
class OffsetArray {
    static_assert(Lo <= Hi);

public:
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    static constexpr std::size_t Count = static_cast<std::size_t>(Hi - Lo + 1);

    T& operator[](int i) { return m_items[index(i)]; }
    const T& operator[](int i) const { return m_items[index(i)]; }
    static constexpr bool inRange(int i) { return i >= Lo && i <= Hi; }
    void fill(const T& v) { m_items.fill(v); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool operator==(const OffsetArray&) const = default;

private:
    static std::size_t index(int i)
    {
        if (!inRange(i))
            throw std::out_of_range("slot index " + std::to_string(i) + " outside "
                                    + std::to_string(Lo) + ".." + std::to_string(Hi));
        return static_cast<std::size_t>(i - Lo);
    }
    std::array<T, Count> m_items{};
};

} // namespace platform
