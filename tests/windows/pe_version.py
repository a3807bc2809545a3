#!/usr/bin/env python3
"""The version resource of Windows programs, read from the files themselves.

    pe_version.py VERSION FILE.exe...
    pe_version.py VERSION --package DIR    (Kelvaro.exe and setup.exe of DIR;
                                            exit status 77 when DIR has none)

Each program's PE resource table must hold RT_VERSION with VS_FIXEDFILEINFO
(file and product version VERSION as four numbers) and an English string
table naming the product, the version, a description and the copyright.
Prints what it read; exit status 1 on the first difference.
"""
import os
import struct
import sys


def fail(msg):
    print('FAIL:', msg)
    sys.exit(1)


def resource_section(data):
    if data[:2] != b'MZ':
        fail('no MZ header')
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        fail('no PE signature')
    sections, opt_size = struct.unpack_from('<H', data, pe + 6)[0], struct.unpack_from('<H', data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from('<H', data, opt)[0]
    dirs = opt + (112 if magic == 0x20B else 96)
    rva, size = struct.unpack_from('<II', data, dirs + 2 * 8)
    if not rva or not size:
        fail('no resource directory')
    table = opt + opt_size
    for i in range(sections):
        s = table + 40 * i
        vsize, vaddr, raw_size, raw = struct.unpack_from('<IIII', data, s + 8)
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            return raw + (rva - vaddr), raw - vaddr
    fail('the resource directory lies in no section')


def entries(data, base, off):
    named, ids = struct.unpack_from('<HH', data, base + off + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from('<II', data, base + off + 16 + 8 * i)
        yield name, target


def find(data, base, off, want):
    for name, target in entries(data, base, off):
        if want is None or name == want:
            return target
    return None


def version_block(data):
    base, delta = resource_section(data)
    t = find(data, base, 0, 16)  # RT_VERSION
    if t is None or not t & 0x80000000:
        fail('no RT_VERSION resource')
    n = find(data, base, t & 0x7FFFFFFF, 1)
    if n is None or not n & 0x80000000:
        fail('no version resource 1')
    lang = find(data, base, n & 0x7FFFFFFF, None)
    if lang is None or lang & 0x80000000:
        fail('no language entry')
    rva, size = struct.unpack_from('<II', data, base + lang)
    start = rva + delta
    return data[start:start + size]


def node(b, off):
    """One version node: (key, value, children, end)."""
    length, vlen, kind = struct.unpack_from('<HHH', b, off)
    end = off + length
    p = off + 6
    key_end = p
    while b[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = b[p:key_end].decode('utf-16-le')
    p = (key_end + 2 + 3) & ~3
    if kind == 1:
        value = b[p:p + 2 * vlen].decode('utf-16-le').rstrip('\0')
        p += 2 * vlen
    else:
        value = b[p:p + vlen]
        p += vlen
    p = (p + 3) & ~3
    children = []
    while p < end:
        child = node(b, p)
        children.append(child)
        p = (child[3] + 3) & ~3
    return key, value, children, end


def main():
    version, files = sys.argv[1], sys.argv[2:]
    if files and files[0] == '--package':
        folder = files[1]
        files = [folder + '/Kelvaro.exe', folder + '/setup.exe']
        if not all(os.path.isfile(f) for f in files):
            print(f'no Windows package in {folder} (tools/win/build.sh makes it): skipped')
            sys.exit(77)
    numbers = [int(x) for x in version.split('.')] + [0] * 4
    for path in files:
        data = open(path, 'rb').read()
        key, fixed, children, _ = node(version_block(data), 0)
        if key != 'VS_VERSION_INFO':
            fail(f'{path}: key {key!r}')
        sig, _, fms, fls, pms, pls = struct.unpack_from('<IIIIII', fixed, 0)
        if sig != 0xFEEF04BD:
            fail(f'{path}: no VS_FIXEDFILEINFO')
        four = lambda ms, ls: [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if four(fms, fls) != numbers[:4] or four(pms, pls) != numbers[:4]:
            fail(f'{path}: fixed versions {four(fms, fls)} {four(pms, pls)}, want {numbers[:4]}')
        strings = {}
        for ck, _, tables, _ in children:
            if ck == 'StringFileInfo':
                for tk, _, items, _ in tables:
                    for sk, sv, _, _ in items:
                        strings[sk] = sv
        name = path.replace('\\', '/').rsplit('/', 1)[-1]
        print(f'{name}:', ', '.join(f'{k}={v!r}' for k, v in sorted(strings.items())))
        want = {'ProductName': 'Kelvaro CD32', 'FileVersion': version, 'ProductVersion': version,
                'OriginalFilename': name}
        for k, v in want.items():
            if strings.get(k) != v:
                fail(f'{path}: {k} is {strings.get(k)!r}, want {v!r}')
        if 'Kelvaro CD32' not in strings.get('FileDescription', ''):
            fail(f'{path}: FileDescription {strings.get("FileDescription")!r}')
        if not strings.get('LegalCopyright', '').startswith('Copyright'):
            fail(f'{path}: LegalCopyright {strings.get("LegalCopyright")!r}')
    print('version resources read back:', len(files), 'programs')


main()
