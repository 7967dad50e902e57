"""Reads a Windows program's resources from its PE file: the version resource's fixed and
string values and the application manifest, as the system's loader finds them."""
import struct

RT_VERSION, RT_MANIFEST = 16, 24
MACHINES = {0x8664: "x64", 0x14C: "x86"}


class PeFile:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for index in range(sections):
            base = optional + optional_size + 40 * index
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, base + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x is in no section" % rva)

    def resources(self, kind):
        """{(id, language): bytes} of every resource of a numbered type."""
        if not self.resource_rva:
            return {}
        root = self.offset(self.resource_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, root + directory + 12)
            for index in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, root + directory + 16 + 8 * index)
                yield name, target

        found = {}
        for type_id, type_target in entries(0):
            if type_id != kind or not type_target & 0x80000000:
                continue
            for resource_id, id_target in entries(type_target & 0x7FFFFFFF):
                for language, leaf in entries(id_target & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, root + leaf)
                    start = self.offset(rva)
                    found[(resource_id, language)] = self.data[start:start + size]
        return found


def _block(data, offset):
    """One node of a version resource: (key, value bytes, value type, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child = _block(data, position)
        children.append(child)
        position = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def version_info(resource):
    """{"fixed": (a, b, c, d) file version, "tables": {table key: {name: text}}}."""
    key, value, _, children, _ = _block(resource, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource: %r" % key)
    signature, _, most, least = struct.unpack_from("<IIII", value, 0)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed file information")
    tables = {}
    for child_key, _, _, tables_of_child, _ in children:
        if child_key != "StringFileInfo":
            continue
        for table_key, _, _, strings, _ in tables_of_child:
            tables[table_key] = {name: text.decode("utf-16-le").rstrip("\0")
                                 for name, text, _, _, _ in strings}
    return {"fixed": (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF), "tables": tables}
