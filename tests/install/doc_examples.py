#!/usr/bin/env python3
"""Writes the programs that a document shows into a folder: doc_examples.py DOC FOLDER

Each fenced block of C or C++ that holds a main function becomes FOLDER/example-N.c or .cpp, N
counting from 1 in the order of the document, so that a test builds and runs what a reader copies.
"""
import os
import re
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    text = open(sys.argv[1], encoding="utf-8").read()
    os.makedirs(sys.argv[2], exist_ok=True)
    count = 0
    for language, code in re.findall(r"^```(c|cpp)\n(.*?)^```", text, flags=re.M | re.S):
        if "int main(" not in code:
            continue
        count += 1
        suffix = ".c" if language == "c" else ".cpp"
        with open(os.path.join(sys.argv[2], "example-%d%s" % (count, suffix)), "w") as f:
            f.write(code)
        print("example-%d%s" % (count, suffix))
    if count == 0:
        sys.exit("no program in " + sys.argv[1])


if __name__ == "__main__":
    main()
