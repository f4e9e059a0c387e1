"""The package as users install it, each time into a fresh virtual environment that sees the
system's packages (numpy, pytest, Dask), and held to bmpreport there by the package's own tests:
- with the project: cmake --install of the build tree, with the environment as the prefix;
- from the source tree with pip, downloading nothing, as the README says.
And the folders cmake --install takes for the system's prefixes are those its python3 reads."""
import os
import subprocess
import sys

import pytest
from conftest import SOURCE_DIR, corpus_folder, missing

sys.path.insert(0, os.path.join(SOURCE_DIR, "python"))
from site_packages import site_packages  # noqa: E402

TESTS = os.path.dirname(os.path.abspath(__file__))


def _run(*command, **options):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **options)
    assert done.returncode == 0, "%s\n%s" % (" ".join(map(str, command)), done.stdout.decode())
    return done.stdout.decode()


def _environment(tmp_path):
    venv = tmp_path / "venv"
    _run(sys.executable, "-m", "venv", "--system-site-packages", str(venv))
    return venv


def _holds_to_the_tool(venv, tmp_path):
    """Runs the package's tests of analyze and decode with the environment's python3, away from
    the build tree, so that they import the installed package; CI=true, so that none of them
    skips, but where the corpus is absent: then those that read it skip, as they do here."""
    python = str(venv / "bin" / "python3")
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    if os.path.isdir(corpus_folder()):
        environment["CI"] = "true"
    where = _run(python, "-c", "import quorlinbmpstats; print(quorlinbmpstats.__file__)",
                 cwd=tmp_path, env=environment)
    assert where.startswith(str(venv)), where
    _run(python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
         os.path.join(TESTS, "analyze_test.py"), os.path.join(TESTS, "decode_test.py"),
         cwd=tmp_path, env=environment)


def test_cmake_install_into_the_prefix_of_a_python(tmp_path):
    build = os.environ.get("QBS_BUILD_DIR")
    if not build:
        missing("no build tree: set QBS_BUILD_DIR")
    venv = _environment(tmp_path)
    _run("cmake", "--install", build, "--prefix", str(venv))
    _holds_to_the_tool(venv, tmp_path)


def test_pip_install_from_the_source_tree_offline(tmp_path):
    venv = _environment(tmp_path)
    environment = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4", PIP_NO_INPUT="1")
    _run(str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
         os.path.join(SOURCE_DIR, "python"), env=environment)
    _holds_to_the_tool(venv, tmp_path)


@pytest.mark.parametrize("prefix", [sys.base_prefix, os.path.join(sys.base_prefix, "local")])
def test_the_system_prefixes_install_where_python_reads(prefix):
    if not os.path.isdir(prefix):
        missing("no %s" % prefix)
    if prefix.endswith("local") and sys.base_prefix != "/usr":
        pytest.skip("a Python of its own prefix reads no PREFIX/local")
    assert site_packages(prefix) in sys.path
