# SPDX-License-Identifier: BSD-2-Clause
# Tables and their files: open and save, their failures by errno and
# filename, MemoryError, and a table's life: closed, in a with block.
import errno
import fcntl
import inspect
import copy
import os
import pathlib
import pickle
import subprocess
import sys
import weakref

import numpy as np
import pytest
import zerka

SIGNATURE = bytes.fromhex("6ecbb464")  # word 0 of every table


@pytest.fixture
def saved(tmp_path):
    """A table saved to a file: (table, path)."""
    t = zerka.sieve(10_000)
    path = tmp_path / "t.o8"
    t.save(path)
    yield t, path
    t.close()


def locked(path, how):
    """A descriptor of path holding a lock of another open file description,
    as another zerka run would."""
    fd = os.open(path, os.O_RDWR)
    fcntl.flock(fd, how | fcntl.LOCK_NB)
    return fd


def test_a_saved_table_is_the_tools_file_and_opens_alike(saved, tmp_path):
    t, path = saved
    assert path.stat().st_size == 4 * (10_000 // 64) + 4 and path.stat().st_mode & 0o777 == 0o600
    assert path.read_bytes().startswith(SIGNATURE)
    tool = os.environ.get("ZERKA_BINARY")
    if tool:
        subprocess.run([tool, "10000", str(tmp_path / "tool.o8")], check=True,
                       stdout=subprocess.DEVNULL)
        assert (tmp_path / "tool.o8").read_bytes() == path.read_bytes()
    for name in (path, str(path), os.fsencode(path)):
        with zerka.open(name) as opened:
            assert opened.covers == t.covers and opened.count(0, 10_000) == 1229


def test_open_takes_primtab_o8_by_default(saved, monkeypatch):
    t, path = saved
    monkeypatch.chdir(path.parent)
    with pytest.raises(FileNotFoundError) as error:
        zerka.open()
    assert error.value.filename == "primtab.o8"
    t.save("primtab.o8")
    with zerka.open() as opened:
        assert opened.nth_prime(1229) == 9973


def open_errors(tmp_path, path):
    """(what, path to open, error class, errno) for every way an open fails."""
    (tmp_path / "empty.o8").write_bytes(b"")
    (tmp_path / "three.o8").write_bytes(SIGNATURE[:3])
    (tmp_path / "text.o8").write_bytes(b"not a table\n")
    return [
        ("missing", tmp_path / "none.o8", FileNotFoundError, errno.ENOENT),
        ("a folder", tmp_path, IsADirectoryError, errno.EISDIR),
        ("under a file", path / "t.o8", NotADirectoryError, errno.ENOTDIR),
        ("empty", tmp_path / "empty.o8", zerka.TableError, zerka.TOO_SHORT),
        ("three bytes", tmp_path / "three.o8", zerka.TableError, zerka.TOO_SHORT),
        ("no signature", tmp_path / "text.o8", zerka.TableError, zerka.NOT_A_TABLE),
    ]


def test_open_fails_with_the_errno_and_the_files_name(saved, tmp_path):
    _, path = saved
    for what, name, kind, number in open_errors(tmp_path, path):
        for given in (name, str(name), os.fsencode(name)):
            with pytest.raises(kind) as error:
                zerka.open(given)
            assert type(error.value) is kind and error.value.errno == number, what
            assert error.value.filename == os.fspath(given), what
    with pytest.raises(zerka.TableError) as error:
        zerka.open(tmp_path / "text.o8")
    assert isinstance(error.value, ValueError) and error.value.strerror == "is not a prime table"
    assert str(error.value) == f"{str(tmp_path / 'text.o8')!r} is not a prime table"
    with pytest.raises(ValueError, match="null"):
        zerka.open("t\0.o8")


def test_a_locked_file_is_busy(saved):
    # A zerka run writing the table holds an exclusive lock, a reader a
    # shared one: open needs no writer, save no one at all.
    t, path = saved
    for how, call in ((fcntl.LOCK_EX, lambda: zerka.open(path)),
                      (fcntl.LOCK_SH, lambda: t.save(path))):
        fd = locked(path, how)
        try:
            with pytest.raises(BlockingIOError) as error:
                call()
            assert error.value.errno == errno.EAGAIN and error.value.filename == str(path)
        finally:
            os.close(fd)
    t.save(path)


def test_save_fails_with_the_errno_and_the_files_name(saved, tmp_path):
    t, path = saved
    for name, kind, number in [
        (tmp_path / "no" / "t.o8", FileNotFoundError, errno.ENOENT),
        (tmp_path, IsADirectoryError, errno.EISDIR),
        (path / "t.o8", NotADirectoryError, errno.ENOTDIR),
    ]:
        with pytest.raises(kind) as error:
            t.save(name)
        assert error.value.errno == number and error.value.filename == str(name)


def test_a_file_one_may_not_touch_is_a_permission_error(saved):
    # Root passes every permission: the check runs as nobody then.
    t, path = saved
    code = ("import sys, os, zerka\n"
            "if os.geteuid() == 0: os.setgid(65534); os.setuid(65534)\n"
            "for call in (lambda: zerka.open(sys.argv[1]),\n"
            "             lambda: zerka.sieve(100).save(sys.argv[1])):\n"
            "    try: call()\n"
            "    except PermissionError as e: print(e.errno, e.filename)\n")
    path.chmod(0o600)
    if os.geteuid() != 0:
        path.chmod(0o000)
    out = subprocess.run([sys.executable, "-c", code, str(path)], capture_output=True, text=True,
                         check=True, env=os.environ)
    assert out.stdout == f"{errno.EACCES} {path}\n" * 2


@pytest.mark.skipif(os.environ.get("ZERKA_SANITIZED") == "1",
                    reason="the sanitizers reserve terabytes of address space")
def test_a_table_without_its_memory_is_a_memory_error():
    # 64 MiB of address space more than the process holds, a quarter of the
    # largest table.
    code = ("import resource, zerka\n"
            "held = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
            "resource.setrlimit(resource.RLIMIT_AS, (held + (64 << 20), resource.RLIM_INFINITY))\n"
            "try: zerka.sieve(4100000000)\n"
            "except MemoryError as e: print('MemoryError', e)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.startswith("MemoryError sieve(): no memory")


def test_a_closed_table_refuses_every_question(saved):
    t, path = saved
    it = t.iter_primes()
    t.close()
    t.close()
    assert t.closed and repr(t) == "<zerka.Table closed>"
    for call in (lambda: t.covers, lambda: t.is_prime(3), lambda: t.is_prime([3]),
                 lambda: t.count(2, 3), lambda: t.count([2], 3), lambda: t.nth_prime(1),
                 lambda: t.next_prime(1), lambda: t.prev_prime(9), lambda: t.count_tuplets(2, 2, 9),
                 lambda: t.count_tuplets([2], 2, 9), lambda: t.primes(2, 9),
                 lambda: t.tuplets(2, 2, 9), lambda: t.iter_primes(), lambda: next(it),
                 lambda: t.save(path), lambda: t.__enter__()):
        with pytest.raises(ValueError, match="the table is closed"):
            call()



def test_a_closed_tables_covers_and_a_tables_pickle_are_refused_as_its_help_says(saved):
    t, path = saved
    for call in (lambda: pickle.dumps(t), lambda: copy.copy(t), lambda: copy.deepcopy(t)):
        with pytest.raises(TypeError, match=r"save\(\) it to a file, and zerka.open\(\) that"):
            call()
    assert "pickled" in zerka.Table.__doc__ and "TypeError" in zerka.Table.__reduce__.__doc__
    closed = zerka.open(path)
    closed.close()
    with pytest.raises(ValueError, match="covers\\(\\): the table is closed"):
        closed.covers
    assert "closed" in inspect.getdoc(zerka.Table.covers)
    assert "covers" in zerka.Table.close.__doc__

def test_a_with_block_closes_its_table(saved):
    _, path = saved
    with zerka.open(path) as t:
        assert t.is_prime(9973)
    assert t.closed
    with pytest.raises(ZeroDivisionError):
        with zerka.sieve(100) as t:
            1 / 0
    assert t.closed


def test_an_iterator_keeps_its_table_alive():
    t = zerka.sieve(1000)
    table = weakref.ref(t)
    primes = t.iter_primes(990)
    del t
    assert table() is not None and list(primes) == [991, 997, 1009, 1013, 1019, 1021]
    del primes
    assert table() is None


def test_a_number_that_closes_the_table_finds_it_closed():
    # Python code that runs while the numbers are taken (an __index__) runs
    # before the question starts: a close there has nothing to wait for.
    for ask in (lambda t, n: t.is_prime(np.array([n], dtype=object)),
                lambda t, n: t.count([n], 100), lambda t, n: t.primes(n, 100),
                lambda t, n: t.iter_primes(n), lambda t, n: t.count_tuplets(n, 2, 100)):
        t = zerka.sieve(1000)

        class Closing:
            def __index__(self):
                t.close()
                return 2

        with pytest.raises(ValueError, match="the table is closed"):
            ask(t, Closing())


# A finalizer that closes the table, run by the collector on the next
# allocation of an object it tracks: an exception that a question makes,
# which Python makes at once within an except block (for its context).
CLOSED_BY_A_FINALIZER = """
import gc, sys, numpy as np, zerka
t = zerka.sieve(1000)
class Closer:
    def __del__(self):
        t.close()
def arm():
    closer = Closer()
    closer.cycle = closer
gc.disable()
arm()
numbers = np.array([2**64 - 1], dtype=np.uint64)
ask = {"next_prime": lambda: t.next_prime(numbers),
       "primes": lambda: t.primes(2**32 - 100, 2**32 + 100, dtype=np.uint32),
       "save": lambda: t.save(sys.argv[2])}[sys.argv[1]]
try:
    raise KeyError
except KeyError:
    gc.set_threshold(1)
    gc.enable()
    try:
        ask()
    except (ValueError, OverflowError, OSError) as error:
        print(type(error).__name__, "closed" in str(error), t.closed)
"""


@pytest.mark.parametrize("question", ["next_prime", "primes", "save"])
def test_a_finalizer_that_closes_the_table_while_an_error_is_made(question, tmp_path):
    # The question's error is made once it gave back its hold on the table,
    # so the close in the finalizer has nothing to wait for.
    out = subprocess.run([sys.executable, "-c", CLOSED_BY_A_FINALIZER, question,
                          str(tmp_path / "no" / "t.o8")],
                         capture_output=True, text=True, timeout=20, check=True)
    assert out.stdout.split() in (["ValueError", "False", "True"],
                                  ["OverflowError", "False", "True"],
                                  ["FileNotFoundError", "False", "True"])
