#!/usr/bin/env python3
"""Prints the version resource of a Windows program or module, one item a line:

    file 21.2.0.0
    product 21.2.0.0
    CompanyName Quorvik Inc.
    ...

from its VS_FIXEDFILEINFO (found by its signature) and the string values that
follow it. Exit status 1 when the file has no version resource."""
import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)
KEYS = ["CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "OriginalFilename", "ProductName", "ProductVersion"]


def version(most, least):
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def string_value(data, key, start):
    """The UTF-16 value after KEY in a String block at or after START."""
    name = (key + "\0").encode("utf-16-le")
    at = data.find(name, start)
    if at < 0:
        return None
    at += len(name)
    at += (4 - at % 4) % 4  # the value starts on a 32-bit boundary
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main():
    data = open(sys.argv[1], "rb").read()
    at = data.find(SIGNATURE)
    if at < 0:
        print("no version resource in " + sys.argv[1], file=sys.stderr)
        return 1
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
    print("file " + version(file_ms, file_ls))
    print("product " + version(product_ms, product_ls))
    for key in KEYS:
        value = string_value(data, key, at)
        if value is not None:
            print(key + " " + value)
    return 0


if __name__ == "__main__":
    sys.exit(main())
