#!/usr/bin/env python3
"""Checks that a shared library exports exactly the functions its public header declares.

Usage: ExportTableTest.py LIBRARY HEADER COMPILER [COMPILER ARGUMENTS...]

LIBRARY is an ELF shared object or a Windows DLL. The header is preprocessed by the target's own
C compiler, so that a declaration only for some platforms counts where it is made. The exported
names are the defined, global, visible symbols of an ELF file's dynamic symbol table, or the names
of a DLL's export directory; they must be the header's functions, no more and no fewer.
"""
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from DllIdentityTest import PeFile, read_exports  # noqa: E402


def declared_names(header, compiler):
    text = subprocess.run(compiler + ["-E", "-P", "-x", "c", header], check=True,
                          capture_output=True, text=True).stdout
    # Declarations read "... qbs_name(" once preprocessed; a type name is never followed by "(".
    return set(re.findall(r"\b(qbs_[A-Za-z0-9_]+)\s*\(", text))


def elf_exports(data):
    bits = {1: 32, 2: 64}[data[4]]
    order = {1: "<", 2: ">"}[data[5]]
    if bits == 64:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum = struct.unpack_from(order + "HH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum = struct.unpack_from(order + "HH", data, 0x2E)

    def section(i):
        at = shoff + i * shentsize
        if bits == 64:
            _name, kind, _flags, _addr, offset, size, link, _info, _align, entsize = \
                struct.unpack_from(order + "IIQQQQIIQQ", data, at)
        else:
            _name, kind, _flags, _addr, offset, size, link, _info, _align, entsize = \
                struct.unpack_from(order + "IIIIIIIIII", data, at)
        return kind, offset, size, link, entsize

    SHT_DYNSYM = 11
    names = set()
    for i in range(shnum):
        kind, offset, size, link, entsize = section(i)
        if kind != SHT_DYNSYM:
            continue
        _, strings, _, _, _ = section(link)
        for at in range(offset + entsize, offset + size, entsize):  # entry 0 is the null symbol
            if bits == 64:
                name, info, other, shndx = struct.unpack_from(order + "IBBH", data, at)
            else:
                name, _value, _size, info, other, shndx = struct.unpack_from(order + "IIIBBH", data, at)
            binding = info >> 4
            if shndx == 0 or binding not in (1, 2) or (other & 3) != 0:
                continue  # undefined, local, or hidden
            end = data.index(b"\0", strings + name)
            names.add(data[strings + name:end].decode("ascii"))
    return names


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    library, header, compiler = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(library, "rb") as f:
        data = f.read()
    if data[:4] == b"\x7fELF":
        exported = elf_exports(data)
    else:
        exported = set(read_exports(PeFile(data))[2])
    declared = declared_names(header, compiler)
    if not declared:
        sys.exit("no function declared in " + header)
    extra, missing = sorted(exported - declared), sorted(declared - exported)
    for name in extra:
        print("FAIL exported but not declared: " + name)
    for name in missing:
        print("FAIL declared but not exported: " + name)
    if not extra and not missing:
        print("%s exports the %d functions of %s and nothing else" % (library, len(declared), header))
    return 1 if extra or missing else 0


if __name__ == "__main__":
    sys.exit(main())
