"""QuorlinBMPStats for Python: the analysis of Windows bitmap (BMP) files, as bmpreport makes it.

    import quorlinbmpstats
    record = quorlinbmpstats.analyze("photo.bmp")        # bmpreport --format json, as a dict
    text = quorlinbmpstats.report("photo.bmp")           # the text report
    picture = quorlinbmpstats.decode("photo.bmp")        # width, height, rgba, to_numpy()
    for record in quorlinbmpstats.analyze_many(paths):   # in order, on the library's threads
        ...
    paths = quorlinbmpstats.walk("scans")                # the bitmaps that bmpreport -r finds

quorlinbmpstats.dask runs the analysis of many files on a Dask cluster.
"""
from ._analysis import DEFAULT_PIXEL_LIMIT, Record, analyze, decode, report
from ._errors import (BitmapError, NoPictureError, NotABitmapError, NotARegularFileError,
                      PictureTooLargeError)
from ._many import analyze_many
from ._native import version as _library_version
from ._picture import Picture
from ._walk import walk

__version__: str = _library_version()

__all__ = [
    "DEFAULT_PIXEL_LIMIT",
    "BitmapError",
    "NoPictureError",
    "NotABitmapError",
    "NotARegularFileError",
    "Picture",
    "PictureTooLargeError",
    "Record",
    "analyze",
    "analyze_many",
    "decode",
    "report",
    "walk",
]
