#!/usr/bin/env python3
"""Prints each argument as a C++ byte-string literal in code page 936, for the program's texts.

Usage: tools/gbk.py 运行时出错! 错误
"""
import sys


def literal(text: str) -> str:
    escaped = []
    for byte in text.encode("gbk"):
        if byte < 0x80 and chr(byte).isalnum():
            escaped.append(chr(byte))
        elif byte < 0x80 and chr(byte) in " !,.:;()[]{}<>/_-+=*%|#&'?~":
            escaped.append(chr(byte))
        else:
            escaped.append("\\x%02X" % byte)
    # A hex escape swallows following hex digits: split the literal where that would happen.
    out, previous_was_escape = "", False
    for piece in escaped:
        if previous_was_escape and not piece.startswith("\\") and piece in "0123456789abcdefABCDEF":
            out += '" "'
        out += piece
        previous_was_escape = piece.startswith("\\x")
    return '"' + out + '"'


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        print(f"{literal(argument)}  // {argument}")
