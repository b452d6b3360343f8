"""Name and end of validity of an uploaded certificate, as the printer lists them.

Read with the openssl command when it can parse the data; otherwise the printer
lists the certificate under a placeholder name (the caller's), so an upload of test
bytes is still stored.
"""
import datetime
import os
import subprocess

TIMEOUT = 5


def _run(args, data, env=None):
    try:
        done = subprocess.run(args, input=data, capture_output=True, timeout=TIMEOUT, env=env)
    except (OSError, subprocess.SubprocessError):
        return None
    return done.stdout if done.returncode == 0 else None


def _pem_from_pkcs12(data, password):
    env = dict(os.environ)
    env["ZSIM_PKCS12_PASSWORD"] = password.decode("latin-1")
    base = ["openssl", "pkcs12", "-in", "/dev/stdin", "-nokeys", "-clcerts",
            "-passin", "env:ZSIM_PKCS12_PASSWORD"]
    return _run(base, data, env) or _run(base + ["-legacy"], data, env)


def _parse_x509(pem):
    out = _run(["openssl", "x509", "-noout", "-subject", "-enddate", "-nameopt", "RFC2253"], pem)
    if out is None:
        return {}
    info = {}
    for line in out.decode("utf-8", "replace").splitlines():
        if line.startswith("subject="):
            for part in line[len("subject="):].split(","):
                key, _, value = part.strip().partition("=")
                if key == "CN" and value:
                    info["name"] = value
                    break
        elif line.startswith("notAfter="):
            text = " ".join(line[len("notAfter="):].split())
            try:
                when = datetime.datetime.strptime(text, "%b %d %H:%M:%S %Y %Z")
            except ValueError:
                continue
            info.update(year=when.year, month=when.month, day=when.day)
    return info


def describe(data, pkcs12, password=b""):
    """{"name", "year", "month", "day"} as far as they could be read; never raises."""
    try:
        pem = _pem_from_pkcs12(data, password) if pkcs12 else data
        if not pem or b"-----BEGIN CERTIFICATE-----" not in pem:
            return {}
        return _parse_x509(pem)
    except Exception:  # a printer never fails an upload over its display name
        return {}
