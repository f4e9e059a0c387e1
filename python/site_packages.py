"""Prints the folder below PREFIX from which PREFIX's python3 imports packages:

    site_packages.py PREFIX

Run by the Python that the package is built for, when the package is installed (cmake --install
decides the prefix then). For Debian's python3, /usr is the system's dist-packages
(/usr/lib/python3/dist-packages) and /usr/local is /usr/local/lib/python3.X/dist-packages; any
other prefix, a virtual environment or a Python of its own, has lib/python3.X/site-packages.
"""
import os
import sys
import sysconfig


def site_packages(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    base = os.path.normpath(sys.base_prefix)
    schemes = sysconfig.get_scheme_names()
    scheme = "posix_prefix"
    if prefix == base and "deb_system" in schemes:
        scheme = "deb_system"
    elif prefix == os.path.join(base, "local") and "posix_local" in schemes:
        # Debian's scheme for /usr/local is written for the base /usr.
        scheme, prefix = "posix_local", base
    return sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(site_packages(sys.argv[1]))
