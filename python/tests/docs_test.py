"""docs/api.md's Python program, run as a reader would copy it, on the sample."""
import json
import os
import re
import subprocess
import sys

from conftest import SOURCE_DIR, tool_lines


def _blocks():
    with open(os.path.join(SOURCE_DIR, "docs", "api.md"), encoding="utf-8") as f:
        return re.findall(r"^```python\n(.*?)^```", f.read(), flags=re.M | re.S)


def test_every_python_block_is_python():
    blocks = _blocks()
    assert blocks
    for block in blocks:
        compile(block, "docs/api.md", "exec")


def test_the_program_prints_the_tools_record(bmpreport, tmp_path):
    program = [block for block in _blocks() if "sys.argv" in block]
    assert len(program) == 1
    (tmp_path / "example.py").write_text(program[0])
    sample = os.path.join(SOURCE_DIR, "samples", "gradient.bmp")
    done = subprocess.run([sys.executable, str(tmp_path / "example.py"), sample],
                          capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    record = json.loads(tool_lines(bmpreport, [sample])[0])
    width, height = record["header"]["width"], record["header"]["height"]
    assert done.stdout == "%s %s %s\n%d %d %d\n" % (
        record["path"], record["severity"], record["anomalies"], width, height, width * height * 4)
