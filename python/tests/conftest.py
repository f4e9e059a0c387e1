"""What the package's tests share: the bmpreport they are held to, the corpus, the picture hash,
and bitmaps made in the tests.

The environment names the build's parts (python/tests/CMakeLists.txt sets it for CTest):
QBS_BMPREPORT, QBS_CORPUS_DIR, QBS_SOURCE_DIR, QBS_BUILD_DIR. Where something is missing a test
skips with the reason, except under CI=true, which must run every test.
"""
import ctypes
import ctypes.util
import importlib
import os
import subprocess
import sys

import pytest

SOURCE_DIR = os.environ.get("QBS_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "scripts", "lib"))
from bmpwrite import bitmap, row_size  # noqa: E402,F401  (re-exported for the tests)


def missing(reason):
    """Skips the test, or fails it where CI must run it."""
    if os.environ.get("CI") == "true":
        pytest.fail(reason + ", and CI must run this test")
    pytest.skip(reason)


def require(module, package):
    """The module, or a skip that names the Debian package to install."""
    try:
        return importlib.import_module(module)
    except ImportError:
        missing("no %s for %s (Debian: %s)" % (module, sys.executable, package))


@pytest.fixture(scope="session")
def bmpreport():
    path = os.environ.get("QBS_BMPREPORT")
    if not path or not os.path.exists(path):
        missing("no bmpreport: set QBS_BMPREPORT")
    return path


def corpus_folder():
    return os.environ.get("QBS_CORPUS_DIR", os.path.join(SOURCE_DIR, "..", "shared", "corpus",
                                                         "bmpsuite"))


@pytest.fixture(scope="session")
def corpus():
    """Every file of the corpus, sorted, as bytes."""
    folder = corpus_folder()
    if not os.path.isdir(folder):
        missing("no corpus at %s: set QBS_CORPUS_DIR" % folder)
    files = []
    for top, _, names in os.walk(os.fsencode(folder)):
        files += [os.path.join(top, name) for name in names]
    return sorted(files)


def tool(bmpreport, *args):
    """bmpreport's standard output for the arguments (paths may be bytes)."""
    return subprocess.run([bmpreport, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


def tool_lines(bmpreport, paths, *options):
    """bmpreport --format json's lines over the paths, each with its line feed."""
    return tool(bmpreport, "--format", "json", "-j", "1", *options, "--", *paths).splitlines(True)


class _Hash128(ctypes.Structure):
    _fields_ = [("low64", ctypes.c_uint64), ("high64", ctypes.c_uint64)]


@pytest.fixture(scope="session")
def picture_hash():
    """The record's rgba_xxh128 of a picture: XXH3-128 of its rows bottom first, by the system's
    libxxhash (Debian: libxxhash0)."""
    name = ctypes.util.find_library("xxhash") or "libxxhash.so.0"
    try:
        library = ctypes.CDLL(name)
    except OSError:
        missing("no libxxhash (Debian: libxxhash0)")
    library.XXH3_128bits.restype = _Hash128
    library.XXH3_128bits.argtypes = [ctypes.c_char_p, ctypes.c_size_t]

    def digest(picture):
        stride = picture.width * 4
        rows = b"".join(picture.rgba[y * stride:(y + 1) * stride]
                        for y in reversed(range(picture.height)))
        value = library.XXH3_128bits(rows, len(rows))
        return "%016x%016x" % (value.high64, value.low64)

    return digest
