#!/usr/bin/env python3
"""The program's stored plug-in state (the "filterState" value of its settings file).

  hw_state.py encode [--size WxH] [--ctrl X,Y] [--preset UID] [id=value ...]
        print the stored text of a state holding these parameter values (plain values) and,
        when given, the editor size ("wnd.x", "wnd.y"), the control panel's centre as
        fractions of the main panel ("ctrl.x", "ctrl.y") and the preset uid ("preset_uid")
  hw_state.py xml <text>          print the XML of a stored text
  hw_state.py get <text> <name>   print one value: an attribute of <otherState> (wnd.x,
                                  preset_uid, ...) or else the value of parameter <name>;
                                  exit 1 when the state has neither

The text is a binary block in JUCE's MemoryBlock text form: the byte count in decimal, '.',
then 6-bit characters (least significant bits first). The block is "VC2!" (0x21324356
little-endian), the XML's length in 4 bytes little-endian, the UTF-8 XML and a NUL:
    <state><params><PARAM id=".." value=".."/>...</params>
           <otherState preset_uid=".." wnd.x=".." wnd.y=".." ctrl.x=".." ctrl.y=".."
                       preset_md5=".." preset_name=".." preset_file=".."/></state>
("preset_md5", the fingerprint of the current preset's file as loaded, and "preset_name" and
"preset_file", its name and path, only while a preset file is current.)
The program reads <otherState> as the element after <params>, so an encoded state always
has a <params> element (empty when no values are given: parameters keep their values).
"""
import argparse
import struct
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

CHARS = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = 0x21324356


def to_text(blob):
    # byte by byte, so blobs of hundreds of KB take moments, not hours
    chars, acc, bits = [], 0, 0
    for byte in blob:
        acc |= byte << bits
        bits += 8
        while bits >= 6:
            chars.append(CHARS[acc & 63])
            acc >>= 6
            bits -= 6
    if bits > 0:
        chars.append(CHARS[acc & 63])
    return "%d.%s" % (len(blob), "".join(chars))


def from_text(text):
    size, _, chars = text.strip().partition(".")
    bits = 0
    for i, c in enumerate(chars):
        bits |= CHARS.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def encode(params, other):
    inner = "".join("<PARAM id=%s value=%s/>" % (quoteattr(k), quoteattr(v)) for k, v in params)
    xml = '<?xml version="1.0" encoding="UTF-8"?>\n<state><params>%s</params>' % inner
    if other:
        xml += "<otherState %s/>" % " ".join("%s=%s" % (k, quoteattr(v)) for k, v in other)
    xml = (xml + "</state>").encode("utf-8")
    return to_text(struct.pack("<II", MAGIC, len(xml)) + xml + b"\0")


def decode(text):
    blob = from_text(text)
    magic, length = struct.unpack_from("<II", blob)
    if magic != MAGIC or length > len(blob) - 8:
        sys.exit("not a stored state: magic %#x, length %d of %d bytes" % (magic, length, len(blob)))
    return blob[8:8 + length].decode("utf-8")


def get(text, name):
    root = ET.fromstring(decode(text))
    other = root.find("otherState")
    if other is not None and name in other.attrib:
        return other.get(name)
    for param in root.iter("PARAM"):
        if param.get("id") == name:
            return param.get("value")
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    enc = sub.add_parser("encode")
    enc.add_argument("--size", help="editor size WxH")
    enc.add_argument("--ctrl", help="control panel centre X,Y (fractions)")
    enc.add_argument("--preset", help="preset uid")
    enc.add_argument("values", nargs="*", help="parameter id=value")
    sub.add_parser("xml").add_argument("text")
    g = sub.add_parser("get")
    g.add_argument("text")
    g.add_argument("name")
    args = parser.parse_args(argv)

    if args.command == "encode":
        other = []
        if args.preset is not None:
            other.append(("preset_uid", args.preset))
        if args.size:
            w, h = args.size.split("x")
            other += [("wnd.x", w), ("wnd.y", h)]
        if args.ctrl:
            x, y = args.ctrl.split(",")
            other += [("ctrl.x", x), ("ctrl.y", y)]
        print(encode([v.split("=", 1) for v in args.values], other))
    elif args.command == "xml":
        print(decode(args.text))
    else:
        value = get(args.text, args.name)
        if value is None:
            return 1
        print(value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
