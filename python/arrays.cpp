// SPDX-License-Identifier: BSD-2-Clause
// The arrays of the questions' numbers taken from Python objects, and their
// elements read and checked to be integers of 0 ... 2^64 - 1, never
// truncated.
#include "arrays.hpp"

#include "arguments.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zerka::internal {

namespace {

// The numbers a scan for the largest reads at a time, and the arrays it
// reads without the GIL: a millisecond's worth, against some 100 ns for
// the GIL's release and return.
constexpr npy_intp SCAN_CHUNK = 512;
constexpr npy_intp SCAN_WITHOUT_GIL = npy_intp{1} << 20;

// Of type unsigned long long, not std::uint64_t, since report passes it through varargs to a %llu.
constexpr unsigned long long NUMBER_MOST = std::numeric_limits<std::uint64_t>::max();

// Stops at the first negative element and returns its index i: numbers[0 ... i - 1] are set, the
// rest left unwritten. For an unsigned T the test is compiled out, so the result is count.
template <typename T>
npy_intp load(const char* data, npy_intp stride, npy_intp count, std::uint64_t* numbers)
{
    for (npy_intp i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, data + i * stride, sizeof value);  // any alignment
        if constexpr (std::is_signed_v<T>) {
            if (value < 0)
                return i;
        }
        numbers[i] = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    }
    return count;
}

template <typename Signed, typename Unsigned> load_numbers loader(bool is_signed)
{
    return is_signed ? load<Signed> : load<Unsigned>;
}

// T is a signed type at each call: load refuses nothing of an unsigned array. The element is
// widened to long long for %lld.
template <typename T> void report(const char* element, const char* function, const char* name)
{
    T value;
    std::memcpy(&value, element, sizeof value);
    // Only a negative number is out of bounds in an array of integers.
    PyErr_Format(PyExc_OverflowError, "%s(): %s = %lld is out of bounds for uint64 (0 ... %llu)",
                 function, name, static_cast<long long>(value), NUMBER_MOST);
}

// The elements of an array of objects as a new uint64 array of its shape;
// each must be an integer by take_index's rules.
PyArrayObject* numbers_of_objects(PyArrayObject* objects, const char* function, const char* name)
{
    // The call takes over the reference to the dtype; the last 0 asks for a plain ndarray even
    // where objects is of a subclass.
    owned numbers(
        PyArray_NewLikeArray(objects, NPY_KEEPORDER, PyArray_DescrFromType(NPY_UINT64), 0));
    if (!numbers)
        return nullptr;
    PyArrayObject* operands[2] = {objects, as_array(numbers.get())};
    npy_uint32 flags[2] = {NPY_ITER_READONLY, NPY_ITER_WRITEONLY};
    // Without NPY_ITER_REFS_OK numpy refuses to iterate over objects. Nothing is buffered, so the
    // pointers lead into the two arrays themselves.
    const owned_iterator iterator(NpyIter_MultiNew(
        2, operands, NPY_ITER_EXTERNAL_LOOP | NPY_ITER_REFS_OK | NPY_ITER_ZEROSIZE_OK,
        NPY_KEEPORDER, NPY_NO_CASTING, flags, nullptr));
    if (!iterator)
        return nullptr;
    // The do loop below runs its body before it asks for a next run, so an empty array must leave
    // here.
    if (NpyIter_GetIterSize(iterator.get()) == 0)
        return as_array(numbers.release());
    NpyIter_IterNextFunc* next = NpyIter_GetIterNext(iterator.get(), nullptr);
    if (next == nullptr)
        return nullptr;
    // Fetched once: next() updates what these three point to, so they are read anew in each run.
    char** data = NpyIter_GetDataPtrArray(iterator.get());
    const npy_intp* strides = NpyIter_GetInnerStrideArray(iterator.get());
    const npy_intp* size = NpyIter_GetInnerLoopSizePtr(iterator.get());
    do {
        for (npy_intp i = 0; i < *size; ++i) {
            void* element = nullptr;
            std::memcpy(&element, data[0] + i * strides[0], sizeof element);
            auto* item = static_cast<PyObject*>(element);
            std::uint64_t number = 0;
            // numpy may leave null in an object array's slot; it counts as None and so gets
            // take_index's TypeError. On a failure the owned, half-filled result is freed.
            if (!take_index(item != nullptr ? item : Py_None, function, name, &number))
                return nullptr;
            std::memcpy(data[1] + i * strides[1], &number, sizeof number);
        }
    } while (next(iterator.get()) != 0);
    return as_array(numbers.release());
}

}  // namespace

// Ints and arrays take short ways; anything else is converted by numpy first, then judged by its
// dtype's kind. The caller owns the result, which may be the very array passed in, so it must not
// be written to.
PyArrayObject* take_array(PyObject* value, const char* function, const char* name)
{
    if (is_bool(value)) {
        not_an_integer(function, name, value);
        return nullptr;
    }
    if (is_int(value)) {
        std::uint64_t number = 0;
        if (!take_int(value, function, name, &number))
            return nullptr;
        PyObject* array = PyArray_SimpleNew(0, nullptr, NPY_UINT64);
        if (array != nullptr)
            *static_cast<std::uint64_t*>(PyArray_DATA(as_array(array))) = number;
        return as_array(array);
    }
    owned array;
    if (PyArray_Check(value)) {
        // The owned array gives up a reference in the end, so one is taken here on the caller's
        // object.
        Py_INCREF(value);
        array.reset(value);
    } else {
        array.reset(PyArray_FromAny(value, nullptr, 0, 0, 0, nullptr));
        if (!array)
            return nullptr;
        // numpy makes floats of a list of ints that no one integer type
        // holds ([-1, 2**63]) and of an empty list, objects of huge ints:
        // those are looked at number by number.
        const char kind = PyArray_DESCR(as_array(array.get()))->kind;
        // [-1, 2**63] may arrive as kind 'f'; read again as objects, its -1 gets an OverflowError
        // by name. An empty list ends as an empty uint64 array. A numpy scalar such as
        // float64(1.0) is not read again and meets the TypeError below.
        if (kind != 'i' && kind != 'u' && kind != 'b' && !PyArray_IsScalar(value, Generic)) {
            array.reset(
                PyArray_FromAny(value, PyArray_DescrFromType(NPY_OBJECT), 0, 0, 0, nullptr));
            if (!array)
                return nullptr;
        }
    }
    PyArrayObject* numbers = as_array(array.get());
    switch (PyArray_DESCR(numbers)->kind) {
    case 'i':
    case 'u':
        // load copies raw bytes, so the other byte order would give wrong numbers: a big-endian
        // int16 of 1 would be read as 256 on a little-endian host. PyArray_FromArray takes over
        // the reference to native.
        if (PyArray_ISBYTESWAPPED(numbers)) {
            PyArray_Descr* native = PyArray_DescrNewByteorder(PyArray_DESCR(numbers), NPY_NATIVE);
            if (native == nullptr)
                return nullptr;
            return as_array(PyArray_FromArray(numbers, native, 0));
        }
        return as_array(array.release());
    case 'O':
        return numbers_of_objects(numbers, function, name);
    case 'b':
        PyErr_Format(PyExc_TypeError, "%s(): %s must be integers, not bools", function, name);
        return nullptr;
    default:
        PyErr_Format(PyExc_TypeError, "%s(): %s must be integers, not an array of %S", function,
                     name, reinterpret_cast<PyObject*>(PyArray_DESCR(numbers)));
        return nullptr;
    }
}

// The array must be of kind 'i' or 'u', as take_array leaves it; the default is then the 8-byte
// integers.
load_numbers loader_of(PyArrayObject* array)
{
    const bool is_signed = PyArray_DESCR(array)->kind == 'i';
    switch (PyArray_ITEMSIZE(array)) {
    case 1:
        return loader<std::int8_t, std::uint8_t>(is_signed);
    case 2:
        return loader<std::int16_t, std::uint16_t>(is_signed);
    case 4:
        return loader<std::int32_t, std::uint32_t>(is_signed);
    default:
        return loader<std::int64_t, std::uint64_t>(is_signed);
    }
}

// Tries to answer from the dtype alone and reads the elements only where the dtype could hold a
// number above enough.
bool largest_number(PyArrayObject* array, std::uint64_t enough, std::uint64_t* largest)
{
    const int bits = 8 * static_cast<int>(PyArray_ITEMSIZE(array));
    const bool is_signed = PyArray_DESCR(array)->kind == 'i';
    // int16 gives 2^15 - 1 = 32767, uint8 2^8 - 1 = 255. The 64-bit types stand apart because a
    // shift of a 64-bit number by 64 is undefined.
    const std::uint64_t type_most = bits >= 64
                                        ? (is_signed ? std::uint64_t{INT64_MAX} : UINT64_MAX)
                                        : (std::uint64_t{1} << (is_signed ? bits - 1 : bits)) - 1;
    *largest = 0;
    // With enough = 2^32 - 1 a uint32 array returns 4294967295 unread: a bound, not a number that
    // need be in the array.
    if (type_most <= enough || PyArray_SIZE(array) == 0) {
        *largest = PyArray_SIZE(array) == 0 ? 0 : type_most;
        return true;
    }
    const owned_iterator iterator(
        NpyIter_New(array, NPY_ITER_READONLY | NPY_ITER_EXTERNAL_LOOP | NPY_ITER_ZEROSIZE_OK,
                    NPY_KEEPORDER, NPY_NO_CASTING, nullptr));
    if (!iterator)
        return false;
    NpyIter_IterNextFunc* next = NpyIter_GetIterNext(iterator.get(), nullptr);
    if (next == nullptr)
        return false;
    char** data = NpyIter_GetDataPtrArray(iterator.get());
    const npy_intp* strides = NpyIter_GetInnerStrideArray(iterator.get());
    const npy_intp* size = NpyIter_GetInnerLoopSizePtr(iterator.get());
    const load_numbers load = loader_of(array);
    std::uint64_t most = 0;
    auto scan = [&] {
        std::uint64_t numbers[SCAN_CHUNK];
        do {
            for (npy_intp start = 0; start < *size; start += SCAN_CHUNK) {
                const npy_intp chunk = std::min<npy_intp>(SCAN_CHUNK, *size - start);
                // After a negative element the rest of its chunk is not counted, so the maximum
                // may leave out larger numbers there; the scan goes on with the next chunk.
                const npy_intp good =
                    load(data[0] + start * strides[0], strides[0], chunk, numbers);
                for (npy_intp i = 0; i < good; ++i)
                    most = std::max(most, numbers[i]);
            }
        } while (next(iterator.get()) != 0);
    };
    // The scan touches only raw integers and the iterator, no Python object's count, so it can run
    // without the GIL. Errors are set before it, never inside.
    if (PyArray_SIZE(array) >= SCAN_WITHOUT_GIL) {
        Py_BEGIN_ALLOW_THREADS
        scan();
        Py_END_ALLOW_THREADS
    } else {
        scan();
    }
    *largest = most;
    return true;
}

// Picks the signed type by width alone, for only a signed array has elements to refuse. The array
// must still be alive, as element points into it.
void element_out_of_bounds(PyArrayObject* array, const char* element, const char* function,
                           const char* name)
{
    switch (PyArray_ITEMSIZE(array)) {
    case 1:
        return report<std::int8_t>(element, function, name);
    case 2:
        return report<std::int16_t>(element, function, name);
    case 4:
        return report<std::int32_t>(element, function, name);
    default:
        return report<std::int64_t>(element, function, name);
    }
}

}  // namespace zerka::internal
