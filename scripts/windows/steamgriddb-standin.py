#!/usr/bin/env python3
"""A SteamGridDB stand-in on loopback for scripts/windows/hostile-window.sh
and window-screenshots.sh.

Every name search finds game 501 "Gravity Quest"; every image listing, of
any kind, lists the files given in their order, each as a 600 x 900 PNG
(Kelpo tells the format by the bytes, as it must whatever a server says),
for each game id asked for (a listing for several ids answers in the
several-games form); /img/N.png and /thumb/N.png serve file N as it is. A
FILE given as "-" is listed but answers 404, as an image the server lost;
one given as "thumb:PATH" shows PATH as its thumbnail while its full image
answers 404, as a candidate whose download fails when it is picked.
"--delay=SECONDS" before a FILE makes that file's thumbnail answer SECONDS
after it is asked for (a slow server), with a line "asked /thumb/N.png"
logged when it is asked. Prints the port once it listens, logs each
request with its Unix time to stderr, and stops by itself after LIFETIME
seconds.

  steamgriddb-standin.py LIFETIME [--delay=SECONDS] FILE...
"""
import os
import sys
import time

# The handler and server it shares with scripts/artwork-standin.py.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_http  # noqa: E402

GAME = {"id": 501, "name": "Gravity Quest", "types": [], "verified": True}


def listing(base, count):
    return [standin_http.listed_image(100 + i, "image/png", f"{base}/img/{i}.png", f"{base}/thumb/{i}.png")
            for i in range(count)]


class Handler(standin_http.Handler):
    files = []
    thumbs = []
    thumb_delays = {}  # file index -> seconds

    def do_GET(self):
        path = self.path
        if path.startswith("/api/v2/search/autocomplete/"):
            return self.reply([GAME])
        if path.startswith("/api/v2/"):
            base = self.base()
            ids = path.split("?")[0].rstrip("/").split("/")[-1].split(",")
            if len(ids) > 1:
                return self.reply([{"success": True, "data": listing(base, len(self.files))} for _ in ids])
            return self.reply(listing(base, len(self.files)))
        for prefix, files in (("/img/", self.files), ("/thumb/", self.thumbs)):
            if path.startswith(prefix):
                index = path[len(prefix):].split(".")[0]
                if index.isdigit() and int(index) < len(files) and files[int(index)] is not None:
                    delay = self.thumb_delays.get(int(index)) if prefix == "/thumb/" else None
                    if delay:
                        sys.stderr.write("%.3f asked %s\n" % (time.time(), path))
                        sys.stderr.flush()
                        time.sleep(delay)
                    return self.send(files[int(index)], "image/png")
        self.send(b"", "text/plain", 404)


def main():
    lifetime = float(sys.argv[1])
    Handler.files = []
    Handler.thumbs = []
    delay = None
    for name in sys.argv[2:]:
        if name.startswith("--delay="):
            delay = float(name[len("--delay="):])
            continue
        if delay is not None:
            Handler.thumb_delays[len(Handler.files)] = delay
            delay = None
        if name == "-":
            Handler.files.append(None)
            Handler.thumbs.append(None)
            continue
        thumb_only = name.startswith("thumb:")
        with open(name[len("thumb:"):] if thumb_only else name, "rb") as f:
            data = f.read()
        Handler.files.append(None if thumb_only else data)
        Handler.thumbs.append(data)
    standin_http.serve(Handler, lifetime)


if __name__ == "__main__":
    main()
