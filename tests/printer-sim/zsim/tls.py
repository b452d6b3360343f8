"""The printer's TLS certificate, made at start with the openssl command.

A fresh CA and a server certificate signed by it for the printer's address land in
<state>/tls/: ca.pem is the file a test names as the CA to trust. Keys are EC P-256,
which openssl makes in milliseconds.
"""
import os
import secrets
import subprocess


class TlsError(RuntimeError):
    pass


def _openssl(args, cwd):
    done = subprocess.run(["openssl"] + args, cwd=cwd, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise TlsError("openssl %s failed: %s" % (args[0], done.stderr.decode("utf-8", "replace").strip()))


def make_certificates(folder, address, san=None):
    """Writes ca.pem, ca.key, server.pem, server.key; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o700)
    paths = {name: os.path.join(folder, name) for name in ("ca.pem", "ca.key", "server.pem", "server.key")}
    for path in paths.values():
        if os.path.exists(path):
            os.unlink(path)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl(["req", "-x509"] + curve + [
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
        "-subj", "/O=Zentag printer simulator/CN=Simulator CA %s" % address,
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign"], folder)
    _openssl(["req"] + curve + [
        "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/O=Zentag printer simulator/CN=%s" % address], folder)
    with open(os.path.join(folder, "server.ext"), "w", encoding="ascii") as ext:
        ext.write("basicConstraints=CA:FALSE\n")
        ext.write("keyUsage=critical,digitalSignature\n")
        ext.write("extendedKeyUsage=serverAuth\n")
        ext.write("subjectAltName=%s\n" % (san or "IP:%s" % address))
    _openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-set_serial", "0x" + secrets.token_hex(8), "-days", "825",
              "-extfile", "server.ext", "-out", "server.pem"], folder)
    for leftover in ("server.csr", "server.ext"):
        os.unlink(os.path.join(folder, leftover))
    return paths
