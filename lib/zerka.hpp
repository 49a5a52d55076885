// SPDX-License-Identifier: BSD-2-Clause
// libzerka for C++: a zerka::table owns a table in memory (move-only), opened
// from a file or sieved with none, and answers the same questions as the C
// interface of zerka.h about the numbers it covers; the free functions
// zerka::is_prime, count, nth_prime, next_prime, prev_prime, primes,
// tuplets and count_tuplets answer them about every number below 2^64,
// with no table or with one. Both throw std::system_error for what the C
// functions return; its codes are those of zerka::category(), whose
// messages are zerka_strerror's and whose positive codes compare equal to
// std::errc's (e.code() == std::errc::no_such_file_or_directory).
//
//     zerka::table primes("primtab.o8");            // or zerka::table::sieve(10000000)
//     std::uint64_t below_a_million = primes.count(2, 1000000);
//     for (std::uint32_t p : primes.primes(1000, 2000))
//         std::cout << p << '\n';
//     std::uint64_t twins = primes.count_tuplets(2, 2, 1000000);
//     std::uint64_t far = zerka::next_prime(1000000000000000000);  // no table
//     std::uint64_t near = zerka::count(primes, 4000000000, 5000000000);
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

// One buffer of a walk: the primes (k = 1) or the first members of the
// k-tuplets, of a table's numbers or of any below 2^64.
inline void walk(const zerka_table* table, int k, std::uint32_t* from, std::uint32_t max,
                 std::uint32_t* out, std::size_t capacity, std::size_t* got)
{
    check(k == 1 ? zerka_primes(table, from, max, out, capacity, got)
                 : zerka_tuplets(table, k, from, max, out, capacity, got),
          k == 1 ? "zerka_primes" : "zerka_tuplets");
}
inline void walk(const zerka_table* table, int k, std::uint64_t* from, std::uint64_t max,
                 std::uint64_t* out, std::size_t capacity, std::size_t* got)
{
    check(k == 1 ? zerka_primes64(table, from, max, out, capacity, got)
                 : zerka_tuplets64(table, k, from, max, out, capacity, got),
          k == 1 ? "zerka_primes64" : "zerka_tuplets64");
}

// Whether a walk is done once it has moved `from` so: past max, or, where
// max + 1 would wrap, past the last prime below 2^64 (no number above it
// starts a k-tuplet either).
inline bool walk_done(std::uint32_t from, std::uint32_t max)
{
    return from > max;
}
inline bool walk_done(std::uint64_t from, std::uint64_t max)
{
    return from > max || from > 18446744073709551557u;
}

}  // namespace detail

// The primes of [min, max], or the first members of its k-tuplets, in
// ascending order, read a buffer at a time (the range's own, 4096 numbers)
// as the loop goes: an input range. The first buffer is read when the range
// is made, so that its errors show there, not in the middle of a loop: on
// a table (prime_range, of std::uint32_t) every error a walk can meet; of
// any 64-bit numbers (prime_range64) all but the memory that a later
// buffer's sieve may fail to get (ENOMEM, thrown by the ++ that reads it).
// The table must outlive it.
template <typename Number> class basic_prime_range {
  public:
    static constexpr std::size_t buffer_primes = 4096;

    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Number;
        using difference_type = std::ptrdiff_t;
        using pointer = const Number*;
        using reference = const Number&;

        iterator() = default;
        reference operator*() const { return range_->buffer_[at_]; }
        pointer operator->() const { return &range_->buffer_[at_]; }
        iterator& operator++()
        {
            if (++at_ == range_->got_) {
                at_ = 0;
                if (!range_->next())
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
        friend class basic_prime_range;
        explicit iterator(basic_prime_range* range) : range_(range) {}
        basic_prime_range* range_ = nullptr;  // null at the end
        std::size_t at_ = 0;
    };

    // The walk of `table` (null: no table, for the 64-bit numbers).
    basic_prime_range(const zerka_table* table, int k, Number min, Number max)
        : table_(table), k_(k), from_(min), max_(max), buffer_(new Number[buffer_primes])
    {
        fill();
    }

    // Starts the walk; a range is walked once.
    iterator begin() { return got_ > 0 ? iterator(this) : iterator(); }
    iterator end() { return iterator(); }

  private:
    // Reads the next buffer: whether it holds any.
    bool fill()
    {
        detail::walk(table_, k_, &from_, max_, buffer_.get(), buffer_primes, &got_);
        return got_ > 0;
    }
    // The same once the walk has begun, with no call left to make once it
    // is done (near 2^64, that call would sieve the top again).
    bool next()
    {
        got_ = 0;
        return !detail::walk_done(from_, max_) && fill();
    }

    const zerka_table* table_;
    int k_;
    Number from_;
    Number max_;
    std::size_t got_ = 0;
    std::unique_ptr<Number[]> buffer_;
};
#if __cplusplus < 201703L
template <typename Number> constexpr std::size_t basic_prime_range<Number>::buffer_primes;
#endif

// The walks of a table's numbers and of any below 2^64.
using prime_range = basic_prime_range<std::uint32_t>;
using prime_range64 = basic_prime_range<std::uint64_t>;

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
        detail::walk(table_, 1, &from, max, out, capacity, &got);
        return got;
    }
#if defined(ZERKA_HAVE_SPAN)
    // The same into a span: the part of `out` filled, empty once the range
    // is done.
    ZERKA_NODISCARD std::span<std::uint32_t> primes(std::uint32_t& from, std::uint32_t max,
                                                    std::span<std::uint32_t> out) const
    {
        return tuplets(1, from, max, out);
    }
    ZERKA_NODISCARD std::span<std::uint32_t> tuplets(int k, std::uint32_t& from, std::uint32_t max,
                                                     std::span<std::uint32_t> out) const
    {
        std::size_t got = 0;
        detail::walk(table_, k, &from, max, out.data(), out.size(), &got);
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

// Questions about every number below 2^64 (zerka.h's calls of 64-bit
// numbers), each with no table or with a zerka::table first, whose bits
// answer where it holds the numbers (its primes sieve the ranges beyond
// it); the answers are the same either way. Errors are thrown as the
// table's are: EINVAL (a k outside 1 ... ZERKA_TUPLET_K_MAX, the 0th prime,
// a table that was moved from), ERANGE (no prime at or past n below 2^64,
// none at or below n, an n past the primes below 2^64), ENOMEM (the memory
// for a range's sieve). Those of ranges may allocate and start threads, as
// zerka.h says.
//
//     std::uint64_t near = zerka::count(1000000000001, 1001000000000);  // 36190991
//     bool top = zerka::is_prime(18446744073709551557u);               // true
//     for (std::uint64_t p : zerka::primes(10000000000000000000u, 10000000000000000500u))
//         std::cout << p << '\n';

namespace detail {

// The handle of a table that a question is put to: a table that was moved
// from holds none, and fails as its members do, where the C calls would
// take the null handle for no table.
inline const zerka_table* held(const table& t)
{
    if (!t)
        check(EINVAL, "zerka::table");
    return t.handle();
}

inline bool is_prime(const zerka_table* t, std::uint64_t n)
{
    int prime = 0;
    check(zerka_is_prime64(t, n, &prime), "zerka_is_prime64");
    return prime != 0;
}

inline std::uint64_t count_tuplets(const zerka_table* t, int k, std::uint64_t min,
                                   std::uint64_t max)
{
    std::uint64_t count = 0;
    check(k == 1 ? zerka_count64(t, min, max, &count)
                 : zerka_count_tuplets64(t, k, min, max, &count),
          k == 1 ? "zerka_count64" : "zerka_count_tuplets64");
    return count;
}

// The prime that `question` (zerka_nth_prime64, zerka_next_prime64 or
// zerka_prev_prime64) gives for n.
inline std::uint64_t prime_of(int (*question)(const zerka_table*, std::uint64_t, std::uint64_t*),
                              const char* what, const zerka_table* t, std::uint64_t n)
{
    std::uint64_t prime = 0;
    check(question(t, n, &prime), what);
    return prime;
}

}  // namespace detail

// Whether n is prime: exact, never probable.
ZERKA_NODISCARD inline bool is_prime(std::uint64_t n)
{
    return detail::is_prime(nullptr, n);
}
ZERKA_NODISCARD inline bool is_prime(const table& t, std::uint64_t n)
{
    return detail::is_prime(detail::held(t), n);
}

// The primes in [min, max]; 0 when min > max.
ZERKA_NODISCARD inline std::uint64_t count(std::uint64_t min, std::uint64_t max)
{
    return detail::count_tuplets(nullptr, 1, min, max);
}
ZERKA_NODISCARD inline std::uint64_t count(const table& t, std::uint64_t min, std::uint64_t max)
{
    return detail::count_tuplets(detail::held(t), 1, min, max);
}

// The n-th prime, n = 1 giving 2 (n up to 425,656,284,035,217,743, the
// primes below 2^64).
ZERKA_NODISCARD inline std::uint64_t nth_prime(std::uint64_t n)
{
    return detail::prime_of(zerka_nth_prime64, "zerka_nth_prime64", nullptr, n);
}
ZERKA_NODISCARD inline std::uint64_t nth_prime(const table& t, std::uint64_t n)
{
    return detail::prime_of(zerka_nth_prime64, "zerka_nth_prime64", detail::held(t), n);
}

// The least prime >= n (n up to 2^64 - 59, the largest prime below 2^64).
ZERKA_NODISCARD inline std::uint64_t next_prime(std::uint64_t n)
{
    return detail::prime_of(zerka_next_prime64, "zerka_next_prime64", nullptr, n);
}
ZERKA_NODISCARD inline std::uint64_t next_prime(const table& t, std::uint64_t n)
{
    return detail::prime_of(zerka_next_prime64, "zerka_next_prime64", detail::held(t), n);
}

// The greatest prime <= n (n from 2).
ZERKA_NODISCARD inline std::uint64_t prev_prime(std::uint64_t n)
{
    return detail::prime_of(zerka_prev_prime64, "zerka_prev_prime64", nullptr, n);
}
ZERKA_NODISCARD inline std::uint64_t prev_prime(const table& t, std::uint64_t n)
{
    return detail::prime_of(zerka_prev_prime64, "zerka_prev_prime64", detail::held(t), n);
}

// The prime k-tuplets (k = 1 ... 6, zerka.h lists their patterns) all of
// whose members lie in [min, max]; 0 when min > max.
ZERKA_NODISCARD inline std::uint64_t count_tuplets(int k, std::uint64_t min, std::uint64_t max)
{
    return detail::count_tuplets(nullptr, k, min, max);
}
ZERKA_NODISCARD inline std::uint64_t count_tuplets(const table& t, int k, std::uint64_t min,
                                                   std::uint64_t max)
{
    return detail::count_tuplets(detail::held(t), k, min, max);
}

// The primes of [min, max], for a range-for (the table, when one is given,
// must outlive the range).
ZERKA_NODISCARD inline prime_range64 primes(std::uint64_t min, std::uint64_t max)
{
    return prime_range64(nullptr, 1, min, max);
}
ZERKA_NODISCARD inline prime_range64 primes(const table& t, std::uint64_t min, std::uint64_t max)
{
    return prime_range64(detail::held(t), 1, min, max);
}

// The first members of the k-tuplets of [min, max], for a range-for.
ZERKA_NODISCARD inline prime_range64 tuplets(int k, std::uint64_t min, std::uint64_t max)
{
    return prime_range64(nullptr, k, min, max);
}
ZERKA_NODISCARD inline prime_range64 tuplets(const table& t, int k, std::uint64_t min,
                                             std::uint64_t max)
{
    return prime_range64(detail::held(t), k, min, max);
}

#if defined(ZERKA_HAVE_SPAN)
// The walks with a buffer of the caller's, as zerka_primes64 and
// zerka_tuplets64 walk: fill `out` with the next primes (or first members)
// from `from` to max, move `from` past them (to max + 1 once the range is
// done; to 2^64 - 58 where max = 2^64 - 1), and give the part of `out`
// filled, empty once the range is done.
ZERKA_NODISCARD inline std::span<std::uint64_t>
tuplets(const table& t, int k, std::uint64_t& from, std::uint64_t max, std::span<std::uint64_t> out)
{
    std::size_t got = 0;
    detail::walk(detail::held(t), k, &from, max, out.data(), out.size(), &got);
    return out.first(got);
}
ZERKA_NODISCARD inline std::span<std::uint64_t>
tuplets(int k, std::uint64_t& from, std::uint64_t max, std::span<std::uint64_t> out)
{
    std::size_t got = 0;
    detail::walk(nullptr, k, &from, max, out.data(), out.size(), &got);
    return out.first(got);
}
ZERKA_NODISCARD inline std::span<std::uint64_t>
primes(const table& t, std::uint64_t& from, std::uint64_t max, std::span<std::uint64_t> out)
{
    return tuplets(t, 1, from, max, out);
}
ZERKA_NODISCARD inline std::span<std::uint64_t> primes(std::uint64_t& from, std::uint64_t max,
                                                       std::span<std::uint64_t> out)
{
    return tuplets(1, from, max, out);
}
#endif

}  // namespace zerka

#endif
