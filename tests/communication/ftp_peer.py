#!/usr/bin/python3
"""An FTP server for the data-communication tests: pyftpdlib on 127.0.0.1 on a
free port, one throwaway user with its own folder, and switchable faults.

The fault is read from the file given by --fault-file before each command, so
a test can change it while the server runs:
  truncate-upload  a stored file is cut to half its size after the upload
  drop-stor        the control connection is closed when STOR arrives
  die-stor         the server dies in the middle of a STOR: the target holds
                   a part of a file, and nothing answers any more
  fail-rnto        every RNTO is answered 550
  short-retr       RETR sends only half of the file (SIZE still tells the whole)
  drop-retr        the control connection is closed when RETR arrives
  huge-size N      SIZE answers N for every file, and RETR sends without end
  endless-retr     RETR sends without end (SIZE still tells the file's size)
  trickle-retr     RETR sends one byte every half second
  slow-retr        RETR sends the file at 16 KiB a second
"Without end" stops at 64 MiB, and a trickle after 20 s, so that a client
with no bound of its own fails in the end instead of hanging. The bytes
RETR handed to the data connection are counted in "<fault-file>.sent".
Anything else (or no file): no fault. The chosen port is written to --port-file.
"""
import argparse
import logging
import os
import shutil
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--fault-file", required=True)
    args = ap.parse_args()

    def fault():
        try:
            with open(args.fault_file) as f:
                return f.read().strip()
        except OSError:
            return ""

    sent_file = args.fault_file + ".sent"

    class Producer(object):
        """Chunks for the data connection, counted in sent_file."""

        def __init__(self, chunks):
            self.chunks = chunks
            self.sent = 0

        def more(self):
            chunk = next(self.chunks, b"")
            self.sent += len(chunk)
            with open(sent_file, "w") as f:
                f.write(str(self.sent))
            return chunk

    def endless():
        for _ in range(1024):
            yield b"\x5a" * 65536

    def trickle():
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            time.sleep(0.5)
            yield b"\x5a"

    def slowly(path):
        with open(path, "rb") as f:
            while True:
                chunk = f.read(4096)
                if not chunk:
                    return
                time.sleep(0.25)
                yield chunk

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            kind = fault()
            if (kind == "drop-stor" and cmd == "STOR") or (kind == "drop-retr" and cmd == "RETR"):
                self.close()
                return
            if kind == "die-stor" and cmd == "STOR":
                target = self.fs.ftp2fs(arg)
                with open(target, "wb") as f:
                    f.write(b"part of an archive")
                os._exit(1)
            if kind == "fail-rnto" and cmd == "RNTO":
                self.respond("550 Rename refused.")
                return
            return super().pre_process_command(line, cmd, arg)

        def on_file_received(self, file):
            if fault() == "truncate-upload":
                size = os.path.getsize(file)
                with open(file, "r+b") as f:
                    f.truncate(size // 2)

        def ftp_SIZE(self, path):
            kind = fault().split()
            if len(kind) == 2 and kind[0] == "huge-size":
                self.respond("213 " + kind[1])
                return
            return super().ftp_SIZE(path)

        def ftp_RETR(self, file):
            kind = fault().split()
            chunks = None
            if kind and kind[0] in ("huge-size", "endless-retr"):
                chunks = endless()
            elif kind == ["trickle-retr"]:
                chunks = trickle()
            elif kind == ["slow-retr"]:
                chunks = slowly(file)
            if chunks is not None:
                self.push_dtp_data(Producer(chunks), isproducer=True, cmd="RETR")
                return file
            if fault() == "short-retr":
                short = os.path.join(args.root, ".short-copy")
                shutil.copyfile(file, short)
                with open(short, "r+b") as f:
                    f.truncate(os.path.getsize(file) // 2)
                return super().ftp_RETR(short)
            return super().ftp_RETR(file)

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = auth
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0.1
    Handler.permit_foreign_addresses = False
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, args.port_file)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
