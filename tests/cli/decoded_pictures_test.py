#!/usr/bin/env python3
"""The decoder's pictures of the bitmap corpus against Pillow's.

decoded_pictures_test.py DUMP CORPUS WORK [EMULATOR...]: for every corpus file that the decoder
decodes and Pillow reads, the picture qbs_decode_dump writes (RGBA, bottom row first) must be
Pillow's, converted to RGBA and flipped, byte for byte. Files where the two read the bitmap
differently by design are listed in DIFFERENT with why; a listed file that agrees is reported so
that the list stays true. Exits 77 (skipped) without Pillow or the corpus.
"""
import os
import subprocess
import sys

# Where Pillow and the decoder read a file differently, how the two are still compared, and why the
# decoder is right by its own rules. "near": every channel within 1, "near-rgb" the same without
# alpha; "none": not compared at all.
WIDENED = ("near", "Pillow widens 5- and 6-bit fields by repeating their high bits; the decoder "
           "rounds v * 255 / max half up")
JUMP = ("none", "Pillow 9 takes a jump's dx and dy from the two bytes after them")
RLE4_ODD = ("none", "Pillow 9 reads an RLE4 literal of an odd count one pixel short and pads by the "
            "file position, so every pixel after it moves")
DIFFERENT = {
    "g/rgb16.bmp": WIDENED,
    "g/rgb16bfdef.bmp": WIDENED,
    "g/rgb16-565.bmp": WIDENED,
    "g/rgb16-565pal.bmp": WIDENED,
    "q/rgb16faketrns.bmp": WIDENED,
    "q/rgba16-5551.bmp": ("near-rgb", "Pillow reads 16 bits without their alpha field; "
                          "and as for the other 16-bit files: " + WIDENED[1]),
    "q/pal8rletrns.bmp": JUMP,
    "q/pal8rlecut.bmp": JUMP,
    "q/pal4rlecut.bmp": RLE4_ODD,
    "b/badrlebis.bmp": JUMP,
    "b/badrleter.bmp": JUMP,
    "g/pal4rle.bmp": RLE4_ODD,
    "q/pal4rletrns.bmp": RLE4_ODD,
    "b/badrle4.bmp": RLE4_ODD,
    "b/badrle4bis.bmp": RLE4_ODD,
    "b/badrle4ter.bmp": RLE4_ODD,
    "b/badrle.bmp": ("none", "Pillow lets an RLE8 literal past the row's end run on into the next "
                     "row; the decoder drops those pixels"),
    "b/pal8badindex.bmp": ("none", "an index past the palette is (0, 0, 0, 255) by the decoder's rule; "
                           "Pillow takes an entry of its own default palette"),
}


def agrees(mode, ours, theirs):
    """Whether the decoder's RGBA bytes match Pillow's as the mode compares them."""
    if len(ours) != len(theirs):
        return False
    if mode == "near":
        return all(abs(a - b) <= 1 for a, b in zip(ours, theirs))
    if mode == "near-rgb":
        return all(i % 4 == 3 or abs(ours[i] - theirs[i]) <= 1 for i in range(len(ours)))
    return ours == theirs


def pillow_rgba(path):
    from PIL import Image
    with Image.open(path) as image:
        image.load()
        width, height = image.size
        rows = image.convert("RGBA").tobytes()
    stride = 4 * width
    flipped = b"".join(rows[y * stride:(y + 1) * stride] for y in range(height - 1, -1, -1))
    return width, height, flipped


def decoded_rgba(dump, emulator, path, out):
    """The dump's status, size and picture; None for a bitmap whose report fails (exit status 1)."""
    if subprocess.run(emulator + [dump, path, out], stderr=subprocess.DEVNULL).returncode == 1:
        return None
    with open(out, "rb") as f:
        first = f.readline().decode("ascii").split()
        picture = f.read()
    status, width, height, has_picture = first[0], int(first[1]), int(first[2]), first[3] == "1"
    return status, width, abs(height), picture if has_picture else None


def first_difference(a, b):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return i
    return min(len(a), len(b))


def main():
    dump, corpus, work = sys.argv[1:4]
    emulator = sys.argv[4:]
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("skipped: Pillow (python3-pil) is not installed")
        return 77
    if not os.path.isdir(corpus):
        print(f"skipped: the corpus {corpus} is absent")
        return 77
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "decoded.rgba")
    same, skipped, listed, failures = 0, 0, 0, []
    for folder, _, names in sorted(os.walk(corpus)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            key = os.path.relpath(path, corpus).replace(os.sep, "/")
            dumped = decoded_rgba(dump, emulator, path, out)
            if dumped is None or dumped[3] is None:
                skipped += 1
                continue
            status, width, height, picture = dumped
            try:
                theirs = pillow_rgba(path)
            except Exception:  # Pillow refuses the file: nothing to compare with
                skipped += 1
                continue
            mode = DIFFERENT.get(key, ("same", ""))[0]
            if mode == "none":
                listed += 1
                if theirs == (width, height, picture):
                    print(f"note: {key} is listed as different but agrees")
                continue
            if theirs[:2] == (width, height) and agrees(mode, picture, theirs[2]):
                same += 1
                continue
            if theirs[:2] != (width, height):
                failures.append(f"{key}: {width} x {height}, Pillow {theirs[0]} x {theirs[1]}")
                continue
            at = first_difference(picture, theirs[2])
            pixel = at // 4
            failures.append(
                f"{key} ({status}): pixel {pixel % width}, row {pixel // width} from the bottom: "
                f"{tuple(picture[4 * pixel:4 * pixel + 4])}, Pillow {tuple(theirs[2][4 * pixel:4 * pixel + 4])}")
    print(f"{same} pictures as Pillow's, {listed} not compared as they differ, {skipped} not decoded or not read by Pillow")
    for failure in failures:
        print("different:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
