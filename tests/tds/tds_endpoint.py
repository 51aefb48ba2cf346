#!/usr/bin/python3
"""A scripted TDS 7.4 endpoint that stands in for a database server in the tests.

It speaks the server's side of the protocol a SQL Server client driver uses
(FreeTDS here): pre-login with the encryption negotiation (and TLS when the
script gives it a certificate), login7, SQL batches, RPC requests
(sp_executesql, sp_prepare, sp_execute, sp_prepexec, sp_unprepare, any named
procedure), transaction manager requests, attention, result sets of every
column type, errors, done tokens with row counts, and a dropped link.

It runs no SQL. What it answers comes from a script (a JSON file) that the
test writes: rules that match the statements arriving and give the results to
send back. Everything that arrives is written to a log, one event a line:

    <connection> TAB <event> TAB key=value TAB key=value ...

with backslash, tab, CR and LF in values written as \\\\, \\t, \\r, \\n. Events:
connect, prelogin, tls, login7, batch, rpc, tm, attention, answer, drop, closed.

Usage: tds_endpoint.py --script FILE --log FILE --port-file FILE
The endpoint listens on a free port of 127.0.0.1 and writes it to the port
file once it accepts connections; it runs until it is killed.

Script:
  {"encryption": "not_supported" | "off" | "on" | "required",
   "certificate": FILE, "key": FILE,     (for any answer but not_supported)
   "tds_version": "7.4" | "7.3" | "7.2" | "7.1",   (the most it accepts)
   "collation": "Chinese_PRC_CI_AS",     (the server's)
   "login_error": {...error...},         (every login fails with it)
   "rules": [rule, ...]}
  rule: {"on": "sql" | "batch" | "rpc" | "begin" | "commit" | "rollback",
         "match": REGEX (searched, any letter case), "times": N,
         "delay": SECONDS, "drop": true, "results": [result, ...],
         "each": true}   (the results once for every match in the text, as a
                          server answers each statement of a batch)
  result: {"columns": [column, ...], "rows": [[value, ...], ...]}
        | {"rowcount": N} | {"error": error} | {"info": error} | {"return_status": N}
  column: {"name": "TC001", "type": "varchar", "size": 4, "collation": NAME,
           "precision": P, "scale": S, "nullable": true}
  error: {"number": N, "state": S, "class": C, "message": TEXT}
  value: null, a number, a string (text in the column's code page, decimal,
         date and time texts as SQL Server writes them), or {"hex": "..."} for
         raw bytes of a varchar or binary column.
The first rule (in order) whose kind and pattern fit and that has times left
answers. Without one, a statement gets an empty success, but for
CONNECTIONPROPERTY('encrypt_option'), which is answered as a server would:
TRUE when the session is in TLS, FALSE when TLS carried the login only.

A query of sys.dm_exec_describe_first_result_set(N'...') is answered as a
server describes the statement it names: the columns of the first result of
the rule that statement would meet (without using up its times), one row each:
column_ordinal, code_page (of a char or varchar column's collation, else
null), error_message (null). Only a rule whose pattern itself names
describe_first_result_set answers such a query instead (to script a failure).
"""

import argparse
import datetime
import decimal
import json
import os
import re
import select
import socket
import ssl
import struct
import sys
import threading
import time
import traceback
import uuid

# Packet types.
PT_BATCH, PT_RPC, PT_REPLY, PT_ATTENTION, PT_TM, PT_LOGIN7, PT_PRELOGIN = 1, 3, 4, 6, 14, 16, 18

# Pre-login encryption values.
ENCRYPTION_NAMES = {0: "off", 1: "on", 2: "not_supported", 3: "required"}
ENCRYPTION_VALUES = {name: value for value, name in ENCRYPTION_NAMES.items()}

# Done statuses.
DONE_FINAL, DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x00, 0x01, 0x02, 0x10, 0x20

TDS_VERSIONS = {"7.1": 0x71000001, "7.2": 0x72090002, "7.3": 0x730B0003, "7.4": 0x74000004}

# Collations: the five bytes on the wire and the code page of their varchar data.
COLLATIONS = {
    "Chinese_PRC_CI_AS": (0x00D00804, 0, "cp936"),
    "Chinese_PRC_BIN": (0x01000804, 0, "cp936"),
    "Chinese_Taiwan_Stroke_CI_AS": (0x00D00404, 0, "cp950"),
    "Latin1_General_CI_AS": (0x00D00409, 0, "cp1252"),
    "SQL_Latin1_General_CP1_CI_AS": (0x00D00409, 52, "cp1252"),
    "Japanese_CI_AS": (0x00D00411, 0, "cp932"),
}
RPC_PROCEDURES = {1: "sp_cursor", 2: "sp_cursoropen", 4: "sp_cursorfetch", 9: "sp_cursorclose",
                  10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec",
                  14: "sp_prepexecrpc", 15: "sp_unprepare"}

LOG_LOCK = threading.Lock()
LOG_FILE = None


def escape(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


def log(connection, event, **fields):
    line = "%d\t%s" % (connection, event)
    for key, value in fields.items():
        line += "\t%s=%s" % (key, escape(value))
    with LOG_LOCK:
        LOG_FILE.write(line + "\n")
        LOG_FILE.flush()


# ---------------------------------------------------------------- writing

def utf16(text):
    return text.encode("utf-16-le")


def b_varchar(text):
    data = utf16(text)
    return struct.pack("<B", len(data) // 2) + data


def us_varchar(text):
    data = utf16(text)
    return struct.pack("<H", len(data) // 2) + data


def code_page_number(collation):
    """The code page of a collation's char and varchar data, as a number."""
    return int(COLLATIONS[collation][2][2:])


DESCRIBE_REQUEST = re.compile(r"dm_exec_describe_first_result_set\s*\(\s*N'((?:[^']|'')*)'", re.S | re.I)


def collation_bytes(name):
    info, sort_id, _ = COLLATIONS[name]
    return struct.pack("<IB", info, sort_id)


def token_done(token, status, count=0, command=0xC1):
    return struct.pack("<BHHQ", token, status, command, count)


def token_envchange(kind, new, old):
    if isinstance(new, (bytes, bytearray)):
        body = struct.pack("<BB", kind, len(new)) + new + struct.pack("<B", len(old)) + old
    else:
        body = struct.pack("<B", kind) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", 0xE3, len(body)) + body


def token_message(token, error, server="tds-endpoint", procedure=""):
    body = struct.pack("<iBB", int(error.get("number", 50000)), int(error.get("state", 1)),
                       int(error.get("class", 16)))
    body += us_varchar(error.get("message", "")) + b_varchar(server) + b_varchar(procedure)
    body += struct.pack("<i", int(error.get("line", 1)))
    return struct.pack("<BH", token, len(body)) + body


def token_loginack(version):
    body = struct.pack("<B", 1) + struct.pack(">I", version) + b_varchar("TDS test endpoint")
    body += bytes([15, 0, 0x07, 0xD0])
    return struct.pack("<BH", 0xAD, len(body)) + body


# ---------------------------------------------------------------- column types

def parse_fraction(digits, scale):
    """The fraction digits as a whole number of 10^-scale units (cut, never rounded up)."""
    digits = (digits or "").ljust(7, "0")[:7]
    return int(digits) // (10 ** (7 - scale))


DATE_RE = re.compile(r"^\s*(\d{4})-(\d{2})-(\d{2})")
TIME_RE = re.compile(r"(\d{1,2}):(\d{2}):(\d{2})(?:\.(\d{1,7}))?")
OFFSET_RE = re.compile(r"([+-])(\d{2}):(\d{2})\s*$")


def parse_date(text):
    match = DATE_RE.match(text)
    return datetime.date(int(match.group(1)), int(match.group(2)), int(match.group(3)))


def parse_time(text, scale):
    """Seconds since midnight and the fraction in 10^-scale units."""
    match = TIME_RE.search(text)
    if not match:
        return 0, 0
    seconds = int(match.group(1)) * 3600 + int(match.group(2)) * 60 + int(match.group(3))
    return seconds, parse_fraction(match.group(4), scale)


def time_length(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


def time_bytes(seconds, fraction, scale):
    value = seconds * 10 ** scale + fraction
    return value.to_bytes(time_length(scale), "little")


def date_bytes(day):
    return (day.toordinal() - 1).to_bytes(3, "little")


def decimal_length(precision):
    return 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17


class Column:
    """One column of a result set: its TYPE_INFO and the bytes of its values."""

    FIXED = {"tinyint": (0x30, "<B"), "bit": (0x32, "<B"), "smallint": (0x34, "<h"),
             "int": (0x38, "<i"), "bigint": (0x7F, "<q"), "real": (0x3B, "<f"),
             "float": (0x3E, "<d")}
    INTN = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}

    def __init__(self, spec, server_collation, tds_version):
        self.name = spec["name"]
        self.type = spec["type"].lower()
        self.size = spec.get("size", 30)
        self.precision = int(spec.get("precision", 18))
        self.scale = int(spec.get("scale", 0 if self.type in ("decimal", "numeric") else 7))
        self.nullable = spec.get("nullable", True)
        self.collation = spec.get("collation", server_collation)
        self.codepage = COLLATIONS[self.collation][2]
        # Before TDS 7.3 the date and time types travel as nvarchar text.
        self.as_text = tds_version < TDS_VERSIONS["7.3"] and self.type in (
            "date", "time", "datetime2", "datetimeoffset")

    def type_info(self):
        t = self.type
        if self.as_text:
            return struct.pack("<BH", 0xE7, 2 * self.text_width()) + collation_bytes(self.collation)
        if not self.nullable and t in self.FIXED:
            return struct.pack("<B", self.FIXED[t][0])
        if t in self.INTN:
            return struct.pack("<BB", 0x26, self.INTN[t])
        if t == "bit":
            return struct.pack("<BB", 0x68, 1)
        if t in ("float", "real"):
            return struct.pack("<BB", 0x6D, 8 if t == "float" else 4)
        if t in ("money", "smallmoney"):
            return struct.pack("<BB", 0x6E, 8 if t == "money" else 4)
        if t in ("datetime", "smalldatetime"):
            return struct.pack("<BB", 0x6F, 8 if t == "datetime" else 4)
        if t in ("decimal", "numeric"):
            return struct.pack("<BBBB", 0x6A if t == "decimal" else 0x6C,
                               decimal_length(self.precision), self.precision, self.scale)
        if t == "date":
            return struct.pack("<B", 0x28)
        if t in ("time", "datetime2", "datetimeoffset"):
            return struct.pack("<BB", {"time": 0x29, "datetime2": 0x2A, "datetimeoffset": 0x2B}[t],
                               self.scale)
        if t == "uniqueidentifier":
            return struct.pack("<BB", 0x24, 16)
        if t in ("varchar", "char"):
            size = 0xFFFF if self.size == "max" else int(self.size)
            return struct.pack("<BH", 0xA7 if t == "varchar" else 0xAF, size) + \
                collation_bytes(self.collation)
        if t in ("nvarchar", "nchar"):
            size = 0xFFFF if self.size == "max" else 2 * int(self.size)
            return struct.pack("<BH", 0xE7 if t == "nvarchar" else 0xEF, size) + \
                collation_bytes(self.collation)
        if t in ("varbinary", "binary"):
            size = 0xFFFF if self.size == "max" else int(self.size)
            return struct.pack("<BH", 0xA5 if t == "varbinary" else 0xAD, size)
        raise ValueError("unknown column type " + t)

    def text_width(self):
        extra = self.scale + (1 if self.scale else 0)
        return {"date": 10, "time": 8 + extra, "datetime2": 19 + extra,
                "datetimeoffset": 26 + extra}[self.type]

    def metadata(self):
        flags = 0x0008 | (0x0001 if self.nullable else 0)
        return struct.pack("<IH", 0, flags) + self.type_info() + b_varchar(self.name)

    def value(self, value):
        t = self.type
        if self.as_text:
            return self.short_bytes(None if value is None else utf16(str(value)))
        if not self.nullable and t in self.FIXED:
            if value is None:
                raise ValueError("null in the not-null column " + self.name)
            token, form = self.FIXED[t]
            return struct.pack(form, float(value) if t in ("real", "float") else int(value))
        if value is None:
            if t in ("varchar", "char", "nvarchar", "nchar", "varbinary", "binary"):
                return self.short_bytes(None)
            return b"\x00"
        if t in self.INTN:
            size = self.INTN[t]
            return struct.pack("<B", size) + int(value).to_bytes(size, "little", signed=t != "tinyint")
        if t == "bit":
            return struct.pack("<BB", 1, 1 if value else 0)
        if t == "float":
            return struct.pack("<Bd", 8, float(value))
        if t == "real":
            return struct.pack("<Bf", 4, float(value))
        if t in ("money", "smallmoney"):
            units = int(decimal.Decimal(str(value)) * 10000)
            if t == "smallmoney":
                return struct.pack("<Bi", 4, units)
            units &= 0xFFFFFFFFFFFFFFFF
            return struct.pack("<BII", 8, units >> 32, units & 0xFFFFFFFF)
        if t in ("decimal", "numeric"):
            with decimal.localcontext() as context:
                context.prec = 80  # 38 digits and more, never rounded on the way
                number = decimal.Decimal(str(value))
                unscaled = int(number.scaleb(self.scale).to_integral_value(rounding=decimal.ROUND_HALF_UP))
            length = decimal_length(self.precision)
            return struct.pack("<BB", length, 1 if unscaled >= 0 else 0) + \
                abs(unscaled).to_bytes(length - 1, "little")
        if t == "datetime":
            day = parse_date(value)
            seconds, fraction = parse_time(value, 7)
            days = (day - datetime.date(1900, 1, 1)).days
            # Three hundredths of a second, rounded as the server stores them.
            ticks = ((seconds * 10 ** 7 + fraction) * 300 + 5 * 10 ** 6) // 10 ** 7
            return struct.pack("<BiI", 8, days, ticks)
        if t == "smalldatetime":
            day = parse_date(value)
            seconds, _ = parse_time(value, 0)
            return struct.pack("<BHH", 4, (day - datetime.date(1900, 1, 1)).days, seconds // 60)
        if t == "date":
            return struct.pack("<B", 3) + date_bytes(parse_date(value))
        if t == "time":
            seconds, fraction = parse_time(value, self.scale)
            return struct.pack("<B", time_length(self.scale)) + time_bytes(seconds, fraction, self.scale)
        if t == "datetime2":
            seconds, fraction = parse_time(value, self.scale)
            data = time_bytes(seconds, fraction, self.scale) + date_bytes(parse_date(value))
            return struct.pack("<B", len(data)) + data
        if t == "datetimeoffset":
            seconds, fraction = parse_time(value, self.scale)
            sign, hours, minutes = OFFSET_RE.search(value).groups()
            offset = (int(hours) * 60 + int(minutes)) * (-1 if sign == "-" else 1)
            local = datetime.datetime.combine(parse_date(value), datetime.time()) + \
                datetime.timedelta(seconds=seconds)
            utc = local - datetime.timedelta(minutes=offset)
            utc_seconds = utc.hour * 3600 + utc.minute * 60 + utc.second
            data = time_bytes(utc_seconds, fraction, self.scale) + date_bytes(utc.date()) + \
                struct.pack("<h", offset)
            return struct.pack("<B", len(data)) + data
        if t == "uniqueidentifier":
            return struct.pack("<B", 16) + uuid.UUID(value).bytes_le
        if t in ("varchar", "char"):
            data = self.raw(value, self.codepage)
            if t == "char" and self.size != "max":
                data = data.ljust(int(self.size), b" ")
            return self.short_bytes(data)
        if t in ("nvarchar", "nchar"):
            data = self.raw(value, "utf-16-le")
            if t == "nchar" and self.size != "max":
                data += " ".encode("utf-16-le") * max(0, int(self.size) - len(data) // 2)
            return self.short_bytes(data)
        if t in ("varbinary", "binary"):
            data = bytes.fromhex(value["hex"] if isinstance(value, dict) else value)
            if t == "binary" and self.size != "max":
                data = data.ljust(int(self.size), b"\x00")
            return self.short_bytes(data)
        raise ValueError("unknown column type " + t)

    @staticmethod
    def raw(value, encoding):
        if isinstance(value, dict):
            return bytes.fromhex(value["hex"])
        return str(value).encode(encoding)

    def short_bytes(self, data):
        """A value of a type with a two-byte length, or of its (max) form in chunks."""
        if self.size == "max" and not self.as_text:
            if data is None:
                return struct.pack("<Q", 0xFFFFFFFFFFFFFFFF)
            chunks = struct.pack("<Q", len(data))
            if data:
                chunks += struct.pack("<I", len(data)) + data
            return chunks + struct.pack("<I", 0)
        if data is None:
            return struct.pack("<H", 0xFFFF)
        return struct.pack("<H", len(data)) + data


# ---------------------------------------------------------------- reading

class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, count):
        if self.pos + count > len(self.data):
            raise ValueError("the message ends early")
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def b_varchar(self):
        return self.take(2 * self.u8()).decode("utf-16-le", "replace")

    def us_varchar(self):
        return self.take(2 * self.u16()).decode("utf-16-le", "replace")

    def at_end(self):
        return self.pos >= len(self.data)

    def skip_all_headers(self):
        total = struct.unpack("<I", self.data[self.pos:self.pos + 4])[0]
        if 4 <= total <= len(self.data) - self.pos:
            self.pos += total


def read_type_info(reader):
    """TYPE_INFO of an RPC parameter, as a dict."""
    token = reader.u8()
    info = {"token": token}
    fixed = {0x1F: 0, 0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x3A: 4, 0x3B: 4, 0x3C: 8, 0x3D: 8,
             0x3E: 8, 0x7A: 4, 0x7F: 8}
    if token in fixed:
        info["fixed"] = fixed[token]
    elif token in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        info["size"] = reader.u8()
    elif token in (0x6A, 0x6C, 0x37, 0x3F):
        info["size"], info["precision"], info["scale"] = reader.u8(), reader.u8(), reader.u8()
    elif token == 0x28:
        pass
    elif token in (0x29, 0x2A, 0x2B):
        info["scale"] = reader.u8()
    elif token in (0xA7, 0xAF, 0xE7, 0xEF):
        info["size"] = reader.u16()
        info["collation"] = reader.take(5)
    elif token in (0xA5, 0xAD):
        info["size"] = reader.u16()
    elif token in (0x23, 0x63):
        info["long"] = reader.u32()
        info["collation"] = reader.take(5)
    elif token == 0x22:
        info["long"] = reader.u32()
    else:
        raise ValueError("a parameter of type 0x%02X, which this endpoint cannot read" % token)
    return info


def read_plp(reader):
    total = reader.u64()
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    data = b""
    while True:
        length = reader.u32()
        if length == 0:
            return data
        data += reader.take(length)


def codepage_of(collation):
    info, sort_id = struct.unpack("<IB", collation)
    for name, (wire_info, wire_sort, codepage) in COLLATIONS.items():
        if (wire_info & 0xFFFFF) == (info & 0xFFFFF) and wire_sort == sort_id:
            return codepage
    return "cp1252"


def read_value(reader, info):
    """A parameter's value as text for the log (None for null)."""
    token = info["token"]
    if "fixed" in info:
        data = reader.take(info["fixed"])
        size = info["fixed"]
        if size == 0:
            return None
    elif token in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24, 0x6A, 0x6C, 0x28, 0x29, 0x2A, 0x2B,
                   0x37, 0x3F):
        size = reader.u8()
        if size == 0:
            return None
        data = reader.take(size)
    elif token in (0xA7, 0xAF, 0xE7, 0xEF, 0xA5, 0xAD):
        if info["size"] == 0xFFFF:
            data = read_plp(reader)
        else:
            length = reader.u16()
            data = None if length == 0xFFFF else reader.take(length)
        if data is None:
            return None
    else:  # text, ntext, image
        length = reader.u32()
        if length == 0xFFFFFFFF:
            return None
        data = reader.take(length)
    return describe_value(token, info, data)


def describe_value(token, info, data):
    if token in (0x30, 0x34, 0x38, 0x7F, 0x26):
        return str(int.from_bytes(data, "little", signed=token != 0x30 and len(data) != 1))
    if token in (0x32, 0x68):
        return str(data[0])
    if token in (0x3B, 0x3E, 0x6D):
        return repr(struct.unpack("<f" if len(data) == 4 else "<d", data)[0])
    if token in (0x6A, 0x6C, 0x37, 0x3F):
        number = int.from_bytes(data[1:], "little") * (1 if data[0] else -1)
        with decimal.localcontext() as context:
            context.prec = 80
            return str(decimal.Decimal(number).scaleb(-info["scale"]))
    if token in (0x3D, 0x6F) and len(data) == 8:
        days, ticks = struct.unpack("<iI", data)
        moment = datetime.datetime(1900, 1, 1) + datetime.timedelta(days=days,
                                                                    milliseconds=ticks * 10 / 3)
        return moment.isoformat(" ", "milliseconds")
    if token == 0x24:
        return str(uuid.UUID(bytes_le=data)).upper()
    if token == 0x28:
        return (datetime.date(1, 1, 1) + datetime.timedelta(days=int.from_bytes(data, "little"))).isoformat()
    if token in (0x29, 0x2A, 0x2B):
        scale = info["scale"]
        length = time_length(scale)
        units = int.from_bytes(data[:length], "little")
        seconds, fraction = divmod(units, 10 ** scale)
        text = "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
        if scale:
            text += "." + str(fraction).rjust(scale, "0")
        if token == 0x29:
            return text
        day = datetime.date(1, 1, 1) + datetime.timedelta(
            days=int.from_bytes(data[length:length + 3], "little"))
        text = day.isoformat() + " " + text
        if token == 0x2B:
            text += " %+d" % struct.unpack("<h", data[length + 3:length + 5])[0]
        return text
    if token in (0xE7, 0xEF, 0x63):
        return data.decode("utf-16-le", "replace")
    if token in (0xA7, 0xAF, 0x23):
        return data.decode(codepage_of(info["collation"]), "replace")
    return "0x" + data.hex().upper()


def parse_rpc(payload):
    """The procedure calls of an RPC request: [(name, [(parameter, type, value), ...]), ...]."""
    reader = Reader(payload)
    reader.skip_all_headers()
    calls = []
    while not reader.at_end():
        length = reader.u16()
        if length == 0xFFFF:
            procedure_id = reader.u16()
            name = RPC_PROCEDURES.get(procedure_id, "procedure %d" % procedure_id)
        else:
            name = reader.take(2 * length).decode("utf-16-le", "replace")
        reader.u16()  # option flags
        parameters = []
        while not reader.at_end() and reader.data[reader.pos] not in (0x80, 0xFE, 0xFF):
            parameter = reader.b_varchar()
            status = reader.u8()
            info = read_type_info(reader)
            value = read_value(reader, info)
            parameters.append((parameter, info["token"], value, status))
        calls.append((name, parameters))
        if not reader.at_end():
            reader.u8()  # the separator of the next call
    return calls


def parse_login7(payload):
    fields = {}
    (length, version, packet_size, client_version, pid, connection_id, flags1, flags2, type_flags,
     flags3, time_zone, lcid) = struct.unpack("<IIIIIIBBBBiI", payload[:36])

    def text(offset_at, obfuscated=False):
        offset, count = struct.unpack("<HH", payload[offset_at:offset_at + 4])
        data = bytearray(payload[offset:offset + 2 * count])
        if obfuscated:
            for i, byte in enumerate(data):
                byte ^= 0xA5
                data[i] = ((byte << 4) & 0xF0) | (byte >> 4)
        return bytes(data).decode("utf-16-le", "replace")

    fields["tds_version"] = "0x%08X" % version
    fields["packet_size"] = packet_size
    fields["host"] = text(36)
    fields["user"] = text(40)
    fields["password"] = text(44, obfuscated=True)
    fields["app"] = text(48)
    fields["server"] = text(52)
    fields["library"] = text(60)
    fields["language"] = text(64)
    fields["database"] = text(68)
    fields["flags1"] = "0x%02X" % flags1
    fields["flags2"] = "0x%02X" % flags2
    fields["type_flags"] = "0x%02X" % type_flags
    fields["flags3"] = "0x%02X" % flags3
    return version, fields


def parse_prelogin(payload):
    options = {}
    pos = 0
    while pos < len(payload) and payload[pos] != 0xFF:
        token, offset, length = struct.unpack(">BHH", payload[pos:pos + 5])
        options[token] = payload[offset:offset + length]
        pos += 5
    return options


def build_prelogin(options):
    header_length = 5 * len(options) + 1
    header, body = b"", b""
    for token, value in options:
        header += struct.pack(">BHH", token, header_length + len(body), len(value))
        body += value
    return header + b"\xFF" + body


# ---------------------------------------------------------------- the link

class Link:
    """The socket of one client, plain or inside TLS, carrying TDS packets."""

    def __init__(self, sock):
        self.sock = sock
        self.tls = None
        self.incoming = None
        self.outgoing = None
        self.buffer = b""

    def _recv_raw(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError()
        return data

    def _fill(self, count):
        while len(self.buffer) < count:
            if self.tls is None:
                self.buffer += self._recv_raw()
                continue
            try:
                self.buffer += self.tls.read(65536)
            except ssl.SSLWantReadError:
                self.incoming.write(self._recv_raw())

    def _send_raw(self, data):
        if self.tls is None:
            self.sock.sendall(data)
            return
        self.tls.write(data)
        self.sock.sendall(self.outgoing.read())

    def pending(self, timeout):
        """True when bytes from the client wait within `timeout` seconds."""
        if self.buffer or (self.tls is not None and self.tls.pending()):
            return True
        readable, _, _ = select.select([self.sock], [], [], timeout)
        return bool(readable)

    def read_message(self):
        """(type, payload) of the next message, its packets joined."""
        payload = b""
        while True:
            self._fill(8)
            kind, status, length = struct.unpack(">BBH", self.buffer[:4])
            self._fill(length)
            payload += self.buffer[8:length]
            self.buffer = self.buffer[length:]
            if status & 0x01:
                return kind, payload

    def send_message(self, kind, payload, packet_size=4096):
        chunk = packet_size - 8
        pieces = [payload[i:i + chunk] for i in range(0, len(payload), chunk)] or [b""]
        data = b""
        for number, piece in enumerate(pieces):
            status = 0x01 if number == len(pieces) - 1 else 0x00
            data += struct.pack(">BBHHBB", kind, status, len(piece) + 8, 0, (number + 1) % 256, 0)
            data += piece
        self._send_raw(data)

    def start_tls(self, context):
        """The TLS handshake, its records carried in pre-login packets."""
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        while True:
            try:
                tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                done = False
            out = self.outgoing.read()
            if out:
                self.send_message(PT_PRELOGIN, out)
            if done:
                break
            kind, payload = self.read_message()
            self.incoming.write(payload)
        self.tls = tls

    def stop_tls(self):
        self.tls = None


# ---------------------------------------------------------------- one session

class Session:
    def __init__(self, number, sock, script, rules):
        self.number = number
        self.link = Link(sock)
        self.script = script
        self.rules = rules
        self.version = TDS_VERSIONS["7.4"]
        self.collation = script.get("collation", "Chinese_PRC_CI_AS")
        self.packet_size = 4096
        self.transaction = 0
        self.prepared = {}
        self.next_handle = 1
        self.login_only_tls = False
        self.attended = False

    def log(self, event, **fields):
        log(self.number, event, **fields)

    def run(self):
        self.log("connect")
        try:
            kind, payload = self.link.read_message()
            if kind == PT_PRELOGIN:
                if not self.prelogin(payload):
                    return
                kind, payload = self.link.read_message()
            if kind != PT_LOGIN7:
                self.log("closed", reason="expected a login, got packet type %d" % kind)
                return
            encrypted = self.link.tls is not None
            if self.login_only_tls:
                self.link.stop_tls()
            if not self.login(payload, encrypted):
                return
            while True:
                kind, payload = self.link.read_message()
                if not self.request(kind, payload):
                    return
        except (EOFError, ConnectionError, OSError, ssl.SSLError) as error:
            self.log("closed", reason=type(error).__name__ + (": " + str(error) if str(error) else ""))
        except Exception:  # a fault of the endpoint or of its script: said in the log
            self.log("closed", reason="endpoint failure: " + traceback.format_exc())
        finally:
            try:
                self.link.sock.close()
            except OSError:
                pass

    def prelogin(self, payload):
        options = parse_prelogin(payload)
        asked = options.get(1, b"\x02")[0]
        answer = ENCRYPTION_VALUES[self.script.get("encryption", "not_supported")]
        version = options.get(0, b"")
        self.log("prelogin", encryption=ENCRYPTION_NAMES.get(asked, str(asked)),
                 answered=ENCRYPTION_NAMES[answer], version=version.hex())
        reply = build_prelogin([(0, bytes([15, 0, 0x07, 0xD0, 0, 0])), (1, bytes([answer])),
                                (2, b"\x00"), (3, b""), (4, b"\x00")])
        self.link.send_message(PT_REPLY, reply)
        # An answer of "off" to a client that can encrypt means TLS for the
        # login packet only, the rest in clear (as a client reads it).
        self.login_only_tls = False
        if answer == 2 or asked == 2:
            return True
        if answer == 0:
            self.login_only_tls = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.options |= ssl.OP_NO_TICKET
        context.load_cert_chain(self.script["certificate"], self.script["key"])
        self.link.start_tls(context)
        self.log("tls", version=self.link.tls.version(), login_only=int(self.login_only_tls))
        return True

    def login(self, payload, encrypted):
        version, fields = parse_login7(payload)
        fields["encrypted"] = "yes" if encrypted else "no"
        self.log("login7", **fields)
        most = TDS_VERSIONS[self.script.get("tds_version", "7.4")]
        self.version = min(version, most) if version >= TDS_VERSIONS["7.1"] else most
        if "login_error" in self.script:
            data = token_message(0xAA, self.script["login_error"])
            self.link.send_message(PT_REPLY, data + token_done(0xFD, DONE_ERROR))
            return True
        database = fields["database"] or "master"
        data = token_envchange(1, database, "master")
        data += token_message(0xAB, {"number": 5701, "state": 2, "class": 0,
                                     "message": "Changed database context to '%s'." % database})
        data += token_envchange(7, collation_bytes(self.collation), b"")
        data += token_envchange(2, "us_english", "")
        data += token_loginack(self.version)
        data += token_envchange(4, str(self.packet_size), str(self.packet_size))
        data += token_done(0xFD, DONE_FINAL)
        self.link.send_message(PT_REPLY, data)
        return True

    # A request: log it, find its rule, answer.
    def request(self, kind, payload):
        if kind == PT_ATTENTION:
            self.log("attention")
            self.link.send_message(PT_REPLY, token_done(0xFD, DONE_ATTN))
            return True
        if kind == PT_BATCH:
            reader = Reader(payload)
            reader.skip_all_headers()
            sql = reader.data[reader.pos:].decode("utf-16-le", "replace")
            self.log("batch", sql=sql)
            return self.answer("batch", sql, procedure=None)
        if kind == PT_TM:
            return self.transaction_request(payload)
        if kind == PT_RPC:
            for name, parameters in parse_rpc(payload):
                if not self.rpc(name, parameters):
                    return False
            return True
        self.log("closed", reason="packet type %d is not served" % kind)
        return False

    def rpc(self, name, parameters):
        fields = {"proc": name}
        for i, (parameter, token, value, status) in enumerate(parameters):
            fields["param%d" % (i + 1)] = "%s 0x%02X %s" % (parameter or "-", token,
                                                            "NULL" if value is None else value)
        values = [value for _, _, value, _ in parameters]
        sql = None
        handle = None
        if name in ("sp_executesql",):
            sql = values[0] if values else ""
        elif name == "sp_prepare":
            sql = values[2] if len(values) > 2 else ""
        elif name == "sp_prepexec":
            sql = values[2] if len(values) > 2 else ""
        elif name == "sp_execute":
            handle = values[0] if values else None
            sql = self.prepared.get(handle, "")
        elif name == "sp_unprepare":
            self.prepared.pop(values[0] if values else None, None)
        if sql is not None:
            fields["sql"] = sql
        self.log("rpc", **fields)
        if name == "sp_prepare":
            return self.prepare(sql, with_execution=False)
        if name == "sp_prepexec":
            return self.prepare(sql, with_execution=True)
        if sql is None:
            sql = name
        return self.answer("rpc", sql, procedure=name)

    def prepare(self, sql, with_execution):
        handle = self.next_handle
        self.next_handle += 1
        self.prepared[str(handle)] = sql
        rule, index = self.find_rule("rpc", sql)
        self.log("answer", rule=index)
        data = b""
        if with_execution:
            if rule is not None and not self.before_answer(rule):
                return False
            data = self.results(rule.get("results", []) if rule else [], in_procedure=True)
        elif rule is not None:
            for result in rule.get("results", []):
                if "columns" in result:
                    columns = [Column(c, self.collation, self.version) for c in result["columns"]]
                    data += self.colmetadata(columns)
                    break
        data += self.return_value(handle)
        data += struct.pack("<Bi", 0x79, 0) + token_done(0xFE, DONE_FINAL)
        self.link.send_message(PT_REPLY, data)
        return True

    @staticmethod
    def return_value(handle):
        body = struct.pack("<H", 0) + b_varchar("@handle") + struct.pack("<BIH", 1, 0, 0x0001)
        body += struct.pack("<BB", 0x26, 4) + struct.pack("<Bi", 4, handle)
        return struct.pack("<B", 0xAC) + body

    def transaction_request(self, payload):
        reader = Reader(payload)
        reader.skip_all_headers()
        request = reader.u16()
        names = {5: "begin", 7: "commit", 8: "rollback", 9: "save"}
        name = names.get(request, "request %d" % request)
        begin_new = 0
        if request in (7, 8):
            reader.b_varchar()
            if not reader.at_end():
                begin_new = reader.u8() & 0x01
        self.log("tm", request=name, begin_new=begin_new)
        rule, index = self.find_rule(name, "")
        self.log("answer", rule=index)
        if rule is not None and not self.before_answer(rule):
            return False
        if rule is not None and any("error" in result for result in rule.get("results", [])):
            self.link.send_message(PT_REPLY, self.results(rule["results"], in_procedure=False))
            return True
        data = b""
        old = struct.pack("<Q", self.transaction) if self.transaction else b""
        if name == "begin":
            self.transaction += 1
            data += token_envchange(8, struct.pack("<Q", self.transaction), b"")
        elif name in ("commit", "rollback"):
            data += token_envchange(9 if name == "commit" else 10, b"", old)
            if begin_new:
                self.transaction += 1
                data += token_envchange(8, struct.pack("<Q", self.transaction), b"")
        data += token_done(0xFD, DONE_FINAL)
        self.link.send_message(PT_REPLY, data)
        return True

    def find_rule(self, kind, sql, use=True):
        # A query describing another statement holds that statement's text:
        # only a rule written for the description itself answers it.
        describing = DESCRIBE_REQUEST.search(sql or "") is not None
        with LOG_LOCK:
            for index, rule in enumerate(self.rules):
                on = rule.get("on", "sql")
                fits = on == kind or (on == "sql" and kind in ("batch", "rpc"))
                if not fits:
                    continue
                if describing and "describe_first_result_set" not in rule.get("match", ""):
                    continue
                if "match" in rule and not re.search(rule["match"], sql or "", re.S | re.I):
                    continue
                if rule.get("times", 1) <= 0:
                    continue
                if "times" in rule and use:
                    rule["times"] -= 1
                return rule, index
        return None, "default"

    def description(self, kind, sql):
        """What a server's sys.dm_exec_describe_first_result_set gives for `sql`."""
        rows = []
        rule, _ = self.find_rule(kind, sql, use=False)
        for result in rule.get("results", []) if rule is not None else []:
            if "columns" in result:
                for ordinal, spec in enumerate(result["columns"], 1):
                    column = Column(spec, self.collation, self.version)
                    text = column.type in ("char", "varchar") and not column.as_text
                    rows.append([ordinal, code_page_number(column.collation) if text else None, None])
                break
        return {"columns": [{"name": "column_ordinal", "type": "int"},
                            {"name": "code_page", "type": "int"},
                            {"name": "error_message", "type": "nvarchar", "size": 2048}],
                "rows": rows}

    def before_answer(self, rule):
        """Waits as the rule says; False when the link is to be dropped."""
        delay = float(rule.get("delay", 0))
        deadline = time.monotonic() + delay
        while delay > 0:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if self.link.pending(left):
                kind, _ = self.link.read_message()
                if kind == PT_ATTENTION:
                    self.log("attention")
                    self.link.send_message(PT_REPLY, token_done(0xFD, DONE_ATTN))
                    self.attended = True
                    return True
        if rule.get("drop"):
            self.log("drop")
            self.link.sock.shutdown(socket.SHUT_RDWR)
            self.link.sock.close()
            return False
        return True

    def answer(self, kind, sql, procedure):
        rule, index = self.find_rule(kind, sql)
        self.log("answer", rule=index)
        self.attended = False
        if rule is not None:
            if not self.before_answer(rule):
                return False
            if self.attended:
                return True
        results = rule.get("results", []) if rule is not None else []
        if rule is not None and rule.get("each") and "match" in rule:
            results = results * max(1, len(re.findall(rule["match"], sql or "", re.S | re.I)))
        described = DESCRIBE_REQUEST.search(sql or "")
        if rule is None and described is not None:
            results = [self.description(kind, described.group(1).replace("''", "'"))]
        if rule is None and re.search(r"CONNECTIONPROPERTY\s*\(\s*'encrypt_option'\s*\)", sql, re.I):
            # What a server says of the session's encryption: TRUE once the
            # link is in TLS, FALSE when it carried the login only.
            results = [{"columns": [{"name": "encrypt_option", "type": "nvarchar", "size": 10}],
                        "rows": [["TRUE" if self.link.tls is not None else "FALSE"]]}]
        data = self.results(results, in_procedure=procedure is not None)
        if procedure is not None:
            data += struct.pack("<Bi", 0x79, self.return_status(results))
            data += token_done(0xFE, DONE_ERROR if self.has_error(results) else DONE_FINAL)
        self.link.send_message(PT_REPLY, data, self.packet_size)
        return True

    @staticmethod
    def has_error(results):
        return any("error" in result for result in results)

    @staticmethod
    def return_status(results):
        for result in results:
            if "return_status" in result:
                return int(result["return_status"])
        return 0

    def colmetadata(self, columns):
        data = struct.pack("<BH", 0x81, len(columns))
        for column in columns:
            data += column.metadata()
        return data

    def results(self, results, in_procedure):
        """The tokens of the results; each ends with a done token, the last one final."""
        token = 0xFF if in_procedure else 0xFD
        pieces = []
        for result in results:
            if "columns" in result:
                columns = [Column(c, self.collation, self.version) for c in result["columns"]]
                data = self.colmetadata(columns)
                for row in result.get("rows", []):
                    data += b"\xD1" + b"".join(c.value(v) for c, v in zip(columns, row))
                pieces.append((data, DONE_COUNT, len(result.get("rows", []))))
            elif "rowcount" in result:
                pieces.append((b"", DONE_COUNT, int(result["rowcount"])))
            elif "error" in result:
                pieces.append((token_message(0xAA, result["error"]), DONE_ERROR, 0))
            elif "info" in result:
                pieces.append((token_message(0xAB, result["info"]), None, 0))
        data = b""
        done_pieces = [p for p in pieces if p[1] is not None]
        last = done_pieces[-1] if done_pieces else None
        for piece in pieces:
            data += piece[0]
            if piece[1] is None:
                continue
            status = piece[1]
            if piece is not last or in_procedure:
                status |= DONE_MORE
            data += token_done(token, status, piece[2])
        if not in_procedure and last is None:
            data += token_done(0xFD, DONE_FINAL)
        return data


def serve(script_path, log_path, port_file):
    global LOG_FILE
    with open(script_path, encoding="utf-8") as source:
        script = json.load(source)
    rules = script.get("rules", [])
    LOG_FILE = open(log_path, "a", encoding="utf-8")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    temporary = port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(temporary, port_file)
    number = 0
    while True:
        sock, _ = listener.accept()
        number += 1
        session = Session(number, sock, script, rules)
        threading.Thread(target=session.run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    arguments = parser.parse_args()
    serve(arguments.script, arguments.log, arguments.port_file)


if __name__ == "__main__":
    sys.exit(main())
