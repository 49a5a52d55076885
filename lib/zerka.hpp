// SPDX-License-Identifier: BSD-2-Clause
// libzerka for C++: a zerka::table owns a table in memory (move-only), opened
// from a file or sieved with none, answers the same questions as the C
// interface of zerka.h, and throws std::system_error for what the C
// functions return; its codes are those of zerka::category(), whose
// messages are zerka_strerror's and whose positive codes compare equal to
// std::errc's (e.code() == std::errc::no_such_file_or_directory).
//
//     zerka::table primes("primtab.o8");            // or zerka::table::sieve(10000000)
//     std::uint64_t below_a_million = primes.count(2, 1000000);
//     for (std::uint32_t p : primes.primes(1000, 2000))
//         std::cout << p << '\n';
//     std::uint64_t twins = primes.count_tuplets(2, 2, 1000000);
//
// C++11 and later; the std::span walks from C++20, the std::filesystem::path
// constructor from C++17.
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
#include <utility>

#if __cplusplus >= 201703L
#include <filesystem>
#define ZERKA_NODISCARD [[nodiscard]]
#else
#define ZERKA_NODISCARD
#endif
#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
#define ZERKA_HAVE_SPAN 1
#endif
#endif

namespace zerka {

namespace detail {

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

}  // namespace detail

// The category of libzerka's error codes.
inline const std::error_category& category() noexcept
{
    static const detail::error_category_impl instance;
    return instance;
}

inline std::error_code make_error_code(int code) noexcept
{
    return std::error_code(code, category());
}

// The version of the library that runs, "1.3.0".
ZERKA_NODISCARD inline const char* version() noexcept
{
    return zerka_version();
}

namespace detail {

inline void check(int code, const char* what)
{
    if (code != 0)
        throw std::system_error(make_error_code(code), what);
}

// One buffer of a walk: zerka_primes (k = 1) or zerka_tuplets.
inline int walk(const zerka_table* table, int k, std::uint32_t* from, std::uint32_t max,
                std::uint32_t* out, std::size_t capacity, std::size_t* got)
{
    return k == 1 ? zerka_primes(table, from, max, out, capacity, got)
                  : zerka_tuplets(table, k, from, max, out, capacity, got);
}

}  // namespace detail

// The primes of [min, max], or the first members of its k-tuplets, in
// ascending order, read a buffer at a time (the range's own, 4096 numbers)
// as the loop goes: an input range. Any error shows when it is made, not in
// the middle of a loop. The table must outlive it.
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

    prime_range(const zerka_table* table, int k, std::uint32_t min, std::uint32_t max)
        : table_(table), k_(k), from_(min), max_(max)
    {
        if (table == nullptr || k < 1 || k > 6)
            detail::check(EINVAL, "zerka::table::primes");
        // min's bit looked at: ERANGE below a ranged table's range too.
        int prime = 0;
        if (min <= max)
            detail::check(max > zerka_covers(table) ? ERANGE : zerka_is_prime(table, min, &prime),
                          "zerka::table::primes");
        buffer_.reset(new std::uint32_t[buffer_primes]);
    }

    // Starts the walk; a range is walked once.
    iterator begin() { return fill() ? iterator(this) : iterator(); }
    iterator end() { return iterator(); }

  private:
    bool fill()
    {
        detail::check(detail::walk(table_, k_, &from_, max_, buffer_.get(), buffer_primes, &got_),
                      k_ == 1 ? "zerka_primes" : "zerka_tuplets");
        return got_ > 0;
    }

    const zerka_table* table_;
    int k_;
    std::uint32_t from_;
    std::uint32_t max_;
    std::size_t got_ = 0;
    std::unique_ptr<std::uint32_t[]> buffer_;
};

// A prime table in memory. All questions are const and may be asked from
// many threads at once. A table that was moved from holds none: covers() is
// 0, and every question throws EINVAL.
class table {
  public:
    // Opens the table file `path` (zerka_open).
    explicit table(const char* path) { detail::check(zerka_open(path, &table_), path); }
    explicit table(const std::string& path) : table(path.c_str()) {}
#if __cplusplus >= 201703L
    explicit table(const std::filesystem::path& path) : table(path.c_str()) {}
#endif

    // Opens the words of the table file `path` that hold [min, max], and no
    // more (zerka_open_range): questions outside them throw ERANGE.
    ZERKA_NODISCARD static table open_range(const char* path, std::uint32_t min, std::uint32_t max)
    {
        zerka_table* opened = nullptr;
        detail::check(zerka_open_range(path, min, max, &opened), path);
        return table(opened);
    }
    ZERKA_NODISCARD static table open_range(const std::string& path, std::uint32_t min,
                                            std::uint32_t max)
    {
        return open_range(path.c_str(), min, max);
    }
#if __cplusplus >= 201703L
    ZERKA_NODISCARD static table open_range(const std::filesystem::path& path, std::uint32_t min,
                                            std::uint32_t max)
    {
        return open_range(path.c_str(), min, max);
    }
#endif

    // Sieves the table for 2 <= max <= 4,100,000,000 in memory, with no file
    // (zerka_sieve).
    ZERKA_NODISCARD static table sieve(std::uint32_t max)
    {
        zerka_table* made = nullptr;
        detail::check(zerka_sieve(max, &made), "zerka_sieve");
        return table(made);
    }

    table(table&& other) noexcept : table_(other.table_)
    {
        other.table_ = nullptr;
    }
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
    ~table()
    {
        zerka_close(table_);
    }

    void swap(table& other) noexcept
    {
        std::swap(table_, other.table_);
    }
    friend void swap(table& a, table& b) noexcept
    {
        a.swap(b);
    }

    // Whether it holds a table (it does, unless it was moved from).
    explicit operator bool() const noexcept
    {
        return table_ != nullptr;
    }

    // Writes the table to the file `path` by the tool's rules (zerka_save).
    void save(const char* path) const
    {
        detail::check(zerka_save(table_, path), path);
    }
    void save(const std::string& path) const
    {
        save(path.c_str());
    }

    // The largest number the table covers.
    ZERKA_NODISCARD std::uint32_t covers() const noexcept
    {
        return zerka_covers(table_);
    }

    ZERKA_NODISCARD bool is_prime(std::uint32_t n) const
    {
        int prime = 0;
        detail::check(zerka_is_prime(table_, n, &prime), "zerka_is_prime");
        return prime != 0;
    }

    // The primes in [min, max]; 0 when min > max.
    ZERKA_NODISCARD std::uint64_t count(std::uint32_t min, std::uint32_t max) const
    {
        std::uint64_t count = 0;
        detail::check(zerka_count(table_, min, max, &count), "zerka_count");
        return count;
    }

    // The n-th prime, n = 1 giving 2.
    ZERKA_NODISCARD std::uint32_t nth_prime(std::uint64_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_nth_prime(table_, n, &prime), "zerka_nth_prime");
        return prime;
    }

    // The least prime >= n.
    ZERKA_NODISCARD std::uint32_t next_prime(std::uint32_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_next_prime(table_, n, &prime), "zerka_next_prime");
        return prime;
    }

    // The greatest prime <= n.
    ZERKA_NODISCARD std::uint32_t prev_prime(std::uint32_t n) const
    {
        std::uint32_t prime = 0;
        detail::check(zerka_prev_prime(table_, n, &prime), "zerka_prev_prime");
        return prime;
    }

    // The prime k-tuplets (k = 1 ... 6, zerka.h lists their patterns) all of
    // whose members lie in [min, max]; 0 when min > max.
    ZERKA_NODISCARD std::uint64_t count_tuplets(int k, std::uint32_t min, std::uint32_t max) const
    {
        std::uint64_t count = 0;
        detail::check(zerka_count_tuplets(table_, k, min, max, &count), "zerka_count_tuplets");
        return count;
    }

    // The primes of [min, max], for a range-for.
    ZERKA_NODISCARD prime_range primes(std::uint32_t min, std::uint32_t max) const
    {
        return prime_range(table_, 1, min, max);
    }

    // The first members of the k-tuplets of [min, max], for a range-for.
    ZERKA_NODISCARD prime_range tuplets(int k, std::uint32_t min, std::uint32_t max) const
    {
        return prime_range(table_, k, min, max);
    }

    // The walk with a buffer of the caller's, as zerka_primes walks: fills
    // out[0 ... n - 1] with the next primes from `from` to max, moves `from`
    // past them, and returns n, 0 once the range is done.
    ZERKA_NODISCARD std::size_t primes(std::uint32_t& from, std::uint32_t max, std::uint32_t* out,
                                       std::size_t capacity) const
    {
        std::size_t got = 0;
        detail::check(zerka_primes(table_, &from, max, out, capacity, &got), "zerka_primes");
        return got;
    }
#if defined(ZERKA_HAVE_SPAN)
    // The same into a span: the part of `out` filled, empty once the range
    // is done.
    ZERKA_NODISCARD std::span<std::uint32_t> primes(std::uint32_t& from, std::uint32_t max,
                                                    std::span<std::uint32_t> out) const
    {
        return out.first(primes(from, max, out.data(), out.size()));
    }
    ZERKA_NODISCARD std::span<std::uint32_t> tuplets(int k, std::uint32_t& from, std::uint32_t max,
                                                     std::span<std::uint32_t> out) const
    {
        std::size_t got = 0;
        detail::check(zerka_tuplets(table_, k, &from, max, out.data(), out.size(), &got),
                      "zerka_tuplets");
        return out.first(got);
    }
#endif

    // The C handle, for the C functions; still owned by this.
    ZERKA_NODISCARD const zerka_table* handle() const noexcept
    {
        return table_;
    }

  private:
    explicit table(zerka_table* adopted) noexcept : table_(adopted) {}

    zerka_table* table_ = nullptr;
};

}  // namespace zerka

#endif
