"""What the SteamGridDB stand-ins on loopback share (scripts/artwork-standin.py
and scripts/windows/steamgriddb-standin.py): a request handler that logs each
request with its Unix time to stderr and answers bytes or SteamGridDB's JSON
envelope, the entry of one listed image, and a server that prints its port
once it listens and stops by itself after a lifetime.
"""
import http.server
import json
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%.3f %s\n" % (time.time(), fmt % args))
        sys.stderr.flush()

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def send(self, body, mime, status=200):
        self.send_response(status)
        self.send_header("Content-Type", mime)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def reply(self, data):
        self.send(json.dumps({"success": True, "data": data}).encode(), "application/json")


def listed_image(image_id, mime, url, thumb):
    """One image of a listing, as a 600 x 900 grid of `mime`."""
    return {"id": image_id, "score": 0, "style": "alternate", "width": 600, "height": 900,
            "nsfw": False, "humor": False, "mime": mime, "language": "en", "url": url, "thumb": thumb,
            "lock": False, "epilepsy": False, "upvotes": 0, "downvotes": 0,
            "author": {"name": "stand-in", "steam64": "1"}}


def serve(handler, lifetime):
    """Serves on a free loopback port, printed once it listens, for
    `lifetime` seconds."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Timer(lifetime, server.shutdown).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()
