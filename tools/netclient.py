#!/usr/bin/python3
"""Test client of the station's network link (Python 3, standard library only).

Connects to the station on 127.0.0.1, acknowledges every frame, sends heartbeats, answers the two
requests, decodes every message into one JSON line of the log, reads the shared pictures named by
the picture descriptor, and misbehaves on request:

    python3 tools/netclient.py --port 8890 --log frames.jsonl --seconds 30
    python3 tools/netclient.py --no-ack            # never acknowledge
    python3 tools/netclient.py --ack-delay 7       # acknowledge late (after the station's resend)
    python3 tools/netclient.py --garbage 100       # send junk between the messages
    python3 tools/netclient.py --flood 10000       # 10,000 heartbeats and junk messages at once
    python3 tools/netclient.py --disconnect-after 5 --mid-frame   # frame 6 unacknowledged, half an ack sent
    python3 tools/netclient.py --coalesce --split  # glue messages together / cut them in two writes

Each log line: {"t": seconds since start, "id": SessionId, "len": body bytes, "body": decoded}.
Pictures: {"t": ..., "picture": share id, "size": bytes, "sha1": hex, "y_mean": mean of the Y plane}
(and the raw I420 frame as share<id>.yuv in --pictures DIR). Ends after --seconds, on SIGTERM,
when the station closes the connection, or after --frames N frames.
"""
import argparse
import ctypes
import fcntl
import hashlib
import json
import os
import re
import select
import signal
import socket
import sys
import time

HEAD = re.compile(rb"(\d{1,10}):(\d{1,10}):\.\.!")
JSON_IDS = {2, 7, 8, 9, 10, 18, 20}
FORM_KEYS = {
    1: ["device_id", "operater", "utc", "description"],
    11: ["deviceId", "cameraId", "detectId", "template", "utc", "operator"],
    15: ["device_id", "camera_id", "product", "isng"],
    16: ["device_id", "check_id", "product_count", "worker_name", "mobile"],
}
ACK = b"POST /back/ HTTP/1.1\r\n\r\n"
HEART = b"GET /heart/ HTTP/1.1\r\n\r\n"
RELINE = b"GET /reline/ HTTP/1.1\r\n\r\n"


def decode(sid, body):
    """The body of frame `sid` as a JSON value; raises ValueError when it is not what it must be."""
    if sid in JSON_IDS:
        return json.loads(body.decode("utf-8"))  # strict: also rejects invalid UTF-8
    text = body.decode("utf-8")
    if sid in FORM_KEYS:
        # Values are not escaped: each key is found in order, the last value is the rest.
        keys, out, rest = FORM_KEYS[sid], {}, text
        for i, key in enumerate(keys):
            if not rest.startswith(key + "="):
                raise ValueError("form %d: expected %s= in %r" % (sid, key, rest[:40]))
            rest = rest[len(key) + 1:]
            if i + 1 < len(keys):
                cut = rest.find("&" + keys[i + 1] + "=")
                if cut < 0:
                    raise ValueError("form %d: no %s" % (sid, keys[i + 1]))
                out[key], rest = rest[:cut], rest[cut + 1:]
            else:
                out[key] = rest
        return out
    if sid in (14, 17):
        if body:
            raise ValueError("request %d with a body" % sid)
        return None
    return text  # paths (5, 6) and anything else


class Shm:
    """Reads System V shared pictures through libc, holding the semaphore only for the copy."""

    class SemBuf(ctypes.Structure):
        _fields_ = [("sem_num", ctypes.c_ushort), ("sem_op", ctypes.c_short), ("sem_flg", ctypes.c_short)]

    class TimeSpec(ctypes.Structure):
        _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]

    SHM_RDONLY = 0o10000
    SEM_UNDO = 0x1000

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.shmat.restype = ctypes.c_void_p
        self.libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        self.libc.shmdt.argtypes = [ctypes.c_void_p]
        self.attached = {}

    def read(self, entry, hold=0.0):
        shmid, semid, size = int(entry["shmid"]), int(entry["semid"]), int(entry["size"])
        if shmid < 0 or semid < 0:
            return None
        addr = self.attached.get(shmid)
        if addr is None:
            addr = self.libc.shmat(shmid, None, self.SHM_RDONLY)
            if addr is None or addr == ctypes.c_void_p(-1).value:
                return None
            self.attached[shmid] = addr
        down = self.SemBuf(0, -1, self.SEM_UNDO)
        wait = self.TimeSpec(0, 50 * 1000 * 1000)
        if self.libc.semtimedop(semid, ctypes.byref(down), 1, ctypes.byref(wait)) != 0:
            return None
        try:
            data = ctypes.string_at(addr, size)
            if hold:
                time.sleep(hold)
        finally:
            up = self.SemBuf(0, 1, self.SEM_UNDO)
            self.libc.semop(semid, ctypes.byref(up), 1)
        return data

    def close(self):
        for addr in self.attached.values():
            self.libc.shmdt(addr)
        self.attached = {}


class Client:
    def __init__(self, args):
        self.a = args
        self.t0 = time.monotonic()
        self.log = open(args.log, "a", encoding="utf-8") if args.log else sys.stdout
        self.buf = b""
        self.frames = 0
        self.pending_acks = []  # times at which an acknowledgement is due
        self.pending_writes = []  # (time, bytes)
        self.shares = []
        self.shm = None
        self.next_picture = 0.0
        self.next_heart = self.t0
        self.relined = False
        self.stop = False

    def out(self, record):
        record["t"] = round(time.monotonic() - self.t0, 4)
        self.log.write(json.dumps(record, ensure_ascii=False) + "\n")
        self.log.flush()

    def connect(self):
        deadline = time.monotonic() + 10
        while True:
            try:
                s = socket.create_connection(("127.0.0.1", self.a.port), timeout=2)
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                s.setblocking(False)
                return s
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def write(self, s, data):
        """One message, whole, or cut in two writes with --split."""
        if self.a.split and len(data) > 2:
            half = len(data) // 2
            s.sendall(data[:half])
            time.sleep(0.02)
            data = data[half:]
        s.sendall(data)

    def handle(self, s, sid, body):
        try:
            parsed = decode(sid, body)
        except (ValueError, UnicodeDecodeError) as e:
            self.out({"error": "bad body", "id": sid, "why": str(e)})
            raise SystemExit(2)
        self.out({"id": sid, "len": len(body), "body": parsed})
        self.frames += 1
        if sid == 9 and isinstance(parsed, dict):
            self.shares = parsed.get("memoryinfo", [])
            self.next_picture = time.monotonic()
        if not self.a.no_ack:
            self.pending_acks.append(time.monotonic() + self.a.ack_delay)
        if sid in (14, 17) and not self.a.no_reply:
            if sid == 14:
                result = {"result": [{"product_name": n} for n in self.a.products]}
            else:
                now = int(time.time() * 1000)
                result = {"result": [{"operator": "op", "create_utc": now, "notify_utc": now + 60000,
                                      "duration": 5, "reminder_name": "check"}]}
            body = json.dumps(result, ensure_ascii=False, separators=(",", ":")).encode()
            if self.a.huge_reply:
                body = json.dumps({"result": [{"product_name": "x" * 70000}]}).encode()
            reply = b"POST /reply HTTP/1.1\r\nSessionId:%d\r\n\r\n" % sid + body
            self.pending_writes.append((time.monotonic() + self.a.ack_delay + 0.05, reply))

    def receive(self, s):
        data = s.recv(1 << 20)
        if not data:
            self.out({"event": "closed by station"})
            return False
        self.buf += data
        while True:
            m = HEAD.match(self.buf)
            if not m:
                if self.buf and not re.match(rb"^\d{0,10}(:\d{0,10}(:\.{0,2})?)?$", self.buf[:24]):
                    self.out({"error": "protocol", "bytes": self.buf[:40].decode("latin-1")})
                    raise SystemExit(2)
                return True
            end = m.end() + int(m.group(2))
            if self.a.disconnect_after is not None and self.frames >= self.a.disconnect_after:
                # The station's next frame stays unacknowledged; --mid-frame also leaves half an
                # acknowledgement on the wire.
                if self.a.mid_frame:
                    s.setblocking(True)
                    s.sendall(ACK[: len(ACK) // 2])
                self.out({"event": "disconnect", "frames": self.frames, "mid_frame": self.a.mid_frame})
                return False
            if len(self.buf) < end:
                return True
            sid, body = int(m.group(1)), self.buf[m.end():end]
            self.buf = self.buf[end:]
            self.handle(s, sid, body)
            if self.a.frames and self.frames >= self.a.frames:
                self.flush_acks(s, force=True)
                return False

    def flush_acks(self, s, force=False):
        now = time.monotonic()
        due = [t for t in self.pending_acks if force or t <= now]
        self.pending_acks = [t for t in self.pending_acks if not (force or t <= now)]
        if due:
            if self.a.coalesce:
                self.write(s, ACK * len(due))
            else:
                for _ in due:
                    self.write(s, ACK)
        writes = [w for w in self.pending_writes if force or w[0] <= now]
        self.pending_writes = [w for w in self.pending_writes if not (force or w[0] <= now)]
        for _, data in writes:
            self.write(s, data)

    def pictures(self):
        if not self.shares or time.monotonic() < self.next_picture:
            return
        self.next_picture = time.monotonic() + self.a.picture_every
        if self.shm is None:
            self.shm = Shm()
        for entry in self.shares:
            data = self.shm.read(entry, self.a.hold_sem)
            if data is None:
                continue
            w, h = int(entry["width"]), int(entry["height"])
            y = data[: w * h]
            record = {"picture": int(entry["cameraid"]), "size": len(data),
                      "sha1": hashlib.sha1(data).hexdigest(),
                      "y_mean": round(sum(y[:: max(1, len(y) // 4096)]) / max(1, len(y[:: max(1, len(y) // 4096)])), 2)}
            if self.a.pictures:
                # The file is in place before its log line, whole (written aside, then renamed).
                os.makedirs(self.a.pictures, exist_ok=True)
                path = os.path.join(self.a.pictures, "share%d.yuv" % int(entry["cameraid"]))
                with open(path + ".tmp", "wb") as f:
                    f.write(data)
                os.replace(path + ".tmp", path)
            self.out(record)

    def run(self):
        s = self.connect()
        self.out({"event": "connected", "port": self.a.port})
        if self.a.flood:
            junk = b"\x01\x02 junk line\r\n\r\n"
            burst = b"".join(HEART if i % 2 == 0 else junk for i in range(self.a.flood))
            s.setblocking(True)
            s.sendall(burst)
            s.setblocking(False)
            self.out({"event": "flooded", "messages": self.a.flood})
        end = self.t0 + self.a.seconds
        try:
            while not self.stop and time.monotonic() < end:
                now = time.monotonic()
                if not self.a.no_heartbeat and now >= self.next_heart:
                    self.write(s, HEART)
                    self.next_heart = now + self.a.heartbeat
                if self.a.reline_after is not None and not self.relined and now - self.t0 >= self.a.reline_after:
                    self.write(s, RELINE)
                    self.relined = True
                if self.a.garbage:
                    self.write(s, b"\xff\xfe garbage %d \x07\r\n\r\n" % self.a.garbage)
                    self.a.garbage -= 1
                self.flush_acks(s)
                self.pictures()
                r, _, _ = select.select([s], [], [], 0.01)
                if r and not self.receive(s):
                    break
        finally:
            if self.shm:
                self.shm.close()
            s.close()
        self.out({"event": "end", "frames": self.frames})


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=8890)
    p.add_argument("--log", help="JSON lines file (default: standard output)")
    p.add_argument("--seconds", type=float, default=3600)
    p.add_argument("--frames", type=int, default=0, help="end after this many frames")
    p.add_argument("--heartbeat", type=float, default=20.0, help="seconds between heartbeats")
    p.add_argument("--no-heartbeat", action="store_true")
    p.add_argument("--no-ack", action="store_true")
    p.add_argument("--ack-delay", type=float, default=0.0)
    p.add_argument("--no-reply", action="store_true", help="do not answer the requests 14 and 17")
    p.add_argument("--products", nargs="*", default=["product A"])
    p.add_argument("--huge-reply", action="store_true", help="answer 14 with more than 65,535 bytes")
    p.add_argument("--reline-after", type=float, help="ask for a restart after this many seconds")
    p.add_argument("--coalesce", action="store_true", help="acknowledgements due together in one write")
    p.add_argument("--split", action="store_true", help="every write in two halves")
    p.add_argument("--garbage", type=int, default=0, help="junk messages to send, one per loop")
    p.add_argument("--flood", type=int, default=0, help="heartbeats and junk sent at once after connecting")
    p.add_argument("--disconnect-after", type=int, help="drop the connection after this many frames")
    p.add_argument("--mid-frame", action="store_true", help="with --disconnect-after: write half an acknowledgement first")
    p.add_argument("--pictures", help="folder for the last picture of each share (share<id>.yuv)")
    p.add_argument("--picture-every", type=float, default=0.2)
    p.add_argument("--hold-sem", type=float, default=0.0, help="seconds to hold a picture's semaphore")
    p.add_argument("--lock", help="single instance: exit at once when this lock file is taken")
    a = p.parse_args()

    if a.lock:
        lock = open(a.lock, "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return 0
    client = Client(a)

    def stop(*_):
        client.stop = True

    signal.signal(signal.SIGTERM, stop)
    client.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
