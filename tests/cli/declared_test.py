#!/usr/bin/env python3
"""The header as declared, the decoded picture and the anomalies on them, through bmpreport.

  declared_test.py --bmpreport PROGRAM --work DIR [--corpus DIR] [--dump PROGRAM] [-- RUNNER...]

RUNNER is put before PROGRAM on every run (qemu or wine for a cross build). The corpus cases
skip with a message where the corpus is absent; the comparison of sizes with Pillow skips where
Pillow is missing (Debian's python3-pil). --dump names qbs_decode_dump, which writes the picture
the core decodes: the hashes in bmpreport's JSON must be the XXH3-128, by the system's libxxhash
(Debian's libxxhash0), of those pictures' bytes.
"""
import ctypes
import ctypes.util
import argparse
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

try:
    from PIL import Image
except ImportError:
    Image = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import bmpwrite  # noqa: E402  the project's one bitmap writer for scripts
import processes  # noqa: E402  children that never outlive their test

BMPREPORT = []
WORK = ""
CORPUS = ""
DUMP = []


class Hash128(ctypes.Structure):
    _fields_ = [("low", ctypes.c_uint64), ("high", ctypes.c_uint64)]


def outside_xxh128():
    """XXH3-128 from the system's libxxhash, or None where it is missing."""
    name = ctypes.util.find_library("xxhash")
    if not name:
        return None
    try:
        library = ctypes.CDLL(name)
        function = library.XXH3_128bits
    except (OSError, AttributeError):
        return None
    function.restype = Hash128
    function.argtypes = [ctypes.c_char_p, ctypes.c_size_t]

    def digest(data):
        value = function(data, len(data))
        return "%016x%016x" % (value.high, value.low)
    return digest

# The version each info header size names.
def version_of_size(size):
    named = {12: "core", 40: "info", 52: "v2", 56: "v3", 108: "v4", 124: "v5"}
    if size in named:
        return named[size]
    return "os2" if 16 <= size <= 64 and size % 4 == 0 else "unknown"


RLE_FAULTS = {"rle_run_past_row", "rle_past_last_row", "rle_stream_truncated"}


def run(args, stdin=None):
    result = processes.run(BMPREPORT + args, input=stdin, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "surrogateescape")


def text_report(path):
    """The text output's status and text; a Windows build writes it with CR LF."""
    status, out = run([path])
    return status, out.replace("\r\n", "\n")


def json_of(paths, *options):
    _, out = run(["--format", "json"] + list(options) + paths)
    return [json.loads(line) for line in out.splitlines()]


def check_lines(paths, *options):
    status, out = run(["--check"] + list(options) + paths)
    lines = {}
    for line in out.splitlines():
        path, verdict = line.split(": ", 1)
        lines[path] = verdict
    return status, lines


def corpus_folder(name):
    folder = os.path.join(CORPUS, name) if CORPUS else ""
    if not folder or not os.path.isdir(folder):
        raise unittest.SkipTest("%s is absent: the corpus cases are skipped" % (folder or "the corpus"))
    return sorted(os.path.join(folder, entry) for entry in os.listdir(folder)
                  if entry.lower().endswith(".bmp"))


def write(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def core_bitmap(width, height, bits, palette, pixels):
    """An OS/2 1.x bitmap: a 12-byte header of 16-bit fields, 3-byte palette entries."""
    info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    offset = 14 + len(info) + len(palette)
    body = info + palette + pixels
    return struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body


def bitmap_array(members, types=None):
    """An OS/2 bitmap array of core bitmaps, each (width, height, bits, palette, pixels): the chain
    of headers first, then each bitmap's pixels, every offset from the start of the file."""
    types = types or [b"BM"] * len(members)
    sizes = [14 + 14 + 12 + len(member[3]) for member in members]
    starts = [sum(sizes[:i]) for i in range(len(members))]
    pixels_at = [sum(sizes) + sum(len(m[4]) for m in members[:i]) for i in range(len(members))]
    data = b""
    for i, (width, height, bits, palette, _) in enumerate(members):
        following = starts[i + 1] if i + 1 < len(members) else 0
        data += struct.pack("<2sIIHH", b"BA", 14 + 14 + 12, following, 0, 0)
        data += struct.pack("<2sIHHI", types[i], 14 + 12, 0, 0, pixels_at[i])
        data += struct.pack("<IHHHH", 12, width, height, 1, bits) + palette
    return data + b"".join(member[4] for member in members), starts


def v5_bitmap(profile_offset, profile_size, extra=b"", color_space=0):
    """A 1 x 1 24-bit bitmap with a v5 header and a profile where it says."""
    fields = bytearray(124 - 40)
    struct.pack_into("<I", fields, 56 - 40, color_space)
    struct.pack_into("<III", fields, 108 - 40, 4, profile_offset, profile_size)
    return bmpwrite.bitmap(1, 1, 24, bytes(fields), bytes(4) + extra, size=124)


EMBEDDED = 0x4D424544  # "MBED" read as a little-endian field


def icc_profile(description_tag, size=None, signature=b"acsp", cmm=b"lcms", gap=0):
    """An ICC profile: its 128-byte header, a tag table of one description tag, and the tag, gap
    bytes after the table."""
    tag_offset = 128 + 4 + 12 + gap
    whole = tag_offset + len(description_tag)
    header = struct.pack(">I4sBB2x4s4s4s12x4s24xI", whole if size is None else size, cmm, 4,
                         0x30, b"mntr", b"RGB ", b"XYZ ", signature, 1)
    header += bytes(128 - len(header))
    table = struct.pack(">I4sII", 1, b"desc", tag_offset, len(description_tag))
    return header + table + bytes(gap) + description_tag


def ascii_description(text):
    return b"desc" + bytes(4) + struct.pack(">I", len(text) + 1) + text + b"\0" + bytes(8)


def unicode_description(records):
    """A multiLocalizedUnicodeType of (language, country, text) records."""
    head = b"mluc" + bytes(4) + struct.pack(">II", len(records), 12)
    strings, table = b"", b""
    start = len(head) + 12 * len(records)
    for language, country, text in records:
        encoded = text.encode("utf-16-be")
        table += language + country + struct.pack(">II", len(encoded), start + len(strings))
        strings += encoded
    return head + table + strings


class Corpus(unittest.TestCase):
    def test_every_good_file_is_ok(self):
        paths = corpus_folder("g")
        status, lines = check_lines(paths)
        self.assertEqual({path: verdict for path, verdict in lines.items() if verdict != "ok"}, {})
        self.assertEqual(sorted(lines), paths)
        self.assertEqual(status, 0)

    def test_every_bad_file_is_flagged_with_its_fault(self):
        paths = corpus_folder("b")
        _, lines = check_lines(paths)
        self.assertEqual(sorted(lines), paths)
        for path in paths:
            verdict = lines[path]
            name = os.path.basename(path)
            with self.subTest(name):
                self.assertNotEqual(verdict, "ok")
                codes = set(verdict.split(": ", 1)[1].split(", "))
                if name.startswith("badrle"):
                    self.assertTrue(codes & RLE_FAULTS, verdict)
                    self.assertTrue(verdict.startswith("error: "), verdict)
                elif name == "pal8badindex.bmp":
                    self.assertIn("palette_index_out_of_range", codes)
                elif name == "rgb16-880.bmp":
                    self.assertIn("bitfields_zero_mask", codes)
                elif name in ("baddens1.bmp", "baddens2.bmp"):
                    self.assertIn("resolution_implausible", codes)

    def test_each_header_is_read_by_its_size(self):
        paths = corpus_folder("g") + corpus_folder("q")
        for path, line in zip(paths, json_of(paths)):
            with open(path, "rb") as f:
                start = f.read(18)
            size = struct.unpack_from("<I", start, 14)[0]
            header = line["header"]
            with self.subTest(os.path.basename(path)):
                self.assertEqual(header["version"], version_of_size(size))
                self.assertEqual(header["size"], size)
                if header["version"] in ("info", "unknown"):
                    continue
                self.assertNotIn("info_header_size_unknown", line["anomalies"])
                if Image is None:
                    continue
                try:
                    with Image.open(path) as picture:
                        expected = picture.size
                except Exception:  # a header Pillow does not read: nothing to compare with
                    continue
                self.assertEqual((abs(header["width"]), abs(header["height"])), expected)

    def test_one_picture_in_several_encodings_has_one_hash(self):
        folder = corpus_folder("g")[0].rsplit(os.sep, 1)[0]
        families = [["pal8.bmp", "pal8-0.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8os2.bmp",
                     "pal8v4.bmp", "pal8v5.bmp"],
                    ["pal4.bmp", "pal4rle.bmp"], ["rgb24.bmp", "rgb32.bmp"]]
        hashes = []
        for family in families:
            lines = json_of([os.path.join(folder, name) for name in family])
            found = {line["decoded"]["rgba_xxh128"] for line in lines}
            self.assertEqual(len(found), 1, family)
            self.assertIsNotNone(next(iter(found)), family)
            hashes.append(next(iter(found)))
        self.assertEqual(len(set(hashes)), len(families))

    def test_hashes_are_those_of_the_pictures_decoded_apart(self):
        digest = outside_xxh128()
        if digest is None or not DUMP:
            self.skipTest("no libxxhash (Debian's libxxhash0) or no qbs_decode_dump to compare with")
        paths = corpus_folder("g") + corpus_folder("q") + corpus_folder("b")
        compared = 0
        for path, line in zip(paths, json_of(paths)):
            out = os.path.join(WORK, "dump.rgba")
            if subprocess.run(DUMP + [path, out], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode != 0:
                continue
            with open(out, "rb") as f:
                status, _, _, picture = f.readline().split()
                rgba = f.read()
            with self.subTest(os.path.basename(path)):
                self.assertEqual(line["decoded"]["status"], status.decode())
                if picture == b"1":
                    self.assertEqual(line["decoded"]["rgba_xxh128"], digest(rgba))
                    compared += 1
        self.assertGreater(compared, len(paths) // 2)

    def test_the_bitmap_array_checks_by_its_member(self):
        array = os.path.join(CORPUS, "x", "ba-bm.bmp")
        if not os.path.exists(array):
            self.skipTest("%s is absent" % array)
        self.assertEqual(run(["--check", array]), (0, "%s: ok\n" % array))
        (line,) = json_of([array])
        (member,) = line["members"]
        header = member["header"]
        self.assertEqual((header["version"], header["size"], header["width"], header["height"],
                          header["bits_per_pixel"], header["compression"]),
                         ("core", 12, 127, 64, 8, 0))
        # The same picture as the OS/2 bitmap of the good files.
        (single,) = json_of([os.path.join(CORPUS, "g", "pal8os2.bmp")])
        self.assertEqual(member["decoded"]["rgba_xxh128"], single["decoded"]["rgba_xxh128"])
        self.assertIsNotNone(member["decoded"]["rgba_xxh128"])

    def test_a_picture_not_decoded_says_so(self):
        folder = corpus_folder("q")[0].rsplit(os.sep, 1)[0]
        huffman = os.path.join(folder, "pal1huffmsb.bmp")
        self.assertEqual(check_lines([huffman])[1][huffman],
                         "warning: file_size_mismatch, pixels_not_decoded")
        for name in ("pal1huffmsb.bmp", "rgb24jpeg.bmp", "rgb24png.bmp"):
            (line,) = json_of([os.path.join(folder, name)])
            with self.subTest(name):
                self.assertIn("pixels_not_decoded", line["anomalies"])
                self.assertEqual(line["decoded"]["status"], "not_decoded")
                self.assertTrue(line["decoded"]["reason"])

    def test_every_v4_and_v5_header_names_its_color_space(self):
        paths = corpus_folder("g") + corpus_folder("q")
        embedded = 0
        for path, line in zip(paths, json_of(paths)):
            v4 = line["header"]["v4"]
            if v4 is None:
                continue
            with self.subTest(os.path.basename(path)):
                self.assertNotEqual(v4["color_space"], "unknown")
                v5 = line["header"]["v5"]
                if v5 is not None:
                    self.assertNotEqual(v5["intent_name"], "unknown")
                if v4["color_space"] == "embedded":
                    embedded += 1
                    profile = v5["profile"]
                    self.assertIsNotNone(profile)
                    self.assertEqual(profile["size"], v5["profile_size"])
                    self.assertTrue(profile["description"])
                    self.assertNotIn("profile_not_icc", line["anomalies"])
                else:
                    self.assertIsNone(v5 and v5["profile"])
        self.assertGreater(embedded, 0)

    def test_pillow_is_present_for_the_size_comparison(self):
        if Image is None:
            self.skipTest("Pillow is not installed (Debian's python3-pil): sizes not compared")


class Declared(unittest.TestCase):
    def test_a_core_header_and_its_palette(self):
        palette = b"".join(bytes((i, i, i)) for i in range(16))
        path = write("core.bmp", core_bitmap(3, 2, 4, palette, bytes(8)))
        (line,) = json_of([path])
        header = line["header"]
        self.assertEqual((header["version"], header["width"], header["height"],
                          header["planes"], header["bits_per_pixel"], header["compression"]),
                         ("core", 3, 2, 1, 4, 0))
        self.assertEqual(header["palette"],
                         {"offset": 26, "entry_bytes": 3, "declared_colors": 16, "colors": 16})
        self.assertIsNone(header["masks"])
        self.assertEqual(line["anomalies"], [])
        self.assertEqual(line["severity"], "ok")
        # The stored 40 bytes are still what the text report reads.
        self.assertEqual(line["info_header"]["size"], 12)
        self.assertEqual(line["info_header"]["width"], 2 << 16 | 3)

    def test_an_os2_header_of_16_bytes(self):
        data = bmpwrite.bitmap(2, 2, 24, b"", bytes(16), size=16, compression=1, x_ppm=-5)
        (line,) = json_of([write("os2-16.bmp", data)])
        header = line["header"]
        # Everything past the depth lies outside the header: 0, and so no RLE, no resolution.
        self.assertEqual((header["version"], header["compression"], header["x_pixels_per_meter"]),
                         ("os2", 0, 0))
        self.assertEqual(line["anomalies"], [])

    def test_bit_fields_and_their_masks(self):
        masks = struct.pack("<III", 0xF800, 0x07E0, 0)
        data = bmpwrite.bitmap(2, 1, 16, masks, bytes(4), compression=3)
        (line,) = json_of([write("rgb16-zero-blue.bmp", data)])
        self.assertEqual(line["header"]["masks"],
                         {"source": "following", "red": 0xF800, "green": 0x07E0, "blue": 0,
                          "alpha": 0})
        self.assertEqual(line["anomalies"], ["bitfields_zero_mask"])
        self.assertEqual(line["severity"], "error")

    def test_an_embedded_payload_starts_with_its_signature(self):
        jpeg, png = b"\xff\xd8\xff\xe0", b"\x89PNG\r\n\x1a\n"
        # None of them is decoded here, so each says so last.
        cases = [
            ("jpeg.bmp", 4, jpeg + bytes(8), []),
            ("jpeg-end-of-image.bmp", 4, b"\xff\xd9" + bytes(8), ["embedded_payload_mismatch"]),
            ("jpeg-holding-png.bmp", 4, png + bytes(8), ["embedded_payload_mismatch"]),
            ("png.bmp", 5, png + bytes(8), []),
            ("png-holding-jpeg.bmp", 5, jpeg + bytes(8), ["embedded_payload_mismatch"]),
            # The signature's last byte is past the end of the file.
            ("png-cut.bmp", 5, png[:7], ["embedded_payload_mismatch"]),
            # No data at all; 0 bits per pixel still count one palette entry (2^0) that is not there.
            ("png-empty.bmp", 5, b"", ["pixel_data_beyond_eof", "palette_truncated",
                                       "embedded_payload_mismatch"]),
        ]
        cases = [(name, compression, data, codes + ["pixels_not_decoded"])
                 for name, compression, data, codes in cases]
        paths = [write(name, bmpwrite.bitmap(4, 4, 0, b"", data, compression=compression))
                 for name, compression, data, _ in cases]
        for (name, _, _, expected), line in zip(cases, json_of(paths)):
            with self.subTest(name):
                self.assertEqual(line["anomalies"], expected)
                self.assertEqual(line["decoded"]["status"], "not_decoded")
                self.assertIsNone(line["header"]["masks"])

    def test_a_v5_profile_ends_in_the_file(self):
        # The profile starts after the 4 pixel bytes: 124 + 4 from the start of the info header.
        inside = write("v5-profile-inside.bmp", v5_bitmap(128, 10, bytes(10)))
        past = write("v5-profile-past.bmp", v5_bitmap(128, 11, bytes(10)))
        first, second = json_of([inside, past])
        self.assertEqual(first["header"]["v5"],
                         {"intent": 4, "intent_name": "perceptual", "profile_offset": 128,
                          "profile_size": 10, "profile": None})
        self.assertIsNotNone(first["header"]["v4"])
        self.assertEqual(first["anomalies"], [])
        self.assertEqual(second["anomalies"], ["profile_outside_file"])

    def test_an_embedded_profile_is_read_by_its_header(self):
        # After the 4 pixel bytes, 124 + 4 from the start of the info header.
        english = icc_profile(unicode_description([(b"de", b"DE", "Farbe"),
                                                   (b"en", b"US", "Wide \u00e9 \U0001F3A8")]))
        cases = [
            ("v5-icc-v2.bmp", icc_profile(ascii_description(b"Display P3")), None,
             {"cmm": "lcms", "version": "4.3.0", "class": "mntr",
              "color_space": "RGB", "pcs": "XYZ", "intent": "relative_colorimetric",
              "description": "Display P3"}, []),
            ("v5-icc-v4.bmp", english, None, {"description": "Wide \u00e9 \U0001F3A8"}, []),
            ("v5-icc-other-tag.bmp", icc_profile(b"text" + bytes(12)), None,
             {"description": None}, []),
            ("v5-icc-no-cmm.bmp", icc_profile(ascii_description(b"x"), cmm=bytes(4)), None,
             {"cmm": None, "description": "x"}, []),
            # Declared as the header and its tag table and a little more: the tag, further on, is
            # not its own.
            ("v5-icc-tag-outside.bmp", icc_profile(ascii_description(b"x"), gap=56), 150,
             {"description": None}, ["profile_size_mismatch"]),
            ("v5-icc-size-field.bmp", icc_profile(ascii_description(b"x"), size=4000), None,
             {"size": 4000}, ["profile_size_mismatch"]),
            ("v5-not-icc.bmp", icc_profile(ascii_description(b"x"), signature=b"ACSP"), None,
             None, ["profile_not_icc"]),
            # Declared as 40 bytes: the signature at 36 is inside, the size field says more.
            ("v5-icc-cut.bmp", icc_profile(ascii_description(b"x")), 40, {"description": None},
             ["profile_size_mismatch"]),
            # The signature's bytes are past the profile's declared size.
            ("v5-icc-too-short.bmp", icc_profile(ascii_description(b"x")), 39, None,
             ["profile_not_icc"]),
        ]
        paths = []
        for name, profile, size, _, _ in cases:
            data = v5_bitmap(128, len(profile) if size is None else size, profile, EMBEDDED)
            paths.append(write(name, data))
        for (name, profile, _, expected, codes), line in zip(cases, json_of(paths)):
            with self.subTest(name):
                v4, v5 = line["header"]["v4"], line["header"]["v5"]
                self.assertEqual((v4["color_space"], v5["intent_name"]), ("embedded", "perceptual"))
                self.assertEqual(line["anomalies"], codes)
                if expected is None:
                    self.assertIsNone(v5["profile"])
                    continue
                if "size" not in expected:
                    expected["size"] = len(profile)
                got = {key: v5["profile"][key] for key in expected}
                self.assertEqual(got, expected)
        named = dict(zip((case[0] for case in cases), paths))
        _, out = run(["--format", "csv", named["v5-icc-v2.bmp"], named["v5-not-icc.bmp"]])
        first, second = csv.DictReader(io.StringIO(out, newline=""))
        self.assertEqual([first[c] for c in ("color_space", "intent_name", "icc_class",
                                             "icc_version", "icc_description")],
                         ["embedded", "perceptual", "mntr", "4.3.0", "Display P3"])
        self.assertEqual([second[c] for c in ("color_space", "icc_size", "icc_description")],
                         ["embedded", "", ""])

    def test_color_spaces_and_fixed_point_have_their_names_and_values(self):
        fields = bytearray(108 - 40)
        # sRGB; red's endpoint x of 0.5 in 2.30, y of -1.0; a gamma of 2.5 in 16.16.
        struct.pack_into("<Iii", fields, 56 - 40, 0x73524742, 1 << 29, -(1 << 30))
        struct.pack_into("<III", fields, 96 - 40, 0x28000, 0x10000, 1)
        path = write("v4-srgb.bmp", bmpwrite.bitmap(1, 1, 24, bytes(fields), bytes(4), size=108))
        (line,) = json_of([path])
        v4 = line["header"]["v4"]
        self.assertEqual(v4["color_space"], "sRGB")
        self.assertEqual(v4["endpoints_decimal"],
                         [[0.5, -1.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]])
        self.assertEqual(v4["gamma_decimal"], [2.5, 1.0, 2.0 ** -16])
        self.assertIsNone(line["header"]["v5"])
        names = {0: "calibrated", 0x57696E20: "windows", 0x4C494E4B: "linked", 7: "unknown"}
        for value, name in names.items():
            struct.pack_into("<I", fields, 56 - 40, value)
            data = bmpwrite.bitmap(1, 1, 24, bytes(fields), bytes(4), size=108)
            (line,) = json_of([write("v4-space.bmp", data)])
            self.assertEqual(line["header"]["v4"]["color_space"], name, hex(value))

    def test_headers_only_decodes_nothing(self):
        palette = b"".join(bytes((i, i, i, 0)) for i in range(2))
        # 1 x 1 at 8 bits with two palette entries: index 5 is past them.
        data = bmpwrite.bitmap(1, 1, 8, palette, b"\x05\x00\x00\x00", colors_used=2)
        path = write("index-past-palette.bmp", data)
        (decoded,) = json_of([path])
        (headers,) = json_of([path], "--headers-only")
        self.assertEqual(decoded["anomalies"], ["palette_index_out_of_range"])
        self.assertEqual(decoded["decoded"]["status"], "complete")
        self.assertEqual(decoded["decoded"]["pixels_set"], 1)
        self.assertEqual(headers["anomalies"], [])
        self.assertEqual(set(headers["decoded"].values()), {None})
        self.assertEqual(set(headers["decoded"]), set(decoded["decoded"]))
        self.assertEqual(check_lines([path])[1][path], "error: palette_index_out_of_range")
        self.assertEqual(check_lines([path], "--headers-only"), (0, {path: "ok"}))
        _, out = run(["--format", "csv", "--headers-only", path])
        (row,) = csv.DictReader(io.StringIO(out, newline=""))
        self.assertEqual([row[c] for c in ("decoded_status", "pixels_set", "rgba_xxh128")],
                         ["", "", ""])
        _, out = run(["--format", "csv", path])
        (row,) = csv.DictReader(io.StringIO(out, newline=""))
        self.assertEqual((row["decoded_status"], row["pixels_set"], row["severity"]),
                         ("complete", "1", "error"))
        # The text report never decodes, whatever the option.
        self.assertEqual(run([path])[1], run(["--headers-only", path])[1])

    def test_a_pipe_is_read_as_the_file_it_carries(self):
        if BMPREPORT[-1].lower().endswith(".exe"):
            self.skipTest("no pipes as bitmaps here")
        if BMPREPORT[-1].endswith(".js"):
            # Emscripten's node file system reads at the stream's position, which a pipe refuses.
            self.skipTest("a wasm32 build under node cannot read a pipe")
        palette = b"\x00\x00\xff\x00" b"\x00\xff\x00\x00" b"\xff\x00\x00\x00" b"\xff\xff\xff\x00"
        # Alpha bit fields in a v5 header: masks and color space lie past the 40 bytes read.
        fields = bytearray(124 - 40)
        struct.pack_into("<IIII", fields, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
        profile = icc_profile(ascii_description(b"P3"))
        # 24 bits from byte 50, inside the headers: the decoder reads bytes the report read.
        inside = bmpwrite.bitmap(2, 1, 24, b"", b"\x00" * 8, offset=50)
        inside = inside[:50] + b"\x10\x20\x30\x40\x50\x60\x00\x00" + inside[58:]
        files = {
            "v5-alpha.bmp": bmpwrite.bitmap(1, 1, 32, bytes(fields), b"\x01\x02\x03\x80",
                                            size=124, compression=3),
            "pal8-top-down.bmp": bmpwrite.bitmap(2, -2, 8, palette,
                                                 b"\x02\x03\x00\x00\x00\x01\x00\x00",
                                                 colors_used=4),
            "rle8-top-down.bmp": bmpwrite.bitmap(2, -2, 8, palette,
                                                 b"\x02\x01\x00\x00\x00\x02\x01\x00\x01\x03\x00\x01",
                                                 compression=1, colors_used=4),
            "offset-inside.bmp": inside,
            # The profile after the pixels, where the pipe still reaches it.
            "v5-profile.bmp": v5_bitmap(128, len(profile), profile, EMBEDDED),
            # The last row cut short: truncated as a file, only partial as a pipe.
            "rgb24-cut.bmp": bmpwrite.bitmap(2, 2, 24, b"", b"\x00\x00\xff" * 2 + b"\x00\x00"
                                             b"\xff\x00"),
        }
        # The codes that compare with the file's length.
        by_length = {"file_size_mismatch", "pixel_data_beyond_eof", "pixel_data_truncated",
                     "palette_truncated", "profile_outside_file"}
        for name, data in sorted(files.items()):
            with self.subTest(name):
                (from_file,) = json_of([write(name, data)])
                _, out = run(["--format", "json", "-"], stdin=data)
                (from_pipe,) = [json.loads(text) for text in out.splitlines()]
                for key in ("file_header", "info_header", "header", "decoded"):
                    self.assertEqual(from_pipe[key], from_file[key], key)
                self.assertEqual(from_pipe["anomalies"],
                                 [code for code in from_file["anomalies"] if code not in by_length])
                self.assertIsNone(from_pipe["file_length"])
                cut = name == "rgb24-cut.bmp"
                self.assertEqual(from_pipe["decoded"]["status"], "partial" if cut else "complete")
                self.assertEqual("pixel_data_truncated" in from_file["anomalies"], cut)
                self.assertIsNotNone(from_pipe["decoded"]["rgba_xxh128"])

    def test_the_same_picture_gives_the_same_hash(self):
        # 2 x 2: red, green in the bottom row, blue, white above them.
        palette = b"\x00\x00\xff\x00" b"\x00\xff\x00\x00" b"\xff\x00\x00\x00" b"\xff\xff\xff\x00"
        files = {
            "pal8.bmp": bmpwrite.bitmap(2, 2, 8, palette, b"\x00\x01\x00\x00\x02\x03\x00\x00",
                                        colors_used=4),
            "pal8-top-down.bmp": bmpwrite.bitmap(2, -2, 8, palette,
                                                 b"\x02\x03\x00\x00\x00\x01\x00\x00",
                                                 colors_used=4),
            "rle8.bmp": bmpwrite.bitmap(2, 2, 8, palette,
                                        b"\x01\x00\x01\x01\x00\x00\x01\x02\x01\x03\x00\x01",
                                        compression=1, colors_used=4),
            "rgb24.bmp": bmpwrite.bitmap(2, 2, 24, b"", b"\x00\x00\xff\x00\xff\x00\x00\x00"
                                         b"\xff\x00\x00\xff\xff\xff\x00\x00"),
            "rgb32.bmp": bmpwrite.bitmap(2, 2, 32, b"", b"\x00\x00\xff\x00\x00\xff\x00\x00"
                                         b"\xff\x00\x00\x00\xff\xff\xff\x00"),
        }
        lines = json_of([write(name, data) for name, data in files.items()])
        for name, line in zip(files, lines):
            with self.subTest(name):
                self.assertEqual(line["anomalies"], [])
                decoded = line["decoded"]
                self.assertEqual((decoded["status"], decoded["pixels_set"], decoded["pixels_unset"],
                                  decoded["distinct_colors"], decoded["alpha_used"]),
                                 ("complete", 4, 0, 4, False))
                self.assertEqual((decoded["average_red"], decoded["average_green"],
                                  decoded["average_blue"], decoded["average_alpha"]),
                                 (127.5, 127.5, 127.5, 255.0))
                self.assertRegex(decoded["rgba_xxh128"], "^[0-9a-f]{32}$")
        self.assertEqual(len({line["decoded"]["rgba_xxh128"] for line in lines}), 1)

    def test_tiny_os2_bitmaps_are_judged_by_their_declared_header(self):
        black_white = b"\x00\x00\x00\xff\xff\xff"
        cases = [
            # 1 x 1 and 3 x 5 of 1 bit, 1 x 1 of 24 bits: 26 to 53 bytes, fewer than the 54 read.
            ("os2-1x1.bmp", core_bitmap(1, 1, 1, black_white, b"\x80\x00\x00\x00"), "ok",
             "1 x 1, 1 bits"),
            ("os2-3x5.bmp", core_bitmap(3, 5, 1, black_white, b"\xa0\x00\x00\x00" * 5), "ok",
             "3 x 5, 1 bits"),
            ("os2-24.bmp", core_bitmap(1, 1, 24, b"", b"\x10\x20\x30\x00"), "ok", "1 x 1, 24 bits"),
            ("os2-empty.bmp", core_bitmap(0, 0, 24, b"", b""), "warning: zero_dimension",
             "0 x 0, 24 bits"),
            # Cut inside the palette's second entry: before the pixels and the stated size too.
            ("os2-cut.bmp", core_bitmap(1, 1, 1, black_white, b"\x80\x00\x00\x00")[:30],
             "error: file_size_mismatch, pixel_data_beyond_eof, palette_truncated", "1 x 1, 1 bits"),
        ]
        paths = [write(name, data) for name, data, _, _ in cases]
        lines = json_of(paths)
        for (name, data, verdict, declared), path, line in zip(cases, paths, lines):
            with self.subTest(name):
                self.assertLess(len(data), 54)
                # The report's error line stays, the text output says what the header declares
                # after it, and the record and the check line judge the header.
                self.assertEqual(text_report(path),
                                 (1, "Error: Cannot read BMP info header\n"
                                     "Declared header: core (12 bytes), %s, none\n" % declared))
                self.assertEqual(run(["--check", path]),
                                 (1 if verdict.startswith("error") else 0,
                                  "%s: %s\n" % (path, verdict)))
                self.assertEqual((line["status"], line["error"]["kind"]),
                                 ("error", "cannot_read_info_header"))
                self.assertEqual(line["header"]["version"], "core")
                self.assertEqual(line["severity"], verdict.split(":")[0])
                if Image is not None and verdict == "ok":
                    with Image.open(path) as picture:
                        size = picture.size
                        pixels = list(picture.convert("RGB").getdata())
                    self.assertEqual((line["header"]["width"], line["header"]["height"]), size)
                    self.assertEqual(line["decoded"]["pixels_set"], len(pixels))
                    self.assertEqual(line["decoded"]["average_red"],
                                     sum(p[0] for p in pixels) / len(pixels))
        _, out = run(["--format", "csv", paths[1]])
        (row,) = csv.DictReader(io.StringIO(out, newline=""))
        self.assertEqual([row[c] for c in ("status", "width", "header_width", "header_height",
                                           "pixels_set", "severity")],
                         ["error", "", "3", "5", "15", "ok"])
        # A 40-byte header that the file cuts short is no header read whole.
        short = write("info-53.bmp", bmpwrite.bitmap(1, 1, 24, b"", bytes(4))[:53])
        (line,) = json_of([short])
        self.assertEqual((line["header"], line["decoded"], line["severity"]), (None, None, None))
        self.assertEqual(run(["--check", short]),
                         (1, "%s: failed: Cannot read BMP info header\n" % short))

    def test_an_os2_array_is_judged_by_the_bitmaps_it_holds(self):
        black_white = b"\x00\x00\x00\xff\xff\xff"
        two = [(2, 2, 1, black_white, b"\x40\x00\x00\x00\x80\x00\x00\x00"),
               (1, 1, 24, b"", b"\x10\x20\x30\x00")]
        data, starts = bitmap_array(two)
        path = write("array.bmp", data)
        # The text report keeps its one line; the check line judges the members.
        self.assertEqual(text_report(path),
                         (1, "Error: File is not a valid BMP file (magic number: 0x4142)\n"))
        self.assertEqual(run(["--check", path]), (0, "%s: ok\n" % path))
        (line,) = json_of([path])
        self.assertEqual((line["status"], line["error"]["kind"], line["header"], line["decoded"],
                          line["anomalies"], line["severity"]),
                         ("error", "not_a_bitmap", None, None, [], "ok"))
        members = line["members"]
        self.assertEqual([m["offset"] for m in members], [start + 14 for start in starts])
        self.assertEqual([(m["header"]["version"], m["header"]["width"], m["header"]["height"],
                           m["header"]["bits_per_pixel"]) for m in members],
                         [("core", 2, 2, 1), ("core", 1, 1, 24)])
        self.assertEqual([(m["decoded"]["status"], m["decoded"]["pixels_set"]) for m in members],
                         [("complete", 4), ("complete", 1)])
        self.assertEqual([m["header"]["palette"] and m["header"]["palette"]["offset"]
                          for m in members], [starts[0] + 40, None])
        self.assertEqual([(m["anomalies"], m["severity"]) for m in members], [([], "ok")] * 2)
        _, out = run(["--format", "csv", path])
        (row,) = csv.DictReader(io.StringIO(out, newline=""))
        self.assertEqual((row["members"], row["severity"]), ("2", "ok"))

        # The second bitmap's pixels are not in the file; the third header is an icon's.
        cut = bitmap_array(two)[0][:-4]
        icon = bitmap_array(two + [two[0]], [b"BM", b"BM", b"IC"])[0]
        cases = [("array-cut.bmp", cut, "error: pixel_data_beyond_eof", 2),
                 ("array-icon.bmp", icon, "ok", 2),
                 ("array-of-icons.bmp", bitmap_array(two, [b"CI", b"PT"])[0],
                  "failed: File is not a valid BMP file (magic number: 0x4142)", 0)]
        for name, data, verdict, count in cases:
            path = write(name, data)
            with self.subTest(name):
                self.assertEqual(run(["--check", path])[1], "%s: %s\n" % (path, verdict))
                (line,) = json_of([path])
                self.assertEqual(len(line["members"]), count)
        (line,) = json_of([write("not-an-array.bmp", b"MB" + data[2:])])
        self.assertIsNone(line["members"])

    def test_a_failed_bitmap_has_no_decoded_picture(self):
        path = write("not-a-bitmap.bmp", b"MB" + bytes(60))
        (line,) = json_of([path])
        self.assertIsNone(line["decoded"])
        self.assertIsNone(line["severity"])

    def test_a_failure_line_stays_one_line(self):
        if os.name == "nt" or BMPREPORT[-1].lower().endswith(".exe"):
            self.skipTest("a Windows file name cannot hold a newline")
        path = os.path.join(WORK, "gone\nok.bmp")
        status, out = run(["--check", path])
        shown = path.replace("\n", "\\n")
        self.assertEqual((status, out), (1, "%s: failed: No such file or directory\n" % shown))


class TextView(unittest.TestCase):
    """The text output: the report as the library writes it, and the line that says what a header
    of another version declares."""

    def text_of(self, args):
        status, out = run(args)
        return status, out.replace("\r\n", "\n")

    def test_the_report_and_what_an_os2_header_declares(self):
        palette = b"".join(bytes((i, 255 - i, i // 2)) for i in range(256))
        path = write("os2-text.bmp", core_bitmap(127, 64, 8, palette, bytes(128 * 64)))
        library = os.path.join(WORK, "os2-text.txt")
        status, banner = run([path, library])  # the two-path form: the library's own report
        self.assertEqual(status, 0, banner)
        with open(library, "rb") as f:
            report = f.read().decode().replace("\r\n", "\n")
        self.assertTrue(report.endswith("=" * 80 + "\n\n"), report[-200:])
        line = "Declared header: core (12 bytes), 127 x 64, 8 bits, none\n"
        self.assertEqual(self.text_of([path]), (0, report + line))
        # A report file holds the same, and a run over it replaces it as a report of its own.
        folder = os.path.join(WORK, "os2-reports")
        shutil.rmtree(folder, ignore_errors=True)
        for attempt in range(2):
            self.assertEqual(run(["-o", folder, path]), (0, ""))
        with open(os.path.join(folder, "os2-text.bmp.txt"), "rb") as f:
            self.assertEqual(f.read().decode().replace("\r\n", "\n"), report + line)

    def test_a_header_the_report_shows_as_read_adds_nothing(self):
        path = write("info-text.bmp", bmpwrite.bitmap(2, 2, 24, b"", bytes(16)))
        status, out = self.text_of([path])
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith("=" * 80 + "\n\n"), out[-200:])

    def test_the_corpus_os2_palette_file(self):
        folder = corpus_folder("g")[0].rsplit(os.sep, 1)[0]
        status, out = self.text_of([os.path.join(folder, "pal8os2.bmp")])
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines()[-1],
                         "Declared header: core (12 bytes), 127 x 64, 8 bits, none")


def main():
    global BMPREPORT, WORK, CORPUS, DUMP
    parser = argparse.ArgumentParser()
    parser.add_argument("--bmpreport", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--corpus", default="")
    parser.add_argument("--dump", default="")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    BMPREPORT = options.runner + [options.bmpreport]
    DUMP = options.runner + [options.dump] if options.dump else []
    WORK = os.path.abspath(options.work)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    CORPUS = options.corpus
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if program.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
