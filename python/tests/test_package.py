# SPDX-License-Identifier: BSD-2-Clause
# The package as Python programmers meet it: its version, the words of
# help() on every name, and the type stub that names the same things.
import ast
import inspect
import os
import pathlib
import pydoc

import zerka

PACKAGE = pathlib.Path(zerka.__file__).parent


def public(names):
    return {name for name in names if not name.startswith("_") or name in ("__enter__", "__exit__")}


def test_the_version_is_the_librarys():
    assert zerka.__version__ == os.environ.get("ZERKA_VERSION", zerka.__version__)
    assert zerka.__version__.count(".") == 2


def test_help_has_words_for_everything():
    assert "k-tuplets" in pydoc.render_doc(zerka) and zerka.__doc__ == zerka._zerka.__doc__
    for owner in (zerka, zerka.Table, zerka.PrimeIterator):
        for name in public(dir(owner)) - public(dir(object)) - {"TOO_SHORT", "NOT_A_TABLE"}:
            assert len(inspect.getdoc(getattr(owner, name)) or "") > 10, name
    assert str(inspect.signature(zerka.Table.iter_primes)) == "(self, /, min=2, max=None)"


def test_the_stub_names_what_the_module_has():
    stub = ast.parse((PACKAGE / "__init__.pyi").read_text())
    top = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    top |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    assert public(top) == set(zerka.__all__) and "__version__" in top
    (table,) = [node for node in stub.body
                if isinstance(node, ast.ClassDef) and node.name == "Table"]
    methods = {node.name for node in table.body if isinstance(node, ast.FunctionDef)}
    assert methods == public(dir(zerka.Table)) - public(dir(object))
    assert (PACKAGE / "py.typed").exists()


def test_the_examples_of_help_give_what_they_show():
    # Every example of every docstring, run as doctest runs them, with t a
    # table of 10^6 as the examples have it.
    import doctest

    import numpy

    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    owners = [zerka, zerka.Table, zerka.PrimeIterator]
    objects = [zerka] + [getattr(owner, name) for owner in owners for name in public(dir(owner))
                         if callable(getattr(owner, name)) and not isinstance(getattr(owner, name), type)]
    examples = 0
    with zerka.sieve(10**6) as t:
        for item in objects:
            for test in finder.find(item, getattr(item, "__name__", "zerka"),
                                    globs={"zerka": zerka, "numpy": numpy, "t": t}):
                examples += len(test.examples)
                runner.run(test)
    assert runner.failures == 0 and examples >= 20
