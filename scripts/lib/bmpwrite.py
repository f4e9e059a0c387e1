"""Bitmap files for the scripts: the 14-byte file header, the 40-byte info header, then the palette
and the pixel bytes as given. Every field is written as asked, however inconsistent; sizes wrap to
32 bits as they do in a real header."""
import struct


def row_size(width, bits):
    """Bytes in one pixel row, padded to a multiple of 4."""
    return (width * bits + 31) // 32 * 4


def info_header(width, height, bits, **fields):
    values = dict(size=40, planes=1, compression=0, image_size=0, x_ppm=2835, y_ppm=2835,
                  colors_used=0, important=0)
    values.update(fields)
    return struct.pack("<IiiHHIIiiII", values["size"], width, height, values["planes"], bits,
                       values["compression"], values["image_size"], values["x_ppm"],
                       values["y_ppm"], values["colors_used"], values["important"])


def bitmap(width, height, bits, palette=b"", pixels=b"", file_size=None, offset=None,
           magic=b"BM", reserved=(0, 0), **fields):
    """The whole file. The pixel data offset and the file size default to what the bytes give;
    fields are the info header's (size, planes, compression, image_size, x_ppm, y_ppm,
    colors_used, important). The palette follows the 40 bytes written of the info header."""
    info = info_header(width, height, bits, **fields)
    if offset is None:
        offset = 14 + len(info) + len(palette)
    body = info + palette + pixels
    if file_size is None:
        file_size = 14 + len(body)
    header = struct.pack("<2sIHHI", magic, file_size & 0xFFFFFFFF, reserved[0], reserved[1],
                         offset & 0xFFFFFFFF)
    return header + body
