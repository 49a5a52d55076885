# SPDX-License-Identifier: BSD-2-Clause
# The numbers the questions take and refuse, in every form: ints, arrays,
# broadcast; the arguments by position and name; questions without an answer.
import functools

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


@pytest.mark.parametrize("name,ints", QUESTIONS)
def test_ints_give_python_results_and_anything_else_numpy_ones(small, name, ints):
    question = getattr(small, name)
    answer = question(*ints)
    assert type(answer) is (bool if name == "is_prime" else int)
    dtype = RESULT_DTYPES[name]
    for wrap in (np.int64, np.uint8, np.array):
        scalar = question(*map(wrap, ints))
        assert type(scalar) is dtype and scalar == answer
    for wrap in (lambda n: [n], lambda n: (n,), lambda n: np.array([n], dtype=np.uint32)):
        array = question(*map(wrap, ints))
        assert array.dtype == dtype and array.shape == (1,) and array[0] == answer
    # An int beside an array broadcasts as a 0-d array.
    mixed = question(*ints[:-1], np.full((2, 3), ints[-1]))
    assert mixed.shape == (2, 3) and (mixed == answer).all()


@pytest.mark.parametrize("dtype", INTEGER_DTYPES + [np.dtype(">i8"), np.dtype(">u4")],
                         ids=str)
def test_every_integer_dtype_in_any_layout(small, dtype):
    numbers = np.arange(0, 120, dtype=dtype)
    expected = np.array([small.is_prime(int(n)) for n in numbers])
    assert np.array_equal(small.is_prime(numbers), expected)
    # Strided, Fortran-ordered and unaligned views of the same numbers.
    assert np.array_equal(small.is_prime(numbers[::3]), expected[::3])
    square = numbers.reshape(10, 12)
    assert np.array_equal(small.is_prime(np.asfortranarray(square)), expected.reshape(10, 12))
    raw = np.zeros(numbers.nbytes + 1, dtype=np.uint8)
    unaligned = raw[1:].view(numbers.dtype)
    unaligned[:] = numbers
    assert np.array_equal(small.is_prime(unaligned), expected)


def test_broadcast_shapes_and_empty_arrays(small):
    assert small.count(np.zeros((3, 1), np.int8), np.full((1, 4), 100)).shape == (3, 4)
    assert small.count_tuplets([1, 2], 2, [[100], [1000]]).tolist() == [[25, 8], [168, 35]]
    for empty in ([], (), np.zeros(0, np.uint16), np.zeros((2, 0), np.int64)):
        result = small.is_prime(empty)
        assert result.dtype == np.bool_ and result.shape == np.shape(empty)
    assert small.count(np.zeros((0, 3)).astype(int), [1, 2, 3]).shape == (0, 3)
    with pytest.raises(ValueError, match="broadcast"):
        small.count([1, 2], [1, 2, 3])


# Numbers out of 0 ... 2^32 - 1, in every form they come in.
OUT_OF_BOUNDS = [
    (-1, "-1"), (2**32, "4294967296"), (2**64, str(2**64)), (-(2**70), str(-(2**70))),
    ([5, -1], "-1"), ([2**32], "4294967296"), ([2**70], str(2**70)), ([-1, 2**63], "-1"),
    (np.array([3, -1], np.int8), "-1"), (np.array([-1], np.int32), "-1"),
    (np.array([2**32], np.int64), "4294967296"), (np.array([2**63], np.uint64), str(2**63)),
    (np.array([7, 2**70], dtype=object), str(2**70)), (np.int64(-5), "-5"),
    (np.uint64(2**32), "4294967296"),
]


@pytest.mark.parametrize("value,shown", OUT_OF_BOUNDS, ids=repr)
def test_numbers_out_of_bounds_overflow_in_every_question(small, value, shown):
    for name, ints in QUESTIONS:
        for at in range(len(ints)):
            asked = list(ints)
            asked[at] = value
            with pytest.raises(OverflowError, match=f"= {shown} is out of bounds for uint32"):
                getattr(small, name)(*asked)


NOT_INTEGERS = [1.5, 2.0, np.float32(2), np.array([1.0]), [1.5], [2, 2.0], True, np.True_,
                np.array([True]), [True, False], "5", ["5"], b"5", None, 1j, [None], object()]


@pytest.mark.parametrize("value", NOT_INTEGERS, ids=repr)
def test_anything_but_integers_is_a_type_error(small, value):
    for name, ints in QUESTIONS:
        with pytest.raises(TypeError, match=f"{name}\\(\\)"):
            getattr(small, name)(*ints[:-1], value)
    for call in (lambda: small.primes(value, 10), lambda: small.tuplets(2, 0, value),
                 lambda: small.iter_primes(value), lambda: zerka.sieve(value)):
        if not isinstance(value, (np.ndarray, list)):
            with pytest.raises(TypeError):
                call()



def masked(data, mask):
    return np.ma.masked_array(data, mask=mask)


# Masked arrays in every place of every question, beside plain arrays and
# ints; the masked numbers are out of bounds or without an answer.
MASKED = [
    ("is_prime", (masked([2, 4, -1, 7], [0, 0, 1, 0]),)),
    ("count", (masked([0, 5, 2**40], [0, 0, 1]), [[100], [10]])),
    ("nth_prime", (masked([[0, 3]], [[1, 0]]),)),
    ("next_prime", (masked([10, 10**9], [0, 1]),)),
    ("prev_prime", (masked([1, 100], [1, 0]),)),
    ("count_tuplets", (masked([2, 9], [0, 1]), 0, masked([[100], [50]], [[0], [1]]))),
]


@pytest.mark.parametrize("name,inputs", MASKED, ids=[name for name, _ in MASKED])
def test_masked_arrays_keep_their_masks_and_the_masked_numbers_are_not_asked(small, name,
                                                                            inputs):
    answer = getattr(small, name)(*inputs)
    assert isinstance(answer, np.ma.MaskedArray)
    # The mask numpy's own functions give the same inputs.
    masks = [masked(np.zeros(np.shape(v), int), np.ma.getmaskarray(v)) for v in inputs]
    mask = np.ma.getmaskarray(functools.reduce(np.add, masks))
    assert np.array_equal(np.ma.getmaskarray(answer), mask)
    # Where not masked, the answers of the same numbers with the masked ones
    # replaced by numbers that have answers.
    ints = dict(QUESTIONS)[name]
    plain = getattr(small, name)(*[np.ma.filled(v, n) for v, n in zip(inputs, ints)])
    assert np.array_equal(answer.data[~mask], plain[~mask]) and (~mask).any()


def test_a_masked_number_is_masked_and_one_integer_that_is_masked_is_refused(small):
    assert small.nth_prime(masked(0, True)) is np.ma.masked
    unmasked = small.nth_prime(masked(3, False))
    assert type(unmasked) is np.uint32 and unmasked == 5
    for call in (lambda n: small.primes(n, 10), lambda n: small.tuplets(2, 0, n),
                 lambda n: small.iter_primes(n), lambda n: zerka.sieve(n),
                 lambda n: small.is_prime(np.array([n], dtype=object))):
        with pytest.raises(TypeError, match="is masked"):
            call(masked(5, True))
    assert small.primes(masked(5, False), 10).tolist() == [5, 7]

def test_the_walks_and_sieve_take_integers_of_the_range_only(small):
    assert small.primes(np.int64(90), np.uint16(100)).tolist() == [97]
    assert small.tuplets(k=np.uint8(2), min=0, max=20).tolist() == [3, 5, 11, 17]
    assert list(small.iter_primes(max=np.int8(10))) == [2, 3, 5, 7]
    for call in (lambda: small.primes(-1, 10), lambda: small.tuplets(2, 0, 2**32),
                 lambda: small.iter_primes(np.int64(-3)), lambda: zerka.sieve(2**40)):
        with pytest.raises(OverflowError, match="out of bounds for uint32"):
            call()
    with pytest.raises(TypeError):
        small.primes(np.array([2, 3]), 10)


def test_arguments_by_position_and_by_name(small):
    assert small.count(min=2, max=100) == small.count(2, max=100) == 25
    assert small.count_tuplets(2, max=100, min=2) == 8
    assert small.is_prime(n=[2, 4]).tolist() == [True, False]
    for call, words in [
        (lambda: small.count(2), "missing required argument 'max'"),
        (lambda: small.count(2, 3, 4), "takes at most 2 arguments"),
        (lambda: small.count(2, min=3), "multiple values for argument 'min'"),
        (lambda: small.is_prime(m=3), "unexpected keyword argument 'm'"),
        (lambda: small.is_prime(), "missing required argument 'n'"),
    ]:
        with pytest.raises(TypeError, match=words):
            call()


# Questions without an answer: ValueError that says how far the table goes,
# for ints and for one element of an array alike.
def no_answers(covers, primes, last):
    past = f"past the table's end: it covers 0 ... {covers}"
    return [
        ("is_prime", (covers + 1,), past),
        ("count", (0, covers + 1), past),
        ("count_tuplets", (2, 5, covers + 1), past),
        ("count_tuplets", (0, 2, 10), "k = 0"),
        ("count_tuplets", (7, 2, 10), "k = 7"),
        ("nth_prime", (0,), "n = 0"),
        ("nth_prime", (primes + 1,), f"it holds {primes}, up to {covers}"),
        ("next_prime", (last + 1,), f"no prime from n up to the table's end, {covers}"),
        ("next_prime", (covers + 1,), past),
        ("prev_prime", (1,), "no prime is n or below"),
        ("prev_prime", (covers + 1,), past),
    ]


def test_questions_without_an_answer_fail_whole(small):
    covers = small.covers
    primes = small.count(0, covers)
    good = dict(QUESTIONS)
    for name, ints, words in no_answers(covers, primes, small.prev_prime(covers)):
        with pytest.raises(ValueError, match=words):
            getattr(small, name)(*ints)
        # One bad element after a good one fails the whole call.
        with pytest.raises(ValueError, match=words):
            getattr(small, name)(*([a, b] for a, b in zip(good[name], ints)))
    for call in (lambda: small.primes(0, covers + 1), lambda: small.tuplets(3, 0, covers + 1),
                 lambda: small.iter_primes(max=covers + 1), lambda: small.tuplets(7, 0, 10)):
        with pytest.raises(ValueError):
            call()
    # An empty range has nothing in it, whatever the table covers.
    assert small.count(covers + 5, 0) == 0 and small.primes(2**32 - 1, 0).size == 0


def test_each_function_raises_what_its_help_says(small):
    # The one rule for every number, OverflowError outside 0 ... 2**32 - 1,
    # beside each function's own ValueError for a number it cannot answer.
    past = small.covers + 1
    for function, call, error in [
        (zerka.sieve, lambda: zerka.sieve(1), ValueError),
        (zerka.sieve, lambda: zerka.sieve(4_100_000_001), ValueError),
        (zerka.sieve, lambda: zerka.sieve(2**32), OverflowError),
        (zerka.sieve, lambda: zerka.sieve(-1), OverflowError),
        (zerka.sieve, lambda: zerka.sieve(2.0), TypeError),
        (zerka.Table.count_tuplets, lambda: small.count_tuplets(7, 2, 10), ValueError),
        (zerka.Table.count_tuplets, lambda: small.count_tuplets(2, 2, past), ValueError),
        (zerka.Table.count_tuplets, lambda: small.count_tuplets(2**32, 2, 10), OverflowError),
        (zerka.Table.count_tuplets, lambda: small.count_tuplets([-1], 2, 10), OverflowError),
        (zerka.Table.tuplets, lambda: small.tuplets(0, 2, 10), ValueError),
        (zerka.Table.tuplets, lambda: small.tuplets(2**32, 2, 10), OverflowError),
        (zerka.Table.tuplets, lambda: small.tuplets(2, 2.5, 10), TypeError),
        (zerka.Table.primes, lambda: small.primes(0, past), ValueError),
        (zerka.Table.primes, lambda: small.primes(-1, 10), OverflowError),
        (zerka.Table.primes, lambda: small.primes("2", 10), TypeError),
    ]:
        with pytest.raises(error):
            call()
        assert error.__name__ in function.__doc__, (function.__name__, error)
