# SPDX-License-Identifier: BSD-2-Clause
# The numbers the questions take and refuse, in every form: ints, arrays,
# broadcast, every integer below 2^64; the dtypes of their results; the
# arguments by position and name; questions without an answer; asked of a
# table and of the module alike.
import functools
import sys

import numpy as np
import pytest
import zerka

INTEGER_DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32,
                  np.uint64, np.longlong, np.ulonglong]

# (question, its inputs as ints) for every question that takes arrays.
QUESTIONS = [
    ("is_prime", (97,)),
    ("count", (2, 100)),
    ("nth_prime", (25,)),
    ("next_prime", (90,)),
    ("prev_prime", (100,)),
    ("count_tuplets", (2, 2, 100)),
]
RESULT_DTYPES = {"is_prime": np.bool_, "count": np.uint64, "count_tuplets": np.uint64,
                 "nth_prime": np.uint32, "next_prime": np.uint32, "prev_prime": np.uint32}

TOP = 2**64 - 1
LAST_PRIME = 2**64 - 59
PRIMES_BELOW_2_64 = 425656284035217743


@pytest.mark.parametrize("name,ints", QUESTIONS)
def test_ints_give_python_results_and_anything_else_numpy_ones(asker, name, ints):
    question = getattr(asker, name)
    answer = question(*ints)
    assert type(answer) is (bool if name == "is_prime" else int)
    dtype = RESULT_DTYPES[name]
    for wrap in (np.int64, np.uint8, np.uint64, np.array):
        scalar = question(*map(wrap, ints))
        assert type(scalar) is dtype and scalar == answer
    for wrap in (lambda n: [n], lambda n: (n,), lambda n: np.array([n], dtype=np.uint64)):
        array = question(*map(wrap, ints))
        assert array.dtype == dtype and array.shape == (1,) and array[0] == answer
    # An int beside an array broadcasts as a 0-d array.
    mixed = question(*ints[:-1], np.full((2, 3), ints[-1]))
    assert mixed.shape == (2, 3) and (mixed == answer).all()


@pytest.mark.parametrize("dtype", INTEGER_DTYPES + [np.dtype(">i8"), np.dtype(">u4")],
                         ids=str)
def test_every_integer_dtype_in_any_layout(asker, dtype):
    numbers = np.arange(0, 120, dtype=dtype)
    expected = np.array([asker.is_prime(int(n)) for n in numbers])
    assert np.array_equal(asker.is_prime(numbers), expected)
    # Strided, Fortran-ordered and unaligned views of the same numbers.
    assert np.array_equal(asker.is_prime(numbers[::3]), expected[::3])
    square = numbers.reshape(10, 12)
    assert np.array_equal(asker.is_prime(np.asfortranarray(square)), expected.reshape(10, 12))
    raw = np.zeros(numbers.nbytes + 1, dtype=np.uint8)
    unaligned = raw[1:].view(numbers.dtype)
    unaligned[:] = numbers
    assert np.array_equal(asker.is_prime(unaligned), expected)


def test_broadcast_shapes_and_empty_arrays(asker):
    assert asker.count(np.zeros((3, 1), np.int8), np.full((1, 4), 100)).shape == (3, 4)
    assert asker.count_tuplets([1, 2], 2, [[100], [1000]]).tolist() == [[25, 8], [168, 35]]
    for empty in ([], (), np.zeros(0, np.uint16), np.zeros((2, 0), np.int64)):
        result = asker.is_prime(empty)
        assert result.dtype == np.bool_ and result.shape == np.shape(empty)
    assert asker.count(np.zeros((0, 3)).astype(int), [1, 2, 3]).shape == (0, 3)
    with pytest.raises(ValueError, match="broadcast"):
        asker.count([1, 2], [1, 2, 3])


def test_every_number_below_2_to_the_64_in_every_form(asker):
    # The top numbers as ints, in lists (numpy makes uint64 or objects of
    # them), as uint64 and as objects; the same answers.
    assert asker.is_prime(LAST_PRIME) and not asker.is_prime(TOP)
    for form in (list, lambda v: np.array(v, dtype=np.uint64), lambda v: np.array(v, dtype=object)):
        assert asker.is_prime(form([LAST_PRIME, TOP, 2**63 + 29])).tolist() == [True, False, True]
        assert asker.prev_prime(form([TOP, 2**63])).tolist() == [LAST_PRIME, 2**63 - 25]
    assert asker.count(TOP - 58, TOP) == 1 and asker.count([TOP - 57], TOP).tolist() == [0]


# Numbers out of 0 ... 2^64 - 1, in every form they come in.
OUT_OF_BOUNDS = [
    (-1, "-1"), (2**64, str(2**64)), (-(2**70), str(-(2**70))), ([5, -1], "-1"),
    ([2**64], str(2**64)), ([2**70], str(2**70)), ([-1, 2**63], "-1"),
    (np.array([3, -1], np.int8), "-1"), (np.array([-1], np.int32), "-1"),
    (np.array([-(2**63)], np.int64), str(-(2**63))),
    (np.array([7, 2**70], dtype=object), str(2**70)), (np.int64(-5), "-5"),
]


@pytest.mark.parametrize("value,shown", OUT_OF_BOUNDS, ids=repr)
def test_numbers_out_of_bounds_overflow_in_every_question(asker, value, shown):
    for name, ints in QUESTIONS:
        for at in range(len(ints)):
            asked = list(ints)
            asked[at] = value
            with pytest.raises(OverflowError, match=f"= {shown} is out of bounds for uint64"):
                getattr(asker, name)(*asked)


NOT_INTEGERS = [1.5, 2.0, np.float32(2), np.array([1.0]), [1.5], [2, 2.0], True, np.True_,
                np.array([True]), [True, False], "5", ["5"], b"5", None, 1j, [None], object()]


@pytest.mark.parametrize("value", NOT_INTEGERS, ids=repr)
def test_anything_but_integers_is_a_type_error(asker, value):
    for name, ints in QUESTIONS:
        with pytest.raises(TypeError, match=f"{name}\\(\\)"):
            getattr(asker, name)(*ints[:-1], value)
    for call in (lambda: asker.primes(value, 10), lambda: asker.tuplets(2, 0, value),
                 lambda: asker.iter_primes(value), lambda: zerka.sieve(value)):
        if not isinstance(value, (np.ndarray, list)):
            with pytest.raises(TypeError):
                call()


# (call, the dtype of its result, its numbers): uint32 exactly where every
# answer of the numbers asked lies below 2^32, whatever their dtype; dtype=
# chooses.
DTYPES = [
    (lambda z: z.nth_prime([203280221]), np.uint32, [4294967291]),
    (lambda z: z.nth_prime([203280222]), np.uint64, [4294967311]),
    (lambda z: z.nth_prime(np.array([5], np.uint64)), np.uint32, [11]),
    (lambda z: z.nth_prime(np.int8(5)), np.uint32, 11),
    (lambda z: z.next_prime([4294967291]), np.uint32, [4294967291]),
    (lambda z: z.next_prime(np.array([4294967292], np.uint32)), np.uint64, [4294967311]),
    (lambda z: z.prev_prime(np.array([2**32 - 1], np.uint64)), np.uint32, [4294967291]),
    (lambda z: z.prev_prime([2**32]), np.uint64, [4294967291]),
    (lambda z: z.prev_prime(np.array([9], np.int16)), np.uint32, [7]),
    (lambda z: z.count([100]), np.uint64, [25]),
    (lambda z: z.count_tuplets(2, 2, [100]), np.uint64, [8]),
    (lambda z: z.primes(4294967280, 2**32 - 1), np.uint32, [4294967291]),
    (lambda z: z.primes(4294967280, 2**32), np.uint64, [4294967291]),
    (lambda z: z.tuplets(2, 4294965000, 2**32 - 1), np.uint32, [4294965671, 4294965839]),
    (lambda z: z.primes(30, dtype=np.uint64), np.uint64, [2, 3, 5, 7, 11, 13, 17, 19, 23, 29]),
    (lambda z: z.primes(4294967280, 2**32 + 14, dtype="uint32"), np.uint32, [4294967291]),
    (lambda z: z.nth_prime(5, dtype=np.uint64), np.uint64, 11),
    (lambda z: z.nth_prime([5], dtype=np.dtype("u4")), np.uint32, [11]),
    (lambda z: z.count(100, dtype=np.uint32), np.uint32, 25),
    (lambda z: z.count_tuplets([2], 2, 100, dtype=np.ulonglong), np.uint64, [8]),
    (lambda z: z.next_prime(2**63, dtype="u8"), np.uint64, 2**63 + 29),
]


@pytest.mark.parametrize("case", range(len(DTYPES)))
def test_the_dtype_of_each_result(asker, case):
    call, dtype, numbers = DTYPES[case]
    result = call(asker)
    assert result.dtype == dtype and np.shape(result) == np.shape(numbers)
    assert np.array_equal(result, np.array(numbers, dtype=np.uint64))


def test_an_answer_that_a_uint32_cannot_hold_is_an_overflow(asker):
    for call, words in [
        (lambda: asker.nth_prime([5, 203280222], dtype=np.uint32), "4294967311, the answer for n"),
        (lambda: asker.next_prime(4294967292, dtype=np.uint32), "the answer for n = 4294967292"),
        (lambda: asker.primes(2**32 - 30, 2**32 + 15, dtype=np.uint32), "4294967311, a number"),
        (lambda: asker.tuplets(2, 2**32 - 30, 2**32 + 10**4, dtype=np.uint32), "a number"),
    ]:
        with pytest.raises(OverflowError, match=f"{words}.*does not fit dtype uint32"):
            call()
    for dtype in (np.int64, np.uint16, ">u4", np.float64, "x"):
        with pytest.raises(TypeError):
            asker.nth_prime([5], dtype=dtype)


def test_one_bound_ranges(asker):
    assert asker.count(100) == asker.count(0, 100) == asker.count(max=100) == 25
    assert asker.count(100, min=50) == asker.count(50, 100) == 10
    assert asker.count([10, 100]).tolist() == [4, 25]
    assert asker.primes(30).tolist() == asker.primes(0, 30).tolist() == asker.primes(max=30).tolist()
    assert asker.primes(30, min=20).tolist() == [23, 29]
    for call, words in [(lambda: asker.count(min=5), "missing required argument 'max'"),
                        (lambda: asker.primes(), "missing required argument 'max'"),
                        (lambda: asker.count(5, max=9, min=2), "multiple values for argument 'min'")]:
        with pytest.raises(TypeError, match=words):
            call()


def masked(data, mask):
    return np.ma.masked_array(data, mask=mask)


# Masked arrays in every place of every question, beside plain arrays and
# ints; the masked numbers are out of bounds or without an answer.
MASKED = [
    ("is_prime", (masked([2, 4, -1, 7], [0, 0, 1, 0]),)),
    ("count", (masked([0, 5, -1], [0, 0, 1]), [[100], [10]])),
    ("nth_prime", (masked([[0, 3]], [[1, 0]]),)),
    ("next_prime", (masked(np.array([10, TOP], np.uint64), [0, 1]),)),
    ("prev_prime", (masked([1, 100], [1, 0]),)),
    ("count_tuplets", (masked([2, 9], [0, 1]), 0, masked([[100], [50]], [[0], [1]]))),
]


@pytest.mark.parametrize("name,inputs", MASKED, ids=[name for name, _ in MASKED])
def test_masked_arrays_keep_their_masks_and_the_masked_numbers_are_not_asked(asker, name,
                                                                            inputs):
    answer = getattr(asker, name)(*inputs)
    assert isinstance(answer, np.ma.MaskedArray)
    # The mask numpy's own functions give the same inputs.
    masks = [masked(np.zeros(np.shape(v), int), np.ma.getmaskarray(v)) for v in inputs]
    mask = np.ma.getmaskarray(functools.reduce(np.add, masks))
    assert np.array_equal(np.ma.getmaskarray(answer), mask)
    # Where not masked, the answers of the same numbers with the masked ones
    # replaced by numbers that have answers.
    ints = dict(QUESTIONS)[name]
    plain = getattr(asker, name)(*[np.ma.filled(v, n) for v, n in zip(inputs, ints)])
    assert np.array_equal(answer.data[~mask], plain[~mask]) and (~mask).any()
    # The answer's mask is its own, written as numpy's results' masks are.
    first = (0,) * answer.ndim
    answer[first] = np.ma.masked
    assert answer.mask[first]


def test_a_masked_number_is_masked_and_one_integer_that_is_masked_is_refused(asker):
    assert asker.nth_prime(masked(0, True)) is np.ma.masked
    unmasked = asker.nth_prime(masked(3, False))
    assert type(unmasked) is np.uint32 and unmasked == 5
    for call in (lambda n: asker.primes(n, 10), lambda n: asker.tuplets(2, 0, n),
                 lambda n: asker.iter_primes(n), lambda n: zerka.sieve(n),
                 lambda n: asker.is_prime(np.array([n], dtype=object))):
        with pytest.raises(TypeError, match="is masked"):
            call(masked(5, True))
    assert asker.primes(masked(5, False), 10).tolist() == [5, 7]


def test_a_count_of_its_max_alone_holds_no_reference_it_took(asker):
    # min's 0 is given by the module, not made a call.
    before = sys.getrefcount(0)
    for _ in range(1000):
        asker.count(10)
    assert sys.getrefcount(0) - before < 100


def test_the_walks_and_sieve_take_integers_of_the_range_only(asker):
    assert asker.primes(np.int64(90), np.uint16(100)).tolist() == [97]
    assert asker.tuplets(k=np.uint8(2), min=0, max=20).tolist() == [3, 5, 11, 17]
    assert list(asker.iter_primes(max=np.int8(10))) == [2, 3, 5, 7]
    assert list(asker.iter_primes(TOP - 60, TOP)) == [LAST_PRIME]
    for call in (lambda: asker.primes(-1, 10), lambda: asker.tuplets(2, 0, 2**64),
                 lambda: asker.iter_primes(np.int64(-3)), lambda: zerka.sieve(2**64),
                 lambda: asker.iter_primes(2, 2**64)):
        with pytest.raises(OverflowError, match="out of bounds for uint64"):
            call()
    with pytest.raises(ValueError, match="sieved for 2 <= max <= 4100000000"):
        zerka.sieve(2**40)
    with pytest.raises(TypeError):
        asker.primes(np.array([2, 3]), 10)


def test_arguments_by_position_and_by_name(asker):
    assert asker.count(min=2, max=100) == asker.count(2, max=100) == 25
    assert asker.count_tuplets(2, max=100, min=2) == 8
    assert asker.is_prime(n=[2, 4]).tolist() == [True, False]
    assert asker.nth_prime(n=5, dtype=None) == 11
    for call, words in [
        (lambda: asker.count(2, 3, None, 4), "takes at most 3 arguments"),
        (lambda: asker.is_prime(2, 3), "takes at most 1 argument"),
        (lambda: asker.count(2, 3, min=3), "multiple values for argument 'min'"),
        (lambda: asker.is_prime(m=3), "unexpected keyword argument 'm'"),
        (lambda: asker.is_prime(3, dtype=np.uint32), "unexpected keyword argument 'dtype'"),
        (lambda: asker.is_prime(), "missing required argument 'n'"),
    ]:
        with pytest.raises(TypeError, match=words):
            call()


# Questions without an answer below 2^64, at their exact edges: ValueError
# that says why, for ints and for one element of an array alike.
NO_ANSWERS = [
    ("count_tuplets", (0, 2, 10), "k = 0"),
    ("count_tuplets", (7, 2, 10), "k = 7"),
    ("nth_prime", (0,), "n = 0"),
    ("nth_prime", (PRIMES_BELOW_2_64 + 1,), f"there are {PRIMES_BELOW_2_64}"),
    ("next_prime", (LAST_PRIME + 1,), f"no prime from n up to 2\\*\\*64 - 1, the last is {LAST_PRIME}"),
    ("next_prime", (TOP,), "no prime from n up"),
    ("prev_prime", (1,), "no prime is n or below"),
    ("prev_prime", (0,), "no prime is n or below"),
]


def test_questions_without_an_answer_fail_whole(asker):
    good = dict(QUESTIONS)
    for name, ints, words in NO_ANSWERS:
        with pytest.raises(ValueError, match=words):
            getattr(asker, name)(*ints)
        # One bad element after a good one fails the whole call.
        with pytest.raises(ValueError, match=words):
            getattr(asker, name)(*([a, b] for a, b in zip(good[name], ints)))
    assert asker.next_prime(LAST_PRIME) == LAST_PRIME and asker.prev_prime(2) == 2
    for call in (lambda: asker.tuplets(7, 0, 10), lambda: asker.tuplets(0, 10, 0)):
        with pytest.raises(ValueError, match="k = "):
            call()
    # An empty range has nothing in it.
    assert asker.count(TOP, 0) == 0 and asker.primes(TOP, 0).size == 0
    assert list(asker.iter_primes(10, 9)) == []


def test_each_function_raises_what_its_help_says(asker):
    # The one rule for every number, OverflowError outside 0 ... 2**64 - 1,
    # beside each function's own ValueError for a question it cannot answer.
    kind = zerka.Table if asker is not zerka else zerka
    for function, call, error in [
        (zerka.sieve, lambda: zerka.sieve(1), ValueError),
        (zerka.sieve, lambda: zerka.sieve(4_100_000_001), ValueError),
        (zerka.sieve, lambda: zerka.sieve(2**64), OverflowError),
        (zerka.sieve, lambda: zerka.sieve(-1), OverflowError),
        (zerka.sieve, lambda: zerka.sieve(2.0), TypeError),
        (kind.count_tuplets, lambda: asker.count_tuplets(7, 2, 10), ValueError),
        (kind.count_tuplets, lambda: asker.count_tuplets(2**64, 2, 10), OverflowError),
        (kind.count_tuplets, lambda: asker.count_tuplets([-1], 2, 10), OverflowError),
        (kind.tuplets, lambda: asker.tuplets(0, 2, 10), ValueError),
        (kind.tuplets, lambda: asker.tuplets(2**64, 2, 10), OverflowError),
        (kind.tuplets, lambda: asker.tuplets(2, 2.5, 10), TypeError),
        (kind.primes, lambda: asker.primes(-1, 10), OverflowError),
        (kind.primes, lambda: asker.primes("2", 10), TypeError),
        (kind.primes, lambda: asker.primes(2**32 - 30, 2**32 + 15, dtype="u4"), OverflowError),
        (kind.nth_prime, lambda: asker.nth_prime(0), ValueError),
        (kind.nth_prime, lambda: asker.nth_prime(2**64), OverflowError),
        (kind.next_prime, lambda: asker.next_prime(TOP), ValueError),
        (kind.prev_prime, lambda: asker.prev_prime(1), ValueError),
        (kind.is_prime, lambda: asker.is_prime(-1), OverflowError),
        (kind.count, lambda: asker.count(1.5), TypeError),
    ]:
        with pytest.raises(error):
            call()
        assert error.__name__ in function.__doc__, (function.__name__, error)
