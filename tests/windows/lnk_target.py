#!/usr/bin/env python3
"""What a shell link (.lnk) file points at, read from the file itself.

    lnk_target.py FILE.lnk

Prints "target=PATH" (the link information's local path, or else the last
file-system names of the item list joined under its drive) and, when the
file holds them, "workdir=..." and "icon=...". Exit status 1 when the file
is not a shell link.
"""
import struct
import sys

LINK_CLSID = bytes.fromhex('0114020000000000c000000000000046')


def fail(msg):
    print('FAIL:', msg)
    sys.exit(1)


def cstring(b, off, wide):
    if wide:
        end = off
        while b[end:end + 2] != b'\0\0':
            end += 2
        return b[off:end].decode('utf-16-le')
    end = b.index(b'\0', off)
    return b[off:end].decode('latin-1')


def idlist_path(b):
    """The path an item list names: the drive item, then each file item's long name."""
    parts = []
    p = 0
    while p + 2 <= len(b):
        size = struct.unpack_from('<H', b, p)[0]
        if size == 0:
            break
        item = b[p:p + size]
        kind = item[2] & 0x70 if len(item) > 2 else 0
        if kind == 0x20 and len(item) > 4:  # a drive: "C:\"
            parts.append(item[3:item.index(b'\0', 3)].decode('latin-1').rstrip('\\'))
        elif kind == 0x30 and len(item) > 14:  # a file or folder
            short_end = item.index(b'\0', 14)
            name = item[14:short_end].decode('latin-1')
            # The long name sits in the extension block that ends the item.
            ext = (short_end + 2) & ~1
            if ext + 20 <= len(item) and item[ext + 4:ext + 8] == b'\x04\x00\xef\xbe':
                version = struct.unpack_from('<H', item, ext + 2)[0]
                name_off = ext + (46 if version >= 9 else 42 if version >= 8 else 30 if version >= 7 else 26 if version >= 3 else 18)
                if name_off < len(item):
                    name = cstring(item, name_off, True)
            parts.append(name)
        p += size
    return '\\'.join(parts)


def main():
    b = open(sys.argv[1], 'rb').read()
    if len(b) < 0x4C or struct.unpack_from('<I', b, 0)[0] != 0x4C or b[4:20] != LINK_CLSID:
        fail('not a shell link')
    flags = struct.unpack_from('<I', b, 0x14)[0]
    p = 0x4C
    target = ''
    if flags & 0x1:  # HasLinkTargetIDList
        size = struct.unpack_from('<H', b, p)[0]
        target = idlist_path(b[p + 2:p + 2 + size])
        p += 2 + size
    if flags & 0x2:  # HasLinkInfo
        size, header, info_flags, _, base_off = struct.unpack_from('<IIIII', b, p)
        if info_flags & 1:
            local = cstring(b, p + base_off, False)
            if header >= 0x24:
                local = cstring(b, p + struct.unpack_from('<I', b, p + 0x1C)[0], True)
            if local:
                target = local
        p += size
    wide = bool(flags & 0x80)
    fields = {}
    for bit, name in ((0x4, 'name'), (0x8, 'relative'), (0x10, 'workdir'), (0x20, 'arguments'), (0x40, 'icon')):
        if flags & bit:
            count = struct.unpack_from('<H', b, p)[0]
            n = count * (2 if wide else 1)
            raw = b[p + 2:p + 2 + n]
            fields[name] = raw.decode('utf-16-le' if wide else 'latin-1')
            p += 2 + n
    if not target:
        fail('no target in the link')
    print('target=' + target)
    for k in ('workdir', 'icon'):
        if k in fields:
            print(f'{k}={fields[k]}')


main()
