#!/usr/bin/env python3
"""Writes mirror-codec.json: golden byte records of the mirror codec, checked by the native and the web codec.

Built from the record layouts by hand (struct packing), not by either codec, so both are checked against a third
reading of the format. Run it again after changing a case; the JSON is what the tests read.
"""
import json
import struct
from pathlib import Path


def u8(v): return struct.pack(">B", v)
def u32(v): return struct.pack(">I", v)
def i32(v): return struct.pack(">i", v)
def i64(v): return struct.pack(">q", v)
def f64(v): return struct.pack(">d", v)
def text(s): b = s.encode() if isinstance(s, str) else s; return u32(len(b)) + b


def value(v):
    kind, x = next(iter(v.items()))
    if kind == "null": return u8(0)
    if kind == "int": return u8(1) + i64(int(x))
    if kind == "real": return u8(2) + f64(x)
    if kind == "text": return u8(3) + text(x)
    if kind == "blob": return u8(4) + text(bytes.fromhex(x))
    if kind == "staged": return u8(5) + text(x)
    raise ValueError(kind)


def bind_list(values): return u32(len(values)) + b"".join(value(v) for v in values)


def statement(st): return text(st["sql"]) + text(bind_list(st["values"]))


def batch(b):
    return (text(b["storeId"]) + i64(b["firstSeq"]) + i64(b["lastSeq"]) + u32(len(b["statements"])) +
            b"".join(statement(s) for s in b["statements"]))


def direct_statement(st): return u8(1 if st["hasParams"] else 0) + text(st["sql"]) + bind_list(st["values"])


STORE = "0123456789abcdef0123456789abcdef"
NULL, = ({"null": True},)

requests = []
def request(name, record, value, data, tail=b""):
    requests.append({"name": name, "record": record, "value": value, "hex": (data + tail).hex(),
                     **({"extraBytes": True} if tail else {})})

insert_update = {"sql": "INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)",
                 "values": [{"text": "ws:w1:page:p1"}, {"int": "1"}, {"blob": "0102ff"}, {"int": "1766300000000"}]}
every_tag = {"sql": "INSERT OR REPLACE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)",
             "values": [{"text": "héllo ✓"}, {"real": 3.5}, {"int": "-9223372036854775808"}, {"staged": "0123abcd-7-0-x9"},
                        NULL]}
b = {"storeId": STORE, "firstSeq": 1, "lastSeq": 2, "statements": [insert_update, every_tag]}
request("a batch of two statements with every value tag", "MirrorBatch", b, batch(b))
b0 = {"storeId": STORE, "firstSeq": 7, "lastSeq": 7, "statements": []}
request("an empty batch", "MirrorBatch", b0, batch(b0))
nop = {"sql": "DELETE FROM meta WHERE key = 'x'", "values": []}
b1 = {"storeId": STORE, "firstSeq": 0, "lastSeq": 0, "statements": [nop]}
request("a statement whose bind list holds count 0 only", "MirrorBatch", b1, batch(b1))
request("extra bytes after the last statement are ignored", "MirrorBatch", b1, batch(b1), b"\x99\x98")
# Extra bytes inside a statement's bind-list block, after its last value.
raw = text(STORE) + i64(3) + i64(3) + u32(1) + text(nop["sql"]) + text(u32(0) + b"\xaa\xbb")
request("extra bytes after the last value of a bind list are ignored", "MirrorBatch",
        {"storeId": STORE, "firstSeq": 3, "lastSeq": 3, "statements": [nop]}, raw, b"")
requests[-1]["extraBytes"] = True
requests.append({"name": "invalid UTF-8 in a text reads as U+FFFD", "record": "McbeginRequest", "decodeOnly": True,
                 "value": {"storeId": "a\ufffdb\ufffd\ufffd\ufffd\ufffdc"}, "hex": text(b"a\xffb\xc3\xed\xa0\x80c").hex()})
request("an mread request", "MreadRequest", {"table": "doc_update", "afterRowid": 41, "maxBytes": 1048576},
        text("doc_update") + i64(41) + u32(1048576))
request("an mread request with max_bytes above the top bit", "MreadRequest",
        {"table": "meta", "afterRowid": 0, "maxBytes": 4294967295}, text("meta") + i64(0) + u32(4294967295))
request("an mstage request", "MstageRequest", {"stageId": "0123abcd-7-0-x9", "offset": 1048576, "chunk": "deadbeef"},
        text("0123abcd-7-0-x9") + i64(1048576) + text(bytes.fromhex("deadbeef")))
request("an mcbegin request", "McbeginRequest", {"storeId": STORE}, text(STORE))
request("an mccommit request", "MccommitRequest", {"storeId": STORE, "seq": 42}, text(STORE) + i64(42))
ds = {"hasParams": True, "sql": "SELECT value FROM meta WHERE key = ?", "values": [{"text": "schema_version"}]}
request("a direct run with parameters", "DirectSingle", {"sessionId": "s1", "statement": ds}, text("s1") + direct_statement(ds))
dn = {"hasParams": False, "sql": "BEGIN IMMEDIATE", "values": []}
de = {"hasParams": True, "sql": "DELETE FROM meta", "values": []}
request("a direct batch: no parameters, then parameters given but none", "DirectBatch",
        {"sessionId": "s1", "statements": [dn, de]}, text("s1") + u32(2) + direct_statement(dn) + direct_statement(de))

# What the client's encodeBindList makes of script values (the web side checks these; JSON -0.0 reads as -0).
client_encode = [
    {"name": "client values map to tags", "input": [None, 3, 3.5, 9007199254740992, -0.0, "", {"bytes": "00ff"},
                                                    {"staged": "a-c-1-zz"}],
     "hex": bind_list([NULL, {"int": "3"}, {"real": 3.5}, {"real": 9007199254740992.0}, {"int": "0"}, {"text": ""},
                       {"blob": "00ff"}, {"staged": "a-c-1-zz"}]).hex()},
    {"name": "the largest safe integers are integers", "input": [9007199254740991, -9007199254740991],
     "hex": bind_list([{"int": "9007199254740991"}, {"int": "-9007199254740991"}]).hex()},
]

replies = []
def reply(name, record, value, data): replies.append({"name": name, "record": record, "value": value, "hex": data.hex()})
reply("ok", "ok", {}, u8(0))
reply("an error frame", "error", {"code": 1, "message": "gap: expected 5 got 7", "index": -1},
      u8(1) + i32(1) + text("gap: expected 5 got 7") + i32(-1))
reply("a refused statement frame", "error", {"code": 1, "message": "refused statement", "index": 1},
      u8(1) + i32(1) + text("refused statement") + i32(1))
reply("an SQLite error frame", "error", {"code": 19, "message": "UNIQUE constraint failed: meta.key", "index": -1},
      u8(1) + i32(19) + text("UNIQUE constraint failed: meta.key") + i32(-1))
reply("a store state", "MstateReply", {"storeId": STORE, "seq": 42}, u8(0) + text(STORE) + i64(42))
reply("a store state without a store id", "MstateReply", {"storeId": None, "seq": 0}, u8(0) + text("") + i64(0))
rows = [[{"int": "1"}, {"text": "k"}, {"text": "\"v\""}], [{"int": "2"}, {"text": "b"}, NULL]]
reply("an mread page of two rows", "MreadReply", {"columns": 3, "rows": rows},
      u8(0) + u32(3) + u32(2) + b"".join(value(v) for r in rows for v in r))
rows2 = [[{"int": "9"}, {"real": -1.25}, {"blob": ""}]]
reply("an mread page with a real and an empty blob", "MreadReply", {"columns": 3, "rows": rows2},
      u8(0) + u32(3) + u32(1) + b"".join(value(v) for r in rows2 for v in r))
reply("an mread page past the end", "MreadReply", {"columns": 0, "rows": []}, u8(0) + u32(0) + u32(0))
reply("a direct open", "OpenReply", {"sessionId": "5e55", "storeId": STORE}, u8(0) + text("5e55") + text(STORE))

decoder_errors = []
def derr(name, record, data, message, index=-1):
    decoder_errors.append({"name": name, "record": record, "hex": data.hex(),
                           "error": {"code": 1, "message": message, "index": index}})

head = text(STORE) + i64(1) + i64(1)
ok_sql = "INSERT INTO meta (key, value) VALUES (?, ?)"
ok_st = text(ok_sql) + text(bind_list([{"text": "k"}, {"text": "v"}]))
derr("an empty batch body", "MirrorBatch", b"", "short payload")
derr("a store id length of 2147483648", "MirrorBatch", u32(0x80000000) + b"x" * 8, "bad length")
derr("a text length of 10 with 9 bytes left", "MirrorBatch", u32(10) + b"x" * 9, "bad length")
derr("a batch cut inside first_seq", "MirrorBatch", text(STORE) + b"\0\0\0", "short payload")
derr("a statement count with its top bit set", "MirrorBatch", head + u32(0x80000001), "bad count")
derr("a batch whose count promises more statements", "MirrorBatch", head + u32(2) + ok_st, "short payload")
derr("a bind-list block of 3 bytes", "MirrorBatch", head + u32(1) + text(ok_sql) + text(b"\0\0\0"), "short payload")
derr("a value count with its top bit set", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(0x80000000)), "bad count")
derr("a value tag missing", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(1)), "short payload")
derr("tag 6 even when enough bytes follow", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(1) + u8(6) + b"\0" * 16),
     "bad value tag")
derr("an integer with 7 bytes", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(1) + u8(1) + b"\0" * 7), "short payload")
derr("a real with 7 bytes", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(1) + u8(2) + b"\0" * 7), "short payload")
for label, sid in [("101 characters", "a" * 101), ("0 characters", ""), ("a dot", "a.b"), ("a slash", "a/b")]:
    derr(f"a staged id of {label}", "MirrorBatch", head + u32(1) + text(ok_sql) + text(u32(1) + value({"staged": sid})),
         "bad staged id")
bad_third = text(ok_sql) + u32(0x80000000)
derr("the second statement refused, the malformed third not read", "MirrorBatch",
     head + u32(3) + ok_st + text("DELETE FROM page_link") + text(u32(0)) + bad_third, "refused statement", 1)
derr("a refused first statement", "MirrorBatch", head + u32(1) + text("SELECT 1") + text(u32(0)), "refused statement", 0)
derr("an mread request cut in max_bytes", "MreadRequest", text("meta") + i64(0) + b"\0\0", "short payload")
derr("an mread table length past the end", "MreadRequest", u32(5) + b"meta", "bad length")
derr("an mstage request with fewer than 12 bytes after the id", "MstageRequest", text("a") + i64(0) + b"\0\0\0", "short payload")
derr("an mstage chunk longer than the body", "MstageRequest", text("a") + i64(0) + u32(5) + b"abcd", "bad length")
derr("an mstage chunk length with its top bit set", "MstageRequest", text("a") + i64(0) + u32(0x80000000), "bad length")
derr("an mstage id with a slash", "MstageRequest", text("../x") + i64(0) + text(b"ab"), "bad staged id")
derr("an mstage negative offset", "MstageRequest", text("a") + i64(-1) + text(b"ab"), "bad offset")
derr("an mcbegin without a body", "McbeginRequest", b"", "short payload")
derr("an mccommit without its seq", "MccommitRequest", text(STORE) + b"\0\0\0\0", "short payload")

client_errors = [
    {"name": "a reply of zero bytes", "reader": "checkReply", "hex": "", "error": {"code": -1, "message": "empty response"}},
    {"name": "an integer beyond the safe range in a row", "reader": "decodeRows",
     "hex": (u8(0) + u32(1) + u32(1) + value({"int": "9007199254740992"})).hex(),
     "error": {"code": -1, "messageIncludes": "9007199254740992"}},
    {"name": "a staged tag in a row", "reader": "decodeRows", "hex": (u8(0) + u32(1) + u32(1) + value({"staged": "a"})).hex(),
     "error": {"code": -1, "message": "bad value tag 5"}},
    {"name": "an error frame without its index reads index -1 in decodeRows", "reader": "decodeRows",
     "hex": (u8(1) + i32(1) + text("no connection")).hex(), "error": {"code": 1, "message": "no connection", "index": -1}},
    {"name": "an error frame read by decodeRows keeps its index", "reader": "decodeRows",
     "hex": (u8(1) + i32(1) + text("refused statement") + i32(2)).hex(),
     "error": {"code": 1, "message": "refused statement", "index": 2}},
    {"name": "checkReply always reports index -1", "reader": "checkReply",
     "hex": (u8(1) + i32(1) + text("refused statement") + i32(2)).hex(),
     "error": {"code": 1, "message": "refused statement", "index": -1}},
]

out = {
    "about": "Golden records of the mirror codec. Values: {null}, {int: decimal text}, {real}, {text}, {blob: hex}, "
             "{staged: id}. requests: the native side decodes hex to value, the web side encodes value to hex. "
             "replies: the native side encodes value to hex, the web side decodes hex to value. decoderErrors: the "
             "native decoder's error for hex. clientEncode: encodeBindList(input) gives hex. clientErrors: the web "
             "readers' errors.",
    "requests": requests,
    "clientEncode": client_encode,
    "replies": replies,
    "decoderErrors": decoder_errors,
    "clientErrors": client_errors,
}
Path(__file__).with_name("mirror-codec.json").write_text(json.dumps(out, indent=1, ensure_ascii=False) + "\n")
