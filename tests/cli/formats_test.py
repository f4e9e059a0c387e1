#!/usr/bin/env python3
"""bmpreport's JSON Lines, CSV and check output, read back with Python's own parsers.

  formats_test.py --bmpreport PROGRAM --schema SCHEMA --work DIR [--corpus DIR] [-- RUNNER...]

RUNNER is put before PROGRAM on every run (qemu or wine for a cross build). The schema check
needs the jsonschema module and the sharding case GNU parallel; each is skipped with a message
where it is missing. The bmpsuite bitmaps join the table where their folder is present. To see
the skips on a machine that has both: env PATH=/nonexistent /usr/bin/python3 -S formats_test.py
... (no site packages, no parallel).
"""
import argparse
import concurrent.futures
import csv
import io
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

try:
    import jsonschema
except ImportError:
    jsonschema = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import bmpwrite  # noqa: E402  the project's one bitmap writer for scripts
import processes  # noqa: E402  children that never outlive their test

# Set by main().
BMPREPORT = []
SCHEMA = None
SCHEMA_PATH = ""
WORK = ""
CORPUS = ""
WINDOWS = False
NODE = False  # a wasm32 build under node, which reaches file names as UTF-8 strings

RULE = "=" * 80
CSV_FIRST_COLUMNS = ("path,status,error,file_size,width,height,bits_per_pixel,compression,"
                     "colors_used,sample_pixels,average_red,average_green,average_blue,brightness,"
                     "saturation,brightness_category,color_category,anomalies").split(",")


def bitmap(width, height, bits, palette=b"", pixels=b"", size=40, **fields):
    """The palette after an info header of its stored size, whose bytes past 40 are zeros."""
    return bmpwrite.bitmap(width, height, bits, bytes(max(size - 40, 0)) + palette, pixels,
                           size=size, **fields)


def pattern(count, seed=0):
    """Bytes that vary, so that averages and ranges are not all the same."""
    return bytes((seed + i * 37 + (i >> 3) * 11) & 0xFF for i in range(count))


def gray_palette(entries):
    return b"".join(bytes((i * 255 // max(entries - 1, 1),) * 3 + (0,)) for i in range(entries))


row_size = bmpwrite.row_size


def table():
    """Name and contents of bitmaps of every depth and of the headers' corner cases; None: no file."""
    rgb24 = bitmap(5, 3, 24, pixels=pattern(row_size(5, 24) * 3), image_size=row_size(5, 24) * 3)
    files = [
        ("rgb24.bmp", rgb24),
        ("rgb32-top-down.bmp", bitmap(4, -3, 32, pixels=pattern(48, 5), x_ppm=3780, y_ppm=3780)),
        ("rgb32-white.bmp", bitmap(7, 7, 32, pixels=b"\xff" * 196)),
        ("rgb24-black.bmp", bitmap(3, 2, 24, pixels=bytes(24))),
        ("rgb24-large.bmp", bitmap(101, 99, 24, pixels=pattern(row_size(101, 24) * 99, 9))),
        ("pal1.bmp", bitmap(8, 2, 1, gray_palette(2), pattern(8))),
        ("pal2.bmp", bitmap(3, 3, 2, gray_palette(4), pattern(12))),
        ("pal4-3-colors.bmp", bitmap(4, 4, 4, pattern(12, 1), pattern(16), colors_used=3,
                                     important=2)),
        ("pal4-16-colors.bmp", bitmap(2, 2, 4, pattern(64, 2), pattern(8))),
        ("pal8.bmp", bitmap(7, 5, 8, pattern(1024, 3), pattern(40), important=17)),
        ("pal8-300-colors.bmp", bitmap(4, 4, 8, pattern(1200, 4), pattern(16), colors_used=300)),
        ("pal8-short-palette.bmp", bitmap(4, 4, 8, pattern(1024, 6))[:54 + 4 * 5 + 2]),
        ("pal8-no-palette.bmp", bitmap(4, 4, 8)),
        ("pal8-info-124.bmp", bitmap(2, 2, 8, gray_palette(4), bytes(8), size=124,
                                     colors_used=4)),
        ("pal8-info-12.bmp", bitmap(2, 2, 8, gray_palette(2), bytes(8), size=12,
                                    colors_used=2)),
        ("rle8.bmp", bitmap(4, 2, 8, gray_palette(256), b"\x04\x01\x00\x00\x04\x02\x00\x01",
                            compression=1, image_size=8)),
        ("depth0.bmp", bitmap(3, 3, 0, compression=4)),
        ("depth16.bmp", bitmap(4, 4, 16, pixels=pattern(32), colors_used=12)),
        ("depth48.bmp", bitmap(2, 2, 48, pixels=pattern(32))),
        ("height0.bmp", bitmap(5, 0, 24)),
        ("height0-width0.bmp", bitmap(0, 0, 24)),
        ("width0.bmp", bitmap(0, 4, 24)),
        ("negative-width.bmp", bitmap(-3, 2, 24, pixels=pattern(24))),
        ("height-int-min.bmp", bitmap(3, -2**31, 24, pixels=pattern(12))),
        ("width-int-min.bmp", bitmap(-2**31, 1, 1, gray_palette(2), bytes(4))),
        ("total-pixels-wrap.bmp", bitmap(65536, 65536, 32, pixels=pattern(400))),
        ("unknown-compression.bmp", bitmap(2, 2, 24, pixels=bytes(16), compression=7)),
        ("negative-resolution.bmp", bitmap(1, 1, 24, pixels=bytes(4), x_ppm=-3780, y_ppm=1)),
        ("reserved-and-planes.bmp", bitmap(2, 2, 24, pixels=bytes(16), reserved=(1, 0x8000),
                                           planes=3)),
        ("short-pixels.bmp", bitmap(10, 10, 24, pixels=pattern(30))),
        ("offset-past-end.bmp", bitmap(2, 2, 24, pixels=bytes(16), offset=100000)),
        ("file-size-field-small.bmp", bitmap(2, 2, 24, pixels=bytes(16), file_size=40)),
        ("two, words.bmp", rgb24),
        ("missing.bmp", None),
        ("empty.bmp", b""),
        ("13-bytes.bmp", rgb24[:13]),
        ("magic-BA.bmp", b"BA" + rgb24[2:]),
        ("magic-zero.bmp", bytes(60)),
        ("14-bytes.bmp", rgb24[:14]),
        ("53-bytes.bmp", rgb24[:53]),
        ("54-bytes.bmp", bitmap(2, 2, 24)),
    ]
    if not WINDOWS:
        # Characters that a Windows file name cannot hold, and a CSV field must quote.
        files.append(('quote"and\nnewline.bmp', rgb24))
    return files


def anomaly_table():
    """The code and severity columns of docs/formats.md's anomaly table, in its order."""
    docs = os.path.join(os.path.dirname(SCHEMA_PATH), "formats.md")
    with open(docs, encoding="utf-8") as f:
        text = f.read()
    rows = text.split("<!-- anomaly-table:", 1)[1].split("\n\n", 1)[0].splitlines()[3:]
    table = []
    for row in rows:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        table.append((re.match(r"`([a-z0-9_]+)`", cells[0]).group(1), cells[1]))
    return table


def run(args, stdin=None):
    result = processes.run(BMPREPORT + args, input=stdin, capture_output=True, timeout=120)
    return result.returncode, result.stdout


def text_of(data):
    # A Windows build writes the text report with CR LF, as its report files are.
    return data.decode("utf-8", "surrogateescape").replace("\r\n", "\n")


def write_table(folder):
    """The table's files in folder; their paths in table order."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, data in table():
        path = os.path.join(folder, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        paths.append(path)
    return paths


def corpus_paths():
    if not CORPUS or not os.path.isdir(CORPUS):
        return []
    return sorted(os.path.join(folder, name) for folder, _, names in os.walk(CORPUS)
                  for name in names if name.lower().endswith(".bmp"))


def json_lines(paths, stdin=None):
    status, out = run(["--format", "json", "-j", "2"] + paths, stdin=stdin)
    lines = out.decode("utf-8").split("\n")
    assert lines[-1] == "", "the output does not end in a newline"
    return status, [json.loads(line) for line in lines[:-1]]


# The text report's own formats, each given the JSON value of its line.
def f2(value):
    assert isinstance(value, float), "%r is written as an integer" % value
    return "%.2f" % value


def f4(value):
    assert isinstance(value, float), "%r is written as an integer" % value
    return "%.4f" % value


# The names of the compressions as the line after a report says them, by what each version calls
# its codes.
COMPRESSION_NAMES = {0: "none", 1: "RLE8", 2: "RLE4"}
OS2_COMPRESSION_NAMES = {**COMPRESSION_NAMES, 3: "Huffman 1D", 4: "RLE24"}
OTHER_COMPRESSION_NAMES = {**COMPRESSION_NAMES, 3: "bit fields", 4: "JPEG", 5: "PNG",
                           6: "alpha bit fields"}


def declared_line(line):
    """The line the text output adds after the report of a header that the report's 40 bytes do
    not show: "Declared header: VERSION (N bytes), W x H, B bits, COMPRESSION"."""
    header = line.get("header")  # a line of the failure shape has none
    if header is None or header["version"] not in ("core", "os2", "unknown"):
        return []
    names = OTHER_COMPRESSION_NAMES if header["version"] == "unknown" else OS2_COMPRESSION_NAMES
    compression = names.get(header["compression"], "unknown (%d)" % header["compression"])
    return ["Declared header: %s (%d bytes), %d x %d, %d bits, %s"
            % (header["version"], header["size"], header["width"], header["height"],
               header["bits_per_pixel"], compression)]


def expected_report(line):
    """The text output's lines: the report's, each formatted from the JSON values with the
    report's formats, and what the header declares where the output says it.

    A report line that JSON leaves as null (a non-finite aspect ratio) is a regular expression.
    """
    report = report_lines(line)
    return report[:-1] + declared_line(line) + report[-1:]


def report_lines(line):
    if line["status"] == "error":
        return [line["error"]["message"], ""]
    fh, ih, gl = line["file_header"], line["info_header"], line["glosses"]
    image, depth, palette = line["image"], line["color_depth"], line["palette"]
    pixels, sample, summary = line["pixel_data"], line["sample"], line["structure"]
    out = ["", RULE, " " * 20 + "BMP BITMAP ANALYZER - DETAILED REPORT", RULE,
           "File: %s" % line["path"]]
    out += ["", "--- FILE HEADER INFORMATION ---",
            "Magic Number:              0x%04X (BM)" % fh["magic"],
            "File Size:                 %u bytes (%s KB)" % (fh["file_size"], f2(gl["file_size_kb"])),
            "Reserved Field 1:          0x%04X" % fh["reserved1"],
            "Reserved Field 2:          0x%04X" % fh["reserved2"],
            "Pixel Data Offset:         %u bytes" % fh["pixel_data_offset"]]
    raw_size = ("Image Size (raw):          %u bytes" % ih["image_size"] +
                (" (0 - compressed or can be calculated)" if gl["image_size_kb"] is None
                 else " (%s KB)" % f2(gl["image_size_kb"])))
    colors = "Colors Used:               %u" % ih["colors_used"]
    if gl["colors_in_palette"] is not None:
        colors += " (All %u colors in palette)" % gl["colors_in_palette"]
    important = "Important Colors:          %u" % ih["important_colors"]
    if gl["all_colors_important"]:
        important += " (All colors are important)"
    out += ["", "--- INFO HEADER INFORMATION ---",
            "Info Header Size:          %u bytes" % ih["size"],
            "Image Width:               %d pixels" % ih["width"],
            "Image Height:              %d pixels" % ih["height"],
            "Number of Color Planes:    %u" % ih["planes"],
            "Bits Per Pixel:            %u" % ih["bits_per_pixel"],
            "Compression Method:        %u (%s)" % (ih["compression"], gl["compression_name"]),
            raw_size,
            "Horizontal Resolution:     %d pixels/meter (%s DPI)"
            % (ih["x_pixels_per_meter"], f2(gl["horizontal_dpi"])),
            "Vertical Resolution:       %d pixels/meter (%s DPI)"
            % (ih["y_pixels_per_meter"], f2(gl["vertical_dpi"])),
            colors, important]
    shape = "(%d:%d)" % (image["aspect_width"], image["aspect_height"])
    if image["aspect_ratio"] is None:
        # The C library chooses how "%.4f" shows an infinity or a NaN; it is no finite number.
        aspect = re.compile(re.escape("Aspect Ratio:              ") + r"(?![-\d.]+ )\S+ "
                            + re.escape(shape))
    else:
        aspect = "Aspect Ratio:              %s %s" % (f4(image["aspect_ratio"]), shape)
    out += ["", "--- IMAGE CHARACTERISTICS ---",
            "Total Pixels:              %u (%s Megapixels)"
            % (image["total_pixels"], f2(image["megapixels"])),
            aspect,
            "Image Top-Down:            %s" % ("Yes" if image["top_down"] else "No")]
    out += ["", "--- COLOR DEPTH INFORMATION ---",
            "Bits Per Pixel:            %u" % ih["bits_per_pixel"],
            "Bytes Per Pixel:           %u" % depth["bytes_per_pixel"]]
    if depth["color_type"] is not None:
        out += ["Color Type:                %s" % depth["color_type"],
                "Max Colors:                %s" % depth["max_colors"]]
    out += ["Row Size (padded):         %u bytes" % depth["row_size"],
            "Calculated Image Size:     %u bytes (%s KB)"
            % (depth["calculated_image_size"], f2(depth["calculated_image_size_kb"]))]
    out += ["", "--- PALETTE INFORMATION ---"]
    if palette is None:
        out.append("Palette:                   None (Direct Color)")
    else:
        out += ["Palette Entries:           %u" % palette["entries"],
                "Palette Size:              %u bytes" % palette["size_bytes"]]
        if palette["listed"]:
            out += ["", "Palette Content (first 16 entries):",
                    "  Index | R    G    B  | Hex RGB   | Brightness",
                    "--------+---------------+-----------+------------"]
            for index, entry in enumerate(palette["listed"]):
                rgb = (entry["red"], entry["green"], entry["blue"])
                assert entry["hex"] == "#%02X%02X%02X" % rgb, entry
                out.append("  %3u   | %3u  %3u  %3u | #%02X%02X%02X | %s"
                           % ((index,) + rgb + rgb + (f4(entry["brightness"]),)))
            if palette["entries"] > 16:
                out.append("  ...   (showing first 16 of %u entries)" % palette["entries"])
    out += ["", "--- PIXEL DATA ANALYSIS ---",
            "Pixel Data Offset:         %u bytes" % pixels["offset"],
            "Remaining File Size:       %u bytes" % pixels["remaining_file_size"]]
    if sample is not None:
        out += ["", "Sampling pixel data (%u pixels)..." % sample["pixels"],
                "", "--- PIXEL COLOR STATISTICS ---",
                "Average RGB:               (%s)" % sample["average_rgb"]]
        for label, channel in (("Red:  ", "red"), ("Green:", "green"), ("Blue: ", "blue")):
            low, high = sample[channel + "_range"]
            out.append("  %s                   %s (range: %u - %u)"
                       % (label, f2(sample["average_" + channel]), low, high))
        out += ["Average Brightness:       %s (0.0=dark, 1.0=bright)" % f4(sample["brightness"]),
                "Average Saturation:       %s (0.0=grayscale, 1.0=vivid)" % f4(sample["saturation"]),
                "Brightness Category:      %s" % sample["brightness_category"],
                "Color Category:           %s" % sample["color_category"]]
    out += ["", "--- FILE STRUCTURE SUMMARY ---",
            "File Header:               %u bytes" % summary["file_header_bytes"],
            "Info Header:               %u bytes" % summary["info_header_bytes"],
            "Color Palette:             %u bytes" % summary["palette_bytes"],
            "Pixel Data:                %u bytes (%s KB)"
            % (summary["pixel_data_bytes"], f2(summary["pixel_data_kb"])),
            "Total File Size:           %u bytes (%s KB)"
            % (summary["total_file_size"], f2(summary["total_file_size_kb"])),
            RULE, "", ""]
    return out


# The start of a text report line, formatted from the CSV cells named after it.
CSV_LINES = [
    ("Magic Number:              0x%04X (BM)", "magic"),
    ("File Size:                 %u bytes (", "file_size"),
    ("Reserved Field 1:          0x%04X", "reserved1"),
    ("Reserved Field 2:          0x%04X", "reserved2"),
    ("Pixel Data Offset:         %u bytes", "pixel_data_offset"),
    ("Info Header Size:          %u bytes", "info_header_size"),
    ("Image Width:               %d pixels", "width"),
    ("Image Height:              %d pixels", "height"),
    ("Number of Color Planes:    %u", "planes"),
    ("Bits Per Pixel:            %u", "bits_per_pixel"),
    ("Compression Method:        %u (%s)", "compression compression_name"),
    ("Image Size (raw):          %u bytes", "image_size"),
    ("Horizontal Resolution:     %d pixels/meter", "x_pixels_per_meter"),
    ("Vertical Resolution:       %d pixels/meter", "y_pixels_per_meter"),
    ("Colors Used:               %u", "colors_used"),
    ("Important Colors:          %u", "important_colors"),
    ("Total Pixels:              %u (%.2f Megapixels)", "total_pixels megapixels"),
    ("Aspect Ratio:              %.4f (", "aspect_ratio"),
    ("Image Top-Down:            %s", "top_down"),
    ("Bytes Per Pixel:           %u", "bytes_per_pixel"),
    ("Row Size (padded):         %u bytes", "row_size"),
    ("Calculated Image Size:     %u bytes", "calculated_image_size"),
    ("Palette Entries:           %u", "palette_entries"),
    ("Remaining File Size:       %u bytes", "pixel_data_bytes"),
    ("Sampling pixel data (%u pixels)...", "sample_pixels"),
    ("Average RGB:               (%s)", "average_rgb"),
    ("  Red:                     %.2f (range: %u - %u)", "average_red red_min red_max"),
    ("  Green:                   %.2f (range: %u - %u)", "average_green green_min green_max"),
    ("  Blue:                    %.2f (range: %u - %u)", "average_blue blue_min blue_max"),
    ("Average Brightness:       %.4f", "brightness"),
    ("Average Saturation:       %.4f", "saturation"),
    ("Brightness Category:      %s", "brightness_category"),
    ("Color Category:           %s", "color_category"),
    ("Color Palette:             %u bytes", "palette_bytes"),
]


def shown_name(path):
    """A name's one-line form in check lines: control bytes and the backslash escaped."""
    named = {0x0A: b"\\n", 0x09: b"\\t", 0x0D: b"\\r", 0x5C: b"\\\\"}
    return b"".join(named.get(byte, b"\\x%02x" % byte) if byte < 0x20 or byte in (0x5C, 0x7F)
                    else bytes((byte,)) for byte in path)


def csv_value(conversion, cell):
    if conversion == "s":
        return {"true": "Yes", "false": "No"}.get(cell, cell)
    return float(cell) if conversion == "f" else int(cell)


class Formats(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.paths = write_table(os.path.join(WORK, "table"))

    def test_every_json_line_validates(self):
        paths = self.paths + corpus_paths()
        # Node reads a pipe's end in one blocking call, which no wasm32 program can tell apart.
        piped = None
        if not WINDOWS and not NODE:
            # A pipe has no length: the size anomalies are skipped and file_length is null. A
            # FIFO among the paths would be refused; "-" reads one.
            piped = dict(table())["rgb24.bmp"]
            paths.append("-")
        status, lines = json_lines(paths, stdin=piped)  # the table holds failures: status 1
        if piped is not None:
            self.assertIsNone(lines[-1]["file_length"])
        self.assertEqual(status, 1)
        self.assertEqual([line["path"] for line in lines], paths)
        order = SCHEMA["$defs"]["anomaly"]["enum"]
        severities = dict(anomaly_table())
        rank = ["ok", "warning", "error"]
        for line in lines:
            codes = line["anomalies"]
            self.assertEqual(codes, sorted(codes, key=order.index), line["path"])
            if line["status"] == "ok":
                worst = max((rank.index(severities[code]) for code in codes), default=0)
                self.assertEqual(line["severity"], rank[worst], line["path"])
        if jsonschema is None:
            self.skipTest("python3-jsonschema is not installed: %d lines parsed, none validated"
                          % len(lines))
        validator = jsonschema.Draft202012Validator(SCHEMA)
        for line in lines:
            errors = ["%s: %s" % ("/".join(map(str, e.absolute_path)), e.message)
                      for e in validator.iter_errors(line)]
            self.assertEqual(errors, [], line["path"])

    def test_the_anomaly_table_is_the_schemas(self):
        table = anomaly_table()
        self.assertEqual([code for code, _ in table], SCHEMA["$defs"]["anomaly"]["enum"])
        self.assertEqual({severity for _, severity in table}, {"warning", "error"})

    def test_schema_rejects_what_is_not_written(self):
        if jsonschema is None:
            self.skipTest("python3-jsonschema is not installed")
        jsonschema.Draft202012Validator.check_schema(SCHEMA)
        validator = jsonschema.Draft202012Validator(SCHEMA)
        _, (ok, failed) = json_lines([self.paths[0], os.path.join(WORK, "table", "missing.bmp")])
        self.assertTrue(validator.is_valid(ok) and validator.is_valid(failed))
        changes = [
            ("a key of its own", ok, lambda line: line.update(extra=1)),
            ("a nested key of its own", ok, lambda line: line["info_header"].update(depth=24)),
            ("no sample", ok, lambda line: line.pop("sample")),
            ("an ok line with an error", ok, lambda line: line.update(status="error")),
            ("a width past 32 bits", ok, lambda line: line["info_header"].update(width=2**31)),
            ("an unknown anomaly", ok, lambda line: line["anomalies"].append("odd")),
            ("a failure with anomalies", failed,
             lambda line: line["anomalies"].append("size_wraps")),
            ("a failure to open with a file header", failed,
             lambda line: line.update(file_header=ok["file_header"])),
            ("a full report with members", ok, lambda line: line.update(members=[])),
            ("a failure judged without a header or members", failed,
             lambda line: line.update(severity="ok")),
            ("members of a file that opened not", failed, lambda line: line.update(members=[])),
        ]
        for name, line, change in changes:
            with self.subTest(name):
                changed = json.loads(json.dumps(line))
                change(changed)
                self.assertFalse(validator.is_valid(changed))

    def test_json_and_csv_values_make_the_text_report(self):
        paths = self.paths + corpus_paths()
        _, lines = json_lines(paths)
        _, out = run(["--format", "csv", "-j", "2"] + paths)
        rows = list(csv.DictReader(io.StringIO(out.decode("utf-8", "surrogateescape"),
                                               newline="")))
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            reports = list(pool.map(lambda path: text_of(run([path])[1]), paths))
        self.assertEqual(len(lines), len(paths))
        self.assertEqual(len(rows), len(paths))
        for path, line, row, report in zip(paths, lines, rows, reports):
            with self.subTest(path=path, rendering="json"):
                expected = expected_report(line)
                if all(isinstance(piece, str) for piece in expected):
                    self.assertEqual(report, "\n".join(expected))
                else:
                    whole = "\n".join(p.pattern if isinstance(p, re.Pattern) else re.escape(p)
                                      for p in expected)
                    self.assertRegex(report, "^" + whole + r"\Z")
            with self.subTest(path=path, rendering="csv"):
                self.assertEqual(row["path"], path)
                shown = report.split("\n")
                if row["status"] == "error":
                    self.assertEqual(shown[0], row["error"])
                    continue
                for start, columns in CSV_LINES:
                    cells = [row[column] for column in columns.split()]
                    label = start[:start.index("%")]
                    present = [l for l in shown if l.startswith(label)]
                    if row[columns.split()[0]] == "" and columns == "aspect_ratio":
                        # Not finite: the C library's digits, which CSV leaves out.
                        self.assertNotRegex(present[0], r"^Aspect Ratio: +[-\d.]+ \(")
                        continue
                    if all(cell == "" for cell in cells):
                        self.assertEqual(present, [], "%s is empty, but the report has it" % columns)
                        continue
                    conversions = re.findall(r"%[-#0-9.]*([udXfs])", start)
                    values = tuple(csv_value(c, cell) for c, cell in zip(conversions, cells))
                    wanted = start % values
                    self.assertTrue(any(l.startswith(wanted) for l in present),
                                    "%r is not in %r" % (wanted, present))

    def test_non_utf8_names_come_back_from_json(self):
        if WINDOWS:
            self.skipTest("a Windows build names files in UTF-16: no byte names to test")
        if NODE:
            self.skipTest("node hands a wasm32 program its file names as UTF-8 strings")
        folder = os.fsencode(os.path.join(WORK, "names"))
        os.makedirs(folder, exist_ok=True)
        names = [b"caf\xe9.bmp",                   # Latin-1
                 b"caf\xc3\xa9 \xe9.bmp",           # UTF-8 and a stray byte
                 b"\xed\xa0\x80.bmp",               # a surrogate's encoding, not UTF-8
                 b"\xc0\xaf overlong.bmp",
                 b"\xf0\x9f\x8e\xa8 art.bmp",       # beyond the BMP
                 b"tab\tand \x7f.bmp"]
        data = dict(table())["rgb24.bmp"]
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            with self.subTest(name=name):
                out = subprocess.run(BMPREPORT + [b"--format", b"json", path],
                                     stdout=subprocess.PIPE, check=True).stdout
                line = json.loads(out.decode("utf-8"))  # strict: the line is UTF-8
                self.assertEqual(os.fsencode(line["path"]), path)
                check = subprocess.run(BMPREPORT + [b"--check", path], stdout=subprocess.PIPE)
                self.assertEqual(check.stdout, shown_name(path) + b": ok\n")

    def test_check_lines_and_exit_status(self):
        folder = os.path.join(WORK, "check")
        os.makedirs(folder, exist_ok=True)
        palette = gray_palette(256)
        # The codes follow from the headers: each bitmap breaks exactly these conditions. The
        # worst of them names the line; an error (or a failure) makes the status 1.
        cases = [
            ("fine.bmp", dict(table())["rgb24.bmp"], []),
            ("reserved-planes.bmp", bitmap(2, 2, 24, pixels=bytes(16), reserved=(0, 7), planes=2),
             ["reserved_fields_set", "planes_not_one"]),
            ("size-field.bmp", bitmap(2, 2, 24, pixels=bytes(16), file_size=1000),
             ["file_size_mismatch"]),
            ("rle-top-down.bmp", bitmap(4, -2, 8, palette, b"\x04\x00\x00\x00\x04\x00\x00\x01",
                                        compression=1),
             ["rle_top_down"]),
            ("colors-used.bmp", bitmap(1, 1, 4, pattern(80), bytes(4), colors_used=20),
             ["colors_used_exceeds_depth"]),
            ("truncated.bmp", bitmap(4, 4, 32, pixels=bytes(60)), ["pixel_data_truncated"]),
            ("zero-height.bmp", bitmap(3, 0, 24), ["zero_dimension"]),
            ("dense.bmp", bitmap(2, 2, 24, pixels=bytes(16), x_ppm=1000001),
             ["resolution_implausible"]),
            ("missing.bmp", None, "failed: No such file or directory"),
            ("not-a-bitmap.bmp", b"MB" + bytes(60),
             "failed: File is not a valid BMP file (magic number: 0x424D)"),
        ]
        warnings = {"reserved_fields_set", "file_size_mismatch", "zero_dimension",
                    "image_size_mismatch", "important_colors_exceed_used",
                    "resolution_implausible", "bitfields_not_contiguous", "rle_pixels_unset"}
        paths = []
        for name, data, expected in cases:
            path = os.path.join(folder, name)
            paths.append(path)
            if data is not None:
                with open(path, "wb") as f:
                    f.write(data)
            if isinstance(expected, list):
                severity = ("ok" if not expected else
                            "warning" if set(expected) <= warnings else "error")
                wanted = "%s: %s\n" % (path, "ok" if not expected else
                                       severity + ": " + ", ".join(expected))
                failing = {"error": severity == "error",
                           "warning": severity in ("warning", "error")}
            else:
                severity = None
                wanted = "%s: %s\n" % (path, expected.replace("%s", path))
                failing = {"error": True, "warning": True}
            with self.subTest(name):
                status, out = run(["--check", path])
                self.assertEqual(out.decode("utf-8"), wanted)
                self.assertEqual(status, 1 if failing["error"] else 0)
                for level in ("error", "warning"):
                    status, again = run(["--check", "--fail-on", level, path])
                    self.assertEqual((status, again), (1 if failing[level] else 0, out), level)
                _, (line,) = json_lines([path])
                _, out = run(["--format", "csv", path])
                (row,) = csv.DictReader(io.StringIO(out.decode("utf-8"), newline=""))
                self.assertEqual(line["severity"], severity)
                self.assertEqual(row["severity"], severity or "")
                if isinstance(expected, list):
                    self.assertEqual(line["anomalies"], expected)
                    self.assertEqual(row["anomalies"], ";".join(expected))
                else:
                    # A bitmap that opened fails with the text of its error line; one that did not
                    # with the system's reason, above.
                    if line["error"]["kind"] != "cannot_open":
                        self.assertEqual(wanted, "%s: failed: %s\n"
                                         % (path, line["error"]["message"][len("Error: "):]))
                    self.assertEqual(row["error"], line["error"]["message"])
        fine = [paths[0], os.path.join(WORK, "table", "rgb24.bmp")]
        status, out = run(["--check"] + fine)
        self.assertEqual((status, out.decode("utf-8")), (0, "".join(p + ": ok\n" for p in fine)))
        status, out = run(["--check", "-j", "3"] + paths)
        self.assertEqual(status, 1)
        self.assertEqual([l.split(": ")[0] for l in out.decode("utf-8").splitlines()], paths)
        # Warnings alone pass unless they are asked to fail.
        mild = [paths[2], paths[7]]
        self.assertEqual(run(["--check"] + mild)[0], 0)
        self.assertEqual(run(["--check", "--fail-on", "warning"] + mild)[0], 1)
        self.assertEqual(run(["--check", "--fail-on=error"] + mild)[0], 0)

    def test_fail_on_takes_a_level_and_goes_with_check(self):
        path = os.path.join(WORK, "table", "rgb24.bmp")
        for args in (["--check", "--fail-on", "notice"], ["--fail-on", "warning"],
                     ["--format", "json", "--fail-on", "error"], ["--check", "--fail-on"]):
            with self.subTest(args=args):
                result = processes.run(BMPREPORT + args + [path], capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout), (2, b""))

    def test_csv_reads_back(self):
        status, out = run(["--format", "csv", "-j", "2"] + self.paths)
        self.assertEqual(status, 1)
        text = out.decode("utf-8", "surrogateescape")
        self.assertTrue(text.endswith("\r\n"))
        header, *rows = list(csv.reader(io.StringIO(text, newline="")))
        # Every row ends in CR LF; a line break inside a quoted field is the name's own.
        self.assertEqual(text.count("\r\n"), len(rows) + 1)
        self.assertNotIn("\r", text.replace("\r\n", ""))
        self.assertEqual(header[:18], CSV_FIRST_COLUMNS)
        self.assertEqual(len(set(header)), len(header))
        self.assertEqual([row[0] for row in rows], self.paths)
        named = {row[0]: dict(zip(header, row)) for row in rows}
        for row in rows:
            self.assertEqual(len(row), len(header), row[0])
        table_dir = os.path.join(WORK, "table")
        missing = named[os.path.join(table_dir, "missing.bmp")]
        self.assertEqual(missing["status"], "error")
        self.assertEqual([c for c in header[3:] if missing[c] != ""], [])
        not_bitmap = named[os.path.join(table_dir, "magic-zero.bmp")]
        self.assertEqual([c for c in header[3:] if not_bitmap[c] != ""],
                         ["file_size", "magic", "reserved1", "reserved2", "pixel_data_offset"])
        # BA starts an OS/2 bitmap array: this one holds no bitmap.
        array = named[os.path.join(table_dir, "magic-BA.bmp")]
        self.assertEqual([c for c in header[3:] if array[c] != ""],
                         ["file_size", "magic", "reserved1", "reserved2", "pixel_data_offset",
                          "members"])
        self.assertEqual((array["members"], array["severity"]), ("0", ""))
        paletted = named[os.path.join(table_dir, "pal8.bmp")]
        self.assertEqual([c for c in CSV_FIRST_COLUMNS[9:17] if paletted[c] != ""], [])
        self.assertEqual(paletted["palette_entries"], "256")
        direct = named[os.path.join(table_dir, "rgb24.bmp")]
        self.assertEqual((direct["palette_entries"], direct["status"], direct["error"],
                          direct["anomalies"]), ("", "ok", "", ""))
        self.assertEqual(named[os.path.join(table_dir, "height0.bmp")]["aspect_ratio"], "")

    def test_parallel_shards_give_the_same_lines(self):
        program = shutil.which("parallel")
        version = ""
        if program:
            version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL).stdout
        if b"GNU parallel" not in (version or b""):
            self.skipTest("GNU parallel is not installed (Debian's package 'parallel')")
        paths = self.paths + corpus_paths()
        listing = b"".join(os.fsencode(path) + b"\0" for path in paths)
        status, whole = run(["-0", "--files-from", "-", "--format", "json", "-j", "1"],
                            stdin=listing)
        command = " ".join(shlex.quote(arg) for arg in
                           BMPREPORT + ["-0", "--files-from", "-", "--format", "json", "-j", "1"])
        sharded = processes.run([program, "--pipe", "--recend", "\\0", "-j", "4", "-N", "3",
                                 command], input=listing, capture_output=True, timeout=120,
                                env=dict(os.environ, TMPDIR=WORK))
        self.assertEqual(status, 1)
        self.assertGreaterEqual(len(paths), 4 * 3)
        self.assertEqual(sorted(sharded.stdout.split(b"\n")), sorted(whole.split(b"\n")))


def main():
    global BMPREPORT, SCHEMA, SCHEMA_PATH, WORK, CORPUS, WINDOWS, NODE
    parser = argparse.ArgumentParser()
    parser.add_argument("--bmpreport", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--corpus", default="")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    BMPREPORT = options.runner + [options.bmpreport]
    WINDOWS = options.bmpreport.lower().endswith(".exe")
    SCHEMA_PATH = options.schema
    NODE = options.bmpreport.endswith(".js")
    with open(options.schema, encoding="utf-8") as f:
        SCHEMA = json.load(f)
    WORK = os.path.abspath(options.work)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    CORPUS = options.corpus
    if jsonschema is None:
        print("python3-jsonschema is not installed: the lines are parsed but not validated")
    if not corpus_paths():
        print("%s is absent: the corpus is left out" % (CORPUS or "the corpus"))
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if program.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
