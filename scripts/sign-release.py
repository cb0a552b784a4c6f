#!/usr/bin/python3
"""Signs a release of the updater's server folder.

  sign-release.py keygen SECRET_KEY_FILE
      Makes a new Ed25519 key pair: the secret half is written to SECRET_KEY_FILE
      (readable by its owner only, never into the repository); the public half is
      printed as hex, for builtInReleaseKey() in updater/ReleaseKey.cpp.

  sign-release.py sign --key SECRET_KEY_FILE --version VERSION PACKAGE
      Writes update.manifest (version, size and SHA-256 of PACKAGE) and
      update.manifest.sig (the Ed25519 signature of the manifest's bytes) beside
      PACKAGE, which is the server's update.data.

Needs Debian's python3-nacl.
"""
import argparse
import hashlib
import os
import sys

import nacl.signing


def keygen(args):
    key = nacl.signing.SigningKey.generate()
    fd = os.open(args.secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.encode())
    print(key.verify_key.encode().hex())


def sign(args):
    with open(args.key, "rb") as f:
        seed = f.read()
    if len(seed) != 32:
        sys.exit("the secret key file must hold 32 bytes")
    key = nacl.signing.SigningKey(seed)
    digest = hashlib.sha256()
    size = 0
    with open(args.package, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    manifest = "version={}\nsize={}\nsha256={}\n".format(args.version, size, digest.hexdigest()).encode()
    folder = os.path.dirname(os.path.abspath(args.package))
    with open(os.path.join(folder, "update.manifest"), "wb") as f:
        f.write(manifest)
    with open(os.path.join(folder, "update.manifest.sig"), "wb") as f:
        f.write(key.sign(manifest).signature)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    k = sub.add_parser("keygen")
    k.add_argument("secret")
    s = sub.add_parser("sign")
    s.add_argument("--key", required=True)
    s.add_argument("--version", required=True)
    s.add_argument("package")
    args = parser.parse_args()
    {"keygen": keygen, "sign": sign}[args.command](args)


if __name__ == "__main__":
    main()
