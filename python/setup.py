"""The package's build for pip: the extension module comes from CMake, which builds it from the
project's own description of its sources (python/CMakeLists.txt, over src/), for the Python that
runs this; setuptools adds the package's Python files."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def project_version():
    with open(os.path.join(PROJECT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(QuorlinBMPStats VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        folder = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(["cmake", "-S", PROJECT, "-B", folder, *generator,
                               "-DQBS_BUILD_TESTS=OFF", "-DQBS_BUILD_TOOLS=OFF",
                               "-DQBS_INSTALL=OFF", "-DQBS_BUILD_PYTHON=ON",
                               "-DQBS_PYTHON=" + sys.executable])
        subprocess.check_call(["cmake", "--build", folder, "--target", "qbs_python"])
        name = os.path.basename(self.get_ext_filename(ext.name))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(folder, "python", "stage", "quorlinbmpstats", name), target)


setup(version=project_version(),
      ext_modules=[Extension("quorlinbmpstats._native", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
