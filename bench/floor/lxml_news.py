#!/usr/bin/python3
# The headlines of a Heise-style news page through lxml's HTML parser and an
# XPath, written as tsdrun writes the records of heise_pda.tsd: fifteen
# tab-separated fields, UTF-8, the title in slot 0 and the link in slot 1.
#
#   lxml_news.py PAGE
import sys
from lxml import etree

BLANKS = " \t\n\v\f\r"


def field(text):
    text = text.replace("\n", "").replace("\r", "").strip(BLANKS)
    return text.replace("\\", "\\\\").replace("\t", "\\t")


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    root = etree.fromstring(data, etree.HTMLParser(encoding="windows-1252"))
    lines = []
    for a in root.xpath("//li/a[@href]"):
        lines.append("\t" + field("".join(a.itertext())) + "\t" + field(a.get("href")) + "\t" * 12 + "\n")
    sys.stdout.buffer.write("".join(lines).encode("utf-8"))


main()
