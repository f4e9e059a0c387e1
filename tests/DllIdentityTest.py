#!/usr/bin/env python3
"""Checks the module identity of a built Windows DLL: its machine type, its export table and its
version record.

Usage: DllIdentityTest.py DLL VERSION i386|x86-64 [module|analysis]

The identity is the module's (QuorlinBMPStats.dll, the default) or the analysis library's
(QuorlinBMPStatsAnalysis.dll, whose exported names ExportTableTest.py holds to its header).

Reads the PE file directly (no Windows needed): the COFF header must name the machine (i386 with a
PE32 optional header, x86-64 with PE32+); the export directory must name the module
QUORLINBMPSTATS.dll and hold the one undecorated export BMPReport; the RT_VERSION resource must hold
the fixed file information, one string table and the translation below, and nothing else. VERSION
is the project's version, up to four dot-separated numbers (1.2.3.4); missing parts are 0.
"""
import struct
import sys

IDENTITIES = {
    "module": {
        "module_name": "QUORLINBMPSTATS.dll",
        "exports": ["BMPReport"],
        "strings": {
            "FileDescription": "QuorlinBMPStats DLL",
            "InternalName": "QuorlinBMPStats",
            "OriginalFilename": "QuorlinBMPStats.DLL",
            "ProductName": "QuorlinBMPStats Dynamic Link Library",
            "CompanyName": "",
            "LegalTrademarks": "",
        },
    },
    "analysis": {
        "module_name": "QuorlinBMPStatsAnalysis.dll",
        "exports": None,
        "strings": {
            "FileDescription": "QuorlinBMPStats analysis library",
            "InternalName": "QuorlinBMPStatsAnalysis",
            "OriginalFilename": "QuorlinBMPStatsAnalysis.dll",
            "ProductName": "QuorlinBMPStats",
            "CompanyName": "",
            "LegalTrademarks": "",
        },
    },
}
EXPECTED_STRING_BLOCK = "040904B0"
EXPECTED_TRANSLATION = [(0x0409, 1200)]

# IMAGE_FILE_MACHINE_* and the optional header magic that goes with it.
MACHINES = {
    "i386": (0x014C, 0x10B),
    "x86-64": (0x8664, 0x20B),
}
IMAGE_FILE_DLL = 0x2000

VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VOS__WINDOWS32 = 0x00000004
VFT_DLL = 0x00000002
RT_VERSION = 16
IMAGE_DIRECTORY_ENTRY_EXPORT = 0
IMAGE_DIRECTORY_ENTRY_RESOURCE = 2


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        self.machine, sections, optional_size, self.characteristics = struct.unpack_from(
            "<HH12xHH", data, coff)
        optional = coff + 20
        self.magic = struct.unpack_from("<H", data, optional)[0]
        # PE32 and PE32+ differ in the width of a few fields before the data directories.
        directories = optional + (96 if self.magic == 0x10B else 112)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("RVA 0x%x lies in no section" % rva)

    def directory(self, index):
        rva, size = self.directories[index]
        if rva == 0 or size == 0:
            raise ValueError("data directory %d is empty" % index)
        return self.offset(rva)

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")


def read_exports(pe):
    d = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT)
    name_rva, _base, functions, names, _functions_rva, names_rva = struct.unpack_from(
        "<12xIIIIII", pe.data, d)
    exported = [pe.c_string(struct.unpack_from("<I", pe.data, pe.offset(names_rva) + 4 * i)[0])
                for i in range(names)]
    return pe.c_string(name_rva), functions, exported


def resource_entries(pe, root, directory):
    """The (id or name, offset, is_directory) entries of one resource directory."""
    named, ids = struct.unpack_from("<12xHH", pe.data, directory)
    entries = []
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", pe.data, directory + 16 + 8 * i)
        entries.append((name, root + (target & 0x7FFFFFFF), bool(target & 0x80000000)))
    return entries


def read_version_resource(pe):
    root = pe.directory(IMAGE_DIRECTORY_ENTRY_RESOURCE)
    types = [e for e in resource_entries(pe, root, root) if e[0] == RT_VERSION]
    if len(types) != 1:
        raise ValueError("expected one RT_VERSION type, found %d" % len(types))
    found = []
    for name, name_dir, _ in resource_entries(pe, root, types[0][1]):
        for language, entry, is_directory in resource_entries(pe, root, name_dir):
            data_rva, size = struct.unpack_from("<II", pe.data, entry)
            start = pe.offset(data_rva)
            found.append((name, language, pe.data[start:start + size]))
    return found


def parse_block(data, offset):
    """One version-record node: (key, value bytes, is_text, children, end offset)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if is_text else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = parse_block(data, position)
        children.append(child)
        position = (child[4] + 3) & ~3
    return key, value, is_text, children, end


def text_value(raw):
    """A string value: UTF-16 text up to its terminator; no more than one terminator may follow."""
    text = raw.decode("utf-16-le")
    stripped = text[:-1] if text.endswith("\0") else text
    if "\0" in stripped:
        raise ValueError("string value %r holds an embedded terminator" % text)
    return stripped


def version_parts(version):
    parts = [int(part) for part in version.split(".")]
    if not 1 <= len(parts) <= 4 or any(not 0 <= part <= 0xFFFF for part in parts):
        raise ValueError("not a version of up to four 16-bit numbers: %r" % version)
    return tuple(parts + [0] * (4 - len(parts)))


def check(dll_path, version, machine, identity="module"):
    failures = []
    expected = IDENTITIES[identity]
    expected_machine, expected_magic = MACHINES[machine]
    expected_version = version_parts(version)
    expected_version_text = ", ".join(str(part) for part in expected_version)
    expected_strings = dict(expected["strings"], FileVersion=expected_version_text,
                            ProductVersion=expected_version_text)

    def expect(what, actual, expected):
        if actual != expected:
            failures.append("%s: expected %r, found %r" % (what, expected, actual))

    with open(dll_path, "rb") as f:
        pe = PeFile(f.read())

    expect("COFF machine", "0x%04X" % pe.machine, "0x%04X" % expected_machine)
    expect("optional header magic", "0x%03X" % pe.magic, "0x%03X" % expected_magic)
    expect("IMAGE_FILE_DLL", bool(pe.characteristics & IMAGE_FILE_DLL), True)

    module_name, functions, exported = read_exports(pe)
    expect("export table module name", module_name, expected["module_name"])
    if expected["exports"] is not None:
        expect("exported names", exported, expected["exports"])
        expect("exported functions", functions, len(expected["exports"]))

    resources = read_version_resource(pe)
    expect("version resources (id, language)", [(r[0], r[1]) for r in resources], [(1, 0x0409)])
    key, fixed, _, children, _ = parse_block(resources[0][2], 0)
    expect("root key", key, "VS_VERSION_INFO")
    (signature, _struct_version, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
     file_os, file_type, file_subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)
    expect("signature", signature, VS_FIXEDFILEINFO_SIGNATURE)
    expect("FILEVERSION", (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
           expected_version)
    expect("PRODUCTVERSION",
           (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
           expected_version)
    expect("FILEFLAGS", flags & flags_mask, 0)
    expect("FILEOS", file_os, VOS__WINDOWS32)
    expect("FILETYPE", file_type, VFT_DLL)
    expect("FILESUBTYPE", file_subtype, 0)
    expect("file date", (date_ms, date_ls), (0, 0))

    expect("top-level blocks", sorted(c[0] for c in children), ["StringFileInfo", "VarFileInfo"])
    for child_key, _, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            expect("string blocks", [g[0] for g in grandchildren], [EXPECTED_STRING_BLOCK])
            strings = {}
            for name, value, is_text, _, _ in grandchildren[0][3] if grandchildren else []:
                expect("%s is text" % name, is_text, 1)
                strings[name] = text_value(value)
            expect("strings", strings, expected_strings)
        elif child_key == "VarFileInfo":
            expect("VarFileInfo entries", [g[0] for g in grandchildren], ["Translation"])
            if grandchildren:
                raw = grandchildren[0][1]
                pairs = [struct.unpack_from("<HH", raw, i) for i in range(0, len(raw), 4)]
                expect("Translation", pairs, EXPECTED_TRANSLATION)

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("%s: %s DLL, export table and version record as expected" % (dll_path, machine))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5) or sys.argv[3] not in MACHINES or sys.argv[4:5] and \
            sys.argv[4] not in IDENTITIES:
        sys.exit(__doc__)
    sys.exit(check(*sys.argv[1:]))
