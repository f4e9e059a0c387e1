"""The reader of the library's JSON lines gives what json.loads gives, for its lines and for any
other text, which it hands to json.loads."""
import json
import math

import pytest

from quorlinbmpstats import _native

LINES = [
    # the forms the library writes
    b'{"path":"a.bmp","status":"ok","error":null,"anomalies":[],"severity":"ok"}\n',
    b'{"n":0,"m":-0,"big":123456789012345678,"bigger":-1234567890123456789012,"w":4294967295}',
    b'{"f":0.427734375,"g":72.009,"h":2.0,"i":-0.0,"j":1e-7,"k":1.5E+300,"l":4e400,"m":-4e400}',
    # doubles that one operation converts, and those that need the full conversion
    b'[0.4360563725490195,0.6323286026443431,9007199254740993.5,9007199254740992.0,0.1,0.3,'
    b'1e22,1e23,2e-22,1e-23,123456789012345678.9,0.000001,100.5,-100.5e-3,5e-324,1.7976931348623157e308,'
    b'0.0,-0.0,0.000,1.0E5,1E+2,1e0,8.5e-1]',
    b'{"t":true,"f":false,"z":null,"a":[1,[2,[3,{}]],[]],"o":{"p":{"q":{}}}}',
    '{"caf\u00e9":"\u65e5\u672c.bmp","e":"\U0001f600"}'.encode(),     # UTF-8 as it is
    b'{"dup":1,"dup":2}',                                             # the last one wins
    b' { "spaced" : [ 1 , 2 ] } \r\n',
    b'"just a string"', b"17", b"[]",
    # what it hands over: escapes, as in a name that is not UTF-8 or holds a quote
    b'{"path":"caf\\udce9.bmp","m":"say \\"hi\\"","c":"\\u0001\\n\\t\\\\\\/"}',
    b'{"pair":"\\ud83d\\ude00","lone":"\\ud83d"}',
    b'{"x":NaN,"y":Infinity,"z":-Infinity}',
    b'[' * 40 + b']' * 40,                                            # deeper than it reads
    b'{"long":"' + b"x" * 5000 + b'","%s":1}' % (b"k" * 100),
    b'{"f":0.%s}' % (b"1" * 80),                                      # longer than it converts
    b'{"surrogate":"\xed\xb3\xa9"}',                                  # not UTF-8, json reads it
    b"\xef\xbb\xbf{}",                                               # a byte order mark
]

MALFORMED = [b"", b"{", b'{"a":}', b'{"a":1,}', b"[1 2]", b'{"a":01}', b"-", b"1.", b"1e",
             b'{"a":1} x', b'{"a":tru}', b'{1:2}', b'"open', b'{"a":"\xff"}']


def _same(ours, theirs):
    """Equal, and of the same types all the way down (1 is not 1.0, -0.0 is not 0.0)."""
    if isinstance(theirs, dict):
        return (type(ours) is dict and list(ours) == list(theirs)
                and all(_same(ours[key], theirs[key]) for key in theirs))
    if isinstance(theirs, list):
        return (type(ours) is list and len(ours) == len(theirs)
                and all(_same(a, b) for a, b in zip(ours, theirs)))
    if isinstance(theirs, float):
        return type(ours) is float and (math.copysign(1, ours) == math.copysign(1, theirs)
                                        and (ours == theirs or math.isnan(ours) and math.isnan(theirs)))
    return type(ours) is type(theirs) and ours == theirs


@pytest.mark.parametrize("line", LINES)
def test_lines_read_as_json_reads_them(line):
    assert _same(_native.load_record(line), json.loads(line))


@pytest.mark.parametrize("line", MALFORMED)
def test_what_is_no_json_raises_as_json_raises(line):
    with pytest.raises(ValueError) as theirs:
        json.loads(line)
    with pytest.raises(type(theirs.value)) as ours:
        _native.load_record(line)
    assert str(ours.value) == str(theirs.value)


def test_keys_kept_from_record_to_record_stay_apart():
    # More keys than the reader keeps, many of one length, read twice in turn.
    lines = [b'{"%s":%d,"k%04d":"%d"}' % (b"x" * (n % 45), n, n, n) for n in range(3000)]
    for _ in range(2):
        for line in lines:
            assert _same(_native.load_record(line), json.loads(line))


def test_the_library_records_are_read_whole(corpus):
    for path in corpus:
        line = _native.render_path(path, _native.RENDER_JSON, False)
        assert _same(_native.load_record(line), json.loads(line)), path
