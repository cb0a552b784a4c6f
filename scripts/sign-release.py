#!/usr/bin/python3
"""Signs a release of the updater's server folder.

  sign-release.py keygen SECRET_KEY_FILE [--public PUBLIC_KEY_FILE]
      Makes a new Ed25519 key pair: the secret half is written to SECRET_KEY_FILE,
      a new file readable by its owner only, which must lie outside the source
      tree; the public half is printed as hex and, with --public, written to
      PUBLIC_KEY_FILE (cmake/release-key.pub is the build's default; or pass the
      hex as -DQUORVIA_RELEASE_KEY=... when configuring).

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


SOURCE_TREE = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def keygen(args):
    secret = os.path.realpath(os.path.abspath(args.secret))
    if os.path.commonpath([secret, SOURCE_TREE]) == SOURCE_TREE:
        sys.exit("the secret key must be kept outside the source tree " + SOURCE_TREE)
    key = nacl.signing.SigningKey.generate()
    # O_EXCL: an existing key is never overwritten; 0600 whatever the umask
    fd = os.open(secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.fchmod(fd, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.encode())
    public = key.verify_key.encode().hex()
    if args.public:
        with open(args.public, "w") as f:
            f.write(public + "\n")
    print(public)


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
    k.add_argument("--public")
    s = sub.add_parser("sign")
    s.add_argument("--key", required=True)
    s.add_argument("--version", required=True)
    s.add_argument("package")
    args = parser.parse_args()
    {"keygen": keygen, "sign": sign}[args.command](args)


if __name__ == "__main__":
    main()
