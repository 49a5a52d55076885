# SPDX-License-Identifier: BSD-2-Clause
# The extension zerka._zerka for pip: built by the tree's CMake (the target
# zerka_python, with the library compiled into it, no tests), for the
# Python that runs this, and put where setuptools packs it. The rest of the
# package is pyproject.toml's.
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TREE = pathlib.Path(__file__).resolve().parent


def version():
    """The one version of the project, the library's header's."""
    header = (TREE / "lib" / "zerka.h").read_text()
    parts = [re.search(rf"^#define ZERKA_VERSION_{part} (\d+)", header, re.M).group(1)
             for part in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


class cmake_build_ext(build_ext):
    """Builds each extension as the CMake target of the same folder."""

    def build_extension(self, ext):
        # A build folder of each interpreter's own: CMake keeps what it
        # found of the one it was configured for.
        interpreter = hashlib.sha256(sys.executable.encode()).hexdigest()[:12]
        build = pathlib.Path(self.build_temp).resolve() / f"cmake-{interpreter}"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(TREE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF",
            "-DZERKA_PYTHON=ON",
            "-DZERKA_PYTHON_STATIC=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        jobs = self.parallel or os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or os.cpu_count()
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "zerka_python",
                        "--parallel", str(jobs)], check=True)
        (built,) = (build / "python" / "zerka").glob("_zerka*.so")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    ext_modules=[Extension("zerka._zerka", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
)
