#!/usr/bin/python3
# Parses a Config.xml with lxml and does nothing else: what the terminal
# ticker's whole run over the same file is judged by.
#
#   lxml_config.py CONFIG
import sys
from lxml import etree

# The file is Windows-1252 and declares no encoding.
etree.parse(sys.argv[1], etree.XMLParser(encoding="windows-1252"))
