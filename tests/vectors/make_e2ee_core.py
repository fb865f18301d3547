#!/usr/bin/env python3
"""Writes e2ee-core.json: golden values of every encryption form, label and derivation, checked by the web core in
Node, in Chromium and in the host's WebKitGTK.

Built with Python's `cryptography` package from the byte layouts by hand, not by the web core, so the core is
checked against a second reading of the format. Every key, nonce and id is fixed. Run it again after changing a
case; the JSON is what the tests read.
"""
import base64
import hashlib
import json
import struct
import unicodedata
from pathlib import Path

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

PREFIX = "norvane-e2ee"
PURPOSE = {
    "file": "file", "entry": "entry", "account": "account", "grant": "grant", "probe": "probe", "chain": "chain",
    "anchorKey": "anchorkey", "anchor": "anchor", "roster": "roster", "admission": "admission",
    "recoveryInfo": "recovery", "keyHash": "keyhash",
}


def label(*parts):
    return "\0".join(str(p) for p in parts).encode("utf-8")


def b64(b): return base64.b64encode(b).decode()
def u32(v): return struct.pack(">I", v)
def seq(start, n): return bytes((start + i) % 256 for i in range(n))


def gcm(key, nonce, aad, plain): return AESGCM(key).encrypt(nonce, plain, aad)


def hkdf(material, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(material)


def person(scalar):
    key = ec.derive_private_key(scalar, ec.SECP256R1())
    spki = key.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    pkcs8 = key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
    return key, spki, pkcs8


def recovery_text(raw):
    symbols, check = "0123456789ABCDEFGHJKMNPQRSTVWXYZ", "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U"
    value = int.from_bytes(raw, "big")
    data = "".join(symbols[(value >> (5 * i)) & 31] for i in range(25, -1, -1)) + check[value % 37]
    return "-".join(["ZQRK"] + [data[i:i + 5] for i in range(0, 25, 5)] + [data[25:]])


alice, alice_spki, alice_pkcs8 = person(0x1F2E3D4C5B6A798817263544536271809AABBCCDDEEFF0011223344556677889)
bob, bob_spki, bob_pkcs8 = person(0x0A1B2C3D4E5F60718293A4B5C6D7E8F90112233445566778899AABBCCDDEEFF0)
eph, eph_spki, eph_pkcs8 = person(0x3C4D5E6F708192A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2)
PUB = {"alice": b64(alice_spki), "bob": b64(bob_spki), "ephemeral": b64(eph_spki)}

WS = "ws/1%é"
W1, W2 = seq(0x10, 32), seq(0xA0, 32)
N = [seq(0x40 + 16 * i, 12) for i in range(10)]

# Labels
labels = {
    "file": label(PREFIX, PURPOSE["file"], 1, 3),
    "entry": label(PREFIX, PURPOSE["entry"], 1, 1, "epage", "doc-1", 7),
    "accountPassphrase": label(PREFIX, PURPOSE["account"], "alice", "passphrase", PUB["alice"]),
    "accountRecovery": label(PREFIX, PURPOSE["account"], "alice", "recovery", PUB["alice"]),
    "grant": label(PREFIX, PURPOSE["grant"], WS, 2, "bob", PUB["bob"], "alice", PUB["alice"], PUB["ephemeral"]),
    "probe": label(PREFIX, PURPOSE["probe"]),
    "chain": label(PREFIX, PURPOSE["chain"], WS, 1, 2),
    "anchorKey": label(PREFIX, PURPOSE["anchorKey"], "alice", PUB["alice"]),
    "anchor": label(PREFIX, PURPOSE["anchor"], "alice", WS, PUB["alice"]),
    "roster": label(PREFIX, PURPOSE["roster"], WS, 2),
    "admission": label(PREFIX, PURPOSE["admission"], WS, 2, "bob"),
    "recoveryInfo": label(PREFIX, PURPOSE["recoveryInfo"]),
    "keyHashPrefix": label(PREFIX, PURPOSE["keyHash"], WS, 2, ""),
}

# Derivations
passphrase_typed = "Cafe\u0301 au lait, bien su\u0302r"  # decomposed; the key is made from its NFC form
salt = seq(0x01, 16)
kdf = {"alg": "PBKDF2-SHA256", "iterations": 310000, "salt": b64(salt)}
pass_key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=310000).derive(
    unicodedata.normalize("NFC", passphrase_typed).encode("utf-8"))
recovery_raw = bytes.fromhex("0f1e2d3c4b5a69788796a5b4c3d2e1f0")
recovery_key = hkdf(recovery_raw, labels["recoveryInfo"])
hash_w1 = hashlib.sha256(label(PREFIX, PURPOSE["keyHash"], WS, 1, "") + W1).digest()
hash_w2 = hashlib.sha256(labels["keyHashPrefix"] + W2).digest()
fingerprint = hashlib.sha256(alice_spki).digest()[:20].hex()
anchor_key = hkdf(alice.exchange(ec.ECDH(), alice.public_key()), labels["anchorKey"])
grant_key = hkdf(eph.exchange(ec.ECDH(), bob.public_key()) + alice.exchange(ec.ECDH(), bob.public_key()), labels["grant"])

roster_entries = [{"userId": "bob", "publicKey": PUB["bob"]}, {"userId": "Zed", "publicKey": PUB["alice"]},
                  {"userId": "alice", "publicKey": PUB["alice"]}]
roster_plain = json.dumps(sorted(roster_entries, key=lambda e: [ord(c) for c in e["userId"]]), separators=(",", ":")).encode()
admission_plain = json.dumps({"userId": "bob", "publicKey": PUB["bob"]}, separators=(",", ":")).encode()

file_plain = b"A sealed file\x00\xff"
entry_plain = bytes(range(40))

forms = {
    "file": {"epoch": 3, "nonce": N[0], "plain": file_plain,
             "bytes": b"\x01" + u32(3) + N[0] + gcm(W1, N[0], labels["file"], file_plain)},
    "emptyFile": {"epoch": 3, "nonce": N[1], "plain": b"",
                  "bytes": b"\x01" + u32(3) + N[1] + gcm(W1, N[1], labels["file"], b"")},
    "entry": {"kind": 1, "docKind": "epage", "docId": "doc-1", "epoch": 7, "nonce": N[2], "plain": entry_plain,
              "bytes": b"\x01\x01" + u32(7) + N[2] + gcm(W1, N[2], labels["entry"], entry_plain)},
    "wrappedByPassphrase": {"userId": "alice", "method": "passphrase", "nonce": N[3],
                            "bytes": b"\x01" + N[3] + gcm(pass_key, N[3], labels["accountPassphrase"], alice_pkcs8)},
    "wrappedByRecovery": {"userId": "alice", "method": "recovery", "nonce": N[4],
                          "bytes": b"\x01" + N[4] + gcm(recovery_key, N[4], labels["accountRecovery"], alice_pkcs8)},
    "grant": {"workspaceId": WS, "epoch": 2, "recipientId": "bob", "granterId": "alice", "nonce": N[5],
              "bytes": b"\x02" + N[5] + gcm(grant_key, N[5], labels["grant"], W2)},
    "chainLink": {"workspaceId": WS, "epoch": 2, "nonce": N[6],
                  "bytes": b"\x01" + N[6] + gcm(W1, N[6], labels["chain"], hash_w2)},
    "anchor": {"userId": "alice", "workspaceId": WS, "epoch": 2, "nonce": N[7],
               "bytes": b"\x01" + N[7] + gcm(anchor_key, N[7], labels["anchor"], u32(2) + hash_w2)},
    "roster": {"workspaceId": WS, "epoch": 2, "nonce": N[8], "entries": roster_entries, "plain": roster_plain,
               "bytes": b"\x01" + N[8] + gcm(W2, N[8], labels["roster"], roster_plain)},
    "admission": {"workspaceId": WS, "epoch": 2, "userId": "bob", "nonce": N[9], "plain": admission_plain,
                  "bytes": b"\x01" + N[9] + gcm(W2, N[9], labels["admission"], admission_plain)},
}


def hexed(value):
    if isinstance(value, bytes): return value.hex()
    if isinstance(value, dict): return {k: hexed(v) for k, v in value.items()}
    if isinstance(value, list): return [hexed(v) for v in value]
    return value


out = {
    "about": "Golden values of the encryption core; bytes in hex, keys as Base64 SPKI / hex PKCS#8. See make_e2ee_core.py.",
    "constants": {"prefix": PREFIX, "purpose": PURPOSE},
    "people": {
        name: {"publicKey": b64(spki), "pkcs8": pkcs8.hex(), "d": format(key.private_numbers().private_value, "064x")}
        for name, key, spki, pkcs8 in [("alice", alice, alice_spki, alice_pkcs8), ("bob", bob, bob_spki, bob_pkcs8),
                                       ("ephemeral", eph, eph_spki, eph_pkcs8)]
    },
    "workspaceId": WS,
    "workspaceKeys": {"1": W1.hex(), "2": W2.hex()},
    "labels": hexed(labels),
    "passphrase": {"typed": passphrase_typed, "kdf": kdf},
    "recovery": {"bytes": recovery_raw.hex(), "text": recovery_text(recovery_raw)},
    "keyHashes": {"1": hash_w1.hex(), "2": hash_w2.hex()},
    "fingerprint": {"publicKey": PUB["alice"], "hex": fingerprint,
                    "display": " ".join(fingerprint[:20].upper()[i:i + 4] for i in range(0, 20, 4))},
    "forms": hexed(forms),
}
Path(__file__).with_name("e2ee-core.json").write_text(json.dumps(out, indent=2, ensure_ascii=False) + "\n")
