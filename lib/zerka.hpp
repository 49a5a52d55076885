// libzerka for C++: a zerka::table owns an open prime table (move-only),
// answers the same questions as the C interface of zerka.h, and throws
// std::system_error for what the C functions return; its codes are those of
// zerka::category(), whose messages are zerka_strerror's and whose positive
// codes compare equal to std::errc's (e.code() == std::errc::no_such_file_or_directory).
//
//     zerka::table primes("primtab.o8");
//     std::uint64_t below_a_million = primes.count(2, 1000000);
//     for (std::uint32_t p : primes.primes(1000, 2000))
//         std::cout << p << '\n';
#ifndef ZERKA_HPP
#define ZERKA_HPP

#include "zerka.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

namespace zerka {

// The category of libzerka's error codes.
class error_category_impl final : public std::error_category {
  public:
    const char* name() const noexcept override { return "zerka"; }
    std::string message(int code) const override { return zerka_strerror(code); }
    std::error_condition default_error_condition(int code) const noexcept override
    {
        return code > 0 ? std::error_condition(code, std::generic_category())
                        : std::error_condition(code, *this);
    }
};

inline const std::error_category& category() noexcept
{
    static const error_category_impl instance;
    return instance;
}

inline std::error_code make_error_code(int code) noexcept
{
    return std::error_code(code, category());
}

namespace detail {
inline void check(int code, const char* what)
{
    if (code != 0)
        throw std::system_error(make_error_code(code), what);
}
}  // namespace detail

// The primes of [min, max] in ascending order, read a buffer at a time (the
// range's own, 4096 primes) as the loop goes: an input range.
class prime_range {
  public:
    static constexpr std::size_t buffer_primes = 4096;

    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint32_t*;
        using reference = const std::uint32_t&;

        iterator() = default;
        reference operator*() const { return range_->buffer_[at_]; }
        pointer operator->() const { return &range_->buffer_[at_]; }
        iterator& operator++()
        {
            if (++at_ == range_->got_) {
                at_ = 0;
                if (!range_->fill())
                    range_ = nullptr;
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b)
        {
            return a.range_ == b.range_ && a.at_ == b.at_;
        }
        friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

      private:
        friend class prime_range;
        explicit iterator(prime_range* range) : range_(range) {}
        prime_range* range_ = nullptr;  // null at the end
        std::size_t at_ = 0;
    };

    prime_range(const zerka_table* table, std::uint32_t min, std::uint32_t max)
        : table_(table), from_(min), max_(max), buffer_(new std::uint32_t[buffer_primes])
    {
        // Any error shows at once, not in the middle of a loop.
        if (min <= max && max > zerka_covers(table))
            detail::check(ERANGE, "zerka::table::primes");
    }

    // Starts the walk; a range is walked once.
    iterator begin() { return fill() ? iterator(this) : iterator(); }
    iterator end() { return iterator(); }

  private:
    bool fill()
    {
        detail::check(zerka_primes(table_, &from_, max_, buffer_.get(), buffer_primes, &got_),
                      "zerka_primes");
        return got_ > 0;
    }

    const zerka_table* table_;
    std::uint32_t from_;
    std::uint32_t max_;
    std::size_t got_ = 0;
    std::unique_ptr<std::uint32_t[]> buffer_;
};

// An open prime table. All questions are const and may be asked from many
// threads at once.
class table {
  public:
    explicit table(const char* path) { detail::check(zerka_open(path, &table_), path); }
    explicit table(const std::string& path) : table(path.c_str()) {}
    table(table&& other) noexcept : table_(other.table_) { other.table_ = nullptr; }
    table& operator=(table&& other) noexcept
    {
        if (this != &other) {
            zerka_close(table_);
            table_ = other.table_;
            other.table_ = nullptr;
        }
        return *this;
    }
    table(const table&) = delete;
    table& operator=(const table&) = delete;
    ~table() { zerka_close(table_); }

    // The largest number the table covers.
    std::uint32_t covers() const noexcept { return zerka_covers(table_); }

    bool is_prime(std::uint32_t n) const
    {
        int prime = 0;
        detail::check(zerka_is_prime(table_, n, &prime), "zerka_is_prime");
        return prime != 0;
    }

    // The primes in [min, max]; 0 when min > max.
    std::uint64_t count(std::uint32_t min, std::uint32_t max) const
    {
        std::uint64_t count = 0;
        detail::check(zerka_count(table_, min, max, &count), "zerka_count");
        return count;
    }

    // The n-th prime, n = 1 giving 2.
    std::uint32_t nth_prime(std::uint64_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_nth_prime(table_, n, &prime), "zerka_nth_prime");
        return prime;
    }

    // The least prime >= n.
    std::uint32_t next_prime(std::uint32_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_next_prime(table_, n, &prime), "zerka_next_prime");
        return prime;
    }

    // The greatest prime <= n.
    std::uint32_t prev_prime(std::uint32_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_prev_prime(table_, n, &prime), "zerka_prev_prime");
        return prime;
    }

    // The primes of [min, max], for a range-for; the table must outlive it.
    prime_range primes(std::uint32_t min, std::uint32_t max) const
    {
        return prime_range(table_, min, max);
    }

    // The C handle, for the C functions; still owned by this.
    const zerka_table* handle() const noexcept { return table_; }

  private:
    zerka_table* table_ = nullptr;
};

}  // namespace zerka

#endif
